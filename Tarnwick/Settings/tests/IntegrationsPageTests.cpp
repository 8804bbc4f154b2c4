#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Services.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/ContactNameResolver.hpp"
#include "Tarnwick/Communication/MacNotificationTestService.hpp"
#include "Tarnwick/Communication/MessagesReplies.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Platform/Sim/SimFaceVision.hpp"
#include "Platform/Sim/SimKeychain.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandControllerHooks.hpp"
#include "Tarnwick/Settings/CommunicationsSettingsPanel.hpp"
#include "Tarnwick/Settings/PermissionRows.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using ui::testing::LaidOutView;
using ui::testing::text;
using Readiness = NotificationSourceReadiness;
using Outcome = NotificationCaptureOutcome;
using Reason = NotificationHistoryOnlyReason;
using TestKind = MacNotificationTestKind;
using Permission = MacNotificationAuthorization::Permission;
using Banner = NativeNotificationBannerStatus;
using Failure = NativeNotificationBannerFailure;
using MonitorState = SystemPermissionMonitor::State;
using Helper = SystemPermissionMonitor::HelperState;

struct QuietTestDriver final : MacNotificationTestDriver {
    int scheduled { 0 };
    Task<std::optional<std::string>> schedule(std::string, std::string, std::string) override {
        ++scheduled;
        co_return std::nullopt;
    }
    void remove(const std::string&) override {}
};

std::vector<std::string> actionIDs(const std::optional<SettingsWarningConfiguration>& w) {
    std::vector<std::string> ids;
    if (w)
        for (const auto& a : w->actions) ids.push_back(a.id);
    return ids;
}

const ui::AccessibilityNode* integrationsNode(const ui::AccessibilityNode& node, const std::string& label) {
    const ui::AccessibilityNode* found = node.label == label ? &node : nullptr;
    for (const auto& child : node.children)
        if (const auto* inner = integrationsNode(child, label)) found = inner;
    return found;
}

// The permission list while `on` says so.
struct ListShown : ObservableObject {
    Published<bool> on { this, true };
};
struct ListHost {
    PermissionRows rows;
    ListShown* shown;
    ui::View body(const ui::Environment&) const {
        return ui::VStack(ui::HorizontalAlignment::leading, 0, { shown->on.get() ? ui::View(rows) : ui::View(ui::EmptyView()) })
            .observe(*shown);
    }
    TARNWICK_VIEW_MODIFIERS
};

struct IntegrationsPage : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    std::shared_ptr<IslandViewModel> model;
    NativeNotificationBannerSuppressor banner;
    std::shared_ptr<QuietTestDriver> driver = std::make_shared<QuietTestDriver>();
    MacNotificationTestService tests { { .driver = driver,
                                         .ownBundleIdentifier = "com.tarnwick.app",
                                         .bannerStatus = [] { return Banner::waiting(); },
                                         .center = [this]() -> platform::UserNotifications& { return sim.userNotifications; } } };
    std::shared_ptr<ContactNameResolver> contacts = std::make_shared<ContactNameResolver>(platform::Services::current().contacts);
    int positionRefreshes { 0 };

    void SetUp() override {
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        model = std::make_shared<IslandViewModel>();
        IslandControllerHooks::schedulePositionRefresh = [this] { ++positionRefreshes; };
    }
    void TearDown() override {
        IslandControllerHooks::schedulePositionRefresh = nullptr;
        IslandControllerHooks::relaunchApplication = nullptr;
        SettingsSectionDisclosure::shared().collapseAll();
        (void)defaults.synchronize();
    }
    CommunicationsSettingsPanel panel() {
        return CommunicationsSettingsPanel { .model = model,
                                             .bannerSuppressor = &banner,
                                             .notificationTests = &tests,
                                             .contacts = contacts };
    }
    std::unique_ptr<LaidOutView> show(const std::string& section) {
        SettingsSectionDisclosure::shared().expand(section);
        loop.runUntilIdle();
        return std::make_unique<LaidOutView>(panel(), ui::ProposedSize(640, 4000), ui::Environment {}, nullptr, &loop.main());
    }
    void settle(LaidOutView& view) {
        loop.runUntilIdle();
        view.root().update();
    }
    const ui::AccessibilityNode* node(LaidOutView& view, const std::string& label) {
        static ui::AccessibilityNode tree;
        tree = ui::accessibilityTree(view.root());
        return integrationsNode(tree, label);
    }
    PermissionRows rows(FaceUnlockService* face = nullptr) {
        return PermissionRows { .model = model,
                                .calendarGlance = model->calendarGlance.get(),
                                .reminders = model->remindersGlance.get(),
                                .wifi = model->wifi.get(),
                                .contacts = contacts,
                                .macNotificationTest = &tests,
                                .faceUnlock = face };
    }
    static const PermissionRows::Row* row(const std::vector<PermissionRows::PermissionGroup>& groups, const std::string& id) {
        for (const auto& g : groups)
            for (const auto& r : g.rows)
                if (r.id == id) return &r;
        return nullptr;
    }
};

// MARK: Switches and warnings

TEST_F(IntegrationsPage, SwitchesFollowTheirSettingsAndStatuses) {
    const auto p = panel();
    using S = CommunicationsSettingsPanel::SwitchState;
    EXPECT_FALSE(model->messagesIntegrationEnabled.get()) << "a fresh installation";
    EXPECT_FALSE(banner.isEnabled.get());
    EXPECT_TRUE(model->notificationIntegrationEnabled.get() && model->callsIntegrationEnabled.get() && model->callVideoEnabled.get()
                && model->accessoryCardsEnabled.get());

    struct NotificationCase {
        bool on;
        NotificationIntegrationStatus status;
        bool blocked;
    };
    for (const auto& c : { NotificationCase { true, NotificationIntegrationStatus::failed("x"), true },
                           { true, NotificationIntegrationStatus::needsFullDiskAccess, true },
                           { true, NotificationIntegrationStatus::ready, false },
                           { true, NotificationIntegrationStatus::checking, false },
                           { false, NotificationIntegrationStatus::failed("x"), false } }) {
        model->notificationIntegrationEnabled = c.on;
        model->notificationIntegrationStatus = c.status;
        EXPECT_EQ(p.appNotificationsSwitch(), (S { true, c.blocked })) << int(c.status.kind) << c.on;
    }
    model->messagesIntegrationEnabled = true;
    model->messagesIntegrationStatus = MessagesIntegrationStatus::needsFullDiskAccess;
    EXPECT_TRUE(p.messagesSwitch().blocked);
    model->messagesIntegrationStatus = MessagesIntegrationStatus::checking;
    EXPECT_FALSE(p.messagesSwitch().blocked);

    model->callIntegrationStatus = CallIntegrationStatus::needsAccessibility;
    EXPECT_TRUE(p.callsSwitch().blocked);
    EXPECT_EQ(p.callVideoSwitch(false, true), (S { true, true })) << "video on, camera refused";
    EXPECT_EQ(p.callVideoSwitch(true, true), (S { true, false }));
    model->callsIntegrationEnabled = false;
    EXPECT_FALSE(p.callsSwitch().blocked);
    EXPECT_EQ(p.callVideoSwitch(true, true), (S { false, false })) << "calls off disables the video switch";
    EXPECT_TRUE(model->callVideoEnabled.get()) << "which keeps its value";

    model->notificationIntegrationEnabled = true;
    banner.isEnabled = true;
    banner.accessibilityAuthorized = true;
    banner.screenRecordingAuthorized = true;
    EXPECT_EQ(p.bannerHidingSwitch(), (S { true, false }));
    banner.screenRecordingAuthorized = false;
    EXPECT_EQ(p.bannerHidingSwitch(), (S { true, true }));
    model->notificationIntegrationEnabled = false;
    EXPECT_FALSE(p.bannerHidingSwitch().enabled);
    EXPECT_TRUE(banner.isEnabled.get()) << "disabled, the banner switch keeps its value";
}

TEST_F(IntegrationsPage, TheThreeNeedsAccessConfigurations) {
    const auto p = panel();
    // App notifications: the iPhone source needing Full Disk Access warns without blocking the switch.
    model->notificationIntegrationStatus = NotificationIntegrationStatus::ready;
    NotificationSourcesDiagnostics d;
    d.iPhone.state = Readiness::needsFullDiskAccess();
    model->notificationSourcesDiagnostics = d;
    const auto disk = p.appNotificationsWarning();
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->context, "App notifications");
    EXPECT_EQ(disk->label, "Needs access");
    EXPECT_EQ(actionIDs(disk), (std::vector<std::string> { "full-disk-access", "relaunch" }));
    EXPECT_EQ(disk->actions[1].tone, SettingsRowTone::setting);
    EXPECT_FALSE(p.appNotificationsSwitch().blocked);
    int relaunches = 0;
    IslandControllerHooks::relaunchApplication = [&] { ++relaunches; };
    disk->actions[1].action();
    EXPECT_EQ(relaunches, 1);
    model->notificationIntegrationEnabled = false;
    EXPECT_FALSE(p.appNotificationsWarning());
    EXPECT_FALSE(p.messagesWarning()) << "Messages off";

    // Calls: each action only under its condition, in order.
    struct CallCase {
        CallIntegrationStatus status;
        bool video, camera, screen;
        std::vector<std::string> ids;
    };
    const CallCase cases[] = {
        { CallIntegrationStatus::ready, true, false, true, { "camera" } },
        { CallIntegrationStatus::needsAccessibility, true, false, true, { "accessibility", "camera" } },
        { CallIntegrationStatus::needsAccessibility, true, false, false, { "accessibility", "camera", "screen-recording" } },
        { CallIntegrationStatus::ready, false, false, false, {} },
        { CallIntegrationStatus::ready, true, true, true, {} },
    };
    for (const auto& c : cases) {
        model->callIntegrationStatus = c.status;
        model->callVideoEnabled = c.video;
        EXPECT_EQ(actionIDs(p.callsWarning(c.camera, c.screen)), c.ids) << int(c.status) << c.video << c.camera << c.screen;
    }
    model->callsIntegrationEnabled = false;
    model->callIntegrationStatus = CallIntegrationStatus::needsAccessibility;
    EXPECT_FALSE(p.callsWarning(false, false)) << "calls off: no warning";

    // Banner hiding: only with notifications and the setting on and a permission missing.
    model->notificationIntegrationEnabled = true;
    banner.isEnabled = true;
    banner.accessibilityAuthorized = false;
    banner.screenRecordingAuthorized = false;
    EXPECT_EQ(actionIDs(p.bannerHidingWarning()),
              (std::vector<std::string> { "notification-accessibility", "notification-screen-recording" }));
    banner.accessibilityAuthorized = true;
    EXPECT_EQ(actionIDs(p.bannerHidingWarning()), (std::vector<std::string> { "notification-screen-recording" }));
    banner.screenRecordingAuthorized = true;
    EXPECT_FALSE(p.bannerHidingWarning());
    banner.screenRecordingAuthorized = false;
    model->notificationIntegrationEnabled = false;
    EXPECT_FALSE(p.bannerHidingWarning());
}

TEST_F(IntegrationsPage, AccessibilityRequestAsksThenOpensThePaneWhileRefused) {
    CommunicationsSettingsPanel::requestAccessibility();
    EXPECT_EQ(sim.permissions.accessibilityPrompts(), 1);
    ASSERT_EQ(sim.permissions.openedPanes().size(), 1u);
    EXPECT_EQ(sim.permissions.openedPanes()[0], "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    sim.permissions.setTrusted(true);
    CommunicationsSettingsPanel::requestAccessibility();
    EXPECT_EQ(sim.permissions.openedPanes().size(), 1u) << "trusted: no pane";
}

// MARK: Source statuses and self-tests

TEST_F(IntegrationsPage, SourceStatusTextsAndLabels) {
    const Date at = Date::fromTimeIntervalSince1970(1'800'000'000);
    const std::string time = CommunicationsSettingsPanel::captureTime(at);
    ASSERT_FALSE(time.empty());
    const auto captured = [&](Outcome o) {
        NotificationSourceDiagnostic d;
        d.state = Readiness::ready();
        d.lastCapture = NotificationCaptureDiagnostic { at, at, o };
        return d;
    };
    const auto plain = [](Readiness r) {
        NotificationSourceDiagnostic d;
        d.state = std::move(r);
        return d;
    };
    struct Case {
        NotificationSourceDiagnostic d;
        std::string text, label;
    };
    const Case cases[] = {
        { plain(Readiness::disabled()), "Notification capture is off.", "Off" },
        { plain(Readiness::checking()), "Checking whether this notification source can be read.", "Checking\u2026" },
        { plain(Readiness::ready()),
          "This source is readable. Waiting for a new notification; existing history does not test live delivery.", "Watching" },
        { plain(Readiness::needsFullDiskAccess()), "This source could not be read. Check Tarnwick\u2019s Full Disk Access permission.",
          "Access needed" },
        { plain(Readiness::failed("disk I/O")), "The notification source could not be read. Other notification sources may still work.",
          "Read failed" },
        { captured(Outcome::historyOnly(Reason::tooOld)), "Last captured at " + time + ". Too old for a new banner. Saved to history.",
          "History only \u00b7 " + time },
        { captured(Outcome::bannerEligible()),
          "Last captured at " + time + ". Eligible for an Island banner. It may wait while another card is visible.",
          "Received at " + time },
        { captured(Outcome::revision()),
          "Last captured at " + time + ". An existing notification changed. Its presentation follows that source\u2019s alert settings.",
          "Updated at " + time },
        { captured(Outcome::historyOnly(Reason::startupHistory)),
          "Last captured at " + time + ". Existing history was imported without replaying a banner.", "History only \u00b7 " + time },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommunicationsSettingsPanel::sourceStatusText(c.d), c.text);
        EXPECT_EQ(CommunicationsSettingsPanel::sourceStatusLabel(c.d), c.label);
    }
    EXPECT_EQ(CommunicationsSettingsPanel::sourceStatusLabel(plain(Readiness::unavailable())), "Not available");
}

TEST_F(IntegrationsPage, BannerHidingTextAddsAnEarlierFailureOnlyWhereItSaysMore) {
    const auto p = panel();
    struct Case {
        Banner status;
        std::optional<Failure> failure;
        std::string text;
    };
    const Case cases[] = {
        { Banner::waiting(), std::nullopt, "Waiting for an Island notification." },
        { Banner::matching(), Failure::noMatchingBanner,
          "Looking for a matching native banner\u2026 Most recent check: No matching native banner was found." },
        { Banner::unavailable(NativeNotificationBannerUnavailableReason::accessibility), Failure::timedOut,
          "Accessibility access is needed to locate native banners. Last attempt: The native banner could not be hidden in time." },
        { Banner::hidden(), Failure::timedOut, "A matching native banner is covered." },
        { Banner::failed(Failure::bannerChanged), Failure::bannerChanged,
          "Last attempt: The native banner changed before it could be hidden." },
    };
    for (const auto& c : cases) {
        banner.status = c.status;
        banner.lastAttemptFailure = c.failure;
        EXPECT_EQ(p.bannerHidingStatusText(), c.text);
    }
}

TEST_F(IntegrationsPage, TestInfoNamesTheLastTestOnlyOnItsOwnRow) {
    const auto p = panel();
    const std::string tail = " Do not disturb and the desktop's notification settings can silence test banners.";
    EXPECT_EQ(p.testInfoText(TestKind::capture, "Base."),
              "Base. Send test sends a real desktop notification through this source." + tail);
    tests.lastKind = TestKind::capture;
    tests.status = MacNotificationTestStatus::notCaptured("Nothing arrived.");
    EXPECT_TRUE(p.testInfoText(TestKind::capture, "Base.").ends_with(tail + " Last test: Nothing arrived."));
    EXPECT_EQ(p.testInfoText(TestKind::bannerHiding, "B."),
              "B. Test hiding sends a real desktop notification and checks its matching native banner." + tail);
    tests.lastKind = TestKind::bannerHiding;
    EXPECT_TRUE(p.testInfoText(TestKind::bannerHiding, "B.").ends_with(" Last test: Nothing arrived."));
    EXPECT_TRUE(p.testInfoText(TestKind::capture, "Base.").ends_with(tail));
}

TEST_F(IntegrationsPage, TestPermissionWarningForEachAuthorization) {
    const auto p = panel();
    EXPECT_FALSE(p.testPermissionWarning(TestKind::capture)) << "not read yet";
    EXPECT_FALSE(p.testPermissionWarning(TestKind::bannerHiding));
    struct Case {
        MacNotificationAuthorization authorization;
        TestKind kind;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        { { Permission::notDetermined, false, false }, TestKind::capture, "Permission needed" },
        { { Permission::denied, false, false }, TestKind::bannerHiding, "Notifications off" },
        { { Permission::authorized, true, false }, TestKind::capture, std::nullopt },
        { { Permission::authorized, true, false }, TestKind::bannerHiding, "Banners needed" },
        { { Permission::authorized, true, true }, TestKind::bannerHiding, std::nullopt },
        { { Permission::authorized, false, true }, TestKind::capture, "Banners needed" },
    };
    for (const auto& c : cases) {
        tests.authorization = c.authorization;
        const auto w = p.testPermissionWarning(c.kind);
        EXPECT_EQ(w ? std::optional(w->label) : std::nullopt, c.label) << int(c.authorization.permission) << int(c.kind);
        if (w) {
            EXPECT_EQ(w->context, "Test notifications");
            EXPECT_EQ(actionIDs(w), (std::vector<std::string> { "mac-notification-permission" }));
        }
    }
    tests.authorization = MacNotificationAuthorization { Permission::notDetermined, false, false };
    tests.authorizationRequestError = std::string("Couldn\u2019t request notification permission: refused.");
    EXPECT_EQ(p.testPermissionWarning(TestKind::capture)->actions[0].subtitle, "Couldn\u2019t request notification permission: refused.");

    // Opening the settings reads the authorization again.
    tests.authorization = MacNotificationAuthorization { Permission::denied, false, false };
    sim.userNotifications.settings = { platform::NotificationAuthorizationStatus::authorized, true, platform::NotificationAlertStyle::banner };
    p.testPermissionWarning(TestKind::capture)->actions[0].action();
    EXPECT_TRUE(loop.runUntil([&] { return tests.authorization.get()->permission == Permission::authorized; }));
    EXPECT_EQ(sim.permissions.openedPanes().size(), 1u);
}

TEST_F(IntegrationsPage, TheRowsOfTheSourcesSectionFollowTheSwitches) {
    auto view = show(CommunicationsSettingsPanel::sourcesTitle);
    EXPECT_TRUE(view->find(text(CommunicationsSettingsPanel::localSourceTitle)));
    EXPECT_TRUE(view->find(text("iPhone")));
    EXPECT_FALSE(view->find(text(CommunicationsSettingsPanel::notificationsUnavailable)));
    model->notificationIntegrationStatus = NotificationIntegrationStatus::failed("the database is locked");
    model->messagesIntegrationEnabled = true;
    model->messagesIntegrationStatus = MessagesIntegrationStatus::failed("no chat.db");
    settle(*view);
    EXPECT_TRUE(view->find(text(CommunicationsSettingsPanel::notificationsUnavailable)));
    EXPECT_TRUE(view->find(text(CommunicationsSettingsPanel::messagesUnavailable)));
    EXPECT_FALSE(view->find(text("the database is locked"))) << "the failure's own message is not shown";

    const auto* appSwitch = node(*view, "App notifications");
    ASSERT_TRUE(appSwitch);
    view->click({ appSwitch->frame.midX(), appSwitch->frame.midY() });
    settle(*view);
    EXPECT_FALSE(model->notificationIntegrationEnabled.get());
    EXPECT_FALSE(view->find(text(CommunicationsSettingsPanel::localSourceTitle)));
    EXPECT_FALSE(view->find(text("iPhone")));
    EXPECT_FALSE(view->find(text(CommunicationsSettingsPanel::notificationsUnavailable)));
}

TEST_F(IntegrationsPage, TestButtonsWaitWhileARequestRunsThenSendARealTest) {
    tests.updateSourceState(NotificationSourceReadiness::ready());
    sim.userNotifications.settings = { platform::NotificationAuthorizationStatus::authorized, true, platform::NotificationAlertStyle::banner };
    const auto press = [&](LaidOutView& view, const std::string& label) {
        const auto* n = node(view, label);
        ASSERT_TRUE(n) << label;
        view.click({ n->frame.midX(), n->frame.midY() });
        settle(view);
    };
    tests.isRequestingAuthorization = true;
    {
        auto view = show(CommunicationsSettingsPanel::popUpsTitle);
        press(*view, "Test native notification banner hiding");
    }
    auto view = show(CommunicationsSettingsPanel::sourcesTitle);
    press(*view, "Send a real desktop notification");
    loop.advance(0.5);
    EXPECT_EQ(driver->scheduled, 0);
    EXPECT_FALSE(tests.lastKind.get()) << "both buttons are disabled while the permission request runs";

    tests.isRequestingAuthorization = false;
    settle(*view);
    press(*view, "Send a real desktop notification");
    EXPECT_TRUE(loop.runUntil([&] { return driver->scheduled == 1; }));
    EXPECT_EQ(tests.lastKind.get(), TestKind::capture);
    settle(*view);
    EXPECT_TRUE(view->find(text(tests.status->title()))) << "the last result beside the button";
}

// MARK: The page's background task

TEST_F(IntegrationsPage, BackgroundTaskRenewsTheAuthorizationAndRunsOneAutomationCheckAtATime) {
    sim.workspace.launch({ .bundleIdentifier = std::string(messagesBundleIdentifier), .name = "Messages" });
    sim.scriptRunner.setConsent(messagesBundleIdentifier, platform::ScriptRunner::consentGranted);
    const auto checks = [&] { return sim.scriptRunner.consentChecks().size(); };

    model->messagesAutomationStatus = MessagesAutomationStatus::notDetermined;
    auto view = show(CommunicationsSettingsPanel::sourcesTitle);
    const int refreshesBefore = positionRefreshes;
    loop.advance(0.1);
    EXPECT_TRUE(loop.runUntil([&] { return tests.authorization.get().has_value(); })) << "read on appearing";
    EXPECT_EQ(tests.authorization.get()->permission, Permission::notDetermined);
    settle(*view);
    EXPECT_GT(positionRefreshes, refreshesBefore) << "the height may change with the warnings";
    for (int i = 0; i < 3; ++i) loop.advance(2);
    EXPECT_EQ(checks(), 0u) << "never while the permission waits for its first answer";
    EXPECT_FALSE(model->automationCheckInFlight);

    model->messagesAutomationStatus = MessagesAutomationStatus::unknown;
    model->automationCheckInFlight = true;  // a check started elsewhere
    loop.advance(2);
    loop.advance(2);
    EXPECT_EQ(checks(), 0u) << "one check at a time";
    model->automationCheckInFlight = false;
    loop.advance(2);
    EXPECT_TRUE(loop.runUntil([&] { return model->messagesAutomationStatus.get() == MessagesAutomationStatus::granted; }));
    EXPECT_EQ(checks(), 1u);
    loop.advance(2);
    EXPECT_TRUE(loop.runUntil([&] { return !model->automationCheckInFlight; }));
    EXPECT_EQ(checks(), 2u) << "at most one every 2 s";

    sim.userNotifications.settings = { platform::NotificationAuthorizationStatus::denied, false, platform::NotificationAlertStyle::none };
    loop.advance(2);
    EXPECT_TRUE(loop.runUntil([&] { return tests.authorization.get()->permission == Permission::denied; }));

    view.reset();
    loop.runUntilIdle();
    // The last pass may have sent a check to the runner's thread just before the page went: it is counted
    // once it has answered.
    EXPECT_TRUE(loop.runUntil([&] { return !model->automationCheckInFlight; }));
    const auto after = checks();
    for (int i = 0; i < 3; ++i) loop.advance(2);
    EXPECT_EQ(checks(), after) << "the task ends with the page";
}

TEST_F(IntegrationsPage, TheCallsBlockFollowsTheCameraEverySecond) {
    auto view = show(CommunicationsSettingsPanel::sourcesTitle);
    loop.advance(0.1);
    settle(*view);
    EXPECT_TRUE(view->find(text("Needs access")));
    const int before = positionRefreshes;
    sim.permissions.setCamera(platform::CameraAuthorizationStatus::authorized);
    sim.permissions.setScreenCapture(true);
    loop.advance(1.1);
    settle(*view);
    EXPECT_GT(positionRefreshes, before) << "the row's height may change";
    EXPECT_FALSE(view->find(text("Needs access"))) << "camera and screen capture allowed: no calls warning";
}

// MARK: Previews

TEST_F(IntegrationsPage, ARefusedPreviewShowsItsSentenceUntilALaterSuccess) {
    const auto p = panel();
    model->liveCallID = std::string("call-1");
    p.runPreview(IslandViewModel::CommunicationPreviewKind::notification);
    EXPECT_EQ(p.testError.get(), std::optional<std::string>(IslandViewModel::previewRefusalCall));
    EXPECT_TRUE(p.refusalShown().get());
    p.refusalShown().set(false);
    EXPECT_FALSE(p.testError.get()) << "dismissing the popover clears the sentence";
    EXPECT_FALSE(p.refusalShown().get());
    p.runPreview(IslandViewModel::CommunicationPreviewKind::notification);
    EXPECT_TRUE(p.refusalShown().get()) << "a new refusal presents it again";
    model->previewAccessoryCard(nullptr);
    EXPECT_TRUE(p.testError.get()) << "the accessory preview leaves it alone";
    model->liveCallID.reset();
    p.runPreview(IslandViewModel::CommunicationPreviewKind::faceTime);
    EXPECT_FALSE(p.testError.get()) << "a success closes the popover";
    EXPECT_TRUE(model->communicationActivity.get());
}

TEST_F(IntegrationsPage, PreviewButtonsOfThePage) {
    auto view = show(CommunicationsSettingsPanel::sourcesTitle);
    for (const char* label : { "Preview notification", "Preview message", "Preview accessory card", "Preview Phone or FaceTime call" })
        EXPECT_TRUE(node(*view, label)) << label;
    model->liveCallID = std::string("call-1");
    const auto* preview = node(*view, "Preview message");
    ASSERT_TRUE(preview);
    view->click({ preview->frame.midX(), preview->frame.midY() });
    settle(*view);
    EXPECT_FALSE(model->communicationActivity.get()) << "refused: no sample card";
}

// MARK: Permission list

TEST_F(IntegrationsPage, StandardStateMapping) {
    struct Case {
        MonitorState state;
        std::optional<std::string> status;
        bool warning;
        std::optional<std::string> action;
    };
    const Case cases[] = {
        { MonitorState::allowed(), "Allowed", false, std::nullopt },
        { MonitorState::notAsked(), std::nullopt, false, "Allow" },
        { MonitorState::off(), "Off", true, std::nullopt },
        { MonitorState::unknown(), "When needed", false, std::nullopt },
        { MonitorState::via("Accessibility"), "Via Accessibility", false, std::nullopt },
    };
    for (const auto& c : cases) {
        PermissionRows::Row r;
        PermissionRows::applyStandardState(r, c.state, [] {});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.isWarning, c.warning);
        EXPECT_EQ(r.actionTitle, c.action);
    }
}

TEST_F(IntegrationsPage, PermissionGroupsAndTheirRows) {
    auto monitor = std::make_shared<SystemPermissionMonitor>();
    SystemPermissionMonitor::Snapshot s;
    s.lowPowerHelper = Helper::notRegistered;
    auto groups = rows().groups(s, monitor);
    std::vector<std::string> titles;
    for (const auto& g : groups) titles.push_back(g.title);
    EXPECT_EQ(titles, (std::vector<std::string> { "Windows and calls", "Messages and notifications", "Widgets and Wi-Fi", "Apps and devices" }));
    EXPECT_FALSE(row(groups, "low-power-helper"));
    EXPECT_EQ(row(groups, "bluetooth")->status, "When needed") << "never asked";
    EXPECT_FALSE(row(groups, "full-disk-access")->status) << "unknown shows nothing";
    EXPECT_FALSE(row(groups, "full-disk-access")->actionTitle);
    EXPECT_FALSE(row(groups, "automation")->status);
    EXPECT_TRUE(row(groups, "messages-automation")->isChecking) << "unknown";
    EXPECT_TRUE(row(groups, "notifications")->isChecking) << "not read yet";
    EXPECT_EQ(row(groups, "contacts")->actionTitle, "Allow");

    s.bluetooth = MonitorState::off();
    s.fullDiskAccess = MonitorState::allowed();
    s.lowPowerHelper = Helper::notAnswering;
    model->messagesIntegrationStatus = MessagesIntegrationStatus::needsFullDiskAccess;
    groups = rows().groups(s, monitor);
    EXPECT_EQ(row(groups, "bluetooth")->status, "Off");
    EXPECT_TRUE(row(groups, "bluetooth")->isWarning);
    EXPECT_EQ(row(groups, "full-disk-access")->status, "Allowed");
    EXPECT_EQ(row(groups, "full-disk-access")->actionTitle, "Relaunch");
    ASSERT_TRUE(row(groups, "low-power-helper"));
    EXPECT_EQ(row(groups, "low-power-helper")->status, "Not responding");
    EXPECT_EQ(row(groups, "low-power-helper")->actionTitle, "Repair");
    model->messagesIntegrationStatus = MessagesIntegrationStatus::ready;
    EXPECT_FALSE(rows().groups(s, monitor).empty());
    EXPECT_FALSE(row(rows().groups(s, monitor), "full-disk-access")->actionTitle);
}

TEST_F(IntegrationsPage, EachServiceRowByItsState) {
    auto monitor = std::make_shared<SystemPermissionMonitor>();
    const SystemPermissionMonitor::Snapshot s;
    const auto status = [&](const std::string& id) { return row(rows().groups(s, monitor), id)->status; };
    const auto action = [&](const std::string& id) { return row(rows().groups(s, monitor), id)->actionTitle; };

    struct AutomationCase {
        MessagesAutomationStatus state;
        std::optional<std::string> status, action;
    };
    for (const auto& c : { AutomationCase { MessagesAutomationStatus::granted, "Allowed", std::nullopt },
                           { MessagesAutomationStatus::denied, "Off", std::nullopt },
                           { MessagesAutomationStatus::notDetermined, std::nullopt, "Allow" },
                           { MessagesAutomationStatus::messagesNotRunning, "When needed", std::nullopt },
                           { MessagesAutomationStatus::unavailable, std::nullopt, "Check Again" } }) {
        model->messagesAutomationStatus = c.state;
        EXPECT_EQ(status("messages-automation"), c.status) << int(c.state);
        EXPECT_EQ(action("messages-automation"), c.action) << int(c.state);
    }

    using Access = ContactNameResolver::AccessStatus;
    struct ContactsCase {
        Access access;
        std::optional<std::string> status;
        bool warning, checking;
    };
    for (const auto& c : { ContactsCase { Access::allowed, "Allowed", false, false }, { Access::limited, "Limited", true, false },
                           { Access::denied, "Off", true, false }, { Access::restricted, "Restricted", true, false },
                           { Access::failed, "Unavailable", true, false }, { Access::requesting, std::nullopt, false, true } }) {
        contacts->accessStatus = c.access;
        const auto groups = rows().groups(s, monitor);
        const auto* r = row(groups, "contacts");
        EXPECT_EQ(r->status, c.status) << int(c.access);
        EXPECT_EQ(r->isWarning, c.warning);
        EXPECT_EQ(r->isChecking, c.checking);
        EXPECT_FALSE(r->actionTitle) << "only not determined offers Allow";
    }

    struct NotificationCase {
        MacNotificationAuthorization authorization;
        std::optional<std::string> error;
        std::optional<std::string> status, action;
    };
    const std::string sentence = "Couldn\u2019t request notification permission: no server.";
    for (const auto& c : { NotificationCase { { Permission::denied, false, false }, std::nullopt, "Off", std::nullopt },
                           { { Permission::authorized, true, true }, std::nullopt, "Allowed", std::nullopt },
                           { { Permission::authorized, false, false }, std::nullopt, "Alerts off", std::nullopt },
                           { { Permission::notDetermined, false, false }, std::nullopt, std::nullopt, "Allow" },
                           { { Permission::notDetermined, false, false }, sentence, "Not allowed yet", "Try Again" } }) {
        tests.authorization = c.authorization;
        tests.authorizationRequestError = c.error;
        const auto groups = rows().groups(s, monitor);
        const auto* r = row(groups, "notifications");
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->actionTitle, c.action);
        EXPECT_EQ(r->info == sentence, c.error.has_value()) << "the request error replaces the info";
    }
    tests.isRequestingAuthorization = true;
    EXPECT_TRUE(row(rows().groups(s, monitor), "notifications")->isChecking);

    const std::string remindersInfo = row(rows().groups(s, monitor), "reminders")->info;
    model->calendarGlance->lastError = std::string("The calendar store is unavailable.");
    model->remindersGlance->lastError = std::string("The reminders store is unavailable.");
    EXPECT_EQ(row(rows().groups(s, monitor), "calendars")->info, "The calendar store is unavailable.");
    EXPECT_EQ(row(rows().groups(s, monitor), "reminders")->info, remindersInfo) << "the Reminders info never changes";
    model->calendarGlance->accessState = CalendarGlanceService::AccessState::denied;
    EXPECT_EQ(status("calendars"), "Off");
    model->remindersGlance->accessState = RemindersGlanceService::AccessState::authorized;
    EXPECT_EQ(status("reminders"), "Allowed");

    using Location = platform::LocationAuthorization;
    for (const auto& [state, expected] : { std::pair { Location::denied, "Off" }, { Location::restricted, "Off" },
                                           { Location::authorizedWhenInUse, "Allowed" }, { Location::authorizedAlways, "Allowed" } }) {
        model->wifi->locationAuthorization = state;
        EXPECT_EQ(status("location"), std::optional<std::string>(expected));
    }
    model->wifi->locationAuthorization = Location::notDetermined;
    EXPECT_EQ(action("location"), "Allow");
}

TEST_F(IntegrationsPage, InputMonitoringOnlyForScanOnSpacebar) {
    FaceUnlockService face(FaceUnlockService::Dependencies { UserDefaults::suite("test.integrations.faceUnlock"),
                                                             std::make_shared<platform::sim::SimKeychain>(),
                                                             std::make_shared<platform::sim::SimFaceVision>() });
    auto monitor = std::make_shared<SystemPermissionMonitor>();
    SystemPermissionMonitor::Snapshot s;
    s.inputMonitoring = MonitorState::via("Accessibility");
    face.isEnabled = true;
    face.scansOnSpacebar = false;
    EXPECT_EQ(rows(&face).groups(s, monitor).size(), 4u) << "Scan on Spacebar off: no Face Unlock group";
    face.scansOnSpacebar = true;
    const auto groups = rows(&face).groups(s, monitor);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups.back().title, "Face Unlock");
    EXPECT_EQ(row(groups, "input-monitoring")->status, "Via Accessibility");
    face.scansOnSpacebar = false;
    face.isEnabled = false;
}

TEST_F(IntegrationsPage, CheckAgainTwiceStartsOneCheck) {
    sim.workspace.launch({ .bundleIdentifier = std::string(messagesBundleIdentifier), .name = "Messages" });
    sim.scriptRunner.setConsent(messagesBundleIdentifier, platform::ScriptRunner::consentGranted);
    model->messagesAutomationStatus = MessagesAutomationStatus::unavailable;
    auto monitor = std::make_shared<SystemPermissionMonitor>();
    const auto groups = rows().groups({}, monitor);
    const auto* r = row(groups, "messages-automation");
    ASSERT_EQ(r->actionTitle, "Check Again");
    r->action();
    r->action();
    EXPECT_TRUE(loop.runUntil([&] { return model->messagesAutomationStatus.get() == MessagesAutomationStatus::granted; }));
    loop.runUntilIdle();
    EXPECT_EQ(sim.scriptRunner.consentChecks().size(), 1u);
    EXPECT_FALSE(model->automationCheckInFlight);
}

TEST_F(IntegrationsPage, RepairRegistersTheHelperAgainAndOpensLoginItemsOnce) {
    sim.permissions.setApprovesDaemons(false);
    LowPowerHelper::didOpenLoginItems = true;
    LowPowerHelper::daemonAnswer = LowPowerHelper::DaemonAnswer::notAnswering;
    PermissionRows::repairLowPowerHelper();
    EXPECT_EQ(LowPowerHelper::daemonAnswer, LowPowerHelper::DaemonAnswer::unchecked) << "the run flags were cleared";
    loop.runUntilIdle();
    EXPECT_EQ(sim.permissions.loginItemsOpenings(), 1);
    EXPECT_TRUE(LowPowerHelper::didOpenLoginItems);
    LowPowerHelper::didOpenLoginItems = false;
    LowPowerHelper::daemonAnswer = LowPowerHelper::DaemonAnswer::unchecked;
}

TEST_F(IntegrationsPage, TheMonitorRefreshesOnlyWhileTheListIsShown) {
    ListShown shown;
    auto monitor = std::make_shared<SystemPermissionMonitor>();
    auto host = std::make_unique<LaidOutView>(ListHost { PermissionRows { .model = model, .system = monitor }, &shown },
                                              ui::ProposedSize(640, 3000), ui::Environment {}, nullptr, &loop.main());
    loop.runUntilIdle();
    EXPECT_TRUE(monitor->isStarted());
    EXPECT_EQ(monitor->snapshot->accessibility, MonitorState::notAsked());
    sim.permissions.setTrusted(true);
    loop.advance(2.1);
    EXPECT_EQ(monitor->snapshot->accessibility, MonitorState::allowed());
    EXPECT_EQ(monitor->snapshot->inputMonitoring, MonitorState::via("Accessibility"));

    shown.on = false;
    loop.runUntilIdle();
    host->root().update();
    loop.runUntilIdle();
    EXPECT_FALSE(monitor->isStarted());
    sim.permissions.setTrusted(false);
    loop.advance(4.1);
    EXPECT_EQ(monitor->snapshot->accessibility, MonitorState::allowed()) << "no refresh after the list left";
    shown.on = true;
    loop.runUntilIdle();
    host->root().update();
    loop.runUntilIdle();
    EXPECT_EQ(monitor->snapshot->accessibility, MonitorState::notAsked()) << "back on screen: an immediate refresh";
}

}
}
