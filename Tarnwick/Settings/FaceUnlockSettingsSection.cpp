#include "Tarnwick/Settings/FaceUnlockSettingsSection.hpp"

#include <cmath>

#include "Foundation/Calendar.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/IslandClock.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/Settings/SettingsSegmentedControl.hpp"

namespace tarnwick {

namespace {
using FaceSection = FaceUnlockSettingsSection;

platform::Permissions* faceSectionPermissions() {
    if (!platform::Services::isInstalled()) return nullptr;
    return platform::Services::current().permissions.get();
}

std::string faceSectionDayMonth(Date date) {
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const DateComponents c = Calendar::current().components(date);
    return std::to_string(c.day) + " " + months[(c.month - 1 + 12) % 12];
}

// The switch of a row, with the row's title as its spoken label.
ui::View faceSectionSwitch(Published<bool>& setting, const std::string& label) {
    return SettingsSwitch { .isOn = ui::Binding<bool>::to(setting), .spokenLabel = label };
}
}

// MARK: Level slider

double FaceUnlockLevelSlider::snapped(double v) {
    if (!(v > 0)) return 0;
    return std::round(std::min(v, 1.0) * 10) / 10;
}

std::string FaceUnlockLevelSlider::spokenValue(double v) { return std::to_string(std::llround(v * 10)) + " of 10"; }

ui::View FaceUnlockLevelSlider::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto binding = value;
    const auto write = [binding](double x) { binding.set(snapped(x)); };
    const ui::View slider = ui::View(ui::Slider { .value = ui::Binding<double>([binding] { return binding.get(); }, write) })
                                .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                                .environment<ui::TintKey>(SettingsPalette::accent())
                                .accessibilityLabel(spokenLabel)
                                .accessibilityValue(spokenValue(value.get()))
                                .accessibilityAdjustableAction([binding, write](ui::AccessibilityAdjustmentDirection d) {
                                    write(binding.get() + (d == ui::AccessibilityAdjustmentDirection::increment ? 0.1 : -0.1));
                                });
    const auto word = [f](const std::string& text) {
        return ui::Text(text).font(settingsFont(11, ui::Weight::regular, f)).foregroundStyle(settingsSecondaryTextColor()).accessibilityHidden();
    };
    return ui::HStack(ui::VerticalAlignment::center, scaled(8, f), { word(low), slider, word(high) })
        .frame(ui::width(scaled(218, f)), ui::Alignment::center);
}

// MARK: Texts

bool FaceUnlockSettingsSection::isSetUp(const FaceUnlockService& s) { return s.hasUsableProfile() && s.hasCredential.get(); }

std::string FaceUnlockSettingsSection::offerButtonTitle(const FaceUnlockService& s) {
    return s.hasUsableProfile() || s.hasCredential.get() ? "Finish Setup\u2026" : "Set Up\u2026";
}

std::vector<FaceSection::AttentionRow> FaceUnlockSettingsSection::attentionRows(const FaceUnlockService& s, bool trusted,
                                                                               const std::optional<std::string>& error, bool busy) {
    std::vector<AttentionRow> rows;
    if (s.needsReenrollment())
        rows.push_back({ "Face needs re-enrolling", "faceid",
                         "The way faces are measured changed since this face was enrolled, so the old measurements can\u2019t be "
                         "compared. Enrol again to resume.",
                         "Re-enrol\u2026" });
    if (s.needsPasswordRefresh.get())
        rows.push_back({ "Password may have changed", "exclamationmark.triangle",
                         "The last scan matched and the password was typed, but the computer stayed locked. Face Unlock is paused. It "
                         "resumes by itself if your stored password still works the next time you log in; if not, update it here.",
                         "Update Password\u2026" });
    if (s.authorizationLapsed())
        rows.push_back({ "Authorization lapsed", "key.fill",
                         error.value_or("Your password keeps the stored password usable for a limited time. Authorize again to resume."),
                         busy ? "Waiting\u2026" : "Re-authorize" });
    if (!trusted)
        rows.push_back({ "Accessibility access is off", "exclamationmark.triangle",
                         "Typing the password into the lock screen needs accessibility access. Allow Tarnwick in your desktop\u2019s "
                         "privacy settings.",
                         "Open Settings" });
    if (s.cameraAuthorization.get() != platform::CameraAuthorizationStatus::authorized)
        rows.push_back({ "Camera access is off", "video.slash",
                         "Face Unlock can\u2019t look for you without the camera. Allow Tarnwick in your desktop\u2019s privacy settings.",
                         "Open Settings" });
    return rows;
}

std::string FaceUnlockSettingsSection::lastScanText(const FaceUnlockService& s) {
    if (s.phase.get().kind == FaceUnlockPhase::Kind::scanning) return "looking\u2026";
    const auto& outcome = s.lastOutcome.get();
    return outcome ? FaceUnlockService::outcomeText(*outcome) : "not yet";
}

std::string FaceUnlockSettingsSection::strictnessText(double s, const std::optional<FaceUnlockProfile>& profile) {
    std::string word = s < 0.35 ? "Loose" : s > 0.65 ? "Strict" : "Balanced";
    if (profile) word += " \u00B7 " + std::to_string(std::llround(profile->similarityThreshold(s) * 100)) + "%";
    return word;
}

std::string FaceUnlockSettingsSection::distanceText(double d) { return d < 0.35 ? "Near" : d > 0.65 ? "Far" : "Normal"; }

std::string FaceUnlockSettingsSection::reauthorizationText(const std::optional<Date>& until, Date now) {
    const std::string sentence = "How long one password entry keeps the stored password usable for Face Unlock. When it lapses, scans "
                                 "stop until you authorize again.";
    if (!until) return sentence;
    if (*until > now) return sentence + " Currently authorized until " + faceSectionDayMonth(*until) + ".";
    return sentence + " The current authorization has lapsed.";
}

// MARK: Actions

void openPrivacySettingsAnchor(const std::string& anchor) {
    if (auto* p = faceSectionPermissions()) p->openSettingsPane(std::string(platform::privacySettingsURLPrefix) + anchor);
}

void FaceUnlockSettingsSection::scan() const {
    if (faceUnlock && faceUnlock->phase.get().kind == FaceUnlockPhase::Kind::idle) faceUnlock->beginScan(FaceUnlockTrigger::manual);
}

void FaceUnlockSettingsSection::reauthorise(const std::function<void(RenewDone)>& renew, const ui::Binding<bool>& busy,
                                            const ui::Binding<std::optional<std::string>>& error) {
    if (busy.get()) return;
    busy.set(true);
    error.set(std::nullopt);
    if (!renew) {
        error.set(std::string(noRenewalText));
        busy.set(false);
        return;
    }
    renew([busy, error](std::optional<std::string> failure) {
        if (failure) error.set(std::move(failure));
        busy.set(false);
    });
}

void FaceUnlockSettingsSection::reauthorise() const { reauthorise(renewAuthorization, isReauthorising.binding(), reauthoriseError.binding()); }

void FaceUnlockSettingsSection::allowKeyboardListening() {
    auto* p = faceSectionPermissions();
    if (!p) return;
    if (!p->preflightListenEventAccess())
        SystemPromptYield::yield([] {
            auto* q = faceSectionPermissions();
            return q && q->preflightListenEventAccess();
        });
    p->requestListenEventAccess();
    openPrivacySettingsAnchor("Privacy_ListenEvent");
}

// MARK: The section

ui::View FaceUnlockSettingsSection::body(const ui::Environment& env) const {
    if (!faceUnlock) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    FaceUnlockService& s = *faceUnlock;
    s.needsStoredState();
    SettingsSectionDisclosure* folds = disclosure ? disclosure : &SettingsSectionDisclosure::shared();
    const auto open = openSetup;
    const auto openAt = [open](std::optional<Step> step) {
        return [open, step] {
            if (open) open(step);
        };
    };

    ui::Views rows;
    if (!isSetUp(s)) {
        rows.push_back(SettingsCardRow {
            .title = "Unlock with your face",
            .info = std::string("Looks for you with the camera when a locked computer wakes, and types your login password when it "
                                "recognises you. A webcam has no depth, so treat it as a convenience."),
            .trailing = settingsTextButton(offerButtonTitle(s), openAt(std::nullopt)) });
    } else {
        const auto divider = [&rows] { rows.push_back(SettingsFlatDivider {}); };
        const bool ready = s.isReady();
        rows.push_back(SettingsCardRow {
            .title = "Unlock with your face",
            .info = std::string("Scans when a locked computer wakes or locks and types your login password on a match. Everything stays "
                                "in this computer\u2019s keyring."),
            .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(s.isEnabled),
                                         .enabled = ready,
                                         .blocked = !ready,
                                         .spokenLabel = "Unlock with your face" } });

        auto* permissions = faceSectionPermissions();
        const bool trusted = !permissions || permissions->isProcessTrusted();
        const auto busy = isReauthorising.get();
        const auto renew = renewAuthorization;
        const auto busyBinding = isReauthorising.binding();
        const auto errorBinding = reauthoriseError.binding();
        for (const auto& row : attentionRows(s, trusted, reauthoriseError.get(), busy)) {
            std::function<void()> action;
            bool disabled = false;
            if (row.title == "Face needs re-enrolling") action = openAt(Step::enroll);
            else if (row.title == "Password may have changed") action = openAt(Step::password);
            else if (row.title == "Authorization lapsed") {
                action = [renew, busyBinding, errorBinding] { reauthorise(renew, busyBinding, errorBinding); };
                disabled = busy;
            } else if (row.title == "Accessibility access is off") action = [] { openPrivacySettingsAnchor("Privacy_Accessibility"); };
            else action = [] { openPrivacySettingsAnchor("Privacy_Camera"); };
            divider();
            rows.push_back(SettingsCardRow { .title = row.title,
                                             .icon = row.symbol,
                                             .info = row.info,
                                             .trailing = settingsTextButton(row.button, action).disabled(disabled) });
        }

        FaceUnlockService* svc = &s;
        const bool scanning = s.phase.get().kind == FaceUnlockPhase::Kind::scanning;
        divider();
        rows.push_back(SettingsCardRow {
            .title = "Last scan",
            .value = lastScanText(s),
            .trailing = settingsTextButton(scanning ? "Looking\u2026" : "Scan Now",
                                           [svc] {
                                               if (svc->phase.get().kind == FaceUnlockPhase::Kind::idle) svc->beginScan(FaceUnlockTrigger::manual);
                                           })
                            .disabled(scanning)
                            .accessibilityHint("Scans with the desktop unlocked and reports the result. Never types the password.") });
        divider();
        rows.push_back(SettingsCardRow {
            .title = "Match strictness",
            .info = std::string("How alike a face must be to the one you enrolled. Stricter refuses more often, including you in odd light; "
                                "looser is easier to fool. The percentage is the similarity a scan has to reach."),
            .value = strictnessText(s.strictness.get(), s.profile.get()),
            .trailing = FaceUnlockLevelSlider { ui::Binding<double>::to(s.strictness), "Match strictness", "Loose", "Strict" } });
        divider();
        rows.push_back(SettingsCardRow {
            .title = "Detection distance",
            .info = std::string("How close you have to be before a scan takes a face seriously. Near means leaning in; far accepts a face "
                                "across the room."),
            .value = distanceText(s.detectionDistance.get()),
            .trailing = FaceUnlockLevelSlider { ui::Binding<double>::to(s.detectionDistance), "Detection distance", "Near", "Far" } });
        divider();
        rows.push_back(SettingsCardRow { .title = "Check for a live face",
                                         .info = std::string("Off means a photo of you can unlock this computer."),
                                         .trailing = faceSectionSwitch(s.livenessEnabled, "Check for a live face") });
        if (s.livenessEnabled.get()) {
            divider();
            rows.push_back(ui::View(SettingsCardRow {
                                        .title = "Liveness",
                                        .info = std::string("Light wants the face to move at all during the scan, which stops a still picture. "
                                                            "Strict also demands a blink or a clear head turn before unlocking."),
                                        .trailing = SettingsSegmentedControl<FaceLivenessMode>(
                                            { FaceLivenessMode::light, FaceLivenessMode::strict },
                                            [](const FaceLivenessMode& m) { return m == FaceLivenessMode::strict ? "Strict" : "Light"; },
                                            ui::Binding<FaceLivenessMode>::to(s.livenessMode), "Liveness check") })
                               .padding(ui::Edge::leading, scaled(18, f)));
        }
        divider();
        rows.push_back(SettingsCardRow { .title = "Scan on wake",
                                         .info = std::string("Look as soon as the display comes back."),
                                         .trailing = faceSectionSwitch(s.scansOnWake, "Scan on wake") });
        divider();
        rows.push_back(SettingsCardRow { .title = "Scan on lock",
                                         .info = std::string("Look the moment the screen locks."),
                                         .trailing = faceSectionSwitch(s.scansOnLock, "Scan on lock") });
        divider();
        ui::Views spaceControls;
        if (s.isEnabled.get() && s.scansOnSpacebar.get() && s.spacebarStatus.get() == FaceUnlockSpacebarMonitor::Status::needsPermission)
            spaceControls.push_back(settingsTextButton("Allow\u2026", [] { allowKeyboardListening(); }));
        spaceControls.push_back(faceSectionSwitch(s.scansOnSpacebar, "Scan on spacebar"));
        rows.push_back(SettingsCardRow {
            .title = "Scan on spacebar",
            .info = std::string("Press Space to retry when the desktop allows keyboard access. A secure keyboard grab can block this at the "
                                "lock screen, even with keyboard access allowed. Use Scan on lock or Scan on wake when Space is "
                                "unavailable."),
            .value = s.spacebarStatusText(),
            .trailing = ui::HStack(ui::VerticalAlignment::center, scaled(8, f), std::move(spaceControls)) });
        divider();
        rows.push_back(SettingsCardRow { .title = "Try twice",
                                         .info = std::string("One more look after a scan that saw a face but found no match."),
                                         .trailing = faceSectionSwitch(s.triesTwice, "Try twice") });
        divider();
        rows.push_back(SettingsCardRow { .title = "Haptic on unlock",
                                         .info = std::string("A tick on the trackpad when your face is recognised."),
                                         .trailing = faceSectionSwitch(s.hapticOnUnlock, "Haptic on unlock") });
        divider();
        const Date now = clock ? clock->now.get() : Date::now();
        rows.push_back(SettingsCardRow {
            .title = "Re-authorize every",
            .info = reauthorizationText(s.authorizedUntil.get(), now),
            .trailing = SettingsSegmentedControl<std::int64_t>(reauthorizeDayChoices(),
                                                               [](const std::int64_t& d) { return std::to_string(d) + "d"; },
                                                               ui::Binding<std::int64_t>::to(s.reauthorizeDays), "Re-authorize every",
                                                               SettingsSegmentedControlCore::Density::compact) });
        divider();
        const bool model = s.usesCoreMLEmbedder();
        rows.push_back(SettingsCardRow {
            .title = "Recognition",
            .info = std::string(model ? "Faces are compared with a bundled face-recognition model."
                                      : "Faces are compared with a general-purpose image print. It works, but it was made for \u201Cis this "
                                        "the same picture\u201D, not \u201Cis this the same person\u201D, so a lookalike can pass. A bundled "
                                        "face model named FaceEmbedding replaces it automatically; re-enrol after adding one."),
            .value = std::string(model ? "face model" : "general image print"),
            .trailing = settingsTextButton("Re-enroll\u2026", openAt(Step::enroll)) });
        divider();
        const auto armed = removalArmed.binding();
        const auto remove = removeEverything;
        ui::Views removal;
        if (!removalArmed.get()) {
            removal.push_back(settingsTextButton("Remove\u2026", [armed] { armed.set(true); }).disabled(!remove));
        } else {
            removal.push_back(settingsTextButton("Keep", [armed] { armed.set(false); }));
            removal.push_back(settingsTextButton("Remove Everything", [armed, remove] {
                if (remove) remove();
                armed.set(false);
            }));
        }
        rows.push_back(SettingsCardRow {
            .title = "Remove Face Unlock",
            .info = std::string("Deletes the stored password, its key and your face from the keyring, and switches Face Unlock off."),
            .trailing = ui::HStack(ui::VerticalAlignment::center, scaled(8, f), std::move(removal)) });
    }

    ui::View content = ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(rows)).observe(s);
    if (clock && isSetUp(s)) content = content.observe(*clock);
    return SettingsFlatSection { .title = title, .icon = std::string("faceid"), .content = content, .disclosure = folds };
}

}
