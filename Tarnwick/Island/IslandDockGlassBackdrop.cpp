/*
 * Draws the island's glass on a surface larger than the view that carries it, so the glass runs on
 * above the top edge and out beside the shoulders. Each host update copies the declarative fields
 * into the platform view, which fits them to its frame and derives the extensions, the host's
 * frame and the root's configuration. The hosted surface clips its glass to an outline that takes
 * the same extensions off again, so the outline's body lands on the view's own frame.
 */
#include "Tarnwick/Island/IslandDockGlassBackdrop.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Island/IslandShellOutline.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

using platform::Path;

namespace {

// Moves a point on the body's top edge away from the middle and leaves lower points alone. With a
// body from x 54 to 454 and an outset of 30, a tip at 54 goes to 24 and one at 454 goes to 484.
Point flared(Point p, const Rect& body, double outset) {
    if (std::abs(p.y - body.minY()) > 0.001) return p;
    return { p.x < body.midX() ? p.x - outset : p.x + outset, p.y };
}

// The glass itself, in the native shape, keeping its active look while the application is in the background.
struct GlassSurface {
    IslandDockGlassBackdrop::GlassConfiguration configuration;
    ui::View body(const ui::Environment&) const {
        const IslandNativeGlassShape shape { configuration.cornerRadius, configuration.bodySideInset, configuration.shoulderHeight,
                                             configuration.topExtension, configuration.sideExtension, configuration.shoulderOutset };
        ui::GlassRequest glass { ui::GlassRequest::Kind::glass };
        glass.tint = configuration.tint;
        glass.name = "IslandDockGlassBackdrop";
        return ui::GlassEffectView(glass)
            .clipShape(shape.shape())
            .colorScheme(configuration.colorScheme)
            .environment<ui::ControlActiveStateKey>(ui::ControlActiveState::key)
            .allowsHitTesting(false)
            .accessibilityHidden();
    }
    bool operator==(const GlassSurface&) const = default;
};

}

Path IslandNativeGlassShape::path(const Rect& R) const {
    // Extensions too large for the rectangle are cut down, so the body keeps a size of at least
    // zero. A 508 × 124 rectangle with 24 above and 54 at each side leaves a 400 × 100 body at
    // (54, 24).
    const double te = std::clamp(atLeastZero(topExtension), 0.0, std::max(R.height(), 0.0));
    const double se = std::clamp(atLeastZero(sideExtension), 0.0, std::max(R.width() * 0.5, 0.0));
    const Rect B { R.minX() + se, R.minY() + te, std::max(0.0, R.width() - 2 * se), std::max(0.0, R.height() - te) };
    Path outline = IslandShellOutline::path(B, cornerRadius, bodySideInset, shoulderHeight);
    // The same fitting as in applyConfiguration: the radius first, then the inset and shoulder
    // height in the room it leaves. Without shoulders to speak of, there are no tips to flare.
    const double r = std::min(atLeastZero(cornerRadius), std::min(B.width(), B.height()) * 0.5);
    const double s = std::min(atLeastZero(bodySideInset), std::max(0.0, B.width() * 0.5 - r));
    const double h = std::min(atLeastZero(shoulderHeight), std::max(0.0, B.height() - r));
    if (s > 0.01 && h > 0.01) {
        // The flare stops at the side extension, or the tips would leave the rectangle.
        const double o = std::min(se, atLeastZero(shoulderOutset));
        if (o > 0) {
            Path moved;
            for (const auto& e : outline.elements()) {
                switch (e.verb) {
                case Path::Verb::move: moved.moveTo(flared(e.points[0], B, o)); break;
                case Path::Verb::line: moved.lineTo(flared(e.points[0], B, o)); break;
                case Path::Verb::quad: moved.quadTo(flared(e.points[0], B, o), flared(e.points[1], B, o)); break;
                case Path::Verb::cubic:
                    moved.cubicTo(flared(e.points[0], B, o), flared(e.points[1], B, o), flared(e.points[2], B, o));
                    break;
                case Path::Verb::close: moved.close(); break;
                }
            }
            outline = moved;
        }
    }
    // The first element is read below, so an empty outline has to leave here.
    if (outline.isEmpty()) return outline;
    const auto endOf = [](const Path::Element& e) {
        switch (e.verb) {
        case Path::Verb::quad: return e.points[1];
        case Path::Verb::cubic: return e.points[2];
        default: return e.points[0];
        }
    };
    // From its last point the outline goes on to the rectangle's side, up, across the top and down
    // to the height of its first point. Comparing the two x values picks the sides, so the outline
    // may run either way round.
    const Point F = endOf(outline.elements().front());
    const Point L = outline.currentPoint();
    if (se > 0) {
        const double x1 = L.x < F.x ? R.minX() : R.maxX();
        const double x2 = L.x < F.x ? R.maxX() : R.minX();
        outline.lineTo({ x1, L.y });
        outline.lineTo({ x1, R.minY() });
        outline.lineTo({ x2, R.minY() });
        outline.lineTo({ x2, F.y });
    } else {
        outline.lineTo({ L.x, R.minY() });
        outline.lineTo({ F.x, R.minY() });
    }
    outline.close();
    return outline;
}

ui::Shape IslandNativeGlassShape::shape() const {
    return ui::Shape([self = *this](const Rect& r) { return self.path(r); });
}

void IslandDockGlassBackdrop::GlassView::setFrame(const Rect& frame) {
    // The base call comes first because the fit reads the new size back through frame().
    ui::PlatformView::setFrame(frame);
    applyConfiguration();
}

// Only the extensions and the outset are written back; the requested radius, inset and shoulder
// height stay unfitted, so a view that shrinks and grows again gets them back. A 400 × 100 view
// with radius 20, inset 10 and shoulder height 12 gets a top extension of 24, an outset of 30 and
// a side extension of 54, hence a host at (-54, 0) of 508 × 124.
void IslandDockGlassBackdrop::GlassView::applyConfiguration() {
    const double W = frame().width(), H = frame().height();
    GlassConfiguration& c = configuration;
    const double r = std::min(c.cornerRadius, std::min(W, H) * 0.5);
    c.topExtension = r + 4;
    const double s = std::min(c.bodySideInset, std::max(0.0, W * 0.5 - r));
    const double h = H >= r ? std::min(c.shoulderHeight, H - r) : 0;
    if (s > 0.01 && h > 0.01) {
        c.shoulderOutset = 3 * s;
        c.sideExtension = 3 * s + c.topExtension;
    } else {
        c.shoulderOutset = 0;
        c.sideExtension = 0;
    }
    const Rect host { -c.sideExtension, 0, W + 2 * c.sideExtension, H + c.topExtension };
    if (host != m_hostFrame) {
        m_hostFrame = host;
        ++m_hostFrameWrites;
    }
    // The derived fields are already in `c`, so a resize that changes them counts as a new root
    // too.
    if (m_hostRoot != c) {
        m_hostRoot = c;
        ++m_hostRootBuilds;
    }
}

std::optional<ui::HostedRoot> IslandDockGlassBackdrop::GlassView::hostedRoot() const {
    // From the view's bottom-left frame to the views' top-left coordinates: the host's extra height is above.
    const double H = frame().height();
    const Rect topLeft { m_hostFrame.minX(), H - m_hostFrame.maxY(), m_hostFrame.width(), m_hostFrame.height() };
    // Uses the stored configuration, so an edit to the public one shows only after
    // applyConfiguration.
    return ui::HostedRoot { GlassSurface { m_hostRoot }, topLeft };
}

void IslandDockGlassBackdrop::update(GlassView& view, bool glassEffectEnabled, ui::ColorScheme scheme) const {
    const double effective = glassEffectEnabled ? strength : 0;
    view.configuration.cornerRadius = atLeastZero(cornerRadius);
    view.configuration.bodySideInset = atLeastZero(bodySideInset);
    view.configuration.shoulderHeight = atLeastZero(shoulderHeight);
    view.configuration.tint = tint;
    view.configuration.colorScheme = scheme;
    // std::clamp would pass a not-a-number strength on, so it becomes 0 here and hides the view.
    const double alpha = std::isnan(effective) ? 0 : std::clamp(effective, 0.0, 1.0);
    if (view.alpha() != alpha) view.setAlpha(alpha);
    const bool hidden = alpha <= 0.001;
    if (view.isHidden() != hidden) view.setHidden(hidden);
    // Has to come last, as it derives the extensions from the fields written above.
    view.applyConfiguration();
}

ui::View IslandDockGlassBackdrop::body(const ui::Environment&) const {
    ui::PlatformViewHost host;
    host.make = [](const std::shared_ptr<void>&) { return std::make_shared<GlassView>(); };
    // The closure keeps its own copy of the fields, as it can outlive this value. The cast relies
    // on `make` creating a GlassView.
    host.update = [self = *this](ui::PlatformView& view, const ui::Environment& env) {
        self.update(static_cast<GlassView&>(view), env.get<GlassEffectEnabledEnvironmentKey>(), env.get<ui::ColorSchemeKey>());
    };
    return host;
}

}
