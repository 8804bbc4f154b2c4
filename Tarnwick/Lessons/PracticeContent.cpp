#include "Tarnwick/Lessons/PracticeContent.hpp"

#include <cstdio>

namespace tarnwick {

const std::vector<PracticeApp>& practiceAppCatalog() {
    static const std::vector<PracticeApp> catalog {
        { "com.apple.Notes", "Notes", "#FFD60A" },        { "com.apple.mail", "Mail", "#0A84FF" },
        { "com.apple.iCal", "Calendar", "#FF3B30" },      { "com.apple.Maps", "Maps", "#34C759" },
        { "com.apple.Photos", "Photos", "#FF9500" },      { "com.apple.reminders", "Reminders", "#FF9F0A" },
        { "com.apple.Safari", "Browser", "#0A84FF" },      { "com.apple.MobileSMS", "Messages", "#34C759" },
        { "com.apple.Music", "Music", "#FF2D55" },        { "com.apple.FaceTime", "Video Calls", "#30D158" },
        { "com.apple.podcasts", "Podcasts", "#BF5AF2" },  { "com.apple.weather", "Weather", "#64D2FF" },
        { "com.apple.freeform", "Whiteboard", "#0A84FF" },  { "com.apple.systempreferences", "Settings", "#8E8E93" },
    };
    return catalog;
}

bool isPracticeSampleApp(const std::string& bundleIdentifier) {
    for (const auto& app : practiceAppCatalog())
        if (app.bundleIdentifier == bundleIdentifier) return true;
    return false;
}

const std::set<std::string>& practiceRunningBundleIDs() {
    static const std::set<std::string> running { "com.apple.Notes", "com.apple.mail", "com.apple.iCal" };
    return running;
}

std::vector<Tile> practiceSampleTiles(const std::vector<PracticeApp>& rows, TileAppearance appearance) {
    std::vector<Tile> tiles;
    int position = 0;
    for (const auto& row : rows) {
        char text[40];
        std::snprintf(text, sizeof text, "5A3D1E00-0000-4000-8000-%012d", ++position);
        Tile t;
        t.id = Uuid::parse(text).value_or(Uuid::random());
        t.label = row.name;
        t.systemImage = "app.fill";
        t.tintHex = row.tintHex;
        t.action = TileAction::openApp(row.bundleIdentifier);
        t.appearance = appearance;
        t.dynamicRole = TileDynamicRole::app;
        tiles.push_back(std::move(t));
    }
    return tiles;
}

std::vector<Tile> practiceTileCopies() {
    std::vector<Tile> copies;
    for (const auto& t : Tile::actionDockDefaults()) copies.push_back(t.freshCopy());
    return copies;
}

GlanceLayout practiceHomeWidgetLayout() {
    return { { { { GlanceModule::today, 2 }, { GlanceModule::weather, 1 }, { GlanceModule::timer, 1 } },
               { { GlanceModule::vitals, 1 }, { GlanceModule::battery, 1 }, { GlanceModule::reminders, 2 } } } };
}

namespace {
IslandPage practicePage(int id, const char* name, const char* symbol, GlanceLayout widgets) {
    return { id, name, symbol, { IslandPageSection::widgets }, std::move(widgets), false };
}
}

IslandPageLibrary practiceNavigationPageLibrary() {
    IslandPageLibrary library;
    library.pages = {
        practicePage(2, "Home", "house", practiceHomeWidgetLayout()),
        practicePage(3, "Travel", "airplane",
                     { { { { GlanceModule::weather, 2 }, { GlanceModule::clock, 1 }, { GlanceModule::battery, 1 } } } }),
        practicePage(4, "Work", "briefcase", { { { { GlanceModule::today, 2 }, { GlanceModule::reminders, 2 } } } }),
    };
    library.defaultPageID = 2;
    library.nextPageID = 5;
    library.hasExplicitPageSections = true;
    return library;
}

IslandPageLibrary practiceWidgetsPageLibrary() {
    IslandPageLibrary library;
    library.pages = { practicePage(2, "Home", "house", practiceHomeWidgetLayout()) };
    library.defaultPageID = 2;
    library.nextPageID = 3;
    library.hasExplicitPageSections = true;
    return library;
}

}
