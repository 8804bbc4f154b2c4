#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/Uuid.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::test {

// A tile that opens an application.
inline Tile appTile(const std::string& bundleID, const std::string& label = "App") {
    Tile t;
    t.id = Uuid::random();
    t.label = label;
    t.action = TileAction::openApp(bundleID);
    return t;
}

inline NotchGeometry notchedGeometry() {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    return NotchGeometry(&screen);
}
inline NotchGeometry plainGeometry() {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::external({ 1920, 1080 }), 2, { 1512, 0 });
    return NotchGeometry(&screen);
}

// Glass on or off, native or merged, in both appearances.
inline void useGlass(IslandViewModel& model, bool glass, bool native) {
    auto prefs = model.surfacePreferences.get();
    for (bool dark : { false, true }) {
        auto s = prefs.settingsForMode(dark);
        s.glassEffectEnabled = glass;
        s.usesNativeGlass = native;
        prefs.updateSettings(s, dark);
    }
    model.surfacePreferences = prefs;
}

// Every pane of the open island closed, and no practice.
inline void closeEveryPane(IslandPresentation& p) {
    p.isFilesOpen = false;
    p.isPasswordsOpen = false;
    p.settingsSection = std::nullopt;
    p.isPageEditorOpen = false;
    p.isNotificationCenterOpen = false;
    p.crownEditorLane = std::nullopt;
    p.activeCrownSlot = std::nullopt;
    p.activeWindowShelfTile = std::nullopt;
    p.activeQuickActionTile = std::nullopt;
    p.featurePractice = std::nullopt;
}

// A track ten minutes long, a minute in.
inline NowPlayingState blueTrain(bool playing) {
    NowPlayingState track;
    track.title = "Blue Train";
    track.artist = "Quintet";
    track.duration = 643;
    track.elapsed = 61;
    track.isPlaying = playing;
    return track;
}

// The Sim machine, a view model of the test's own and one island on a notched display, with its root view.
struct ContentViewFixture : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, notchedGeometry());

    ~ContentViewFixture() override { (void)UserDefaults::standard().synchronize(); }

    ContentView view() const { return ContentView(model, presentation); }
    // The root laid out in a panel of the island's size, on this loop.
    std::unique_ptr<ui::testing::LaidOutView> laidOut(ui::Environment env = {}, Size panel = { 700, 300 }) {
        return std::make_unique<ui::testing::LaidOutView>(ui::View(view()), ui::ProposedSize { panel.width, panel.height }, std::move(env),
                                                          nullptr, &loop.main());
    }
    void expand() {
        presentation->togglePin();
        loop.runUntilIdle();
        ASSERT_TRUE(presentation->isExpanded());
    }
};

}
