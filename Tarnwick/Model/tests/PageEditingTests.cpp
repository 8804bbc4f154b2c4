/*
 * Edits pages and widgets through the model and compares its state with what reaches the standard
 * user defaults. An empty page library means that the built-in arrangement is in use; adding a
 * page first turns that arrangement into real pages, while reordering only picks another
 * arrangement. The last test covers practice, which swaps in a layout of its own, takes edits and
 * then puts the earlier state back without touching the defaults.
 */
#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {
namespace {

using Model = IslandViewModel;
using Section = IslandPageSection;

// Gives nullopt both when nothing is stored and when the data does not decode, so a test that
// wants to prove a write compares the content.
std::optional<IslandPageLibrary> storedLibrary() {
    const auto data = UserDefaults::standard().data("tarnwick.pages.v1");
    if (!data) return std::nullopt;
    auto library = decodeJson<IslandPageLibrary>(stringOf(*data));
    return library ? std::optional(std::move(library).value()) : std::nullopt;
}

struct PageEditing : ::testing::Test {
    Model model;
    // Needs at least one id, since front() of an empty vector is undefined; the first becomes the
    // default page. The next id, 9, lies above the ids the tests pass in.
    void pages(std::vector<int> ids) {
        IslandPageLibrary library;
        for (int id : ids) library.pages.push_back({ id, "P", "star", { Section::widgets }, {}, true });
        library.defaultPageID = ids.front();
        library.nextPageID = 9;
        model.pageLibrary = library;
    }
};

TEST_F(PageEditing, AddingToAnEmptyLibraryFirstMakesTheBuiltInPagesReal) {
    // With the dock and the recent apps both on the home page, page 2 is the only built-in page,
    // so the new one gets id 3.
    model.actionsDockPlacement = Model::ActionsDockPlacement::home;
    model.recentAppsPlacement = Model::RecentAppsPlacement::home;
    const int id = model.addPage("Travel", "airplane", { Section::widgets });
    EXPECT_EQ(id, 3);
    EXPECT_EQ(model.pageIDs(), (std::vector<std::int64_t> { 2, 3 }));
    EXPECT_EQ(model.pageLibrary->defaultPageID, 2);
    EXPECT_EQ(model.pageLibrary->pages[0].name, "Home");
    EXPECT_EQ(storedLibrary(), model.pageLibrary.get());

    IslandPageLibrary refusing;
    refusing.nextPageID = -1;
    model.pageLibrary = refusing;
    // A refused page returns the default page's id, so the result alone does not tell whether a
    // page was added.
    EXPECT_EQ(model.addPage("X", "x", {}), model.defaultPageID());
    EXPECT_TRUE(model.pageLibrary->pages.empty());
}

TEST_F(PageEditing, RenamingNormalises) {
    pages({ 2, 4 });
    model.renamePage(4, "   ", "");
    EXPECT_EQ(model.page(4)->name, "Untitled Page");
    EXPECT_EQ(model.page(4)->symbol, "square.grid.2x2");
    model.renamePage(4, std::string(60, 'n'), "star");
    EXPECT_EQ(model.page(4)->name, std::string(48, 'n'));
    EXPECT_EQ(storedLibrary()->pages[1].name, std::string(48, 'n'));
}

TEST_F(PageEditing, MovingClampsAndAnUnchangedPositionWritesNothing) {
    pages({ 2, 4, 5 });
    // The second argument is an offset, not a position. From index 2, -5 stops at 0; from there,
    // 10 stops at the last index.
    model.movePage(5, -5);
    EXPECT_EQ(model.pageIDs(), (std::vector<std::int64_t> { 5, 2, 4 }));
    model.movePage(5, 10);
    EXPECT_EQ(model.pageIDs(), (std::vector<std::int64_t> { 2, 4, 5 }));
    // With the key removed, a save by the next call would bring it back.
    UserDefaults::standard().removeObject("tarnwick.pages.v1");
    model.movePage(4, 0);
    EXPECT_FALSE(storedLibrary());
}

TEST_F(PageEditing, AnEmptyLibraryReordersTheBuiltInArrangement) {
    ASSERT_EQ(model.pageIDs(), (std::vector<std::int64_t> { 1, 2 }));
    // The new order is saved as an arrangement name under its own key and the library stays empty.
    // Choosing a default page does not fill it either.
    model.setPageOrder({ 2, 1 });
    EXPECT_EQ(model.expandedPageArrangement.get(), Model::ExpandedPageArrangement::actionsHomeApps);
    EXPECT_EQ(UserDefaults::standard().string("tarnwick.pageArrangement.v1"), "actionsHomeApps");
    model.setDefaultPage(2);
    EXPECT_TRUE(model.pageLibrary->pages.empty());
}

TEST_F(PageEditing, DeletingKeepsTheLastPageAndDropsTheEditingSession) {
    pages({ 2 });
    model.deletePage(2);
    EXPECT_EQ(model.pageIDs(), std::vector<std::int64_t> { 2 });
    pages({ 2, 3 });
    model.setGlanceEditing(true, 2, Uuid::random());
    // The editor never ended its session, so deleting the page has to. The id of a deleted
    // built-in page is also remembered.
    model.deletePage(2);
    EXPECT_EQ(model.pageIDs(), std::vector<std::int64_t> { 3 });
    EXPECT_FALSE(model.glanceEditingSessions.isEditing(2));
    EXPECT_EQ(model.pageLibrary->deletedBuiltInPageIDs, std::set<std::int64_t> { 2 });
}

TEST_F(PageEditing, WidgetsToggleIntoTheFirstPageWithRoom) {
    model.glanceLayout = GlanceLayout { { { { GlanceModule::today, 2 }, { GlanceModule::clock, 2 } } } };
    // Sizes 2 + 2 leave no room on the first page, so weather opens a second one with size 1.
    // Toggling it off empties that page, and the page goes too.
    model.toggleGlanceModule(GlanceModule::weather, 2);
    EXPECT_EQ(model.glanceLayout->pages.size(), 2u);
    EXPECT_EQ(model.glanceLayout->pages[1], (GlanceLayout::Page { { GlanceModule::weather, 1 } }));
    model.toggleGlanceModule(GlanceModule::weather, 2);
    EXPECT_EQ(model.glanceLayout->pages.size(), 1u);
    // Taking a widget away pulls the later ones forward into its room.
    model.glanceLayout = GlanceLayout { { { { GlanceModule::today, 2 }, { GlanceModule::clock, 2 } }, { { GlanceModule::weather, 1 } } } };
    model.toggleGlanceModule(GlanceModule::clock, 2);
    EXPECT_EQ(model.glanceLayout->pages,
              (std::vector<GlanceLayout::Page> { { { GlanceModule::today, 2 }, { GlanceModule::weather, 1 } } }));

    pages({ 2, 6 });
    model.setWidgetsStacked(false, 6);
    EXPECT_FALSE(model.widgetsStacked(6));
    model.setWidgetsStacked(false, 2);
    // For page 2 the setting shows in the model's shared flag.
    EXPECT_FALSE(model.glanceWidgetsStacked.get());
}

TEST_F(PageEditing, TwoEditorsPadTheWidgetPagesOnceAndTheLastRemovesThePadding) {
    const Uuid first = Uuid::random(), second = Uuid::random();
    const auto count = [&] { return model.glanceLayout->pages.size(); };
    ASSERT_EQ(count(), 2u);
    // Each editor brings its own id, so the model can tell when the last one leaves. Only the
    // first adds the blank page: 2 becomes 3 and stays 3.
    model.setGlanceEditing(true, 2, first);
    model.setGlanceEditing(true, 2, second);
    EXPECT_EQ(count(), 3u);
    EXPECT_TRUE(model.glanceLayout->pages.back().empty());
    model.setGlanceEditing(false, 2, first);
    EXPECT_EQ(count(), 3u);
    model.setGlanceEditing(false, 2, second);
    EXPECT_EQ(count(), 2u);
}

}
}

namespace tarnwick {
namespace {

TEST(Practice, BeginningAndEndingWriteNothingAndRestoreTheLayout) {
    IslandViewModel model;
    // Both loads run before the defaults are recorded, so anything they write is not blamed on
    // practice.
    model.loadTileSettings();
    model.loadCrownSettings();
    const auto before = UserDefaults::standard().dictionaryRepresentation();
    const auto library = model.pageLibrary.get();
    const auto dock = model.actionDockTiles.get();
    const auto layout = model.glanceLayout.get();

    model.beginPractice(IslandLearningTopic::navigation);
    EXPECT_EQ(model.pageIDs(), (std::vector<std::int64_t> { 2, 3, 4 }));
    EXPECT_FALSE(model.glanceWidgetsStacked.get());
    ASSERT_EQ(model.recentAppTiles->size(), 2u);
    EXPECT_EQ(model.recentAppTiles->front().id.uuidString(), "5A3D1E00-0000-4000-8000-000000000001");
    EXPECT_TRUE(model.recentAppTiles->front().isIconOnly());
    model.beginPractice(IslandLearningTopic::widgets);
    EXPECT_EQ(model.practice.get()->topic, IslandLearningTopic::navigation) << "a second begin does nothing";
    // An ordinary edit saves the library. During practice it must reach neither the defaults nor
    // the library restored at the end.
    model.addPage("Practice", "star", {});

    model.endPractice();
    EXPECT_FALSE(model.practice.get());
    EXPECT_EQ(model.pageLibrary.get(), library);
    EXPECT_EQ(model.actionDockTiles.get(), dock);
    EXPECT_EQ(model.glanceLayout.get(), layout);
    EXPECT_TRUE(model.glanceWidgetsStacked.get());
    EXPECT_EQ(UserDefaults::standard().dictionaryRepresentation(), before);
    // Ending when no practice is running has to be harmless, as there is no earlier layout to put
    // back.
    model.endPractice();
}

}
}
