// Which islands show pop-ups, and the light or dark look of every island panel.
#include <algorithm>

#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick {

namespace {

using platform::services;

// The pointer's own test of a screen: the top edge belongs to the screen, the bottom edge does not.
bool mouseInRect(Point p, const Rect& r) {
    // Both axes are half-open, so two screens that share an edge do not both claim a pointer on
    // it. In a frame from x 0 to 1440 and y 0 to 900, (0, 900) is inside, while x 1440 and y 0 are
    // outside.
    return p.x >= r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y <= r.maxY();
}

}

// Sets showsPopups on each island according to the display settings, then tells the banner
// suppressor whether at least one island can show a pop-up. It has to run again whenever the set
// of panels changes. Values are written only where they differ, so repeated calls cause no
// needless change.
void IslandController::applyPopupRouting() {
    bool available = false;
    if (m_displaySettings.expansionMode.get() == DisplaySettings::ExpansionMode::mirror) {
        for (const auto& sp : m_screenPanels)
            if (!sp.presentation->showsPopups.get()) sp.presentation->showsPopups = true;
        // All mirrored islands show pop-ups, so having a panel at all is what counts.
        available = !m_screenPanels.empty();
    } else {
        const auto hasPanel = [&](std::uint32_t id) {
            return std::any_of(m_screenPanels.begin(), m_screenPanels.end(),
                               [&](const ScreenPanel& sp) { return sp.displayID == id; });
        };
        // The main display's island, else the first.
        const auto mainOnly = [&]() -> std::optional<std::uint32_t> {
            if (m_screenPanels.empty()) return std::nullopt;
            // With panels on displays 2 and 3 and display 1 as the main one, no panel matches and
            // the front panel decides.
            const auto main = services().screens->mainDisplayID();
            return hasPanel(main) ? main : m_screenPanels.front().displayID;
        };
        std::optional<std::uint32_t> routed;
        bool allDisplays = false;
        switch (m_displaySettings.popupRouting.get()) {
        case DisplaySettings::PopupRouting::mainOnly: routed = mainOnly(); break;
        case DisplaySettings::PopupRouting::activeDisplay: {
            const Point pointer = services().events->mouseLocation();
            const auto screens = services().screens->screens();
            const auto under = std::find_if(screens.begin(), screens.end(),
                                            [&](const platform::Screen& s) { return mouseInRect(pointer, s.frame); });
            // The pointer can be on a display without an island, or on none at all. Both cases
            // fall back to the main display rule, so pop-ups still have an island.
            if (under != screens.end() && under->displayID != 0 && hasPanel(under->displayID)) routed = under->displayID;
            else routed = mainOnly();
            break;
        }
        case DisplaySettings::PopupRouting::allDisplays: allDisplays = true; break;
        }
        for (const auto& sp : m_screenPanels) {
            // With allDisplays, routed stays empty and matches no ID, so the flag alone decides.
            const bool shows = allDisplays || sp.displayID == routed;
            if (sp.presentation->showsPopups.get() != shows) sp.presentation->showsPopups = shows;
            available = available || shows;
        }
    }
    auto& suppressor = NativeNotificationBannerSuppressor::shared();
    // Scanning is refreshed only when availability flips.
    if (suppressor.popupPresentationAvailable == available) return;
    suppressor.popupPresentationAvailable = available;
    suppressor.refreshScanning();
}

// Passes the given preference on instead of reading the stored one. A compact island in dark mode
// stays dark whatever the preference says.
void IslandController::applyPanelAppearance(IslandViewModel::AppearancePreference preference) {
    for (const auto& sp : m_screenPanels) sp.panel->window().setAppearance(islandAppearance(*sp.presentation, preference));
    schedulePositionRefresh();
}

}
