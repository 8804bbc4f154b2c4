#pragma once
#include <set>
#include <string>
#include <vector>

#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

// The sample content a lesson's practice session shows in place of the user's own.
struct PracticeApp {
    std::string bundleIdentifier;
    std::string name;
    std::string tintHex;
};

const std::vector<PracticeApp>& practiceAppCatalog();
// Whether an application is one of the practice's sample applications.
bool isPracticeSampleApp(const std::string& bundleIdentifier);
// The sample applications that count as running during practice: Notes, Mail and Calendar.
const std::set<std::string>& practiceRunningBundleIDs();
// One app tile per row, with identifiers that stay the same on every call.
std::vector<Tile> practiceSampleTiles(const std::vector<PracticeApp>& rows, TileAppearance appearance);
// The built-in action dock, copied with new identifiers.
std::vector<Tile> practiceTileCopies();
GlanceLayout practiceHomeWidgetLayout();
IslandPageLibrary practiceNavigationPageLibrary();
IslandPageLibrary practiceWidgetsPageLibrary();

}
