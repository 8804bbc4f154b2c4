// Labels laid out with the desktop's own text metrics at layout factor 1 (and 1.25) show their whole text
// wherever their row has room for it: the readout editor, the header lanes in text mode, the action picker
// and the settings tabs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/CrownEditorPane.hpp"
#include "Tarnwick/IslandContent/Desktop/tests/IslandPicturesFixture.hpp"
#include "Tarnwick/Pages/HomeActionEditorPane.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Settings/SettingsNavigationDock.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using platform::sim::RecordingCanvas;

// A test lays a view out with the fixture's shaper and loop, passes it to the helper that lists
// shortened texts, and in most cases expects that list to be empty. The helper settles the view
// before recording it, so tests don't have to run the loop themselves after layout. The header
// lane test differs: it accepts shortened texts and asks only that the time is whole. The scale
// factor goes into both the environment and the proposed size, so room and content grow together.
class WholeLabels : public test::IslandPicturesFixture {
protected:
    ui::Environment island(double f) const {
        return ui::Environment {}.with<IslandLayoutScaleKey>({ f, 1 }).with<ui::ColorSchemeKey>(ui::ColorScheme::dark);
    }
    // The texts drawn with an ellipsis in them, cut to fit.
    std::vector<std::string> cut(ui::testing::LaidOutView& laid) {
        // Queued work runs first and is taken into the view, then half a second of virtual time
        // passes and the view is updated again. Recording earlier could catch a layout that is
        // still changing.
        loop.runUntilIdle();
        laid.root().update();
        loop.advance(0.5);
        laid.root().update();
        std::vector<std::string> out;
        const RecordingCanvas drawn = laid.record();
        // A text counts as cut when the ellipsis character stands anywhere in it, so a label that
        // contains one by itself would be listed as well.
        for (const auto* c : drawn.commands(RecordingCanvas::Kind::text))
            if (c->run.text.find("\u2026") != std::string::npos) out.push_back(c->run.text);
        return out;
    }
    // Quotes each text and puts a space after it, so Mail and Wi-Fi become "Mail" "Wi-Fi" in a
    // failure message; an empty list gives an empty string.
    static std::string joined(const std::vector<std::string>& texts) {
        std::string s;
        for (const auto& t : texts) s += "\"" + t + "\" ";
        return s;
    }
};

TEST_F(WholeLabels, TheReadoutEditorShowsItsHintAndEveryReadoutName) {
    for (const double f : { 1.0, 1.25 }) {
        const CrownEditorPane pane { model, presentation };
        // At 1.25 the proposal is 743.75 by 425, the same room in proportion as 595 by 340 at
        // factor 1.
        ui::testing::LaidOutView laid(pane, ui::ProposedSize { 595 * f, 340 * f }, island(f), &shaper, &loop.main());
        const auto texts = cut(laid);
        EXPECT_TRUE(texts.empty()) << "at " << f << ": " << joined(texts);
        // Looked up separately because an empty list of cut texts would also come from a pane that
        // never drew the hint.
        EXPECT_TRUE(laid.find(ui::testing::text("Drag items above to reorder.")));
    }
}

TEST_F(WholeLabels, TheActionPickerShowsEveryShortLabel) {
    for (const double f : { 1.0, 1.25 }) {
        // The tile is shared by both closures of the binding, which keep it alive and see each
        // other's changes: the getter returns a copy, the setter replaces the shared value.
        auto tile = std::make_shared<Tile>(test::appTile("com.example.notes", "Notes"));
        const ui::Binding<Tile> binding([tile] { return *tile; }, [tile](Tile t) { *tile = std::move(t); });
        ui::testing::LaidOutView laid(HomeActionEditorPane { binding }, ui::ProposedSize { HomeActionEditorPane::width * f, 400 * f }, island(f),
                                      &shaper, &loop.main());
        const auto texts = cut(laid);
        EXPECT_TRUE(texts.empty()) << "at " << f << ": " << joined(texts);
    }
}

TEST_F(WholeLabels, TheSettingsTabsShowWholeTitlesOrOnlyTheirIcons) {
    for (const bool expanded : { false, true }) {
        // The view holds a pointer to this state, so it is declared before the laid-out view and
        // destroyed after it.
        SettingsNavigationDockState dock;
        dock.setExpanded(expanded, true);
        // Both states are offered the expanded width, so a collapsed dock is not short of room
        // from outside.
        ui::testing::LaidOutView laid(SettingsNavigationDock { .model = model, .presentation = presentation, .dockState = &dock, .height = 300 },
                                      ui::ProposedSize { SettingsNavigationDockState::expandedWidth, 300 }, island(1), &shaper, &loop.main());
        const auto texts = cut(laid);
        EXPECT_TRUE(texts.empty()) << (expanded ? "expanded: " : "collapsed: ") << joined(texts);
        // An expanded dock must really show a title; without this check, drawing no titles at all
        // would pass.
        if (expanded) EXPECT_TRUE(laid.find(ui::testing::text("Behavior")));
    }
}

// Three readouts in a lane, in text mode: the time keeps its whole width first.
TEST_F(WholeLabels, TheHeaderLaneGivesTheTimeItsWidthFirst) {
    // The locale is fixed because the check below recognizes the time by its colon, which the
    // en_US form has.
    model->clockLocale = std::string("en_US");
    model->crownLayout = CrownLayout { { EarSlot::time, EarSlot::battery, EarSlot::weekdayAndDate }, { EarSlot::wifi } };
    model->crownReadoutMode = CrownReadoutMode::text;
    for (const bool docks : { true, false }) {
        // The flag is set before the geometry is computed, since the size is worked out from the
        // presentation's state; the loop runs before and after so that each change has settled.
        presentation->isWeatherSettingsPopoverOpen = !docks;  // the popover hides the docks' sides
        loop.runUntilIdle();
        presentation->geometry = expandedIslandSize(*presentation, base, base.screenFrame);
        loop.runUntilIdle();
        const NotchGeometry& g = presentation->geometry.get();
        // The notch height is divided by the expanded scale and 20 is added: a notch 40 high at
        // scale 1.25 gives 40 / 1.25 + 20 = 52.
        const Size area { g.expandedSize.width, g.notchRect.height() / g.expandedScale + 20 };
        const ui::View shown = ui::View(v.expandedHeader(false)).frame(ui::size(area.width, area.height));
        ui::testing::LaidOutView laid(shown, ui::ProposedSize { area.width, area.height }, island(1), &shaper, &loop.main());
        // Called only to settle the view; its list is dropped because the other readouts may be
        // shortened here.
        cut(laid);
        bool timeWhole = false;
        const RecordingCanvas drawn = laid.record();
        // 10:45 passes, a time ending in an ellipsis does not, and a shortened weekday is ignored
        // because it has no colon.
        for (const auto* c : drawn.commands(RecordingCanvas::Kind::text))
            if (c->run.text.find(':') != std::string::npos && c->run.text.find("\u2026") == std::string::npos) timeWhole = true;
        // The streamed message is evaluated only when the expectation fails, so the second call to
        // cut costs nothing on success.
        EXPECT_TRUE(timeWhole) << (docks ? "beside the docks' toggles" : "without docks") << ": the time is cut, texts " << joined(cut(laid));
    }
}

}
}
