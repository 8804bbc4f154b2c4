/*
 * Checks the shortcut recorder buttons, and the settings page that holds them, from click to
 * stored combo. A click on a row starts recording, which installs a local event monitor and
 * suspends the global hot keys; key events posted to the simulated desktop then record, refuse,
 * clear or cancel. Results land in the shortcut store, and the hot key centre registers the combos
 * it is given from there. However a recording ends, its monitor has to go and the hot keys have to
 * resume, and several tests check that pair.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Event.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/GlobalHotKeyCenter.hpp"
#include "Tarnwick/Model/IslandShortcutStore.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Settings/ShortcutsSettingsPanel.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using ui::testing::LaidOutView;
using ui::testing::text;
using Combo = IslandKeyCombo;
constexpr std::uint64_t cmd = Combo::commandFlag, shift = Combo::shiftFlag, opt = Combo::optionFlag;
constexpr std::uint16_t keyK = 40, keyA = 0, keyF5 = 96, space = 49;

// Recorders side by side, laid out inside a key window of the simulated desktop so its key events reach
// the recorders' local monitors.
struct ShortcutsPage : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    std::unique_ptr<IslandShortcutStore> store;
    std::unique_ptr<GlobalHotKeyCenter> centre;
    std::shared_ptr<platform::Panel> window;
    const LaunchpadShortcut launchpad = LaunchpadShortcut::defaultShortcut();

    void SetUp() override {
        // Done before the store is built on these defaults, so that no shortcut from an earlier
        // test is in it.
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        store = std::make_unique<IslandShortcutStore>(defaults);
        centre = std::make_unique<GlobalHotKeyCenter>([this] { return &sim.hotKeys; });
        window = sim.panels.makePanel({});
        window->setCanBecomeKeyWindow(true);
        window->orderFrontRegardless();
        window->makeKeyWindow();
        // Without a key window the posted keys would not reach the recorders, and the tests would
        // fail further on for a less obvious reason.
        ASSERT_TRUE(window->isKeyWindow());
    }
    void TearDown() override { (void)defaults.synchronize(); }
    // The spoken label is how press() finds a row. The clear button puts its own words in front of
    // it, which gives names such as "Clear shortcut for Shortcut for island.pin".
    ShortcutRecorderButton recorder(const std::string& id) {
        return { .actionID = id, .spokenLabel = "Shortcut for " + id, .store = store.get(), .hotKeys = centre.get(), .launchpad = launchpad };
    }
    std::unique_ptr<LaidOutView> show(ui::View v) {
        auto view = std::make_unique<LaidOutView>(std::move(v), ui::ProposedSize(400, 200), ui::Environment {}, nullptr, &loop.main());
        settle(*view);
        return view;
    }
    // The loop runs first, so that the update picks up what the queued work has changed.
    void settle(LaidOutView& view) {
        loop.runUntilIdle();
        view.root().update();
    }
    // Looks the button up in a new accessibility tree and clicks its centre, since rows and their
    // clear buttons come and go between presses. The assertion leaves only this helper when the
    // label is missing; the calling test goes on.
    void press(LaidOutView& view, const std::string& label) {
        const auto tree = ui::accessibilityTree(view.root());
        const auto* node = tree.find(label);
        ASSERT_TRUE(node) << label << "\n" << tree.description();
        const Rect frame = node->frame;
        view.click({ frame.midX(), frame.midY() });
        settle(view);
    }
    void key(std::uint16_t code, std::uint64_t mods, platform::EventType type = platform::EventType::keyDown) {
        sim.events.post(platform::Event::key(type, code, {}, mods));
        loop.runUntilIdle();
    }
    // The list of played sounds grows through the whole test, so callers compare the count before
    // and after a key.
    std::size_t beeps() const { return std::count(sim.sounds.played.begin(), sim.sounds.played.end(), ShortcutRecorderButton::beepSound); }
};

// Each row starts from a stored ⌘A, sends one key while recording and compares what the store
// holds. Letters and space need a modifier other than shift, whereas F5 is accepted alone or with
// shift. Launchpad's shortcut is refused on an exact match only, so adding shift to it makes it
// recordable. Escape and delete have their special meaning when pressed without modifiers; with
// command or option the rows expect them to be recorded.
TEST_F(ShortcutsPage, KeyTableOfRefusalsCancelsClearsAndRecordings) {
    struct Case {
        const char* name;
        std::uint16_t code;
        std::uint64_t mods;
        std::optional<Combo> stored;  // what the row holds after (it starts with ⌘A)
        std::optional<std::string> refusal;
    };
    const Combo start { keyA, cmd };
    const Case cases[] = {
        { "a bare letter", keyA + 1, 0, start, ShortcutRecorderButton::bareKeyRefusal },
        { "shift and a letter", keyK, shift, start, ShortcutRecorderButton::shiftOnlyRefusal },
        { "shift and space", space, shift, start, ShortcutRecorderButton::shiftOnlyRefusal },
        { "F5 alone", keyF5, 0, Combo { keyF5, 0 }, std::nullopt },
        { "shift and F5", keyF5, shift, Combo { keyF5, shift }, std::nullopt },
        { "the launchpad's shortcut", space, opt, start, launchpad.displayText() + " opens Launchpad" },
        { "the launchpad's key with other modifiers", space, opt | shift, Combo { space, opt | shift }, std::nullopt },
        { "escape cancels", 53, 0, start, std::nullopt },
        { "command escape records", 53, cmd, Combo { 53, cmd }, std::nullopt },
        { "delete clears", 51, 0, std::nullopt, std::nullopt },
        { "forward delete clears", 117, 0, std::nullopt, std::nullopt },
        { "option delete records", 51, opt, Combo { 51, opt }, std::nullopt },
        { "a modifier key's own press", ShortcutRecorderButton::noKeyCode, cmd, start, std::nullopt },
        { "caps lock and fn bits are dropped", keyK, cmd | 0x10000 | 0x800000, Combo { keyK, cmd }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row, because an earlier one may have replaced or cleared it.
        store->setCombo(start, "island.pin");
        auto view = show(recorder("island.pin"));
        press(*view, "Shortcut for island.pin");
        ASSERT_TRUE(view->find(text("Type shortcut\u2026")));
        EXPECT_TRUE(centre->isSuspended());
        const std::size_t before = beeps();
        key(c.code, c.mods);
        settle(*view);
        EXPECT_EQ(store->combo("island.pin"), c.stored);
        // After a refusal the recorder is still listening, with its one monitor in place, so the
        // row goes on to check the held modifiers and then needs a second click to stop.
        if (c.refusal) {
            EXPECT_TRUE(view->find(text(*c.refusal)));
            EXPECT_EQ(beeps(), before + 1);
            EXPECT_EQ(sim.events.localMonitorCount(), 1u) << "a refusal keeps recording";
            // A flagsChanged event reports the modifiers now held, so option and shift show as ⌥⇧,
            // and the later event with none brings the prompt back.
            key(0, opt | shift, platform::EventType::flagsChanged);
            settle(*view);
            EXPECT_TRUE(view->find(text("\u2325\u21E7"))) << "held modifiers replace the refusal";
            key(0, 0, platform::EventType::flagsChanged);
            settle(*view);
            EXPECT_TRUE(view->find(text("Type shortcut\u2026")));
            press(*view, "Shortcut for island.pin");
        } else {
            EXPECT_EQ(beeps(), before);
            // A modifier's own press is not a finished shortcut, so this row alone among the ones
            // without a refusal is still recording and has to be stopped by a click.
            if (c.code == ShortcutRecorderButton::noKeyCode) {
                EXPECT_TRUE(view->find(text("\u2318"))) << "shown as held, still recording";
                key(c.code, 0, platform::EventType::keyUp);
                settle(*view);
                EXPECT_TRUE(view->find(text("Type shortcut\u2026")));
                press(*view, "Shortcut for island.pin");
            }
        }
        // Holds for all rows, whether recording ended by a key or by the second click.
        EXPECT_EQ(sim.events.localMonitorCount(), 0u);
        EXPECT_FALSE(centre->isSuspended());
    }
}

// A combo belongs to one action at a time. Recording ⇧⌘K for island.pin takes it away from
// island.settings, whose row goes back to Record while the first row shows the combo.
TEST_F(ShortcutsPage, ACombosMovesFromAnotherActionAndTheClearButtonHidesWhileRecording) {
    store->setCombo(Combo { keyK, cmd | shift }, "island.settings");
    auto view = show(ui::VStack({ ui::View(recorder("island.pin")), ui::View(recorder("island.settings")) }));
    const std::string shown = Combo { keyK, cmd | shift }.displayText();
    EXPECT_EQ(shown.rfind("\u21E7\u2318", 0), 0u) << "shift before command, then the key";
    EXPECT_TRUE(view->find(text(shown)));
    EXPECT_TRUE(ui::accessibilityTree(view->root()).find("Clear shortcut for Shortcut for island.settings"));
    press(*view, "Shortcut for island.pin");
    key(keyK, cmd | shift);
    settle(*view);
    EXPECT_EQ(store->combo("island.pin"), (Combo { keyK, cmd | shift }));
    EXPECT_EQ(store->combo("island.settings"), std::nullopt);
    EXPECT_EQ(view->findAll(text("Record")).size(), 1u) << "the older row shows Record again";

    press(*view, "Shortcut for island.pin");
    EXPECT_FALSE(ui::accessibilityTree(view->root()).find("Clear shortcut for Shortcut for island.pin")) << "hidden while recording";
    // A second click on the recording row stops it without changing the combo, and that brings the
    // clear button back for the next press.
    press(*view, "Shortcut for island.pin");
    press(*view, "Clear shortcut for Shortcut for island.pin");
    EXPECT_EQ(store->combo("island.pin"), std::nullopt);
    EXPECT_EQ(view->findAll(text("Record")).size(), 2u);
}

// While a row records, the centre has nothing registered, so a combo already in use can be typed
// without setting off its action. Changing to another row hands the recording over: the first
// monitor is removed, but the hot keys must not come back in between. At the end ⌘K has moved from
// island.toggle to island.settings.
TEST_F(ShortcutsPage, OneRecorderAtATimeAndTheHotKeysResumeWhenTheLastStops) {
    store->setCombo(Combo { keyK, cmd }, "island.toggle");
    centre->apply(store->combos.get());
    ASSERT_EQ(sim.hotKeys.registered().size(), 1u);
    auto view = show(ui::VStack({ ui::View(recorder("island.pin")), ui::View(recorder("island.settings")) }));
    press(*view, "Shortcut for island.pin");
    EXPECT_TRUE(sim.hotKeys.registered().empty()) << "suspended while recording";
    press(*view, "Shortcut for island.settings");
    EXPECT_EQ(sim.events.localMonitorCount(), 1u) << "the first recorder's monitor is gone";
    EXPECT_EQ(view->findAll(text("Type shortcut\u2026")).size(), 1u);
    EXPECT_TRUE(centre->isSuspended()) << "still recording: the hot keys stay suspended";
    key(keyK, cmd);
    settle(*view);
    EXPECT_EQ(store->combo("island.settings"), (Combo { keyK, cmd })) << "pressing an existing shortcut records it";
    EXPECT_FALSE(centre->isSuspended());
    EXPECT_EQ(sim.events.localMonitorCount(), 0u);
}

// Shows the page while `shown` holds.
struct ShortcutsPageHost : ObservableObject {
    Published<bool> shown { this, true };
};
struct ShortcutsPageHostView {
    ShortcutsPageHost* host;
    ShortcutsSettingsPanel page;
    // Observing the host makes a change of shown rebuild the body, which swaps the page for an
    // empty view and so takes the recorder out while it is listening. Both branches are wrapped in
    // ui::View because a conditional expression needs one common type.
    ui::View body(const ui::Environment&) const { return ui::View(host->shown.get() ? ui::View(page) : ui::View(ui::EmptyView())).observe(*host); }
    TARNWICK_VIEW_MODIFIERS
};

TEST_F(ShortcutsPage, LeavingThePageWhileRecordingRemovesTheMonitorAndResumes) {
    auto model = std::make_shared<IslandViewModel>();
    // The disclosure state is shared across the process, so the section is opened here for its
    // rows to be found and collapsed again at the end.
    SettingsSectionDisclosure::shared().expand("Island");
    // Declared before the view, which keeps a pointer to it, so that it is destroyed after the
    // view.
    ShortcutsPageHost host;
    auto view = std::make_unique<LaidOutView>(
        ShortcutsPageHostView { &host, ShortcutsSettingsPanel { .model = model, .shortcutStore = store.get(), .hotKeys = centre.get(),
                                                                .launchpad = launchpad } },
        ui::ProposedSize(640, 3000), ui::Environment {}, nullptr, &loop.main());
    settle(*view);
    EXPECT_TRUE(view->find(text("Open or close the island")));
    EXPECT_TRUE(view->find(text("Settings")));
    press(*view, "Shortcut for Pin the island");
    ASSERT_TRUE(centre->isSuspended());
    // The sections' own scroll monitor may come and go with the page; the recorder's is the one counted.
    const std::size_t others = sim.events.localMonitorCount() - 1;
    // The scroll monitor is stopped before and after the page goes, so that a count of zero also
    // proves the recorder's monitor is gone.
    SettingsSectionDisclosure::shared().stopScrollMonitor();
    host.shown = false;
    settle(*view);
    SettingsSectionDisclosure::shared().stopScrollMonitor();
    EXPECT_EQ(sim.events.localMonitorCount(), 0u) << others << " other monitors before";
    EXPECT_FALSE(centre->isSuspended());
    EXPECT_FALSE(ShortcutRecorderButton::anyRecording());
    SettingsSectionDisclosure::shared().collapseAll();
}

// The combos go straight into the store, past the recorder's refusals, as an earlier stored value
// might. ⇧K is then left out of both the registration and the display but not deleted, while ⇧F5
// is registered, because shift alone is enough for a function key.
TEST_F(ShortcutsPage, AStoredShiftOnlyComboIsKeptButNeitherShownNorRegistered) {
    store->setCombo(Combo { keyK, shift }, "island.pin");
    store->setCombo(Combo { keyF5, shift }, "island.settings");
    centre->apply(store->combos.get());
    ASSERT_EQ(sim.hotKeys.registered().size(), 1u) << "only shift-F5";
    EXPECT_EQ(ShortcutRecorderButton::shownCombo(*store, "island.pin"), std::nullopt);
    EXPECT_EQ(store->combo("island.pin"), (Combo { keyK, shift })) << "the stored value stays";
    auto view = show(recorder("island.pin"));
    EXPECT_TRUE(view->find(text("Record")));
}

}
}
