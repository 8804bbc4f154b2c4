/*
 * Checks the events and published values for volume, mute, output device, brightness, now playing
 * and AirPlay, and how names and text are matched and trimmed. The plain tests call static or free
 * functions and compare the results with expected values. The fixture tests start the model,
 * except the AirPlay one, and call a service's callback by hand, then read the published property
 * or the active event. Where announcements are counted, counting begins after the setup, so that
 * only the later reports are measured.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"
#include "Tarnwick/SystemServices/BrightnessService.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/ScriptRunner.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

namespace tarnwick {
namespace {

using Fixture = test::StartedModelFixture;
using Model = IslandViewModel;
using Tint = IslandEvent::Tint;

TEST(AudioEvents, VolumeSymbolsPercentAndBar) {
    // The cases sit on both sides of the symbol steps: 0.3 shows one wave and 0.34 two. A level of
    // 0.0005 shows as 0% with the slash, while 0.005 rounds up to 1% and gets a wave. A level of
    // 1.2 is held to 100%, and muting drops the percentage and empties the bar whatever the level.
    const struct {
        double level;
        bool muted;
        const char* symbol;
        const char* title;
        std::optional<std::string> detail;
        double bar;
    } cases[] = {
        { 0.3, false, "speaker.wave.1.fill", "Volume", "30%", 0.3 },
        { 0.34, false, "speaker.wave.2.fill", "Volume", "34%", 0.34 },
        { 0.67, false, "speaker.wave.3.fill", "Volume", "67%", 0.67 },
        { 0.0005, false, "speaker.slash.fill", "Volume", "0%", 0.0005 },
        { 0.005, false, "speaker.wave.1.fill", "Volume", "1%", 0.005 },
        { 1.2, false, "speaker.wave.3.fill", "Volume", "100%", 1.0 },
        { 0.5, true, "speaker.slash.fill", "Muted", std::nullopt, 0.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const auto e = Model::volumeEvent(c.level, c.muted);
        EXPECT_EQ(e.systemImage, c.symbol);
        EXPECT_EQ(e.title, c.title);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(e.level, c.bar);
        EXPECT_EQ(e.tint, c.muted ? Tint::neutral : Tint::blue);
        EXPECT_EQ(e.duration, 1.6);
    }
    // Two events with equal content still have different identifiers.
    EXPECT_NE(Model::volumeEvent(0.3, false).id, Model::volumeEvent(0.3, false).id);
}

TEST(AudioEvents, OutputDeviceSymbolsFollowTheName) {
    // Matching ignores case, as USB EARPHONES shows, and a name without a known word falls back to
    // the speaker symbol.
    const std::pair<const char*, const char*> cases[] = {
        { "AirPods Pro", "airpods" }, { "LG HDMI", "tv" }, { "External Headphones", "headphones" },
        { "Studio Display", "tv" }, { "MacBook Pro Speakers", "hifispeaker.fill" }, { "USB EARPHONES", "headphones" },
    };
    for (const auto& [name, symbol] : cases) {
        const auto e = Model::outputDeviceEvent(name);
        EXPECT_EQ(e.systemImage, symbol) << name;
        EXPECT_EQ(e.title, name);
        EXPECT_EQ(e.duration, 2.4);
    }
}

TEST(AudioEvents, TrimmedNonEmptyKeepsTheFirstLineWithinEightyCharacters) {
    EXPECT_EQ(trimmedNonEmpty(std::nullopt), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty("  \n \n"), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty("  error: x\nmore"), "error: x");
    const std::string eighty(80, 'a');
    // Exactly eighty characters pass unchanged. Longer text keeps 79 and gains an ellipsis, which
    // makes eighty again.
    EXPECT_EQ(trimmedNonEmpty(eighty), eighty);
    EXPECT_EQ(trimmedNonEmpty(std::string(120, 'b') + "\nnext"), std::string(79, 'b') + "\u2026");
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "é";
    // Each é takes two bytes in UTF-8 and the ellipsis three, so 79 kept characters make 161
    // bytes.
    EXPECT_EQ(trimmedNonEmpty(accents).value().size(), 79u * 2 + 3) << "characters, not bytes";
}

TEST_F(Fixture, VolumeAndMuteReportsPublishAndShowTheirEvent) {
    model->start();
    model->audio->onVolumeChange(0.3f);
    EXPECT_FLOAT_EQ(model->volume.get(), 0.3f);
    EXPECT_EQ(model->activeEvent.get()->detail, "30%");
    model->audio->onMuteChange(true);
    EXPECT_EQ(model->activeEvent.get()->title, "Muted");
    model->audio->onMuteChange(false);
    EXPECT_EQ(model->activeEvent.get()->title, "Volume");
    // Cleared so that the last check can tell whether the reset showed an event of its own.
    model->activeEvent = std::nullopt;
    auto counts = countAnnouncements();
    model->audio->onLevelsReset(0.3f, false);
    EXPECT_EQ(counts->model, 0) << "equal levels are not published";
    model->audio->onLevelsReset(0.6f, true);
    EXPECT_FLOAT_EQ(model->volume.get(), 0.6f);
    EXPECT_TRUE(model->isMuted.get());
    EXPECT_FALSE(model->activeEvent.get()) << "a device's levels show no event";
}

TEST_F(Fixture, AnOutputSwitchTheAccessoryCardAnnouncesShowsNoEvent) {
    model->start();
    // The pending name is in lower case, so the match must ignore case. The device name is
    // published even though the event is held back.
    model->accessoryConnections->pendingAnnouncementNames = { "airpods pro" };
    model->audio->onOutputDeviceChange("AirPods Pro");
    EXPECT_EQ(model->outputDeviceName.get(), "AirPods Pro");
    EXPECT_FALSE(model->activeEvent.get()) << "pending";

    // With nothing pending, only the recent announcement can hold the event back.
    model->accessoryConnections->pendingAnnouncementNames.clear();
    model->lastAccessoryAnnouncement = std::pair { std::string("AirPods Pro"), Date::now() };
    loop.advance(8);
    model->audio->onOutputDeviceChange("AirPods Pro");
    EXPECT_FALSE(model->activeEvent.get()) << "announced 8 s ago";
    // The quiet period still covers 8 seconds and is over by 8.5.
    loop.advance(0.5);
    model->audio->onOutputDeviceChange("AirPods Pro");
    ASSERT_TRUE(model->activeEvent.get());
    EXPECT_EQ(model->activeEvent.get()->systemImage, "airpods");
}

TEST(AccessoryNames, MatchAfterFoldingCaseDiacriticsWidthsAndQuotes) {
    EXPECT_TRUE(AccessoryConnectionService::namesMatch("Sam’s AirPods", "  sam's airpods "));
    EXPECT_TRUE(AccessoryConnectionService::namesMatch("Bösé", "BOSE"));
    // These are full-width letters, which fold to the plain ones.
    EXPECT_TRUE(AccessoryConnectionService::namesMatch("ＡｉｒＰｏｄｓ", "airpods"));
    EXPECT_TRUE(AccessoryConnectionService::namesMatch("AirPods", "AirPods Max")) << "one contains the other";
    EXPECT_FALSE(AccessoryConnectionService::namesMatch("AirPods", "Beats"));
    // Empty names do not match, although they are equal and each contains the other.
    EXPECT_FALSE(AccessoryConnectionService::namesMatch("", ""));
}

TEST_F(Fixture, BrightnessEventsNameTheDisplayOnlyWhereThatHelps) {
    model->start();
    const BrightnessDisplay builtIn { 1, "Built-in Display", true, BrightnessDisplay::Control::hardware };
    const BrightnessDisplay studio { 2, "Studio Display", false, BrightnessDisplay::Control::software };
    // With one display the detail is the percentage alone; once a second is connected, the
    // display's name goes before it.
    model->brightness->onStateChange({ { builtIn }, {}, {} });
    model->brightness->onBrightnessChange(builtIn, 0.4f);
    EXPECT_EQ(model->activeEvent.get()->detail, "40%");
    EXPECT_EQ(model->activeEvent.get()->title, "Brightness");
    EXPECT_EQ(model->activeEvent.get()->systemImage, "sun.max.fill");
    EXPECT_EQ(model->activeEvent.get()->tint, Tint::amber);

    model->brightness->onStateChange({ { builtIn, studio }, {}, {} });
    model->brightness->onBrightnessChange(builtIn, 0.2f);
    EXPECT_EQ(model->activeEvent.get()->detail, "Built-in Display \u00B7 20%");
    EXPECT_EQ(model->activeEvent.get()->systemImage, "sun.min.fill");
    // This display is dimmed in software, which changes the title. At the same 0.4 the built-in
    // display's event was called Brightness.
    model->brightness->onBrightnessChange(studio, 0.4f);
    EXPECT_EQ(model->activeEvent.get()->title, "Software Dimming");

    auto counts = countAnnouncements();
    model->brightness->onStateChange({ { builtIn, studio }, {}, {} });
    EXPECT_EQ(counts->model, 0) << "an identical state is not published again";
}

TEST_F(Fixture, NowPlayingIsPublishedOnlyWhenItChanges) {
    model->start();
    auto counts = countAnnouncements();
    // The model already has nothing playing, so this report changes nothing. Of the two equal
    // songs that follow, only the first is published.
    model->media->onChange(std::nullopt);
    EXPECT_EQ(counts->model, 0);
    model->media->onChange(NowPlayingState { .title = "Song", .isPlaying = true });
    model->media->onChange(NowPlayingState { .title = "Song", .isPlaying = true });
    EXPECT_EQ(counts->model, 1);
}

TEST_F(Fixture, ChoosingAnAirPlayOutputShowsItAtOnceThenWhatThePlayerReports) {
    using Device = NowPlayingService::AirPlayDevice;
    std::vector<Device> player { { "Kitchen", "speaker", true }, { "Living Room", "tv", false } };
    sim.workspace.launch({ .bundleIdentifier = "com.apple.Music", .name = "Music" });
    // The list script answers one device per line, with name, kind and selection parted by tabs.
    // The answer stays the same throughout, so the player keeps reporting Kitchen even after a
    // switch.
    sim.scriptRunner.respond(NowPlayingService::airPlayListScript(),
                             { platform::ScriptValue { "Kitchen\tspeaker\ttrue\nLiving Room\ttv\tfalse\n" }, std::nullopt });
    const std::string switchScript = NowPlayingService::airPlaySwitchScript("Living Room");
    sim.scriptRunner.respond(switchScript, { platform::ScriptValue { "ok" }, std::nullopt });
    model->refreshAirPlayDevices();
    ASSERT_TRUE(loop.runUntil([&] { return model->airPlayDevices.get() == player; }));

    model->selectAirPlayDevice("Living Room");  // the player does not switch
    // The choice is shown before the player has confirmed it.
    EXPECT_EQ(model->airPlayDevices.get(),
              (std::vector<Device> { { "Kitchen", "speaker", false }, { "Living Room", "tv", true } }));
    // The chosen device still shows after 1.7 seconds. By 1.9 the player is asked again, and its
    // answer puts Kitchen back.
    loop.advance(1.7);
    EXPECT_TRUE(model->airPlayDevices->at(1).isSelected);
    loop.advance(0.2);
    EXPECT_TRUE(loop.runUntil([&] { return model->airPlayDevices.get() == player; }));
    const auto run = sim.scriptRunner.executed();
    // The switch is sent once and is not repeated when the player's answer disagrees.
    EXPECT_EQ(std::count(run.begin(), run.end(), switchScript), 1);

    model->selectAirPlayDevice("Kitchen");
    // The model goes away while the refresh for this second choice is still waiting, and the loop
    // then runs past its time.
    model.reset();
    loop.advance(2);  // the refresh finds the model gone
    // Waits for the script queue to empty, so that no script is left running when the test ends.
    EXPECT_TRUE(NowPlayingService::scriptQueue().drain());
}

}
}
