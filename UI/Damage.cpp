#include "UI/Damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

#include "Platform/TextShaper.hpp"

namespace tarnwick::ui::detail {

namespace {

enum Tag : std::uint64_t { tagFill = 1, tagStroke, tagImage, tagText, tagLayer, tagMask, tagBackdrop, tagSeenBehindGlass };

}

DamageCanvas::DamageCanvas(const platform::TextShaper& shaper) : m_shaper(shaper) {
    static std::uint64_t passes = 0;  // recording is on the main thread
    m_pass = ++passes;
    // A frame's tree nests some dozens deep: these lists grow once rather than step by step each frame.
    m_states.reserve(32);
    m_calls.reserve(32);
    m_tapes.reserve(32);
}

void DamageCanvas::save() {
    call<RecordedCalls::Save>();
    m_states.push_back(m_states.back());
}

void DamageCanvas::restore() {
    call<RecordedCalls::Restore>();
    if (m_states.size() > 1) m_states.pop_back();
}

void DamageCanvas::concatenate(const platform::AffineTransform& t) {
    call<RecordedCalls::Concatenate>(t);
    auto& s = changedState();
    s.transform = t.concatenated(s.transform);
    s.local = t.concatenated(s.local);
}

void DamageCanvas::clip(const platform::Path& path, bool antialias) {
    call<RecordedCalls::Clip>(path, antialias);
    auto& s = changedState();
    const Rect r = s.transform.apply(path.boundingRect());
    s.clip = s.clip ? s.clip->intersection(r) : r;
    Hasher shape;
    shape.path(path);
    shape.word(antialias);
    const auto folded = [&](std::uint64_t into, const platform::AffineTransform& t) {
        Hasher h;
        h.word(into);
        h.transform(t);
        h.word(shape.h);
        return h.h;
    };
    s.clipHash = folded(s.clipHash, s.transform);
    s.localClipHash = folded(s.localClipHash, s.local);
}

void DamageCanvas::multiplyOpacity(double opacity) {
    call<RecordedCalls::Opacity>(opacity);
    changedState().opacity *= opacity;
}

void DamageCanvas::add(std::uint64_t hash, Rect bounds) {
    State& s = m_states.back();
    if (s.clip) bounds = bounds.intersection(*s.clip);
    if (bounds.isEmpty() || s.opacity <= 0) return;
    uniteReach(bounds);
    if (!s.placedKnown) {
        ++m_statesHashed;
        Hasher placed;
        placed.transform(s.transform);
        placed.word(s.clipHash);
        if (s.clip) placed.rect(*s.clip);
        placed.number(s.opacity);
        // Where it stands in the layer: what the layer's stamp holds of it.
        Hasher local;
        local.transform(s.local);
        local.word(s.localClipHash);
        local.number(s.opacity);
        s.placed = placed.h;
        s.placedLocally = local.h;
        s.placedKnown = true;
    }
    Hasher h;
    h.word(hash);
    h.word(s.placed);
    if (!m_layers.empty()) {
        uniteDrawn(m_layers.size() - 1, bounds);
        Hasher local;
        local.word(hash);
        local.word(s.placedLocally);
        foldLayer(m_layers.size() - 1, 1, local.h, 0);
    }
    addItem(h.h, bounds, m_layers.size());
}

void DamageCanvas::addItem(std::uint64_t hash, const Rect& bounds, std::size_t depth) {
    if (depth == 0) {
        pushItem({ hash, bounds });
        return;
    }
    // Inside layers an item is recorded on its own, so a change inside damages only where its pixels can
    // spread, not the whole layer.
    const Layer& l = m_layers[depth - 1];
    if (l.hidden) return;
    Hasher h;
    h.word(hash);
    h.word(l.style);
    h.word(l.masked ? tagMask : tagLayer);
    const Rect reach = noteInner(h.h, bounds, depth);
    if (reach.isEmpty()) return;
    pushItem({ h.h, reach });
}

Rect DamageCanvas::noteInner(std::uint64_t hash, Rect bounds, std::size_t depth) {
    // Out through each layer, noting the bounds in each named one before its own spread.
    for (std::size_t i = depth; i-- > 0 && !bounds.isEmpty();) {
        Layer& l = m_layers[i];
        bounds = bounds.intersection(l.bounds.insetBy(-1, -1));
        if (l.name && !bounds.isEmpty()) pushInner(i, { hash, bounds, l.masked });
        bounds = bounds.insetBy(-l.spread, -l.spread);
        if (l.clip) bounds = bounds.intersection(*l.clip);
    }
    return bounds;
}

namespace {
// Whether a backdrop blurring `area` sees the item.
bool seesBehind(const DrawnItem& item, const Rect& area) { return item.seen != DrawnItem::drawnOnly && item.bounds.intersects(area); }

// Whether a paint leaves any pixel at `opacity`.
bool visible(const platform::Paint& paint, double opacity) {
    double alpha = 0;
    if (const auto* c = std::get_if<platform::Color>(&paint)) alpha = c->alpha;
    else if (const auto* l = std::get_if<platform::LinearGradientPaint>(&paint))
        for (const auto& stop : l->stops) alpha = std::max(alpha, stop.color.alpha);
    else
        for (const auto& stop : std::get<platform::RadialGradientPaint>(paint).stops) alpha = std::max(alpha, stop.color.alpha);
    return alpha * opacity >= 0.5 / 255;
}

// Whether `path` is one rectangle whose sides `t` keeps upright, so it fills its bounds whole.
bool isAxisAlignedRect(const platform::Path& path, const platform::AffineTransform& t) {
    using V = platform::Path::Verb;
    const auto& e = path.elements();
    if (t.b != 0 || t.c != 0 || e.size() != 5 || e[0].verb != V::move || e[1].verb != V::line || e[2].verb != V::line || e[3].verb != V::line
        || e[4].verb != V::close)
        return false;
    const Point p0 = e[0].points[0], p1 = e[1].points[0], p2 = e[2].points[0], p3 = e[3].points[0];
    return (p0.y == p1.y && p1.x == p2.x && p2.y == p3.y && p3.x == p0.x) || (p0.x == p1.x && p1.y == p2.y && p2.x == p3.x && p3.y == p0.y);
}
}

void DamageCanvas::fill(const platform::Path& path, const platform::Paint& paint, bool antialias) {
    call<RecordedCalls::Fill>(path, paint, antialias);
    Hasher h;
    h.word(tagFill);
    h.path(path);
    h.paint(paint);
    h.word(antialias);
    const State& s = m_states.back();
    // Antialiasing reaches into the pixel around the edge.
    const Rect bounds = s.transform.apply(path.boundingRect()).insetBy(-1, -1);
    add(h.h, bounds);
    if (!m_layers.empty() || !visible(paint, s.opacity)) return;
    if (s.clip && !s.clip->contains(bounds)) {
        cover(bounds.intersection(*s.clip));  // a clipped shape is only known by its clip's bounds
        return;
    }
    addOutline(path, s.transform, bounds);
}

void DamageCanvas::cover(const Rect& bounds) {
    if (!m_layers.empty() || bounds.isEmpty()) return;
    addUncovered(bounds);
}

void DamageCanvas::stroke(const platform::Path& path, const platform::Paint& paint, const platform::StrokeStyle& style) {
    call<RecordedCalls::Stroke>(path, paint, style);
    Hasher h;
    h.word(tagStroke);
    h.path(path);
    h.paint(paint);
    h.strokeStyle(style);
    // Half the line each side, more at mitred corners and square caps.
    const double reach = style.lineWidth / 2 * (style.join == platform::LineJoin::miter ? std::min(style.miterLimit, 4.0) : 1.5) + 1;
    const Rect bounds = m_states.back().transform.apply(path.boundingRect().insetBy(-reach, -reach));
    add(h.h, bounds);
    if (visible(paint, m_states.back().opacity)) cover(clipped(bounds));
}

void DamageCanvas::drawImage(const platform::Bitmap& image, const Rect& destination, platform::Interpolation interpolation) {
    call<RecordedCalls::Image>(image, destination, interpolation);
    Hasher h;
    h.word(tagImage);
    h.word(std::uint64_t(image.width()) << 32 | std::uint32_t(image.height()));
    h.word(image.contentHash());  // worked out once per image, not on every frame that records it
    h.rect(destination);
    h.word(std::uint64_t(interpolation));
    const Rect bounds = m_states.back().transform.apply(destination).insetBy(-1, -1);
    add(h.h, bounds);
    cover(clipped(bounds));
}

void DamageCanvas::drawText(const platform::TextRun& run, Point origin, const platform::Paint& paint) {
    call<RecordedCalls::Text>(run, origin, paint);
    Hasher h;
    h.word(tagText);
    h.text(run.text);
    h.font(run.font);
    h.number(run.tracking);
    h.point(origin);
    h.paint(paint);
    const auto m = m_shaper.metrics(run.font);
    const double width = m_shaper.width(run.text, run.font, run.tracking);
    // Glyphs may overhang their advance (italics, a trailing f) and accents their ascent.
    const double over = std::ceil(run.font.size * 0.2);
    const Rect box { origin.x - over, origin.y - m.ascent - over, width + 2 * over, m.ascent + m.descent + 2 * over };
    const Rect bounds = m_states.back().transform.apply(box);
    add(h.h, bounds);
    if (visible(paint, m_states.back().opacity)) cover(clipped(bounds));
}

double layerSpread(const platform::LayerStyle& style, const platform::AffineTransform& t) {
    double spread = style.blurRadius * 1.5 + 1;
    if (style.shadow) spread = std::max(spread, style.shadow->radius * 1.5 + std::max(std::abs(style.shadow->offset.x), std::abs(style.shadow->offset.y)) + 1);
    return spread * std::max(std::hypot(t.a, t.b), std::hypot(t.c, t.d));
}

void DamageCanvas::beginLayer(const platform::LayerStyle& style, const Rect& bounds) {
    call<RecordedCalls::BeginLayer>(style, bounds);
    const State s = m_states.back();
    Hasher h;
    h.word(tagLayer);
    h.layerStyle(style);
    h.rect(bounds);
    Layer l { h.h, s.transform.apply(bounds), {}, layerSpread(style, s.transform), std::exchange(m_nextName, 0) };
    if (m_last && l.name)
        if (const auto it = m_last->layers.find(l.name); it != m_last->layers.end()) {
            l.inner.reserve(it->second.inner.size());
            l.backdrops.reserve(it->second.backdrops.size());
        }
    // As are the layers inside it, whose stamps it holds.
    l.glassApart = std::exchange(m_nextGlassApart, false) || (!m_layers.empty() && m_layers.back().glassApart);
    // How it is composed: its style, and where, under what and at what opacity, inside which layers.
    Hasher composed;
    composed.word(h.h);
    composed.transform(s.transform);
    composed.word(s.clipHash);
    if (s.clip) composed.rect(*s.clip);
    composed.number(s.opacity);
    if (!m_layers.empty()) {
        Hasher local;
        local.word(h.h);
        local.transform(s.local);
        local.word(s.localClipHash);
        local.number(s.opacity);
        local.word(m_layers.back().masked);
        l.local = local.h;
        composed.word(m_layers.back().style), composed.word(m_layers.back().masked);
    }
    l.style = composed.h;
    l.clip = s.clip;
    l.toRoot = s.transform;
    l.hidden = s.opacity <= 0 || style.opacity <= 0 || (!m_layers.empty() && m_layers.back().hidden);
    if (!m_fades.empty() && m_fades.back() == m_layers.size()) {
        l.fadeScope = true;
        l.invariant = h.h;
        l.fades = 1;
    }
    l.entry = entryOf(l, m_layers.empty() ? 0 : m_layers.back().entry);
    m_layers.push_back(std::move(l));
    m_states.push_back(m_states.back());
    State& inside = changedState();
    inside.opacity = 1;
    inside.local = {};
    inside.localClipHash = 0;
}

void DamageCanvas::beginFade(const void* group) {
    for (Layer& l : m_layers) {
        if (l.fades && l.fade == group) continue;
        l.fades = std::uint8_t(std::min(2, l.fades + 1));
        l.fade = l.fades == 1 ? group : nullptr;
    }
    m_fades.push_back(m_layers.size());
    m_frame.fades = true;
}

void DamageCanvas::endFade() {
    if (!m_fades.empty()) m_fades.pop_back();
}

void DamageCanvas::beginMask() {
    call<RecordedCalls::BeginMask>();
    if (m_layers.empty()) return;
    // A mask on a layer opened outside a subtree being noted changes that layer in a way no tape holds.
    for (RecordedSubtree* t : m_tapes)
        if (m_layers.size() <= t->depth) t->valid = false;
    Layer& l = m_layers.back();
    Hasher h;
    h.word(l.hash);
    h.word(tagMask);
    l.hash = h.h;
    l.masked = true;
    l.entry = entryOf(l, m_layers.size() > 1 ? m_layers[m_layers.size() - 2].entry : 0);
    // That there is a mask at all, even one that draws nothing.
    if (l.name) l.inner.push_back({ tagMask, {}, true });
}

void DamageCanvas::endLayer() {
    call<RecordedCalls::EndLayer>();
    if (m_states.size() > 1) m_states.pop_back();
    if (m_layers.empty()) return;
    Layer l = std::move(m_layers.back());
    m_layers.pop_back();
    if (l.name) nameLayer(l.name, { l.hash ? l.hash : 1, std::move(l.backdrops), std::move(l.inner), l.fades, l.fade, l.toRoot });
    if (l.drawn.isEmpty()) return;
    const Rect reach = l.drawn.intersection(l.bounds.insetBy(-1, -1)).insetBy(-l.spread, -l.spread);
    const State& s = m_states.back();
    const Rect shown = s.clip ? reach.intersection(*s.clip) : reach;
    if (shown.isEmpty() || s.opacity <= 0) return;
    uniteReach(shown);
    if (!m_layers.empty()) {
        uniteDrawn(m_layers.size() - 1, shown);
        foldLayer(m_layers.size() - 1, 2, l.fadeScope ? l.invariant : l.hash, l.local);
    }
    // The layer itself as one item besides what it holds: whether it is there, masked or not, shows where
    // its content alone cannot tell (a mask taken away).
    if (!l.hidden) {
        Hasher h;
        h.word(l.style);
        h.word(l.masked ? tagMask : tagLayer);
        const Rect bounds = noteInner(h.h, shown, m_layers.size());
        if (!bounds.isEmpty()) pushItem({ h.h, bounds });
    }
    cover(shown);
}

Rect DamageCanvas::clipped(const Rect& bounds) const {
    const State& s = m_states.back();
    return s.clip ? bounds.intersection(*s.clip) : bounds;
}

void DamageCanvas::noteBackdrop(std::uint64_t identity, const Rect& area, const Rect& shapeBounds, double radius) {
    call<RecordedCalls::Backdrop>(identity, area, shapeBounds, radius);
    // What lies behind it from outside a subtree being noted decides whether its tape can be done again.
    noteBehind(area);
    // What it blurs: everything drawn before it that reaches its area, where it is, so the backdrop's item, and
    // the layers around it, change when that does. Whether a blur kept from before still holds is decided when
    // it is drawn, from what is drawn behind it then.
    Hasher behind;
    behind.word(tagBackdrop);
    behind.rect(area);
    behind.number(radius);
    m_retraced += long(m_frame.items.size());
    for (const DrawnItem& item : m_frame.items)
        if (seesBehind(item, area)) behind.word(item.hash);
    Hasher h;
    h.word(tagBackdrop);
    h.word(identity);
    h.rect(shapeBounds);
    h.word(behind.h);
    std::uint64_t hash = h.h;
    Rect bounds = shapeBounds.insetBy(-1, -1);
    if (!m_layers.empty()) {
        Hasher in;
        in.word(hash);
        in.word(m_layers.back().style);
        hash = in.h;
        bounds = noteInner(hash, bounds, m_layers.size());
    }
    // Glass drawn unseen (at no opacity, or clipped away) blurs nothing: it notes no blur.
    const bool shows = m_states.back().opacity > 0 && (m_layers.empty() || !m_layers.back().hidden) && !clipped(shapeBounds).isEmpty();
    pushItem({ hash, bounds, identity, area, DrawnItem::seenByAll, h.h, shows ? radius : 0 });
    // Layers around it compose what it blurs: they change where it moves and where its behind does.
    for (std::size_t i = 0; i < m_layers.size(); ++i) foldBackdrop(i, h.h, identity);
    uniteReach(shapeBounds.insetBy(-1, -1));
    addUncovered(shapeBounds.insetBy(-1, -1));
}

void DamageCanvas::foldBackdrop(std::size_t i, std::uint64_t hash, std::uint64_t identity) {
    Layer& l = m_layers[i];
    if (!l.glassApart) {
        Hasher inside;
        inside.word(l.hash);
        inside.word(hash);
        l.hash = inside.h;
    }
    l.backdrops.push_back(identity);
    if (!m_tapes.empty()) note({ .kind = RecordedSubtree::Kind::backdrop, .layer = std::uint32_t(i), .words = { hash, identity } });
}

std::uint64_t DamageCanvas::behindHash(const Rect& area, std::size_t items) const {
    Hasher h;
    m_retraced += long(std::min(items, m_frame.items.size()));
    for (std::size_t i = 0; i < std::min(items, m_frame.items.size()); ++i)
        if (seesBehind(m_frame.items[i], area)) h.word(m_frame.items[i].hash);
    return h.h;
}

void DamageCanvas::noteBehind(const Rect& area) {
    // Tapes nest, so each began at or after the one around it: one walk of the items hashes what lay behind the
    // area as each began.
    Hasher h;
    std::size_t i = 0;
    for (RecordedSubtree* t : m_tapes) {
        for (const std::size_t start = std::min(t->itemsAtStart, m_frame.items.size()); i < start; ++i)
            if (seesBehind(m_frame.items[i], area)) h.word(m_frame.items[i].hash);
        if (t->valid) t->behind.emplace_back(area, h.h);
    }
    m_retraced += long(i);
}

bool DamageCanvas::behindHolds(const RecordedSubtree& tape) const {
    return std::all_of(tape.behind.begin(), tape.behind.end(),
                       [&](const auto& b) { return behindHash(b.first, m_frame.items.size()) == b.second; });
}

DrawnFrame DamageCanvas::take() {
    DrawnFrame out = std::move(m_frame);
    m_frame = {};
    const bool known = std::all_of(m_uncovered.begin(), m_uncovered.end(), [&](const Rect& r) {
        return std::any_of(m_filled.begin(), m_filled.end(), [&](const Rect& f) { return f.contains(r); });
    });
    if (known) out.outline = std::move(m_outline);
    m_outline = {};
    m_solid.clear();
    m_filled.clear();
    m_uncovered.clear();
    return out;
}

void DamageCanvas::note(const RecordedSubtree::Op& op) {
    if (m_tapes.empty()) return;
    RecordedSubtree& t = *m_tapes.back();
    if (!t.valid) return;
    const bool onLayer = op.kind == RecordedSubtree::Kind::fold || op.kind == RecordedSubtree::Kind::drawn || op.kind == RecordedSubtree::Kind::inner
                      || op.kind == RecordedSubtree::Kind::backdrop;
    // A layer opened inside the subtree is its own: what it holds is noted as what its end does.
    if (onLayer && op.layer >= t.depth) return;
    t.ops.push_back(op);
}

void DamageCanvas::pushItem(const DrawnItem& drawn) {
    DrawnItem item = drawn;
    if (m_veils && item.seen == DrawnItem::seenByAll) item.seen = DrawnItem::drawnOnly;
    m_frame.items.push_back(item);
    if (m_tapes.empty()) return;
    std::size_t blur = 0;
    if (RecordedSubtree& t = *m_tapes.back(); t.valid && (item.backdrop || item.area != Rect {} || item.behind || item.radius)) {
        t.blurs.push_back({ item.area, item.behind, item.radius });
        blur = t.blurs.size();
    }
    note({ .kind = RecordedSubtree::Kind::item, .seen = item.seen, .words = { item.hash, item.backdrop }, .rect = item.bounds, .index = blur });
}

void DamageCanvas::seenBehindGlass(const DrawnFrame& standIn) {
    // What a stand-in drew elsewhere is no call of this canvas: the element's calls cannot be done again.
    if (!m_calls.empty() && m_calls.back()) m_calls.back()->valid = false;
    for (const DrawnItem& item : standIn.items) {
        const Rect bounds = clipped(item.bounds);
        if (bounds.isEmpty()) continue;
        Hasher h;
        h.word(tagSeenBehindGlass);
        h.word(item.hash);
        pushItem({ h.h, bounds, 0, {}, DrawnItem::behindGlassOnly });
    }
}

void DamageCanvas::foldLayer(std::size_t i, std::uint32_t count, std::uint64_t a, std::uint64_t b) {
    Layer& l = m_layers[i];
    if (l.fadeScope) {
        // A layer inside it is known by its content (`a`), not by the opacity it is composed at (`b`).
        Hasher inv;
        inv.word(a);
        inv.word(l.invariant);
        l.invariant = inv.h;
    }
    Hasher h;
    h.word(a);
    if (count > 1) h.word(b);
    h.word(l.hash);
    l.hash = h.h;
    if (!m_tapes.empty()) note({ .kind = RecordedSubtree::Kind::fold, .layer = std::uint32_t(i), .count = count, .words = { a, b } });
}

void DamageCanvas::uniteDrawn(std::size_t i, const Rect& r) {
    m_layers[i].drawn = m_layers[i].drawn.united(r);
    if (!m_tapes.empty()) note({ .kind = RecordedSubtree::Kind::drawn, .layer = std::uint32_t(i), .rect = r });
}

void DamageCanvas::pushInner(std::size_t i, const InnerItem& item) {
    m_layers[i].inner.push_back(item);
    if (!m_tapes.empty()) note({ .kind = RecordedSubtree::Kind::inner, .layer = std::uint32_t(i), .mask = item.mask, .words = { item.hash, 0 }, .rect = item.bounds });
}

void DamageCanvas::uniteReach(const Rect& r) {
    m_reach = m_reach.united(r);
    if (!m_tapes.empty()) note({ .kind = RecordedSubtree::Kind::reach, .rect = r });
}

void DamageCanvas::nameLayer(std::uint64_t name, DrawnLayer layer) {
    if (!m_tapes.empty() && m_tapes.back()->valid) {
        RecordedSubtree& t = *m_tapes.back();
        t.named.emplace_back(name, layer);
        note({ .kind = RecordedSubtree::Kind::named, .index = t.named.size() - 1 });
    }
    // Two layers of one name in a frame cannot tell their kept results apart: neither is kept.
    auto [it, fresh] = m_frame.layers.try_emplace(name);
    it->second.stamp = fresh ? layer.stamp : 0;
    it->second.backdrops = std::move(layer.backdrops);
    it->second.inner = fresh ? std::move(layer.inner) : decltype(layer.inner) {};
    it->second.fades = fresh ? layer.fades : 2;
    it->second.fade = fresh ? layer.fade : nullptr;
    it->second.toRoot = layer.toRoot;
}

void DamageCanvas::addOutline(const platform::Path& path, const platform::AffineTransform& t, const Rect& bounds) {
    m_filled.push_back(bounds);
    // A shape inside a rectangle the outline already fills adds nothing to it (most lie on a panel's background).
    const Rect shape = bounds.insetBy(1, 1);
    if (std::none_of(m_solid.begin(), m_solid.end(), [&](const Rect& r) { return r.contains(shape); })) {
        m_outline.addPath(path, t);
        if (m_solid.size() < maxSolidRects && isAxisAlignedRect(path, t)) m_solid.push_back(shape);
    }
    if (!m_tapes.empty() && m_tapes.back()->valid) {
        RecordedSubtree& tape = *m_tapes.back();
        tape.paths.emplace_back(path, t);
        note({ .kind = RecordedSubtree::Kind::outline, .rect = bounds, .index = tape.paths.size() - 1 });
    }
}

void DamageCanvas::addUncovered(const Rect& r) {
    m_uncovered.push_back(r);
    if (!m_tapes.empty()) note({ .kind = RecordedSubtree::Kind::uncovered, .rect = r });
}

std::uint64_t DamageCanvas::entryOf(const Layer& l, std::uint64_t outer) const {
    ++m_retraced;
    Hasher h;
    h.word(outer);
    h.rect(l.bounds);
    h.number(l.spread);
    h.word(l.name);
    h.word(l.style);
    h.word(l.clip.has_value());
    if (l.clip) h.rect(*l.clip);
    h.word(std::uint64_t(l.masked) | std::uint64_t(l.hidden) << 1);
    return h.h;
}

std::uint64_t DamageCanvas::entryState() const {
    if (m_entryKnown) return m_entry;
    const State& s = m_states.back();
    if (!s.entryKnown) {
        ++m_statesHashed;
        Hasher state;
        state.transform(s.transform);
        state.word(s.clip.has_value());
        if (s.clip) state.rect(*s.clip);
        state.word(s.clipHash);
        state.number(s.opacity);
        s.entry = state.h;
        s.entryKnown = true;
    }
    // The depths and veils are small counts: one word holds them all.
    Hasher h;
    h.word(m_states.size() | std::uint64_t(m_layers.size()) << 24 | std::uint64_t(std::uint32_t(m_veils)) << 40);
    h.word(s.entry);
    h.word(m_nextName);
    ++m_retraced;
    h.word(m_layers.empty() ? 0 : m_layers.back().entry);
    m_entryKnown = true;
    m_entry = h.h;
    return h.h;
}

namespace {
// A tape begun again: emptied, holding from now on, and whether this recording used it already.
bool begun(RecordedSubtree& tape, std::uint64_t epoch, std::uint64_t pass) {
    tape.ops.clear();
    tape.blurs.clear();
    tape.named.clear();
    tape.paths.clear();
    tape.behind.clear();
    tape.epoch = epoch;
    tape.valid = true;
    return std::exchange(tape.pass, pass) == pass;
}
}

void DamageCanvas::beginUnnoted(RecordedSubtree& tape, std::uint64_t epoch, std::uint64_t entry) {
    const bool twice = begun(tape, epoch, m_pass);
    tape.unnoted = true;
    tape.entry = entry;  // where it was, for the next recording to know whether it moved
    if (twice) spoilTapes();
}

void DamageCanvas::endUnnoted(std::uint64_t entry, std::uint64_t exit) {
    // As a tape that leaves the state other than it found it spoils the one around it.
    if (exit != entry && !m_tapes.empty()) m_tapes.back()->valid = false;
}

void DamageCanvas::beginTape(RecordedSubtree& tape, std::uint64_t epoch, std::uint64_t entry) {
    const bool twice = begun(tape, epoch, m_pass);
    tape.unnoted = false;
    ++m_noted;
    tape.itemsAtStart = m_frame.items.size();
    tape.entry = entry;
    tape.depth = std::uint32_t(m_layers.size());
    m_tapes.push_back(&tape);
    if (twice) spoilTapes();
}

void DamageCanvas::endTape(std::uint64_t exit) {
    if (m_tapes.empty()) return;
    RecordedSubtree* t = m_tapes.back();
    m_tapes.pop_back();
    // A subtree that leaves the state other than it found it is not done again.
    if (t->valid && exit != t->entry) t->valid = false;
    if (t->valid) {
        t->ops.shrink_to_fit();
        note({ .kind = RecordedSubtree::Kind::child, .child = t });
    } else if (!m_tapes.empty()) {
        m_tapes.back()->valid = false;
    }
}

void DamageCanvas::replay(const RecordedSubtree& tape) {
    tape.pass = m_pass;
    ++m_replayed;
    if (!m_tapes.empty()) note({ .kind = RecordedSubtree::Kind::child, .child = &tape });
    for (const auto& [area, hash] : tape.behind) noteBehind(area);
    std::vector<RecordedSubtree*> open = std::exchange(m_tapes, {});
    apply(tape, tape.depth);
    m_tapes = std::move(open);
}

void DamageCanvas::apply(const RecordedSubtree& tape, std::size_t limit) {
    using K = RecordedSubtree::Kind;
    for (const auto& op : tape.ops) {
        switch (op.kind) {
        case K::item: {
            DrawnItem item { op.words[0], op.rect, op.words[1] };
            item.seen = op.seen;
            if (op.index) {
                const RecordedSubtree::Blur& b = tape.blurs[op.index - 1];
                item.area = b.area, item.behind = b.behind, item.radius = b.radius;
            }
            pushItem(item);
            break;
        }
        case K::fold:
            if (op.layer < limit) foldLayer(op.layer, op.count, op.words[0], op.words[1]);
            break;
        case K::drawn:
            if (op.layer < limit) uniteDrawn(op.layer, op.rect);
            break;
        case K::inner:
            if (op.layer < limit) pushInner(op.layer, { op.words[0], op.rect, op.mask });
            break;
        case K::reach: uniteReach(op.rect); break;
        case K::named: nameLayer(tape.named[op.index].first, tape.named[op.index].second); break;
        case K::outline: addOutline(tape.paths[op.index].first, tape.paths[op.index].second, op.rect); break;
        case K::uncovered: addUncovered(op.rect); break;
        case K::child: apply(*op.child, limit); break;
        case K::backdrop:
            if (op.layer < limit) foldBackdrop(op.layer, op.words[0], op.words[1]);
            break;
        }
    }
}

void DamageCanvas::spoilTapes() {
    for (RecordedSubtree* t : m_tapes) t->valid = false;
    // The calls of the element drawing now read a function's state; those around it hold.
    spoilCalls();
}

void DamageCanvas::spoilCalls() {
    if (!m_calls.empty() && m_calls.back()) m_calls.back()->valid = false;
}

void DamageCanvas::beginCalls(RecordedCalls* calls, std::uint64_t entry, std::uint64_t epoch) {
    if (calls) {
        calls->calls.clear();
        calls->entry = entry;
        calls->epoch = epoch;
        calls->valid = true;
    }
    m_calls.push_back(calls);
}

void DamageCanvas::endCalls(std::uint64_t exit) {
    if (m_calls.empty()) return;
    RecordedCalls* calls = m_calls.back();
    m_calls.pop_back();
    // An element that leaves the state other than it found it is not done again.
    if (calls && calls->valid && exit != calls->entry) calls->valid = false;
}

void DamageCanvas::markChild(const void* element) {
    // A mark changes no state: the entry state asked for as the child begins is the one known now.
    noteCall(RecordedCalls::Child { element });
}

namespace {
using HashOrder = std::vector<std::pair<std::uint64_t, std::size_t>>;

// Items `from` to `to` of a list, ordered by hash.
template <class Item>
void orderByHash(const std::vector<Item>& items, std::size_t from, std::size_t to, HashOrder& v) {
    v.clear();
    v.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) v.emplace_back(items[i].hash, i);
    std::sort(v.begin(), v.end());
}

// Items are matched by hash, as many of each as both lists hold; `each` is called with the index of each
// of the rest, and whether it is `before`'s.
template <class Unmatched>
void unmatched(const HashOrder& a, const HashOrder& b, const Unmatched& each) {
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) each(a[i++].second, true);
        else if (i == a.size() || b[j].first < a[i].first) each(b[j++].second, false);
        else ++i, ++j;
    }
}

// How many items two lists hold alike at their start, and after those at their end: those match each other,
// so only what lies between is ordered and matched (a frame that changes a few items orders those alone).
template <class Item>
std::pair<std::size_t, std::size_t> alikeAtEnds(const std::vector<Item>& a, const std::vector<Item>& b) {
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t front = 0, back = 0;
    while (front < most && a[front].hash == b[front].hash) ++front;
    while (back < most - front && a[a.size() - 1 - back].hash == b[b.size() - 1 - back].hash) ++back;
    return { front, back };
}

// The items of a list between `front` and the last `back`, ordered by hash into `v`; adds them to `ordered`.
template <class Item>
const HashOrder& orderedBetween(const std::vector<Item>& items, std::size_t front, std::size_t back, HashOrder& v, long& ordered) {
    orderByHash(items, front, items.size() - back, v);
    ordered += long(v.size());
    return v;
}

const HashOrder& itemsByHash(const DrawnFrame& frame, long& ordered) {
    if (frame.itemsByHash.size() != frame.items.size()) {
        orderByHash(frame.items, 0, frame.items.size(), frame.itemsByHash);
        ordered += long(frame.items.size());
    }
    return frame.itemsByHash;
}
}

Damage compare(const DrawnFrame& before, const DrawnFrame& after) {
    // Kept from frame to frame on the thread: comparing allocates nothing for what it walks.
    thread_local std::vector<std::size_t> gone, came;
    thread_local HashOrder aside[2];
    gone.clear();
    came.clear();
    Damage d;
    // With nothing alike at their ends the frames' own orders serve, kept from when each was compared last.
    long& ordered = d.itemsOrdered;
    const auto [front, back] = alikeAtEnds(before.items, after.items);
    const bool whole = front == 0 && back == 0;
    unmatched(whole ? itemsByHash(before, ordered) : orderedBetween(before.items, front, back, aside[0], ordered),
              whole ? itemsByHash(after, ordered) : orderedBetween(after.items, front, back, aside[1], ordered),
              [&](std::size_t k, bool wasBefore) { (wasBefore ? gone : came).push_back(k); });
    // What glass alone sees draws no pixel of its own: the glass's own items change where it does.
    for (std::size_t k : gone)
        if (before.items[k].seen != DrawnItem::behindGlassOnly) d.rect = d.rect.united(before.items[k].bounds);
    for (std::size_t k : came)
        if (after.items[k].seen != DrawnItem::behindGlassOnly) d.rect = d.rect.united(after.items[k].bounds);

    for (const auto& [name, now] : after.layers) {
        const auto was = before.layers.find(name);
        if (!now.stamp || was == before.layers.end() || !was->second.stamp || was->second.stamp == now.stamp) continue;
        platform::LayerChange change { was->second.stamp };
        const platform::AffineTransform fromRoot[2] = { was->second.toRoot.inverted(), now.toRoot.inverted() };
        const bool placed = invertible(was->second.toRoot) && invertible(now.toRoot);
        Rect within;
        const auto [first, last] = alikeAtEnds(was->second.inner, now.inner);
        unmatched(orderedBetween(was->second.inner, first, last, aside[0], ordered), orderedBetween(now.inner, first, last, aside[1], ordered),
                  [&](std::size_t k, bool wasBefore) {
            const InnerItem& item = (wasBefore ? was->second.inner : now.inner)[k];
            if (item.mask) {
                change.maskChanged = true;
            } else {
                change.area = change.area.united(item.bounds);
                if (placed && !item.bounds.isEmpty()) within = within.united(fromRoot[wasBefore ? 0 : 1].apply(item.bounds));
            }
        });
        d.layers[name] = { change, placed ? std::optional(within) : std::nullopt };
    }

    // A backdrop that came is new, moved or has a new behind; one whose layers around it are composed at another
    // opacity alone blurs what it blurred.
    std::set<std::tuple<std::uint64_t, std::uint64_t, double, double, double, double>> blurred;
    for (std::size_t k : gone)
        if (const DrawnItem& i = before.items[k]; i.backdrop) blurred.insert({ i.backdrop, i.behind, i.area.minX(), i.area.minY(), i.area.width(), i.area.height() });
    for (std::size_t k : came)
        if (const DrawnItem& i = after.items[k]; i.backdrop && !blurred.count({ i.backdrop, i.behind, i.area.minX(), i.area.minY(), i.area.width(), i.area.height() }))
            d.staleBackdrops.push_back(i.backdrop);
    return d;
}

}
