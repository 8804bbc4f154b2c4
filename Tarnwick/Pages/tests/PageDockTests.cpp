/*
 * Lays out the dock on the fixture's virtual loop, sends it clicks, drags, right clicks and keys,
 * and then reads the outcome from the shared model and presentation. The model holds the page
 * order, while the presentation holds the open page, the editor's drafts and the rearranging mode.
 * The dock redraws from both, so a test that changes them directly runs the loop before it looks
 * at the view or clicks again. Pure geometry is checked apart, through static functions that need
 * no view.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Pages/PageNavigationDock.hpp"
#include "Tarnwick/Pages/tests/PagesViewFixture.hpp"

namespace tarnwick {
namespace {

using ui::testing::label;
using ui::testing::symbol;

// The starter pages: Home (2), Controls (3), Work (4), Music (5); row i has its centre at (29, 29 + 45 i).
class PageDock : public test::PagesViewFixture {
protected:
    // The height holds five rows of 36 with four gaps of 9, plus 22 around them: the four pages
    // and the row for a new one. It stays in unscaled points; the factor reaches the dock through
    // the environment.
    std::unique_ptr<ui::testing::LaidOutView> dock(double factor = 1) {
        return show(ui::View(PageNavigationDock { .model = model, .presentation = presentation, .height = 22 + 36 * 5 + 9 * 4 }), factor);
    }
    // Rows repeat every 36 + 9 = 45 points. Pointer positions are in scaled points, so row(1,
    // 1.25) is (36.25, 92.5).
    static Point row(int i, double factor = 1) { return { 29 * factor, (29 + 45 * i) * factor }; }
    std::vector<std::int64_t> order() const { return model->pageIDs(); }
};

TEST_F(PageDock, RowsShowTitlesSymbolsAndTheEditorsDraftSymbol) {
    auto view = dock();
    EXPECT_TRUE(view->find(label("Controls")));
    EXPECT_TRUE(view->find(symbol("briefcase")));
    EXPECT_EQ(islandPageTitle(*model, 9), "Widgets") << "a page the model does not know";
    // The second argument tells whether the editor opens with its delete question showing.
    presentation->openPageEditor(IslandExpandedPage(4), false);
    presentation->pageEditorDraftSymbol = std::string("star");
    loop.runUntilIdle();
    // The star replaces the briefcase although nothing is saved: for the page being edited, the
    // draft wins over the stored symbol.
    EXPECT_TRUE(view->find(symbol("star")));
    EXPECT_FALSE(view->find(symbol("briefcase")));

    EXPECT_FALSE(view->find(label("New page")));
    // No page means the editor is making a new one, and only then does the dock show the extra
    // row.
    presentation->openPageEditor(std::nullopt, false);
    presentation->pageEditorDraftSymbol = std::string("globe");
    loop.runUntilIdle();
    ASSERT_TRUE(view->find(label("New page")));
    EXPECT_GT(view->frameOf(label("New page")).minY(), view->frameOf(label("Music")).minY()) << "below the pages";
    EXPECT_TRUE(view->find(symbol("globe")));
}

TEST_F(PageDock, AClickOpensThePageEntersACoveringPaneAndEditsWhileRearranging) {
    expand();
    auto view = dock();
    view->click(row(2));
    EXPECT_EQ(presentation->expandedPage.get(), IslandExpandedPage(4));

    // With the pane on top, a click still selects the page but also leaves a pending entry in the
    // presentation.
    presentation->openNotificationCenter();
    loop.runUntilIdle();
    view->click(row(3));
    EXPECT_EQ(presentation->expandedPage.get(), IslandExpandedPage(5));
    EXPECT_TRUE(presentation->pendingDetachedDockPaneEntry) << "the pane still covers the page";

    // While rearranging, the same click opens the editor on that row's page instead of showing the
    // page.
    presentation->beginPageEditing();
    loop.runUntilIdle();
    view->click(row(1));
    EXPECT_TRUE(presentation->isPageEditorOpen.get());
    EXPECT_EQ(presentation->editingPage.get(), IslandExpandedPage(3));
    EXPECT_EQ(order(), (std::vector<std::int64_t> { 2, 3, 4, 5 })) << "a click does not reorder";
}

TEST(PageDockGeometry, TheDraggedCentreStaysInTheRowsAndPicksTheNearestSlot) {
    struct Case {
        double y;
        double center;
        int slot;
    };
    // Four rows have centres from 29 to 29 + 3 * 45 = 164, so 400 is held at 164 and -40 at 29.
    // The slot is the nearest row: 51.5 lies (51.5 - 29) / 45 = 0.5 rows down and goes to slot 1,
    // while 51.4 stays just under half and keeps slot 0.
    for (const auto& c : { Case { 124, 124, 2 }, { 400, 164, 3 }, { -40, 29, 0 }, { 51.5, 51.5, 1 }, { 51.4, 51.4, 0 } }) {
        EXPECT_EQ(PageNavigationDock::clampedCenter(c.y, 4), c.center) << c.y;
        EXPECT_EQ(PageNavigationDock::targetSlot(PageNavigationDock::clampedCenter(c.y, 4), 4), c.slot) << c.y;
    }
}

TEST_F(PageDock, DraggingTheSecondRowFiftyPointsDownMovesItToTheThirdSlot) {
    for (const double f : { 1.0, 1.25 }) {
        // Both passes share one model, so the order the first pass left behind has to be undone.
        model->setPageOrder({ 2, 3, 4, 5 });
        presentation->beginPageEditing();
        loop.runUntilIdle();
        auto view = dock(f);
        view->down(row(1, f));
        // The row starts at 74, and 5 points of travel are still below the 6 that start a drag.
        view->drag({ 29 * f, (74 + 5) * f });
        EXPECT_EQ(order(), (std::vector<std::int64_t> { 2, 3, 4, 5 }));
        // The centre is now at 124, which is slot 2. Page 3 is taken out and put back at index 2,
        // giving 2, 4, 3, 5. The model changes during the drag, before the button is let go.
        view->drag({ 29 * f, 124 * f });
        EXPECT_EQ(order(), (std::vector<std::int64_t> { 2, 4, 3, 5 })) << f;
        view->drag({ 29 * f, 600 * f });
        EXPECT_EQ(order(), (std::vector<std::int64_t> { 2, 4, 5, 3 })) << "clamped to the last slot";
        view->up({ 29 * f, 600 * f });
        EXPECT_FALSE(presentation->isPageEditorOpen.get()) << "a drag never opens the editor";

        // Below 6 points it is a click: the editor opens on the row and nothing moves.
        view->down(row(0, f));
        // 3 across and 4 down make 5 points in a straight line, again short of a drag.
        view->drag({ (29 + 3) * f, (29 + 4) * f });
        view->up({ (29 + 3) * f, (29 + 4) * f });
        EXPECT_EQ(presentation->editingPage.get(), IslandExpandedPage(2)) << f;
        EXPECT_EQ(order(), (std::vector<std::int64_t> { 2, 4, 5, 3 }));
        // Leaves the mode so that the next pass can enter it afresh.
        presentation->endPageEditing();
        loop.runUntilIdle();
    }
}

TEST_F(PageDock, APressHeldForNearlyHalfASecondStartsRearrangingAndADragOutsideItDoesNothing) {
    expand();
    auto view = dock();
    view->down(row(2));
    // The two steps bracket the hold time: nothing at 0.44 s, the mode is on at 0.46 s.
    loop.advance(0.44);
    EXPECT_FALSE(presentation->isEditingPages.get());
    loop.advance(0.02);
    EXPECT_TRUE(presentation->isEditingPages.get());
    view->up(row(2));
    presentation->endPageEditing();
    loop.runUntilIdle();

    view->down(row(0));
    // 111 points of travel would lead to slot 2 while rearranging. Outside the mode the order
    // stays and the mode does not start.
    view->drag({ 29, 140 });
    view->up({ 29, 140 });
    EXPECT_EQ(order(), (std::vector<std::int64_t> { 2, 3, 4, 5 }));
    EXPECT_FALSE(presentation->isEditingPages.get());
}

TEST_F(PageDock, TheMenuDisablesWhatCannotBeDone) {
    auto view = dock();
    // The answer is queued first because the right click that follows opens the menu it is meant
    // for.
    sim.menus.answerNextPopUp({ { "Move Down" } });
    view->rightClick(row(0));
    loop.runUntilIdle();
    // Home is the first row and the default page, so moving it up and making it the default are
    // both disabled.
    EXPECT_EQ(lastMenu(), (std::vector<std::string> { "Edit Page…", "-Move Up", "Move Down", "-Use as Default Page", "|", "!Delete Page…" }));
    EXPECT_EQ(order(), (std::vector<std::int64_t> { 3, 2, 4, 5 }));
    // After the move the last row is still page 5, so here it is Move Down that is disabled.
    view->rightClick(row(3));
    EXPECT_EQ(lastMenu(), (std::vector<std::string> { "Edit Page…", "Move Up", "-Move Down", "Use as Default Page", "|", "!Delete Page…" }));

    sim.menus.answerNextPopUp({ { "Delete Page…" } });
    view->rightClick(row(2));
    loop.runUntilIdle();
    EXPECT_EQ(presentation->editingPage.get(), IslandExpandedPage(4));
    EXPECT_TRUE(presentation->isConfirmingPageDeletion.get()) << "the deletion is asked at once";

    IslandPageLibrary single = model->pageLibrary.get();
    // Keeps page 3, which came first when Home moved down. The changed copy is then assigned back
    // as a whole.
    single.pages.resize(1);
    model->pageLibrary = single;
    presentation->closePageEditor();
    loop.runUntilIdle();
    view->rightClick(row(0));
    EXPECT_EQ(lastMenu().back(), "-!Delete Page…") << "the only page stays";
}

TEST_F(PageDock, EscapeLeavesTheNewPagesEditorOrEndsTheMode) {
    expand();
    auto view = dock();
    presentation->openPageEditor(std::nullopt, false);
    loop.runUntilIdle();
    // Leaving the editor of a new page shows the default page, as there is no edited page to
    // return to.
    press(*view, ui::keyCode::escape);
    EXPECT_FALSE(presentation->isPageEditorOpen.get());
    EXPECT_EQ(presentation->expandedPage.get(), IslandExpandedPage(model->defaultPageID()));

    presentation->beginPageEditing();
    presentation->openPageEditor(IslandExpandedPage(3), false);
    loop.runUntilIdle();
    // While rearranging, a single Escape closes the editor and ends the mode together.
    press(*view, ui::keyCode::escape);
    EXPECT_FALSE(presentation->isPageEditorOpen.get());
    EXPECT_FALSE(presentation->isEditingPages.get());
}

TEST_F(PageDock, ADraggedPageThatLeavesTheLibraryEndsTheDragAndAHiddenDockForgetsItsActivity) {
    presentation->beginPageEditing();
    loop.runUntilIdle();
    auto view = dock();
    view->down(row(2));
    // 11 points are enough to start the drag, but 130 is still nearest to slot 2, so the order has
    // not changed when the page is deleted.
    view->drag({ 29, 130 });
    loop.runUntilIdle();
    EXPECT_EQ(view->findAll(symbol("briefcase")).size(), 2u) << "the row and its floating copy";
    model->deletePage(4);
    loop.runUntilIdle();
    EXPECT_TRUE(view->findAll(symbol("briefcase")).empty());
    // A live drag would take the row to the first slot here. The drag ended with its page, so the
    // remaining moves change nothing.
    view->drag({ 29, 30 });
    view->up({ 29, 30 });
    EXPECT_EQ(order(), (std::vector<std::int64_t> { 2, 3, 5 }));

    presentation->pageDockActivity.isActive = true;
    presentation->pageDockActivity.isHoldingPress = true;
    // Replacing the content takes the dock out of the view tree. It must clear both flags on its
    // way out, or the presentation would go on seeing a press that nobody can end.
    view->root().setContent(ui::View());
    loop.runUntilIdle();
    EXPECT_FALSE(presentation->pageDockActivity.isActive.get());
    EXPECT_FALSE(presentation->pageDockActivity.isHoldingPress);
}

}
}
