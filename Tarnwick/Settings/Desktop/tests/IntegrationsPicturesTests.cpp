// The Integrations page with every source on and its warnings, the unavailable rows, the permission list in
// each state and the refused preview's popover text, drawn through the Qt canvas.
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Services.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/ContactNameResolver.hpp"
#include "Tarnwick/Communication/MacNotificationTestService.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Settings/CommunicationsSettingsPanel.hpp"
#include "Tarnwick/Settings/PermissionRows.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using namespace ui;

// A notification test driver that does nothing: scheduling completes at once with no value and
// removal is a no-op. The page gets a working test service to point at, while its results stay
// whatever the fixture writes into them.
struct NoTestDriver final : MacNotificationTestDriver {
    Task<std::optional<std::string>> schedule(std::string, std::string, std::string) override { co_return std::nullopt; }
    void remove(const std::string&) override {}
};

class IntegrationsPictures : public ::testing::Test {
protected:
    // The loop comes before the machine built on it, and both come before the services below.
    // Members are constructed in this order and destroyed in reverse, so nothing here outlives
    // what it refers to.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model;
    NativeNotificationBannerSuppressor banner;
    // The center is handed over as a reference into sim, fetched through this at each call, so the
    // service must not be used once the fixture is gone. The banner status is fixed at waiting and
    // does not follow the banner member.
    MacNotificationTestService tests { { .driver = std::make_shared<NoTestDriver>(),
                                         .ownBundleIdentifier = "com.tarnwick.app",
                                         .bannerStatus = [] { return NativeNotificationBannerStatus::waiting(); },
                                         .center = [this]() -> platform::UserNotifications& { return sim.userNotifications; } } };
    std::shared_ptr<ContactNameResolver> contacts = std::make_shared<ContactNameResolver>(platform::Services::current().contacts);

    // The stored defaults are emptied before the model is created, so a key left by an earlier
    // test is not there when the model is constructed. The other members are already built by
    // then, as their initializers run before this body.
    IntegrationsPictures() {
        for (const auto& [key, value] : UserDefaults::standard().dictionaryRepresentation()) UserDefaults::standard().removeObject(key);
        model = std::make_shared<IslandViewModel>();
    }
    // The disclosure object is shared by the whole process, so a section left expanded here would
    // still be open in the next test's pictures.
    ~IntegrationsPictures() override {
        SettingsSectionDisclosure::shared().collapseAll();
        (void)UserDefaults::standard().synchronize();
    }
    static Environment scheme(ColorScheme s, double factor) {
        return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ColorSchemeKey>(s);
    }
    // The width is applied before the padding, so the margin is added around the page and does not
    // narrow it. The background comes last and therefore covers the margin too.
    static View surface(View v, ColorScheme s, double width) {
        const Color back = s == ColorScheme::dark ? Color(0.11, 0.11, 0.12) : Color(0.95, 0.95, 0.96);
        return v.frame(ui::width(width)).padding(10).background(back);
    }
    // Builds a new panel value on each call over the same model and services, so two cells of one
    // sheet show the same state. The banner and the tests are raw pointers into the fixture. The
    // presentation, the HUD suppressor and Face Unlock keep their null defaults.
    CommunicationsSettingsPanel page() {
        return CommunicationsSettingsPanel { .model = model, .bannerSuppressor = &banner, .notificationTests = &tests, .contacts = contacts };
    }
    // Every source on, Accessibility missing, notifications refused, a Messages automation refusal.
    void warningsShowing() {
        model->messagesIntegrationEnabled = true;
        model->messagesIntegrationStatus = MessagesIntegrationStatus::needsFullDiskAccess;
        model->callIntegrationStatus = CallIntegrationStatus::needsAccessibility;
        model->notificationIntegrationStatus = NotificationIntegrationStatus::ready;
        // The two sources get different readiness, this computer ready and the phone unavailable,
        // so one picture holds both cases. The diagnostics are filled in locally and published
        // with a single assignment.
        NotificationSourcesDiagnostics d;
        d.mac.state = NotificationSourceReadiness::ready();
        d.iPhone.state = NotificationSourceReadiness::unavailable();
        model->notificationSourcesDiagnostics = d;
        model->messagesAutomationStatus = MessagesAutomationStatus::denied;
        banner.isEnabled = true;
        banner.screenRecordingAuthorized = true;
        // The page reads the authorization again as it appears.
        sim.userNotifications.settings = { platform::NotificationAuthorizationStatus::denied, false, platform::NotificationAlertStyle::none };
        // The refusal is also written into the service itself. It has to agree with the simulated
        // settings above, or the page's own read would replace it with something else.
        tests.authorization = MacNotificationAuthorization { MacNotificationAuthorization::Permission::denied, false, false };
        // The outcome of a capture test is set by hand, because the driver posts nothing that a
        // reader could capture.
        tests.lastKind = MacNotificationTestKind::capture;
        tests.status = MacNotificationTestStatus::notCaptured("The notification reader did not see the test.");
    }
};

// Each scheme passes through three states on one fixture: warnings with the sources expanded, then
// the pop-ups section, then both readers failed. warningsShowing() runs at the top of each pass,
// so the light pass does not start from what the dark one left.
TEST_F(IntegrationsPictures, SourcesPopUpsAndUnavailableRows) {
    // The cells are drawn when the sheet is written: each sheet shows one state of the shared services.
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        const std::string suffix = s == ColorScheme::dark ? ".png" : "-light.png";
        warningsShowing();
        {
            test::PictureSheet sheet(loop);
            SettingsSectionDisclosure::shared().expand(CommunicationsSettingsPanel::sourcesTitle);
            // Lets the work queued by the expansion finish before the cells are added.
            loop.runUntilIdle();
            sheet.cell(surface(page(), s, 600), scheme(s, 1), 0);
            // The width grows with the factor, 600 * 1.25 = 750, so the larger layout has the same
            // room in proportion. It goes in row 1, below the first cell.
            sheet.cell(surface(page(), s, 600 * 1.25), scheme(s, 1.25), 1);
            EXPECT_TRUE(sheet.write("integrations-sources" + suffix));
        }
        {
            test::PictureSheet sheet(loop);
            SettingsSectionDisclosure::shared().expand(CommunicationsSettingsPanel::popUpsTitle);
            loop.runUntilIdle();
            sheet.cell(surface(page(), s, 600), scheme(s, 1), 0);
            EXPECT_TRUE(sheet.write("integrations-pop-ups" + suffix));
        }
        {
            test::PictureSheet sheet(loop);
            // Failures with a reason take the place of the missing permissions, which gives the
            // unavailable rows. They are set only now because the two sheets above have already
            // been written.
            model->notificationIntegrationStatus = NotificationIntegrationStatus::failed("locked");
            model->messagesIntegrationStatus = MessagesIntegrationStatus::failed("missing");
            SettingsSectionDisclosure::shared().expand(CommunicationsSettingsPanel::sourcesTitle);
            loop.runUntilIdle();
            sheet.cell(surface(page(), s, 600), scheme(s, 1), 0);
            // The refused preview's popover text, as the popover lays it out.
            sheet.cell(surface(Text(IslandViewModel::previewRefusalCall).font(Font::system(12.5)).frame(ui::width(260), Alignment::leading).padding(14),
                               s, 300),
                       scheme(s, 1), 0);
            EXPECT_TRUE(sheet.write("integrations-unavailable" + suffix));
        }
        model->notificationIntegrationStatus = NotificationIntegrationStatus::ready;
        model->messagesIntegrationStatus = MessagesIntegrationStatus::ready;
    }
}

TEST_F(IntegrationsPictures, ThePermissionListInEachState) {
    // The list refreshes its monitor from the simulated desktop as it appears: each sheet scripts the desktop.
    const auto list = [&] {
        // The raw service pointers are owned by the model, which the fixture keeps alive until
        // after the sheets are written.
        return PermissionRows { .model = model,
                                .calendarGlance = model->calendarGlance.get(),
                                .reminders = model->remindersGlance.get(),
                                .wifi = model->wifi.get(),
                                .contacts = contacts,
                                .macNotificationTest = &tests };
    };
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        const std::string suffix = s == ColorScheme::dark ? ".png" : "-light.png";
        {
            test::PictureSheet sheet(loop);
            sheet.cell(surface(list(), s, 600), scheme(s, 1), 0);
            EXPECT_TRUE(sheet.write("integrations-permissions-asked" + suffix));
        }
        // From here the desktop gives mixed answers, so one picture shows granted and refused rows
        // together: Accessibility and screen capture are allowed, camera and Bluetooth denied.
        sim.permissions.setTrusted(true);
        sim.permissions.setScreenCapture(true);
        sim.permissions.setCamera(platform::CameraAuthorizationStatus::denied);
        sim.permissions.setBluetooth(platform::BluetoothAuthorization::denied);
        // The helper is registered and enabled yet does not answer, a case that its registration
        // status alone could not show.
        sim.permissions.setStatus(LowPowerHelper::daemonService(), platform::AppServiceStatus::enabled);
        LowPowerHelper::daemonAnswer = LowPowerHelper::DaemonAnswer::notAnswering;
        model->messagesAutomationStatus = MessagesAutomationStatus::unavailable;
        contacts->accessStatus = ContactNameResolver::AccessStatus::limited;
        // The request itself failed, so the permission is still undecided and an error sentence
        // stands beside it. This differs from a refusal, which would be denied.
        tests.authorization = MacNotificationAuthorization { MacNotificationAuthorization::Permission::notDetermined, false, false };
        tests.authorizationRequestError = std::string("Couldn\u2019t request notification permission: the notification service did not answer.");
        {
            test::PictureSheet sheet(loop);
            sheet.cell(surface(list(), s, 600), scheme(s, 1), 0);
            // Both cells share row 0, so the two factors stand side by side.
            sheet.cell(surface(list(), s, 600 * 1.25), scheme(s, 1.25), 0);
            EXPECT_TRUE(sheet.write("integrations-permissions" + suffix));
        }
        // Everything scripted above is put back, since the light pass opens with the "asked" sheet
        // on this same fixture. The daemon answer is a static, so without this line it would also
        // outlast the test.
        LowPowerHelper::daemonAnswer = LowPowerHelper::DaemonAnswer::unchecked;
        sim.permissions.setTrusted(false);
        sim.permissions.setScreenCapture(false);
        sim.permissions.setCamera(platform::CameraAuthorizationStatus::notDetermined);
        sim.permissions.setBluetooth(platform::BluetoothAuthorization::notDetermined);
        sim.permissions.setStatus(LowPowerHelper::daemonService(), platform::AppServiceStatus::notRegistered);
        model->messagesAutomationStatus = MessagesAutomationStatus::unknown;
        contacts->accessStatus = ContactNameResolver::AccessStatus::notDetermined;
        // No value means that no authorization has been read yet, which is not the same as a read
        // that returned notDetermined.
        tests.authorization = std::nullopt;
        tests.authorizationRequestError = std::nullopt;
    }
}

}
}
