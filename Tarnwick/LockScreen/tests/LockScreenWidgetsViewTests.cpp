#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/LockScreenBatteryContent.hpp"
#include "Tarnwick/LockScreen/LockScreenMusicContent.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetsView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

using Live = AccessoryConnectionService::LiveAccessory;
using Battery = LockScreenBatteryContent;
using Source = PhoneBatteryReading::Source;
using DeviceKind = PhoneBatteryMonitor::Kind;

PhoneBatteryReading deviceReading(double level, Date receivedAt, Source source = Source::companion(), DeviceKind kind = DeviceKind::iphone,
                                  std::string id = "phone") {
    PhoneBatteryReading r;
    r.level = level;
    r.receivedAt = receivedAt;
    r.source = source;
    r.kind = kind;
    r.deviceID = std::move(id);
    return r;
}

LockScreenAccessory accessory(std::string id, AccessoryBattery battery, std::optional<std::string> caseSymbol = std::nullopt) {
    return { id, "Buds " + id, "earbuds", std::move(caseSymbol), battery };
}

struct LockScreenRowBench : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    LockScreenWidgetService service;
    FaceUnlockService faceUnlock { FaceUnlockService::Dependencies { UserDefaults::suite("test.lockScreenRow") } };
    std::optional<Size> reported;
    int accessoryReads = 0;
    std::vector<Live> paired;

    LockScreenRowBench() { loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000)); }
    LockScreenWidgetsView row(bool visible = true) {
        LockScreenWidgetsView v { model, visible, [this](Size s) { reported = s; }, &service, &faceUnlock };
        v.accessorySource = [this] {
            ++accessoryReads;
            return paired;
        };
        return v;
    }
    std::unique_ptr<ui::testing::LaidOutView> laidOut(ui::View view) {
        auto out = std::make_unique<ui::testing::LaidOutView>(std::move(view), ui::ProposedSize {},
                                                              ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 1 }), nullptr, &loop.main());
        loop.runUntilIdle();
        return out;
    }
    void playing(std::string title = "Song") {
        NowPlayingState t;
        t.title = std::move(title);
        t.duration = 200;
        model->nowPlaying = t;
    }
};

TEST_F(LockScreenRowBench, TheRowIsAsWideAsItsCardsWithTheirGapsAndPadding) {
    const struct {
        const char* name;
        bool face, music, battery;
        double width;
    } cases[] {
        { "weather alone", false, false, false, 368 },
        { "music and weather", false, true, false, 24 + 320 + 14 + 320 + 24 },
        { "face unlock, weather, battery", true, false, true, 24 + 176 + 14 + 320 + 14 + 240 + 24 },
        { "all four", true, true, true, 1146 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        faceUnlock.isEnabled = c.face;
        service.showsBattery = c.battery;
        model->battery = BatterySnapshot { .percentage = 80, .isPresent = true };
        if (c.music) playing();
        else model->nowPlaying = std::nullopt;
        reported.reset();
        auto view = laidOut(row());
        EXPECT_EQ(view->size(), (Size { c.width, 224 }));
        ASSERT_TRUE(reported);
        EXPECT_EQ(*reported, (Size { c.width, 224 }));
    }
}

TEST_F(LockScreenRowBench, AnUntitledTrackShowsNoMusicCardAndAHiddenLayerMeasuresOnePoint) {
    service.showsBattery = false;
    playing("");
    EXPECT_EQ(laidOut(row())->size(), (Size { 368, 224 }));
    EXPECT_EQ(laidOut(LockScreenWidgetsLayer { model, false, {}, &service, &faceUnlock })->size(), (Size { 1, 1 }));
}

TEST_F(LockScreenRowBench, CardsTakeTheGreyFillWithoutGlassOrWithLessTransparency) {
    service.showsBattery = false;
    // The cards' flat plates, each as large as a card.
    const auto flatPlates = [&](bool glass, bool reduceTransparency) {
        model->surfacePreferences.modify([glass](IslandSurfacePreferences& p) {
            auto s = p.settingsForMode(true);
            s.glassEffectEnabled = glass;
            p.updateSettings(s, true);
        });
        sim.workspace.setReduceTransparency(reduceTransparency);
        loop.runUntilIdle();
        const auto canvas = laidOut(row())->record();
        int plates = 0;
        for (const auto* c : canvas.commands(platform::sim::RecordingCanvas::Kind::fill)) {
            const auto* color = c->paint ? std::get_if<platform::Color>(&*c->paint) : nullptr;
            plates += color && *color == LockScreenWidgetCard::flatFill().rgba && c->bounds.size.width >= 170;
        }
        return plates;
    };
    EXPECT_EQ(flatPlates(true, false), 0);
    EXPECT_EQ(flatPlates(true, true), 1);
    EXPECT_EQ(flatPlates(false, false), 1);
}

TEST_F(LockScreenRowBench, DeviceReadingsStayFreshBelowTheirSourcesLimit) {
    const Date now = Date::now();
    const struct {
        double age;
        Source source;
        bool fresh;
    } cases[] {
        { 899, Source::mac(PhoneBatteryMonitor::Connection::usb), true },
        { 900, Source::mac(PhoneBatteryMonitor::Connection::wifi), false },
        { 3599, Source::companion(), true },
        { 3600, Source::companion(), false },
        { 900, Source::companion(), true },
    };
    for (const auto& c : cases) {
        const auto fresh = LockScreenWidgetsView::freshDeviceBatteries({ deviceReading(0.5, now.addingTimeInterval(-c.age), c.source) }, now);
        EXPECT_EQ(fresh.size(), c.fresh ? 1u : 0u) << c.age;
    }
}

TEST_F(LockScreenRowBench, TheBatteryCardNeedsItsSwitchAndSomethingToShow) {
    const BatterySnapshot present { .isPresent = true }, absent {};
    const std::vector<LockScreenAccessory> none, one { accessory("a", { .single = 50 }) };
    const std::vector<PhoneBatteryReading> noReadings, aReading { deviceReading(0.5, Date::now()) };
    EXPECT_FALSE(LockScreenWidgetsView::showsBatteryCard(false, present, one, aReading));
    EXPECT_FALSE(LockScreenWidgetsView::showsBatteryCard(true, absent, none, noReadings));
    EXPECT_TRUE(LockScreenWidgetsView::showsBatteryCard(true, present, none, noReadings));
    EXPECT_TRUE(LockScreenWidgetsView::showsBatteryCard(true, absent, one, noReadings));
    EXPECT_TRUE(LockScreenWidgetsView::showsBatteryCard(true, absent, none, aReading));
}

TEST_F(LockScreenRowBench, AccessoriesAreReadOnAppearAndEvery30SecondsOnlyWhileVisible) {
    paired = { Live { { .address = "AA:BB", .name = "Buds" }, { .name = "Buds", .heroSymbol = "earbuds" }, { .left = 40, .right = 70 } } };
    auto hidden = laidOut(row(false));
    const int afterAppear = accessoryReads;
    EXPECT_EQ(afterAppear, 1);
    loop.advance(61);
    EXPECT_EQ(accessoryReads, afterAppear);
    hidden->destroyRoot();

    auto shown = laidOut(row(true));
    const int before = accessoryReads;
    loop.advance(30.1);
    EXPECT_EQ(accessoryReads, before + 1);
    loop.advance(30);
    EXPECT_EQ(accessoryReads, before + 2);
    // The accessory's battery gave the row a battery card beside the weather.
    EXPECT_EQ(shown->size().width, 24 + 320 + 14 + 240 + 24);
}

TEST_F(LockScreenRowBench, AnAccessoryListIsReplacedOnlyWhenItChanges) {
    std::vector<Live> live { Live { { .address = "AA:BB", .name = "Buds" }, { .name = "Buds", .heroSymbol = "earbuds", .caseSymbol = "case.fill" }, { .single = 55 } } };
    const auto source = [&live] { return live; };
    const auto first = LockScreenWidgetsView::refreshedAccessories({}, true, source);
    ASSERT_TRUE(first);
    const std::vector<LockScreenAccessory> expected { { "AA:BB", "Buds", "earbuds", "case.fill", { .single = 55 } } };
    EXPECT_EQ(*first, expected);
    EXPECT_FALSE(LockScreenWidgetsView::refreshedAccessories(*first, true, source));
    // With the battery widget off the list empties once, then stays.
    EXPECT_EQ(LockScreenWidgetsView::refreshedAccessories(*first, false, source), std::vector<LockScreenAccessory> {});
    EXPECT_FALSE(LockScreenWidgetsView::refreshedAccessories({}, false, source));
    // No address: the name; neither: a new identity each time.
    live[0].device.address.clear();
    EXPECT_EQ(LockScreenWidgetsView::refreshedAccessories({}, true, source)->front().id, "Buds");
    live[0].device.name.clear();
    const auto a = LockScreenWidgetsView::refreshedAccessories({}, true, source)->front().id;
    const auto b = LockScreenWidgetsView::refreshedAccessories({}, true, source)->front().id;
    EXPECT_NE(a, b);
}

TEST(LockScreenBatteryRings, DeviceLevelsRoundToWholePercentsWithinTheRange) {
    const struct {
        double level;
        int percent;
    } cases[] { { 0.004, 0 }, { 0.005, 1 }, { 1.3, 100 }, { -0.2, 0 }, { 0.645, 65 }, { std::nan(""), 0 } };
    for (const auto& c : cases) EXPECT_EQ(Battery::devicePercent(c.level), c.percent) << c.level;
}

TEST(LockScreenBatteryRings, AccessoriesGiveAMainRingFromSingleElseTheLowerSideAndACaseRing) {
    const Battery content { {}, {},
                            { accessory("a", { .left = 40, .right = 70 }), accessory("b", { .left = 40, .right = 70, .single = 55 }),
                              accessory("c", { .enclosure = 90 }), accessory("d", { .enclosure = 30 }, "case.fill") } };
    const auto rings = content.rings();
    ASSERT_EQ(rings.size(), 4u);
    EXPECT_EQ(rings[0], (Battery::Ring { "a.main", "earbuds", 40, "Buds a", false }));
    EXPECT_EQ(rings[1].percent, 55);
    EXPECT_EQ(rings[2], (Battery::Ring { "c.case", "case", 90, "Buds c case", false }));
    EXPECT_EQ(rings[3].symbol, "case.fill");
}

TEST(LockScreenBatteryRings, DevicesComeFirstAndTheFifthRingIsDropped) {
    const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);
    auto pad = deviceReading(0.5, now, Source::companion(), DeviceKind::ipad, "pad");
    pad.deviceName = "Studio iPad";
    auto phone = deviceReading(0.8, now);
    phone.isCharging = true;
    const Battery content { {}, { phone, pad, deviceReading(0.3, now, Source::companion(), DeviceKind::watch, "watch") },
                            { accessory("x", { .left = 10, .enclosure = 60 }) } };
    const auto rings = content.rings();
    ASSERT_EQ(rings.size(), 4u);
    EXPECT_EQ(rings[0], (Battery::Ring { "phone", "iphone", 80, "iPhone, charging", true }));
    EXPECT_EQ(rings[1].label, "Studio iPad");
    EXPECT_EQ(rings[2].symbol, "applewatch");
    EXPECT_EQ(rings[2].label, "Apple Watch");
    EXPECT_EQ(rings[3].id, "x.main");
    EXPECT_EQ(Battery::ringAccessibilityLabel(rings[0]), "iPhone, charging, 80 percent");
}

TEST(LockScreenBatteryRings, ArcsAndTheBarTurnLowAtTwentyPercentUnlessCharging) {
    EXPECT_EQ(Battery::arcColor({ "r", "s", 20, "l", false }), Battery::lowColor());
    EXPECT_EQ(Battery::arcColor({ "r", "s", 21, "l", false }), ui::Color::white.opacity(0.9));
    EXPECT_EQ(Battery::arcColor({ "r", "s", 5, "l", true }), Battery::chargingColor());
    EXPECT_EQ(Battery::barColor({ .percentage = 20 }), Battery::lowColor());
    EXPECT_EQ(Battery::barColor({ .percentage = 21 }), ui::Color::white.opacity(0.86));
    EXPECT_EQ(Battery::barColor({ .percentage = 10, .isCharging = true }), Battery::chargingColor());
}

TEST(LockScreenBatteryRings, TheStatusPhraseFollowsThePlugAndTheEstimate) {
    const struct {
        BatterySnapshot battery;
        const char* text;
    } cases[] {
        { { .percentage = 100, .isCharging = true, .isPresent = true, .isPluggedIn = true }, "Fully charged" },
        { { .percentage = 80, .isCharging = true, .isPresent = true, .isPluggedIn = true }, "Charging" },
        { { .percentage = 80, .isPresent = true, .isPluggedIn = true }, "Plugged in" },
        { { .percentage = 80, .isPresent = true }, "On battery" },
        { { .percentage = 80, .timeRemaining = 250, .isPresent = true }, "4h 10m remaining" },
        { { .percentage = 80, .timeRemaining = 42, .isPresent = true }, "42m remaining" },
    };
    for (const auto& c : cases) EXPECT_EQ(Battery { c.battery }.statusText(), c.text);
    const Battery onBattery { { .percentage = 80, .isPresent = true } };
    EXPECT_EQ(onBattery.macAccessibilityLabel(), "Computer battery 80 percent, On battery");
}

TEST(LockScreenMusicLine, ElapsedAndRemainingTimesFollowTheClockWithinTheDuration) {
    const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        bool playing;
        double elapsed, duration, measuredAgo;
        const char* shown;
        const char* left;
    } cases[] {
        { "playing", true, 30, 200, 5, "0:35", "2:45" },
        { "paused, no duration", false, 30, 0, 5, "0:00", "0:00" },
        { "endless", true, 30, inf, 5, "0:00", "0:00" },
        { "past the end", true, 190, 200, 50, "3:20", "0:00" },
        { "clock behind", true, 3, 200, -10, "0:00", "3:20" },
        { "long", false, 4503, 5000, 0, "75:03", "8:17" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NowPlayingState t;
        t.title = "T";
        t.isPlaying = c.playing;
        t.elapsed = c.elapsed;
        t.duration = c.duration;
        t.elapsedTimestamp = now.addingTimeInterval(-c.measuredAgo);
        const double e = LockScreenMusicContent::currentElapsed(t, now);
        EXPECT_EQ(LockScreenMusicContent::timeText(e), c.shown);
        EXPECT_EQ(LockScreenMusicContent::timeText(std::max(0.0, LockScreenMusicContent::shownDuration(t) - e)), c.left);
    }
}

TEST(LockScreenMusicLine, VolumeRouteAndSpokenTexts) {
    EXPECT_EQ(LockScreenMusicContent::volumeFraction(0.7, true), 0);
    EXPECT_EQ(LockScreenMusicContent::volumeFraction(1.4, false), 1);
    EXPECT_EQ(LockScreenMusicContent::volumeFraction(std::nan(""), false), 0);
    EXPECT_EQ(LockScreenMusicContent::routeSymbol("MacBook Pro Speakers"), "laptopcomputer");
    EXPECT_EQ(LockScreenMusicContent::routeSymbol("imac speakers"), "laptopcomputer");
    EXPECT_EQ(LockScreenMusicContent::routeSymbol("AirPods Pro"), "airplayaudio");
    NowPlayingState t;
    t.title = "Song";
    t.artist = "Band";
    t.duration = 200;
    t.elapsed = 35;
    EXPECT_EQ(LockScreenMusicContent::spokenLabel(t), "Paused, Song, Band");
    EXPECT_EQ(LockScreenMusicContent::spokenValue(t, Date::now(), 0.555), "0:35 of 3:20, system volume 55 percent");
}

TEST_F(LockScreenRowBench, AnEmptyArtistShowsNoArtistLineAndMutedShowsTheSlashedSpeaker) {
    NowPlayingState t;
    t.title = "Song";
    t.artist = "";
    t.duration = 100;
    model->isMuted = true;
    auto view = laidOut(ui::View(LockScreenMusicContent { t, model, true }).frame(ui::size(320, 176)));
    // Alone in its column, the title sits level with the artwork's centre.
    const auto title = view->frameOf(ui::testing::text("Song"));
    const auto art = view->frameOf(ui::testing::symbol("music.note"));
    EXPECT_NEAR(title.midY(), art.midY(), 0.5);
    EXPECT_TRUE(view->find(ui::testing::symbol("speaker.slash.fill")));
    EXPECT_FALSE(view->find(ui::testing::symbol("speaker.fill")));
    view->destroyRoot();
    t.artist = "Band";
    auto withArtist = laidOut(ui::View(LockScreenMusicContent { t, model, true }).frame(ui::size(320, 176)));
    EXPECT_TRUE(withArtist->find(ui::testing::text("Band")));
    EXPECT_LT(withArtist->frameOf(ui::testing::text("Song")).midY(), art.midY() - 2);
}

TEST(LockScreenFaceUnlockLine, TonesSizesAndTheSpokenLine) {
    using Tone = FaceUnlockService::LockScreenStatus::Tone;
    EXPECT_EQ(LockScreenFaceUnlockContent::toneColor(Tone::neutral), ui::Color::white.opacity(0.94));
    EXPECT_EQ(LockScreenFaceUnlockContent::toneColor(Tone::working), ui::Color::white.opacity(0.94));
    EXPECT_EQ(LockScreenFaceUnlockContent::toneColor(Tone::success), ui::Color(0.30, 0.86, 0.47));
    EXPECT_EQ(LockScreenFaceUnlockContent::toneColor(Tone::attention), ui::Color(1.00, 0.74, 0.32));
    const LockScreenFaceUnlockContent c { { "Looking for you", "Face Unlock", "faceid", Tone::working, true }, false };
    EXPECT_EQ(c.spokenLabel(), "Face Unlock: Looking for you. Face Unlock");
    EXPECT_EQ(LockScreenFaceUnlockContent::symbolSize(true), 22);
    EXPECT_EQ(LockScreenFaceUnlockContent::symbolSize(false), 28);
    EXPECT_DOUBLE_EQ(LockScreenScanRing::rotationDegrees(0.6), 180);
    EXPECT_DOUBLE_EQ(LockScreenScanRing::rotationDegrees(1.5), 90);
}

}
}
