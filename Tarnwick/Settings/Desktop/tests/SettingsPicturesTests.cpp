// The settings pane with its tab dock, the utilities menu, a folding section, the segmented control, rows and
// switches, drawn through the Qt canvas in the dark and the light appearance and checked against reference pictures.
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/LayoutSettingsPanel.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "Tarnwick/Settings/SettingsHeaderViews.hpp"
#include "Tarnwick/Settings/SettingsNavigationDock.hpp"
#include "Tarnwick/Settings/SettingsPane.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/Settings/SettingsSegmentedControl.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using namespace ui;

// Option type for the segmented control. Its valid values are 0, 1 and 2, which the test with an
// unmatched selection relies on.
enum class Pace { calm, brisk, rapid };

// Fixture for the pane, its dock and the single controls, all at layout factor 1. As sim refers to
// loop, loop must stay declared before it; `kept` comes later and is therefore released before
// both.
class SettingsPictures : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // Keeps every model and presentation until the test ends, because the dock and the pane hold
    // raw pointers into the presentation.
    std::vector<std::pair<std::shared_ptr<IslandViewModel>, std::shared_ptr<IslandPresentation>>> kept;
    // Storage behind the bindings of the controls test, together with `on` below. The setters
    // write here through `this`, so a gesture on a control changes the fixture and not a local of
    // the loop body.
    Pace pace { Pace::brisk };
    bool on { true };
    // Fold state lives in a process-wide object, so it is reset here for whichever test runs next.
    ~SettingsPictures() override {
        SettingsSectionDisclosure::shared().collapseAll();
        (void)UserDefaults::standard().synchronize();
    }
    // Sets no appearance preference on the model: in these pictures light or dark comes from the
    // environment built by scheme() and the colour painted by surface().
    std::pair<std::shared_ptr<IslandViewModel>, std::shared_ptr<IslandPresentation>> island() {
        auto model = std::make_shared<IslandViewModel>();
        auto presentation = std::make_shared<IslandPresentation>(*model);
        kept.emplace_back(model, presentation);
        return kept.back();
    }
    static Environment scheme(ColorScheme s) { return Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }).with<ColorSchemeKey>(s); }
    // Sets no width, so a view takes its own size unless the caller frames it first. The
    // background comes after the padding and so fills the margin as well.
    static View surface(View v, ColorScheme s) {
        const Color back = s == ColorScheme::dark ? Color(0.11, 0.11, 0.12) : Color(0.95, 0.95, 0.96);
        return v.padding(10).background(back);
    }
    // The pane on the Layout page beside its dock, at a dock width.
    View paneWithDock(double dockWidth) {
        // The section and the dock width are written to the presentation before the views are
        // made, so the first layout already has them. Both the dock and the pane are 190 high,
        // which lines up their lower edges in the row.
        auto [model, presentation] = island();
        presentation->settingsSection = SettingsSection::layout;
        presentation->settingsNavigationDock.width = dockWidth;
        // dockState points into the presentation. The local shared pointers end with this function
        // while the returned view lives on, so it is the fixture's kept list that keeps this
        // address valid; the same goes for faceUnlockSetup in the pane.
        const View d = SettingsNavigationDock { .model = model, .presentation = presentation,
                                                .dockState = &presentation->settingsNavigationDock, .height = 190 };
        const View pane = View(SettingsPane { model, presentation, &presentation->faceUnlockSetup }).frame(size(420, 190));
        return HStack(VerticalAlignment::top, 8, { d, pane });
    }
};

// Row 0 has the narrow dock with the Layout section folded. Row 1 has the wide dock with the
// section open and a tab being dragged, and row 2 the contents of the utilities menu in three
// states.
TEST_F(SettingsPictures, ThePaneTheDockAndTheMenus) {
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        test::PictureSheet sheet(loop);
        const Environment env = scheme(s);
        // Needed for the second pass: the dark pass leaves the Layout section unfolded, and
        // without this the first light cell would show it open.
        SettingsSectionDisclosure::shared().collapseAll();
        sheet.cell(surface(paneWithDock(58), s), env, 0);
        SettingsSectionDisclosure::shared().expand(LayoutSettingsPanel::sectionTitle);
        sheet.cell(surface(paneWithDock(164), s), env, 1);
        // A drag under way: the tab lifted, its ghost part way to the next slot.
        {
            auto [model, presentation] = island();
            presentation->settingsSection = SettingsSection::general;
            // Reordering is started on the dock state and the press is handed to the view, so the
            // drag is drawn without mouse events. The ghost's position is given as 14 past the
            // centre of slot 1, which keeps it clear of an exact slot centre.
            presentation->settingsNavigationDock.beginReordering();
            SettingsTabPress drag { SettingsSection::general, SettingsSection::general, true, 0, SettingsTabPress::tabCenter(1) + 14 };
            sheet.cell(surface(View(SettingsNavigationDock { .model = model, .presentation = presentation,
                                                             .dockState = &presentation->settingsNavigationDock,
                                                             .height = 190, .press = drag }), s),
                       env, 1);
        }
        // The section is optional in the presentation, hence the wrapped values. The menu is drawn
        // once with General and once with Layout selected.
        for (const auto section : { std::optional(SettingsSection::general), std::optional(SettingsSection::layout) }) {
            auto [model, presentation] = island();
            presentation->settingsSection = section;
            const SettingsUtilitiesButton button { .model = model, .presentation = presentation };
            // The menu's content is asked for directly and drawn as an ordinary view, so no
            // popover has to be opened. The lambda copies the button because the local one ends
            // with this iteration.
            sheet.cell(surface(IslandScaled { [button](const IslandLayoutScale&) { return button.popoverContent(Environment {}); } }, s), env, 2);
        }
        {
            auto [model, presentation] = island();
            SettingsUtilitiesButton button { .model = model, .presentation = presentation };
            // Set before the lambda copies the button, so the menu is drawn with the reset still
            // pending. Nothing here confirms it.
            button.pendingAction.set(SettingsUtilitiesButton::PendingAction::resetDefaults);
            sheet.cell(surface(IslandScaled { [button](const IslandLayoutScale&) { return button.popoverContent(Environment {}); } }, s), env, 2);
        }
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "settings-pane-and-menus.png" : "settings-pane-and-menus-light.png"));
    }
}

// Row 0 takes the segmented control through its variants and row 1 the rows, switches and folding
// sections. The dark and the light pass use the same `pace` and `on` members.
TEST_F(SettingsPictures, ControlsRowsAndSwitches) {
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        test::PictureSheet sheet(loop);
        const Environment env = scheme(s);
        const auto name = [](const Pace& p) { return std::string(p == Pace::calm ? "Calm" : p == Pace::brisk ? "Brisk" : "Rapid"); };
        const Binding<Pace> paceBinding([this] { return pace; }, [this](Pace p) { pace = p; });
        const std::vector<Pace> all { Pace::calm, Pace::brisk, Pace::rapid };
        using Control = SettingsSegmentedControl<Pace>;
        sheet.cell(surface(Control(all, name, paceBinding, "Pace"), s), env, 0);
        // Pace(7) matches none of the three options, so this cell shows the control without a
        // valid selection. The cast is well defined because a scoped enum has int beneath it. The
        // constant binding has no storage for a write to land in.
        sheet.cell(surface(Control(all, name, Binding<Pace>::constant(Pace(7)), "Pace"), s), env, 0);
        sheet.cell(surface(View(Control(all, name, paceBinding, "Pace")).disabled(), s), env, 0);
        sheet.cell(surface(Control(all, name, paceBinding, "Pace", Control::Density::compact, Control::Emphasis::quiet), s), env, 0);
        // No options at all: the control has to lay itself out without a first segment or a
        // selected one.
        sheet.cell(surface(Control({}, name, paceBinding, "Pace"), s), env, 0);
        // The returned cell is kept so that input can be sent to it. The loop is drained first
        // because frameOf() needs the finished layout to find the label.
        auto& scrubbing = sheet.cell(surface(Control(all, name, paceBinding, "Pace"), s), env, 0);
        loop.runUntilIdle();
        const Rect brisk = scrubbing.frameOf(testing::text("Brisk"));
        // Presses in the middle of the "Brisk" label and moves 40 to the right without letting go.
        // No release is sent, so the sheet catches the control in the middle of the gesture.
        scrubbing.down({ brisk.midX(), brisk.midY() });
        scrubbing.drag({ brisk.midX() + 40, brisk.midY() });

        const Binding<bool> isOn([this] { return on; }, [this](bool v) { on = v; });
        // One warning with a single action, used by the "Call alerts" row below, where the switch
        // is blocked although its binding reads true.
        SettingsWarningConfiguration warning { "Calls", { { "open", "gearshape", "Open Settings", "Grant access", SettingsRowTone::attention, [] {} } },
                                               "Needs access" };
        // One column with the row kinds under each other, so their insets and dividers can be
        // compared. It is framed to 380 before surface() adds its margin; the fixed width is what
        // makes the long note line wrap.
        const View rows = VStack(HorizontalAlignment::leading, 0,
                                 {
                                     SettingsCardRow { .title = "Show seconds", .icon = std::string("clock"),
                                                       .info = std::string("Adds seconds to the clock."), .value = std::string("12:04:31"),
                                                       .trailing = SettingsSwitch { .isOn = isOn } },
                                     SettingsFlatDivider {},
                                     SettingsCardRow { .title = "Call alerts", .icon = std::string("bell"), .warning = warning,
                                                       .trailing = SettingsSwitch { .isOn = isOn, .blocked = true } },
                                     SettingsFlatDivider {},
                                     SettingsCardRow { .title = "A disabled switch that is off", .trailing = SettingsSwitch { .isOn = Binding<bool>::constant(false), .enabled = false } },
                                     SettingsSubordinateRow { .icon = "checkmark.circle", .title = "Working", .tone = SettingsRowTone::setting },
                                     SettingsSubordinateRow { .icon = "exclamationmark.triangle", .title = "Needs access",
                                                              .subtitle = std::string("Allow notifications for tarnwick."), .tone = SettingsRowTone::attention },
                                     SettingsActionSubrow { .icon = "xmark.circle", .title = "Failed", .subtitle = std::string("Try again"),
                                                            .tone = SettingsRowTone::failure, .action = [] {} },
                                     SettingsPopoverDivider {},
                                     HStack(8, { SettingsGlassButton { "Send test", [] {} }, SettingsGlassIconButton { "gearshape", [] {} },
                                                 settingsTextButton("Customize", [] {}) }),
                                     SettingsNoteLine { "A note line wraps onto as many lines as it needs when the text is long." },
                                 })
                              .frame(width(380));
        sheet.cell(surface(rows, s), env, 1);
        // Fold state is looked up by title in the shared object. Collapsing everything and then
        // opening only "Unfolded" gives one closed and one open section, and as the titles differ,
        // opening the second does not affect the first.
        SettingsSectionDisclosure::shared().collapseAll();
        sheet.cell(surface(View(SettingsFlatSection { .title = "Folded", .icon = std::string("bell"), .content = Text("hidden") }).frame(width(220)), s), env, 1);
        SettingsSectionDisclosure::shared().expand("Unfolded");
        sheet.cell(surface(View(SettingsFlatSection { .title = "Unfolded", .icon = std::string("bell"),
                                                      .content = SettingsCardRow { .title = "Inside", .trailing = SettingsSwitch { .isOn = isOn } } })
                               .frame(width(220)), s), env, 1);
        // The two passes write to different file names, and a failed expectation does not stop the
        // loop, so both pictures are produced.
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "settings-controls.png" : "settings-controls-light.png"));
    }
}

}
}
