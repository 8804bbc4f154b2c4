#pragma once
// What one frame draws, as a fingerprint per drawing call, and what changed between two frames. Internal to
// the view layer: the root records a frame this way before it draws, and repaints only the difference.
#include <cstdint>
#include <cstring>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Canvas.hpp"
#include "Platform/KeptLayers.hpp"

namespace tarnwick::platform {
class TextShaper;
}

namespace tarnwick::ui::detail {

// A running hash of what decides pixels: words, numbers (-0 as 0), bytes, and the drawing types built of them.
struct Hasher {
    std::uint64_t h { 0x9E3779B97F4A7C15ull };

    void word(std::uint64_t w) {
        h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    void number(double v) { word(bits(v)); }
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        std::uint64_t rest = 0;
        std::memcpy(&rest, p + i, size - i);
        word(rest ^ (std::uint64_t(size) << 56));
    }
    void text(std::string_view s) { bytes(s.data(), s.size()); }
    // A number's bits, -0 as 0 (adding 0 makes -0 into 0 and leaves every other number as it is).
    static std::uint64_t bits(double v) {
        v += 0.0;
        std::uint64_t w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    }
    // Two words into one: the halves of their product, each word first offset so that no word one is likely to
    // hash (0, a small count) is zero, which would forget the other.
    static std::uint64_t mixed(std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 m = (unsigned __int128)(a ^ 0xA0761D6478BD642Full) * (b ^ 0xE7037ED1A0B428DBull);
        return std::uint64_t(m) ^ std::uint64_t(m >> 64);
    }
    void point(Point p) {
        number(p.x);
        number(p.y);
    }
    void rect(const Rect& r) {
        point(r.origin);
        number(r.size.width);
        number(r.size.height);
    }
    void transform(const platform::AffineTransform& t) {
        for (double v : { t.a, t.b, t.c, t.d, t.tx, t.ty }) number(v);
    }
    void color(const platform::Color& c) {
        for (double v : { c.red, c.green, c.blue, c.alpha }) number(v);
    }
    // A path's points a point to a step, each one wide multiplication: a bar's capsule is some fifty numbers, and
    // paths are most of what a frame of moving bars hashes.
    void path(const platform::Path& p) {
        word(p.elements().size());
        std::uint64_t acc = h;
        for (const auto& e : p.elements()) {
            const std::uint64_t verb = 0x9FB21C651E98DF25ull * (std::uint64_t(e.verb) + 1);
            const int n = e.verb == platform::Path::Verb::cubic ? 3 : e.verb == platform::Path::Verb::quad ? 2 : e.verb == platform::Path::Verb::close ? 0 : 1;
            if (n == 0) acc = mixed(acc ^ verb, 0xC2B2AE3D27D4EB4Full);
            for (int i = 0; i < n; ++i) acc = mixed(acc ^ bits(e.points[i].x), bits(e.points[i].y) ^ (i ? 0x8EBC6AF09C88C6E3ull : verb));
        }
        word(acc);
    }
    void stops(const std::vector<platform::GradientStop>& stops) {
        word(stops.size());
        for (const auto& s : stops) {
            color(s.color);
            number(s.location);
        }
    }
    void paint(const platform::Paint& p) {
        word(p.index());
        if (const auto* c = std::get_if<platform::Color>(&p)) color(*c);
        else if (const auto* l = std::get_if<platform::LinearGradientPaint>(&p)) {
            stops(l->stops);
            point(l->start);
            point(l->end);
        } else if (const auto* r = std::get_if<platform::RadialGradientPaint>(&p)) {
            stops(r->stops);
            point(r->center);
            number(r->startRadius);
            number(r->endRadius);
        }
    }
    void strokeStyle(const platform::StrokeStyle& style) {
        number(style.lineWidth);
        word(std::uint64_t(style.cap) | std::uint64_t(style.join) << 8);
        number(style.miterLimit);
        word(style.dash.size());
        for (double d : style.dash) number(d);
        number(style.dashPhase);
    }
    void layerStyle(const platform::LayerStyle& style) {
        number(style.opacity);
        word(std::uint64_t(style.blendMode));
        if (style.shadow) {
            color(style.shadow->color);
            number(style.shadow->radius);
            point(style.shadow->offset);
        }
        number(style.blurRadius);
        word(style.blurIsOpaque);
        number(style.brightness);
    }
    void font(const platform::Font& f) {
        number(f.size);
        word(std::uint64_t(f.weight) | std::uint64_t(f.design) << 8 | std::uint64_t(f.monospacedDigits) << 16 | std::uint64_t(f.italic) << 17);
        text(f.family);
    }
};

// One visible drawing call: a hash of everything that decides its pixels (the layers around it included), and
// where they can land, in the root's coordinates (widened by the blur and shadow of the layers around it).
struct DrawnItem {
    std::uint64_t hash { 0 };
    Rect bounds;
    // A material's backdrop (its element's identity): what lies behind `area` is blurred into `bounds`.
    std::uint64_t backdrop { 0 };
    Rect area {};
    // Who sees it: a frame drawn and the glass behind which it lies (seenByAll), the frame alone (a view whose
    // glass stand-in takes its place behind glass), or the glass alone (that stand-in).
    std::uint8_t seen { seenByAll };
    static constexpr std::uint8_t seenByAll = 0, drawnOnly = 1, behindGlassOnly = 2;
    // A backdrop's: what it blurs and where, without the opacity of the layers around it, which changes where
    // its pixels land but not its blur.
    std::uint64_t behind { 0 };
    double radius { 0 };  // a backdrop's blur; none where it is drawn unseen
};

// An item as a layer holds it: where it lands in the layer (root coordinates, before the layer's own blur and
// shadow spread it), and whether it is drawn into the layer's mask.
struct InnerItem {
    std::uint64_t hash { 0 };
    Rect bounds;
    bool mask { false };
};

// What a named layer drew (see `beginElementLayer`): a stamp of its whole content, none where two layers of the
// frame had its name, and the backdrops inside it, whose behind can change while the stamp stays.
struct DrawnLayer {
    std::uint64_t stamp { 0 };
    std::vector<std::uint64_t> backdrops;
    // What it holds, item by item: what changed inside it between two frames.
    std::vector<InnerItem> inner;
    // The fades it holds or is (see DamageCanvas::beginFade): its stamp leaves their weights out, so what was kept
    // of it is never put back, nor kept from a drawing of one end. `fade` is the fading group where one fades
    // inside it and nothing else does.
    std::uint8_t fades { 0 };
    const void* fade { nullptr };
    platform::AffineTransform toRoot {};  // from the layer's coordinates to the root's
};

struct DrawnFrame {
    std::vector<DrawnItem> items;
    std::unordered_map<std::uint64_t, DrawnLayer> layers;
    // Where the frame puts pixels, as the shapes it fills (root coordinates): none when something else is
    // drawn outside them (a shadow, a layer, a stroke or text beyond every filled shape's bounds).
    std::optional<platform::Path> outline;
    // A fade was recorded in it (see DamageCanvas::beginFade).
    bool fades { false };
    // The items' hashes in order, each with its place, made when the frame is first compared: a frame is compared
    // as the one after and then, a frame later, as the one before.
    mutable std::vector<std::pair<std::uint64_t, std::size_t>> itemsByHash {};
};

// What recording one element's subtree did to the frame and to the layers open around it: done again in place
// of recording the subtree while nothing in it changed and it is recorded in the same canvas state.
struct RecordedSubtree {
    enum class Kind : std::uint8_t { item, fold, drawn, inner, reach, named, outline, uncovered, child, backdrop };
    struct Op {
        Kind kind;
        std::uint32_t layer { 0 };   // fold, drawn, inner, backdrop: the open layer it changes
        std::uint32_t count { 0 };   // fold: how many words come before the layer's hash
        bool mask { false };
        std::uint8_t seen { 0 };     // item's DrawnItem::seen
        std::uint64_t words[2] {};   // fold's words; item's and inner's hash, item's backdrop; backdrop's hash and identity
        Rect rect {};                // item's, inner's, drawn's, reach's, uncovered's bounds
        // named, outline: into the lists below; item: one past its place in `blurs`, or none where it blurs nothing
        std::size_t index { 0 };
        const RecordedSubtree* child { nullptr };
    };
    // What a backdrop's item holds besides what every item does (see DrawnItem): kept aside, so the ops a replay
    // walks are half the size.
    struct Blur {
        Rect area;
        std::uint64_t behind;
        double radius;
    };
    std::vector<Op> ops;
    std::vector<Blur> blurs;
    std::vector<std::pair<std::uint64_t, DrawnLayer>> named;
    std::vector<std::pair<platform::Path, platform::AffineTransform>> paths;
    // For each backdrop inside: its area, and a hash of what was drawn there before the subtree began. What the
    // subtree draws itself is the same while its tape holds, so the backdrop sees the same where these do.
    std::vector<std::pair<Rect, std::uint64_t>> behind;
    std::size_t itemsAtStart { 0 };  // while it is noted: the frame's items when it began
    std::uint64_t entry { 0 };  // the canvas state it began in
    std::uint64_t epoch { 0 };  // the update whose tree it was recorded from, or that kept that tree's subtree
    std::uint32_t depth { 0 };  // the layers open around it
    bool valid { false };
    // The recording that last used it: one subtree recorded twice in a frame in two states keeps neither.
    mutable std::uint64_t pass { 0 };
    // A subtree moving from frame to frame (spoiled, or found moved, at each of the last recordings) is recorded
    // without noting its tape, into the tape around it: `valid` then says only that nothing spoiled it since, and it
    // is noted again once a recording finds it so and where it was.
    bool unnoted { false };
    std::uint8_t spoiledRecordings { 0 };
    // Recorded in another state than at the recording before, each of the last two times: it moves (a transform
    // above it changes from frame to frame), and is recorded unnoted until it is found where it was.
    std::uint8_t movedRecordings { 0 };
    // Recorded where it leaves no pixel (see DamageCanvas::unseen), it reached nothing (no glass, no layer): while
    // nothing spoils it, it is not recorded there again, wherever it moves.
    bool unseenAndEmpty { false };
};

// What one element drew itself, call by call, with a mark where each of its children was drawn: done again in
// place of drawing it while only what lies inside its children changed, so a change deep inside records what
// changed and each element around it only does again what it called. Holds for the tree it was made from.
struct RecordedCalls {
    struct Save {};
    struct Restore {};
    struct Concatenate { platform::AffineTransform transform; };
    struct Clip { platform::Path path; bool antialias; };
    struct Opacity { double opacity; };
    struct Fill { platform::Path path; platform::Paint paint; bool antialias; };
    struct Stroke { platform::Path path; platform::Paint paint; platform::StrokeStyle style; };
    struct Image { platform::Bitmap image; Rect destination; platform::Interpolation interpolation; };
    struct Text { platform::TextRun run; Point origin; platform::Paint paint; };
    struct BeginLayer { platform::LayerStyle style; Rect bounds; };
    struct BeginMask {};
    struct EndLayer {};
    struct NameLayer { std::uint64_t name; };
    struct Backdrop { std::uint64_t identity; Rect area, shapeBounds; double radius; };
    struct Veil { bool begins; };
    struct Child { const void* element; };
    using Call = std::variant<Save, Restore, Concatenate, Clip, Opacity, Fill, Stroke, Image, Text, BeginLayer, BeginMask, EndLayer, NameLayer, Backdrop, Veil, Child>;
    std::vector<Call> calls;
    std::uint64_t entry { 0 };  // the canvas state it began in
    std::uint64_t epoch { 0 };  // the update whose tree it was made from, or that kept the element where it stood
    Rect frame {};              // where the element stood
    bool valid { false };
    // Drawn again at each of the last two recordings (spoiled, or in another state), as an element an animation moves
    // is from frame to frame: its calls are not noted, `valid` and the rest say only whether noting them would have
    // held, and they are noted again once a recording finds so.
    bool unnoted { false };
    std::uint8_t unusableRecordings { 0 };
};

// Records a frame's drawing calls as DrawnItems. Offscreen surfaces are not made: backdrops are recorded by
// name instead (see `noteBackdrop`).
class DamageCanvas final : public platform::Canvas {
public:
    explicit DamageCanvas(const platform::TextShaper& shaper);

    void save() override;
    void restore() override;
    void concatenate(const platform::AffineTransform& t) override;
    void clip(const platform::Path& path, bool antialias = true) override;
    void multiplyOpacity(double opacity) override;
    void fill(const platform::Path& path, const platform::Paint& paint, bool antialias = true) override;
    void stroke(const platform::Path& path, const platform::Paint& paint, const platform::StrokeStyle& style) override;
    void drawImage(const platform::Bitmap& image, const Rect& destination, platform::Interpolation interpolation) override;
    void drawText(const platform::TextRun& run, Point baselineOrigin, const platform::Paint& paint) override;
    void beginLayer(const platform::LayerStyle& style, const Rect& bounds) override;
    void beginMask() override;
    void endLayer() override;

    // The next layer begun is named `name`: its stamp is recorded in the frame's layers. With `glassApart`, the stamp
    // leaves out where the glass inside lies and what it blurs (a layer composed from what it kept while it moves).
    void nameNextLayer(std::uint64_t name, bool glassApart = false) {
        call<RecordedCalls::NameLayer>(name);
        m_nextName = name;
        m_nextGlassApart = glassApart;
    }
    // A material at `identity` blurs what lies behind `area` (root coordinates) by `radius` into its shape.
    void noteBackdrop(std::uint64_t identity, const Rect& area, const Rect& shapeBounds, double radius);

    DrawnFrame take();
    // Room for the frame and each named layer as `last` held them, so recording grows no list as it goes; `last`
    // is read while recording.
    void reserveLike(const DrawnFrame& last) {
        m_frame.items.reserve(last.items.size());
        m_frame.layers.reserve(last.layers.size());
        m_last = &last;
    }
    // Items recorded until endVeil are drawn but not seen behind glass: `seenBehindGlass` notes what glass
    // sees in their place.
    void beginVeil() {
        call<RecordedCalls::Veil>(true);
        ++m_veils;
    }
    void endVeil() {
        call<RecordedCalls::Veil>(false);
        --m_veils;
    }
    void seenBehindGlass(const DrawnFrame& standIn);
    // Until endFade, `group` draws images fading into each other, in one layer it begins first: the layers around
    // it are stamped without the fade's weights (only the images' content), and note that they hold it, so a
    // layer in which nothing else changes can be composed from its two ends. Items still hash the weights, so a
    // frame of the fade damages what it covers. What records a fade is recorded again each frame.
    void beginFade(const void* group);
    void endFade();
    // The canvas state drawing begins in now: a subtree recorded in it records as it did before.
    std::uint64_t entryState() const;
    // Notes what recording the next subtree does in `tape`, until endTape; tapes nest. `entry` is entryState() now,
    // `exit` entryState() as the subtree ends.
    void beginTape(RecordedSubtree& tape, std::uint64_t epoch, std::uint64_t entry);
    void endTape(std::uint64_t exit);
    // As beginTape and endTape for a subtree recorded without its tape: what it does is noted in the tape around
    // it, as what that subtree draws itself.
    void beginUnnoted(RecordedSubtree& tape, std::uint64_t epoch, std::uint64_t entry);
    void endUnnoted(std::uint64_t entry, std::uint64_t exit);
    // Does again what a valid tape noted, as recording its subtree would.
    void replay(const RecordedSubtree& tape);
    // What lies behind each backdrop of the tape's subtree is what lay there when it was noted.
    bool behindHolds(const RecordedSubtree& tape) const;
    // What is being noted cannot be done again: it read what lies outside it (a backdrop) or a function's state.
    void spoilTapes();
    // The calls the element drawing now makes cannot be done again around a child that changed: it is drawn again.
    void spoilCalls();
    // Notes the calls the element drawn next makes itself in `calls` (none: notes none; `unnoted`: notes none but
    // keeps whether they would hold), until endCalls; an element drawn inside notes its own.
    void beginCalls(RecordedCalls* calls, std::uint64_t entry, std::uint64_t epoch);
    void endCalls(std::uint64_t exit);
    // The element drawn next is a child of the one whose calls are noted: its place among them.
    void markChild(const void* element);
    // Elements recorded by drawing them, and subtrees done again from their tapes, so far.
    void countDrawnElement() { ++m_drawnElements; }
    // Elements whose own calls were done again while a child was recorded, so far.
    void countCalledElement() { ++m_calledElements; }
    int calledElements() const { return m_calledElements; }
    // Drawing calls noted for elements to do again, so far.
    long callsNoted() const { return m_callsNoted; }
    int drawnElements() const { return m_drawnElements; }
    int tapesReplayed() const { return m_replayed; }
    // Subtrees whose tapes were noted, so far.
    int tapesNoted() const { return m_noted; }
    // Canvas states (transform, clips, opacity) hashed for the items drawn in them and for where elements begin,
    // so far.
    int statesHashed() const { return m_statesHashed; }
    // Open layers and earlier items gone over again to know the state an element begins in and what lies behind
    // glass, so far: a cost that grows with what is open and drawn around each element rather than with the element.
    long stepsRetraced() const { return m_retraced; }
    // Whatever is drawn now leaves no pixel: the opacity drawn at, or that of a layer open around it, is 0.
    bool unseen() const { return m_states.back().opacity <= 0 || (!m_layers.empty() && m_layers.back().hidden); }
    // Where drawing landed since the last exchange (root coordinates, layers' spread included).
    Rect exchangeReach(const Rect& r) { return std::exchange(m_reach, r); }

private:
    struct State {
        platform::AffineTransform transform {};
        std::optional<Rect> clip {};
        std::uint64_t clipHash { 0 };
        double opacity { 1 };
        // The transform and clips from where the innermost layer began: what a layer's stamp holds, so a layer
        // that only moves keeps its stamp.
        platform::AffineTransform local {};
        std::uint64_t localClipHash { 0 };
        // What an item drawn in this state folds of it, made for the first item drawn in it: the items drawn
        // one after another in one state (a row of bars) hash the state once.
        std::uint64_t placed { 0 }, placedLocally { 0 };
        bool placedKnown { false };
        // What entryState() holds of it, made when first asked: a state saved and restored around a child is
        // not hashed again.
        mutable std::uint64_t entry { 0 };
        mutable bool entryKnown { false };
    };
    // The state changed: the next item and entryState() hash it again.
    State& changedState() {
        m_states.back().placedKnown = m_states.back().entryKnown = false;
        return m_states.back();
    }
    struct Layer {
        std::uint64_t hash;
        Rect bounds;      // the layer's surface, in root coordinates
        Rect drawn;       // what its content covers
        double spread;    // how far blur and shadow carry its pixels
        std::uint64_t name { 0 };
        std::vector<std::uint64_t> backdrops {};
        // The layer's style, where it lands and the layers around it: what every item inside depends on besides
        // its own drawing.
        std::uint64_t style { 0 };
        // The same within the layer around it alone, which is what that layer's stamp holds of it: the opacity a
        // kept layer is composed at does not change what it holds.
        std::uint64_t local { 0 };
        std::optional<Rect> clip {};  // the clip it is composed under
        bool masked { false };
        bool hidden { false };  // composed at no opacity
        std::vector<InnerItem> inner {};
        std::uint8_t fades { 0 };
        const void* fade { nullptr };
        // The layer a fade draws its images in: what it folds into the layer around it is `invariant`, its
        // content without the weights.
        bool fadeScope { false };
        std::uint64_t invariant { 0 };
        // What entryState() holds of this layer and those around it, made when it begins or is masked: a state
        // asked for at every element's start and end hashes no open layer again.
        std::uint64_t entry { 0 };
        bool glassApart { false };  // see nameNextLayer
        platform::AffineTransform toRoot {};
    };
    // A layer's `entry`, inside the layers whose last entry is `outer`.
    std::uint64_t entryOf(const Layer& l, std::uint64_t outer) const;
    void add(std::uint64_t hash, Rect bounds);
    // Every change recording makes besides the open state, noted in the innermost open tape.
    void note(const RecordedSubtree::Op& op);
    void pushItem(const DrawnItem& item);
    void foldLayer(std::size_t i, std::uint32_t count, std::uint64_t a, std::uint64_t b);
    void uniteDrawn(std::size_t i, const Rect& r);
    void pushInner(std::size_t i, const InnerItem& item);
    void uniteReach(const Rect& r);
    void nameLayer(std::uint64_t name, DrawnLayer layer);
    void addOutline(const platform::Path& path, const platform::AffineTransform& t, const Rect& bounds);
    void addUncovered(const Rect& r);
    void foldBackdrop(std::size_t i, std::uint64_t hash, std::uint64_t identity);
    // Notes in each open tape what was drawn behind `area` before it began.
    void noteBehind(const Rect& area);
    std::uint64_t behindHash(const Rect& area, std::size_t items) const;
    void apply(const RecordedSubtree& tape, std::size_t limit);
    // An item drawn inside the open layers (or outside them when there are none).
    void addItem(std::uint64_t hash, const Rect& bounds, std::size_t depth);
    // Notes an item drawn within `bounds` inside the open layers in each named one it lands in; where its pixels
    // can land once those are composed.
    Rect noteInner(std::uint64_t hash, Rect bounds, std::size_t depth);
    // What the outline must cover besides the filled shapes.
    void cover(const Rect& bounds);
    Rect clipped(const Rect& bounds) const;

    const platform::TextShaper& m_shaper;
    std::vector<State> m_states { State {} };
    std::vector<Layer> m_layers;
    DrawnFrame m_frame;
    Rect m_reach;
    std::uint64_t m_nextName { 0 };
    bool m_nextGlassApart { false };
    const DrawnFrame* m_last { nullptr };  // see reserveLike
    platform::Path m_outline;
    std::vector<Rect> m_filled;     // the bounds of each shape in the outline
    // Rectangles the outline fills whole, the first few: what lies inside one is not added to it again.
    static constexpr std::size_t maxSolidRects = 8;
    std::vector<Rect> m_solid;
    std::vector<Rect> m_uncovered;  // other drawing, which must lie in one of them
    std::vector<std::size_t> m_fades;  // the layers open where each open fade began
    std::vector<RecordedSubtree*> m_tapes;
    std::vector<RecordedCalls*> m_calls;  // one for each element being drawn; none where its calls are not noted
    // Every call that changes the state drawing begins in comes through here. The call is made of `args` only
    // where it is noted: a leaf's fill copies no path.
    template <class C, class... Args>
    void call(const Args&... args) {
        m_entryKnown = false;
        if (RecordedCalls* calls = notedCalls()) {
            calls->calls.emplace_back(C { args... });
            ++m_callsNoted;
        }
    }
    // Notes a call in the calls of the element drawn now, where they are noted.
    template <class C>
    void noteCall(C&& c) {
        if (RecordedCalls* calls = notedCalls()) {
            calls->calls.emplace_back(std::forward<C>(c));
            ++m_callsNoted;
        }
    }
    // The calls of the element drawn now, where they are noted.
    RecordedCalls* notedCalls() const { return m_calls.empty() || !m_calls.back() || m_calls.back()->unnoted ? nullptr : m_calls.back(); }
    // entryState() since the last call: asked for at the start and end of every element recorded, which most often
    // meet with no call between (siblings, a tape replayed).
    mutable std::uint64_t m_entry { 0 };
    mutable bool m_entryKnown { false };
    std::uint64_t m_pass;
    int m_drawnElements { 0 };
    int m_replayed { 0 };
    int m_noted { 0 };
    mutable long m_retraced { 0 };
    int m_calledElements { 0 };
    long m_callsNoted { 0 };
    mutable int m_statesHashed { 0 };
    int m_veils { 0 };
};

// What changed from `before` to `after`: the union of the bounds of every item that one frame has and the
// other lacks, and the backdrops that are new or whose behind changed (a backdrop's item holds its behind).
struct Damage {
    Rect rect;
    std::vector<std::uint64_t> staleBackdrops;
    // Named layers in both frames whose content changed: the stamp they had and where inside them (root
    // coordinates) the items differ; and, where both frames' transforms of the layer invert, the same area in the
    // layer's own coordinates, each frame's items placed back by its transform: what a layer drawn aside at rest
    // size, while an animation scales it, must draw again. One map, so a frame allocates once a changed layer.
    struct ChangedLayer : platform::LayerChange {
        std::optional<Rect> within;
    };
    std::unordered_map<std::uint64_t, ChangedLayer> layers;
    // Items of the two frames and of their changed layers ordered by hash to match them: what comparing cost.
    long itemsOrdered { 0 };
    bool isEmpty() const { return rect.isEmpty(); }
};
Damage compare(const DrawnFrame& before, const DrawnFrame& after);
// A layer's transform far enough from flat that its inverse places what changed back inside it.
inline bool invertible(const platform::AffineTransform& t) { return std::abs(t.a * t.d - t.b * t.c) > 1e-9; }

// How far a layer of `style` drawn under `transform` carries its content's pixels (blur, shadow), in the
// transform's target units.
double layerSpread(const platform::LayerStyle& style, const platform::AffineTransform& transform);

}
