// The launchpad drawn through the Qt canvas: a full page with a folder, the editing mode, a search and an
// open folder, checked against reference pictures.
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/LaunchpadModel.hpp"
#include "Tarnwick/Apps/LaunchpadView.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

struct LaunchpadPictures : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<UserDefaults> defaults = UserDefaults::suite("test.launchpadPictures");

    // Gives 24 entries, 23 apps and one folder. Every call builds a separate model, so the states
    // set for one picture do not show in another, though all of them share the same defaults
    // suite.
    std::unique_ptr<LaunchpadModel> model() {
        static const char* names[] = { "Calculator", "Calendar", "Camera", "Clocks", "Contacts", "Disks", "Editor",
                                       "Files", "Fonts", "Games", "Help", "Image Viewer", "Mail", "Maps",
                                       "Music", "Notes", "Passwords", "Photos", "Settings", "Terminal",
                                       "Videos", "Weather", "Web Browser" };
        auto m = std::make_unique<LaunchpadModel>(defaults.get());
        std::vector<LaunchpadEntry> entries;
        for (const char* name : names) {
            LaunchpadApp app { std::string("/usr/share/applications/") + name + ".desktop" };
            // The name is stored under id(), the key displayName() looks up, so the drawn label
            // comes from this map. The map lasts for the whole process; later models write the
            // same names again.
            LaunchpadApp::displayNameCache()[app.id()] = name;
            entries.emplace_back(app);
        }
        // A fixed id keeps the folder's identity the same in all models and runs, where a random
        // one would differ each time.
        LaunchpadFolder folder { *Uuid::parse("5E0A6F0C-1B2A-4C3D-8E9F-0A1B2C3D4E5F"), "Utilities", {} };
        for (const char* name : { "Archive Manager", "System Monitor", "Screenshot", "Text Editor", "Characters" }) {
            LaunchpadApp app { std::string("/usr/share/applications/") + name + ".desktop" };
            LaunchpadApp::displayNameCache()[app.id()] = name;
            folder.apps.push_back(app);
        }
        // Lands after the fifth app, between Contacts and Disks, which makes it entry 5. The test
        // opens the folder by that index, so the two must change together.
        entries.insert(entries.begin() + 5, LaunchpadEntry(folder));
        m->setEntries(std::move(entries));
        m->presentationVisible = true;
        return m;
    }
    ui::View shown(LaunchpadModel& m) {
        // The view keeps a bare pointer to the model, so the model has to live until the sheet has
        // been written. The close action does nothing here.
        return ui::View(LaunchpadView { &m, [] {} }).frame(ui::size(1440, 900)).background(ui::Color(0.055, 0.06, 0.07));
    }
};

TEST_F(LaunchpadPictures, PagesEditingSearchAndAFolder) {
    test::PictureSheet sheet(loop);
    ui::Environment env;
    env.set<ui::ColorSchemeKey>(ui::ColorScheme::dark);
    auto page = model();
    auto editing = model();
    editing->isEditing = true;
    auto search = model();
    // Calculator, Calendar and Camera start with these letters, in a different case.
    search->searchText = "ca";
    auto open = model();
    open->openFolderID = open->entries()[5].folder()->id;
    open->isEditing = true;
    // Row 0: a full page with a folder, then the editing mode; row 1: a search with its results, then the
    // open folder while editing.
    sheet.cell(shown(*page), env, 0);
    sheet.cell(shown(*editing), env, 0);
    sheet.cell(shown(*search), env, 1);
    sheet.cell(shown(*open), env, 1);
    loop.advance(1);  // the jiggle and the entrance settle
    EXPECT_TRUE(sheet.write("launchpad.png"));
}

}
}
