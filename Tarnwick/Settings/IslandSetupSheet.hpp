#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class CalendarGlanceService;
class EdgeAppDockManager;
class FaceUnlockService;
class IslandPresentation;
class IslandViewModel;
class RemindersGlanceService;
class WeatherGlanceService;

// The first-run setup in the settings pane's place: the content and buttons of the presentation's step.
struct IslandSetupSheet {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    CalendarGlanceService* calendar { nullptr };
    RemindersGlanceService* reminders { nullptr };
    WeatherGlanceService* weather { nullptr };
    FaceUnlockSetupFlowModel* faceUnlockSetup { nullptr };
    FaceUnlockService* faceUnlock { nullptr };
    EdgeAppDockManager* edgeDocks { nullptr };
    // The switch of the last step; starts from whether the login item is in place when the sheet is made.
    ui::State<bool> opensAtLogin { false };
    // The widget whose sample the connections step shows.
    ui::State<std::optional<GlanceModule>> connectionPreview {};
    // The accessibility trust the connections step shows, read again every 2 s while that step is on screen.
    ui::State<bool> accessibilityTrusted { false };
    ui::State<std::shared_ptr<Timer>> accessibilityPoll {};
    // The Face Unlock setup flow's own view, shown on the Face Unlock step while the flow runs.
    ui::View faceUnlockFlow {};

    // Continue (also Skip, Not Now, Finish and the welcome's start): the next step, or finish after the last.
    static void advance(IslandPresentation& p);
    // Back: closes a running Face Unlock setup flow, then the previous step; nothing on the first.
    static void goBack(IslandPresentation& p);
    // The glass step's Reset, for the effective appearance only.
    static void resetGlassDefaults(IslandViewModel& model);
    // "Set Up": the flow starts on its introduction, whose caveats are read and acknowledged first.
    static void startFaceUnlockSetup(FaceUnlockSetupFlowModel& flow);
    // Switches the login item and returns what the system now holds.
    static bool applyOpensAtLogin(bool on);
    static bool isFaceUnlockSetUp(const FaceUnlockService& service);

    // One connection row's state.
    struct Connection {
        enum class Kind { connected, ask, checking };
        Kind kind { Kind::checking };
        std::string text;
        std::function<void()> action {};
    };
    Connection calendarConnection() const;
    Connection remindersConnection() const;
    Connection weatherConnection() const;
    Connection messagesConnection() const;
    Connection accessibilityConnection() const;
    static void requestAccessibilityAccess();

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View stepContent(IslandSetupStep step, const ui::Environment& env) const;
    ui::View lessonStep(IslandSetupStep step, IslandLearningTopic topic) const;
    ui::View connectionsContent(const ui::Environment& env) const;
    ui::View connectionPreviewPanel(GlanceModule module, const ui::Environment& env) const;
};

}
