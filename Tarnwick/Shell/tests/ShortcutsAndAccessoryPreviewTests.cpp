#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/GlobalHotKeyCenter.hpp"
#include "Tarnwick/Model/IslandShortcutStore.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick {
namespace {

using platform::sim::DisplaySpec;
constexpr std::uint32_t commandOption = platform::hotKeyModifier::command | platform::hotKeyModifier::option;

struct ControllerShortcuts : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    DisplaySettings settings { defaults };
    std::shared_ptr<IslandController> controller;

    ControllerShortcuts() {
        sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external() });
        // The shared store and centre outlive each test: start them empty.
        IslandShortcutStore::shared().combos = std::map<std::string, IslandKeyCombo> {};
        controller = IslandController::create(settings, defaults);
    }
    ~ControllerShortcuts() override {
        controller.reset();
        GlobalHotKeyCenter::shared().apply({});
        GlobalHotKeyCenter::shared().onPress = nullptr;
        IslandShortcutStore::shared().combos = std::map<std::string, IslandKeyCombo> {};
    }
    IslandPresentation& island(std::size_t i) { return *controller->screenPanels().at(i).presentation; }
    IslandPresentation& mainIsland() {
        for (const auto& sp : controller->screenPanels())
            if (sp.displayID == sim.screens.mainDisplayID()) return *sp.presentation;
        return island(0);
    }
};

TEST_F(ControllerShortcuts, AStoredPinComboTogglesThePinAndLaterChangesTakeEffect) {
    IslandShortcutStore::shared().setCombo(IslandKeyCombo { 35, IslandKeyCombo::commandFlag | IslandKeyCombo::optionFlag },
                                           "island.pin");
    IslandShortcutStore::shared().setCombo(IslandKeyCombo { 11, IslandKeyCombo::commandFlag }, "island.toggle");
    controller->start();
    ASSERT_TRUE(sim.hotKeys.press(35, commandOption));
    EXPECT_TRUE(mainIsland().isPinned.get());
    ASSERT_TRUE(sim.hotKeys.press(35, commandOption));
    EXPECT_FALSE(mainIsland().isPinned.get());
    // Another stored action reaches its island command.
    ASSERT_TRUE(sim.hotKeys.press(11, platform::hotKeyModifier::command));
    loop.runUntilIdle();
    EXPECT_TRUE(mainIsland().isExpanded());

    IslandShortcutStore::shared().setCombo(std::nullopt, "island.pin");
    EXPECT_FALSE(sim.hotKeys.press(35, commandOption)) << "a cleared shortcut stops at once";
    IslandShortcutStore::shared().setCombo(IslandKeyCombo { 35, IslandKeyCombo::commandFlag }, "island.pin");
    EXPECT_TRUE(sim.hotKeys.press(35, platform::hotKeyModifier::command));
    EXPECT_TRUE(mainIsland().isPinned.get());
    controller->performShortcutAction("island.pinned");
    EXPECT_TRUE(mainIsland().isPinned.get());
}

TEST_F(ControllerShortcuts, ASettingsPreviewReachesTheIslandsThatShowSettings) {
    controller->start();
    // Pop-ups go to the main display's island alone.
    auto& source = island(1);
    auto& other = island(0);
    EXPECT_EQ(controller->beginSettingsAccessoryPreview(source), std::nullopt) << "no settings open";
    EXPECT_FALSE(source.settingsAccessoryPreview.get());

    ASSERT_FALSE(source.showsPopups.get());
    source.settingsSection = SettingsSection::general;
    other.settingsSection = SettingsSection::general;
    const auto request = controller->beginSettingsAccessoryPreview(source);
    ASSERT_TRUE(request);
    ASSERT_TRUE(source.settingsAccessoryPreview.get());
    EXPECT_FALSE(source.settingsAccessoryPreview.get()->suspendsSettings) << "it shows no pop-ups: settings stay";
    ASSERT_TRUE(other.settingsAccessoryPreview.get());
    EXPECT_TRUE(other.settingsAccessoryPreview.get()->suspendsSettings);
    EXPECT_EQ(other.windowSelectionExpansionGate, WindowSelectionExpansionGate::waitingForExit);
    EXPECT_FALSE(other.pointerIsActive);

    EXPECT_TRUE(controller->isSettingsAccessoryPreviewPending(*request, &source));
    EXPECT_FALSE(controller->isSettingsAccessoryPreviewPending(Uuid::random(), &source));
    EXPECT_FALSE(controller->isSettingsAccessoryPreviewPending(*request, nullptr));
    IslandPresentation stray(controller->model());
    stray.settingsSection = SettingsSection::general;
    stray.settingsAccessoryPreview = source.settingsAccessoryPreview.get();
    EXPECT_FALSE(controller->isSettingsAccessoryPreviewPending(*request, &stray)) << "not one of the islands";
    source.settingsSection = std::nullopt;
    EXPECT_FALSE(controller->isSettingsAccessoryPreviewPending(*request, &source));
}

TEST_F(ControllerShortcuts, AnIslandWithPopUpsButNoSettingsGetsNoPreview) {
    controller->start();
    auto& source = island(1);
    source.settingsSection = SettingsSection::general;
    ASSERT_TRUE(island(0).showsPopups.get());
    ASSERT_TRUE(controller->beginSettingsAccessoryPreview(source));
    EXPECT_FALSE(island(0).settingsAccessoryPreview.get());
}

}
}
