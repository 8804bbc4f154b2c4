#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/LockScreen/LockScreenSpace.hpp"

namespace tarnwick {

class FaceUnlockService;
class IslandViewModel;
class LockScreenPanel;
struct LockScreenWidgetsLayer;

// The row of widgets kept above the lock screen while the session is locked, in a click-through panel
// lifted into the lock-screen space; a short preview for the settings and a practice panel for the lessons
// are ordinary windows of the same kind. Main thread only.
class LockScreenWidgetService : public ObservableObject {
public:
    static constexpr const char* enabledKey = "tarnwick.lockScreenWidgets.v1";
    static constexpr const char* batteryKey = "tarnwick.lockScreenWidgets.battery.v1";
    static constexpr const char* faceUnlockKey = "tarnwick.lockScreenWidgets.faceUnlock.v1";
    static constexpr double watchdogInterval = 2.0;
    // A layer shown less than this long ago is left up by the watchdog, so a lock still settling is not hidden.
    static constexpr double watchdogGrace = 3.0;
    static constexpr double settingsPreviewSeconds = 6;

    static LockScreenWidgetService& shared();
    // Reads its three settings from the standard defaults.
    LockScreenWidgetService();
    ~LockScreenWidgetService() override;

    Published<bool> showsBattery { this, true };
    Published<bool> showsFaceUnlockStatus { this, true };
    // The master switch of the layer.
    Published<bool> isEnabled { this, true };
    // The Face Unlock service whose status the row shows; none is the shared one.
    FaceUnlockService* faceUnlock { nullptr };

    // Follows the session's lock and unlock from now on; later calls only take the new model.
    void start(std::shared_ptr<IslandViewModel> model);
    void refresh();
    void tearDown();
    void buildPanel();
    void setLayerVisible(bool visible);
    // Centred on the first screen with its bottom edge at 22 % of its height; no screen: left as it is.
    static void placePanel(LockScreenPanel& panel, std::optional<Size> size);
    void startWatchdog();

    void showPreview(double seconds);
    void showPracticePanel();
    void hidePracticePanel();
    bool isPracticePanelShown() const { return m_practicePanel != nullptr; }

    // What tests and the settings read.
    LockScreenPanel* panel() const { return m_panel.get(); }
    LockScreenPanel* previewPanel() const { return m_previewPanel.get(); }
    bool isPreviewShown() const { return m_previewPanel != nullptr; }
    LockScreenPanel* practicePanel() const { return m_practicePanel.get(); }
    const LockScreenSpace& space() const { return m_space; }
    bool isWatchdogRunning() const { return m_watchdog.isValid(); }
    Date presentedAt() const { return m_presentedAt; }
    bool believesLocked() const { return m_believesLocked; }

private:
    void layerSizeChanged(Size size, bool isPreview);
    void practiceSizeChanged(Size size);
    void watchdogTick();
    std::function<void(Size)> sizeCallback(bool isPreview);
    LockScreenWidgetsLayer layer(const std::shared_ptr<IslandViewModel>& model, bool isVisible, bool isPreview);

    std::weak_ptr<IslandViewModel> m_model;
    std::unique_ptr<LockScreenPanel> m_panel;
    std::unique_ptr<LockScreenPanel> m_previewPanel;
    std::unique_ptr<LockScreenPanel> m_practicePanel;
    std::shared_ptr<IslandViewModel> m_practiceModel;
    LockScreenSpace m_space;
    Timer m_watchdog;
    WorkItem m_previewEnd;
    bool m_believesLocked { false };
    Date m_presentedAt { Date::distantPast() };
    std::vector<Cancellable> m_observers;
    bool m_started { false };
    // Callbacks that may outlive the service hold this weakly.
    std::shared_ptr<char> m_alive { std::make_shared<char>() };
};

}
