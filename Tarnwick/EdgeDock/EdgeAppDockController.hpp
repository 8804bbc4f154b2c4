#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/Screens.hpp"
#include "Tarnwick/EdgeDock/DetachedDockActivityState.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockChoiceMenu.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockMenu.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockSizePreferences.hpp"
#include "Tarnwick/EdgeDock/EdgeDockBatteryEntry.hpp"
#include "Tarnwick/EdgeDock/EdgeDockOuterHooks.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetModel.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWindowShelfHook.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick::platform {
class Panel;
class PanelContent;
class Event;
}

namespace tarnwick {

class EdgeAppDockManager;
class EdgeDockModelLink;
class UserDefaults;

// The press state of one interactive surface.
struct EdgeAppDockMouseCapture {
    bool wasPressed { false };
    // The press in progress began inside the surface; holds until every button is up.
    bool holdsPress { false };
    bool operator==(const EdgeAppDockMouseCapture&) const = default;
};

// The handle a length drag holds: the upper (side docks) or left (bottom dock) one, or the other.
enum class EdgeAppDockResizeEnd { start, end };

// One drag on a length handle; the pointer is in screen points divided by the dock scale.
struct EdgeAppDockResizeSession {
    double initialLength { 0 };
    Point initialPointer;
    bool isVertical { false };
    EdgeAppDockResizeEnd end { EdgeAppDockResizeEnd::start };
};

// The dock at one screen edge: its panel on one screen, its reveal and hide, its pointer monitors and what
// it reports of the widgets in view. Main thread only; made and kept by the manager.
class EdgeAppDockController : public ObservableObject {
public:
    // One screen as the dock last read it; compared to tell a real change of the screens from a repeat.
    struct ScreenConfiguration {
        std::optional<std::uint32_t> id;
        Rect frame;
        double scale { 1 };
        bool operator==(const ScreenConfiguration&) const = default;
    };

    static constexpr double hideDelay = 0.18;
    static constexpr double edgeProximity = 48;
    static constexpr const char* logSubsystem = "com.tarnwick.leftdock";
    static constexpr const char* logCategory = "controller";

    EdgeAppDockController(AppDockEdge edge, EdgeAppDockManager& owner, UserDefaults& defaults);
    ~EdgeAppDockController() override;
    EdgeAppDockController(const EdgeAppDockController&) = delete;
    EdgeAppDockController& operator=(const EdgeAppDockController&) = delete;

    const AppDockEdge edge;

    Published<bool> isEnabled { this, false };
    Published<double> scale { this, 1 };
    Published<EdgeDockContents> contents { this, EdgeDockContents::both };
    Published<bool> isRevealed { this, false };
    Published<double> dockLength { this, 360 };
    Published<bool> isResizing { this, false };
    Published<bool> isReorderingWidgets { this, false };
    Published<bool> isShowingAllWidgets { this, false };
    Published<std::vector<EdgeDockWidget>> widgets { this, {} };
    Published<std::set<EdgeDockWidget>> pinnedWidgets { this, {} };
    Published<std::vector<EdgeDockWidget>> widgetArrangement { this, {} };
    Published<bool> isEditingWidgets { this, false };
    Published<std::optional<EdgeDockWidget>> widgetDetail { this, std::nullopt };
    Published<EdgeDockWidgetPresentation> widgetPresentation { this, {} };
    Published<std::vector<EdgeDockBatteryEntry>> accessoryBatteries { this, {} };
    Published<bool> yieldsToWindowShelf { this, false };
    // Whether a tile menu is open; the menu itself belongs to the dock's views.
    Published<bool> isShowingTileMenu { this, false };

    Published<std::optional<EdgeDockSplitSession>> splitSession { this, std::nullopt };
    std::optional<EdgeAppDockResizeSession> resizeSession;

    bool presenceIsStale { true };
    bool presenceRefreshScheduled { false };
    EdgeAppDockSizePreferences sizePreferences;
    EdgeDockSplitPreferences splitPreferences;
    std::optional<Rect> shrunkFromSurface;
    bool isPracticeSampling { false };
    bool practiceShowsDock { false };
    bool isScalePreviewActive { false };
    bool started { false };
    EdgeAppDockMouseCapture dockMouseCapture;
    std::optional<WorkItem> hideTask;
    DetachedDockActivityState activityState;
    std::vector<platform::Screen> connectedScreens;
    std::vector<ScreenConfiguration> screenConfiguration;
    std::optional<std::uint32_t> dockDisplayID;
    // The background sampler of the dock surface; none where nothing above the docks makes one.
    std::shared_ptr<EdgeDockOpacitySampler> adaptiveOpacity;
    bool acceptsWidgetKeyboardFocus { false };

    // Called by the manager.
    void attach(std::shared_ptr<EdgeDockModelLink> model);
    void activate();
    void deactivate();
    void setEnabled(bool enabled, EdgeDockContents contents);
    void setPracticeSampling(bool sampling, bool showsDock);
    void applyWidgets(std::vector<EdgeDockWidget> widgets, std::set<EdgeDockWidget> pinned,
                      std::vector<EdgeDockWidget> arrangement);
    void applyScale(double scale);
    bool canPinWidget(EdgeDockWidget widget) const;
    void previewScale(std::uint32_t displayID);
    void markPresenceStale();

    // The reveal decision, run after every pointer event the monitors pass on.
    void updateReveal();
    void hideDock();
    void revealDock();
    void scheduleHide();
    void hideDidComplete();
    void reportServiceDemand();
    // Starts or stops sampling the background under the dock surface.
    void updateAdaptiveOpacity();
    // What the dock's surfaces, its tile menu and its window shelf draw through to follow the sampler: none
    // unless the surface settings in effect adapt their opacity.
    DockSurfaceAdaptiveOpacityKey::Value adaptiveSurfaces() const;
    // The panel takes the keyboard while the widgets are shown whole, edited or reordered, and only then.
    void updateWidgetKeyboardFocus();

    // Widgets in view and the views' switches.
    std::vector<EdgeDockWidget> visibleWidgets() const;
    std::vector<EdgeDockWidget> addableWidgets() const;
    bool showsWidgetSection() const;
    void setWidgetDetail(std::optional<EdgeDockWidget> widget);
    void setShowingAllWidgets(bool showing);
    void switchWidgetView(bool showAll);
    void beginWidgetEditing();
    void endWidgetEditing();
    void setReorderingWidgets(bool reordering);
    // A new order from the rail, taken only when it holds exactly the widgets in view.
    void applyRailOrder(const std::vector<EdgeDockWidget>& order);
    void setTileMenuOpen(bool open);
    void refreshPresence();
    // The mode control and the exit command.
    void toggleWidgetView();
    void handleBackCommand();
    // The widget menus, popped up at the pointer on the next turn; the reveal is judged again after them.
    void showWidgetMenu(EdgeDockWidget widget);
    void showAddWidgetMenu();
    // Every dock window and tile-menu window of the manager, lowered while a choice menu tracks.
    std::vector<std::shared_ptr<platform::Panel>> dockWindows() const;
    // The tile menu beside an app tile: true when it is (or already was) open for the tile.
    bool requestTileMenu(const Tile& tile);
    void openTileMenu(const Tile& tile, double anchor);
    void closeMenu(bool animated);
    void positionMenuPanel(double anchor);
    std::vector<EdgeAppDockMenuItem> menuItems(const Tile& tile);
    const std::optional<Tile>& menuTile() const { return m_menuTile; }
    const std::shared_ptr<platform::Panel>& menuPanel() const { return m_menuPanel; }
    const std::vector<std::shared_ptr<platform::Panel>>& dismissingMenuPanels() const { return m_dismissingMenuPanels; }
    // The Open action of an app tile.
    void openApp(const Tile& tile);
    // The window shelf beside the dock (EdgeAppDockController+WindowShelf.cpp), made on first use.
    std::unique_ptr<EdgeDockWindowShelfHandle> windowShelfAtEdge;
    EdgeDockWindowShelfHandle* windowShelf();
    // The Windows action: while practising, the island's window-shelf page on the dock's screen; else the shelf.
    void showWindows(const Tile& tile);
    void openWindowShelf(const Tile& tile);
    void closeWindowShelf();
    void windowShelfDidChooseWindow();
    void launchFromWindowShelf(const Tile& tile);
    const std::shared_ptr<EdgeDockModelLink>& model() const { return m_model; }
    // The numbers the mode strip lays this dock out with.
    EdgeDockWidgetModeLayout widgetModeLayout() const;

    // Resizing: the length handles and the divider between the apps and the pinned widgets. Points are
    // screen points; a drag is centred on the edge, so the length changes by twice the pointer's move.
    bool beginResize(EdgeAppDockResizeEnd end, Point screenPoint);
    void dragResize(Point screenPoint);
    void endResize();
    void applyDockLength(double length);
    void saveDockLength(bool isVertical);
    void adjustDockLength(double step);
    double currentAppsLength() const;
    bool beginSplit(Point screenPoint);
    void dragSplit(Point screenPoint);
    void setAppsLength(double requested);
    void setSplitLength(double length);
    void adjustAppsLength(double step);

    // Lengths, unscaled points along the edge.
    double maxDockLength(const std::optional<platform::Screen>& screen) const;
    double availableDockLength() const;
    double pinnedWidgetsLength() const;
    double widgetEditingLength() const;
    bool hasStoredDockLength() const;
    double dockBaseLength() const;
    double widgetsOnlyDockLength(double maximum) const;
    double computeDockLength() const;
    double minimumDockLength() const;

    // Screens and placement.
    void rebuildScreens();
    void chooseDockDisplay();
    std::optional<platform::Screen> dockScreen() const;
    void layoutPanel();
    std::optional<Rect> dockSurfaceFrame() const;
    void moveDock(const platform::Screen& screen);
    static std::optional<Rect> panelFrame(AppDockEdge edge, const Rect& screenFrame, double scale);
    static Rect surfaceFrame(AppDockEdge edge, const Rect& panelFrame, double length, double scale);
    std::optional<Rect> revealStrip() const;
    std::optional<platform::Screen> triggerScreen(Point point) const;
    std::optional<Rect> triggerStrip(const platform::Screen& screen) const;
    static std::optional<std::size_t> nearestRectIndex(const std::vector<Rect>& rects, const std::optional<Rect>& target);

    // Pointer.
    bool needsRevealEvaluation(bool isScroll) const;
    void updateMouseInteraction();
    void dismissTransientSurfaces();
    bool hasPointerMonitors() const { return !m_monitors.empty(); }
    int windowLevel() const;

    const std::shared_ptr<platform::Panel>& panel() const { return m_panel; }
    EdgeAppDockManager* owner() const { return m_owner; }

private:
    bool isUp() const { return isEnabled.get() || practiceShowsDock; }
    bool holdsToScreen() const;
    bool editingOrDetailHolds() const;
    void bringUpPanel();
    void installPointerMonitors();
    void removePointerMonitors();
    void handlePointerEvent(const platform::Event& event, bool local);
    void widgetDetailDidChange(const std::optional<EdgeDockWidget>& old);
    void observePresenceSources();
    EdgeDockWidgetPresentation computePresence() const;
    void keepAppsLengthOnPinChange(const std::vector<EdgeDockWidget>& oldWidgets, const std::set<EdgeDockWidget>& oldPinned);
    void resetActivity();
    void later(std::function<void(EdgeAppDockController&)> work);
    std::vector<platform::Screen> readScreens() const;
    void setIgnoresMouse(bool ignores);
    Point unscaledPoint(Point screenPoint) const;
    void presentChoices(std::vector<EdgeAppDockChoice> choices);
    void storeAppsLength();

    EdgeAppDockManager* m_owner;
    UserDefaults& m_defaults;
    std::shared_ptr<EdgeDockModelLink> m_model;
    std::shared_ptr<platform::Panel> m_panel;
    std::shared_ptr<platform::Panel> m_menuPanel;
    std::shared_ptr<EdgeAppDockMenuPresentation> m_menuPresentation;
    std::optional<Tile> m_menuTile;
    std::uint64_t m_menuTransition { 0 };
    double m_menuAnchorX { 0 };
    double m_menuAnchorY { 0 };
    std::vector<std::shared_ptr<platform::Panel>> m_dismissingMenuPanels;
    std::vector<Cancellable> m_monitors;
    std::optional<Cancellable> m_screenObserver;
    CancellableSet m_presenceObservations;
    std::optional<Cancellable> m_dormancyObserver;
    CancellableSet m_adaptiveOpacityObservations;
    std::shared_ptr<EdgeAppDockController*> m_self;
};

}
