/*
 * Builds the settings list that shows, for each system permission, its state, a button to ask for
 * or repair it, and a gear that opens the matching system page. `body` takes the monitor's
 * snapshot, `groups` turns it and the optional services into plain rows, and `rowView` draws each
 * row. Rows carry closures that run later, on a click, so they look up the platform services again
 * or check what they captured. Asking changes nothing in a row directly: the monitor and services
 * are observed, and a change in them builds the rows anew.
 */
#include "Tarnwick/Settings/PermissionRows.hpp"

#include "Platform/Location.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Communication/ContactNameResolver.hpp"
#include "Tarnwick/Communication/MacNotificationTestService.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandControllerHooks.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"

namespace tarnwick {

// Null when no platform services are installed, or when they hold no permissions object. The
// pointer doesn't own anything, so use it at once; code that runs later takes a weak pointer from
// the services instead.
platform::Permissions* settingsPermissions() {
    if (!platform::Services::isInstalled()) return nullptr;
    return platform::Services::current().permissions.get();
}

// The anchor is appended to the common prefix as it stands, so it must be the full name of the
// pane, such as "Privacy_Contacts".
void openPrivacySettingsPane(const std::string& anchor) {
    if (auto* p = settingsPermissions()) p->openSettingsPane(std::string(platform::privacySettingsURLPrefix) + anchor);
}

namespace {

using RowMonitorState = SystemPermissionMonitor::State;
using RowPrivacyPane = SystemPermissionMonitor::PrivacyPane;
using PermissionRow = PermissionRows::Row;

// The check for services runs on the click, not when the row is built, so a row made without
// services has a button that does nothing.
std::function<void()> openingPane(RowPrivacyPane pane) {
    return [pane] {
        if (settingsPermissions()) SystemPermissionMonitor::openPrivacySettings(pane);
    };
}

void openRowNotificationSettings() {
    auto* p = settingsPermissions();
    if (!p) return;
    std::string url = "x-apple.systempreferences:com.apple.Notifications-Settings.extension";
    // The bundle identifier leads to this app's own entry: "com.example.app" adds
    // "?id=com.example.app". If the workspace, the application or the identifier is missing or
    // empty, the general notifications page opens instead.
    if (const auto& workspace = platform::Services::current().workspace)
        if (const auto self = workspace->currentApplication())
            if (const auto bundle = self->bundleIdentifier(); bundle && !bundle->empty()) url += "?id=" + *bundle;
    p->openSettingsPane(url);
}

// Fills only the fixed parts of a row. Status, warning, action and the checking mark keep their
// defaults, and a row left that way shows nothing but its gear.
PermissionRow permissionRow(std::string id, std::string title, std::string icon, std::string info, std::function<void()> openSettings) {
    PermissionRow r;
    r.id = std::move(id);
    r.title = std::move(title);
    r.icon = std::move(icon);
    r.info = std::move(info);
    r.openSettings = std::move(openSettings);
    return r;
}

// The warning mark is written on each call, so setting a plain status also clears an earlier
// warning.
void setStatus(PermissionRow& r, std::string status, bool warning = false) {
    r.status = std::move(status);
    r.isWarning = warning;
}

// Leaves the status alone, so a row can show both, as with "Allowed" next to "Relaunch".
void setAction(PermissionRow& r, std::string title, std::function<void()> action) {
    r.actionTitle = std::move(title);
    r.action = std::move(action);
}

}

// Sets either a status or a button, never both. `grant` is used only when the permission has not
// been asked for; in the other states it is dropped, and the gear is the way to change things. For
// a permission included in another, the status names that one: "Accessibility" gives "Via
// Accessibility".
void PermissionRows::applyStandardState(Row& row, const RowMonitorState& state, std::function<void()> grant) {
    using Kind = RowMonitorState::Kind;
    switch (state.kind) {
    case Kind::allowed: setStatus(row, "Allowed"); break;
    case Kind::notAsked: setAction(row, "Allow", std::move(grant)); break;
    case Kind::off: setStatus(row, "Off", true); break;
    case Kind::unknown: setStatus(row, "When needed"); break;
    case Kind::includedIn: setStatus(row, "Via " + state.includedIn); break;
    }
}

// The prompt yield is set up before the system is asked, and only if access is still missing. The
// monitor may be null, since the row holds it weakly; then the request is still made, but nothing
// is refreshed.
void PermissionRows::requestAccessibility(const std::shared_ptr<SystemPermissionMonitor>& monitor) {
    auto* p = settingsPermissions();
    if (!p) return;
    if (!p->isProcessTrusted()) {
        // The condition below can be checked after this function has returned, so it must not hold
        // the raw pointer `p`. It also reports true when the permissions object is gone, so the
        // wait can't hang on an answer nobody can give.
        std::weak_ptr<platform::Permissions> weak = platform::Services::current().permissions;
        SystemPromptYield::yield([weak] {
            const auto permissions = weak.lock();
            return !permissions || permissions->isProcessTrusted();
        });
    }
    // Passing true asks the system to show its own prompt if the process isn't trusted yet. The
    // refresh afterwards picks up the state as it is right after the call.
    p->isProcessTrustedWithOptions(true);
    if (monitor) monitor->refresh();
}

// Only the yield depends on access being missing. The request and the opening of the settings pane
// follow in either case, in that order.
void PermissionRows::requestScreenRecording() {
    auto* p = settingsPermissions();
    if (!p) return;
    if (!p->preflightScreenCaptureAccess()) SystemPromptYield::yield([] { return SystemPromptYield::screenRecordingGranted(); });
    p->requestScreenCaptureAccess();
    SystemPermissionMonitor::openPrivacySettings(RowPrivacyPane::screenRecording);
}

// Works like the screen recording request, with a condition of its own that ends the yield once
// listening is allowed or the permissions object is gone.
void PermissionRows::requestInputMonitoring() {
    auto* p = settingsPermissions();
    if (!p) return;
    if (!p->preflightListenEventAccess()) {
        std::weak_ptr<platform::Permissions> weak = platform::Services::current().permissions;
        SystemPromptYield::yield([weak] {
            const auto permissions = weak.lock();
            return !permissions || permissions->preflightListenEventAccess();
        });
    }
    p->requestListenEventAccess();
    SystemPermissionMonitor::openPrivacySettings(RowPrivacyPane::inputMonitoring);
}

// Clears what earlier attempts left behind, then registers the helper again. The flags are static,
// so they are shared by the whole process and not tied to one list of rows.
void PermissionRows::repairLowPowerHelper() {
    // The reset has to come before the registration: the callback returns early while this flag is
    // true, so a value left from an earlier attempt would keep the login items page from opening.
    LowPowerHelper::didOpenLoginItems = false;
    LowPowerHelper::didReregisterMissingJob = false;
    LowPowerHelper::daemonAnswer = LowPowerHelper::DaemonAnswer::unchecked;
    LowPowerHelper::reregisterDaemon([](platform::AppServiceStatus status) {
        // Only a helper that waits for approval sends the user to the login items. The flag is set
        // before the page opens, so further callbacks of this attempt don't open it again.
        if (status != platform::AppServiceStatus::requiresApproval || LowPowerHelper::didOpenLoginItems) return;
        LowPowerHelper::didOpenLoginItems = true;
        if (auto* p = settingsPermissions()) p->openLoginItemsSettings();
    });
}

// Builds the rows from scratch on each call and changes nothing in the services; requests happen
// only in the closures. The order of groups and rows here is the order on screen. Each service may
// be absent, and its row then stays in the list without a known state.
std::vector<PermissionRows::PermissionGroup> PermissionRows::groups(const SystemPermissionMonitor::Snapshot& snapshot,
                                                                    const std::shared_ptr<SystemPermissionMonitor>& monitor) const {
    std::vector<PermissionGroup> out;

    // Windows and calls.
    PermissionRow accessibility = permissionRow("accessibility", "Accessibility", "accessibility",
                                      "Presses call buttons, hides the system's notification banners, switches windows, reads Xcode's "
                                      "build status, and types your password for Face Unlock.",
                                      openingPane(RowPrivacyPane::accessibility));
    // The row's closure outlives this call, so it keeps the monitor weakly and doesn't extend its
    // life.
    const std::weak_ptr<SystemPermissionMonitor> weakMonitor = monitor;
    applyStandardState(accessibility, snapshot.accessibility, [weakMonitor] { requestAccessibility(weakMonitor.lock()); });
    PermissionRow screen = permissionRow("screen-recording", "Screen Recording", "rectangle.dashed.badge.record",
                               "Shows FaceTime video and window previews in the island, reads incoming call banners and your Teams "
                               "status, and adjusts Adaptive opacity to the background.",
                               openingPane(RowPrivacyPane::screenRecording));
    applyStandardState(screen, snapshot.screenRecording, requestScreenRecording);
    PermissionRow camera = permissionRow("camera", "Camera", "camera",
                               "Shows your own camera while a FaceTime video call rings, and looks for your face for Face Unlock.",
                               openingPane(RowPrivacyPane::camera));
    applyStandardState(camera, snapshot.camera, [] {
        if (settingsPermissions()) SystemPermissionMonitor::requestCameraAccess();
    });
    out.push_back({ "Windows and calls", { accessibility, screen, camera } });

    // Messages and notifications.
    PermissionRow disk = permissionRow("full-disk-access", "Full Disk Access", "internaldrive",
                             "Reads Notification Center and Messages history for the island's notifications and message cards. "
                             "Applies after tarnwick relaunches.",
                             openingPane(RowPrivacyPane::fullDiskAccess));
    // Handled apart from the standard states because there is no "Allow" button here. Kinds other
    // than allowed and off leave the row with just its gear.
    if (snapshot.fullDiskAccess.kind == RowMonitorState::Kind::allowed) {
        setStatus(disk, "Allowed");
        // Access is granted, yet an integration still reports that it lacks it. As the grant
        // applies only after a relaunch, that is when the row offers one next to "Allowed".
        const bool waiting = model
            && (model->messagesIntegrationStatus->kind == MessagesIntegrationStatus::Kind::needsFullDiskAccess
                || model->notificationIntegrationStatus->kind == NotificationIntegrationStatus::Kind::needsFullDiskAccess
                || model->notificationSourcesDiagnostics->mac.state.kind == NotificationSourceReadiness::Kind::needsFullDiskAccess);
        if (waiting)
            setAction(disk, "Relaunch", [] {
                if (IslandControllerHooks::relaunchApplication) IslandControllerHooks::relaunchApplication();
            });
    } else if (snapshot.fullDiskAccess.kind == RowMonitorState::Kind::off) {
        setStatus(disk, "Off", true);
    }

    PermissionRow automation = permissionRow("messages-automation", "Messages Automation", "message",
                                   "Sends quick replies through Messages. The desktop asks the first time you reply.",
                                   [] { openPrivacySettingsPane("Privacy_Automation"); });
    if (model) {
        const std::weak_ptr<IslandViewModel> weak = model;
        // Without a model this switch is skipped and the row has only its gear. Messages not
        // running is no fault, so it gets a plain status; an unavailable answer gets a button that
        // checks again rather than one that asks.
        switch (model->messagesAutomationStatus.get()) {
        case MessagesAutomationStatus::unknown: automation.isChecking = true; break;
        case MessagesAutomationStatus::granted: setStatus(automation, "Allowed"); break;
        case MessagesAutomationStatus::denied: setStatus(automation, "Off", true); break;
        case MessagesAutomationStatus::notDetermined:
            setAction(automation, "Allow", [weak] {
                if (auto m = weak.lock()) m->startMessagesAutomationRequest();
            });
            break;
        case MessagesAutomationStatus::messagesNotRunning: setStatus(automation, "When needed"); break;
        case MessagesAutomationStatus::unavailable:
            setAction(automation, "Check Again", [weak] {
                if (auto m = weak.lock()) m->startMessagesAutomationRefresh();
            });
            break;
        }
    }

    PermissionRow contactsRow = permissionRow("contacts", "Contacts", "person.crop.circle",
                                    "Shows saved names and photos for calls, messages, and notifications.",
                                    [] { openPrivacySettingsPane("Privacy_Contacts"); });
    if (contacts) {
        using Access = ContactNameResolver::AccessStatus;
        const std::weak_ptr<ContactNameResolver> weak = contacts;
        // Limited access counts as a warning here, since some names and photos may be missing.
        // While a request is under way the row shows progress, so there is no second "Allow" to
        // press.
        switch (contacts->accessStatus.get()) {
        case Access::notDetermined:
            setAction(contactsRow, "Allow", [weak] {
                if (auto c = weak.lock()) (void)c->requestAccess();
            });
            break;
        case Access::requesting: contactsRow.isChecking = true; break;
        case Access::allowed: setStatus(contactsRow, "Allowed"); break;
        case Access::limited: setStatus(contactsRow, "Limited", true); break;
        case Access::denied: setStatus(contactsRow, "Off", true); break;
        case Access::restricted: setStatus(contactsRow, "Restricted", true); break;
        case Access::failed: setStatus(contactsRow, "Unavailable", true); break;
        }
    }

    PermissionRow notifications = permissionRow("notifications", "Notifications", "bell.badge",
                                      "Allows tarnwick to send real test notifications. Reading other apps\u2019 notifications uses Full "
                                      "Disk Access. Do not disturb can still silence banners after permission is granted.",
                                      openRowNotificationSettings);
    if (macNotificationTest) {
        MacNotificationTestService* tests = macNotificationTest;
        const auto authorization = tests->authorization.get();
        const auto ask = [tests] { (void)tests->refreshAuthorization(); };
        using Permission = MacNotificationAuthorization::Permission;
        // The empty case must come first, because the branches below read through `authorization`.
        // A running request shows progress too, even if an older answer is at hand.
        if (!authorization || tests->isRequestingAuthorization.get()) {
            notifications.isChecking = true;
        } else if (authorization->permission == Permission::denied) {
            setStatus(notifications, "Off", true);
        } else if (authorization->permission == Permission::authorized) {
            // Permission alone isn't enough for the plain status: with alerts switched off the row
            // says "Alerts off" as a warning.
            if (authorization->alertsEnabled) setStatus(notifications, "Allowed");
            else setStatus(notifications, "Alerts off", true);
        } else if (const auto error = tests->authorizationRequestError.get()) {
            // Reached only when the answer is neither denied nor authorized and the last request
            // failed. The error text takes the place of the usual explanation, and the button
            // tries again.
            setStatus(notifications, "Not allowed yet", true);
            notifications.info = *error;
            setAction(notifications, "Try Again", ask);
        } else {
            setAction(notifications, "Allow", ask);
        }
    } else {
        // Unlike the other rows, this one shows progress when its service is absent.
        notifications.isChecking = true;
    }
    out.push_back({ "Messages and notifications", { disk, automation, contactsRow, notifications } });

    // Widgets and Wi-Fi.
    using Access = CalendarGlanceService::AccessState;
    // The closures of this row and of the reminders and location rows hold plain pointers, so
    // those services must outlive the list and its buttons.
    PermissionRow calendars = permissionRow("calendars", "Calendars", "calendar", "Feeds the Today and Next Meeting widgets on the Home page.",
                                  [c = calendarGlance] {
                                      if (c) c->openPrivacySettings();
                                  });
    if (calendarGlance) {
        // The last error replaces the explanation whatever the access state, so "Allowed" can
        // stand beside an error text.
        if (const auto error = calendarGlance->lastError.get()) calendars.info = *error;
        CalendarGlanceService* c = calendarGlance;
        switch (c->accessState.get()) {
        case Access::notDetermined: setAction(calendars, "Allow", [c] { c->requestAccess(); }); break;
        case Access::denied: setStatus(calendars, "Off", true); break;
        case Access::authorized: setStatus(calendars, "Allowed"); break;
        }
    }
    PermissionRow remindersRow = permissionRow("reminders", "Reminders", "checklist", "Feeds the Reminders widget and lets it mark reminders done.",
                                     [r = reminders] {
                                         if (r) r->openPrivacySettings();
                                     });
    if (reminders) {
        using RAccess = RemindersGlanceService::AccessState;
        RemindersGlanceService* r = reminders;
        switch (r->accessState.get()) {
        case RAccess::notDetermined: setAction(remindersRow, "Allow", [r] { r->requestAccess(); }); break;
        case RAccess::denied: setStatus(remindersRow, "Off", true); break;
        case RAccess::authorized: setStatus(remindersRow, "Allowed"); break;
        }
    }
    PermissionRow location = permissionRow("location", "Location", "location",
                                 "Reads the Wi-Fi network name and nearby networks, and finds local weather when Weather follows your "
                                 "location.",
                                 openingPane(RowPrivacyPane::location));
    if (wifi) {
        using Location = platform::LocationAuthorization;
        WiFiService* w = wifi;
        // Restricted and denied look the same to the user. The default takes in the remaining
        // values, so each form of granted access reads "Allowed".
        switch (w->locationAuthorization.get()) {
        case Location::notDetermined: setAction(location, "Allow", [w] { w->requestLocationAccess(); }); break;
        case Location::restricted:
        case Location::denied: setStatus(location, "Off", true); break;
        default: setStatus(location, "Allowed"); break;
        }
    }
    out.push_back({ "Widgets and Wi-Fi", { calendars, remindersRow, location } });

    // Apps and devices.
    PermissionRow apps = permissionRow("automation", "App Automation", "applescript",
                             "Controls Music and Spotify for Now Playing, lists your Shortcuts in the tile picker, and reads Xcode's "
                             "build status. The desktop asks once for each app, the first time it is used.",
                             openingPane(RowPrivacyPane::automation));
    PermissionRow bluetooth = permissionRow("bluetooth", "Bluetooth", "wave.3.forward",
                                  "Shows AirPods and other accessories as they connect, with their battery.", openingPane(RowPrivacyPane::bluetooth));
    // The grant is the same closure as the gear's: "Allow" opens the Bluetooth pane and makes no
    // request of its own.
    applyStandardState(bluetooth, snapshot.bluetooth, openingPane(RowPrivacyPane::bluetooth));
    std::vector<PermissionRow> devices { apps, bluetooth };
    using Helper = SystemPermissionMonitor::HelperState;
    // The helper has a row only once it is registered; before that the group consists of App
    // Automation and Bluetooth. App Automation never gets a status, as the desktop asks for each
    // app separately.
    if (snapshot.lowPowerHelper != Helper::notRegistered) {
        PermissionRow helper = permissionRow("low-power-helper", "Low Power Helper", "bolt.circle",
                                   "A background item that switches Low Power Mode from the island's tile. The desktop asks the first "
                                   "time you use it.",
                                   [] {
                                       if (auto* p = settingsPermissions()) p->openLoginItemsSettings();
                                   });
        switch (snapshot.lowPowerHelper) {
        case Helper::enabled: setStatus(helper, "Allowed"); break;
        case Helper::requiresApproval: setStatus(helper, "Needs approval", true); break;
        case Helper::notAnswering:
            // Status and action together: the warning says what is wrong, and the button registers
            // the helper again.
            setStatus(helper, "Not responding", true);
            setAction(helper, "Repair", repairLowPowerHelper);
            break;
        case Helper::notRegistered: break;
        }
        devices.push_back(helper);
    }
    out.push_back({ "Apps and devices", std::move(devices) });

    // Face Unlock.
    if (faceUnlock && faceUnlock->isEnabled.get() && faceUnlock->scansOnSpacebar.get()) {
        // This group exists only while Face Unlock and its spacebar scan are both on, so turning
        // either off removes the heading as well as the row.
        PermissionRow input = permissionRow("input-monitoring", "Input Monitoring", "keyboard",
                                  "Only for Face Unlock's Scan on Spacebar, which listens for the space bar at the lock screen. With "
                                  "Accessibility allowed, the desktop lets tarnwick listen without a switch of its own.",
                                  openingPane(RowPrivacyPane::inputMonitoring));
        applyStandardState(input, snapshot.inputMonitoring, requestInputMonitoring);
        out.push_back({ "Face Unlock", { input } });
    }
    return out;
}

// Lays out the right side of a row in a fixed order: progress or status, then the action button,
// then the gear, which is there in each state.
ui::View PermissionRows::rowView(const Row& row, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views trailing;
    // Checking wins over a status, so a stale status isn't shown beside the progress mark. An
    // action is independent of both.
    if (row.isChecking) {
        trailing.push_back(ui::View(ui::ProgressView {})
                               .environment<ui::ControlSizeKey>(ui::ControlSize::mini)
                               .accessibilityLabel("Checking " + row.title));
    } else if (row.status) {
        // The colour is resolved against the environment here, so that icon and text can share one
        // style.
        const ui::ShapeStyle warning(settingsAttentionColor().in(env));
        if (row.isWarning)
            trailing.push_back(ui::Image::system("exclamationmark.circle.fill")
                                   .font(ui::Font::system(12.5 * f, ui::Weight::semibold))
                                   .foregroundStyle(warning)
                                   .accessibilityHidden());
        trailing.push_back(ui::Text(*row.status)
                               .font(ui::Font::system(12.5 * f, ui::Weight::medium))
                               .foregroundStyle(row.isWarning ? warning : ui::ShapeStyle(settingsSecondaryTextColor())));
    }
    // Needs both a title and a callable function; with just one of them there is no button. The
    // spoken label adds the row's title, giving "Allow, Camera", because several rows have a
    // button with the same word.
    if (row.actionTitle && row.action)
        trailing.push_back(settingsTextButton(*row.actionTitle, row.action).accessibilityLabel(*row.actionTitle + ", " + row.title));
    trailing.push_back(settingsIconButton("gearshape", row.openSettings, "Open Settings, " + row.title).help("Open in desktop settings"));
    // The row's id also selects the Bluetooth logo, so renaming that id in `groups` would lose it.
    return SettingsCardRow { .title = row.title,
                             .icon = row.icon,
                             .info = row.info,
                             .usesBluetoothLogo = row.id == "bluetooth",
                             .trailing = ui::HStack(ui::VerticalAlignment::center, 10 * f, std::move(trailing)) };
}

ui::View PermissionRows::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The monitor must exist: it is read, started and observed below without a check, unlike the
    // optional services.
    const std::shared_ptr<SystemPermissionMonitor> monitor = system.get();
    ui::Views items;
    bool first = true;
    for (const auto& group : groups(monitor->snapshot.get(), monitor)) {
        if (group.rows.empty()) continue;
        // The first heading gets 6 points above it and later ones 18. `first` changes only after a
        // group with rows, so an empty group doesn't use up the smaller gap.
        items.push_back(ui::Text(group.title)
                            .font(ui::Font::system(12.5 * f, ui::Weight::medium))
                            .foregroundStyle(settingsSecondaryTextColor())
                            .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                            .accessibilityAddTraits(ui::AccessibilityTraits::isHeader())
                            .padding(ui::Edge::top, (first ? 6 : 18) * f));
        first = false;
        for (std::size_t i = 0; i < group.rows.size(); ++i) {
            // Dividers go between rows, so three rows get two, and none touches a heading.
            if (i > 0) items.push_back(SettingsFlatDivider {});
            // The id ties a row's identity to its permission rather than its position, so ids must
            // be unique across the groups.
            items.push_back(ui::View(rowView(group.rows[i], env)).id(group.rows[i].id));
        }
    }
    // The monitor runs only while the list is on screen. Both closures share ownership, so the
    // monitor that was started is still alive when it is stopped.
    ui::View list = ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(items))
                        .frame(ui::maxWidth(ui::infinity), ui::Alignment::topLeading)
                        .onAppear([monitor] { monitor->start(); })
                        .onDisappear([monitor] { monitor->stop(); })
                        .observe(*monitor);
    // A service whose state `groups` reads has to be observed here as well; otherwise its row
    // would keep an old state until something else caused a redraw.
    if (model) list = list.observe(*model);
    if (calendarGlance) list = list.observe(*calendarGlance);
    if (reminders) list = list.observe(*reminders);
    if (wifi) list = list.observe(*wifi);
    if (home) list = list.observe(*home);
    if (contacts) list = list.observe(*contacts);
    if (macNotificationTest) list = list.observe(*macNotificationTest);
    if (faceUnlock) list = list.observe(*faceUnlock);
    return list;
}

}
