// The pane's derived values, status, focus and reactions; the deck itself is in WindowShelfView+Deck.cpp.
#include "Tarnwick/WindowShelf/WindowShelfView.hpp"

#include <algorithm>
#include <numeric>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/Accessibility.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// These row metrics are unscaled, like crownMinimumPaneWidth. fittedPaneWidth adds them up and
// windowCardWidth subtracts the same ones again, so both must use the same values or the cards
// will not fill the width that was reported.
constexpr double shelfCardSpacing = 14;
constexpr double shelfRowPadding = 1;
constexpr double shelfSideInset = 68;
// Caps a card's natural width and also limits how far distributeWindowCardWidths may grow it.
constexpr double shelfMaximumCardWidth = 220;

// These IDs share focusedWindowID and visibleWindowIDs with real window IDs, and the prefix tells
// them apart. A tile without an app gives, for example, "window-shelf-new-window|unknown".
std::string shelfFocusID(const char* prefix, const std::optional<std::string>& app) { return prefix + app.value_or("unknown"); }

}

std::optional<std::string> WindowShelfView::bundleIdentifier() const { return tile.action.application(); }
std::string WindowShelfView::launchAppFocusID() const { return shelfFocusID("window-shelf-launch-app|", bundleIdentifier()); }
std::string WindowShelfView::newWindowFocusID() const { return shelfFocusID("window-shelf-new-window|", bundleIdentifier()); }
std::string WindowShelfView::allWindowsStackFocusID() const { return shelfFocusID("window-shelf-all-windows-stack|", bundleIdentifier()); }

// Keeps the order of the service's list. windowCardWidth relies on that order being the same from
// call to call, because it matches cards to widths by index.
std::vector<WindowShelfItem> WindowShelfView::selectedAppWindows() const {
    std::vector<WindowShelfItem> out;
    const auto app = bundleIdentifier();
    if (!app) return out;
    for (const auto& w : service->windows.get())
        if (w.bundleIdentifier == *app) out.push_back(w);
    return out;
}

// The complement of selectedAppWindows: together they hold each window of the service once. When
// the tile names no app, every window counts as another app's.
std::vector<WindowShelfItem> WindowShelfView::otherAppWindows() const {
    std::vector<WindowShelfItem> out;
    const auto app = bundleIdentifier();
    for (const auto& w : service->windows.get())
        if (!app || w.bundleIdentifier != *app) out.push_back(w);
    return out;
}

std::map<std::string, Tile> WindowShelfView::tilesByBundleIdentifier() const {
    std::map<std::string, Tile> out;
    for (const auto& t : appTiles)
        if (const auto app = t.action.application()) out.emplace(*app, t);  // the first tile of an app wins
    return out;
}

std::optional<WindowShelfAppOpenAction> WindowShelfView::appOpenAction() const {
    const auto app = bundleIdentifier();
    return app ? service->appOpenAction(*app) : std::nullopt;
}

bool WindowShelfView::canOpenNewWindow() const {
    const auto app = bundleIdentifier();
    return app && service->canOpenNewWindow(*app);
}

// While sample windows are set, only apps listed in sampleLiveBundleIdentifiers get the button. A
// launch card takes its place, so the two do not appear together. The last comparison also holds
// when both sides are empty, so true does not prove there is an app; code that gives the button
// focus asks canOpenNewWindow as well.
bool WindowShelfView::showsNewWindowButton() const {
    const auto app = bundleIdentifier();
    if (service->sampleWindows.get() && !(app && service->sampleLiveBundleIdentifiers.contains(*app))) return false;
    if (appOpenAction()) return false;
    return service->selectedBundleIdentifier.get() == app;
}

// The focusable items in the order moveWindowFocus steps through them: launch card, the app's
// windows, New Window, then the stack or the other windows. The list is also part of
// geometryContext, so a change in it makes the measured scroll edges stale.
std::vector<std::string> WindowShelfView::visibleWindowIDs() const {
    std::vector<std::string> ids;
    if (appOpenAction()) ids.push_back(launchAppFocusID());
    for (const auto& w : selectedAppWindows()) ids.push_back(w.id);
    // A button that is shown but cannot open a window is left out, so the arrow keys skip it.
    if (showsNewWindowButton() && canOpenNewWindow()) ids.push_back(newWindowFocusID());
    const auto others = otherAppWindows();
    if (!others.empty()) {
        if (!isAllWindowsExpanded.get()) ids.push_back(allWindowsStackFocusID());
        else
            for (const auto& w : others) ids.push_back(w.id);
    }
    return ids;
}

// Derives a card's natural width from the window's shape. An 800 by 1000 window has aspect 0.8 and
// gets 153, 1200 by 1000 gets 150 * 1.2 = 180, and 1600 by 1000 gets 195. The middle branch meets
// its neighbours without a jump, since 150 * 1.02 is 153 and 150 * 1.3 is 195.
double WindowShelfView::defaultWindowCardWidth(const WindowShelfItem& window) {
    const double w = window.frame.width(), h = window.frame.height();
    double width;
    // Tiny or empty frames have no useful shape and get a fixed width. The test also keeps a zero
    // height out of the division below.
    if (w <= 4 || h <= 4) width = 177;
    else {
        const double aspect = w / h;
        if (aspect < 1.02) width = 153;
        else if (aspect < 1.3) width = std::max(150.0, 150 * aspect);
        else width = 195;
    }
    return std::min(width, shelfMaximumCardWidth);
}

// Gives widths only while the row is short and stable: the service has loaded this tile's app, the
// stack is collapsed with something in it, and the app has at most two windows. Otherwise it
// returns nothing, cards keep their natural width and no fitted pane width exists.
std::optional<WindowShelfPaneItemWidths> WindowShelfView::paneItemWidths() const {
    const auto app = bundleIdentifier();
    if (service->selectedBundleIdentifier.get() != app) return std::nullopt;
    if (service->loadState.get() != WindowShelfLoadState::ready || isAllWindowsExpanded.get()) return std::nullopt;
    const auto mine = selectedAppWindows();
    if (otherAppWindows().empty() || mine.size() > 2) return std::nullopt;
    WindowShelfPaneItemWidths widths;
    for (const auto& w : mine) widths.cards.push_back(defaultWindowCardWidth(w));
    const bool launchCard = app && appOpenAction();
    const bool newWindow = showsNewWindowButton();
    if (launchCard) widths.fixed.push_back(147);
    if (newWindow) widths.fixed.push_back(32);
    // The divider is counted only if something stands before it; the stack after it is certain,
    // because an empty list of other windows has already returned above.
    if (launchCard || !mine.empty() || newWindow) widths.fixed.push_back(1);
    widths.fixed.push_back(150);
    return widths;
}

// Adds the items, the gaps between them and both sides' padding and inset. Cards of 195 and 180
// with New Window, divider and stack (32, 1, 150) make 558; four gaps of 14 add 56, and 2 + 136
// for the sides gives 752. crownMinimumPaneWidth is the lower bound.
std::optional<double> WindowShelfView::fittedPaneWidth() const {
    const auto widths = paneItemWidths();
    if (!widths) return std::nullopt;
    const auto n = widths->cards.size() + widths->fixed.size();
    const double sum = std::accumulate(widths->cards.begin(), widths->cards.end(), 0.0)
                     + std::accumulate(widths->fixed.begin(), widths->fixed.end(), 0.0);
    const double width = sum + shelfCardSpacing * double(n > 0 ? n - 1 : 0) + 2 * shelfRowPadding + 2 * shelfSideInset;
    return std::max(width, crownMinimumPaneWidth);
}

// Shares the leftover equally among cards below the maximum and repeats, because a card that
// reaches the maximum leaves part of its share over. With cards 195 and 180, fixed 32, 1 and 150,
// and 820 available, 68 is left: the first pass gives 220 and 214, the second 220 and 220, and the
// last 3 stay unused. A negative leftover changes nothing, so cards never shrink.
std::vector<double> WindowShelfView::distributeWindowCardWidths(std::vector<double> cards, const std::vector<double>& fixed, double available,
                                                                double spacing, double padding, double inset, double maximum) {
    // From here on n is at least 1, so the unsigned n - 1 below cannot wrap.
    if (cards.empty()) return cards;
    const auto n = cards.size() + fixed.size();
    double leftover = available - (2 * inset + 2 * padding + spacing * double(n - 1) + std::accumulate(fixed.begin(), fixed.end(), 0.0))
                    - std::accumulate(cards.begin(), cards.end(), 0.0);
    while (leftover > 0.01) {
        // The margin of 0.01 keeps a card that rounding left just short of the maximum from
        // counting as growable.
        const auto growable = std::count_if(cards.begin(), cards.end(), [&](double w) { return w < maximum - 0.01; });
        if (growable == 0) break;
        const double share = leftover / double(growable);
        double grown = 0;
        for (double& w : cards) {
            if (!(w < maximum - 0.01)) continue;
            const double step = std::min(share, maximum - w);
            w += step;
            grown += step;
        }
        // Ends the loop when a pass makes no real progress, so rounding cannot keep it running.
        if (grown <= 0.01) break;
        leftover -= grown;
    }
    return cards;
}

// Cards grow beyond their natural width only when crownMinimumPaneWidth is wider than the row;
// otherwise the fitted width equals the row and nothing is left to share. A window of another app,
// or a row that is not fitted, gets its natural width.
double WindowShelfView::windowCardWidth(const WindowShelfItem& window) const {
    const double natural = defaultWindowCardWidth(window);
    const auto widths = paneItemWidths();
    const auto fitted = fittedPaneWidth();
    if (!widths || !fitted) return natural;
    const auto mine = selectedAppWindows();
    const auto it = std::find_if(mine.begin(), mine.end(), [&](const WindowShelfItem& w) { return w.id == window.id; });
    if (it == mine.end()) return natural;
    const auto spread = distributeWindowCardWidths(widths->cards, widths->fixed, *fitted, shelfCardSpacing, shelfRowPadding, shelfSideInset,
                                                   shelfMaximumCardWidth);
    // The index is valid because paneItemWidths built its cards from selectedAppWindows too, in
    // the same order, and the distribution keeps their count.
    return spread[std::size_t(it - mine.begin())];
}

// Stays pending until the service has selected this tile's app and finished loading, so a width is
// not derived from another app's state. States such as noWindows then resolve without a width,
// because paneItemWidths asks for ready.
WindowShelfPaneWidthResolution WindowShelfView::paneWidthResolution() const {
    const auto app = bundleIdentifier();
    const auto& selected = service->selectedBundleIdentifier.get();
    if (!app || !selected || selected != app) return WindowShelfPaneWidthResolution::pending();
    const auto state = service->loadState.get();
    if (state == WindowShelfLoadState::idle || state == WindowShelfLoadState::loading) return WindowShelfPaneWidthResolution::pending();
    return WindowShelfPaneWidthResolution::resolved(fittedPaneWidth());
}

WindowShelfGeometryContext WindowShelfView::geometryContext(bool reduceMotion) const {
    return { bundleIdentifier(), fittedPaneWidth(), visibleWindowIDs(), isAllWindowsExpanded.get(), reduceMotion };
}

// Edges measured for another window list, width, expansion or motion setting are withheld, and no
// overflow is reported until the settled context equals the present one.
WindowShelfScrollEdges WindowShelfView::effectiveScrollEdges(bool reduceMotion) const {
    const auto& settled = settledGeometryContext.get();
    if (settled && *settled == geometryContext(reduceMotion)) return scrollEdges.get();
    return {};
}

// Allows one unit of tolerance at either end. With content 900 wide, a container of 700 and no
// insets, the end lies at 200: leading overflow starts above 1 and trailing overflow stops at 199.
// The max keeps the end from falling before the start when the content fits, so such a row has no
// trailing overflow.
WindowShelfScrollEdges WindowShelfView::scrollEdgesFrom(const ui::ScrollGeometry& g) {
    const double x = g.contentOffset.x, leading = g.contentInsets.leading, trailing = g.contentInsets.trailing;
    return { x > -leading + 1, x < std::max(-leading, g.contentSize.width - g.containerSize.width + trailing) - 1 };
}

// The first match wins: a launch or reopen offer, then the service's message, then an action in
// progress, and last the load state. The text is the pane's accessibility value, and body
// announces each change of it, so new wording here is also spoken.
std::string WindowShelfView::shelfStatusText() const {
    const auto open = appOpenAction();
    if (open == WindowShelfAppOpenAction::launch) return tile.label + " is not running. Launch it or choose a window from another app.";
    if (open == WindowShelfAppOpenAction::reopen) return tile.label + " has no open windows. Open the app or choose a window from another app.";
    if (const auto& m = service->message.get()) return *m;
    if (service->closingWindowID.get()) return "Closing window";
    if (service->activatingWindowID.get()) return "Bringing window forward";
    if (service->isOpeningNewWindow.get()) return "Opening a new window in " + tile.label;
    switch (service->loadState.get()) {
    case WindowShelfLoadState::idle: return "Window shelf ready";
    case WindowShelfLoadState::loading: return "Loading " + tile.label + " and other open windows";
    // Counts the windows of all apps, not just those of this tile.
    case WindowShelfLoadState::ready: return std::to_string(service->windows->size()) + " windows available";
    case WindowShelfLoadState::needsAccessibility: return "Accessibility permission required";
    case WindowShelfLoadState::appNotRunning: return tile.label + " is not running";
    case WindowShelfLoadState::noWindows: return "No standard windows available";
    case WindowShelfLoadState::unavailable: return "Windows could not be read";
    }
    return {};
}

std::optional<WindowShelfStateScreen> WindowShelfView::stateScreen() const {
    using A = WindowShelfStateScreen::Action;
    const WindowShelfStateScreen finding { "rectangle.3.group", "Finding windows…", "", std::nullopt, A::none };
    const WindowShelfStateScreen notRunning { "app.dashed", tile.label + " isn’t running", "Launch it to create a window.", "Launch App", A::openApp };
    // Until the service has switched to this tile's app, its load state describes another
    // selection, so the pane shows the searching screen instead.
    if (service->selectedBundleIdentifier.get() != bundleIdentifier()) return finding;
    switch (service->loadState.get()) {
    case WindowShelfLoadState::idle:
    case WindowShelfLoadState::loading: return finding;
    case WindowShelfLoadState::ready: return std::nullopt;
    case WindowShelfLoadState::needsAccessibility:
        // Linux reads windows through the desktop's accessibility bus: the same permission in this desktop's words.
        return WindowShelfStateScreen { "hand.raised.fill", "Allow Accessibility", "Tarnwick uses it only to list and raise the window you choose.",
                                        "Allow Accessibility", A::requestAccessibility };
    case WindowShelfLoadState::appNotRunning: return notRunning;
    // Having no windows has several outcomes: launch the app, reopen it, or show the service's
    // message or a general text. In the last case the button and its action are set together, so a
    // screen without New Window has no action either.
    case WindowShelfLoadState::noWindows: {
        const auto open = appOpenAction();
        if (open == WindowShelfAppOpenAction::launch) return notRunning;
        if (open == WindowShelfAppOpenAction::reopen)
            return WindowShelfStateScreen { "macwindow", "No open windows", "Open " + tile.label + " to return to the app.", "Open App", A::openApp };
        const auto& m = service->message.get();
        const bool newWindow = canOpenNewWindow();
        return WindowShelfStateScreen { "macwindow", "No open windows", m ? *m : "No standard windows are available across your open apps.",
                                        newWindow ? std::optional<std::string>("New Window") : std::nullopt,
                                        newWindow ? A::openNewWindow : A::none };
    }
    case WindowShelfLoadState::unavailable:
        return WindowShelfStateScreen { "arrow.clockwise.circle.fill", "Windows couldn’t be read", "The app may be busy. Try again in a moment.",
                                        "Try Again", A::retry };
    }
    return finding;
}

// The service receives this app's windows first and the others after them, the same order in which
// the deck lays them out.
std::optional<std::string> WindowShelfView::currentWindowID() const {
    auto all = selectedAppWindows();
    const auto others = otherAppWindows();
    all.insert(all.end(), others.begin(), others.end());
    return service->currentWindowID(all);
}

// Callbacks that the host left unset are skipped. A new window is requested from the service
// directly, and only when the tile names an app.
void WindowShelfView::runStateAction(WindowShelfStateScreen::Action action) const {
    using A = WindowShelfStateScreen::Action;
    switch (action) {
    case A::none: return;
    case A::openApp:
        if (onOpenApp) onOpenApp();
        return;
    case A::requestAccessibility:
        if (onRequestAccessibility) onRequestAccessibility();
        return;
    case A::retry:
        if (onRetry) onRetry();
        return;
    case A::openNewWindow:
        if (const auto app = bundleIdentifier()) service->openNewWindow(*app);
        return;
    }
}

// Keeps focus valid after the windows or the available actions change. The order of the checks
// matters: an empty list, then the first assignment, then a restore after a reload, and only then
// the test whether the present focus still exists.
void WindowShelfView::reconcileWindowFocus(const std::vector<WindowShelfItem>& windows) const {
    const auto& focused = focusedWindowID.get();
    // An empty list clears focus and records whether there was any. It returns before the initial
    // assignment is marked as done, so a pane that opens while still loading gets its first focus
    // once windows arrive.
    if (windows.empty()) {
        restoresWindowFocusAfterReload = focused.has_value();
        if (focused) focusedWindowID = std::nullopt;
        return;
    }
    if (!hasAssignedInitialWindowFocus.get()) {
        hasAssignedInitialWindowFocus = true;
        assignInitialWindowFocus(windows);
        return;
    }
    if (restoresWindowFocusAfterReload.get()) {
        restoresWindowFocusAfterReload = false;
        assignInitialWindowFocus(windows);
        return;
    }
    // Once the initial assignment is done, a pane without focus is left without it; a changed list
    // alone does not claim focus.
    if (!focused) return;
    // New Window and the stack are not in the window list, so without these two checks any change
    // in the list would pull focus off them. The launch card needs no check, since
    // assignInitialWindowFocus picks it first while it is offered.
    if (*focused == newWindowFocusID() && showsNewWindowButton() && canOpenNewWindow()) return;
    if (*focused == allWindowsStackFocusID() && !isAllWindowsExpanded.get() && !otherAppWindows().empty()) return;
    if (std::any_of(windows.begin(), windows.end(), [&](const WindowShelfItem& w) { return w.id == *focused; })) return;
    assignInitialWindowFocus(windows);
}

// Picks the launch card, else the app's main window, else its first window. Only when the app has
// none of these does it try the service's current window, and then the first in the list. If
// nothing qualifies, focus is cleared.
void WindowShelfView::assignInitialWindowFocus(const std::vector<WindowShelfItem>& windows) const {
    std::optional<std::string> target;
    const auto mine = selectedAppWindows();
    if (appOpenAction()) target = launchAppFocusID();
    if (!target)
        for (const auto& w : mine)
            if (w.isMain) {
                target = w.id;
                break;
            }
    if (!target && !mine.empty()) target = mine.front().id;
    if (!target) {
        const auto current = service->currentWindowID(windows);
        // The service's answer is used only if it is in the list passed in, so focus does not go
        // to a window that has already gone.
        if (current && std::any_of(windows.begin(), windows.end(), [&](const WindowShelfItem& w) { return w.id == *current; })) target = current;
    }
    if (!target && !windows.empty()) target = windows.front().id;
    if (focusedWindowID.get() != target) focusedWindowID = target;
}

void WindowShelfView::moveWindowFocus(int step, const ui::ScrollViewProxy* proxy, bool reduceMotion) const {
    if (step != -1 && step != 1) return;
    const auto items = visibleWindowIDs();
    if (items.empty()) return;
    const int count = int(items.size());
    // Without a focused item in the list, the start lies just outside it. With three items, a step
    // left goes from 3 to 2, the last, and a step right from -1 to 0, the first. With an item in
    // focus, the clamp below holds it at either end.
    int start = step < 0 ? count : -1;
    if (const auto& f = focusedWindowID.get()) {
        const auto it = std::find(items.begin(), items.end(), *f);
        if (it != items.end()) start = int(it - items.begin());
    }
    const std::string target = items[std::size_t(std::clamp(start + step, 0, count - 1))];
    focusedWindowID = target;
    if (!proxy) return;
    if (reduceMotion) proxy->scrollTo(target);
    else ui::withAnimation(windowShelfHoverAnimation(), [&] { proxy->scrollTo(target); });
}

// Does nothing if the stack is already expanded or empty, so the first element taken below exists.
void WindowShelfView::expandAllWindows(bool reduceMotion) const {
    const auto others = otherAppWindows();
    if (isAllWindowsExpanded.get() || others.empty()) return;
    // Noted before the flag changes, because expanding removes the stack from the focusable items.
    const bool stackHadFocus = focusedWindowID.get() == allWindowsStackFocusID();
    const std::string first = others.front().id;
    if (reduceMotion) isAllWindowsExpanded = true;
    else ui::withAnimation(windowShelfTimingCurve(), [&] { isAllWindowsExpanded = true; });
    if (stackHadFocus) {
        // One main-queue turn later, so that the new cards are there to take focus.
        const auto expanded = isAllWindowsExpanded;
        const auto focus = focusedWindowID;
        MainQueue::shared()
            .async([expanded, focus, first] {
                // Asked again because the tile may have changed in the meantime, which collapses
                // the stack; focus would then land on a card that is not shown.
                if (expanded.get()) focus.set(first);
            });
    }
    announce("All Windows expanded, " + std::to_string(others.size()) + " additional windows");
}

void WindowShelfView::announce(const std::string& text) {
    auto* workspace = platform::workspace();
    if (!workspace || !workspace->isVoiceOverEnabled()) return;
    ui::AccessibilityNotification::announce(text);
}

AppIconCache& WindowShelfView::icons() const { return iconCache ? *iconCache : AppIconCache::shared(); }

// Does once on appearing what the change handlers in body do later: settles focus and reports the
// width. A pending width is not reported, so the host hears nothing until there is a result.
void WindowShelfView::handleAppear() const {
    auto windows = selectedAppWindows();
    const auto others = otherAppWindows();
    windows.insert(windows.end(), others.begin(), others.end());
    reconcileWindowFocus(windows);
    const auto resolution = paneWidthResolution();
    if (!resolution.isPending && onFittedPaneWidthChange) onFittedPaneWidthChange(resolution.width);
}

// A status screen replaces the deck entirely; the deck is built only when stateScreen returns
// nothing.
ui::View WindowShelfView::stateContent(const ui::Environment& env) const {
    if (const auto screen = stateScreen()) {
        const auto self = sharedSelf();
        const auto action = screen->action;
        return ui::View(WindowShelfEmptyState { screen->systemImage, screen->title, screen->detail, screen->buttonLabel,
                                                [self, action] { self->runStateAction(action); } })
            .transition(windowShelfFadeTransition(env.get<ui::ReduceMotionKey>()));
    }
    const auto self = sharedSelf();
    return ui::View(ui::ScrollViewReader { .content = [self, env](const ui::ScrollViewProxy& proxy) { return self->windowDeck(proxy, env); } });
}

ui::View WindowShelfView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const auto self = sharedSelf();
    const auto mine = selectedAppWindows();
    const auto others = otherAppWindows();
    std::vector<std::string> windowIDs;
    for (const auto& w : mine) windowIDs.push_back(w.id);
    for (const auto& w : others) windowIDs.push_back(w.id);
    // Reads the service again when a handler runs, so focus is settled against the windows of that
    // moment and not those of the last build.
    const auto allWindows = [self] {
        auto all = self->selectedAppWindows();
        const auto rest = self->otherAppWindows();
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // For two windows of this app and three others, the label starts with "5 windows: 2 for", and
    // the tile's label follows.
    const std::string label = std::to_string(mine.size() + others.size()) + " windows: " + std::to_string(mine.size()) + " for " + tile.label + ", "
                            + std::to_string(others.size()) + " from other apps";
    (void)activationGeneration.get();  // read, so an activation rebuilds the deck
    // The heights belong together: 192 for the content plus 6 above and below makes the 204 of the
    // outer frame, before scaling. Change one and the others must follow.
    return ui::View(ui::VStack(ui::HorizontalAlignment::leading, 0,
                               { stateContent(env)
                                     .frame(ui::maxWidth(ui::infinity).height(scaled(192, f)))
                                     .padding(ui::Edge::horizontal, scaled(50, f))
                                     .padding(ui::Edge::vertical, scaled(6, f))
                                     .frame(ui::height(scaled(204, f)), ui::Alignment::top)
                                     .padding(ui::Edge::top, scaled(topContentInset, f)) }))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel(label)
        .accessibilityValue(shelfStatusText())
        .onAppear([self] {
            self->handleAppear();
            auto* workspace = platform::workspace();
            if (!workspace) return;
            // The callback captures only the counter. Capturing the pane would have the
            // subscription, which is kept in the pane's own state, hold on to that pane.
            const auto generation = self->activationGeneration;
            self->activationObserver = std::make_shared<Cancellable>(
                workspace->didActivateApplication.connect([generation](const platform::RunningApplicationRef&) { generation.set(generation.get() + 1); }));
        })
        .onChange(paneWidthResolution(), [self](const WindowShelfPaneWidthResolution&, const WindowShelfPaneWidthResolution& now) {
            if (!now.isPending && self->onFittedPaneWidthChange) self->onFittedPaneWidthChange(now.width);
        })
        .onChange(windowIDs, [self, allWindows] { self->reconcileWindowFocus(allWindows()); })
        .onChange(bundleIdentifier(), [self, allWindows] {
            // A new tile starts afresh. All four values must be reset before reconcileWindowFocus
            // runs, because it reads them to decide between a first assignment and keeping the old
            // focus.
            self->isAllWindowsExpanded = false;
            self->hasAssignedInitialWindowFocus = false;
            self->restoresWindowFocusAfterReload = false;
            self->focusedWindowID = std::nullopt;
            self->reconcileWindowFocus(allWindows());
        })
        .onChange(appOpenAction(), [self, allWindows] {
            // A launch card that appears should take focus, and one that goes away must give it
            // up, so the choice is made again. Unlike a change of tile, this leaves the stack
            // expanded if it was.
            self->hasAssignedInitialWindowFocus = false;
            self->restoresWindowFocusAfterReload = false;
            self->reconcileWindowFocus(allWindows());
        })
        .onChange(canOpenNewWindow(), [self, allWindows] { self->reconcileWindowFocus(allWindows()); })
        .onChange(shelfStatusText(), [](const std::string&, const std::string& now) { announce(now); })
        .onDisappear([self] {
            // Drops the subscription, which is made anew on the next appearance. The empty width
            // that follows withdraws the one reported while the pane was shown.
            self->activationObserver = nullptr;
            if (self->onFittedPaneWidthChange) self->onFittedPaneWidthChange(std::nullopt);
        })
        .transaction([reduceMotion](ui::Transaction& t) {
            // With reduced motion, animations are taken out of the pane's transactions here,
            // including those started by code that does not check the setting itself.
            if (!reduceMotion) return;
            t.animation = std::nullopt;
            t.disablesAnimations = true;
        })
        .onExitCommand([self] {
            if (self->onDismiss) self->onDismiss();
        })
        .observe(*service)
        .observe(icons());
}

}
