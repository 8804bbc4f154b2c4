#include "Tarnwick/Settings/CommunicationsSettingsPanel.hpp"

#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Communication/ContactNameResolver.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandControllerHooks.hpp"
#include "Tarnwick/Settings/PermissionRows.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/SystemServices/SystemHUDSuppressor.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

namespace {

using IntegrationNotificationKind = NotificationIntegrationStatus::Kind;
using IntegrationMessagesKind = MessagesIntegrationStatus::Kind;
using PreviewKind = IslandViewModel::CommunicationPreviewKind;

void relaunchFromIntegrations() {
    if (IslandControllerHooks::relaunchApplication) IslandControllerHooks::relaunchApplication();
}

bool notificationBlocked(const NotificationIntegrationStatus& s) {
    return s.kind == IntegrationNotificationKind::failed || s.kind == IntegrationNotificationKind::needsFullDiskAccess;
}

ui::View integrationsDivider() { return SettingsFlatDivider {}; }

// A row with only a title and a failure mark, on a faint failure tint.
ui::View integrationUnavailableRow(const std::string& title, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::Color failure = settingsFailureColor().in(env);
    return ui::View(SettingsCardRow { .title = title,
                                      .trailing = ui::Image::system("exclamationmark.circle.fill")
                                                      .font(ui::Font::system(12.5 * f, ui::Weight::semibold))
                                                      .foregroundStyle(failure)
                                                      .accessibilityHidden() })
        .background(failure.opacity(0.1));
}

ui::View switchBeside(ui::View control, SettingsSwitch toggle, double f) {
    return ui::HStack(ui::VerticalAlignment::center, 16 * f, { std::move(control), ui::View(std::move(toggle)) });
}

// Camera and screen capture as two bits, camera first.
int callAccessBits() {
    return (CommunicationsSettingsPanel::cameraAuthorized() ? 2 : 0) | (CommunicationsSettingsPanel::screenRecordingAllowed() ? 1 : 0);
}

// The island clock publishes only once a minute while no readout shows seconds: the calls block re-reads
// the two answers itself each second while it is on screen.
Task<> followCallAccess(ui::Binding<int> seen) {
    while (true) {
        const bool slept = co_await sleep(1);
        if (!slept) co_return;
        const int now = callAccessBits();
        if (now != seen.get()) seen.set(now);
    }
}

// The Phone & FaceTime row and its video row, re-evaluated every second.
struct IntegrationCallsBlock {
    // Held, not copied: a copy would take state slots of the block's own place.
    std::shared_ptr<const CommunicationsSettingsPanel> panel;
    ui::State<int> seenAccess { -1 };

    ui::View body(const ui::Environment& env) const {
        const double f = env.get<IslandLayoutScaleKey>().factor;
        const CommunicationsSettingsPanel& page = *panel;
        IslandViewModel& vm = *page.model;
        const bool camera = CommunicationsSettingsPanel::cameraAuthorized();
        const bool screen = CommunicationsSettingsPanel::screenRecordingAllowed();
        const int bits = (camera ? 2 : 0) | (screen ? 1 : 0);
        const bool checking = vm.callsIntegrationEnabled.get() && vm.callIntegrationStatus.get() == CallIntegrationStatus::checking;
        const auto calls = page.callsSwitch();
        const auto video = page.callVideoSwitch(camera, screen);
        const ui::View callsRow = SettingsCardRow {
            .title = "Phone & FaceTime calls",
            .icon = std::string("phone.fill"),
            .info = checking ? std::optional<std::string>(CommunicationsSettingsPanel::checkingAccess) : std::nullopt,
            .warning = page.callsWarning(camera, screen),
            .trailing = switchBeside(page.callPreviewMenu(env),
                                     SettingsSwitch { .isOn = ui::Binding<bool>::to(vm.callsIntegrationEnabled),
                                                      .enabled = calls.enabled,
                                                      .blocked = calls.blocked,
                                                      .spokenLabel = "Phone & FaceTime calls" },
                                     f),
        };
        const ui::View videoRow = ui::View(SettingsCardRow {
                                               .title = "Show video during calls",
                                               .icon = std::string("video.fill"),
                                               .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(vm.callVideoEnabled),
                                                                            .enabled = video.enabled,
                                                                            .blocked = video.blocked,
                                                                            .spokenLabel = "Show video during calls" },
                                           })
                                      .padding(ui::Edge::leading, 24 * f);
        const auto seen = seenAccess.binding();
        return ui::VStack(ui::HorizontalAlignment::leading, 0, { callsRow, videoRow })
            .onChange(bits, [] { CommunicationsSettingsPanel::schedulePositionRefresh(); })
            .task([seen] { return followCallAccess(seen); })
            .observe(vm.clock);
    }
    TARNWICK_VIEW_MODIFIERS
};

}

// MARK: Switches

CommunicationsSettingsPanel::SwitchState CommunicationsSettingsPanel::appNotificationsSwitch() const {
    const bool on = model->notificationIntegrationEnabled.get();
    return { true, on && notificationBlocked(model->notificationIntegrationStatus.get()) };
}

CommunicationsSettingsPanel::SwitchState CommunicationsSettingsPanel::messagesSwitch() const {
    const bool on = model->messagesIntegrationEnabled.get();
    const auto kind = model->messagesIntegrationStatus->kind;
    return { true, on && (kind == IntegrationMessagesKind::failed || kind == IntegrationMessagesKind::needsFullDiskAccess) };
}

CommunicationsSettingsPanel::SwitchState CommunicationsSettingsPanel::callsSwitch() const {
    const bool on = model->callsIntegrationEnabled.get();
    return { true, on && model->callIntegrationStatus.get() == CallIntegrationStatus::needsAccessibility };
}

CommunicationsSettingsPanel::SwitchState CommunicationsSettingsPanel::callVideoSwitch(bool camera, bool screen) const {
    return { model->callsIntegrationEnabled.get(), model->callVideoEnabled.get() && (!camera || !screen) };
}

CommunicationsSettingsPanel::SwitchState CommunicationsSettingsPanel::bannerHidingSwitch() const {
    const bool on = bannerSuppressor && bannerSuppressor->isEnabled.get();
    const bool missing = bannerSuppressor
        && (!bannerSuppressor->accessibilityAuthorized.get() || !bannerSuppressor->screenRecordingAuthorized.get());
    return { model->notificationIntegrationEnabled.get(), on && missing };
}

// MARK: Warnings

SettingsWarningConfiguration CommunicationsSettingsPanel::fullDiskAccessWarning(const std::string& context, std::function<void()> openSettings,
                                                                                std::function<void()> relaunch) {
    return { .context = context,
             .actions = { { "full-disk-access", "lock.shield.fill", "Allow Full Disk Access", "Open privacy settings",
                            SettingsRowTone::attention, std::move(openSettings) },
                          { "relaunch", "arrow.counterclockwise", "Relaunch tarnwick", "Access applies when the app starts",
                            SettingsRowTone::setting, std::move(relaunch) } },
             .label = needsAccess };
}

std::optional<SettingsWarningConfiguration> CommunicationsSettingsPanel::appNotificationsWarning() const {
    if (!model->notificationIntegrationEnabled.get()) return std::nullopt;
    const bool needs = model->notificationIntegrationStatus->kind == IntegrationNotificationKind::needsFullDiskAccess
        || model->notificationSourcesDiagnostics->iPhone.state.kind == NotificationSourceReadiness::Kind::needsFullDiskAccess;
    if (!needs) return std::nullopt;
    std::weak_ptr<IslandViewModel> weak = model;
    return fullDiskAccessWarning("App notifications", [weak] { if (auto m = weak.lock()) m->openFullDiskAccessSettings(); },
                                 relaunchFromIntegrations);
}

std::optional<SettingsWarningConfiguration> CommunicationsSettingsPanel::messagesWarning() const {
    if (!model->messagesIntegrationEnabled.get() || model->messagesIntegrationStatus->kind != IntegrationMessagesKind::needsFullDiskAccess)
        return std::nullopt;
    std::weak_ptr<IslandViewModel> weak = model;
    return fullDiskAccessWarning("Messages", [weak] { if (auto m = weak.lock()) m->openFullDiskAccessSettings(); },
                                 relaunchFromIntegrations);
}

std::optional<SettingsWarningConfiguration> CommunicationsSettingsPanel::callsWarning(bool camera, bool screen) const {
    if (!model->callsIntegrationEnabled.get()) return std::nullopt;
    std::weak_ptr<IslandViewModel> weak = model;
    SettingsWarningConfiguration c { .context = "Phone & FaceTime calls", .actions = {}, .label = needsAccess };
    if (model->callIntegrationStatus.get() == CallIntegrationStatus::needsAccessibility)
        c.actions.push_back({ "accessibility", "accessibility", "Allow Accessibility", "Needed for call controls",
                              SettingsRowTone::attention, requestAccessibility });
    if (model->callVideoEnabled.get() && !camera)
        c.actions.push_back({ "camera", "camera.fill", "Allow Camera", "Needed for your video", SettingsRowTone::attention,
                              [weak] { if (auto m = weak.lock()) m->requestCallCameraAccess(); } });
    if (model->callVideoEnabled.get() && !screen)
        c.actions.push_back({ "screen-recording", "rectangle.dashed.badge.record", "Allow Screen Recording", "Needed for FaceTime video",
                              SettingsRowTone::attention, [weak] { if (auto m = weak.lock()) m->requestCallScreenRecordingAccess(); } });
    if (c.actions.empty()) return std::nullopt;
    return c;
}

std::optional<SettingsWarningConfiguration> CommunicationsSettingsPanel::bannerHidingWarning() const {
    if (!bannerSuppressor || !model->notificationIntegrationEnabled.get() || !bannerSuppressor->isEnabled.get()) return std::nullopt;
    const bool accessibility = bannerSuppressor->accessibilityAuthorized.get();
    const bool screen = bannerSuppressor->screenRecordingAuthorized.get();
    if (accessibility && screen) return std::nullopt;
    NativeNotificationBannerSuppressor* s = bannerSuppressor;
    SettingsWarningConfiguration c { .context = "Hide native notification banners", .actions = {}, .label = needsAccess };
    if (!accessibility)
        c.actions.push_back({ "notification-accessibility", "accessibility", "Allow Accessibility", "Needed to locate the native banner",
                              SettingsRowTone::attention, [s] { s->requestAccessibilityAccess(); } });
    if (!screen)
        c.actions.push_back({ "notification-screen-recording", "rectangle.dashed.badge.record", "Allow Screen Recording",
                              "Needed to hide the native banner", SettingsRowTone::attention, [s] { s->requestScreenRecordingAccess(); } });
    return c;
}

// MARK: System answers

bool CommunicationsSettingsPanel::cameraAuthorized() {
    auto* p = settingsPermissions();
    return p && p->cameraAuthorizationStatus() == platform::CameraAuthorizationStatus::authorized;
}

bool CommunicationsSettingsPanel::screenRecordingAllowed() {
    auto* p = settingsPermissions();
    return p && p->preflightScreenCaptureAccess();
}

void CommunicationsSettingsPanel::requestAccessibility() {
    auto* p = settingsPermissions();
    if (!p) return;
    if (!p->isProcessTrusted()) {
        std::weak_ptr<platform::Permissions> weak = platform::Services::current().permissions;
        SystemPromptYield::yield([weak] {
            const auto permissions = weak.lock();
            return !permissions || permissions->isProcessTrusted();
        });
    }
    p->isProcessTrustedWithOptions(true);
    if (!p->isProcessTrusted()) openPrivacySettingsPane("Privacy_Accessibility");
}

void CommunicationsSettingsPanel::schedulePositionRefresh() {
    if (IslandControllerHooks::schedulePositionRefresh) IslandControllerHooks::schedulePositionRefresh();
}

Task<> CommunicationsSettingsPanel::backgroundRefresh(std::shared_ptr<IslandViewModel> model, MacNotificationTestService* tests) {
    while (!currentTaskIsCancelled()) {
        if (tests) {
            auto reading = tests->currentAuthorization();
            const MacNotificationAuthorization authorization = co_await reading;
            if (currentTaskIsCancelled()) co_return;
            if (tests->authorization.get() != authorization) tests->authorization = authorization;
        }
        if (model->messagesAutomationStatus.get() != MessagesAutomationStatus::notDetermined) model->startMessagesAutomationRefresh();
        const bool slept = co_await sleep(refreshInterval);
        if (!slept) co_return;
    }
}

// MARK: Page

ui::View CommunicationsSettingsPanel::body(const ui::Environment& env) const {
    if (!model) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    IslandViewModel& vm = *model;

    ui::Views sources;
    const auto notifications = appNotificationsSwitch();
    sources.push_back(SettingsCardRow {
        .title = "App notifications",
        .icon = std::string("app.badge"),
        .info = std::string("Shows notifications from this computer and a mirrored iPhone in the Island. Preview shows a sample; it "
                            "does not test notification access or native banner hiding."),
        .warning = appNotificationsWarning(),
        .trailing = switchBeside(previewButton(PreviewKind::notification),
                                 SettingsSwitch { .isOn = ui::Binding<bool>::to(vm.notificationIntegrationEnabled),
                                                  .enabled = notifications.enabled,
                                                  .blocked = notifications.blocked,
                                                  .spokenLabel = "App notifications" },
                                 f),
    });
    if (vm.notificationIntegrationEnabled.get()) {
        sources.push_back(localSourceRow(env));
        sources.push_back(phoneSourceRow(env));
        if (vm.notificationIntegrationStatus->kind == IntegrationNotificationKind::failed)
            sources.push_back(integrationUnavailableRow(notificationsUnavailable, env));
    }
    sources.push_back(integrationsDivider());

    const bool messagesOn = vm.messagesIntegrationEnabled.get();
    const auto messagesKind = vm.messagesIntegrationStatus->kind;
    const auto messages = messagesSwitch();
    sources.push_back(SettingsCardRow {
        .title = "Messages",
        .icon = std::string("message.fill"),
        .info = messagesOn && messagesKind == IntegrationMessagesKind::checking ? std::optional<std::string>(checkingAccess) : std::nullopt,
        .warning = messagesWarning(),
        .trailing = switchBeside(previewButton(PreviewKind::message),
                                 SettingsSwitch { .isOn = ui::Binding<bool>::to(vm.messagesIntegrationEnabled),
                                                  .enabled = messages.enabled,
                                                  .blocked = messages.blocked,
                                                  .spokenLabel = "Messages" },
                                 f),
    });
    if (messagesOn && messagesKind == IntegrationMessagesKind::failed) sources.push_back(integrationUnavailableRow(messagesUnavailable, env));
    sources.push_back(integrationsDivider());
    sources.push_back(IntegrationCallsBlock { .panel = std::make_shared<const CommunicationsSettingsPanel>(*this) });
    sources.push_back(integrationsDivider());
    sources.push_back(SettingsCardRow {
        .title = "Audio accessories",
        .icon = std::string("airpods.pro"),
        .trailing = switchBeside(accessoryPreviewButton(),
                                 SettingsSwitch { .isOn = ui::Binding<bool>::to(vm.accessoryCardsEnabled), .spokenLabel = "Audio accessories" },
                                 f),
    });

    ui::Views popUps;
    if (hudSuppressor)
        popUps.push_back(SettingsCardRow {
            .title = "Volume & brightness",
            .info = std::string("Replaces the desktop's volume and brightness pop-ups."),
            .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(hudSuppressor->isEnabled),
                                         .spokenLabel = "Use island for volume and brightness" },
        });
    if (bannerSuppressor) {
        if (!popUps.empty()) popUps.push_back(integrationsDivider());
        const auto banner = bannerHidingSwitch();
        popUps.push_back(SettingsCardRow {
            .title = "Hide native notification banners",
            .info = std::string("Attempts to visually hide matching desktop banners while their notification or message appears in "
                                "the Island. Requires App notifications, Accessibility, and Screen Recording. Calls, alert-style "
                                "notifications, and notification sounds stay native."),
            .warning = bannerHidingWarning(),
            .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(bannerSuppressor->isEnabled),
                                         .enabled = banner.enabled,
                                         .blocked = banner.blocked,
                                         .spokenLabel = "Hide native notification banners" },
        });
        popUps.push_back(bannerHidingRow(env));
    }

    const ui::View sourcesSection = attachingPreviewRefusal(
        SettingsFlatSection { .title = sourcesTitle,
                              .icon = std::string("tray.2"),
                              .content = ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(sources)) },
        f);
    const ui::View popUpsSection = SettingsFlatSection { .title = popUpsTitle,
                                                         .icon = std::string("bell.badge"),
                                                         .content = ui::VStack(ui::HorizontalAlignment::center, 0, std::move(popUps)) };
    const ui::View permissionsSection = SettingsFlatSection {
        .title = permissionsTitle,
        .icon = std::string("hand.raised"),
        .content = PermissionRows { .model = model,
                                    .calendarGlance = vm.calendarGlance.get(),
                                    .reminders = vm.remindersGlance.get(),
                                    .wifi = vm.wifi.get(),
                                    .home = vm.homeGlance.get(),
                                    .contacts = contacts ? contacts : ContactNameResolver::shared(),
                                    .macNotificationTest = notificationTests,
                                    .faceUnlock = faceUnlock ? faceUnlock : &FaceUnlockService::shared() },
    };

    ui::View page = ui::VStack(ui::HorizontalAlignment::leading, 28 * f, { sourcesSection, popUpsSection, permissionsSection })
                        .frame(ui::maxWidth(ui::infinity), ui::Alignment::topLeading);
    const std::shared_ptr<IslandViewModel> owner = model;
    MacNotificationTestService* tests = notificationTests;
    page = page.task([owner, tests] { return backgroundRefresh(owner, tests); }).observe(vm);
    if (tests) page = page.onChange(tests->authorization.get(), [] { schedulePositionRefresh(); }).observe(*tests);
    if (hudSuppressor) page = page.observe(*hudSuppressor);
    if (bannerSuppressor) page = page.observe(*bannerSuppressor);
    return page;
}

}
