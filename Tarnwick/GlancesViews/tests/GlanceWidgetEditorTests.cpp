// The widget editor: the pane that hosts the ledger and the inspector, the inspector's sizes, options and
// Remove, the add picker, and the option chips with their popovers (laid out on their own, as the harness
// presents no child panels).
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/GlancesViews/GlanceLedgerView.hpp"
#include "Tarnwick/GlancesViews/GlanceWidgetAddPicker.hpp"
#include "Tarnwick/GlancesViews/GlanceWidgetInspector.hpp"
#include "Tarnwick/GlancesViews/GlanceWidgetOptionChips.hpp"
#include "Tarnwick/GlancesViews/HomeWidgetPaneView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;
using Page = GlanceLayout::Page;
using Module = GlanceModule;

// Derives the geometry from a simulated 1512 by 982 built-in display with a 200 by 38 notch, so
// measured positions do not depend on the screens of the machine running the tests.
NotchGeometry editorTestGeometry() {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    return NotchGeometry(&screen);
}

// The first page uses 1 + 2 = 3 columns and the second 1 + 1 = 2, so both have a column to spare;
// tests that need a full page set their own layout of 4.
const std::vector<Page> editorPages { { { Module::clock, 1 }, { Module::weather, 2 } }, { { Module::timer, 1 }, { Module::battery, 1 } } };

// The Sim machine and a model whose home page (2) is shown, holding two widget pages.
struct WidgetEditorFixture : ::testing::Test {
    // Members are built in the order declared and destroyed in reverse. The loop has to come
    // before the machine that is constructed with it, and the model before the presentation that
    // is constructed from it.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, editorTestGeometry());

    // Page 2 is made the shown page because the editor ignores actions for a page that is not
    // shown. Stacking is switched off explicitly so that the tests start from the carousel, which
    // is the state in which a carousel frame is reported.
    WidgetEditorFixture() {
        presentation->expandedPage = IslandExpandedPage(2);
        model->setGlanceLayout(editorPages, 2);
        model->setWidgetsStacked(false, 2);
    }
    // The body of a destructor runs before the members are destroyed, so the defaults are
    // synchronized while the loop and the simulated machine still exist.
    ~WidgetEditorFixture() override { (void)UserDefaults::standard().synchronize(); }

    static ui::Environment env(double factor = 1) { return ui::Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }); }
    // Takes the width unscaled and multiplies it here, so the default 660 becomes 825 at factor
    // 1.25. The height is left open for the view to choose. The loop is settled before returning,
    // so callers see the state after work triggered by appearing has run.
    std::unique_ptr<LaidOutView> laidOut(ui::View v, double width = 660, double factor = 1) {
        auto out = std::make_unique<LaidOutView>(std::move(v), ui::ProposedSize { width * factor, std::nullopt }, env(factor), nullptr, &loop.main());
        settle();
        return out;
    }
    // The first drain runs what is already queued, the step of virtual time lets delayed work come
    // due, and the last drain runs whatever that work queued in turn. Assertions made without this
    // step could read a state halfway through an update.
    void settle() {
        loop.runUntilIdle();
        loop.advance(1);
        loop.runUntilIdle();
    }
    // Reads page 2 whichever page is shown, and returns a copy, so a value saved before an action
    // stays as it was and can be compared with a later call.
    std::vector<Page> pages() const { return model->glanceLayoutForPage(2).pages; }
    // Drops the spans and keeps the page structure: the fixture's layout becomes { clock, weather
    // } and { timer, battery }.
    std::vector<std::vector<Module>> modules() const {
        std::vector<std::vector<Module>> out;
        for (const auto& p : pages()) {
            out.emplace_back();
            for (const auto& e : p) out.back().push_back(e.module);
        }
        return out;
    }
    // The inspector is tied to page 2 even when a test shows another page, which is how the tests
    // reach the case where its page is not the one shown.
    GlanceWidgetInspector inspector() const { return { .model = model, .presentation = presentation, .page = 2 }; }
    HomeWidgetPaneView pane(std::int64_t page = 2) const { return { model, presentation, page }; }
    // The selection is written after the editing flag, so the module passed in, or none, is the
    // last value set.
    void edit(std::optional<Module> selected) {
        presentation->isEditingGlanceLayout = true;
        presentation->editingGlanceModule = selected;
    }
};

// ---- The pane ----

// Panes shown while `shown` holds.
struct PaneToggle : ObservableObject {
    // Constructed with its owner so that a change is announced through the toggle, which the view
    // below observes.
    Published<bool> shown { this, true };
};
struct TogglingPanes {
    std::shared_ptr<PaneToggle> toggle;
    ui::Views panes;
    // When the flag turns false the stack is rebuilt with no children, which makes the panes
    // disappear while the surrounding view stays laid out. Observing the toggle is what ties the
    // rebuild to the flag.
    ui::View body(const ui::Environment&) const { return ui::View(ui::VStack(0, toggle->shown.get() ? panes : ui::Views {})).observe(*toggle); }
};

// A pane at a fixed height, as the home sections give it: the ledger plus 4, plus the inspector's room.
ui::View sized(HomeWidgetPaneView pane, double height, double f) { return ui::View(std::move(pane)).frame(ui::height(height * f), ui::Alignment::top); }

// Runs the four combinations of scale factor and stacking, each first at rest and then while
// editing. The pin opens the island before anything is laid out.
TEST_F(WidgetEditorFixture, PaneLedgerPaddingAndInspectorMetricsAtBothFactors) {
    presentation->togglePin();
    for (const double f : { 1.0, 1.25 })
        for (const bool stacked : { false, true }) {
            // The presentation is shared by all passes and the previous one ended in editing, so
            // both flags are set again before the pane is laid out.
            model->setWidgetsStacked(stacked, 2);
            presentation->isEditingGlanceLayout = false;
            auto view = laidOut(sized(pane(), 400, f), 660, f);
            if (!stacked) {
                ASSERT_TRUE(presentation->glanceCarouselFrame) << f;
                // The ledger's side inset is 16 at rest and 4 while editing, each times the
                // factor: at 1.25 that is 20 and then 5.
                EXPECT_NEAR(presentation->glanceCarouselFrame->minX(), 16 * f, 0.01) << "at rest, factor " << f;
            }
            EXPECT_FALSE(view->find(identifier("glance-widget-inspector")));
            presentation->isEditingGlanceLayout = true;
            settle();
            const Rect inspector = view->frameOf(identifier("glance-widget-inspector"));
            // The height depends on stacking: 36 beside a carousel and 30 below a stack, so 45 and
            // 37.5 at factor 1.25.
            EXPECT_NEAR(inspector.height(), (stacked ? 30 : 36) * f, 0.01) << f << stacked;
            // The ledger on its own, as the pane proposes it: its width less the editing padding.
            GlanceLedgerView alone;
            alone.model = model;
            alone.presentation = presentation;
            alone.isEditing = true;
            // Proposes 652 at factor 1, which is the pane's 660 less the 4 on each side. Another
            // width could change the ledger's height and with it the bottom edge computed next.
            const LaidOutView ledgerAlone(ui::View(alone), ui::ProposedSize { (660 - 8) * f, std::nullopt }, env(f), nullptr, &loop.main());
            // Converts the height measured separately into the pane's coordinates: the ledger
            // starts 2 below the pane's top, times the factor.
            const double ledgerBottom = 2 * f + ledgerAlone.size().height;
            EXPECT_NEAR(inspector.minY() - ledgerBottom, (stacked ? 30 : 26) * f, 0.01) << f << stacked;
            // Clear of what the ledger draws below its frame while editing (an empty stacked page's zone
            // reaches 10 further), and within the room the home sections give.
            EXPECT_GE(inspector.minY() - ledgerBottom, (16 + (stacked ? 10 : 0)) * f) << f << stacked;
            // Worked at factor 1, measured from the ledger's bottom: for a carousel 26 + 36 + 2 =
            // 64 against a room of 16 + 70 + 4 = 90, and stacked 30 + 30 + 2 = 62 against 16 + 52
            // + 4 = 72.
            EXPECT_LE(inspector.maxY() + 2 * f, ledgerBottom + 16 * f + (stacked ? 52 : 70) * f + 4 * f) << f << stacked;
            EXPECT_NEAR(inspector.minX(), 6 * f, 0.01);
            if (!stacked) {
                ASSERT_TRUE(presentation->glanceCarouselFrame);
                EXPECT_NEAR(presentation->glanceCarouselFrame->minX(), 4 * f, 0.01) << "editing, factor " << f;
                // Ties the two measurements together: the frame reported from inside the pane ends
                // where the ledger laid out on its own says it should.
                EXPECT_NEAR(presentation->glanceCarouselFrame->maxY(), ledgerBottom, 0.01) << f;
            } else {
                EXPECT_FALSE(presentation->glanceCarouselFrame) << "no frame while stacked";
            }
        }
}

// Both panes share one presentation, so a pane of page 1 that did not check the shown page would
// put page 2 into editing.
TEST_F(WidgetEditorFixture, BeginEditingActsOnlyForThePageShown) {
    HomeWidgetPaneView other = pane(1);
    other.beginEditing();
    EXPECT_FALSE(presentation->isEditingGlanceLayout.get()) << "the pane of a page not shown";
    pane().beginEditing();
    EXPECT_TRUE(presentation->isEditingGlanceLayout.get());
    EXPECT_TRUE(presentation->editingGlanceModule.get()) << "a widget is selected as editing starts";
}

TEST_F(WidgetEditorFixture, TheFrameProbeFollowsAppearanceStackingPagesAndDisappearance) {
    presentation->togglePin();
    model->setWidgetsStacked(false, 2);
    // The pane of page 2 and, below it, the pane of page 1 (stacked by default), both on screen.
    auto toggle = std::make_shared<PaneToggle>();
    // Both panes could write the same carousel frame, as there is one per presentation. Placing
    // them one above the other in slots of 200 makes it possible to tell from the coordinates
    // which one wrote it.
    auto view = laidOut(TogglingPanes { toggle, { sized(pane(2), 200, 1), sized(pane(1), 200, 1) } });
    ASSERT_TRUE(presentation->glanceCarouselFrame) << "on appear";
    const Rect first = *presentation->glanceCarouselFrame;
    // The pane of page 2 fills 0 to 200 and the other starts at 200, so a bottom edge within 200
    // can come from the first pane but not the second. The extra 0.01 absorbs rounding.
    EXPECT_LT(first.maxY(), 200.01) << "the frame of the pane shown, not of the other";

    model->setWidgetsStacked(true, 2);
    settle();
    EXPECT_FALSE(presentation->glanceCarouselFrame) << "stacked";
    // Unstacking has to bring the frame back by itself: neither the shown page nor the pane's
    // presence changes here, so a probe that reacted to those two alone would leave it empty.
    model->setWidgetsStacked(false, 2);
    settle();
    ASSERT_TRUE(presentation->glanceCarouselFrame) << "back to the carousel without a page change";
    EXPECT_EQ(*presentation->glanceCarouselFrame, first);

    // The other page's widgets are stacked: after the switch nothing is reported.
    presentation->expandedPage = IslandExpandedPage(1);
    settle();
    EXPECT_FALSE(presentation->glanceCarouselFrame);
    presentation->expandedPage = IslandExpandedPage(2);
    settle();
    ASSERT_TRUE(presentation->glanceCarouselFrame) << "on the page change back";
    EXPECT_EQ(*presentation->glanceCarouselFrame, first);
    // The pane goes away while its page is still the one shown and still a carousel, so the frame
    // has to be cleared by the disappearance itself, or a stale one would remain.
    toggle->shown = false;
    settle();
    EXPECT_FALSE(presentation->glanceCarouselFrame) << "on disappear";
}

TEST_F(WidgetEditorFixture, TheFrameProbeWritesTheNewFrameOnALayoutChange) {
    presentation->togglePin();
    auto view = laidOut(sized(pane(), 200, 1));
    ASSERT_TRUE(presentation->glanceCarouselFrame);
    const double atRest = presentation->glanceCarouselFrame->width();
    presentation->isEditingGlanceLayout = true;
    settle();
    ASSERT_TRUE(presentation->glanceCarouselFrame);
    // The inset falls from 16 to 4 on both sides, so at a pane width of 660 the ledger grows from
    // 628 to 652.
    EXPECT_NEAR(presentation->glanceCarouselFrame->width(), atRest + 24, 0.01) << "the ledger widens by 12 on each side";
}

TEST_F(WidgetEditorFixture, TheBackdropTakesTheReadingAndMovesOnlyWhileOpenOnThisPage) {
    // Builds a new pane for every call, so each expectation reads the presentation and the weather
    // as they are at that moment.
    auto backdrop = [&](std::int64_t page) { return pane(page).backdrop(); };
    EXPECT_FALSE(backdrop(2).weatherCode) << "no reading: no code";
    EXPECT_TRUE(backdrop(2).isDay) << "no reading: daylight";
    EXPECT_FALSE(backdrop(2).isActive) << "the island is not open";
    presentation->togglePin();
    ASSERT_TRUE(presentation->isExpanded());
    EXPECT_TRUE(backdrop(2).isActive);
    EXPECT_FALSE(backdrop(1).isActive) << "another page's pane";
    // The code and the night flag both differ from what the backdrop gave without a reading, so
    // neither expectation below could pass on the fallback values.
    WeatherGlanceService::Reading rain;
    rain.weatherCode = 61;
    rain.isDay = false;
    model->weather->reading = rain;
    EXPECT_EQ(backdrop(2).weatherCode, std::optional<std::int64_t>(61));
    EXPECT_FALSE(backdrop(2).isDay);
}

// ---- The inspector ----

std::vector<std::string> sizeLabels(const ui::AccessibilityNode& node) {
    std::vector<std::string> out;
    // A std::function is used because the walk calls itself, which a lambda held in an auto
    // variable cannot do by name.
    const std::function<void(const ui::AccessibilityNode&)> walk = [&](const ui::AccessibilityNode& n) {
        // Matching on " wide" picks the size buttons out of the whole tree. They are collected
        // depth first, so comparing the result with a list also checks their order, and the
        // selected one carries " *", as in "2 columns wide *".
        if (n.label.find(" wide") != std::string::npos)
            out.push_back(n.label + (n.traits.contains(ui::AccessibilityTraits::isSelected()) ? " *" : ""));
        for (const auto& c : n.children) walk(c);
    };
    walk(node);
    return out;
}

TEST_F(WidgetEditorFixture, TheHintShowsWithoutASelectionOnThisPage) {
    const struct {
        const char* what;
        std::int64_t shownPage;
        std::optional<Module> selected;
    } cases[] = { { "no selection", 2, std::nullopt }, { "a widget the page lacks", 2, Module::reminders }, { "another page shown", 1, Module::clock } };
    // The inspector belongs to page 2 in each case. In the last one the selected clock is on page
    // 2, so it is the shown page alone that turns the selection into the hint.
    for (const auto& c : cases) {
        presentation->expandedPage = IslandExpandedPage(c.shownPage);
        presentation->editingGlanceModule = c.selected;
        auto view = laidOut(inspector().frame(ui::height(36)), 700);
        EXPECT_TRUE(view->find(text("Select a widget to edit"))) << c.what;
        EXPECT_FALSE(view->find(text("Remove"))) << c.what;
        EXPECT_FALSE(view->find(text("Size"))) << c.what;
    }
}

TEST_F(WidgetEditorFixture, SizeButtonsPerModuleWithLabelsHelpAndTheSelectedOne) {
    const struct {
        Module module;
        int span;
        std::vector<std::string> labels;
    } cases[] = {
        { Module::clock, 2, { "1 column wide", "2 columns wide *", "3 columns wide" } },
        { Module::battery, 2, { "1 column wide", "2 columns wide *" } },
        { Module::volume, 1, { "1 column wide *", "2 columns wide" } },
        { Module::brightness, 3, { "1 column wide", "2 columns wide *" } },  // stored 3, clamped to 2
        { Module::reminders, 3, { "1 column wide", "2 columns wide", "3 columns wide *" } },
    };
    for (const auto& c : cases) {
        // The widget is alone on its page, so its span can be set to any listed value without
        // another widget competing for columns. The star in the expected labels follows the span
        // after clamping: brightness stored as 3 marks "2 columns wide".
        model->setGlanceLayout({ { { c.module, c.span } } }, 2);
        presentation->editingGlanceModule = c.module;
        auto view = laidOut(inspector().frame(ui::height(36)), 900);
        EXPECT_EQ(sizeLabels(ui::accessibilityTree(view->root())), c.labels) << moduleTitle(c.module);
        EXPECT_TRUE(view->find(text("Size")));
        const auto labels = GlanceWidgetInspector::spanOptions(c.module);
        // Checks the visible captions against the options the inspector itself offers, while the
        // list above fixes the accessibility labels.
        for (int s : labels) EXPECT_TRUE(view->find(text(GlanceLayout::cellCountLabel(s)))) << s;
    }
    model->setGlanceLayout({ { { Module::clock, 2 } } }, 2);
    presentation->editingGlanceModule = Module::clock;
    auto view = laidOut(inspector().frame(ui::height(36)), 900);
    const auto tree = ui::accessibilityTree(view->root());
    // The help text of a button is looked up as the accessibility hint of its node, so the whole
    // tree is searched for each sentence.
    for (const char* help : { "Make Clock 1 column wide", "Make Clock 2 columns wide", "Make Clock 3 columns wide" }) {
        bool found = false;
        const std::function<void(const ui::AccessibilityNode&)> walk = [&](const ui::AccessibilityNode& n) {
            found = found || n.hint == help;
            for (const auto& ch : n.children) walk(ch);
        };
        walk(tree);
        EXPECT_TRUE(found) << help;
    }
    EXPECT_EQ(spanSizeLabel(1), "1 column wide");
    // A span past the largest size is labelled as the largest: 7 gives the same words as 3.
    EXPECT_EQ(spanSizeLabel(7), "3 columns wide");
    EXPECT_TRUE(tree.find("Remove Clock"));
}

TEST_F(WidgetEditorFixture, OptionChipsByModuleAndNoneDuringPractice) {
    const struct {
        Module module;
        int span;
        std::vector<std::string> chips;
    } cases[] = {
        { Module::weather, 1, { "Weather settings" } },
        { Module::today, 1, { "Choose calendar face" } },
        { Module::today, 2, {} },
        { Module::today, 3, {} },
        { Module::timer, 1, { "Timer preset 1, 5 minutes", "Timer preset 2, 10 minutes", "Timer preset 3, 25 minutes", "Timer preset 4, 45 minutes" } },
        { Module::shortcuts, 2, { "Choose shortcuts" } },
        { Module::reminders, 2, { "Choose a Reminders list" } },
        { Module::clock, 1, {} },
    };
    // Each case is checked against this whole list, so a chip that belongs to another module is
    // caught as well as a missing one. One timer chip stands for the four here; the loop over the
    // case's own chips covers the rest.
    const std::vector<std::string> every { "Weather settings", "Choose calendar face", "Timer preset 1, 5 minutes", "Choose shortcuts",
                                           "Choose a Reminders list" };
    for (const bool practising : { false, true }) {
        // Practice is switched on for the second pass and not cleared again, so the pass without
        // it has to come first.
        if (practising) model->practice = IslandPracticeSession {};
        for (const auto& c : cases) {
            model->setGlanceLayout({ { { c.module, c.span } } }, 2);
            presentation->editingGlanceModule = c.module;
            auto view = laidOut(inspector().frame(ui::height(36)), 1000);
            const auto tree = ui::accessibilityTree(view->root());
            for (const auto& chip : every) {
                // The span matters as well as the module: the calendar face chip is expected for
                // Today at span 1, while at spans 2 and 3 the list is empty and the five chips
                // must all be absent.
                const bool expected = !practising && std::ranges::find(c.chips, chip) != c.chips.end();
                EXPECT_EQ(view->find(label(chip)).has_value(), expected) << moduleTitle(c.module) << " " << c.span << " " << chip << " practice " << practising;
            }
            for (const auto& chip : c.chips)
                if (!practising) EXPECT_TRUE(view->find(label(chip))) << chip;
            EXPECT_TRUE(tree.find("Remove " + std::string(moduleTitle(c.module)))) << "Remove stays";
            EXPECT_FALSE(sizeLabels(tree).empty()) << "sizes stay";
        }
    }
}

// Selection moves to the entry after the removed one, and to the one before when the last is
// removed. With clock, weather, timer: removing weather selects timer, removing timer selects
// weather.
TEST_F(WidgetEditorFixture, RemoveSelectsTheNextThePreviousOrNothing) {
    const struct {
        std::vector<Page> pages;
        Module removed;
        std::optional<Module> next;
    } cases[] = {
        { { { { Module::clock, 1 }, { Module::weather, 1 }, { Module::timer, 1 } } }, Module::weather, Module::timer },
        { { { { Module::clock, 1 }, { Module::weather, 1 }, { Module::timer, 1 } } }, Module::timer, Module::weather },
        { { { { Module::clock, 1 } } }, Module::clock, std::nullopt },
        // Across pages: the next entry is the first of the following page.
        { { { { Module::clock, 3 } }, { { Module::vitals, 1 } } }, Module::clock, Module::vitals },
    };
    for (const auto& c : cases) {
        // Ends the editing left over from the previous case before its layout is replaced, so that
        // each case begins an edit of its own.
        presentation->isEditingGlanceLayout = false;
        model->setGlanceLayout(c.pages, 2);
        edit(c.removed);
        auto view = laidOut(inspector().frame(ui::height(36)), 900);
        ASSERT_TRUE(view->click(label("Remove " + std::string(moduleTitle(c.removed)))));
        settle();
        EXPECT_FALSE(GlanceLayout::location(c.removed, pages())) << moduleTitle(c.removed);
        EXPECT_EQ(presentation->editingGlanceModule.get(), c.next) << moduleTitle(c.removed);
        // The expected carousel page is looked up in the layout after the removal, so it holds
        // whatever became of a page whose only widget was removed.
        if (!c.next) EXPECT_TRUE(view->find(text("Select a widget to edit"))) << "the hint comes back";
        else EXPECT_EQ(presentation->glanceCarouselPage.get(), *GlanceLayout::pageIndex(*c.next, pages()));
    }
}

TEST_F(WidgetEditorFixture, AResizeThatMovesTheWidgetKeepsItSelectedAndTurnsTheCarousel) {
    // Spans of 1 + 2 + 1 fill the four columns of a page. Widening the timer to 3 would need six,
    // so it has to leave the page.
    model->setGlanceLayout({ { { Module::clock, 1 }, { Module::weather, 2 }, { Module::timer, 1 } } }, 2);
    edit(Module::timer);
    auto view = laidOut(inspector().frame(ui::height(36)), 900);
    ASSERT_TRUE(view->click(label("3 columns wide")));
    settle();
    const auto at = GlanceLayout::location(Module::timer, pages());
    ASSERT_TRUE(at);
    // Page indexes start at 0, so 1 is the second widget page, created by the move.
    EXPECT_EQ(at->page, 1) << "no room left for three columns beside the others";
    EXPECT_EQ(pages()[at->page][at->index].span, 3);
    EXPECT_EQ(presentation->editingGlanceModule.get(), Module::timer);
    EXPECT_EQ(presentation->glanceCarouselPage.get(), 1);
}

TEST_F(WidgetEditorFixture, InspectorActionsDoNothingAfterAPageSwitch) {
    edit(Module::clock);
    // Keeps an inspector from before the switch and calls its actions directly, as a control still
    // on screen during the change could. Each action has to check the shown page when it runs, not
    // when the inspector was made.
    auto held = inspector();
    auto view = laidOut(held.frame(ui::height(36)), 900);
    presentation->expandedPage = IslandExpandedPage(1);
    const auto before = pages();
    held.resize(Module::clock, 3);
    held.remove(Module::clock);
    held.selectModule(Module::weather);
    EXPECT_EQ(pages(), before);
    // Rules out the refused selection and nothing more, leaving open what the page switch itself
    // does to the previous one.
    EXPECT_NE(presentation->editingGlanceModule.get(), std::optional(Module::weather));
}

// ---- The add picker ----

GlanceWidgetAddPicker addPicker(const WidgetEditorFixture& f, int* added) {
    // The counter is captured as a pointer, so the caller's variable has to outlive the picker and
    // the views made from it. It counts how often an add was reported as done.
    return { .model = f.model, .presentation = f.presentation, .page = 2, .onAdd = [added] { ++*added; } };
}

TEST_F(WidgetEditorFixture, TheAddPickerOffersWhatThePageLacksInOrder) {
    model->setGlanceLayout({ { { Module::clock, 1 }, { Module::weather, 1 }, { Module::timer, 1 } } }, 2);
    int added = 0;
    // Comparing the whole vector fixes the order too: the 13 kinds that can be added, less the
    // three on the page, leave these ten.
    EXPECT_EQ(addPicker(*this, &added).availableModules(),
              (std::vector { Module::today, Module::teams, Module::vitals, Module::nowPlaying, Module::battery, Module::volume, Module::brightness,
                             Module::shortcuts, Module::clipboard, Module::reminders }));
    auto view = laidOut(addPicker(*this, &added), 400);
    // The picker keeps its own width although 400 is proposed: three columns of 78 and two gaps of
    // 10 make 254, and the remaining 32 lies at the sides.
    EXPECT_EQ(view->size().width, 286);
    const auto tree = ui::accessibilityTree(view->root());
    for (Module never : { Module::nextMeeting, Module::homeKit, Module::tvRemote })
        EXPECT_FALSE(tree.find("Add " + std::string(moduleTitle(never)))) << moduleTitle(never);
    const auto* today = tree.find("Add Today");
    ASSERT_TRUE(today);
    EXPECT_EQ(today->value, "Available");
    EXPECT_EQ(today->hint, "Add Today");
    // Three columns of 78 with gaps of 10.
    const Rect first = view->frameOf(label("Add Today")), second = view->frameOf(label("Add Teams")), fourth = view->frameOf(label("Add Now Playing"));
    // A column and its gap make 78 + 10 = 88. Now Playing is the fourth tile, so it starts the
    // second row, directly under the first tile and 88 lower.
    EXPECT_NEAR(second.minX() - first.minX(), 88, 0.01);
    EXPECT_NEAR(fourth.minX(), first.minX(), 0.01);
    EXPECT_NEAR(fourth.minY() - first.minY(), 88, 0.01);
    EXPECT_FALSE(view->find(text("All widgets added")));
}

TEST_F(WidgetEditorFixture, TheAddPickerShowsItsEmptyStateWhenEveryKindIsOnThePage) {
    std::vector<GlanceEntry> all;
    for (Module m : addableGlanceModules()) all.push_back({ m, 1 });
    // Guards the setup: when a kind is added or taken away this count has to be changed with it,
    // and so does the expected order in the test above.
    ASSERT_EQ(all.size(), 13u);
    // Thirteen kinds at one column each need several widget pages of four columns, so the empty
    // state depends on the picker looking at all of them and not just at one.
    model->setGlanceLayout(GlanceLayout::paginated(all), 2);
    int added = 0;
    auto view = laidOut(addPicker(*this, &added), 400);
    EXPECT_TRUE(view->find(text("All widgets added")));
    EXPECT_FALSE(ui::accessibilityTree(view->root()).find("Add Clock"));
}

TEST_F(WidgetEditorFixture, AddingToAFullPageMakesANewPageSelectsItAndTurnsTheCarousel) {
    // The result has to be the same whether or not the layout is already being edited when the
    // widget is added.
    for (const bool editing : { false, true }) {
        presentation->isEditingGlanceLayout = false;
        // Spans of 2 + 2 use the four columns, so even a widget one column wide has to open a
        // second page.
        model->setGlanceLayout({ { { Module::clock, 2 }, { Module::weather, 2 } } }, 2);
        if (editing) presentation->isEditingGlanceLayout = true;
        // Puts the carousel on the first page, so that finding it on page 1 afterwards shows that
        // the add turned it.
        presentation->glanceCarouselPage = 0;
        int added = 0;
        auto view = laidOut(addPicker(*this, &added), 400);
        ASSERT_TRUE(view->click(label("Add System Vitals")));
        settle();
        EXPECT_EQ(modules()[1], std::vector { Module::vitals }) << editing;
        EXPECT_EQ(pages()[1][0].span, 1);
        EXPECT_EQ(presentation->editingGlanceModule.get(), Module::vitals);
        EXPECT_EQ(presentation->glanceCarouselPage.get(), 1);
        EXPECT_EQ(added, 1);
        EXPECT_FALSE(view->find(label("Add System Vitals"))) << "the added kind leaves the grid";
    }
}

TEST_F(WidgetEditorFixture, AnAddAfterAPageSwitchOrOfAKindNotOfferedDoesNothing) {
    int added = 0;
    const GlanceWidgetAddPicker held = addPicker(*this, &added);
    const auto before = pages();
    // Calls add directly because these kinds have no tile to click: the clock is already on the
    // page and the other two are not offered.
    for (Module stale : { Module::clock, Module::homeKit, Module::nextMeeting }) held.add(stale);
    EXPECT_EQ(pages(), before) << "a kind the page holds stays, one never offered is not added";
    presentation->expandedPage = IslandExpandedPage(1);
    held.add(Module::vitals);
    EXPECT_EQ(model->glanceLayoutForPage(2).pages, before);
    // The callback belongs to a completed add, so refused ones must not report anything, neither
    // for the kind nor for the page.
    EXPECT_EQ(added, 0);
    EXPECT_FALSE(presentation->editingGlanceModule.get());
}

TEST_F(WidgetEditorFixture, HoveringATileBrightensAndScalesIt) {
    int added = 0;
    auto view = laidOut(addPicker(*this, &added), 400);
    const Rect tile = view->frameOf(label("Add Today"));
    // Looks the symbol up again on every call and reads the colour it has now, so the same lambda
    // serves before, during and after the hover.
    const auto alpha = [&] { return view->get(symbol(std::string(systemImage(Module::today)))).color()->rgba.alpha; };
    const double resting = alpha();
    view->move(tile.center());
    settle();
    // Compares the ratio between the two opacities, 0.92 / 0.72 or about 1.28, so the check does
    // not depend on any opacity the base colour brings along.
    EXPECT_NEAR(alpha(), resting * 0.92 / 0.72, 0.01) << "brighter";
    // Leaves by the corner, 10 to the left of and above the first tile, where there is no
    // neighbouring tile to enter.
    view->move({ tile.minX() - 10, tile.minY() - 10 });
    settle();
    EXPECT_NEAR(alpha(), resting, 0.01);
}

// ---- The option chips ----

struct ShortcutChipFixture : WidgetEditorFixture {
    // A member of the derived fixture is built after the simulated machine and destroyed before
    // it. The chips below hold a plain pointer to it, so they must not outlive the test.
    ShortcutIconStore store;
    // Scripts the reply to the tool's "list" command. It has to be in place before a popover is
    // shown, because showing it is what starts the load.
    void listing(const std::string& output) {
        sim.processes.respond(ShortcutIconStore::shortcutsTool, std::vector<std::string> { "list" }, 0, output);
    }
    ShortcutChooserChip chip() { return { .model = model, .store = &store }; }
};

TEST_F(ShortcutChipFixture, RowsToggleNamesInOrderAndTheListLoadsOnce) {
    listing("Morning\nevening\nEvening\n");
    model->shortcutWidgetNames = std::vector<std::string> { "Gone", "Morning" };
    auto view = laidOut(chip().popover(), 300);
    ASSERT_TRUE(loop.runUntil([&] { return store.isLoaded.get(); })) << "the popover asks for the list when shown";
    settle();
    // Builds a new tree for each question, so a value read after a click is current. The text is
    // copied out before the temporary tree is destroyed. The row has to exist, since the result of
    // the search is used unchecked.
    const auto value = [&](const std::string& name) { return ui::accessibilityTree(view->root()).find(name)->value; };
    EXPECT_EQ(value("Morning"), "Shown");
    EXPECT_EQ(value("evening"), "Hidden");
    EXPECT_FALSE(ui::accessibilityTree(view->root()).find("Gone")) << "a name the library no longer lists has no row";
    ASSERT_TRUE(view->click(label("Evening")));
    ASSERT_TRUE(view->click(label("evening")));
    // Names are appended in the order clicked, Evening before evening, and the unlisted "Gone"
    // keeps its place although it has no row to click.
    EXPECT_EQ(model->shortcutWidgetNames.get(), (std::vector<std::string> { "Gone", "Morning", "Evening", "evening" })) << "letter case tells names apart";
    ASSERT_TRUE(view->click(label("Morning")));
    // Hiding a name takes out that entry alone; the others keep their order.
    EXPECT_EQ(model->shortcutWidgetNames.get(), (std::vector<std::string> { "Gone", "Evening", "evening" }));
    EXPECT_EQ(value("Morning"), "Hidden");
    EXPECT_EQ(value("Evening"), "Shown");
    EXPECT_EQ(view->size(), (Size { 250, 300 }));

    // A second popover finds the list loaded and asks for nothing.
    listing("Other\n");
    // The scripted reply is different by now, so a second request would show up as a row named
    // "Other".
    auto again = laidOut(chip().popover(), 300);
    EXPECT_FALSE(store.loading());
    EXPECT_FALSE(ui::accessibilityTree(again->root()).find("Other"));
}

TEST_F(ShortcutChipFixture, AnEmptyListingStillCountsAsLoaded) {
    listing("");
    auto view = laidOut(chip().popover(), 300, 1.25);
    ASSERT_TRUE(loop.runUntil([&] { return store.isLoaded.get(); }));
    // Being loaded is tracked apart from the contents, so an empty library counts as an answer and
    // is not mistaken for a list still to be fetched.
    EXPECT_TRUE(store.shortcuts->empty());
    // The popover's size is fixed and scales with the factor, here to 312.5 by 375, and does not
    // shrink when there are no rows.
    EXPECT_EQ(view->size(), (Size { 250 * 1.25, 300 * 1.25 })) << "an empty scroll area";
    auto chipView = laidOut(chip(), 300);
    const auto tree = ui::accessibilityTree(chipView->root());
    const auto* node = tree.find("Choose shortcuts");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->hint, "Choose which shortcuts the widget shows");
}

TEST_F(WidgetEditorFixture, TheTimerChipShowsItsPresetAndWritesThroughTheViewModel) {
    model->timerPresets = std::vector<std::int64_t> { 5, 10, 25, 45 };
    // The index counts from 0 and the spoken number from 1, so index 2 reads "Timer preset 3" and
    // shows the third value, 25.
    TimerPresetEditChip third { .model = model, .index = 2 };
    auto view = laidOut(ui::View(third), 100);
    EXPECT_TRUE(view->find(text("25m")));
    const auto tree = ui::accessibilityTree(view->root());
    const auto* node = tree.find("Timer preset 3, 25 minutes");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->hint, "Opens a stepper to change the length");
    EXPECT_EQ(TimerPresetEditChip({ .model = model, .index = 0 }).accessibilityText(), "Timer preset 1, 5 minutes");

    auto stepper = laidOut(third.popover(), 200);
    ASSERT_TRUE(stepper->click(label("Increase")));
    // One press changes the preset by one minute and writes it in place; the other three keep
    // their values.
    EXPECT_EQ(model->timerPresets.get(), (std::vector<std::int64_t> { 5, 10, 26, 45 }));
    // The chip was laid out before the change, so its tree is updated before the new caption is
    // looked for.
    view->root().update();
    EXPECT_TRUE(view->find(text("26m")));

    // At the bounds the stepper stops.
    model->timerPresets = std::vector<std::int64_t> { 1, 10, 120, 45 };
    // Index 0 holds 1 and index 2 holds 120, the two ends of the range, and each is pushed
    // outwards. The result of the click is not asserted, since what matters is that the list stays
    // the same.
    auto low = laidOut(TimerPresetEditChip { .model = model, .index = 0 }.popover(), 200);
    low->click(label("Decrease"));
    auto high = laidOut(third.popover(), 200);
    high->click(label("Increase"));
    EXPECT_EQ(model->timerPresets.get(), (std::vector<std::int64_t> { 1, 10, 120, 45 }));
}

TEST_F(WidgetEditorFixture, ATimerChipPastThePresetsShowsFiveAndWritesNothing) {
    const std::vector<std::int64_t> presets { 5, 10, 25, 45 };
    model->timerPresets = presets;
    // With four presets the last index is 3. An index of 7 falls back to 5 minutes for display,
    // while the spoken number still follows the index and becomes 8.
    TimerPresetEditChip stray { .model = model, .index = 7 };
    EXPECT_EQ(stray.minutes(), 5);
    EXPECT_EQ(stray.accessibilityText(), "Timer preset 8, 5 minutes");
    auto stepper = laidOut(stray.popover(), 200);
    EXPECT_TRUE(stepper->find(text("5 min")));
    stepper->click(label("Increase"));
    // A write for an index outside the list is dropped: the list neither grows nor has another
    // preset changed.
    EXPECT_EQ(model->timerPresets.get(), presets);
}

TEST_F(WidgetEditorFixture, TheFaceChooserClosesAfterAChoiceAndWritesOnlyAChange) {
    constexpr const char* key = "tarnwick.calendarCompactFace.v1";
    model->calendarCompactFace = CalendarCompactFace::day;
    // Clears the key after the face is assigned, since a change of face is stored. A value left
    // there would spoil the later check that choosing the same face writes nothing.
    UserDefaults::standard().removeObject(key);
    CalendarFaceChooserChip chip { .model = model };
    // The open state lives in the chip and reaches the popover as a binding, so the test can open
    // it, and can read from the chip whether a choice closed it.
    chip.isChoosing.set(true);
    auto view = laidOut(chip.popover(chip.isChoosing.binding()), 300);
    const auto tree = ui::accessibilityTree(view->root());
    ASSERT_TRUE(tree.find("Day") && tree.find("Month"));
    EXPECT_LT(view->frameOf(label("Day")).minY(), view->frameOf(label("Month")).minY()) << "Day, then Month";
    EXPECT_EQ(tree.find("Day")->value, "Shown");
    EXPECT_TRUE(tree.find("Day")->traits.contains(ui::AccessibilityTraits::isSelected()));
    EXPECT_EQ(tree.find("Month")->value, "Hidden");
    EXPECT_EQ(view->size().width, 230);

    ASSERT_TRUE(view->click(label("Day")));
    EXPECT_FALSE(chip.isChoosing.get()) << "the face already chosen only closes";
    EXPECT_FALSE(UserDefaults::standard().object(key));

    // The first choice closed the chooser, so it is opened again; otherwise the check that the
    // second choice closes it would pass without anything having happened.
    chip.isChoosing.set(true);
    ASSERT_TRUE(view->click(label("Month")));
    EXPECT_FALSE(chip.isChoosing.get());
    EXPECT_EQ(model->calendarCompactFace.get(), CalendarCompactFace::month);
    EXPECT_EQ(UserDefaults::standard().string(key), "month");
    EXPECT_LT(view->frameOf(label("Day")).minY(), view->frameOf(label("Month")).minY()) << "the order stays";
}

TEST_F(WidgetEditorFixture, TheReminderListChooserRowsEmptyTextsAndSelection) {
    // This form of shared_ptr shares ownership of the model while pointing at the service inside
    // it. It keeps the model alive as long as the chip needs the service, and adds no second owner
    // that would delete the service.
    auto reminders = std::shared_ptr<RemindersGlanceService>(model, model->remindersGlance.get());
    const ReminderListChooserChip chip { .reminders = reminders };
    using Access = RemindersGlanceService::AccessState;
    // The first element is spelled out as a std::pair to fix the type of the list; the plain
    // braces that follow are converted to it.
    for (const auto& [access, empty] : { std::pair { Access::notDetermined, "Reminders access needed" }, { Access::denied, "Reminders access needed" },
                                        { Access::authorized, "No lists yet" } }) {
        reminders->accessState = access;
        auto view = laidOut(chip.popover(), 300);
        EXPECT_TRUE(view->find(text(empty))) << empty;
        // No list has been chosen yet, and that state is shown as "All Lists" being selected, even
        // without access to any list.
        EXPECT_EQ(ui::accessibilityTree(view->root()).find("All Lists")->value, "Selected");
        EXPECT_LT(view->frameOf(label("All Lists")).minY(), view->frameOf(text(empty)).minY());
    }

    constexpr const char* key = RemindersGlanceService::listKey;
    // The second list has a colour that is not a hex value; its row must still appear and be
    // selectable.
    reminders->lists = std::vector<RemindersGlanceService::ReminderList> { { "a", "Errands", "#FF0000" }, { "b", "Work", "nonsense" } };
    auto view = laidOut(chip.popover(), 300);
    EXPECT_FALSE(view->find(text("No lists yet")));
    EXPECT_EQ(view->size(), (Size { 230, 260 }));
    const auto value = [&](const char* row) { return ui::accessibilityTree(view->root()).find(row)->value; };
    // Takes the count as a baseline, since refreshes may have been requested before this point.
    // What is checked below is the increase per click.
    const int refreshes = reminders->refreshRequests();
    ASSERT_TRUE(view->click(label("Work")));
    EXPECT_EQ(reminders->listIdentifier.get(), std::optional<std::string>("b"));
    EXPECT_EQ(UserDefaults::standard().string(key), "b");
    EXPECT_EQ(reminders->refreshRequests(), refreshes + 1);
    EXPECT_EQ(value("Work"), "Selected");
    EXPECT_EQ(value("All Lists"), "Not selected");
    ASSERT_TRUE(view->click(label("Work")));
    EXPECT_EQ(reminders->refreshRequests(), refreshes + 1) << "the list already chosen: nothing stored, no refresh";
    ASSERT_TRUE(view->click(label("All Lists")));
    EXPECT_FALSE(reminders->listIdentifier.get());
    // Choosing all lists is stored as the absence of the key and not as an empty value, matching
    // the empty identifier in the service.
    EXPECT_FALSE(UserDefaults::standard().object(key)) << "all lists removes the key";
    // Three clicks gave two refreshes: Work and All Lists changed the choice, and the repeated
    // click on Work did not.
    EXPECT_EQ(reminders->refreshRequests(), refreshes + 2);
    EXPECT_EQ(value("All Lists"), "Selected");
}

}
}
