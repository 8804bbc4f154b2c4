/*
 * Draws the launchpad's small shared pieces: application icons, a folder's miniature grid, the
 * edit badge, the button style and the jiggle. Sizes come in unscaled and are multiplied by the
 * layout scale's factor at drawing time, while outlines get their width from launchpadHairline.
 * The folder miniature is built from the application icon view, which observes the icon cache.
 */
#include "Tarnwick/Apps/LaunchpadSmallViews.hpp"

#include <cmath>

#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"

namespace tarnwick {

double launchpadHairline(const IslandLayoutScale& scale, double width) {
    if (scale.factor == 1) return width;
    // A display scale that is zero, negative, infinite or not a number counts as 1, as it is a
    // divisor below.
    const double d = scale.displayScale > 0 && std::isfinite(scale.displayScale) ? scale.displayScale : 1;
    // Rounds to whole device pixels, with at least one. Width 1 at factor 1.3 on a display scale
    // of 2 is 2.6 pixels, rounded to 3, so 1.5 points.
    return std::max(1.0, std::round(width * scale.factor * d)) / d;
}

ui::View LaunchpadAppIconView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    auto& cache = AppIconCache::shared();
    const ui::FrameSpec frame = ui::size(scaled(size, f), scaled(size, f));
    ui::View face;
    // Until the cache has a bitmap, a faint rounded plate of the same frame stands in; observing
    // the cache lets the icon replace it.
    if (auto bitmap = cache.icon(app.iconIdentifier())) face = ui::Image(*bitmap).resizable().interpolation(ui::Interpolation::high);
    else face = ui::RoundedRectangle(0.22 * size * f, ui::CornerStyle::continuous).fill(ui::Color(1, 1, 1, 0.16));
    return face.frame(frame).observe(cache);
}

Point LaunchpadFolderIconView::cellOrigin(int i, double size) {
    // The margin is what three cells and two gaps leave, halved. At size 100 the cells are 24, the
    // gaps 3.5 and the margin 10.5, so cell 4, the middle one, starts at (38, 38).
    const double s = 0.24 * size, g = 0.035 * size, m = (size - 3 * s - 2 * g) / 2;
    return { m + (i % 3) * (g + s), m + (i / 3) * (g + s) };
}

ui::View LaunchpadFolderIconView::body(const ui::Environment& env) const {
    const IslandLayoutScale pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const ui::Shape plate = ui::RoundedRectangle(0.24 * size * f, ui::CornerStyle::continuous);
    ui::Views icons;
    // Only the first nine applications fit the grid; a folder with fewer leaves the remaining
    // cells empty.
    for (int i = 0; i < static_cast<int>(folder.apps.size()) && i < 9; ++i) {
        // The origin is unscaled and is multiplied by the factor in the offset. The icon gets its
        // unscaled size, because its view applies the factor itself.
        const Point at = cellOrigin(i, size);
        icons.push_back(ui::View(LaunchpadAppIconView { folder.apps[i], 0.24 * size })
                            .offset(at.x * f, at.y * f)
                            .id(folder.apps[i].id()));
    }
    const ui::FrameSpec square = ui::size(size * f, size * f);
    return ui::View(ui::ZStack({ plate.fill(ui::Color(1, 1, 1, fillOpacity)),
                                 plate.stroke(ui::Color(1, 1, 1, strokeOpacity), launchpadHairline(pt)),
                                 ui::View(ui::ZStack(ui::Alignment::topLeading, std::move(icons))).frame(square, ui::Alignment::topLeading) }))
        .frame(square);
}

ui::View LaunchpadEditBadge::body(const ui::Environment& env) const {
    const IslandLayoutScale pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    return ui::View(ui::ZStack({ ui::Circle().fill(ui::Color(1, 1, 1, 0.94)),
                                 ui::Circle().stroke(ui::Color(0, 0, 0, 0.16), launchpadHairline(pt)),
                                 ui::Image::system(systemImage)
                                     .font(ui::Font::system(0.44 * size * f, ui::Weight::bold))
                                     .foregroundStyle(ui::Color(0, 0, 0, 0.72)) }))
        .frame(ui::size(size * f, size * f))
        .shadow(ui::Color(0, 0, 0, 0.26), 2 * f, 0, 1 * f);
}

ui::ButtonStyle launchpadDoneButtonStyle(const IslandLayoutScale& pt) {
    const double f = pt.factor;
    const double line = launchpadHairline(pt);
    // The style captures the two computed numbers, not the scale passed by reference, so it can
    // outlive that argument.
    return [f, line](const ui::ButtonStyleConfiguration& c) {
        const ui::Shape capsule = ui::Capsule(ui::CornerStyle::continuous);
        return c.label.font(ui::Font::system(13 * f, ui::Weight::medium))
            .foregroundStyle(ui::Color(1, 1, 1))
            .padding(ui::Edge::horizontal, 16 * f)
            .padding(ui::Edge::vertical, 7 * f)
            .background(capsule.fill(ui::Color(1, 1, 1, c.isPressed ? 0.30 : 0.18)))
            .overlay(capsule.stroke(ui::Color(1, 1, 1, 0.25), line));
    };
}

void LaunchpadJiggle::restart() const {
    // Stopping eases the tile back upright instead of snapping it.
    if (!isJiggling) {
        ui::withAnimation(ui::Animation::easeOut(0.15), [&] { angle.set(0); });
        return;
    }
    // The start angle is set without animation, and the endless swing to its opposite begins on a
    // later turn of the main queue. Set in the same turn, the two changes could merge and the
    // swing would not begin from the start angle.
    const double start = startAngle(seed);
    ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] { angle.set(start); });
    MainQueue::shared().async([angle = angle, start] {
        ui::withAnimation(ui::Animation::easeInOut(0.18).repeatForever(true), [&] { angle.set(-start); });
    });
}

ui::View LaunchpadJiggle::body(const ui::Environment&) const {
    const LaunchpadJiggle self = *this;
    // The rotation is 0 whenever isJiggling is false, whatever the angle still holds, so a swing
    // queued before the stop does not tilt the tile.
    return content.rotationEffect(ui::Angle::degrees(isJiggling ? angle.get() : 0))
        .onAppear([self] { self.restart(); })
        .onChange(isJiggling, [self] { self.restart(); });
}

}
