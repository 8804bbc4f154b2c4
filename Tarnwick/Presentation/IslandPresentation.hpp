#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentationDocks.hpp"
#include "Tarnwick/Presentation/IslandPresentationEditing.hpp"
#include "Tarnwick/Presentation/IslandPresentationGeometry.hpp"
#include "Tarnwick/Presentation/IslandPresentationHeader.hpp"
#include "Tarnwick/Presentation/IslandPresentationLearning.hpp"
#include "Tarnwick/Presentation/IslandPresentationPages.hpp"
#include "Tarnwick/Presentation/IslandPresentationPanes.hpp"
#include "Tarnwick/Presentation/IslandPresentationPointer.hpp"
#include "Tarnwick/Presentation/IslandPresentationPractice.hpp"
#include "Tarnwick/Presentation/IslandPresentationSettingsPane.hpp"
#include "Tarnwick/Presentation/IslandPresentationTypes.hpp"

namespace tarnwick {

class PasswordVault;

// One display's island: compact or expanded, pinned, its page, panes, docks, editors, setup and lessons,
// and the pointer's hold on it. Every operation that changes what the island shows ends in
// syncPresentationStyle, the only writer of presentationStyle. Main thread only.
class IslandPresentation : public ObservableObject,
                           public IslandPresentationGeometry,
                           public IslandPresentationHeader,
                           public IslandPresentationPanes,
                           public IslandPresentationPages,
                           public IslandPresentationEditing,
                           public IslandPresentationDocks,
                           public IslandPresentationSettingsPane,
                           public IslandPresentationLearning,
                           public IslandPresentationPractice,
                           public IslandPresentationPointer {
public:
    using PresentationStyle = IslandViewModel::PresentationStyle;
    using ExpandedPage = IslandExpandedPage;
    using PrimaryDock = tarnwick::PrimaryDock;
    using DetachedDock = tarnwick::DetachedDock;
    using LessonEvent = IslandNavigationLesson::Event;

    explicit IslandPresentation(IslandViewModel& model, std::optional<NotchGeometry> geometry = std::nullopt);
    ~IslandPresentation() override;
    IslandPresentation(const IslandPresentation&) = delete;
    IslandPresentation& operator=(const IslandPresentation&) = delete;

    IslandViewModel& model() const { return m_model; }

    // The island that last opened its Files pane; it alone shows a pending Files conflict.
    static inline std::weak_ptr<IslandPresentation*> lastFilesPresentation;
    // Whether the key window's first responder edits text; the shell installs the view layer's answer.
    static inline std::function<bool()> keyWindowEditsText;

    Cancellable tilesCancellable;
    Cancellable filesInteractionCancellable;
    Cancellable filesHeaderInteractionCancellable;
    Cancellable filesConflictCancellable;
    Cancellable passwordsInteractionCancellable;
    Cancellable pageLibraryCancellable;

    // Geometry and sizes.
    bool isExpanded() const { return presentationStyle.get() == PresentationStyle::expanded; }
    bool isShowingCommunication() const;
    double effectiveScale() const;
    bool isIslandVisible() const;
    Size islandSize() const;
    double compactBottomCornerRadius() const;
    double headerTopInset() const;
    double expandedContentInset() const;
    double maximumContentHeight() const;
    Size recentAppsDockMenuSize() const;
    std::optional<Rect> currentRecentAppsScrollFrame() const;
    void setWifiPanelHeight(double height);
    void setWindowShelfFittedPaneWidth(std::optional<double> width, const Uuid& tileID);

    // Visibility of panes and docks.
    bool isShowingHome() const;
    bool isOnPlainPage() const;
    bool isShowingPageOrPane() const;
    bool isShowingPane() const { return isShowingPageOrPane(); }
    bool isFilesPaneVisible() const;
    bool isWindowShelfPaneVisible() const;
    bool isSettingsPaneVisible() const;
    bool isPageDockVisible() const;
    bool isActionDockVisible() const;
    bool isRecentAppsDockShown() const;
    int pageDockItemCount() const;
    int actionDockItemCount() const;
    bool canShowPrimaryDocks() const;
    bool isRecentAppsDockAvailable() const;
    ExpandedPage homePageOrDefault() const;
    ExpandedPage recentAppsPageOrDefault() const;

    // Synchronisation.
    void syncPresentationStyle();
    IslandPaneSnapshot paneSnapshot() const;
    bool isSuspendedByAccessoryPreview() const;

    // Pointer, collapse and outside clicks.
    void updatePointerHover(bool inside);
    void activatePointer();
    void activateFromInteraction();
    void collapseAfterWindowSelection();
    void dismissFromOutsideClick();

    // Header preview.
    void updateHeaderCommunicationPolicy(const std::optional<CommunicationActivity>& activity, bool notify);
    bool headerAllowsCommunicationPreview() const;
    bool isHeaderPreviewOnly() const;
    void scheduleHeaderCommunicationExpiration();
    void setHeaderPressActive(bool isActive);
    void setHeaderPointerHovering(bool hovering);
    std::optional<CommunicationActivity> headerPreviewCommunication() const;
    void expandCommunicationFromHeader();
    bool isHoveringNotification(const std::string& deliveryID) const;
    void presentCommunicationCard();
    void setWeatherSettingsPopoverOpen(bool open);
    void setEditingQuickActions(bool editing);
    void updateNotificationHover(const AppNotificationState& notification, bool hovering,
                                 std::optional<double> expandedContentHeight);
    std::optional<double> hoveredNotificationContentHeight() const;

    // Docks.
    void showPrimaryDock(PrimaryDock dock);
    void closePrimaryDock();
    void togglePrimaryDock(PrimaryDock dock);
    void closePrimaryDockIfNotAllowed();
    void closeRecentAppsDockMenuIfUnavailable();
    void closeRecentAppsDockMenu();
    void updatePrimaryDockHoverDismissal(bool pointerOver, bool held, double now);
    void updateRecentAppsDockMenuHoverDismissal(bool pointerInside, bool held, double now);
    bool navigationLessonHoldsPrimaryDock() const;
    bool openRecentAppsDockMenu(const Tile& tile);
    void leaveRecentAppsDockMenu();
    void openQuickActionsFromDock(const Tile& tile);
    void setActiveDetachedDockMenu(std::optional<DetachedDock> dock);

    // Pages and resume.
    void stepPage(int step, bool wraps);
    void openPage(ExpandedPage page);
    void selectPage(ExpandedPage page);
    void deleteEditedPage(ExpandedPage page);
    void pageLibraryDidChange();
    void ensureExpandedPageExists();
    void stepGlanceCarousel(int step);
    void clampGlanceCarouselPage();
    // Keeps the widget selected for editing on one the shown page's layout holds: `preferring` when it does,
    // else the current one, else the first of the carousel page, else the first of all; none for no widgets.
    void syncEditingGlanceModule(std::optional<GlanceModule> preferring);
    void savePageResumeContext(double now);
    void restorePageResumeContext(double now);

    // Panes.
    void openWindowShelf(const Tile& tile);
    void toggleCrownSlot(EarSlot slot);
    void openNotificationCenter();
    void showQuickActions(const Tile& tile);
    void openFiles();
    void closeFiles();
    void openPasswords();
    void closePasswords();
    void setPasswordsOpen(bool open);
    void togglePin();
    void openSettingsOrCloseTopPane();

    // Editing modes.
    void openCrownEditorLane(EarPosition lane);
    void beginEditingHomeActions();
    void beginEditingHomeAction(const Uuid& tileID);
    void beginArrangingSections(ExpandedPage page);
    void openPageEditor(std::optional<ExpandedPage> page, bool deletionRequested);
    void closePageEditor();
    void closeEditors();
    void endWidgetAndSectionEditing();
    void beginPageEditing();
    void endPageEditing();
    void beginActionDockEditing();
    void endActionDockEditing();
    void beginGlanceModuleEditing(GlanceModule module, ExpandedPage page, bool usesCurrentPage);
    void setResizingCombinedMenu(bool resizing);

    // Settings pane.
    void openSettings(std::optional<SettingsSection> section);
    void closeSettings();
    void clearSettingsAccessoryPreview();
    void recordSettingsContentHeight(SettingsSection section, double height);
    bool settingsKeepsIslandOpen() const;
    bool showsSettingsNavigationDock() const;
    bool isSettingsAccessoryPreviewPending(const Uuid& requestID) const;
    void resolveSettingsAccessoryPreview(const Uuid& requestID, std::optional<std::string> accessoryID);
    void attachSettingsAccessoryPreviewCard(const Uuid& requestID, std::optional<std::string> accessoryID) {
        resolveSettingsAccessoryPreview(requestID, std::move(accessoryID));
    }

    // Setup, library and lessons.
    bool isLearningActive() const;
    bool isShowingSetupStep() const;
    bool isShowingLearningLibrary() const;
    double learningPanelHeight() const;
    int currentNavigationLessonStep() const;
    bool isNavigationLessonStepHighlighted() const;
    bool isAwaitingRecentAppsPractice() const;
    void recordPracticeSignal(IslandPracticeSignal signal);
    void recordNavigationLessonEvent(LessonEvent event);
    void goToSetupStep(IslandSetupStep step);
    void startSetup(IslandSetupStep step);
    void finishSetup();
    void dismissSetup();
    void deferSetup();
    void startLearningTopic(IslandLearningTopic topic);
    bool isNavigationLessonFromSetup() const;
    void startNavigationLesson();
    void skipNavigationLessonStep();
    void beginArrangingNavigationStep();
    void finishNavigationLesson();
    void markNavigationLessonPracticed();
    void endNavigationLesson();
    bool preparePracticeFiles(bool open);
    // The Files practice's subscriptions, kept with the running lesson's or practice's.
    void installPracticeFilesSubscriptions();
    void resetPracticeFiles();

    // Feature practice.
    void startFeaturePractice(IslandLearningTopic topic);
    void finishFeaturePractice();
    void endFeaturePractice();
    enum class PracticeCardKind { notification, message, call };
    void stagePracticeCard(PracticeCardKind kind);
    void unstagePracticeCard();
    bool isShowingNotificationsPractice() const;

    // The Files store and coordinator the pane works on: the practice's while one is set.
    std::shared_ptr<FilesTrayStore> filesStore() const;
    FileOperationCoordinator& filesOperations() const;
    // The vault the Passwords pane works on: the practice vault while one is set.
    PasswordVault& vaultInUse() const;

private:
    // Change reactions.
    void presentationStyleDidChange(PresentationStyle old);
    void activeCrownSlotDidChange(const std::optional<EarSlot>& old);
    void expandedPageDidChange(ExpandedPage old);
    void isArrangingSectionsDidChange();
    void isEditingGlanceLayoutDidChange(bool old);
    void isEditingHomeActionsDidChange();
    void editingHomeActionTileIDDidChange();
    void isNotificationCenterOpenDidChange();
    void activePrimaryDockDidChange(const std::optional<PrimaryDock>& old);
    void settingsSectionDidChange(const std::optional<SettingsSection>& old);
    void activeQuickActionTileDidChange();
    void activeWindowShelfTileDidChange(const std::optional<Tile>& old);
    void isFilesOpenDidChange(bool old);
    void installChangeReactions();
    void installSubscriptions();

    void collapseTimerFired();
    void collapseCleanUp();
    void headerCommunicationExpired(const std::optional<std::string>& deliveryID);
    void closeWeatherPopover();
    void endWidgetEditing();
    void endEditingForPane();
    void endHomeActionEditing();
    // Notification centre, crown panel, quick actions and window shelf, in that order.
    void closeCoveringPanes();
    void closePanesBeforeQuickActions();
    // A lesson's sample vault, marked as stored; locked when the lesson or practice ends.
    void installPracticeVault();
    void releasePracticeVault();
    static void endEdgeDockPractice();
    void putSetupOff();
    void recordPracticedTopic(IslandLearningTopic topic);
    void recordReadTopic(std::optional<IslandLearningTopic> topic);
    void applyNavigationLessonStep();
    void installLessonSubscriptions();
    void installPracticeSubscriptions(IslandLearningTopic topic);
    void beginDockEditing(bool pages);
    ExpandedPage menuPageOrDefault() const { return recentAppsPageOrDefault(); }
    void requestStateSync() const;
    void updatePolicy() { updateHeaderCommunicationPolicy(m_model.communicationActivity.get(), true); }

    // What this presentation asks of the view model beyond the members it has today.
    void refreshGlanceServices(bool weatherOnly);
    void markNotificationsSeen();
    void refreshXcodeContext();
    void expandCommunicationInModel();
    Publisher<IslandPracticeSignal> practiceEvents() const;
    bool reopenCommunication(PracticeCardKind kind);

    // Runs `fn` with this presentation while it still exists.
    std::function<void()> weakly(std::function<void(IslandPresentation&)> fn) const;

    IslandViewModel& m_model;
    std::shared_ptr<IslandPresentation*> m_self;

public:
    // The first section of the user's tab order for the connected displays; the settings pane shows it
    // when no section is open.
    SettingsSection firstSettingsSection() const;
    // The header's lanes dim while the lesson's current step spotlights the island.
    bool lessonDimsHeaderLanes() const { return isNavigationLessonStepHighlighted(); }
};

}
