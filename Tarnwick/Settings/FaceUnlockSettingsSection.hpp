#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class FaceUnlockService;
class IslandClock;
class SettingsSectionDisclosure;
struct FaceUnlockProfile;

// The slider of the strictness and the detection distance: eleven stops from 0 to 1, a word at each end.
struct FaceUnlockLevelSlider {
    ui::Binding<double> value;
    std::string spokenLabel;
    std::string low;
    std::string high;
    // 0 at or below 0; otherwise at most 1, to the nearest tenth (halves away from zero).
    static double snapped(double v);
    // "N of 10".
    static std::string spokenValue(double v);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The Face Unlock section of the Behavior page: an offer to set it up, or once a face and the password are
// stored, its settings, the rows that say what stops it working, a test scan and a two-step removal.
struct FaceUnlockSettingsSection {
    using Step = FaceUnlockSetupFlowModel::Step;
    // Hands the error's text on failure, nothing on success.
    using RenewDone = std::function<void(std::optional<std::string>)>;

    FaceUnlockService* faceUnlock { nullptr };
    IslandClock* clock { nullptr };
    // Starts the setup at a step, or with none the service chooses.
    std::function<void(std::optional<Step>)> openSetup;
    // The service's renewal (asks the owner, then keeps the stored password usable) and its removal of
    // every stored item; the host hands them in.
    std::function<void(RenewDone)> renewAuthorization;
    std::function<void()> removeEverything;
    SettingsSectionDisclosure* disclosure { nullptr };
    ui::State<bool> removalArmed { false };
    ui::State<bool> isReauthorising { false };
    ui::State<std::optional<std::string>> reauthoriseError { std::nullopt };

    static constexpr const char* title = "Face Unlock";
    static constexpr const char* noRenewalText = "Face Unlock can\u2019t renew its authorization here.";

    struct AttentionRow {
        std::string title;
        std::string symbol;
        std::string info;
        std::string button;
        bool operator==(const AttentionRow&) const = default;
    };

    // Both a usable face and the password are stored.
    static bool isSetUp(const FaceUnlockService& service);
    // "Set Up…", or "Finish Setup…" when one of the two is stored.
    static std::string offerButtonTitle(const FaceUnlockService& service);
    // The rows that call attention, in order; `trusted`: accessibility access is granted.
    static std::vector<AttentionRow> attentionRows(const FaceUnlockService& service, bool trusted,
                                                   const std::optional<std::string>& reauthoriseError, bool reauthorising);
    static std::string lastScanText(const FaceUnlockService& service);
    static std::string strictnessText(double strictness, const std::optional<FaceUnlockProfile>& profile);
    static std::string distanceText(double distance);
    static std::string reauthorizationText(const std::optional<Date>& authorizedUntil, Date now);
    // "1d" … "30d".
    static std::vector<std::int64_t> reauthorizeDayChoices() { return { 1, 3, 7, 14, 30 }; }

    // The test scan: only from idle.
    void scan() const;
    void reauthorise() const;
    static void reauthorise(const std::function<void(RenewDone)>& renew, const ui::Binding<bool>& busy,
                            const ui::Binding<std::optional<std::string>>& error);
    // The listening permission: steps aside for the prompt when needed, asks, then opens the pane.
    static void allowKeyboardListening();

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Opens a privacy pane of the desktop's settings by its anchor, where the desktop has one.
void openPrivacySettingsAnchor(const std::string& anchor);

}
