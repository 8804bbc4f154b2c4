/*
 * Manages the settings pane: what follows a change of section, how tall its content is, when it
 * holds the island open and how accessory previews are resolved. Measured heights are remembered
 * for each section and written later on the main queue, guarded by a revision counter that a
 * section change also advances. Accessory previews are matched by request ID.
 */
#include <cmath>

#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

void IslandPresentation::settingsSectionDidChange(const std::optional<SettingsSection>& old) {
    const auto& section = settingsSection.get();
    if (section != old) {
        if (!isExpanded() && !isSyncingPresentationStyle) pageResumeState.forget();
        clearSettingsAccessoryPreview();
        faceUnlockSetup.cancel();
        // Invalidates a height measurement still queued for the former section.
        ++settingsContentMeasurementRevision;
        if (!section) {
            settingsReturnsFromPreview = false;
            if (settingsContentHeight.get()) settingsContentHeight = std::nullopt;
            // A section measured before gets its remembered height at once; for a new one the
            // previous height stays until a measurement arrives.
            settingsNavigationDock.reset();
        } else if (const auto it = settingsContentHeights.find(*section); it != settingsContentHeights.end()) {
            if (settingsContentHeight.get() != it->second) settingsContentHeight = it->second;
        }
    }
    if (section) endEditingForPane();
    // Closing the settings during setup puts setup off, but not when a lesson or practice closed
    // them. Those must therefore be set before the settings are closed.
    if (!section && !navigationLesson.get() && !featurePractice.get() && setupStep.get()) putSetupOff();
    if (old && !section) {
        recordNavigationLessonEvent({ LessonEvent::Kind::returnedToPage, false });
        if (!navigationLesson.get()) {
            if (learningLibraryPresented.get()) learningLibraryPresented = false;
            if (learningIntroTopic.get()) learningIntroTopic = std::nullopt;
        }
    }
    syncPresentationStyle();
}

void IslandPresentation::closeSettings() {
    clearSettingsAccessoryPreview();
    if (settingsSection.get()) settingsSection = std::nullopt;
    SettingsSectionDisclosure::shared().collapseAll();
}

void IslandPresentation::clearSettingsAccessoryPreview() {
    if (settingsAccessoryPreview.get()) settingsAccessoryPreview = std::nullopt;
}

void IslandPresentation::recordSettingsContentHeight(SettingsSection section, double height) {
    if (settingsSection.get() != section) return;
    if (!std::isfinite(height) || height <= 0) return;
    const double measured = std::ceil(height);
    // Advanced even when the measurement turns out to match, so that an older one still in the
    // queue cannot overwrite it.
    const std::uint64_t revision = ++settingsContentMeasurementRevision;
    const auto& shown = settingsContentHeight.get();
    const auto stored = settingsContentHeights.find(section);
    // A height of 412.3 is rounded up to 413; if 413 is both shown and stored, nothing is queued.
    if (shown && std::abs(*shown - measured) < 1 && stored != settingsContentHeights.end() && stored->second == measured)
        return;
    MainQueue::shared().async(weakly([section, measured, revision](IslandPresentation& p) {
        // The section or the measurement may have been superseded while this waited, so both are
        // checked again.
        if (p.settingsSection.get() != section || p.settingsContentMeasurementRevision != revision) return;
        p.settingsContentHeights[section] = measured;
        const auto& current = p.settingsContentHeight.get();
        if (!current || std::abs(*current - measured) >= 1) p.settingsContentHeight = measured;
    }));
}

bool IslandPresentation::settingsKeepsIslandOpen() const {
    // A dismissal by an outside click overrides all the reasons below for staying open.
    if (!settingsSection.get() || isDismissingFromOutsideClick) return false;
    if (settingsReturnsFromPreview) return true;
    if (faceUnlockSetup.step.get() != FaceUnlockSetupFlowModel::Step::closed) return true;
    if (isShowingSetupStep() || isShowingLearningLibrary()) return true;
    if (settingsHeaderPopoverIsPresented || headerMenuIsTracking) return true;
    // The callback may be unset, in which case text editing does not hold the island.
    return keyWindowEditsText && keyWindowEditsText();
}

bool IslandPresentation::showsSettingsNavigationDock() const {
    return isSettingsPaneVisible() && faceUnlockSetup.step.get() == FaceUnlockSetupFlowModel::Step::closed
        && !isShowingSetupStep() && !isShowingLearningLibrary();
}

bool IslandPresentation::isSettingsAccessoryPreviewPending(const Uuid& requestID) const {
    const auto& preview = settingsAccessoryPreview.get();
    return settingsSection.get() && preview && preview->requestID == requestID && preview->isPending;
}

void IslandPresentation::resolveSettingsAccessoryPreview(const Uuid& requestID, std::optional<std::string> accessoryID) {
    const auto& preview = settingsAccessoryPreview.get();
    // An answer to a request that has since been replaced or cleared is ignored. A matching answer
    // without an accessory ends the preview.
    if (!preview || preview->requestID != requestID) return;
    if (accessoryID) {
        settingsAccessoryPreview.modify([&](auto& p) {
            p->accessoryID = std::move(accessoryID);
            p->isPending = false;
        });
    } else {
        clearSettingsAccessoryPreview();
    }
    syncPresentationStyle();
}

}
