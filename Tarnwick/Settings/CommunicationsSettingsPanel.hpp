#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Task.hpp"
#include "Tarnwick/Communication/MacNotificationTestService.hpp"
#include "Tarnwick/Communication/NotificationSourceDiagnostics.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class ContactNameResolver;
class FaceUnlockService;
class IslandPresentation;
class IslandViewModel;
class NativeNotificationBannerSuppressor;
class SystemHUDSuppressor;

// The Integrations page: the switches of every source the island mirrors, the two replacements of system
// pop-ups and the permission list, each switch with why its source does not work and the fix in place.
struct CommunicationsSettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    SystemHUDSuppressor* hudSuppressor { nullptr };
    NativeNotificationBannerSuppressor* bannerSuppressor { nullptr };
    MacNotificationTestService* notificationTests { nullptr };
    // The sentence of the last refused preview, shown in a popover over the sources.
    ui::State<std::optional<std::string>> testError {};
    // What the permission list reads besides the model's services; none takes the shared ones.
    std::shared_ptr<ContactNameResolver> contacts {};
    FaceUnlockService* faceUnlock { nullptr };

    static constexpr const char* sourcesTitle = "Sources";
    static constexpr const char* popUpsTitle = "System pop-ups";
    static constexpr const char* permissionsTitle = "Permissions";
    static constexpr const char* needsAccess = "Needs access";
    static constexpr const char* checkingAccess = "Checking access\u2026";
    static constexpr const char* notificationsUnavailable = "Notifications on this computer are unavailable";
    static constexpr const char* messagesUnavailable = "Messages are unavailable";
    static constexpr const char* localSourceTitle = "This computer";
    static constexpr double refreshInterval = 2;

    // A switch's state beside its row.
    struct SwitchState {
        bool enabled { true };
        bool blocked { false };
        bool operator==(const SwitchState&) const = default;
    };

    // What the switches show, from the published settings and statuses.
    SwitchState appNotificationsSwitch() const;
    SwitchState messagesSwitch() const;
    SwitchState callsSwitch() const;
    SwitchState callVideoSwitch(bool cameraAuthorized, bool screenRecordingAllowed) const;
    SwitchState bannerHidingSwitch() const;

    // The warnings of the rows; none when the row has nothing to fix.
    static SettingsWarningConfiguration fullDiskAccessWarning(const std::string& context, std::function<void()> openSettings,
                                                              std::function<void()> relaunch);
    std::optional<SettingsWarningConfiguration> appNotificationsWarning() const;
    std::optional<SettingsWarningConfiguration> messagesWarning() const;
    std::optional<SettingsWarningConfiguration> callsWarning(bool cameraAuthorized, bool screenRecordingAllowed) const;
    std::optional<SettingsWarningConfiguration> bannerHidingWarning() const;

    // The desktop's camera and screen-capture answers, read without asking.
    static bool cameraAuthorized();
    static bool screenRecordingAllowed();
    // Asks for accessibility trust, the island stepping aside for the prompt; opens the pane when still refused.
    static void requestAccessibility();
    // Asks the island controller to lay its panels out again on the next turn; one request at a time.
    static void schedulePositionRefresh();

    // While the page is on screen: every 2 s the notification authorization is read again and, unless the
    // Messages permission waits for its first answer, one automation check starts when none runs.
    static Task<> backgroundRefresh(std::shared_ptr<IslandViewModel> model, MacNotificationTestService* tests);

    // The source rows and the self-tests (CommunicationsSettingsPanel+Sources.cpp).
    static std::string sourceStatusText(const NotificationSourceDiagnostic& diagnostic);
    static std::string sourceStatusLabel(const NotificationSourceDiagnostic& diagnostic);
    static std::string captureTime(Date date);
    std::string bannerHidingStatusText() const;
    std::string testInfoText(MacNotificationTestKind kind, const std::string& base) const;
    std::optional<SettingsWarningConfiguration> testPermissionWarning(MacNotificationTestKind kind) const;
    ui::View testControls(MacNotificationTestKind kind, const ui::Environment& env) const;
    static void openNotificationSettings();
    ui::View localSourceRow(const ui::Environment& env) const;
    ui::View phoneSourceRow(const ui::Environment& env) const;
    ui::View bannerHidingRow(const ui::Environment& env) const;

    // The preview controls (CommunicationsSettingsPanel+Previews.cpp).
    ui::View previewButton(IslandViewModel::CommunicationPreviewKind kind) const;
    ui::View accessoryPreviewButton() const;
    ui::View callPreviewMenu(const ui::Environment& env) const;
    // Shows a sample card; the refusal's sentence, or none on success, becomes the popover's text.
    void runPreview(IslandViewModel::CommunicationPreviewKind kind) const;
    // Whether the refusal's popover shows; dismissing it forgets the sentence.
    ui::Binding<bool> refusalShown() const;
    ui::View attachingPreviewRefusal(ui::View section, double factor) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
