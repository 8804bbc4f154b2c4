/*
 * Pairs the live page state with a value snapshot of it, which the presentation saves and restores
 * through pageResumeState. The snapshot has to be built while the panes are still open, because
 * fields already cleared would be saved as closed.
 */
#pragma once
#include <map>
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Tarnwick/Presentation/IslandPresentationArea.hpp"
#include "Tarnwick/Presentation/IslandPresentationTypes.hpp"

namespace tarnwick {

// The page shown, the widget carousel, and where to resume after a short collapse.
struct IslandPresentationPages : IslandPresentationArea {
    using ExpandedPage = IslandExpandedPage;

    // Where the island was when it collapsed.
    struct PageResumeContext {
        ExpandedPage page;
        int carouselPage { 0 };
        std::optional<SettingsSection> settingsSection;
        std::optional<std::string> expandedSettingsSection;
        std::optional<EarSlot> crownSlot;
        // Stored by value, so it outlives the closing of the pane that showed the tile.
        std::optional<Tile> quickActionTile;
        std::optional<Tile> windowShelfTile;
        bool filesOpen { false };
        bool passwordsOpen { false };
        bool notificationCenterOpen { false };
        // Compares every field, so two contexts on the same page still differ when their carousel
        // pages are 0 and 1.
        bool operator==(const PageResumeContext&) const = default;
    };

    explicit IslandPresentationPages(ObservableObject* owner) : IslandPresentationArea(owner) {}

    Published<ExpandedPage> expandedPage { m_owner, ExpandedPage(1) };
    Published<bool> isRecentAppsExpanded { m_owner, false };
    std::map<ExpandedPage, Rect> recentAppsScrollFrames;
    std::optional<Rect> glanceCarouselFrame;
    Published<int> glanceCarouselPage { m_owner, 0 };
    IslandPageResumeState<PageResumeContext> pageResumeState;
};

}
