// The Appearance, Behavior and Displays pages and their parts, drawn through the Qt canvas in both appearances at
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
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using namespace ui;

class SettingsPagesPictures : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::vector<std::pair<std::shared_ptr<IslandViewModel>, std::shared_ptr<IslandPresentation>>> kept;
    SettingsPagesPictures() { clearDefaults(); }
    // Each picture starts from the defaults, not from what the previous one stored.
    static void clearDefaults() {
        for (const auto& [key, value] : UserDefaults::standard().dictionaryRepresentation()) UserDefaults::standard().removeObject(key);
    }
    ~SettingsPagesPictures() override {
        SettingsSectionDisclosure::shared().collapseAll();
        (void)UserDefaults::standard().synchronize();
    }
    std::pair<std::shared_ptr<IslandViewModel>, std::shared_ptr<IslandPresentation>> island(ColorScheme s) {
        auto model = std::make_shared<IslandViewModel>();
        model->appearancePreference = s == ColorScheme::dark ? IslandViewModel::AppearancePreference::dark
                                                             : IslandViewModel::AppearancePreference::light;
        auto presentation = std::make_shared<IslandPresentation>(*model);
        kept.emplace_back(model, presentation);
        return kept.back();
    }
    static Environment scheme(ColorScheme s, double factor) {
        return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ColorSchemeKey>(s);
    }
    static View surface(View v, ColorScheme s, double width) {
        const Color back = s == ColorScheme::dark ? Color(0.11, 0.11, 0.12) : Color(0.95, 0.95, 0.96);
        return v.frame(ui::width(width)).padding(10).background(back);
    }
};

TEST_F(SettingsPagesPictures, ThePageItsSurfaceRowsAndTheCompactPreview) {
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        clearDefaults();
        test::PictureSheet sheet(loop);
        SettingsSectionDisclosure::shared().expand(GeneralSettingsPanel::appearanceTitle);
        for (const double factor : { 1.0, 1.25 }) {
            auto [model, presentation] = island(s);
            sheet.cell(surface(GeneralSettingsPanel { model, presentation }, s, 560 * factor), scheme(s, factor), 0);
        }
        // Separate modes with adaptive opacity on but no screen recording: blocked switch, "Needs access".
        for (const double factor : { 1.0, 1.25 }) {
            auto [model, presentation] = island(s);
            IslandSurfacePreferences p = model->surfacePreferences.get();
            p.setSeparatesModes(true, s == ColorScheme::dark);
            IslandSurfaceSettings edited = p.settingsForMode(s == ColorScheme::dark);
            edited.adaptiveOpacityEnabled = true;
            edited.backgroundOpacity = 0.4;
            p.updateSettings(edited, s == ColorScheme::dark);
            model->updateSurfacePreferences(p, false);
            sheet.cell(surface(SurfaceAppearanceSettingsControls { .model = model, .adaptiveOpacity = &presentation->adaptiveOpacity }, s,
                               560 * factor),
                       scheme(s, factor), 1);
        }
        // The compact preview: theme style with time and battery, hidden, clear, and the wide layout.
        using M = IslandViewModel::CompactIslandMode;
        for (const auto& [mode, left, right] : { std::tuple { M::enabled, EarSlot::time, EarSlot::battery },
                                                 std::tuple { M::off, EarSlot::weather, EarSlot::none },
                                                 std::tuple { M::clear, EarSlot::date, EarSlot::cpu } }) {
            auto [model, presentation] = island(s);
            model->compactIslandMode = mode;
            model->compactDisplayLayout = CompactDisplayLayout { left, right };
            sheet.cell(surface(CompactSettingsPreview { model }, s, 420), scheme(s, 1), 2);
        }
        {
            auto [model, presentation] = island(s);
            model->compactIslandMode = M::enabled;
            model->compactDisplayLayout = CompactDisplayLayout { EarSlot::time, EarSlot::battery };
            sheet.cell(surface(CompactSettingsPreview { model }, s, 420 * 1.25), scheme(s, 1.25), 3);
        }
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "appearance-page.png" : "appearance-page-light.png"));
    }
}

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
        fresh.readAt = Date::fromTimeIntervalSince1970(loop.wallDate().secondsSince1970 - 60);
        monitor.state = PhoneBatteryMonitor::State::of(fresh);
        PhoneBatteryMonitor::Reading stale = fresh;
        stale.kind = PhoneBatteryMonitor::Kind::ipad;
        stale.readAt = Date::fromTimeIntervalSince1970(loop.wallDate().secondsSince1970 - 3600);
        monitor.statesByKind = { { PhoneBatteryMonitor::Kind::ipad, PhoneBatteryMonitor::State::of(stale) } };
        EdgeAppDockManager docks(UserDefaults::standard());
        std::vector<std::unique_ptr<SettingsSectionDisclosure>> folds;
        const auto page = [&](bool hover, const char* open) {
            auto [model, presentation] = island(s);
            model->compactIslandExpandsOnHover = hover;
            folds.push_back(std::make_unique<SettingsSectionDisclosure>());
            folds.back()->expand(open);
            return BehaviorSettingsPanel { .model = model, .lockScreenWidgets = &widgets, .phoneBattery = &monitor, .edgeDocks = &docks,
                                           .disclosure = folds.back().get() };
        };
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

TEST_F(SettingsPagesPictures, TheDisplaysPageWithOneAndTwoScreens) {
    using platform::sim::DisplaySpec;
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        clearDefaults();
        test::PictureSheet sheet(loop);
        SettingsSectionDisclosure::shared().expand("Show island on");
        // Two screens, the external one switched off: the built-in one is locked on; with mirror, routing is off.
        DisplaySettings two(UserDefaults::standard());
        DisplaySettings mirrored(UserDefaults::standard());
        const auto ids = sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external() });
        two.disabledDisplayIDs = std::set { ids[1] };
        mirrored.expansionMode = DisplaySettings::ExpansionMode::mirror;
        mirrored.disabledDisplayIDs = std::set<std::uint32_t> {};
        for (const double factor : { 1.0, 1.25 }) {
            sheet.cell(surface(DisplaySettingsPanel { nullptr, &two }, s, 560 * factor), scheme(s, factor), 0);
            sheet.cell(surface(DisplaySettingsPanel { nullptr, &mirrored }, s, 560 * factor), scheme(s, factor), 1);
        }
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "displays-page.png" : "displays-page-light.png"));
        sim.screens.setDisplays({ DisplaySpec::builtInWithNotch() });
        loop.runUntilIdle();
        test::PictureSheet single(loop);
        DisplaySettings one(UserDefaults::standard());
        single.cell(surface(DisplaySettingsPanel { nullptr, &one }, s, 560), scheme(s, 1), 0);
        EXPECT_TRUE(single.write(s == ColorScheme::dark ? "displays-page-one-screen.png" : "displays-page-one-screen-light.png"));
    }
}

}
}
