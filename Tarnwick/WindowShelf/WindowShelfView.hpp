#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/WindowShelf/WindowShelfMessageView.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Tarnwick/WindowShelf/WindowShelfSurfaces.hpp"
#include "UI/ScrollView.hpp"
#include "UI/State.hpp"
#include "UI/Transition.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class AppIconCache;

// The last measured overflow of the deck's scroll view.
struct WindowShelfScrollEdges {
    bool hasLeadingOverflow { false };
    bool hasTrailingOverflow { false };
    bool operator==(const WindowShelfScrollEdges&) const = default;
};

// What the deck's geometry depends on; edges are shown only once it has settled for exactly this value.
struct WindowShelfGeometryContext {
    std::optional<std::string> bundleIdentifier;
    std::optional<double> fittedPaneWidth;
    std::vector<std::string> visibleWindowIDs;
    bool isAllWindowsExpanded { false };
    bool reduceMotion { false };
    bool operator==(const WindowShelfGeometryContext&) const = default;
};

// Whether the pane width that fits the deck is known yet; resolved may carry no width (the host's default).
struct WindowShelfPaneWidthResolution {
    bool isPending { true };
    std::optional<double> width;
    static WindowShelfPaneWidthResolution pending() { return {}; }
    static WindowShelfPaneWidthResolution resolved(std::optional<double> w) { return { false, w }; }
    bool operator==(const WindowShelfPaneWidthResolution&) const = default;
};

// The deck's widths while it can be fitted: the app's cards, and the fixed items (launch card, New Window,
// divider, stack), all unscaled.
struct WindowShelfPaneItemWidths {
    std::vector<double> cards;
    std::vector<double> fixed;
    bool operator==(const WindowShelfPaneItemWidths&) const = default;
};

// One status screen of the pane in place of the deck.
struct WindowShelfStateScreen {
    enum class Action { none, openApp, requestAccessibility, retry, openNewWindow };
    std::string systemImage;
    std::string title;
    std::string detail;
    std::optional<std::string> buttonLabel;
    Action action { Action::none };
    bool operator==(const WindowShelfStateScreen&) const = default;
};

// The window-shelf pane of one application tile: the deck of its windows (a launch card, the cards, New
// Window, then every other app's windows behind a divider as a stack or as cards), or a status screen.
struct WindowShelfView {
    Tile tile;
    std::vector<Tile> appTiles;
    std::shared_ptr<WindowShelfService> service;
    double crownMinimumPaneWidth { 0 };  // unscaled
    bool isPinned { false };
    bool isMuted { false };
    std::function<void(const WindowShelfItem&)> onActivate;
    std::function<void(const WindowShelfItem&)> onClose;
    std::function<void()> onOpenApp;
    std::function<void()> onRequestAccessibility;
    std::function<void()> onRetry;
    std::function<void(std::optional<double>)> onFittedPaneWidthChange;
    std::function<void()> onDismiss;
    double topContentInset { 0 };  // unscaled
    ui::State<WindowShelfScrollEdges> scrollEdges {};
    ui::State<std::optional<WindowShelfGeometryContext>> settledGeometryContext {};
    ui::State<bool> hasAssignedInitialWindowFocus { false };
    ui::State<bool> restoresWindowFocusAfterReload { false };
    ui::State<bool> isAllWindowsExpanded { false };
    ui::State<int> activationGeneration { 0 };
    AppIconCache* iconCache { nullptr };  // none: the shared cache
    ui::State<std::optional<std::string>> focusedWindowID {};
    // While shown: the workspace's activations, which move the current window.
    ui::State<std::shared_ptr<Cancellable>> activationObserver {};

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // Derived values.
    std::optional<std::string> bundleIdentifier() const;
    std::string launchAppFocusID() const;
    std::string newWindowFocusID() const;
    std::string allWindowsStackFocusID() const;
    std::vector<WindowShelfItem> selectedAppWindows() const;
    std::vector<WindowShelfItem> otherAppWindows() const;
    std::map<std::string, Tile> tilesByBundleIdentifier() const;
    std::optional<WindowShelfAppOpenAction> appOpenAction() const;
    // The tile names an app and the service can open a new window in it.
    bool canOpenNewWindow() const;
    bool showsNewWindowButton() const;
    std::vector<std::string> visibleWindowIDs() const;
    std::optional<WindowShelfPaneItemWidths> paneItemWidths() const;
    static double defaultWindowCardWidth(const WindowShelfItem& window);
    double windowCardWidth(const WindowShelfItem& window) const;
    std::optional<double> fittedPaneWidth() const;
    WindowShelfPaneWidthResolution paneWidthResolution() const;
    WindowShelfGeometryContext geometryContext(bool reduceMotion) const;
    WindowShelfScrollEdges effectiveScrollEdges(bool reduceMotion) const;
    std::string shelfStatusText() const;
    // None while the deck shows.
    std::optional<WindowShelfStateScreen> stateScreen() const;
    // The window the deck marks current, if any.
    std::optional<std::string> currentWindowID() const;

    // Widens the cards, in passes, into what `available` leaves beyond the row, each up to `maximum`.
    static std::vector<double> distributeWindowCardWidths(std::vector<double> cards, const std::vector<double>& fixed, double available,
                                                          double spacing, double padding, double inset, double maximum);
    static WindowShelfScrollEdges scrollEdgesFrom(const ui::ScrollGeometry& geometry);

    // Focus and the stack.
    void reconcileWindowFocus(const std::vector<WindowShelfItem>& windows) const;
    void assignInitialWindowFocus(const std::vector<WindowShelfItem>& windows) const;
    // Left is -1, right +1; focus stops at the ends. Scrolls the deck to the new item when a proxy is given.
    void moveWindowFocus(int step, const ui::ScrollViewProxy* proxy, bool reduceMotion) const;
    void expandAllWindows(bool reduceMotion) const;
    // Spoken only while a screen reader runs.
    static void announce(const std::string& text);

private:
    ui::View stateContent(const ui::Environment& env) const;
    ui::View windowDeck(const ui::ScrollViewProxy& proxy, const ui::Environment& env) const;
    ui::View windowCard(const WindowShelfItem& window, int displayIndex, const std::optional<std::string>& currentWindowID,
                        const ui::Environment& env) const;
    ui::View edgeFadeMask(const WindowShelfScrollEdges& edges, double factor) const;
    void handleAppear() const;
    void runStateAction(WindowShelfStateScreen::Action action) const;
    AppIconCache& icons() const;
    // What closures hold: a copy taken outside any view's binding shares this pane's state, and a pointer
    // keeps a child view that copies the closure from binding state of its own.
    std::shared_ptr<const WindowShelfView> sharedSelf() const { return std::make_shared<const WindowShelfView>(*this); }
};

}
