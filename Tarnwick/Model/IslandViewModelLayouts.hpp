#pragma once
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/Island/CrownReadouts.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

// The user's arranged content: tiles, the action dock, the home widget grid, the page library, the crown
// readouts and the pinned apps, with the guards that decide when each is written.
struct IslandViewModelLayouts : IslandViewModelArea {
    explicit IslandViewModelLayouts(ObservableObject* model) : IslandViewModelArea(model) {}

    Published<std::vector<Tile>> tiles { m_model, {} };
    Published<std::vector<Tile>> actionDockTiles { m_model, {} };
    // The widget grid of the home page (id 2); the library's page 2 does not hold it.
    Published<GlanceLayout> glanceLayout { m_model, defaultGlanceLayout() };
    IslandPageEditingSessions glanceEditingSessions;
    Published<CrownLayout> crownLayout { m_model, CrownLayout::defaultLayout() };
    Published<CrownDateFormat> crownDateFormat { m_model, CrownDateFormat::dayAndDate };
    Published<IslandPageLibrary> pageLibrary { m_model, IslandPageLibrary::empty() };
    bool isLoadingPageLibrary { false };

    Published<std::vector<Tile>> recentAppTiles { m_model, {} };
    // How recent app tiles draw: the icon alone.
    const TileAppearance recentsAppearance { true, false, false };
    Published<std::vector<std::string>> pinnedAppBundleIDs { m_model, {} };
    Published<std::vector<Tile>> pinnedAppTiles { m_model, {} };
    // The recent-apps row holds still while the pointer is on it; a refresh meanwhile waits.
    bool recentRowHeld { false };
    bool recentRowNeedsRefresh { false };

    // Each loader turns its gate on when it finishes; until then changes are not written back.
    bool tilesAutosave { false };
    bool actionDockTilesAutosave { false };
    bool slotsAutosave { false };
    // The default tiles were written because no stored tiles could be read.
    bool seededFreshInstallTiles { false };

    // Two widget pages: today, clipboard, reminders; timer, weather, now playing.
    static GlanceLayout defaultGlanceLayout() {
        return { { { { GlanceModule::today, 2 }, { GlanceModule::clipboard, 1 }, { GlanceModule::reminders, 1 } },
                   { { GlanceModule::timer, 1 }, { GlanceModule::weather, 2 }, { GlanceModule::nowPlaying, 1 } } } };
    }
};

}
