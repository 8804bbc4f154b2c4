// The lock-screen row with all four cards, and with two and three, in the glass and the flat forms, drawn
// through the Qt canvas over a dark wallpaper and checked against reference pictures.
#include <gtest/gtest.h>

#include "Foundation/Calendar.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetsView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

// Draws the widget row from view models filled by hand, two rows to a sheet, with date, locale and
// readings fixed so that each run shows the same content. The flags of model() decide which cards
// have something to show, and row() joins that model to the fixture's two services. Those services
// are shared by both rows of a sheet, and row() changes the Face Unlock one, so the rows of one
// sheet ask for the same scanning state.
const Calendar lockPictureCalendar = Calendar::gregorian("UTC", "en_US");
Date lockPictureNow() { return *lockPictureCalendar.date({ 2026, 12, 15, 21, 7, 0 }); }

struct LockScreenPictures : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    LockScreenWidgetService service;
    FaceUnlockService faceUnlock { FaceUnlockService::Dependencies { UserDefaults::suite("test.lockScreenPictures") } };

    // The loop's wall date and the model's own clock are set to the same moment, so a view may
    // read either.
    LockScreenPictures() { loop.setWallDate(lockPictureNow()); }

    std::shared_ptr<IslandViewModel> model(bool glass, bool music, bool battery) {
        auto m = std::make_shared<IslandViewModel>();
        m->clock.now = lockPictureNow();
        m->clockLocale = "en_US";
        WeatherGlanceService::Reading r;
        r.temperatureC = 7.4;
        r.weatherCode = 3;
        r.city = std::string("Lisbon");
        r.highC = 11;
        r.lowC = 4;
        m->weather->reading = r;
        m->weather->unit = WeatherGlanceService::Unit::celsius;
        m->surfacePreferences.modify([glass](IslandSurfacePreferences& p) {
            // This is a copy of the settings, so the change takes effect only through the update
            // below, for the same mode.
            auto s = p.settingsForMode(true);
            s.glassEffectEnabled = glass;
            p.updateSettings(s, true);
        });
        if (music) {
            NowPlayingState t;
            t.title = "Harbour Lights";
            t.artist = std::string("The Tidewater Band");
            t.isPlaying = true;
            t.elapsed = 73;
            t.duration = 159;
            // The position was taken at the fixed present moment, so no playing time is added to
            // it: the song stands at 73 of 159 seconds, with 86 left.
            t.elapsedTimestamp = lockPictureNow();
            m->nowPlaying = t;
            m->volume = 0.62f;
            m->outputDeviceName = "Built-in Speakers";
        }
        if (battery) {
            m->battery = BatterySnapshot { .percentage = 64, .isCharging = true, .isPresent = true, .isPluggedIn = true };
            // The phone's level is passed as 0.18, whereas the snapshot above counts in whole
            // percent.
            m->receiveCompanionPhoneBattery(0.18, false, false);
        }
        return m;
    }
    LockScreenWidgetsView row(std::shared_ptr<IslandViewModel> m, bool scanning) {
        faceUnlock.isEnabled = true;
        faceUnlock.phase = scanning ? FaceUnlockPhase::scanning(1) : FaceUnlockPhase::idle();
        // The view keeps plain pointers to the fixture's services, so it must not outlive the
        // fixture.
        LockScreenWidgetsView v { std::move(m), true, {}, &service, &faceUnlock };
        // Replaces the source of live accessories with one fixed entry, so the card does not
        // depend on connected hardware.
        v.accessorySource = [] {
            return std::vector<AccessoryConnectionService::LiveAccessory> {
                { { .address = "AA:BB", .name = "Buds" }, { .name = "Buds", .heroSymbol = "earbuds", .caseSymbol = "earbuds.case.fill" },
                  { .left = 72, .right = 68, .enclosure = 40 } },
            };
        };
        return v;
    }
    ui::Environment env() const { return ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }); }
};

TEST_F(LockScreenPictures, TheRowWithAllFourCardsInGlassAndFlatForms) {
    test::PictureSheet sheet(loop, { 0.10, 0.14, 0.24, 1 });
    // The two rows differ only in the glass flag; all four cards have content in both.
    sheet.cell(row(model(true, true, true), true), env(), 0);
    sheet.cell(row(model(false, true, true), true), env(), 1);
    EXPECT_TRUE(sheet.write("lock-screen-row-four.png"));
}

TEST_F(LockScreenPictures, TheRowWithTwoAndThreeCards) {
    test::PictureSheet sheet(loop, { 0.10, 0.14, 0.24, 1 });
    // Switching this off takes away the Face Unlock card. Without music, weather and battery
    // remain; with it there are three cards. The fixture is new for each test, so the switch does
    // not reach the other one.
    service.showsFaceUnlockStatus = false;
    sheet.cell(row(model(true, false, true), false), env(), 0);
    sheet.cell(row(model(false, true, true), false), env(), 1);
    EXPECT_TRUE(sheet.write("lock-screen-row-two-three.png"));
}

}
}
