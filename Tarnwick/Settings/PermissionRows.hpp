#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/SystemServices/SystemPermissionMonitor.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace platform {
class Permissions;
}

class CalendarGlanceService;
class ContactNameResolver;
class FaceUnlockService;
class HomeGlanceService;
class IslandViewModel;
class MacNotificationTestService;
class RemindersGlanceService;
class WiFiService;

// Every permission the features need, grouped by what they serve, each with its state as its owner
// publishes it, the action that grants or repairs it and a button to its settings pane. Rebuilt from
// published state on every redraw; the monitor refreshes only while the list is on screen.
struct PermissionRows {
    std::shared_ptr<IslandViewModel> model;
    CalendarGlanceService* calendarGlance { nullptr };
    RemindersGlanceService* reminders { nullptr };
    WiFiService* wifi { nullptr };
    // Observed; feeds no row.
    HomeGlanceService* home { nullptr };
    std::shared_ptr<ContactNameResolver> contacts;
    MacNotificationTestService* macNotificationTest { nullptr };
    FaceUnlockService* faceUnlock { nullptr };
    ui::State<std::shared_ptr<SystemPermissionMonitor>> system { std::make_shared<SystemPermissionMonitor>() };

    struct Row {
        std::string id;
        std::string title;
        std::string icon;
        std::string info;
        std::function<void()> openSettings;
        std::optional<std::string> status;
        bool isWarning { false };
        std::optional<std::string> actionTitle;
        std::function<void()> action;
        bool isChecking { false };
    };

    struct PermissionGroup {
        std::string title;
        std::vector<Row> rows;
    };

    // The groups for a snapshot of the monitor; `monitor` is what Accessibility's Allow refreshes.
    std::vector<PermissionGroup> groups(const SystemPermissionMonitor::Snapshot& snapshot,
                                        const std::shared_ptr<SystemPermissionMonitor>& monitor) const;
    // The one mapping of the monitor's states: status, warning and whether the grant action shows.
    static void applyStandardState(Row& row, const SystemPermissionMonitor::State& state, std::function<void()> grant);

    // The grant actions that ask the desktop directly.
    static void requestAccessibility(const std::shared_ptr<SystemPermissionMonitor>& monitor);
    static void requestScreenRecording();
    static void requestInputMonitoring();
    // Clears the low-power run flags and registers the daemon again; opens the login items once when it then
    // waits for approval.
    static void repairLowPowerHelper();

    ui::View rowView(const Row& row, const ui::Environment& env) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The permissions the integrations' pages read and ask for; none without the platform services.
platform::Permissions* settingsPermissions();
// A privacy pane of the system's settings by its anchor (nothing opens on this desktop).
void openPrivacySettingsPane(const std::string& anchor);

}
