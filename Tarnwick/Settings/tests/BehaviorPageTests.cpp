/*
 * Tests the behavior settings: the delay slider, the dock scale control, the battery row texts,
 * and the laid-out page with its hover, lock screen and edge dock sections. The value tests call
 * static functions or send key presses to a control whose binding is a local variable. The page
 * tests press controls by accessibility label, then check the rows on screen, the model or service
 * behind them and, for the dock, the stored settings. Their fixture starts the lock screen service
 * on a new model for each test, stops it afterwards and closes the opened sections, because
 * section state is shared by the process.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Settings/BehaviorSettingsPanel.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using ui::testing::LaidOutView;
using ui::testing::text;
using Kind = PhoneBatteryMonitor::Kind;
using State = PhoneBatteryMonitor::State;
using Connection = PhoneBatteryMonitor::Connection;

ui::KeyPress arrow(std::uint16_t code, ui::KeyPress::Phase phase = ui::KeyPress::Phase::down) { return { phase, code, {}, 0 }; }

TEST(DelaySlider, ClampsBeforeSnappingToTheDoubleNearestTheDecimal) {
    struct Case {
        double in, lower, upper, step, out;
    };
    // Halves go up: 0.25 is 2.5 steps of 0.1, so 3 and 0.3, and 29.5 with step 1 gives 30. The
    // last row starts from 0.30000000000000004, the double that 0.2 + 0.1 yields, and must come
    // out as plain 0.3. The comparison is exact, since a tolerance would hide that difference.
    const Case cases[] = {
        { 1.2345, 0, 2, 0.1, 1.2 }, { 2.1, 0, 2, 0.1, 2 },   { -0.3, 0, 2, 0.1, 0 },     { 0.3, 0, 3, 0.1, 0.3 },
        { 0.25, 0, 3, 0.1, 0.3 },   { 0.7, 0, 3, 0.1, 0.7 }, { 29.5, 0, 120, 1, 30 },    { 121, 0, 120, 1, 120 },
        { 0.2 + 0.1, 0, 3, 0.1, 0.3 },
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsDelaySlider::snapped(c.in, c.lower, c.upper, c.step), c.out) << c.in;
    EXPECT_NE(3 * 0.1, 0.3) << "the product would miss the decimal; the division does not";
}

TEST(DelaySlider, ArrowKeysInBothDirectionsAndTheSpokenValue) {
    // The binding reads and writes this variable by reference, so each key press starts from the
    // result of the one before, and an assignment made in the test is seen by the slider too.
    double stored = 0.2;
    const SettingsDelaySlider slider { ui::Binding<double>([&] { return stored; }, [&](double v) { stored = v; }), "Delay", 0, 3, 0.1 };
    // Exact comparison shows that each step is snapped again: adding 0.1 to 0.2 without snapping
    // would already miss 0.3.
    for (const double expected : { 0.3, 0.4, 0.5 }) {
        EXPECT_EQ(slider.keyPress(arrow(ui::keyCode::upArrow), ui::LayoutDirection::leftToRight), ui::KeyPressResult::handled);
        EXPECT_EQ(stored, expected);
    }
    slider.keyPress(arrow(ui::keyCode::leftArrow, ui::KeyPress::Phase::repeat), ui::LayoutDirection::rightToLeft);
    EXPECT_EQ(stored, 0.6) << "right to left: the left arrow goes forward";
    slider.keyPress(arrow(ui::keyCode::rightArrow), ui::LayoutDirection::rightToLeft);
    EXPECT_EQ(stored, 0.5);
    slider.keyPress(arrow(ui::keyCode::leftArrow), ui::LayoutDirection::leftToRight);
    slider.keyPress(arrow(ui::keyCode::downArrow), ui::LayoutDirection::leftToRight);
    EXPECT_EQ(stored, 0.3);
    stored = 3;
    slider.keyPress(arrow(ui::keyCode::rightArrow), ui::LayoutDirection::leftToRight);
    EXPECT_EQ(stored, 3) << "clamped before snapping";

    EXPECT_EQ(SettingsDelaySlider::spokenValue(0, 1), "Immediately");
    EXPECT_EQ(SettingsDelaySlider::spokenValue(0.8, 0.1), "0.8 seconds");
    // The step sets the number of decimals: one for 0.1, none for 1.
    EXPECT_EQ(SettingsDelaySlider::formatted(0.2, 0.1), "0.2");
    EXPECT_EQ(SettingsDelaySlider::formatted(30, 1), "30");
}

TEST(EdgeDockScale, SnapsToFivePercentAndStepsWithinTheRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        long long percent;
    };
    // Rounds to the nearest 5 with halves up: 1.07 is 21.4 steps, so 105, and 1.125 is 22.5, so
    // 115. Zero and NaN count as no usable value and give 100, while 0.5 and 1.6 are held to the
    // limits 75 and 125.
    for (const auto& c : { Case { 1.07, 105 }, { 0, 100 }, { nan, 100 }, { 0.5, 75 }, { 1.6, 125 }, { 1.125, 115 } })
        EXPECT_EQ(EdgeDockScaleControl::percent(c.value), c.percent) << c.value;

    struct Step {
        double from;
        std::uint16_t key;
        ui::LayoutDirection direction;
        std::optional<double> written;
    };
    // Zero is treated differently here than in the percentage above: one step up gives 0.05, which
    // is raised to the lower limit 0.75. NaN gives 1.0. At 1.25 an upward key is handled but
    // writes nothing, so the optional stays empty. From 1.07 one step down ends at 1.0, on the 5
    // percent grid, rather than at 1.02.
    const Step steps[] = {
        { 0, ui::keyCode::upArrow, ui::LayoutDirection::leftToRight, 0.75 },
        { nan, ui::keyCode::upArrow, ui::LayoutDirection::leftToRight, 1.0 },
        { 1.25, ui::keyCode::upArrow, ui::LayoutDirection::leftToRight, std::nullopt },
        { 1.0, ui::keyCode::leftArrow, ui::LayoutDirection::rightToLeft, 1.05 },
        { 1.0, ui::keyCode::rightArrow, ui::LayoutDirection::rightToLeft, 0.95 },
        { 1.07, ui::keyCode::downArrow, ui::LayoutDirection::leftToRight, 1.0 },
    };
    for (const auto& s : steps) {
        double value = s.from;
        std::optional<double> written;
        int editing = 0;
        // The setter records the write as well as changing the value, so a write of an unchanged
        // number can be told from no write at all.
        const EdgeDockScaleControl control { ui::Binding<double>([&] { return value; }, [&](double v) { written = value = v; }),
                                             [&](bool) { ++editing; } };
        EXPECT_EQ(control.keyPress(arrow(s.key), s.direction), ui::KeyPressResult::handled);
        EXPECT_EQ(written, s.written) << s.from;
        EXPECT_EQ(editing, 0) << "keys do not report editing";
    }
}

TEST(EdgeDockPinHelp, PinnedUnpinsAlwaysAndNoRoomExplains) {
    // Being pinned outranks the lack of room, so an app that is already pinned can still be
    // removed.
    EXPECT_EQ(ScreenEdgeDockSettingsControls::pinHelp(true, false), "Remove from apps view");
    EXPECT_EQ(ScreenEdgeDockSettingsControls::pinHelp(false, true), "Keep beside recent apps");
    EXPECT_EQ(ScreenEdgeDockSettingsControls::pinHelp(false, false), "Not enough room beside recent apps");
}

TEST(DeviceBatteryRows, FreshnessLimitsValuesAndInfoTexts) {
    const Date now = Date::fromTimeIntervalSince1970(1'000'000);
    // Counts back from the fixed time above; a negative age gives a time in the future.
    const auto ago = [&](double s) { return Date::fromTimeIntervalSince1970(now.secondsSince1970 - s); };
    const auto companion = [&](double age, double level) {
        PhoneBatteryReading r;
        r.level = level;
        r.receivedAt = ago(age);
        r.source = PhoneBatteryReading::Source::companion();
        r.kind = Kind::iphone;
        return r;
    };
    // Fourteen minutes is just inside the 15-minute limit for readings taken by the computer
    // itself; companion readings are kept for anything under 60.
    PhoneBatteryReading usb = companion(14 * 60, 0.82);
    usb.source = PhoneBatteryReading::Source::mac(Connection::usb);
    usb.isCharging = true;
    usb.healthPercent = 91;
    usb.cycleCount = 1;
    usb.deviceName = "Ada's phone";
    // Exactly 15 minutes old, which already counts as out of date; the copy made below differs by
    // its age of one minute and its Wi-Fi connection.
    PhoneBatteryMonitor::Reading old;
    old.name = "Ada's phone";
    old.level = 0.5;
    old.readAt = ago(15 * 60);
    PhoneBatteryMonitor::Reading recent = old;
    recent.readAt = ago(60);
    recent.connection = Connection::wifi;

    // Ends the details that concern the computer's direct connection; companion readings and a
    // missing device library go without it.
    const std::string g = "Read straight from the iPhone, without the companion app: over a cable, or over Wi-Fi once the iPhone has "
                          "been paired with this computer over a cable.";
    struct Case {
        const char* name;
        std::vector<PhoneBatteryReading> readings;
        State state;
        std::string value, detail;
    };
    // A fresh reading of the requested kind wins over the monitor's state, even when the device
    // library is missing; without one the state decides the text. Levels are held to 0 to 1, so
    // 1.2 shows 100% and -0.1 shows 0%. Both age limits are exclusive: 59 minutes counts and 60
    // does not for the companion, 14 counts and 15 does not for the computer.
    const Case cases[] = {
        { "companion, 59 minutes", { companion(59 * 60, 0.4) }, State::searching(), "40% \u00b7 Companion",
          "iPhone. Reported by the companion app." },
        { "companion, 60 minutes: dropped", { companion(60 * 60, 0.4) }, State::searching(), "Not found", "No iPhone battery found. " + g },
        { "level above 1 and below 0", { companion(10, 1.2) }, State::searching(), "100% \u00b7 Companion",
          "iPhone. Reported by the companion app." },
        { "negative level", { companion(10, -0.1) }, State::searching(), "0% \u00b7 Companion", "iPhone. Reported by the companion app." },
        { "a reading dated in the future counts", { companion(-30, 0.5) }, State::searching(), "50% \u00b7 Companion",
          "iPhone. Reported by the companion app." },
        { "mac over USB, 14 minutes, every part", { usb }, State::searching(), "82% \u00b7 charging \u00b7 health 91% \u00b7 USB",
          "Ada's phone, 1 charge cycles, 91% maximum capacity. " + g },
        { "an iPad reading is not the iPhone's", { [&] { auto r = companion(10, 0.3); r.kind = Kind::ipad; return r; }() },
          State::untrusted(Connection::usb), "Not trusted",
          "The iPhone hasn\u2019t trusted this computer yet. Connect it with a cable, unlock it and tap Trust. " + g },
        { "mac at 15 minutes: dropped", { [&] { auto r = usb; r.receivedAt = ago(15 * 60); return r; }() }, State::unreadable(Connection::wifi),
          "Can't read", "The iPhone is in reach but didn\u2019t answer. Unlocking it usually helps. " + g },
        { "the monitor's reading, out of date", {}, State::of(old), "Out of date", "The last iPhone battery reading is out of date. " + g },
        { "the monitor's reading, recent", {}, State::of(recent), "50% \u00b7 Wi-Fi", "Ada's phone. " + g },
        { "no device library", {}, State::unavailable(), "Unavailable",
          "This computer is missing the device library that talks to iPhones and iPads." },
        { "no device library, a fresh companion reading still shows", { companion(10, 0.6) }, State::unavailable(), "60% \u00b7 Companion",
          "iPhone. Reported by the companion app." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The age limits and the kind filter are applied here, once; both texts then start from
        // the same reading, or from the state if none is left.
        const auto fresh = BehaviorSettingsPanel::freshDeviceReading(c.readings, Kind::iphone, now);
        EXPECT_EQ(BehaviorSettingsPanel::deviceBatteryValue(fresh, c.state, now), c.value);
        EXPECT_EQ(BehaviorSettingsPanel::deviceBatteryDetail(fresh, c.state, Kind::iphone, now), c.detail);
    }
}

// The last element of that label, depth first: the control after its row's title.
const ui::AccessibilityNode* behaviorControl(const ui::AccessibilityNode& node, const std::string& label) {
    // An element is recorded before its children are searched, and each later match replaces it,
    // so the title in front of a control does not get the click. The result points into the given
    // tree and is valid only as long as that tree.
    const ui::AccessibilityNode* found = node.label == label ? &node : nullptr;
    for (const auto& child : node.children)
        if (const auto* inner = behaviorControl(child, label)) found = inner;
    return found;
}

struct BehaviorPage : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    std::shared_ptr<IslandViewModel> model;
    std::unique_ptr<EdgeAppDockManager> docks;
    LockScreenWidgetService widgets;
    void SetUp() override {
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        model = std::make_shared<IslandViewModel>();
        docks = std::make_unique<EdgeAppDockManager>(defaults);
        // The preview draws the model's widgets.
        widgets.start(model);
    }
    // The service is stopped while the model and the loop still exist. Open sections are kept in a
    // shared object, so without collapsing them a later test could find rows it did not ask for.
    void TearDown() override {
        widgets.tearDown();
        SettingsSectionDisclosure::shared().collapseAll();
        (void)defaults.synchronize();
    }
    std::unique_ptr<LaidOutView> show(const std::string& section, bool spaceAvailable = false) {
        SettingsSectionDisclosure::shared().expand(section);
        loop.runUntilIdle();
        return std::make_unique<LaidOutView>(BehaviorSettingsPanel { .model = model,
                                                                     .lockScreenWidgets = &widgets,
                                                                     .edgeDocks = docks.get(),
                                                                     .lockScreenSpaceAvailable = spaceAvailable },
                                             ui::ProposedSize(640, 3000), ui::Environment {}, nullptr, &loop.main());
    }
    void settle(LaidOutView& view) {
        loop.runUntilIdle();
        view.root().update();
    }
    // The label is the accessibility name, which can differ from the visible title: the row
    // reading "Expand on hover" has the switch "Expand compact island on hover".
    void press(LaidOutView& view, const std::string& label) {
        const auto tree = ui::accessibilityTree(view.root());
        const auto* node = behaviorControl(tree, label);
        ASSERT_TRUE(node) << label << "\n" << tree.description();
        view.click({ node->frame.midX(), node->frame.midY() });
        settle(view);
    }
    static std::size_t count(const LaidOutView& view, const std::vector<std::string>& titles) {
        std::size_t n = 0;
        for (const auto& t : titles) n += view.findAll(text(t)).size();
        return n;
    }
};

TEST_F(BehaviorPage, TheExpandDelayRowFollowsHoverAndIsIndented) {
    const std::vector<std::string> titles { "Expand on hover", "Expand delay", "Collapse delay", "Collapse after choosing a window",
                                            "Remember last page", "Show recent apps below the island", "Show icon in the taskbar" };
    auto view = show(BehaviorSettingsPanel::behaviorTitle);
    EXPECT_EQ(count(*view, titles), 7u);
    // The dependent row sits 18 points further in than the collapse delay; the tolerance only
    // absorbs floating-point error from the subtraction.
    EXPECT_NEAR(view->frameOf(text("Expand delay")).minX() - view->frameOf(text("Collapse delay")).minX(), 18, 1e-9);
    EXPECT_TRUE(view->find(text("30 s")));
    EXPECT_TRUE(view->find(text("0.2 s")));
    press(*view, "Expand compact island on hover");
    EXPECT_FALSE(model->compactIslandExpandsOnHover.get());
    EXPECT_EQ(count(*view, titles), 6u);
    EXPECT_DOUBLE_EQ(model->compactIslandExpandDelay.get(), 0.2) << "the stored delay stays";
}

TEST_F(BehaviorPage, LockScreenRowsWithoutTheSpaceFunctionsAndThePreview) {
    // Assigned before the view is built, because with the switch fixed the page itself offers no
    // way to turn the widgets on.
    widgets.isEnabled = true;
    auto view = show(BehaviorSettingsPanel::lockScreenTitle);
    {
        const auto tree = ui::accessibilityTree(view->root());
        const auto* info = tree.find("About Widgets while locked");
        ASSERT_TRUE(info) << tree.description();
        EXPECT_EQ(info->hint, "This desktop doesn't offer the window server calls this needs.");
    }
    press(*view, "Show widgets on the lock screen");
    EXPECT_TRUE(widgets.isEnabled.get()) << "the switch cannot change without the space functions";
    EXPECT_TRUE(view->find(text("iPhone")));
    EXPECT_TRUE(view->find(text("iPad")));
    EXPECT_FALSE(view->find(text("Apple Watch")));
    EXPECT_TRUE(view->find(text("Face Unlock status")));

    // Turning the battery off takes its device rows away, but the Face Unlock row does not depend
    // on it and remains until the widgets themselves are off.
    press(*view, "Show battery on the lock screen");
    EXPECT_FALSE(widgets.showsBattery.get());
    EXPECT_FALSE(view->find(text("iPhone")));
    EXPECT_TRUE(view->find(text("Face Unlock status")));

    widgets.isEnabled = false;
    settle(*view);
    EXPECT_FALSE(view->find(text("Battery")));
    EXPECT_FALSE(view->find(text("Face Unlock status")));
    ASSERT_TRUE(view->find(text("Show")));

    // The preview works with the widgets off. The second press comes at 3 s and does not extend
    // it: at 5.9 s it is still open and at 6.1 s it is gone, whereas a restarted timer would run
    // until 9 s.
    view->click(text("Show"));
    settle(*view);
    EXPECT_TRUE(widgets.isPreviewShown());
    loop.advance(3);
    view->click(text("Show"));
    settle(*view);
    loop.advance(2.9);
    EXPECT_TRUE(widgets.isPreviewShown());
    loop.advance(0.2);
    EXPECT_FALSE(widgets.isPreviewShown()) << "one preview, closed 6 s after the first press";
}

TEST_F(BehaviorPage, WithTheSpaceFunctionsTheSwitchWorks) {
    // Starts from off, so the press has to change the value for the check to pass.
    widgets.isEnabled = false;
    auto view = show(BehaviorSettingsPanel::lockScreenTitle, true);
    press(*view, "Show widgets on the lock screen");
    EXPECT_TRUE(widgets.isEnabled.get());
    EXPECT_TRUE(view->find(text("Face Unlock status")));
}

TEST_F(BehaviorPage, EdgeDockMasterSwitchEdgesAndWidgetList) {
    auto view = show(BehaviorSettingsPanel::edgeDockTitle);
    ASSERT_TRUE(docks->isEnabled.get());
    EXPECT_TRUE(view->find(text("Bottom")));
    EXPECT_TRUE(view->find(text("Dock size")));

    // An edge turned on that was never configured shows both.
    docks->configuration.modify([](EdgeAppDockConfiguration& c) { c.positions.erase(AppDockEdge::right); });
    settle(*view);
    // With its entry erased, the right edge is unconfigured, which differs from an edge configured
    // and switched off: turning it on must supply the contents too.
    press(*view, "Show the dock on the right edge");
    EXPECT_TRUE(docks->position(AppDockEdge::right).isEnabled);
    EXPECT_EQ(docks->position(AppDockEdge::right).contents, EdgeDockContents::both);
    EXPECT_TRUE(defaults.object(EdgeAppDockConfiguration::positionsKey)) << "stored";

    press(*view, "Show the screen edge dock");
    EXPECT_FALSE(docks->isEnabled.get());
    EXPECT_FALSE(view->find(text("Bottom"))) << "only the master row";
    // Turning the master switch off hides the edge rows without touching their settings, so
    // turning it on again brings back the right edge as it was.
    press(*view, "Show the screen edge dock");
    EXPECT_TRUE(view->find(text("Bottom")));
    EXPECT_TRUE(docks->position(AppDockEdge::right).isEnabled) << "the edges stay as they were";

    // Now Playing is left out of the set, which the last steps need: it must start without a pin
    // control and be added by its own switch.
    docks->setWidgets({ EdgeDockWidget::timer, EdgeDockWidget::clipboard });
    settle(*view);
    EXPECT_TRUE(view->find(text(ScreenEdgeDockSettingsControls::widgetsValue(*docks))));
    EXPECT_FALSE(view->find(text("Clipboard")));
    view->click(text("Customize"));
    settle(*view);
    ASSERT_TRUE(view->find(text("Done")));
    const auto arrangement = docks->widgetArrangement.get();
    ASSERT_FALSE(arrangement.empty());
    // The list follows the stored arrangement.
    double lastY = -1;
    // The previous position starts at -1, above the top of the page, so the first row passes as
    // well and each further title must lie lower than the one before.
    for (const auto w : arrangement) {
        const auto m = view->find(text(std::string(dockWidgetTitle(w))));
        ASSERT_TRUE(m) << dockWidgetTitle(w);
        EXPECT_GT(m->frame().minY(), lastY);
        lastY = m->frame().minY();
    }
    // A widget that is off has only its switch.
    EXPECT_FALSE(ui::accessibilityTree(view->root()).find("Pin Now Playing"));
    // Either wording is accepted, since the test does not set whether the clipboard is pinned;
    // what matters is that a widget that is on has the control.
    EXPECT_TRUE(ui::accessibilityTree(view->root()).find("Pin Clipboard") || ui::accessibilityTree(view->root()).find("Unpin Clipboard"));
    press(*view, "Show Now Playing in the edge dock");
    const auto& shown = docks->widgets.get();
    EXPECT_NE(std::find(shown.begin(), shown.end(), EdgeDockWidget::nowPlaying), shown.end());
}

}
}
