/*
 * Derives the island's size, corner radius, insets and content height from the screen geometry and
 * from what is showing. The size and radius getters rank the content the same way: a communication
 * card first, then an accessory card, then an event or timer, then the plain island. The two
 * setters at the end filter sizes reported by callers and publish them when they differ.
 */
#include <algorithm>
#include <cmath>

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

namespace {
constexpr const char* geometryXcodeBundleIdentifier = "com.apple.dt.Xcode";
}

NotchGeometry IslandPresentationGeometry::fallbackGeometry() {
    NotchGeometry g = NotchGeometry::withoutScreen();
    g.screenFrame = Rect(0, 0, 1440, 900);
    // Centred at the top, with y growing upward: 610 + 220 / 2 is 720, half of 1440, and 862 + 38
    // is 900.
    g.notchRect = Rect(610, 862, 220, 38);
    g.compactSize = { 456, 54 };
    g.expandedSize = { 408, 286 };
    g.expandedScale = 1.0;
    g.hasPhysicalNotch = true;
    g.isBuiltInDisplay = true;
    return g;
}

bool IslandPresentation::isShowingCommunication() const {
    return showsPopups.get() && m_model.communicationActivity.get() && !isHeaderPreviewOnly();
}

// A communication card keeps scale 1 even in the expanded island.
double IslandPresentation::effectiveScale() const {
    return isExpanded() && !isShowingCommunication() ? geometry->expandedScale : 1.0;
}

// While collapsed, a playing track alone does not make the island visible, though islandSize has a
// size for it.
bool IslandPresentation::isIslandVisible() const {
    if (isExpanded()) return true;
    return showsPopups.get()
        && (m_model.communicationActivity.get() || m_model.accessoryCard.get() || m_model.activeEvent.get()
            || m_model.hasTimerActivity());
}

Size IslandPresentation::islandSize() const {
    const NotchGeometry& g = geometry.get();
    const double screenWidth = g.screenFrame.width(), notchWidth = g.notchRect.width(),
                 notchHeight = g.notchRect.height();
    const bool popupsOnCompact = showsPopups.get() && !isExpanded();
    if (const auto& activity = m_model.communicationActivity.get(); activity && isShowingCommunication())
        return g.communicationSize(*activity, isExpanded(), m_model.expandedMessageContentHeight.get(),
                                   hoveredNotificationContentHeight());
    // For a 220 by 38 notch on a 1440 wide screen this gives 430 by 114; the share of the screen
    // width takes over on narrow displays.
    if (popupsOnCompact && m_model.accessoryCard.get())
        return { std::min(std::max(notchWidth + 210, 430.0), screenWidth * 0.62),
                 g.hasPhysicalNotch ? notchHeight + 76 : 82 };
    if (popupsOnCompact && (m_model.activeEvent.get() || m_model.hasTimerActivity()))
        return { std::min(std::max(notchWidth + 140, 380.0), screenWidth * 0.55),
                 g.hasPhysicalNotch ? notchHeight + 30 : 36 };
    if (!isExpanded() && m_model.hasNowPlayingTrack()) return { g.compactSize.width - 32, notchHeight + 4 };
    return isExpanded() ? g.expandedSize : g.compactSize;
}

double IslandPresentation::compactBottomCornerRadius() const {
    if (isShowingCommunication()) return 35;
    if (showsPopups.get()) {
        if (m_model.accessoryCard.get()) return 38;
        if (m_model.activeEvent.get() || m_model.hasTimerActivity()) return 24;
    }
    // Half the height that islandSize gives a playing track, plus 9: a notch height of 38 gives 21
    // + 9 = 30.
    return (geometry->notchRect.height() + 4) / 2 + 9;
}

double IslandPresentation::headerTopInset() const {
    return geometry->hasPhysicalNotch ? geometry->notchRect.height() : 6;
}

double IslandPresentation::expandedContentInset() const {
    const auto slot = activeCrownSlot.get();
    const bool radioPanel = slot == EarSlot::wifi || slot == EarSlot::bluetooth;
    return !settingsSection.get() && !isNotificationCenterOpen.get() && !crownEditorLane.get() && radioPanel ? 8 : 14;
}

double IslandPresentation::maximumContentHeight() const {
    const NotchGeometry& g = geometry.get();
    // With the fallback geometry, scale 1 and an inset of 14: 900 - 38 - 14 + 22.5 - 48 = 822.5.
    double h = g.screenFrame.height() / effectiveScale() - g.notchRect.height() / g.expandedScale;
    h = h - expandedContentInset() + 22.5 - 48;
    return h >= 0 ? h : 0;  // NaN compares false and gives 0 too
}

Size IslandPresentation::recentAppsDockMenuSize() const {
    const auto& tile = recentAppsDockActionTile.get();
    if (!tile) return { 360, 96 };
    const bool xcode = tile->action.opensApplication(geometryXcodeBundleIdentifier) && m_model.hasXcodeContextChoices();
    return RecentAppsDock::gridSize(m_model.quickActionCount(*tile, false), xcode);
}

std::optional<Rect> IslandPresentation::currentRecentAppsScrollFrame() const {
    const auto it = recentAppsScrollFrames.find(expandedPage.get());
    if (it == recentAppsScrollFrames.end()) return std::nullopt;
    return it->second;
}

void IslandPresentation::setWifiPanelHeight(double height) {
    const auto slot = activeCrownSlot.get();
    if (slot != EarSlot::wifi && slot != EarSlot::bluetooth) return;
    if (!std::isfinite(height) || height <= 0) return;
    // Rounded up, then kept within 120 to 425: 180.2 becomes 181, 60 becomes 120, 900 becomes 425.
    const double stored = std::min(425.0, std::max(120.0, std::ceil(height)));
    if (wifiPanelHeight.get() != stored) wifiPanelHeight = stored;
}

void IslandPresentation::setWindowShelfFittedPaneWidth(std::optional<double> width, const Uuid& tileID) {
    const auto& tile = activeWindowShelfTile.get();
    // A report for a tile that is no longer active is dropped.
    if (!tile || tile->id != tileID) return;
    std::optional<double> value;
    // A width that is not finite and positive clears the stored one, whereas setWifiPanelHeight
    // ignores such a value.
    if (width && std::isfinite(*width) && *width > 0) value = width;
    if (windowShelfFittedPaneWidth.get() != value) windowShelfFittedPaneWidth = value;
}

}
