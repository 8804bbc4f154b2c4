/*
 * Paints a panel that looks like glass: a blurred copy of what lies behind it, a tint that follows
 * the colour scheme and a highlight rim. A GlassEffectView carries the request in a node, and each
 * build copies it into an element that takes the size proposed and draws from its own copy.
 * GlassPlatformView reaches the same drawing by hosting such a view. recordedGlass() walks the
 * element tree of a root, so the frames it reports are those held at the time of the call.
 */
#include "UI/Materials.hpp"

#include <algorithm>

#include "UI/Backdrop.hpp"
#include "UI/Element.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/Root.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

// How much of what lies behind a material lets through, thinnest first: (blur radius, tint opacity).
std::pair<double, double> thickness(Material m) {
    switch (m) {
    case Material::ultraThin: return { 10, 0.28 };
    case Material::thin: return { 14, 0.4 };
    case Material::regular: return { 18, 0.55 };
    case Material::thick: return { 22, 0.7 };
    case Material::ultraThick: return { 26, 0.82 };
    case Material::hudWindow:
    case Material::menu:
    case Material::popover: return { 20, 0.65 };
    case Material::underWindowBackground: return { 24, 0.8 };
    }
    // Reached when the value matches no case; the numbers are those of regular.
    return { 18, 0.55 };
}

class GlassElement final : public Element {
public:
    explicit GlassElement(GlassRequest r) : request(std::move(r)) {}
    GlassRequest request;
    // The cast holds only if the caller has already matched the two element types. The request's
    // name takes part in the comparison too.
    bool sameInputs(const Element& previous) const override { return request == static_cast<const GlassElement&>(previous).request; }

    void draw(DrawContext& dc) const override {
        if (request.strength <= 0) return;
        auto& c = dc.canvas;
        const bool dark = env.get<ColorSchemeKey>() == ColorScheme::dark;
        const auto [blur, alpha] = request.kind == GlassRequest::Kind::glass
                                       ? std::pair { request.style == GlassStyle::clear ? 6.0 : 12.0, request.style == GlassStyle::clear ? 0.12 : 0.3 }
                                       : thickness(request.material);
        Path shape;
        // The radius stops at half the shorter side: a 40 by 20 frame asked for 16 gets 10.
        shape.addRoundedRect(frame, std::min(request.cornerRadius, std::min(frame.width(), frame.height()) / 2), CornerStyle::continuous);
        // Strength scales the opacity, so a regular material at strength 0.5 is tinted with 0.55 *
        // 0.5 = 0.275.
        const platform::Color base = platform::Color::white(dark ? 0.12 : 0.92, alpha * request.strength);
        // What lies behind within the panel, drawn again and blurred; where the canvas cannot hand pixels
        // back, a blurred base of the scheme's backdrop colour stands in for it.
        const bool behind = drawBackdrop(dc, *this, shape, blur, request.strength);
        c.save();
        c.clip(shape);
        if (behind) {
            c.fill(shape, base);
        } else {
            platform::LayerStyle layer;
            layer.blurRadius = blur * request.strength;
            layer.blurIsOpaque = true;
            // The fill is needed only when the layer's content was not supplied already;
            // endLayer() closes the layer in both cases.
            if (!beginElementLayer(dc, *this, layer, frame)) c.fill(shape, base);
            c.endLayer();
        }
        if (request.tint) c.fill(shape, request.tint->rgba.multipliedAlpha(0.35 * request.strength));
        // The clip ends before the rim is stroked, otherwise the outer half of its line would be
        // cut off.
        c.restore();
        platform::LinearGradientPaint rim;
        rim.stops = { { platform::Color::white(1, 0.45 * request.strength), 0 }, { platform::Color::white(1, 0.08 * request.strength), 1 } };
        rim.start = { frame.midX(), frame.minY() };
        rim.end = { frame.midX(), frame.maxY() };
        c.stroke(shape, rim, platform::StrokeStyle { 0.75 });
    }

    std::vector<double> animatableData() const override { return { request.strength, request.cornerRadius }; }
    // Reads the values in the order animatableData() lists them, so the two must change together.
    void setAnimatableData(const std::vector<double>& v) override { request.strength = v[0], request.cornerRadius = v[1]; }

protected:
    Size computeSize(const ProposedSize& p) override { return p.replacingUnspecified({ 10, 10 }); }
};

class GlassNode final : public ViewNode {
public:
    explicit GlassNode(GlassRequest r) : m_request(std::move(r)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        auto e = std::make_unique<GlassElement>(m_request);
        e->env = ctx.env;
        e->identity = ctx.position;
        e->tree = &ctx.tree;
        out.push_back(std::move(e));
    }

private:
    GlassRequest m_request;
};

void collect(const Element& e, std::vector<RecordedGlass>& out) {
    if (const auto* g = dynamic_cast<const GlassElement*>(&e)) out.push_back({ g->request, g->frame });
    // A panel is noted before the panels inside it.
    e.forEachChild([&](Element& c) { collect(c, out); });
}

}

namespace {
bool takesInteractiveFlag = true;
}

bool glassTakesInteractiveFlag() { return takesInteractiveFlag; }
void setGlassTakesInteractiveFlag(bool takes) { takesInteractiveFlag = takes; }

std::optional<HostedRoot> GlassPlatformView::hostedRoot() const {
    // Hosted at a zero origin with this view's size, and without hit testing, so the drawing takes
    // no presses.
    return HostedRoot { GlassEffectView(m_request).allowsHitTesting(false), { {}, frame().size } };
}

GlassEffectView::GlassEffectView(GlassRequest request) : View(std::make_shared<const GlassNode>(std::move(request))) {}

std::vector<RecordedGlass> recordedGlass(const Root& root) {
    std::vector<RecordedGlass> out;
    if (const Element* e = root.rootElement()) collect(*e, out);
    return out;
}

}
