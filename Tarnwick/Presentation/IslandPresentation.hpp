#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Tarnwick/IslandContent/EarSlot.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/Tile.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacity.hpp"
#include "Tarnwick/Settings/IslandSetupStep.hpp"
#include "Tarnwick/Settings/SettingsSection.hpp"
#include "Tarnwick/Shell/NotchGeometry.hpp"

namespace tarnwick {

class FilesActivitySession;
class FilesPracticeSandbox;

enum class PrimaryDock { pages, actions };

// The notification card under the pointer.
struct NotificationBannerHoverState {
    std::string id;
    std::string title;
    std::string body;
    std::optional<double> expandedContentHeight;
    bool operator==(const NotificationBannerHoverState&) const = default;
};

// A feature practice in progress, as far as the island's size reads it.
struct FeaturePracticeState {
    int taskCount { 1 };
    bool operator==(const FeaturePracticeState&) const = default;
};

// One display's island: compact or expanded, its panes, docks and editing modes. This holds the state the
// island window reads so far; the interaction logic joins with the presentation itself.
class IslandPresentation : public ObservableObject {
public:
    using PresentationStyle = IslandViewModel::PresentationStyle;

    explicit IslandPresentation(IslandViewModel& model, std::optional<NotchGeometry> geometry = std::nullopt);

    IslandViewModel& model() const { return m_model; }

    Published<NotchGeometry> geometry { this, NotchGeometry::withoutScreen() };
    Published<PresentationStyle> presentationStyle { this, PresentationStyle::compact };
    Published<bool> isPinned { this, false };
    Published<bool> showsPopups { this, false };
    Published<std::optional<EarSlot>> activeCrownSlot { this, std::nullopt };
    Published<std::optional<double>> wifiPanelHeight { this, std::nullopt };
    Published<int> expandedPage { this, 2 };
    Published<bool> isArrangingSections { this, false };
    Published<bool> isEditingGlanceLayout { this, false };
    Published<bool> isWeatherSettingsPopoverOpen { this, false };
    Published<bool> isEditingHomeActions { this, false };
    Published<std::optional<Uuid>> editingHomeActionTileID { this, std::nullopt };
    Published<bool> isNotificationCenterOpen { this, false };
    Published<std::optional<Tile>> recentAppsDockActionTile { this, std::nullopt };
    Published<bool> isEditingPages { this, false };
    Published<bool> isEditingActionDock { this, false };
    Published<std::optional<int>> editingPage { this, std::nullopt };
    Published<bool> isPageEditorOpen { this, false };
    Published<std::optional<SettingsSection>> settingsSection { this, std::nullopt };
    Published<std::optional<IslandSetupStep>> setupStep { this, std::nullopt };
    Published<bool> learningLibraryPresented { this, false };
    Published<bool> navigationLesson { this, false };
    Published<std::optional<FeaturePracticeState>> featurePractice { this, std::nullopt };
    Published<std::optional<double>> settingsContentHeight { this, std::nullopt };
    Published<std::optional<EarPosition>> crownEditorLane { this, std::nullopt };
    Published<std::optional<Tile>> activeQuickActionTile { this, std::nullopt };
    Published<std::optional<Tile>> activeWindowShelfTile { this, std::nullopt };
    Published<bool> isFilesOpen { this, false };
    Published<bool> isPasswordsOpen { this, false };
    Published<std::optional<double>> windowShelfFittedPaneWidth { this, std::nullopt };
    Published<bool> isEditingQuickActions { this, false };
    Published<bool> isFilesDragTargeted { this, false };
    Published<std::optional<PrimaryDock>> activePrimaryDock { this, std::nullopt };
    Published<std::optional<NotificationBannerHoverState>> notificationHoverState { this, std::nullopt };
    // The Files practice's own tray, while a Files practice runs.
    Published<std::shared_ptr<FilesPracticeSandbox>> practiceFiles { this, nullptr };

    bool isHeaderPreviewOnly { false };
    bool isPrimaryDockRetainedAfterSelection { false };
    bool pointerIsActive { false };

    SettingsNavigationDockState settingsNavigationDock;
    SettingsNavigationDockState actionNavigationDock;
    FaceUnlockSetupFlowModel faceUnlockSetup;
    AdaptiveIslandOpacity adaptiveOpacity;
    // The Files tray's session of this island; the Files area provides it.
    std::shared_ptr<FilesActivitySession> filesSession;

    bool isExpanded() const { return presentationStyle.get() == PresentationStyle::expanded; }
    bool isShowingCommunication() const;
    double effectiveScale() const;
    Size islandSize() const;
    std::optional<double> hoveredNotificationContentHeight() const;
    double expandedContentInset() const;
    double learningPanelHeight() const;
    bool isLearningActive() const;
    bool isShowingSetupStep() const;
    bool isShowingLearningLibrary() const;
    bool isShowingHome() const;
    bool isIslandVisible() const;
    int pageDockItemCount() const;
    int actionDockItemCount() const;
    double maximumContentHeight() const;
    bool canShowPrimaryDocks() const;
    bool isSettingsPaneVisible() const;
    bool isSettingsDockVisible() const;
    bool isPageDockVisible() const;
    bool isActionDockVisible() const;
    bool isWindowShelfPaneVisible() const;
    bool isRecentAppsDockAvailable() const;
    bool isRecentAppsDockShown() const;
    Size recentAppsDockMenuWidth() const;
    bool isFilesPaneVisible() const;

    void togglePin();
    void syncPresentationStyle();
    void endFeaturePractice();
    void endWidgetAndSectionEditing();
    void closePageEditor();
    void openSetup(IslandSetupStep step);
    void openFiles();
    // Ends a practice, takes the pointer as active and closes the other panes; absent: the general section.
    void openSettings(std::optional<SettingsSection> section);
    void updateHeaderCommunicationPolicy(const std::optional<CommunicationActivity>& activity, bool scheduleSync);
    void updatePointerHover(bool inside);

private:
    IslandViewModel& m_model;
};

}
