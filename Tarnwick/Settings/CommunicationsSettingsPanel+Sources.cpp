#include "Foundation/TextFormat.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Settings/CommunicationsSettingsPanel.hpp"

namespace tarnwick {

namespace {

using SourceReadinessKind = NotificationSourceReadiness::Kind;
using CaptureOutcomeKind = NotificationCaptureOutcome::Kind;
using TestStatusKind = MacNotificationTestStatus::Kind;
using TestPermission = MacNotificationAuthorization::Permission;

const char* const kNotificationSettingsURL = "x-apple.systempreferences:com.apple.Notifications-Settings.extension";

std::string outcomeSentence(const NotificationCaptureOutcome& outcome) {
    switch (outcome.kind) {
    case CaptureOutcomeKind::bannerEligible: return "Eligible for an Island banner. It may wait while another card is visible.";
    case CaptureOutcomeKind::revision: return "An existing notification changed. Its presentation follows that source\u2019s alert settings.";
    case CaptureOutcomeKind::historyOnly: break;
    }
    switch (outcome.reason) {
    case NotificationHistoryOnlyReason::startupHistory: return "Existing history was imported without replaying a banner.";
    case NotificationHistoryOnlyReason::macOSSuppressed:
        return "The source did not mark this notification for presentation. It was saved to history without an Island banner.";
    case NotificationHistoryOnlyReason::afterSleep: return "Received in a backlog after a pause. Saved to history without replaying a banner.";
    case NotificationHistoryOnlyReason::tooOld: return "Too old for a new banner. Saved to history.";
    case NotificationHistoryOnlyReason::revision: return "An existing notification was updated in history.";
    }
    return "";
}

bool isAttentionStatus(TestStatusKind kind) {
    return kind == TestStatusKind::historyOnly || kind == TestStatusKind::needsAccess || kind == TestStatusKind::notCaptured
        || kind == TestStatusKind::failed;
}

}

std::string CommunicationsSettingsPanel::captureTime(Date date) { return formatDate(date, DateStyle::none, DateStyle::shortStyle); }

std::string CommunicationsSettingsPanel::sourceStatusText(const NotificationSourceDiagnostic& d) {
    switch (d.state.kind) {
    case SourceReadinessKind::disabled: return "Notification capture is off.";
    case SourceReadinessKind::checking: return "Checking whether this notification source can be read.";
    case SourceReadinessKind::ready:
        if (!d.lastCapture)
            return "This source is readable. Waiting for a new notification; existing history does not test live delivery.";
        return "Last captured at " + captureTime(d.lastCapture->capturedAt) + ". " + outcomeSentence(d.lastCapture->outcome);
    case SourceReadinessKind::unavailable:
        return "This notification source is not available. For iPhone notifications, set up phone mirroring and allow "
               "notifications from the iPhone on this computer.";
    case SourceReadinessKind::needsFullDiskAccess: return "This source could not be read. Check Tarnwick\u2019s Full Disk Access permission.";
    case SourceReadinessKind::failed: return "The notification source could not be read. Other notification sources may still work.";
    }
    return "";
}

std::string CommunicationsSettingsPanel::sourceStatusLabel(const NotificationSourceDiagnostic& d) {
    switch (d.state.kind) {
    case SourceReadinessKind::disabled: return "Off";
    case SourceReadinessKind::checking: return "Checking\u2026";
    case SourceReadinessKind::ready: {
        if (!d.lastCapture) return "Watching";
        const std::string time = captureTime(d.lastCapture->capturedAt);
        switch (d.lastCapture->outcome.kind) {
        case CaptureOutcomeKind::bannerEligible: return "Received at " + time;
        case CaptureOutcomeKind::revision: return "Updated at " + time;
        case CaptureOutcomeKind::historyOnly: return "History only \u00b7 " + time;
        }
        return "Watching";
    }
    case SourceReadinessKind::unavailable: return "Not available";
    case SourceReadinessKind::needsFullDiskAccess: return "Access needed";
    case SourceReadinessKind::failed: return "Read failed";
    }
    return "";
}

std::string CommunicationsSettingsPanel::bannerHidingStatusText() const {
    if (!bannerSuppressor) return "";
    const NativeNotificationBannerStatus status = bannerSuppressor->status.get();
    const std::string m = status.message();
    const auto failure = bannerSuppressor->lastAttemptFailure.get();
    if (!failure) return m;
    using Kind = NativeNotificationBannerStatus::Kind;
    if (status.kind == Kind::unavailable) return m + " Last attempt: " + std::string(message(*failure));
    if (status.kind == Kind::matching) return m + " Most recent check: " + std::string(message(*failure));
    return m;
}

std::string CommunicationsSettingsPanel::testInfoText(MacNotificationTestKind kind, const std::string& base) const {
    std::string text = base + " "
        + (kind == MacNotificationTestKind::capture ? "Send test sends a real desktop notification through this source."
                                                    : "Test hiding sends a real desktop notification and checks its matching native banner.")
        + " Do not disturb and the desktop's notification settings can silence test banners.";
    if (notificationTests && notificationTests->lastKind.get() == kind) text += " Last test: " + notificationTests->status->detail();
    return text;
}

std::optional<SettingsWarningConfiguration> CommunicationsSettingsPanel::testPermissionWarning(MacNotificationTestKind kind) const {
    if (!notificationTests) return std::nullopt;
    const auto authorization = notificationTests->authorization.get();
    if (!authorization) return std::nullopt;
    std::string label, title, subtitle;
    bool opensSettings = true;
    switch (authorization->permission) {
    case TestPermission::notDetermined:
        label = "Permission needed";
        title = "Allow notifications";
        subtitle = notificationTests->authorizationRequestError->value_or(
            "Allow tarnwick to send test notifications. This permission does not control capture of other apps.");
        opensSettings = false;
        break;
    case TestPermission::denied:
        label = "Notifications off";
        title = "Open Notification Settings";
        subtitle = "Notifications for tarnwick are off. Enable Allow notifications to send tests.";
        break;
    case TestPermission::authorized:
        if (authorization->alertsEnabled && (kind == MacNotificationTestKind::capture || authorization->ordinaryBanners))
            return std::nullopt;
        label = "Banners needed";
        title = "Enable banners";
        subtitle = "Choose banners for tarnwick in the desktop settings to test visible banners. Delivery to the notification list "
                   "alone does not verify a banner.";
        break;
    }
    MacNotificationTestService* tests = notificationTests;
    auto action = [tests, opensSettings] {
        if (opensSettings) openNotificationSettings();
        (void)tests->refreshAuthorization();
    };
    return SettingsWarningConfiguration { .context = "Test notifications",
                                          .actions = { { "mac-notification-permission", "bell.badge", title, subtitle,
                                                         SettingsRowTone::attention, action } },
                                          .label = label };
}

void CommunicationsSettingsPanel::openNotificationSettings() {
    if (!platform::Services::isInstalled() || !platform::Services::current().permissions) return;
    std::string url = kNotificationSettingsURL;
    if (const auto& workspace = platform::Services::current().workspace)
        if (const auto self = workspace->currentApplication())
            if (const auto bundle = self->bundleIdentifier(); bundle && !bundle->empty()) url += "?id=" + *bundle;
    platform::Services::current().permissions->openSettingsPane(url);
}

ui::View CommunicationsSettingsPanel::testControls(MacNotificationTestKind kind, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views items;
    if (!notificationTests) return ui::EmptyView();
    const MacNotificationTestStatus status = notificationTests->status.get();
    if (notificationTests->lastKind.get() == kind && status.kind != TestStatusKind::idle) {
        const ui::ShapeStyle style = isAttentionStatus(status.kind) ? ui::ShapeStyle(settingsAttentionColor().in(env))
                                                                    : ui::ShapeStyle(settingsSecondaryTextColor());
        items.push_back(ui::Text(status.title()).font(ui::Font::system(12.5 * f, ui::Weight::medium)).foregroundStyle(style).help(status.detail()));
    }
    const bool capture = kind == MacNotificationTestKind::capture;
    MacNotificationTestService* tests = notificationTests;
    items.push_back(settingsTextButton(capture ? "Send test" : "Test hiding", [tests, kind] { (void)tests->run(kind); })
                        .disabled(tests->isRunning.get() || tests->isRequestingAuthorization.get())
                        .accessibilityLabel(capture ? "Send a real desktop notification" : "Test native notification banner hiding")
                        .accessibilityHint(capture ? "Sends a desktop notification and checks whether the Island receives it."
                                                   : "Sends a desktop notification and checks whether its matching native banner is hidden."));
    return ui::HStack(ui::VerticalAlignment::center, 10 * f, std::move(items));
}

ui::View CommunicationsSettingsPanel::localSourceRow(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return ui::View(SettingsCardRow {
                        .title = localSourceTitle,
                        .icon = std::string("desktopcomputer"),
                        .info = testInfoText(MacNotificationTestKind::capture, sourceStatusText(model->notificationSourcesDiagnostics->mac)),
                        .warning = testPermissionWarning(MacNotificationTestKind::capture),
                        .trailing = testControls(MacNotificationTestKind::capture, env),
                    })
        .padding(ui::Edge::leading, 31 * f);
}

ui::View CommunicationsSettingsPanel::phoneSourceRow(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto& phone = model->notificationSourcesDiagnostics->iPhone;
    return ui::View(SettingsCardRow {
                        .title = "iPhone",
                        .icon = std::string("iphone"),
                        .info = sourceStatusText(phone),
                        .trailing = ui::Text(sourceStatusLabel(phone))
                                        .font(ui::Font::system(12.5 * f, ui::Weight::medium))
                                        .foregroundStyle(settingsSecondaryTextColor()),
                    })
        .padding(ui::Edge::leading, 31 * f);
}

ui::View CommunicationsSettingsPanel::bannerHidingRow(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return ui::View(SettingsCardRow {
                        .title = "Banner hiding",
                        .info = testInfoText(MacNotificationTestKind::bannerHiding, bannerHidingStatusText()),
                        .warning = testPermissionWarning(MacNotificationTestKind::bannerHiding),
                        .trailing = testControls(MacNotificationTestKind::bannerHiding, env),
                    })
        .padding(ui::Edge::leading, 31 * f);
}

}
