// The Appearance, Behavior, Displays and Shortcuts pages, the Face Unlock section and the weather popover, drawn through the Qt canvas in both appearances at
// layout factors 1 and 1.25.
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Settings/BehaviorSettingsPanel.hpp"
#include "Tarnwick/Settings/DisplaySettingsPanel.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"
#include "Tarnwick/Settings/GeneralSettingsPanel.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "Platform/Sim/SimFaceVision.hpp"
#include "Platform/Sim/SimKeychain.hpp"
#include "Tarnwick/Island/IslandClock.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/Model/GlobalHotKeyCenter.hpp"
#include "Tarnwick/Model/IslandShortcutStore.hpp"
#include "Tarnwick/Settings/FaceUnlockSettingsSection.hpp"
#include "Tarnwick/Settings/ShortcutsSettingsPanel.hpp"
#include "Tarnwick/Settings/WeatherSettingsPopover.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using namespace ui;

// Fixture for pictures of whole settings pages. The member order matters: sim takes a reference to
// loop, so loop is built first, and because members are destroyed in reverse, the kept models go
// first, then sim, then loop. Each test makes one sheet per appearance, fills it through surface()
// and scheme(), and writes it under a name of its own.
class SettingsPagesPictures : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // Strong references that last as long as the fixture. Several views take raw pointers into a
    // presentation, such as &presentation->adaptiveOpacity, and the local shared pointers in a
    // loop body or lambda are gone soon after the view is made. Within a pair the presentation is
    // destroyed before the model it was built on.
    std::vector<std::pair<std::shared_ptr<IslandViewModel>, std::shared_ptr<IslandPresentation>>> kept;
    // The standard defaults are shared by the whole process, so values stored by an earlier test
    // would otherwise be read by the first model built here.
    SettingsPagesPictures() { clearDefaults(); }
    // Each picture starts from the defaults, not from what the previous one stored.
    static void clearDefaults() {
        // Removes key by key from the standard store only; a named suite is not touched. The tests
        // call this again at the top of each appearance pass, before they build any model or
        // service, so the light picture does not inherit what the dark pass stored.
        for (const auto& [key, value] : UserDefaults::standard().dictionaryRepresentation()) UserDefaults::standard().removeObject(key);
    }
    ~SettingsPagesPictures() override {
        // The shared disclosure is a process-wide object that outlives the fixture. Without this,
        // a section unfolded for one picture would still be open in the next test that draws the
        // same title.
        SettingsSectionDisclosure::shared().collapseAll();
        (void)UserDefaults::standard().synchronize();
    }
    // Builds a new model and its presentation for one cell, so that edits made for one cell do not
    // show in another. The result is a copy of the kept entry rather than a reference, so it stays
    // valid when a later call makes the vector reallocate.
    std::pair<std::shared_ptr<IslandViewModel>, std::shared_ptr<IslandPresentation>> island(ColorScheme s) {
        auto model = std::make_shared<IslandViewModel>();
        // Set before the presentation is constructed, so the presentation sees the right
        // appearance from the start. It has to agree with the colour scheme that scheme() puts in
        // the environment, since the two travel separately.
        model->appearancePreference = s == ColorScheme::dark ? IslandViewModel::AppearancePreference::dark
                                                             : IslandViewModel::AppearancePreference::light;
        auto presentation = std::make_shared<IslandPresentation>(*model);
        kept.emplace_back(model, presentation);
        return kept.back();
    }
    // The environment carries the factor to the views, but does not widen the cell: callers
    // multiply the width they pass to surface() by the same factor.
    static Environment scheme(ColorScheme s, double factor) {
        return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ColorSchemeKey>(s);
    }
    // The order of the modifiers counts. The width is fixed first, the padding is added outside it
    // and the background is painted last, so it covers the padding too. A 560 page at factor 1.25
    // is laid out 700 wide and gives a cell of 720, because the padding of 10 on each side is not
    // scaled.
    static View surface(View v, ColorScheme s, double width) {
        const Color back = s == ColorScheme::dark ? Color(0.11, 0.11, 0.12) : Color(0.95, 0.95, 0.96);
        return v.frame(ui::width(width)).padding(10).background(back);
    }
};

// Row 0 holds the whole page, row 1 the surface controls alone, row 2 the compact preview in three
// modes, and row 3 one preview at the larger factor. The last argument of cell() picks the row.
TEST_F(SettingsPagesPictures, ThePageItsSurfaceRowsAndTheCompactPreview) {
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        clearDefaults();
        test::PictureSheet sheet(loop);
        // GeneralSettingsPanel is handed no disclosure object here, so its section is unfolded
        // through the shared one. That must come before the cells are added, and it holds for both
        // factors.
        SettingsSectionDisclosure::shared().expand(GeneralSettingsPanel::appearanceTitle);
        for (const double factor : { 1.0, 1.25 }) {
            auto [model, presentation] = island(s);
            sheet.cell(surface(GeneralSettingsPanel { model, presentation }, s, 560 * factor), scheme(s, factor), 0);
        }
        // Separate modes with adaptive opacity on but no screen recording: blocked switch, "Needs access".
        for (const double factor : { 1.0, 1.25 }) {
            auto [model, presentation] = island(s);
            // The preferences are edited as a copy and handed back at the end. Separating the
            // modes comes first; then the settings of the mode being drawn are fetched, changed
            // and put back into p. Changing only `edited` would leave the model as it was, since
            // it is a copy as well.
            IslandSurfacePreferences p = model->surfacePreferences.get();
            p.setSeparatesModes(true, s == ColorScheme::dark);
            IslandSurfaceSettings edited = p.settingsForMode(s == ColorScheme::dark);
            edited.adaptiveOpacityEnabled = true;
            edited.backgroundOpacity = 0.4;
            p.updateSettings(edited, s == ColorScheme::dark);
            model->updateSurfacePreferences(p, false);
            // The controls get a raw pointer into the presentation, which the fixture's kept list
            // keeps alive after this iteration ends.
            sheet.cell(surface(SurfaceAppearanceSettingsControls { .model = model, .adaptiveOpacity = &presentation->adaptiveOpacity }, s,
                               560 * factor),
                       scheme(s, factor), 1);
        }
        // The compact preview: theme style with time and battery, hidden, clear, and the wide layout.
        using M = IslandViewModel::CompactIslandMode;
        // Each tuple is a mode with its left and right ear slot. The second leaves the right slot
        // at none, so a one-sided layout is drawn as well.
        for (const auto& [mode, left, right] : { std::tuple { M::enabled, EarSlot::time, EarSlot::battery },
                                                 std::tuple { M::off, EarSlot::weather, EarSlot::none },
                                                 std::tuple { M::clear, EarSlot::date, EarSlot::cpu } }) {
            auto [model, presentation] = island(s);
            model->compactIslandMode = mode;
            model->compactDisplayLayout = CompactDisplayLayout { left, right };
            sheet.cell(surface(CompactSettingsPreview { model }, s, 420), scheme(s, 1), 2);
        }
        {
            // The same mode and slots as the first preview of row 2, now in a width of 420 * 1.25
            // = 525, so the two can be compared for scaling alone.
            auto [model, presentation] = island(s);
            model->compactIslandMode = M::enabled;
            model->compactDisplayLayout = CompactDisplayLayout { EarSlot::time, EarSlot::battery };
            sheet.cell(surface(CompactSettingsPreview { model }, s, 420 * 1.25), scheme(s, 1.25), 3);
        }
        // An EXPECT rather than an ASSERT, so a failure in the dark pass is recorded and the light
        // picture is still drawn.
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "appearance-page.png" : "appearance-page-light.png"));
    }
}

// Each of the three sections of the page gets a row, drawn at both factors. The services are
// filled in by hand and shared by all six panels of a sheet; the model and the fold state are new
// for each panel.
TEST_F(SettingsPagesPictures, TheBehaviorPageItsLockScreenRowsAndTheEdgeDock) {
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        clearDefaults();
        test::PictureSheet sheet(loop);
        LockScreenWidgetService widgets;
        widgets.isEnabled = true;
        PhoneBatteryMonitor monitor;
        PhoneBatteryMonitor::Reading fresh;
        fresh.name = "Ada's iPhone";
        fresh.level = 0.82;
        fresh.isCharging = true;
        fresh.healthPercent = 91;
        // The reading time is counted back from the loop's own wall date, so this reading is 60
        // seconds old and the second one 3600 seconds old on that clock, whatever the time of the
        // run.
        fresh.readAt = Date::fromTimeIntervalSince1970(loop.wallDate().secondsSince1970 - 60);
        monitor.state = PhoneBatteryMonitor::State::of(fresh);
        // A full copy, so level, charging state and health stay equal and the two readings differ
        // only in kind and age.
        PhoneBatteryMonitor::Reading stale = fresh;
        stale.kind = PhoneBatteryMonitor::Kind::ipad;
        stale.readAt = Date::fromTimeIntervalSince1970(loop.wallDate().secondsSince1970 - 3600);
        // The phone reading sits in `state`, while the map holds the reading for the other kind
        // under its own key.
        monitor.statesByKind = { { PhoneBatteryMonitor::Kind::ipad, PhoneBatteryMonitor::State::of(stale) } };
        EdgeAppDockManager docks(UserDefaults::standard());
        // Held through unique_ptr because the panels keep the raw address. Growing the vector
        // moves the pointers but not the objects they point to.
        std::vector<std::unique_ptr<SettingsSectionDisclosure>> folds;
        // Makes a panel with exactly one section open. A new disclosure per panel is what keeps
        // the rows apart: with a shared one, the sections opened for earlier cells would be open
        // in later cells too.
        const auto page = [&](bool hover, const char* open) {
            auto [model, presentation] = island(s);
            model->compactIslandExpandsOnHover = hover;
            folds.push_back(std::make_unique<SettingsSectionDisclosure>());
            folds.back()->expand(open);
            return BehaviorSettingsPanel { .model = model, .lockScreenWidgets = &widgets, .phoneBattery = &monitor, .edgeDocks = &docks,
                                           .disclosure = folds.back().get() };
        };
        // Title, hover setting, factor and row. Hover is varied only for the behavior section,
        // where the first cell has it on and the second off; the two cells of that row therefore
        // differ in more than their scale.
        for (const auto& [title, hover, factor, row] : { std::tuple { BehaviorSettingsPanel::behaviorTitle, true, 1.0, 0 },
                                                          std::tuple { BehaviorSettingsPanel::behaviorTitle, false, 1.25, 0 },
                                                          std::tuple { BehaviorSettingsPanel::lockScreenTitle, true, 1.0, 1 },
                                                          std::tuple { BehaviorSettingsPanel::lockScreenTitle, true, 1.25, 1 },
                                                          std::tuple { BehaviorSettingsPanel::edgeDockTitle, true, 1.0, 2 },
                                                          std::tuple { BehaviorSettingsPanel::edgeDockTitle, true, 1.25, 2 } }) {
            sheet.cell(surface(page(hover, title), s, 600 * factor), scheme(s, factor), row);
        }
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "behavior-page.png" : "behavior-page-light.png"));
    }
}

// Draws the page with two screens on one sheet, then reduces the simulated machine to one screen
// and draws a second sheet. The panel reads the connected screens from the platform services, so
// the simulated displays must be set before a cell is drawn.
TEST_F(SettingsPagesPictures, TheDisplaysPageWithOneAndTwoScreens) {
    using platform::sim::DisplaySpec;
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        clearDefaults();
        test::PictureSheet sheet(loop);
        // This literal has to equal the section title used in DisplaySettingsPanel::body, as
        // folding goes by title. With another string the display list would stay folded and the
        // picture would show no rows.
        SettingsSectionDisclosure::shared().expand("Show island on");
        // Two screens, the external one switched off: the built-in one is locked on; with mirror, routing is off.
        DisplaySettings two(UserDefaults::standard());
        DisplaySettings mirrored(UserDefaults::standard());
        // The ids come back in the order of the specs, so ids[1] is the external screen. Disabling
        // it leaves one enabled display, and displayRows() then locks the built-in one.
        const auto ids = sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external() });
        two.disabledDisplayIDs = std::set { ids[1] };
        // Mirror mode adds the extra sentence to the pop-up text and disables the routing control.
        // The empty set leaves both displays on, so neither row of this page has a lock.
        mirrored.expansionMode = DisplaySettings::ExpansionMode::mirror;
        mirrored.disabledDisplayIDs = std::set<std::uint32_t> {};
        for (const double factor : { 1.0, 1.25 }) {
            sheet.cell(surface(DisplaySettingsPanel { nullptr, &two }, s, 560 * factor), scheme(s, factor), 0);
            sheet.cell(surface(DisplaySettingsPanel { nullptr, &mirrored }, s, 560 * factor), scheme(s, factor), 1);
        }
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "displays-page.png" : "displays-page-light.png"));
        // The loop is drained after the change so that work queued by it runs before the next
        // sheet is started. The light pass puts both displays back with its own setDisplays call.
        sim.screens.setDisplays({ DisplaySpec::builtInWithNotch() });
        loop.runUntilIdle();
        test::PictureSheet single(loop);
        DisplaySettings one(UserDefaults::standard());
        // With a single screen the enabled list has one entry, so its row is drawn on and locked
        // without any display being switched off.
        single.cell(surface(DisplaySettingsPanel { nullptr, &one }, s, 560), scheme(s, 1), 0);
        EXPECT_TRUE(single.write(s == ColorScheme::dark ? "displays-page-one-screen.png" : "displays-page-one-screen-light.png"));
    }
}

}
}

namespace tarnwick {
namespace {

using namespace ui;

// Four states of the popover side by side, at factor 1 in row 0 and at 1.25 in row 1. One service
// per state is prepared before any cell is added.
TEST_F(SettingsPagesPictures, TheWeatherPopoverInItsModes) {
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        clearDefaults();
        test::PictureSheet sheet(loop);
        // The popovers and the named pointers below refer to these objects by address, so each is
        // allocated on its own and stays put while the vector grows.
        std::vector<std::unique_ptr<WeatherGlanceService>> services;
        // Puts a service into a chosen state without a real lookup. The order matters: mode and
        // city are set first and the loop is drained, so work they queue has run before the
        // remaining fields are written by hand. Writing those fields earlier would let that work
        // change them again.
        const auto service = [&](WeatherGlanceService::LocationMode mode, platform::LocationAuthorization auth, bool reading,
                                 std::optional<std::string> error, bool attribution) {
            services.push_back(std::make_unique<WeatherGlanceService>());
            auto& w = *services.back();
            w.locationMode = mode;
            // Only manual mode has a city of its own; in automatic mode the field is emptied.
            w.manualCity = mode == WeatherGlanceService::LocationMode::manual ? "Lyon" : "";
            loop.runUntilIdle();
            w.authorization = auth;
            w.isRefreshing = false;
            w.lastError = error;
            if (reading) {
                WeatherGlanceService::Reading r;
                r.temperatureC = 21;
                r.conditionDescription = "Clear";
                r.city = "Lyon";
                w.reading = r;
            } else {
                // Cleared explicitly, so the state does not depend on what the service held after
                // the loop ran.
                w.reading = std::nullopt;
            }
            // The value is wrapped in std::optional because a conditional expression finds no
            // common type for a plain WeatherAttribution and std::nullopt.
            w.attribution = attribution ? std::optional(platform::WeatherAttribution { "Meteo", "https://example.org/", {}, {} }) : std::nullopt;
            return &w;
        };
        using Mode = WeatherGlanceService::LocationMode;
        using Auth = platform::LocationAuthorization;
        // Manual mode is drawn with location access denied, once with an error and no reading and
        // once with a reading, which pictures a typed city independently of the permission. The
        // automatic pair shows access not yet decided and access granted.
        WeatherGlanceService* manualFailed = service(Mode::manual, Auth::denied, false, std::string("Weather unavailable: offline"), false);
        WeatherGlanceService* manualFine = service(Mode::manual, Auth::denied, true, std::nullopt, true);
        WeatherGlanceService* asking = service(Mode::automatic, Auth::notDetermined, false, std::nullopt, false);
        WeatherGlanceService* located = service(Mode::automatic, Auth::authorizedWhenInUse, true, std::nullopt, true);
        for (const double factor : { 1.0, 1.25 }) {
            // Comparing a double for equality is exact here, since the factor is one of the two
            // literals in the loop.
            const int row = factor == 1 ? 0 : 1;
            for (WeatherGlanceService* w : { manualFailed, manualFine, asking, located })
                sheet.cell(surface(WeatherSettingsPopover { .weather = w }, s, 386 * factor), scheme(s, factor), row);
        }
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "weather-popover.png" : "weather-popover-light.png"));
    }
}

// Two services stand next to each other in each row: `offer` as it is after construction, and
// `form` switched on with a stored profile and a recognised outcome.
TEST_F(SettingsPagesPictures, TheFaceUnlockSectionInItsForms) {
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        clearDefaults();
        test::PictureSheet sheet(loop);
        // A named suite keeps what these services store apart from the standard defaults that the
        // other pages read.
        auto defaults = UserDefaults::suite("test.faceUnlockPictures");
        // Both services use the same suite but have a keychain and a vision object each. Both are
        // constructed before `form` is switched on, so `offer` has started up before any of that
        // state is set.
        FaceUnlockService offer({ defaults, std::make_shared<platform::sim::SimKeychain>(), std::make_shared<platform::sim::SimFaceVision>() });
        FaceUnlockService form({ defaults, std::make_shared<platform::sim::SimKeychain>(), std::make_shared<platform::sim::SimFaceVision>() });
        FaceUnlockProfile profile;
        profile.kind = "vision.featureprint.1.gray";
        // Three prints, {1, 0}, {1, 1} and {1, 2}, so that they differ from one another. Each
        // carries the kind of the profile it belongs to.
        for (int i = 0; i < 3; ++i) profile.prints.push_back(FacePrint { profile.kind, { 1.0f, float(i) } });
        form.isEnabled = true;
        // The profile is applied directly, without capturing a face. Its date is one minute before
        // now and the clock below also starts from Date::now(), so the distance between the two
        // stays about a minute on each run.
        form.applyStoredState({ profile, true, Date::now().addingTimeInterval(-60) });
        form.lastOutcome = FaceUnlockOutcome::recognised(0.91);
        IslandClock clock(Date::now());
        // A disclosure of its own, shared by the cells of this pass, so the global fold state is
        // neither read nor changed for this section.
        SettingsSectionDisclosure folds;
        folds.expand(FaceUnlockSettingsSection::title);
        for (const double factor : { 1.0, 1.25 }) {
            const int row = factor == 1 ? 0 : 1;
            sheet.cell(surface(FaceUnlockSettingsSection { .faceUnlock = &offer, .clock = &clock, .disclosure = &folds }, s, 600 * factor),
                       scheme(s, factor), row);
            // removalArmed is seeded with true, which draws the armed stage of the removal without
            // a click having to be simulated. The callback is empty because nothing presses the
            // button.
            sheet.cell(surface(FaceUnlockSettingsSection { .faceUnlock = &form,
                                                           .clock = &clock,
                                                           .removeEverything = [] {},
                                                           .disclosure = &folds,
                                                           .removalArmed = ui::State<bool>(true) },
                               s, 600 * factor),
                       scheme(s, factor), row);
        }
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "face-unlock-section.png" : "face-unlock-section-light.png"));
    }
}

// Each row shows the whole page followed by two recorder buttons caught while recording, one with
// a refusal and one without.
TEST_F(SettingsPagesPictures, TheShortcutsPageAndARecorderRefusing) {
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        clearDefaults();
        test::PictureSheet sheet(loop);
        // Gives key code 40 its letter in the simulated layout. The island.pin combo below uses
        // that code, so its label does not depend on the keyboard of the machine running the test.
        sim.hotKeys.setLayoutCharacter(40, "K");
        IslandShortcutStore store(UserDefaults::standard());
        store.setCombo(IslandKeyCombo { 40, IslandKeyCombo::commandFlag | IslandKeyCombo::shiftFlag }, "island.pin");
        // The modifier value is 0, so next to the two-modifier combo above the page also draws a
        // shortcut made of a key alone.
        store.setCombo(IslandKeyCombo { 96, 0 }, "island.settings");
        // The centre is given a function that returns the simulated hot keys. The lambda captures
        // the fixture, which outlives the centre.
        GlobalHotKeyCenter centre([this] { return &sim.hotKeys; });
        auto [model, presentation] = island(s);
        SettingsSectionDisclosure folds;
        folds.expand("Island");
        for (const double factor : { 1.0, 1.25 }) {
            const int row = factor == 1 ? 0 : 1;
            sheet.cell(surface(ShortcutsSettingsPanel { .model = model,
                                                        .shortcutStore = &store,
                                                        .hotKeys = &centre,
                                                        .launchpad = LaunchpadShortcut::defaultShortcut(),
                                                        .disclosure = &folds },
                               s, 600 * factor),
                       scheme(s, factor), row);
            // The recording flag and the refusal text are passed in as initial view state, so both
            // stages are drawn without key events. The column is 240 wide at factor 1 and 300 at
            // 1.25.
            sheet.cell(surface(ui::VStack(ui::HorizontalAlignment::leading, 8,
                                          { ui::View(ShortcutRecorderButton { .actionID = "island.toggle",
                                                                              .spokenLabel = "Shortcut for Open or close the island",
                                                                              .store = &store,
                                                                              .hotKeys = &centre,
                                                                              .isRecording = ui::State<bool>(true),
                                                                              .refusal = ui::State<std::optional<std::string>>(
                                                                                  std::string(ShortcutRecorderButton::bareKeyRefusal)) }),
                                            ui::View(ShortcutRecorderButton { .actionID = "island.files",
                                                                              .spokenLabel = "Shortcut for Files",
                                                                              .store = &store,
                                                                              .hotKeys = &centre,
                                                                              .isRecording = ui::State<bool>(true) }) }),
                               s, 240 * factor),
                       scheme(s, factor), row);
        }
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "shortcuts-page.png" : "shortcuts-page-light.png"));
    }
}

}
}
