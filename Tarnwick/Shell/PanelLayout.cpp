/*
 * Works out, from the island's state and one display's geometry, the rectangles a layout pass
 * needs, without touching a window itself. layoutGeometry settles the compact width, the open size
 * and the scale; islandEnvelope gives the area the current state covers; panelFrame joins the two
 * and adds room for docks, menus and margins. The open size is carried unscaled beside its scale,
 * so panelFrame and adaptiveOpacityTarget magnify for themselves. y grows upwards here: a
 * rectangle's top is its maxY.
 */
#include "Tarnwick/Shell/PanelLayout.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Screens.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/IslandScale.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandSpace.hpp"

namespace tarnwick {

IslandEnvelope islandEnvelope(const IslandPresentation& p, const NotchGeometry& g) {
    const IslandViewModel& model = p.model();
    const bool popups = p.showsPopups.get();
    const bool communication = p.isShowingCommunication();
    const bool event = model.activeEvent.get() && popups;
    const bool accessory = model.accessoryCard.get() && popups;
    const bool timer = model.hasTimerActivity() && popups;
    const bool compact = !p.isExpanded();
    const double W = g.screenFrame.width(), w = g.notchRect.width(), h = g.notchRect.height();

    // The first match wins: a communication activity comes before an accessory card, and that
    // before an event or timer. The latter two count only while compact, so an open island falls
    // through to the general envelope at the end.
    if (communication && model.communicationActivity.get())
        return { true, g.cardEnvelope(g.communicationSize(*model.communicationActivity.get(), p.isExpanded(),
                                                          model.expandedMessageContentHeight.get(),
                                                          p.hoveredNotificationContentHeight())) };
    // At least 430 wide, yet never over 62% of the screen: a 200 wide notch on a 1500 wide screen
    // gives max(430, 410) = 430, under the cap of 930.
    if (accessory && compact)
        return { true, g.cardEnvelope({ std::min(0.62 * W, std::max(430.0, w + 210)), g.hasPhysicalNotch ? h + 76 : 82 }) };
    if ((event || timer) && compact) return { true, g.popupEnvelope() };

    const bool visible = communication || event || accessory || timer || !compact
        || model.compactIslandMode.get() != IslandViewModel::CompactIslandMode::off;
    if (compact && model.hasNowPlayingTrack()) {
        const Size pill { g.compactSize.width - 32, h + 4 };
        const double x = g.notchRect.midX() - pill.width / 2, y = g.notchRect.minY();
        // Adds 36 on both sides and 48 below, nothing above. A compact width of 300 and a 32 tall
        // notch make a 268 by 36 pill and a 340 by 84 envelope, whose top is 4 above the notch's.
        return { visible, { x - 36, y - 48, pill.width + 72, pill.height + 48 } };
    }
    return { visible, g.islandEnvelope(!compact) };
}

NotchGeometry layoutGeometry(const IslandPresentation& p, const platform::Screen* screen,
                             const std::vector<platform::Screen>& allScreens) {
    const IslandViewModel& model = p.model();
    NotchGeometry g(screen, allScreens);
    // Must come before contentGeometry, which starts from the wider value. The readout formula
    // below may still replace the width in the result.
    if (model.compactReadoutNeedsWideLayout()) g.compactSize.width += 20;
    const double s = normalizedIslandScale(model.islandScale.get());
    const NotchGeometry cg = g.contentGeometry(s);
    const Rect visible = screen ? reducedAbout(screen->visibleFrame, g.scaleAnchor(), s) : cg.screenFrame;
    const Size open = expandedIslandSize(p, cg, visible).expandedSize;

    double compactWidth = g.compactSize.width;
    if (!model.hasNowPlayingTrack() && !g.hasPhysicalNotch) {
        const auto [side, extra] = model.compactReadoutWidths();
        const double W = g.screenFrame.width();
        // Two sides of 40 and an extra of 30 give 80 + 30 + 32 + 64 = 206; without the extra, 80 +
        // 16 + 64 = 160. The screen cap itself never falls below 64.
        compactWidth = std::min(std::max(W - 120, 64.0), std::max(2 * side + extra + (extra > 0 ? 32 : 16) + 64, 64.0));
    }
    NotchGeometry result = g;
    result.compactSize.width = compactWidth;
    result.expandedSize = open;
    result.expandedScale = s;
    return result;
}

Rect panelFrame(const IslandPresentation& p, const NotchGeometry& g, const Rect& envelope, int screens) {
    const Rect& notch = g.notchRect;
    const Rect& screen = g.screenFrame;
    const double s = g.expandedScale;
    const double w = g.expandedSize.width, h = g.expandedSize.height;
    const double mid = notch.midX();

    Rect F = envelope.united({ mid - w / 2 - 36, screen.maxY() - h - 48, w + 72, h + 52 });

    const bool settings = p.settingsSection.get().has_value();
    const bool home = p.isShowingHome();
    if (settings || home || p.isPageEditorOpen.get()) {
        // The widest reach on either side is used for both, which keeps the frame centred on the
        // notch. The last term leaves room for a side dock: an island 600 wide needs a half of at
        // least 480.25.
        const double half = std::max({ mid - F.minX(), F.maxX() - mid, w / 2 + 4.25 + 164 + 12 });
        F = { mid - half, F.minY(), 2 * half, F.height() };

        const Rect I { mid - w / 2, screen.maxY() - h, w, h };
        const double top = std::max(0.0, p.expandedContentInset() + notch.height() / s - 22.5);
        double floor;
        if (!settings) {
            const int P = std::max(p.pageDockItemCount(), 0);
            // Four items take 144 + 27 + 22 = 193. With no items the inner max keeps the gap count
            // from going negative.
            const double Hp = 36.0 * P + 9.0 * std::max(P - 1, 0) + 22;
            floor = I.maxY() - top - Hp;
            if (home) {
                const int a = std::max(p.actionDockItemCount(), 1);
                const double Ha = 36.0 * a + 3.0 * (a - 1) + 22;
                floor = std::min(floor, I.maxY() - top - Ha);
            }
        } else {
            const double topInDock = std::min(top, I.height());
            const int k = int(visibleSettingsSections(screens).size());
            const double Ht = std::min(std::max(p.maximumContentHeight(), 0.0), 36.0 * k + 3.0 * std::max(k - 1, 0) + 22);
            floor = I.maxY() - topInDock - Ht;
        }
        // The bottom only ever moves down, and the height is recomputed from it so that the top
        // edge stays put.
        const double bottom = std::min(floor - 48, F.minY());
        F = { F.minX(), bottom, F.width(), F.maxY() - bottom };
    }
    const auto lowerBottom = [&](double by) { F = { F.minX(), F.minY() - by, F.width(), F.height() + by }; };
    if (p.isFilesOpen.get()) lowerBottom(18);
    if (p.activeWindowShelfTile.get()) lowerBottom(67.6);
    if (home) {
        const Rect I { mid - w / 2, screen.maxY() - h, w, h };
        const Size grid = RecentAppsDock::gridSize(7, true);
        const double mw = std::max(grid.width, 360.0), mh = std::max(grid.height, 96.0);
        const Rect menu { I.midX() - mw / 2, I.minY() - 7.6 - mh, mw, mh };
        F = F.united({ menu.minX() - 36, menu.minY() - 48, mw + 72, mh + 48 });
    }
    if (s > 1) {
        const double top = F.maxY();
        // Magnifying moves the top edge as well, so the next line puts the old top back and lets
        // only the sides and bottom grow. At a scale of 1 or less the frame keeps its unscaled
        // size.
        F = magnifiedAbout(F, g.scaleAnchor(), s);
        F = { F.minX(), F.minY(), F.width(), top - F.minY() };
    }
    return { F.minX() - 28, F.minY() - 48, F.width() + 56, F.height() + 48 };
}

std::optional<AdaptiveIslandOpacity::Target> adaptiveOpacityTarget(const IslandPresentation& p,
                                                                   const AdaptiveOpacityConditions& c) {
    const IslandViewModel& model = p.model();
    const auto& surface = model.surfacePreferences->settingsForMode(c.isDark);
    const double opacity = surface.backgroundOpacity;
    // The finiteness test has to stand beside the limit, because a NaN opacity compares false with
    // 0.92 and would pass.
    if (!p.isExpanded() || p.isShowingCommunication() || !c.visible || c.islandsHidden
        || !surface.glassEffectEnabled || !surface.adaptiveOpacityEnabled || c.isDormant || !std::isfinite(opacity)
        || opacity >= 0.92 || c.reduceTransparency)
        return std::nullopt;

    const NotchGeometry& g = p.geometry.get();
    const Point anchor = g.scaleAnchor();
    AdaptiveIslandOpacity::Target target;
    target.displayID = c.displayID;
    target.islandFrame = magnifiedAbout(islandRect(p), anchor, p.effectiveScale());
    target.screenFrame = c.screenFrame;
    target.baseline = opacity;
    target.isDark = c.isDark;
    const auto rects = interactiveRects(p);
    // Starts at 1 because entry 0 is the island itself, already stored as islandFrame.
    for (std::size_t i = 1; i < rects.size(); ++i)
        target.companionFrames.push_back(magnifiedAbout(rects[i], anchor, g.expandedScale));
    return target;
}

}
