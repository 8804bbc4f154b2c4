/*
 * Checks how the island model decides which pages exist, which sections they hold and which one is
 * the default. The first two tests put raw keys into the shared UserDefaults store and call the
 * model's static loaders, which repair what they read. The rest set fields on a Model and query
 * it: while the page library is empty the answers derive from the dock placements and the page
 * arrangement, and once it has pages they come from the library. Ids 0, 1 and 2 are the built-in
 * Actions, Menu and home pages.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {
namespace {

using Model = IslandViewModel;
using Section = IslandPageSection;
using Sections = std::vector<Section>;
using A = Model::ActionsDockPlacement;
using R = Model::RecentAppsPlacement;

// The two placements load only as a pair: both home, or actions on appsPage with recents on
// actionsPage. One dock at home without the other gives the second pair. In the "attic" case the
// unknown name is passed over, the older Boolean says home, recents says home too, and so both
// load as home.
TEST(BuiltInPages, PlacementsLoadJointlyAndAreWrittenBack) {
    const struct {
        const char* name;
        PlistValue::Dictionary stored;
        A actions;
        R recent;
    } cases[] = {
        { "nothing stored", {}, A::appsPage, R::actionsPage },
        { "own page and home", { { "tarnwick.actionsDockPlacement.v1", "ownPage" }, { "tarnwick.recentAppsPlacement.v1", "home" } },
          A::appsPage, R::actionsPage },
        { "only the older Booleans, both true",
          { { "tarnwick.actionsDockOnHome.v1", true }, { "tarnwick.recentAppsOnHome.v1", true } }, A::home, R::home },
        { "an unknown name falls back to the older Boolean",
          { { "tarnwick.actionsDockPlacement.v1", "attic" }, { "tarnwick.actionsDockOnHome.v1", true },
            { "tarnwick.recentAppsPlacement.v1", "home" } },
          A::home, R::home },
        { "home and a recent-apps page of its own",
          { { "tarnwick.actionsDockPlacement.v1", "home" }, { "tarnwick.recentAppsPlacement.v1", "ownPage" },
            { "tarnwick.recentAppsOnHome.v1", true } },
          A::appsPage, R::actionsPage },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = UserDefaults::standard();
        // The store is shared by the cases, so a key left from the last one could feed the
        // fallback to the older Booleans.
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        for (const auto& [key, value] : c.stored) defaults.set(key, value);
        // Loading also writes the repaired pair back, so the checks on the stored keys must come
        // after this call.
        const auto [actions, recent] = Model::loadDockPlacements(defaults);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(recent, c.recent);
        // One flag covers both docks, since the expected pairs are either home twice or home not
        // at all.
        const bool home = c.actions == A::home;
        EXPECT_EQ(defaults.object("tarnwick.actionsDockPlacement.v1"), PlistValue(home ? "home" : "appsPage"));
        EXPECT_EQ(defaults.object("tarnwick.recentAppsPlacement.v1"), PlistValue(home ? "home" : "actionsPage"));
        // The older Booleans are rewritten as well: with nothing stored both end as false, and in
        // the last case the stored true for recents turns false.
        EXPECT_EQ(defaults.object("tarnwick.actionsDockOnHome.v1"), PlistValue(home));
        EXPECT_EQ(defaults.object("tarnwick.recentAppsOnHome.v1"), PlistValue(home));
    }
}

// Unknown and repeated names are dropped, a missing nowPlaying goes to the front, and a missing
// dock is put beside the other one, actions before recents. So widgets, bogus, widgets, actions
// first shrinks to widgets, actions; recents then follows actions and nowPlaying leads.
TEST(BuiltInPages, TheStoredSectionOrderIsRepairedAndKeepsTheDocksTogether) {
    const struct {
        std::vector<const char*> stored;
        Sections expected;
    } cases[] = {
        { {}, { Section::nowPlaying, Section::actions, Section::recents, Section::widgets } },
        { { "widgets", "recents", "nowPlaying" }, { Section::widgets, Section::actions, Section::recents, Section::nowPlaying } },
        { { "recents", "widgets" }, { Section::nowPlaying, Section::actions, Section::recents, Section::widgets } },
        { { "widgets", "bogus", "widgets", "actions" },
          { Section::nowPlaying, Section::widgets, Section::actions, Section::recents } },
    };
    for (const auto& c : cases) {
        PlistValue::Array names;
        for (const char* n : c.stored) names.emplace_back(n);
        // Each round overwrites the same key, so nothing has to be cleared between cases.
        UserDefaults::standard().set("tarnwick.homeSectionOrder.v1", names);
        EXPECT_EQ(Model::loadHomeSectionOrder(UserDefaults::standard()), c.expected) << c.stored.size();
    }
}

// One row of inputs with the sections expected for ids 0, 1 and 2. A page has sections even when
// it is not listed: in the first row pages 0 and 1 hold just nowPlaying and pageIDs is only 2.
struct Derivation {
    A actions;
    R recent;
    Model::ExpandedPageArrangement arrangement;
    Sections page0, page1, page2;
    std::vector<std::int64_t> pageIDs;
    // In these rows this is the middle page of the arrangement, or page 2 when the middle one is
    // not listed. homeActionsApps gives 0, while appsActionsHome with the actions at home gives 2.
    std::int64_t fallback;
};

// A page left with nothing but nowPlaying drops out of the page ids; the others keep the order of
// the arrangement. In the last row page 1 drops out, so apps, home, actions becomes 2, 0.
TEST(BuiltInPages, ThePagesDeriveFromTheArrangementAndPlacements) {
    using E = Model::ExpandedPageArrangement;
    const Derivation cases[] = {
        { A::home, R::home, E::actionsAppsHome, { Section::nowPlaying }, { Section::nowPlaying },
          { Section::nowPlaying, Section::actions, Section::recents, Section::widgets }, { 2 }, 2 },
        { A::appsPage, R::actionsPage, E::actionsAppsHome, { Section::nowPlaying },
          { Section::nowPlaying, Section::actions, Section::recents }, { Section::nowPlaying, Section::widgets },
          { 1, 2 }, 1 },
        { A::ownPage, R::ownPage, E::homeActionsApps, { Section::nowPlaying, Section::actions },
          { Section::nowPlaying, Section::recents }, { Section::nowPlaying, Section::widgets }, { 2, 0, 1 }, 0 },
        { A::home, R::ownPage, E::appsActionsHome, { Section::nowPlaying }, { Section::nowPlaying, Section::recents },
          { Section::nowPlaying, Section::actions, Section::widgets }, { 1, 2 }, 2 },
        { A::appsPage, R::home, E::appsHomeActions, { Section::nowPlaying, Section::actions }, { Section::nowPlaying },
          { Section::nowPlaying, Section::recents, Section::widgets }, { 2, 0 }, 2 },
    };
    for (const auto& c : cases) {
        Model model;
        model.actionsDockPlacement = c.actions;
        model.recentAppsPlacement = c.recent;
        model.expandedPageArrangement = c.arrangement;
        SCOPED_TRACE(int(c.arrangement));
        EXPECT_EQ(model.defaultSections(0), c.page0);
        EXPECT_EQ(model.defaultSections(1), c.page1);
        EXPECT_EQ(model.defaultSections(2), c.page2);
        // An id that is no built-in page gives an empty list, not a failure.
        EXPECT_TRUE(model.defaultSections(7).empty());
        EXPECT_EQ(model.defaultPageIDs(), c.pageIDs);
        EXPECT_EQ(model.fallbackDefaultPageID(), c.fallback);
        EXPECT_EQ(model.pageIDs(), c.pageIDs) << "an empty library";
        EXPECT_EQ(model.defaultPageID(), c.fallback);
    }
}

struct PageQueries : ::testing::Test {
    Model model;
    // Replaces the model's library with the given pages, each with an empty widget layout and not
    // stacked. The first page becomes the default, so the list must not be empty.
    void library(std::vector<std::pair<int, Sections>> pages) {
        IslandPageLibrary lib;
        for (auto& [id, sections] : pages) lib.pages.push_back({ id, "P", "square", sections, {}, false });
        lib.defaultPageID = lib.pages.front().id;
        model.pageLibrary = lib;
    }
};

// With both docks at home only page 2 is listed, yet pages 0 and 1 can still be looked up by id.
TEST_F(PageQueries, AnEmptyLibraryStandsInWithTheBuiltInPages) {
    model.actionsDockPlacement = A::home;
    model.recentAppsPlacement = R::home;
    ASSERT_TRUE(model.page(0));
    EXPECT_EQ(model.page(0)->name, "Actions");
    EXPECT_EQ(model.page(0)->symbol, "bolt");
    EXPECT_EQ(model.page(1)->name, "Menu");
    EXPECT_EQ(model.page(2)->widgetLayout, model.glanceLayout.get());
    EXPECT_FALSE(model.page(5));
}

// Ids come back as stored, 4, 2, 0, without sorting. Page 2 shows the model's own glance layout,
// although its library entry has an empty one.
TEST_F(PageQueries, LibraryPagesInTheirOrderWithTheHomeGridFromTheModel) {
    library({ { 4, { Section::actions } }, { 2, { Section::widgets } }, { 0, { Section::recents } } });
    EXPECT_EQ(model.pageIDs(), (std::vector<std::int64_t> { 4, 2, 0 }));
    EXPECT_EQ(model.defaultPageID(), 4);
    model.glanceWidgetsStacked = false;
    EXPECT_EQ(model.page(2)->widgetLayout, model.glanceLayout.get());
    EXPECT_FALSE(model.page(2)->widgetsStacked);
    EXPECT_FALSE(model.page(1)) << "no stand-in once the library has pages";
    // For an id without a page the widgets read as stacked and the layout as empty.
    EXPECT_TRUE(model.widgetsStacked(9));
    EXPECT_TRUE(model.glanceLayoutForPage(9).pages.empty());
}

// Page 3 has widgets to show, so its media section waits for a track or for the second argument.
// Page 5 would be blank without media, so it keeps the section while nothing plays.
TEST_F(PageQueries, MediaShowsWhilePlayingOrAsThePagesOnlyContent) {
    library({ { 3, { Section::nowPlaying, Section::widgets } }, { 5, { Section::nowPlaying } } });
    EXPECT_EQ(model.visibleSections(3, false), Sections { Section::widgets });
    EXPECT_EQ(model.visibleSections(3, true), (Sections { Section::nowPlaying, Section::widgets }));
    EXPECT_EQ(model.visibleSections(5, false), Sections { Section::nowPlaying });
    model.nowPlaying = NowPlayingState {};
    EXPECT_EQ(model.visibleSections(3, false), Sections { Section::widgets }) << "an empty title is not playing";
    NowPlayingState playing;
    playing.title = "Song";
    model.nowPlaying = playing;
    EXPECT_EQ(model.visibleSections(3, false), (Sections { Section::nowPlaying, Section::widgets }));
}

// A preferred page counts only if it holds the section: page 3 has no recents and page 7 does not
// exist, so both lead to page 2. A section on no page gives nullopt.
TEST_F(PageQueries, TheSectionsPageHonoursAPreferenceOnlyAmongThePages) {
    library({ { 0, { Section::actions } }, { 2, { Section::recents } }, { 3, { Section::widgets } } });
    EXPECT_EQ(model.pageID(Section::recents, 3), 2);
    EXPECT_EQ(model.pageID(Section::recents, 2), 2);
    EXPECT_EQ(model.pageID(Section::recents, 7), 2);
    EXPECT_EQ(model.pageID(Section::nowPlaying, std::nullopt), std::nullopt);
}

TEST_F(PageQueries, WidgetQueries) {
    // The query leaves homeKit out of its answer and returns just the clock, while the stored
    // layout still has both modules.
    GlanceLayout stored { { { { GlanceModule::homeKit, 1 }, { GlanceModule::clock, 1 } } } };
    model.glanceLayout = stored;
    EXPECT_EQ(model.glanceLayoutForPage(2).pages, (std::vector<GlanceLayout::Page> { { { GlanceModule::clock, 1 } } }));
    EXPECT_EQ(model.glanceLayout->pages.front().size(), 2u) << "the stored layout keeps them";

    library({ { 2, { Section::actions } }, { 3, { Section::widgets, Section::actions } },
              { 4, { Section::actions, Section::widgets } } });
    EXPECT_TRUE(model.pageShowsWidgets(2)) << "the home page, whatever it shows";
    EXPECT_TRUE(model.pageShowsWidgets(3));
    // This is a copy, so an edit to it reaches the model only when the library is assigned again.
    auto lib = model.pageLibrary.get();
    lib.pages[1].widgetLayout.pages = { { { GlanceModule::clock, 1 } } };
    model.pageLibrary = lib;
    EXPECT_FALSE(model.hasSectionsAfterWidgets(3)) << "one widget page, not stacked";
    // A second widget page is what turns the answer to true: page 3 then has two widget pages side
    // by side with actions after them.
    lib.pages[1].widgetLayout.pages.push_back({ { GlanceModule::weather, 1 } });
    model.pageLibrary = lib;
    EXPECT_TRUE(model.hasSectionsAfterWidgets(3));
    EXPECT_FALSE(model.hasSectionsAfterWidgets(4)) << "widgets last";
}

}
}
