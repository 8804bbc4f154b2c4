/*
 * Shapes the island shell from two overlapping glass pieces and draws them as a single glass.
 * Applying a configuration cleans its values, stores them and lays the pieces out; a resize runs
 * the layout again. The hosted root is then derived from the pieces' frames, radii and tint, so
 * these must be up to date before it is asked for. Frames here have y growing upwards and are
 * flipped only for the root.
 */
#include "Tarnwick/Island/IslandMergedGlass.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Tarnwick/Island/IslandShellOutline.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// From the view's own bottom-left frames to its top-left space, with the view `height` high.
Rect topLeft(const Rect& r, double height) { return { r.minX(), height - r.maxY(), r.width(), r.height() }; }

}

IslandMergedGlassView::IslandMergedGlassView() {
    bodyGlassView.setName("IslandMergedGlassView.body");
    crownGlassView.setName("IslandMergedGlassView.crown");
}

void IslandMergedGlassView::apply(const Configuration& c) {
    // Cleaned before the comparison, because the view stores cleaned values: a strength of 1.5 is
    // held as 1 and has to match on the next call.
    const double radius = atLeastZero(c.cornerRadius), inset = atLeastZero(c.bodySideInset), height = atLeastZero(c.shoulderHeight);
    const double strength = std::isnan(c.strength) ? 0 : std::clamp(c.strength, 0.0, 1.0);
    if (opticalCornerRadius == radius && bodySideInset == inset && shoulderHeight == height && scale == c.scale
        && glassContainer.alpha == strength && bodyGlassView.tint() == c.tint && matchesDockPerimeter == c.matchesDockPerimeter)
        return;
    ++m_applied;
    bodyGlassView.setTint(c.tint);
    crownGlassView.setTint(c.tint);
    opticalCornerRadius = radius;
    bodySideInset = inset;
    shoulderHeight = height;
    scale = c.scale;
    matchesDockPerimeter = c.matchesDockPerimeter;
    // Set before layout(), which reads the spacing to place the top of the body.
    glassContainer.spacing = bodySideInset;
    // With inset 14, scale 1 and corner radius 20 the crown's radius is 10. The corner radius is
    // the upper limit and wins even over the minimum of 1.
    crownGlassView.setCornerRadius(std::min(std::max(bodySideInset - 4 * scale, 1.0), opticalCornerRadius));
    bodyGlassView.setCornerRadius(opticalCornerRadius);
    glassContainer.alpha = strength;
    glassContainer.hidden = strength <= 0.001;
    layout();
}

void IslandMergedGlassView::setFrame(const Rect& frame) {
    // Compared before the base call, which replaces the old frame. A mere move needs no layout,
    // since the pieces are placed relative to the view.
    const bool resized = frame.size != this->frame().size;
    ui::PlatformView::setFrame(frame);
    if (resized) layout();
}

void IslandMergedGlassView::layout() {
    ++m_layouts;
    const double W = frame().width(), H = frame().height();
    glassContainer.frame = { 0, 0, W, H };
    glassContentView.frame = { 0, 0, W, H };
    if (!matchesDockPerimeter) {
        // The crown spans the full width and reaches past the top edge, while the narrower body
        // ends below that edge and overlaps it. A 400 × 100 view with radius 20, inset 10 and
        // shoulder height 14 gets a body of 380 × 96 at (10, 0) and a crown of 400 × 44 at (0,
        // 76), which ends 20 above the view.
        const double S = std::min(std::max(W * 0.5 - opticalCornerRadius, 0.0), std::max(bodySideInset, 0.0));
        const double T = std::max(shoulderHeight - glassContainer.spacing, 0.0);
        bodyGlassView.setFrame({ S, 0, std::max(W - 2 * S, 0.0), std::max(H - T, 0.0) });
        const double U = std::max(shoulderHeight, T + opticalCornerRadius);
        crownGlassView.setFrame({ 0, std::max(H - U, 0.0), W, opticalCornerRadius + U });
        return;
    }
    // Here the radii are fitted too, starting from the stored corner radius and not from the
    // piece's current one, so a view that grows again regains its full radius.
    const double R = std::min(std::max(std::min(W, H) * 0.5, 0.0), opticalCornerRadius);
    const double S = std::min(std::max(W * 0.5 - R, 0.0), std::max(bodySideInset, 0.0));
    const double Hs = std::min(std::max(shoulderHeight, 0.0), std::max(H - R, 0.0));
    if (bodyGlassView.cornerRadius() != R) bodyGlassView.setCornerRadius(R);
    bodyGlassView.setFrame({ S, 0, std::max(W - 2 * S, 0.0), H + R + 4 });
    const double crownRadius = std::min(std::max(S - 4 * scale, 1.0), R);
    if (crownGlassView.cornerRadius() != crownRadius) crownGlassView.setCornerRadius(crownRadius);
    // Both pieces end at the same height, R + 4 above the view's top edge. With H 100, R 20 and Hs
    // 14 the crown starts at 86 and is 38 high, so it ends at 124 like the body.
    crownGlassView.setFrame({ 0, H - Hs, W, R + 4 + Hs });
}

std::optional<ui::HostedRoot> IslandMergedGlassView::hostedRoot() const {
    if (glassContainer.hidden) return std::nullopt;
    const double H = frame().height();
    const Rect crown = topLeft(crownGlassView.frame(), H), body = topLeft(bodyGlassView.frame(), H);
    const Rect both = crown.united(body);
    if (both.isEmpty()) return std::nullopt;
    // One outline for both pieces: two rounded rectangles filled by the non-zero rule are their union.
    const double crownRadius = crownGlassView.cornerRadius(), bodyRadius = bodyGlassView.cornerRadius();
    const Point origin = both.origin;
    // The pieces are captured by value and keep their own sizes; the rectangle passed in only
    // moves them. Subtracting the union's origin puts its top left corner on that rectangle's.
    const ui::Shape united([=](const Rect& r) {
        platform::Path p;
        const auto place = [&](const Rect& piece) {
            return Rect { r.minX() + piece.minX() - origin.x, r.minY() + piece.minY() - origin.y, piece.width(), piece.height() };
        };
        // A radius is held to half the piece's shorter side, as the stored one may be larger than
        // a small piece allows.
        const auto radius = [](const Rect& piece, double cr) { return std::min(cr, std::min(piece.width(), piece.height()) * 0.5); };
        p.addRoundedRect(place(body), radius(body, bodyRadius), platform::CornerStyle::continuous);
        p.addRoundedRect(place(crown), radius(crown, crownRadius), platform::CornerStyle::continuous);
        return p;
    });
    ui::GlassRequest glass { ui::GlassRequest::Kind::glass };
    glass.style = bodyGlassView.style();
    glass.tint = bodyGlassView.tint();
    glass.strength = glassContainer.alpha;
    glass.name = "IslandMergedGlassView";
    return ui::HostedRoot { ui::GlassEffectView(glass).clipShape(united).allowsHitTesting(false).accessibilityHidden(), both };
}

ui::View IslandMergedGlassBackdrop::body(const ui::Environment&) const {
    ui::PlatformViewHost host;
    const auto configured = configuration();
    host.make = [configured](const std::shared_ptr<void>&) {
        auto view = std::make_shared<IslandMergedGlassView>();
        // Configured at creation, so the view holds its values before its first update. An update
        // with the same values then ends at the comparison in apply.
        view->apply(configured);
        return view;
    };
    host.update = [configured](ui::PlatformView& view, const ui::Environment&) {
        static_cast<IslandMergedGlassView&>(view).apply(configured);
    };
    return host;
}

}
