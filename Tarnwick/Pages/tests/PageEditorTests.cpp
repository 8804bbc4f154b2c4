/*
 * Checks the page editor and its two choosers, from unsaved choices to what the library stores.
 * Opening the editor on the presentation picks the page, a laid-out editor turns clicks into
 * drafts held there, and Save, Create or Return writes them to the model. Because the drafts live
 * in the presentation, an editor view can be thrown away and built again without losing them;
 * closing the editor drops them. Deletion takes its own path through a question and a later turn
 * of the loop.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Pages/IslandPageEditor.hpp"
#include "Tarnwick/Pages/IslandPagePickers.hpp"
#include "Tarnwick/Pages/tests/PagesViewFixture.hpp"

namespace tarnwick {
namespace {

using Section = IslandPageSection;
using ui::testing::label;
using ui::testing::text;

class PageEditor : public test::PagesViewFixture {
protected:
    // Each call makes a new editor over the same model and presentation, so nothing carries over
    // except what those two hold.
    IslandPageEditor editor() const { return IslandPageEditor { model, presentation }; }
    // Width and height are given in unscaled points and multiplied here. The loop runs before the
    // view is returned, so tests can read the drafts straight away.
    std::unique_ptr<ui::testing::LaidOutView> shown(double width = 600, double factor = 1) {
        auto view = show(ui::View(editor()), factor, ui::ProposedSize { width * factor, 230 * factor });
        loop.runUntilIdle();
        return view;
    }
    // The page must exist, since the result of the lookup is dereferenced unchecked.
    std::vector<Section> sectionsOf(std::int64_t page) const { return model->page(page)->sections; }
};

TEST_F(PageEditor, ANewPageIsNamedAfterItsIconUnlessTheNameIsTaken) {
    EXPECT_EQ(IslandPageEditor::suggestedName(*model, "star"), "Favorites");
    // When the icon's own name is taken or unknown, the number starts at the page count plus one:
    // four pages give Page 5.
    EXPECT_EQ(IslandPageEditor::suggestedName(*model, "briefcase"), "Page 5") << "Work is taken; four pages";
    EXPECT_EQ(IslandPageEditor::suggestedName(*model, "bolt"), "Page 5") << "not in the catalogue";
    // Only an exact match counts as taken, so the lower-case name leaves Page 5 free. Once a page
    // really has that name, the number moves on to 6.
    model->renamePage(5, "page 5", "music.note");
    EXPECT_EQ(IslandPageEditor::suggestedName(*model, "briefcase"), "Page 5") << "case matters";
    model->renamePage(5, "Page 5", "music.note");
    EXPECT_EQ(IslandPageEditor::suggestedName(*model, "briefcase"), "Page 6");
}

TEST_F(PageEditor, CreatingAPageStoresTheIconAndTheSectionsInTheOrderTheLibraryKeeps) {
    expand();
    presentation->openPageEditor(std::nullopt, false);
    auto view = shown();
    ASSERT_TRUE(view->find(text("Create")));
    EXPECT_TRUE(view->find(label("New page")));
    EXPECT_TRUE(view->find(text("Select a section."))) << "a new page starts without sections";
    // Return normally creates the page, but a page needs at least one section, so the editor stays
    // open.
    press(*view, ui::keyCode::returnKey);
    EXPECT_TRUE(presentation->isPageEditorOpen.get()) << "Return does nothing without a section";

    view->click(label("Favorites icon"));
    // The draft keeps the sections in the order they were clicked. Only storing the page sorts
    // them, which is why the draft and the saved page are compared with different lists below.
    for (const char* title : { "Recent Apps", "Widgets", "Actions" }) view->click(text(title));
    EXPECT_FALSE(view->find(text("Select a section.")));
    EXPECT_EQ(presentation->pageEditorDraftSymbol.get(), std::optional<std::string>("star")) << "the dock shows it at once";
    EXPECT_EQ(presentation->pageEditorDraftSections.get(),
              std::optional(std::vector<Section> { Section::recents, Section::widgets, Section::actions }));
    press(*view, ui::keyCode::returnKey);
    loop.runUntilIdle();
    const auto ids = model->pageIDs();
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(model->page(ids.back())->name, "Favorites");
    // Actions was clicked last but is stored first: it joins recents at the place where the pair
    // first appears.
    EXPECT_EQ(sectionsOf(ids.back()), (std::vector<Section> { Section::actions, Section::recents, Section::widgets }));
    EXPECT_EQ(presentation->expandedPage.get(), IslandExpandedPage(ids.back()));
    EXPECT_FALSE(presentation->isPageEditorOpen.get());
}

TEST_F(PageEditor, SavingAPageKeepsItsNameAndShowsHiddenMediaSwitchedOn) {
    expand();
    presentation->openPageEditor(IslandExpandedPage(5), false);
    {
        auto view = shown();
        EXPECT_TRUE(view->find(label("Page settings")));
        EXPECT_EQ(presentation->pageEditorDraftSections.get(), std::optional(std::vector<Section> { Section::nowPlaying }))
            << "Now Playing shows although nothing plays";
    }
    // Closing drops page 5's drafts, so page 4 starts from its own stored values.
    presentation->closePageEditor();
    presentation->openPageEditor(IslandExpandedPage(4), false);
    auto view = shown();
    view->click(label("Music icon"));
    view->click(text("Now Playing"));
    view->click(text("Save"));
    loop.runUntilIdle();
    // Only a new page is named after its icon. Work keeps its name even with the Music icon.
    EXPECT_EQ(model->page(4)->name, "Work");
    EXPECT_EQ(model->page(4)->symbol, "music.note");
    // The page already had widgets, and the newly chosen section is added behind it.
    EXPECT_EQ(sectionsOf(4), (std::vector<Section> { Section::widgets, Section::nowPlaying }));
    EXPECT_FALSE(presentation->isPageEditorOpen.get());
}

TEST_F(PageEditor, AnEditorBuiltAgainKeepsItsChoicesUntilTheEditorCloses) {
    presentation->openPageEditor(IslandExpandedPage(4), false);
    // The view is a temporary and is gone at the end of this statement, so the calendar choice can
    // survive only in the presentation.
    shown()->click(label("Calendar icon"));
    auto again = shown();
    EXPECT_EQ(presentation->pageEditorDraftSymbol.get(), std::optional<std::string>("calendar"));
    again->click(text("Save"));
    EXPECT_EQ(model->page(4)->symbol, "calendar") << "the rebuilt editor saves what was chosen before";

    presentation->openPageEditor(IslandExpandedPage(3), false);
    shown()->click(label("Web icon"));
    // The same steps as before with a close in between: the drafts now start again from the stored
    // symbol.
    presentation->closePageEditor();
    presentation->openPageEditor(IslandExpandedPage(3), false);
    shown();
    EXPECT_EQ(presentation->pageEditorDraftSymbol.get(), std::optional<std::string>("slider.horizontal.3")) << "closing discards";
}

TEST_F(PageEditor, EscapeClosesTheQuestionFirstThenTheEditor) {
    expand();
    // Passing true opens the editor with the delete question already asked.
    presentation->openPageEditor(IslandExpandedPage(4), true);
    auto view = shown();
    ASSERT_TRUE(presentation->isConfirmingPageDeletion.get());
    // Each press undoes one layer. The question takes the first Escape, and the editor closes only
    // with the second.
    press(*view, ui::keyCode::escape);
    EXPECT_FALSE(presentation->isConfirmingPageDeletion.get());
    EXPECT_TRUE(presentation->isPageEditorOpen.get());
    press(*view, ui::keyCode::escape);
    EXPECT_FALSE(presentation->isPageEditorOpen.get());
    EXPECT_EQ(model->page(4)->name, "Work") << "nothing stored";
}

TEST_F(PageEditor, AConfirmedDeletionRunsOnTheNextTurnAndARefusedOneChangesNothing) {
    expand();
    presentation->openPageEditor(IslandExpandedPage(4), true);
    // Called directly, without a view. It hides the question now and leaves the deletion to the
    // loop, so the page can still be found until the loop runs.
    editor().deleteConfirmed(4);
    EXPECT_FALSE(presentation->isConfirmingPageDeletion.get()) << "the question goes at once";
    EXPECT_TRUE(model->page(4)) << "the page waits for the next turn";
    loop.runUntilIdle();
    EXPECT_FALSE(model->page(4));
    EXPECT_FALSE(presentation->isPageEditorOpen.get());
    // The deleted page was the one being edited, so the island falls back to the default page.
    EXPECT_EQ(presentation->expandedPage.get(), IslandExpandedPage(model->defaultPageID()));

    IslandPageLibrary single = model->pageLibrary.get();
    // Pages 2, 3 and 5 are left at this point, and the cut keeps page 2.
    single.pages.resize(1);
    model->pageLibrary = single;
    presentation->openPageEditor(IslandExpandedPage(2), false);
    auto view = shown();
    const auto tree = ui::accessibilityTree(view->root());
    // Asserted, because the next line dereferences the result.
    ASSERT_TRUE(tree.find("Delete Page"));
    EXPECT_EQ(tree.find("Delete Page")->hint, "Keep at least one page");
    // The last page cannot be deleted. The refusal leaves the editor open as well as the page in
    // place.
    editor().deleteConfirmed(2);
    loop.runUntilIdle();
    EXPECT_TRUE(model->page(2));
    EXPECT_TRUE(presentation->isPageEditorOpen.get());
}

TEST_F(PageEditor, TheChoosersStandSideBySideFrom428PointsOfWidth) {
    // The limit applies to the width divided by the scale: 535 / 1.25 = 428 is wide, 534 / 1.25 =
    // 427.2 is not.
    EXPECT_TRUE(IslandPageEditor::isWide(535, 1.25));
    EXPECT_FALSE(IslandPageEditor::isWide(534, 1.25));
    EXPECT_TRUE(IslandPageEditor::isWide(428, 1));
    EXPECT_FALSE(IslandPageEditor::isWide(427.5, 1));
    presentation->openPageEditor(IslandExpandedPage(4), false);
    for (const double width : { 535.0, 534.0 }) {
        // The helper multiplies by the factor again, so the editor is laid out at exactly 535 or
        // 534.
        auto view = shown(width / 1.25, 1.25);
        const Rect web = view->frameOf(label("Web icon")), media = view->frameOf(text("Now Playing"));
        // Side by side, the sections begin to the right of the icons; otherwise they begin below
        // them.
        if (width == 535) EXPECT_GT(media.minX(), web.maxX());
        else EXPECT_GT(media.minY(), web.maxY());
    }
}

TEST_F(PageEditor, TheIconGridSelectsAndNamesItsIcons) {
    EXPECT_EQ(IslandPageIconRow::iconName("house"), std::optional<std::string>("Home"));
    // Icons outside the catalogue have no name, and the lookup is case-sensitive, so House fails
    // where house succeeds.
    EXPECT_EQ(IslandPageIconRow::iconName("bolt"), std::nullopt);
    EXPECT_EQ(IslandPageIconRow::iconName("House"), std::nullopt);
    for (const bool reduceMotion : { false, true }) {
        // Starts on a symbol the grid does not offer. The binding refers to this variable, so it
        // has to be declared before the view that uses it.
        std::string symbol = "bolt";
        auto env = island().with<ui::ReduceMotionKey>(reduceMotion);
        // Built by hand because the fixture's helper has no way to pass the reduced-motion
        // setting.
        auto view = std::make_unique<ui::testing::LaidOutView>(
            ui::View(IslandPageIconRow { ui::Binding<std::string>([&] { return symbol; }, [&](std::string s) { symbol = std::move(s); }) }),
            ui::ProposedSize {}, env, nullptr, &loop.main());
        EXPECT_EQ(view->size(), (Size { 116, 156 }));
        // Icons run from left to right and then down: General stands left of Home, and Work lies
        // in a row above Weather.
        EXPECT_LT(view->frameOf(label("General icon")).maxX(), view->frameOf(label("Home icon")).minX());
        EXPECT_LT(view->frameOf(label("Work icon")).maxY(), view->frameOf(label("Weather icon")).minY()) << "three to a row";
        view->click(label("Work icon"));
        EXPECT_EQ(symbol, "briefcase");
    }
}

TEST_F(PageEditor, TheContentListKeepsItsOrderAndSwitchesSectionsOnAtTheEnd) {
    std::vector<Section> sections { Section::widgets };
    // The picker reads and writes the local list through the binding, so no model or presentation
    // is involved.
    auto view = show(ui::View(IslandPageContentPicker {
                         ui::Binding<std::vector<Section>>([&] { return sections; }, [&](std::vector<Section> s) { sections = std::move(s); }),
                         IslandPageEditor::contentChoices() }),
                     1.25, ui::ProposedSize { 300, 300 });
    // One row and one gap make 40 points, which is 50 at this scale.
    EXPECT_EQ(view->frameOf(text("Recent Apps")).minY() - view->frameOf(text("Now Playing")).minY(), 40 * 1.25) << "rows of 36, 4 apart";
    // Switching a section on appends it to the list, and a click on one that is already on removes
    // it and leaves the others in order.
    view->click(text("Actions"));
    EXPECT_EQ(sections, (std::vector<Section> { Section::widgets, Section::actions }));
    view->click(text("Widgets"));
    EXPECT_EQ(sections, (std::vector<Section> { Section::actions }));
    EXPECT_LT(view->frameOf(text("Actions")).minY(), view->frameOf(text("Widgets")).minY()) << "the list never reorders";
}

}
}
