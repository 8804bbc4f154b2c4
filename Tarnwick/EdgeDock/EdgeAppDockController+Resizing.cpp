/*
 * Changes the dock's length and how it is shared between apps and pinned widgets, by drag or in
 * steps. A drag is a begin call, drag calls and endResize; each drag call works from the length
 * and pointer stored at the start, so errors do not add up. Resizing and splitting share
 * isResizing, which keeps one from starting during the other. A resize is saved at the end, while
 * a split saves the dock length as it goes and the apps length at the end.
 */
#include <algorithm>
#include <cmath>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"

namespace tarnwick {

namespace {

constexpr double widgetSectionReserve = 46;
constexpr double railDividerReserve = 16;

}

EdgeDockWidgetModeLayout EdgeAppDockController::widgetModeLayout() const {
    // A dock set to widgets counts as expanded and shows no apps, except in practice sampling,
    // which shows apps whatever the setting.
    const bool widgetsOnly = contents.get() == EdgeDockContents::widgets;
    EdgeDockWidgetModeLayout layout;
    layout.length = dockLength.get();
    layout.pinnedContent = pinnedWidgetsLength();
    layout.showsControl = showsWidgetSection() && !widgetsOnly;
    layout.isExpanded = (widgetsOnly && !isPracticeSampling) || isShowingAllWidgets.get();
    layout.editingLength = widgetEditingLength();
    // Set only while all widgets are shown; currentAppsLength then measures from this base length
    // instead of the current dockLength.
    if (isShowingAllWidgets.get()) layout.appsViewLength = dockBaseLength();
    layout.showsApps = isPracticeSampling || !widgetsOnly;
    return layout;
}

void EdgeAppDockController::toggleWidgetView() {
    if (!isRevealed.get() || isResizing.get() || isReorderingWidgets.get() || !showsWidgetSection()) return;
    if (contents.get() == EdgeDockContents::widgets && !isPracticeSampling) return;
    if (isEditingWidgets.get()) endWidgetEditing();
    switchWidgetView(!isShowingAllWidgets.get());
}

void EdgeAppDockController::handleBackCommand() {
    // One call takes one step: if editing is on it ends, and the switch back to the apps is left
    // to another call.
    if (isEditingWidgets.get()) endWidgetEditing();
    else if (isShowingAllWidgets.get()) switchWidgetView(false);
}

Point EdgeAppDockController::unscaledPoint(Point p) const {
    // Lengths are kept unscaled, so at scale 2 a pointer at x 300 becomes 150. The start point and
    // the later points of a drag must both pass through here, or their difference would mix units.
    const double s = scale.get();
    return s == 1 ? p : Point { p.x / s, p.y / s };
}

bool EdgeAppDockController::beginResize(EdgeAppDockResizeEnd end, Point screenPoint) {
    if (!isRevealed.get()) return false;
    if (!isPracticeSampling && contents.get() == EdgeDockContents::widgets) return false;
    if (isResizing.get() || isReorderingWidgets.get() || isShowingAllWidgets.get() || widgetDetail.get()) return false;
    hideTask.reset();
    closeMenu(false);
    resizeSession = EdgeAppDockResizeSession { dockLength.get(), unscaledPoint(screenPoint), edge != AppDockEdge::bottom, end };
    isResizing = true;
    updateMouseInteraction();
    return true;
}

void EdgeAppDockController::dragResize(Point screenPoint) {
    if (!resizeSession) return;
    const auto& session = *resizeSession;
    const Point p = unscaledPoint(screenPoint);
    const double delta = session.isVertical ? p.y - session.initialPointer.y : p.x - session.initialPointer.x;
    // Up lengthens from the upper handle, right from the right one: screen y grows upwards.
    const bool grows = session.isVertical == (session.end == EdgeAppDockResizeEnd::start);
    // Each point of movement counts twice. On a vertical dock of 400, the start handle moved up by
    // 10 gives 420 and the end handle moved up by 10 gives 380. On a horizontal one, the end
    // handle moved right by 10 gives 420.
    const double candidate = session.initialLength + (grows ? 2 : -2) * delta;
    const double maximum = maxDockLength(dockScreen());
    double length = EdgeAppDockSizePreferences::clampedLength(candidate, maximum);
    length = EdgeAppDockSizePreferences::clampedLength(std::max(length, minimumDockLength()), maximum);
    applyDockLength(length);
}

void EdgeAppDockController::applyDockLength(double length) {
    if (length == dockLength.get()) return;
    dockLength = length;
    // Only the surface takes the mouse; a full layout would measure the length afresh and end the drag.
    if (const auto surface = dockSurfaceFrame(); m_panel && surface) {
        const std::vector<Rect> regions { *surface };
        if (m_panel->inputRegions() != std::optional(regions)) m_panel->setInputRegions(regions);
    }
    updateMouseInteraction();
}

void EdgeAppDockController::saveDockLength(bool isVertical) {
    // The finite test comes first because NaN compares false with both limits and would pass
    // through the clamp. NaN or infinity is saved as 360, 100 as 180 and 2000 as 1440.
    const double value = std::clamp(std::isfinite(dockLength.get()) ? dockLength.get() : 360.0, 180.0, 1440.0);
    (isVertical ? sizePreferences.vertical : sizePreferences.horizontal) = value;
    m_defaults.set(EdgeAppDockSizePreferences::lengthKey(isVertical, std::string(rawValue(edge))), value);
}

void EdgeAppDockController::storeAppsLength() {
    const double apps = edge == AppDockEdge::bottom ? splitPreferences.horizontal : splitPreferences.vertical;
    m_defaults.set("tarnwick.edgeAppDock." + std::string(rawValue(edge)) + ".appLength.v2", apps);
}

void EdgeAppDockController::endResize() {
    if (!resizeSession && !splitSession.get()) return;
    // A handle pressed and let go without a change leaves the saved length alone.
    if (resizeSession && dockLength.get() != resizeSession->initialLength) saveDockLength(resizeSession->isVertical);
    if (splitSession.get()) storeAppsLength();
    // The sessions and the flag are cleared before the updates below, which would otherwise still
    // find a drag in progress.
    resizeSession.reset();
    splitSession = std::nullopt;
    isResizing = false;
    updateMouseInteraction();
    updateAdaptiveOpacity();
    if (presenceIsStale && isRevealed.get()) refreshPresence();
}

void EdgeAppDockController::adjustDockLength(double step) {
    if (isResizing.get() || isReorderingWidgets.get() || isShowingAllWidgets.get()) return;
    // The limits are applied before the comparison, so a step that they swallow returns without
    // saving.
    const double length = EdgeAppDockSizePreferences::clampedLength(std::max(dockLength.get() + step, minimumDockLength()),
                                                                    maxDockLength(dockScreen()));
    if (length == dockLength.get()) return;
    applyDockLength(length);
    saveDockLength(edge != AppDockEdge::bottom);
    updateAdaptiveOpacity();
}

double EdgeAppDockController::currentAppsLength() const {
    const auto layout = widgetModeLayout();
    if (!layout.showsApps) return 0;
    const double base = layout.appsViewLength.value_or(layout.length);
    // With pinned widgets and the control shown the reserve is 16 + 46 = 62. A base of 700 and a
    // rail of 200 then leave 438 for the apps.
    const double reserve = (layout.pinnedContent > 0 ? railDividerReserve : 0) + (layout.showsControl ? widgetSectionReserve : 0);
    return std::max(base - reserve - layout.pinnedRailLength(), 1.0);
}

bool EdgeAppDockController::beginSplit(Point screenPoint) {
    if (!isRevealed.get() || isResizing.get() || isReorderingWidgets.get() || widgetDetail.get() || isShowingAllWidgets.get())
        return false;
    // The negated test refuses NaN as well as zero: without a pinned rail there is nothing to
    // divide.
    if (!(pinnedWidgetsLength() > 0)) return false;
    hideTask.reset();
    closeMenu(false);
    splitSession = EdgeDockSplitSession { currentAppsLength(), unscaledPoint(screenPoint), edge != AppDockEdge::bottom };
    isResizing = true;
    updateMouseInteraction();
    return true;
}

void EdgeAppDockController::dragSplit(Point screenPoint) {
    const auto session = splitSession.get();
    if (!session) return;
    const Point p = unscaledPoint(screenPoint);
    // The apps are the left or upper part of the dock.
    const double delta = session->isVertical ? session->initialPointer.y - p.y : p.x - session->initialPointer.x;
    setAppsLength(session->initialAppLength + 2 * delta);
}

void EdgeAppDockController::setAppsLength(double requested) {
    const double rail = pinnedWidgetsLength();
    const double reserve = (showsWidgetSection() ? widgetSectionReserve : 0) + (rail > 0 ? railDividerReserve : 0);
    const double maximum = maxDockLength(dockScreen());
    // The minimum of 360 is applied first, so the room on the screen wins. With reserve 62, rail
    // 200 and maximum 1000 the apps get at most 738; with maximum 500 they get 238.
    const double apps = std::min(std::max(requested, 360.0), std::max(maximum - reserve - rail, 1.0));
    setSplitLength(apps);
    const double length = EdgeAppDockSizePreferences::clampedLength(std::max(reserve + apps + rail, minimumDockLength()), maximum);
    applyDockLength(length);
    saveDockLength(edge != AppDockEdge::bottom);
}

void EdgeAppDockController::setSplitLength(double length) {
    // The preference stays within 360 to 1440 even when less fits on the screen: the 238 of a
    // small screen is kept as 360.
    const double value = std::isfinite(length) ? std::clamp(length, 360.0, 1440.0) : 360.0;
    (edge == AppDockEdge::bottom ? splitPreferences.horizontal : splitPreferences.vertical) = value;
}

void EdgeAppDockController::adjustAppsLength(double step) {
    if (isResizing.get() || isReorderingWidgets.get() || isShowingAllWidgets.get()) return;
    if (!(pinnedWidgetsLength() > 0)) return;
    // The step starts from the length now in use, not from the preference. setAppsLength saves the
    // dock length, and the apps length is stored here because no endResize follows.
    setAppsLength(currentAppsLength() + step);
    storeAppsLength();
    updateAdaptiveOpacity();
}

}
