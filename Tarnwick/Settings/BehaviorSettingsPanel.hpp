#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "Tarnwick/Model/PhoneBatteryReading.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryMonitor.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class EdgeAppDockManager;
class FaceUnlockService;
class IslandViewModel;
class LockScreenWidgetService;
class SettingsSectionDisclosure;

// The slider for a duration in seconds: every change is clamped to the range and snapped to the step.
struct SettingsDelaySlider {
    ui::Binding<double> value;
    std::string spokenLabel;
    double lower { 0 };
    double upper { 1 };
    double stepSize { 0.1 };
    std::function<std::string(double)> valueLabel {};

    // Clamped, then the nearest multiple of the step as r ÷ (1 ÷ step): the double nearest the decimal.
    static double snapped(double v, double lower, double upper, double stepSize);
    void snap(double v) const { value.set(snapped(v, lower, upper, stepSize)); }
    void nudge(double delta) const { snap(value.get() + delta); }
    // One fraction digit below a step of 1, none otherwise.
    static std::string formatted(double v, double stepSize);
    // "Immediately" at exactly 0, else the formatted value and " seconds".
    static std::string spokenValue(double v, double stepSize);
    ui::KeyPressResult keyPress(const ui::KeyPress& key, ui::LayoutDirection direction) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The slider for the edge docks' size, snapped to 5 percent.
struct EdgeDockScaleControl {
    ui::Binding<double> value;
    std::function<void(bool)> onEditingChanged {};
    static double snapped(double v);
    static long long percent(double v);
    void stepBy(int n) const;
    ui::KeyPressResult keyPress(const ui::KeyPress& key, ui::LayoutDirection direction) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct EdgeDockScaleSettingsRow {
    ui::Binding<double> value;
    std::function<void(bool)> onEditingChanged {};
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// One screen edge: what its dock shows, and whether it has one.
struct EdgeDockPositionSettingsRow {
    AppDockEdge edge { AppDockEdge::left };
    ui::Binding<bool> isEnabled;
    ui::Binding<EdgeDockContents> contents;
    // Left, Right, Bottom.
    static std::string edgeTitle(AppDockEdge edge);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The master switch, the edges, the dock size and the widget list of the screen-edge docks.
struct ScreenEdgeDockSettingsControls {
    EdgeAppDockManager* dock { nullptr };
    ui::State<bool> showsDockWidgets { false };
    // "3 enabled · 1 pinned".
    static std::string widgetsValue(const EdgeAppDockManager& dock);
    // The pin button's tooltip.
    static std::string pinHelp(bool pinned, bool fits);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The Behavior page: how the island opens and closes, the lock screen, Face Unlock and the edge docks.
struct BehaviorSettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    // Opens the Face Unlock setup, at a step when one is given.
    std::function<void(std::optional<FaceUnlockSetupFlowModel::Step>)> openFaceUnlockSetup;
    LockScreenWidgetService* lockScreenWidgets { nullptr };
    PhoneBatteryMonitor* phoneBattery { nullptr };
    EdgeAppDockManager* edgeDocks { nullptr };
    FaceUnlockService* faceUnlock { nullptr };
    // The Face Unlock service's renewal (the error's text on failure) and removal of every stored item.
    std::function<void(std::function<void(std::optional<std::string>)>)> renewFaceUnlockAuthorization {};
    std::function<void()> removeFaceUnlock {};
    // The lock-screen layer needs window-server space functions that this desktop does not offer.
    bool lockScreenSpaceAvailable { false };
    // The sections' fold state; none is the settings' shared one.
    SettingsSectionDisclosure* disclosure { nullptr };

    static constexpr const char* behaviorTitle = "Island behavior";
    static constexpr const char* lockScreenTitle = "Lock screen";
    static constexpr const char* edgeDockTitle = "Screen edge dock";

    static std::string widgetsWhileLockedInfo(bool spaceAvailable);
    using Kind = PhoneBatteryMonitor::Kind;
    static std::string kindName(Kind kind) { return kind == Kind::ipad ? "iPad" : "iPhone"; }
    static std::optional<PhoneBatteryReading> freshDeviceReading(const std::vector<PhoneBatteryReading>& readings, Kind kind, Date now);
    static std::string deviceBatteryValue(const std::optional<PhoneBatteryReading>& fresh, const PhoneBatteryMonitor::State& state, Date now);
    static std::string deviceBatteryDetail(const std::optional<PhoneBatteryReading>& fresh, const PhoneBatteryMonitor::State& state,
                                           Kind kind, Date now);
    ui::View deviceBatteryRow(Kind kind, double factor) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
