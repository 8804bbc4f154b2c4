// The home pages and their sections: which sections a page shows, how tall the page is, the pager's offsets,
// the rows while arranging, and arranging by the press on the now-playing card, a drag or the
// accessibility moves.
#include <algorithm>

#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/CombinedMenuLayout.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "UI/Accessibility.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace homesectionstests {
namespace {

using S = IslandPageSection;
using Sections = std::vector<S>;
using Page = ContentView::ExpandedPage;
using test::appTile;

// Most tests call the view's section methods directly and read the result back from the model's
// page library. The derived fixture further down repeats the main paths through a laid-out view,
// where the rows report their own frames.
class HomeSectionsTest : public test::ContentViewFixture {
protected:
    // Reads the model and presentation at each call, so tests may change pages, tiles or media
    // after it has been built.
    ContentView v = view();

    // Pages 0, 1 and 2 with these sections.
    void setPages(const Sections& actionsPage, const Sections& appsPage, const Sections& homePage) {
        // Here ids and list positions agree, 0 to 2. Tests that need an id without a matching
        // position push another page or ask for an unknown one.
        IslandPageLibrary library;
        library.pages = { IslandPage { .id = 0, .name = "Actions", .symbol = "switch.2", .sections = actionsPage },
                          IslandPage { .id = 1, .name = "Apps", .symbol = "square.grid.2x2", .sections = appsPage },
                          IslandPage { .id = 2, .name = "Home", .symbol = "house", .sections = homePage } };
        model->pageLibrary = library;
    }
    void setTiles(int count) {
        std::vector<Tile> tiles;
        for (int i = 0; i < count; ++i) tiles.push_back(appTile("com.example.t" + std::to_string(i), "T" + std::to_string(i)));
        model->tiles = tiles;
    }
    // Without a now-playing state the section is left out of the shown list even where the page
    // stores it, so tests that count on the card call this first.
    void play(const std::string& title = "Song") {
        NowPlayingState s;
        s.title = title;
        s.duration = 200;
        model->nowPlaying = s;
    }
    // Reads what the model has stored, which may be more than the page shows: idle media and
    // recent apps joined to the controls are still in it. The page must exist, as the result is
    // dereferenced.
    Sections stored(std::int64_t page) const { return model->page(page)->sections; }
    void storeFrames(Page page, const std::vector<std::pair<S, Rect>>& frames) {
        // Puts frames where the rows would report them, in unscaled points, so a drag can be tried
        // without a layout. Page and section together form the key.
        for (const auto& [s, r] : frames) v.homeSectionFrameStore.get()->frames[{ page, s }] = r;
    }
};

// Which sections, how tall

TEST_F(HomeSectionsTest, RecentAppsJoinTheControlsOnAPageThatShowsBoth) {
    // Page 1 has recent apps without controls and keeps them as a section of their own. Page 2 has
    // both, so the recent apps move into the row of the controls and leave the list.
    setPages({ S::actions }, { S::recents, S::widgets }, { S::nowPlaying, S::actions, S::recents });
    play();
    EXPECT_EQ(v.primarySections(1), (Sections { S::recents, S::widgets }));
    EXPECT_EQ(v.primarySections(2), (Sections { S::nowPlaying, S::actions }));
    model->nowPlaying = std::nullopt;
    EXPECT_EQ(v.primarySections(2), (Sections { S::actions })) << "idle media is left out";
}

// The expected heights add up the sections, 12 between neighbours and a tail of 6 at the end of
// the page. The now-playing card counts 172.
TEST_F(HomeSectionsTest, ThePagesEstimatedHeight) {
    // Taken from the current dock tiles and not written as a number, since the row is taller as
    // soon as one of them shows a label.
    const double rowHeight = combinedMenuRowHeight(model->appsDockTiles());
    const CombinedMenuLayout combined(6, presentation->geometry->expandedSize.width - 57, 0.5, rowHeight);
    // Rows with gaps of 8 between them, plus 9.25. The gap count is one less than the row count,
    // so a single row adds none.
    const double combinedHeight = combined.rowCount * rowHeight + (combined.rowCount - 1) * 8 + 9.25;
    struct Case {
        const char* name;
        Sections page1;
        int tiles;
        bool editing;
        double expected;
    } cases[] = {
        { "nothing to show", {}, 6, false, 150 },
        // 12 tiles: 2 rows of 6, w 93, 48 × 2 + 10 + 18; the last controls of page 1 add the tail of 6.
        { "two rows of compact controls", { S::actions }, 12, false, 124 + 6 },
        // 5 tiles and the add cell: one row of six.
        { "the editor's add cell", { S::actions }, 5, true, 66 + 6 },
        { "now playing above the combined menu", { S::nowPlaying, S::actions, S::recents }, 6, false, 172 + combinedHeight + 12 + 6 },
        { "recent apps last", { S::nowPlaying, S::recents }, 6, false, 172 + actionGridHeight(model->compactAppsDockTiles(), true, false, true) + 12 + 6 },
    };
    // Each case sets pages, tiles, editing and media again, so nothing carries over; the editing
    // flag of the add-cell case, for one, is switched off by the next.
    for (const auto& c : cases) {
        setPages({ S::actions }, c.page1, { S::widgets });
        setTiles(c.tiles);
        presentation->isEditingHomeActions = c.editing;
        // The media must be playing, or the 172 of the card and the 12 below it would be missing
        // from the cases that list it.
        play();
        // For the add cell, 5 tiles + 1 make one row: 48 + 18 = 66, then the tail of 6 gives 72.
        EXPECT_DOUBLE_EQ(v.estimatedPrimaryHeight(1), c.expected) << c.name;
    }
}

// The inset below the large controls depends on what follows: 6 when they are the last section, 8
// when another one comes after them.
TEST_F(HomeSectionsTest, TheActionsPagesLargeControlsEndWithTheirOwnInset) {
    setTiles(3);
    setPages({ S::actions }, { S::recents }, { S::widgets });
    // 3 tiles: one row at the 72 cap, + 28, + 6 as the last section of one of several pages; no tail on page 0.
    EXPECT_DOUBLE_EQ(v.estimatedPrimaryHeight(0), 72 + 28 + 6);
    setPages({ S::actions, S::nowPlaying }, { S::recents }, { S::widgets });
    play();
    // 72 + 28 + 8 = 108 for the controls, 12 between the sections and 172 for the card: 292 in
    // all, with no tail on page 0.
    EXPECT_DOUBLE_EQ(v.estimatedPrimaryHeight(0), 72 + 28 + 8 + 12 + 172);
    // The height of the section includes its inset of 8 but not the gap of 12, which belongs to
    // the page. Estimate and row must agree here, or the page would be too tall or too short for
    // its content.
    EXPECT_DOUBLE_EQ(*v.homeSectionHeight(S::actions, 0, v.primarySections(0)), 72 + 28 + 8) << "the section's frame is the same number";
}

// The extra room needs two things at once: the widget editor open and the page being the one
// shown. The first half has the editor open on page 2 and asks about page 1.
TEST_F(HomeSectionsTest, EditingWidgetsOnTheShownPageMakesRoomForTheEditor) {
    setPages({ S::actions }, { S::widgets }, { S::widgets });
    // The height without the editor, built from the same page layout and stacking that the view
    // uses, so it holds whatever widgets the model starts with.
    const double ledger = glanceLedgerHeight(model->glanceLayoutForPage(1).pages, model->widgetsStacked(1)) + 4;
    presentation->expandedPage = Page(2);
    presentation->isEditingGlanceLayout = true;
    EXPECT_DOUBLE_EQ(*v.homeSectionHeight(S::widgets, 1, { S::widgets }), ledger) << "another page";
    // The editor is closed before the page changes and opened again on the new one, so the second
    // half starts from a clear state.
    presentation->isEditingGlanceLayout = false;
    presentation->expandedPage = Page(1);
    presentation->isEditingGlanceLayout = true;
    // The editor adds 52 where the widgets are stacked and 70 where they are not.
    EXPECT_DOUBLE_EQ(*v.homeSectionHeight(S::widgets, 1, { S::widgets }), ledger + (model->widgetsStacked(1) ? 52 : 70));
}

// Pages

TEST_F(HomeSectionsTest, PagesLieAPitchApartInTheirListOrderAndAnUnknownIdAtItsOwnValue) {
    // The offset is the distance in list positions times the pitch: page 0 seen from page 2 is (0
    // - 2) × 640 = -1280.
    setPages({ S::actions }, { S::recents }, { S::widgets });
    EXPECT_DOUBLE_EQ(v.pageOffset(0, 2, 640), -1280);
    EXPECT_DOUBLE_EQ(v.pageOffset(2, 2, 640), 0);
    // No page has the id 7, so the id itself serves as the position: (7 - 2) × 640 = 3200, well
    // outside the view.
    EXPECT_DOUBLE_EQ(v.pageOffset(7, 2, 640), 5 * 640) << "7 counts as index 7";
    EXPECT_EQ(ContentView::primarySectionSpaceName(2), "tarnwick.primarysections.2");
}

// The added page has the id 9 but is fourth in the list, so a mix-up of id and position would open
// the editor for the wrong page.
TEST_F(HomeSectionsTest, AnEmptyPageShowsItsPlaceholderWhichOpensThePageEditor) {
    setPages({ S::actions }, { S::recents }, { S::widgets });
    // The library is copied, extended and stored as a whole, which leaves the three pages from
    // above in place.
    IslandPageLibrary library = model->pageLibrary.get();
    library.pages.push_back(IslandPage { .id = 9, .name = "Empty", .symbol = "star", .sections = {} });
    model->pageLibrary = library;
    expand();
    presentation->expandedPage = Page(9);
    auto laid = laidOut({}, { 900, 500 });
    ASSERT_TRUE(laid->find(ui::testing::text("Nothing to show yet")));
    EXPECT_TRUE(laid->find(ui::testing::symbol("star")));
    // The same 150 as for a page whose list is empty in the height cases: the room for the
    // placeholder.
    EXPECT_DOUBLE_EQ(v.estimatedPrimaryHeight(9), 150);
    // Clicks through the laid-out tree, so the button's action is tested along with its text. The
    // editor has to open and also know the page.
    ASSERT_TRUE(laid->click(ui::testing::text("Edit Page…")));
    EXPECT_TRUE(presentation->isPageEditorOpen.get());
    EXPECT_EQ(presentation->editingPage.get(), std::optional<Page>(Page(9)));
}

// Rows while arranging

TEST_F(HomeSectionsTest, RowsWhileArranging) {
    using State = ContentView::PrimarySectionRowState;
    // The order matters: the row's position and its move actions are both derived from this list.
    const Sections three { S::nowPlaying, S::actions, S::widgets };
    // Outside arranging, a row has the default state, without a position text for accessibility.
    EXPECT_EQ(v.primarySectionRowState(S::actions, 2, three), State {}) << "not arranging";
    presentation->isArrangingSections = true;
    // A single section still takes part in arranging, but its second flag is off and its text
    // names it as the only one, since it has nowhere to go.
    EXPECT_EQ(v.primarySectionRowState(S::actions, 2, { S::actions }), (State { true, false, 1, "Controls and apps", "Only section on this page" }));
    EXPECT_EQ(v.primarySectionRowState(S::actions, 2, three), (State { true, true, 1, "Controls and apps", "Position 2 of 3" }));
    // The dragged row is known by page and section together. Only that row fades to 0.75; another
    // section of the page and the same section elsewhere stay at 1.
    v.draggingHomeSection.set(ContentView::PrimarySectionKey { 2, S::actions });
    EXPECT_DOUBLE_EQ(v.primarySectionRowState(S::actions, 2, three).opacity, 0.75);
    EXPECT_DOUBLE_EQ(v.primarySectionRowState(S::nowPlaying, 2, three).opacity, 1) << "another row of the page";
    EXPECT_DOUBLE_EQ(v.primarySectionRowState(S::actions, 1, three).opacity, 1) << "the same section of another page";
    // The widget editor takes over its own row while it is open. The other rows of the page go on
    // arranging.
    presentation->isEditingGlanceLayout = true;
    EXPECT_FALSE(v.primarySectionRowState(S::widgets, 2, three).arranging) << "the widget editor has the widgets row";
    EXPECT_TRUE(v.primarySectionRowState(S::actions, 2, three).arranging);

    using Names = std::vector<std::string>;
    // A move is offered only if there is a place for it: the first section cannot go earlier, the
    // last cannot go later, and a lone or absent one gets no actions.
    EXPECT_EQ(ContentView::sectionMoveActionNames(S::nowPlaying, three), (Names { "Move later" }));
    EXPECT_EQ(ContentView::sectionMoveActionNames(S::actions, three), (Names { "Move earlier", "Move later" }));
    EXPECT_EQ(ContentView::sectionMoveActionNames(S::widgets, three), (Names { "Move earlier" }));
    EXPECT_EQ(ContentView::sectionMoveActionNames(S::actions, { S::actions }), Names {});
    EXPECT_EQ(ContentView::sectionMoveActionNames(S::recents, three), Names {}) << "not on the page";
}

// Hashes of different keys may collide in general; these fixed keys check that both page and
// section enter the hash.
TEST_F(HomeSectionsTest, KeysHashByPageThenSectionAndSeedsDifferBySection) {
    using K = ContentView::PrimarySectionKey;
    EXPECT_EQ((K { 2, S::actions }).hash(), (K { 2, S::actions }).hash());
    EXPECT_NE((K { 2, S::actions }).hash(), (K { 1, S::actions }).hash());
    EXPECT_NE((K { 2, S::actions }).hash(), (K { 2, S::recents }).hash());
    // Four sections must leave four entries in the set. Two equal seeds would collapse into one
    // and the count would fall short.
    std::set<std::int64_t> seeds;
    for (S s : { S::nowPlaying, S::actions, S::recents, S::widgets }) seeds.insert(ContentView::sectionJiggleSeed(s));
    EXPECT_EQ(seeds.size(), 4u);
}

// Dragging and moving

TEST_F(HomeSectionsTest, ADragMovesTheSectionBeforeTheFirstWhoseMiddleLiesBelowThePointer) {
    // The target is the first other section whose middle lies below the pointer, and the dragged
    // one goes before it. With no such section it goes to the end.
    setPages({ S::actions }, { S::nowPlaying, S::actions, S::widgets }, { S::widgets });
    play();
    const Sections shown = v.primarySections(1);
    ASSERT_EQ(shown, (Sections { S::nowPlaying, S::actions, S::widgets }));
    // The middles are 184 + 33 = 217 for the controls and 262 + 77 = 339 for the widgets. The
    // card's own middle does not count while it is being dragged.
    storeFrames(1, { { S::nowPlaying, { 0, 0, 600, 172 } }, { S::actions, { 0, 184, 600, 66 } }, { S::widgets, { 0, 262, 600, 154 } } });

    v.sectionDragChanged(1, S::nowPlaying, shown, 150);
    EXPECT_EQ(stored(1), shown) << "above the controls' middle (217): nothing moves";
    // The drag is recorded at the first change, even though the order has not moved yet.
    EXPECT_EQ(v.draggingHomeSection.get(), (std::optional<ContentView::PrimarySectionKey>({ 1, S::nowPlaying })));

    // At y = 0 the widgets would go to the front if this call were followed. The drag of the card
    // is still running, so it is dropped.
    v.sectionDragChanged(1, S::widgets, shown, 0);
    EXPECT_EQ(stored(1), shown) << "a second drag while one runs is ignored";

    // 230 has passed 217 but not 339, so the card goes before the widgets.
    v.sectionDragChanged(1, S::nowPlaying, shown, 230);
    EXPECT_EQ(stored(1), (Sections { S::actions, S::nowPlaying, S::widgets }));
    // The list is read again because the last call changed the order. The stored frames are still
    // the old ones, but 500 lies below both middles in any case.
    v.sectionDragChanged(1, S::nowPlaying, v.primarySections(1), 500);
    EXPECT_EQ(stored(1), (Sections { S::actions, S::widgets, S::nowPlaying })) << "below every middle: last";
    v.sectionDragEnded();
    EXPECT_FALSE(v.draggingHomeSection.get());
}

// A section that has not reported a frame is passed over, so the search can end without a target,
// which means the end of the list.
TEST_F(HomeSectionsTest, SectionsWithoutAStoredFrameAreNeverTargetsAndThePointerIsUnscaled) {
    const Sections shown { S::nowPlaying, S::actions, S::widgets };
    ContentView::HomeSectionFrameStore store;
    EXPECT_EQ(ContentView::sectionDragTarget(store, 1, S::nowPlaying, shown, 0), std::nullopt) << "no frames: to the end";
    store.frames[{ 1, S::widgets }] = { 0, 300, 600, 100 };
    // Its middle of 5 lies below the pointer at 0, and the controls come before the widgets in the
    // list. It would win if the page were not part of the lookup.
    store.frames[{ 2, S::actions }] = { 0, 0, 600, 10 };
    EXPECT_EQ(ContentView::sectionDragTarget(store, 1, S::nowPlaying, shown, 0), S::widgets) << "another page's frame does not count";

    // At 1.2 a pointer at 115 (95.8 unscaled) lies above a middle of 100.
    NotchGeometry g = test::notchedGeometry();
    // 115 / 1.2 is about 95.8, above the middle of 80 + 20 = 100, so the widgets go before the
    // controls. Compared without dividing, 115 would be past it and the order would stay as it
    // was.
    g.expandedScale = 1.2;
    presentation->geometry = g;
    expand();
    setPages({ S::actions }, { S::nowPlaying, S::actions, S::widgets }, { S::widgets });
    play();
    storeFrames(1, { { S::actions, { 0, 80, 600, 40 } } });
    v.sectionDragChanged(1, S::widgets, shown, 115);
    EXPECT_EQ(stored(1), (Sections { S::nowPlaying, S::widgets, S::actions }));
}

// Rows report scaled frames, while the drag compares unscaled ones. Dividing by 1.25 turns 10,
// 125, 500, 50 into 8, 100, 400, 40.
TEST_F(HomeSectionsTest, FramesAreStoredUnscaledAndGoWhenTheRowLeaves) {
    NotchGeometry g = test::notchedGeometry();
    g.expandedScale = 1.25;
    presentation->geometry = g;
    expand();
    const ContentView::PrimarySectionKey key { 2, S::actions };
    v.recordSectionFrame(key, { 10, 125, 500, 50 });
    EXPECT_EQ(v.homeSectionFrameStore.get()->frames.at(key), Rect(8, 100, 400, 40));
    // The entry must go with its row, or a section that has left the page could still be chosen as
    // a drag target.
    v.removeSectionFrame(key);
    EXPECT_FALSE(v.homeSectionFrameStore.get()->frames.contains(key));
}

// The middle argument is the step, -1 for earlier and 1 for later. A step past either end has no
// place to go and must leave the stored page as it is.
TEST_F(HomeSectionsTest, AccessibilityMovesGoOnePlaceAndStoreThePage) {
    setPages({ S::actions }, { S::nowPlaying, S::actions, S::widgets }, { S::widgets });
    play();
    v.moveSection(S::nowPlaying, -1, 1);
    EXPECT_EQ(stored(1), (Sections { S::nowPlaying, S::actions, S::widgets })) << "already first";
    v.moveSection(S::nowPlaying, 1, 1);
    EXPECT_EQ(stored(1), (Sections { S::actions, S::nowPlaying, S::widgets }));
    // Works on the order left by the move before it: the widgets go from third to second and
    // change places with the card.
    v.moveSection(S::widgets, -1, 1);
    EXPECT_EQ(stored(1), (Sections { S::actions, S::widgets, S::nowPlaying }));
    // Page 42 is not in the library. The commit must not create it, so the lookup afterwards still
    // finds nothing.
    v.commitSectionMove(42, S::widgets, std::nullopt, stored(1));
    EXPECT_FALSE(model->page(42)) << "an unknown page stores nothing";
}

// A dragged row can leave the page in mid-drag, as the card does when the media ends. Without this
// step the drag would stay recorded and later drags of other sections would be ignored.
TEST_F(HomeSectionsTest, ADraggedSectionThatVanishesFromItsPageEndsTheDrag) {
    v.draggingHomeSection.set(ContentView::PrimarySectionKey { 2, S::nowPlaying });
    // The empty list belongs to page 1 and the drag to page 2, so it says nothing about the
    // dragged section.
    v.dropVanishedDraggedSection(1, {});
    EXPECT_TRUE(v.draggingHomeSection.get()) << "another page";
    v.dropVanishedDraggedSection(2, { S::nowPlaying, S::actions });
    EXPECT_TRUE(v.draggingHomeSection.get());
    v.dropVanishedDraggedSection(2, { S::actions });
    EXPECT_FALSE(v.draggingHomeSection.get());
}

// Through the view layer

class HomeSectionsOnScreenTest : public HomeSectionsTest {
protected:
    // Page 2 stores four sections but shows three rows, as the recent apps join the controls. The
    // media title gives the tests a text by which to find the card.
    std::unique_ptr<ui::testing::LaidOutView> home() {
        setPages({ S::actions }, { S::recents }, { S::nowPlaying, S::actions, S::recents, S::widgets });
        setTiles(6);
        play("Blue Train");
        expand();
        presentation->expandedPage = Page(2);
        auto laid = laidOut({}, { 900, 700 });
        // The loop is drained and the tree updated once more before the view is handed out, so the
        // tests start from a settled layout.
        loop.runUntilIdle();
        laid->root().update();
        return laid;
    }
    const ui::AccessibilityNode* row(const ui::AccessibilityNode& tree, const std::string& label) const { return tree.find(label); }
};

// The press lasts 0.4 s, then 0.46 s in all; arranging must start between the two. The pointer
// stays in one place, so it is a hold and not a drag.
TEST_F(HomeSectionsOnScreenTest, APressHeldOnTheNowPlayingCardStartsArranging) {
    auto laid = home();
    const Rect title = laid->frameOf(ui::testing::text("Blue Train"));
    const Point at { title.midX(), title.midY() };
    laid->down(at);
    loop.advance(0.4);
    EXPECT_FALSE(presentation->isArrangingSections.get()) << "0.4 s is not enough";
    loop.advance(0.06);
    // Released before the check: arranging outlasts the press that started it.
    laid->up(at);
    EXPECT_TRUE(presentation->isArrangingSections.get());
    EXPECT_EQ(v.nowPlayingCardHelp(), "Drag to move Now Playing");
}

// No frames are put in by hand here, so the order can change correctly only if the rows have
// reported theirs on page 2.
TEST_F(HomeSectionsOnScreenTest, ADragMovesASectionAgainstTheFramesTheRowsReported) {
    auto laid = home();
    // Arranging is switched on directly because the press that starts it has its own test. The
    // loop then runs so that the rows are in place before they are measured.
    presentation->isArrangingSections = true;
    loop.runUntilIdle();
    laid->root().update();
    const Rect title = laid->frameOf(ui::testing::text("Blue Train"));
    // The controls of the page shown; the other pages' rows stand transparent at the same height.
    double below = 0;
    for (const auto& m : laid->findAll(ui::testing::label("Controls and apps")))
        if (m.opacity() == 1) below = m.frame().maxY() + 4;
    // Guards the search above: with no opaque row found, the value would still be 0 and the drag
    // would go nowhere.
    ASSERT_GT(below, title.maxY());
    laid->down({ title.midX(), title.midY() });
    // Moves in steps of 20. The loop stops short of the goal, so one more move goes to the exact
    // point before the release.
    for (double y = title.midY(); y < below; y += 20) laid->drag({ title.midX(), y });
    laid->drag({ title.midX(), below });
    laid->up({ title.midX(), below });
    // The stored list still has the recent apps after the controls, though they have no row of
    // their own. The card must land behind both, or it would separate the pair.
    EXPECT_EQ(stored(2), (Sections { S::actions, S::recents, S::nowPlaying, S::widgets })) << "below the controls, which keep the recents";
    EXPECT_FALSE(v.draggingHomeSection.get());
}

// The three positions count the rows shown and not the four stored sections. The card is first, so
// moving later is its one action.
TEST_F(HomeSectionsOnScreenTest, ArrangingRowsNameThemselvesAndOfferTheirMoves) {
    auto laid = home();
    presentation->isArrangingSections = true;
    loop.runUntilIdle();
    laid->root().update();
    const auto tree = ui::accessibilityTree(laid->root());
    const auto* card = tree.find("Now Playing");
    ASSERT_TRUE(card) << tree.description();
    EXPECT_EQ(card->value, "Position 1 of 3");
    EXPECT_EQ(card->actionNames(), (std::vector<std::string> { "Move later" }));
    // Runs the action as an assistive client would. One place later among the rows means two in
    // the stored list, past the controls and the recent apps, just as with the drag.
    ASSERT_TRUE(card->perform("Move later"));
    EXPECT_EQ(stored(2), (Sections { S::actions, S::recents, S::nowPlaying, S::widgets }));
}

}
}  // namespace homesectionstests
}
