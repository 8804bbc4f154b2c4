// The shelf beside an edge dock: its root with the island's environment, the shell growing out of the edge,
// the header, the list of windows or a message, and the shelf's keyboard focus.
#include "Tarnwick/WindowShelf/EdgeDockWindowShelfView.hpp"

#include <algorithm>

#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelf.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelfSurface.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCard.hpp"
#include "Tarnwick/WindowShelf/WindowShelfDeckItems.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Tarnwick/WindowShelf/WindowShelfSurfaces.hpp"
#include "UI/Controls.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

ui::Alignment edgeShelfAlignment(AppDockEdge edge) {
    switch (edge) {
    case AppDockEdge::left: return ui::Alignment::leading;
    case AppDockEdge::right: return ui::Alignment::trailing;
    case AppDockEdge::bottom: break;
    }
    return ui::Alignment::bottom;
}

std::optional<ui::Animation> edgeShelfCurve(bool reduceMotion) {
    return reduceMotion ? std::nullopt : std::optional(windowShelfTimingCurve());
}

}

const std::string& EdgeDockWindowShelfView::bundleIdentifier() const { return presentation->bundleIdentifier; }

std::vector<WindowShelfItem> EdgeDockWindowShelfView::ownWindows() const {
    std::vector<WindowShelfItem> out;
    for (const auto& w : service->windows.get())
        if (w.bundleIdentifier == bundleIdentifier()) out.push_back(w);
    return out;
}

std::vector<WindowShelfItem> EdgeDockWindowShelfView::otherWindows() const {
    std::vector<WindowShelfItem> out;
    for (const auto& w : service->windows.get())
        if (w.bundleIdentifier != bundleIdentifier()) out.push_back(w);
    return out;
}

bool EdgeDockWindowShelfView::showsNewWindow() const {
    const auto& b = bundleIdentifier();
    const bool live = !service->sampleWindows.get() || service->sampleLiveBundleIdentifiers.contains(b);
    return live && service->selectedBundleIdentifier.get() == b && !service->appOpenAction(b);
}

std::vector<std::string> EdgeDockWindowShelfView::focusOrder() const {
    std::vector<std::string> ids;
    const auto& b = bundleIdentifier();
    if (service->appOpenAction(b)) ids.push_back(launchFocusID());
    for (const auto& w : ownWindows()) ids.push_back(w.id);
    if (showsNewWindow() && service->canOpenNewWindow(b)) ids.push_back(newWindowFocusID());
    const auto others = otherWindows();
    if (!others.empty()) {
        if (presentation->isAllWindowsExpanded.get())
            for (const auto& w : others) ids.push_back(w.id);
        else ids.push_back(allWindowsFocusID());
    }
    return ids;
}

std::map<std::string, Tile> EdgeDockWindowShelfView::tilesByBundleIdentifier() const {
    std::map<std::string, Tile> out;
    std::vector<Tile> tiles { presentation->tile };
    if (model) {
        const auto dock = model->appsDockTiles();
        tiles.insert(tiles.end(), dock.begin(), dock.end());
    }
    for (const auto& t : tiles)
        if (t.action.kind == TileAction::Kind::openApp) out.emplace(t.action.payload, t);  // the first wins
    return out;
}

std::optional<std::string> EdgeDockWindowShelfView::currentWindowID() const {
    auto all = ownWindows();
    const auto others = otherWindows();
    all.insert(all.end(), others.begin(), others.end());
    return service->currentWindowID(all);
}

double EdgeDockWindowShelfView::shellLength() const {
    const auto list = EdgeDockWindowShelfLayout::items(bundleIdentifier(), *service, presentation->isAllWindowsExpanded.get(), isVertical());
    return EdgeDockWindowShelfLayout::shellLength(EdgeDockWindowShelfLayout::contentLength(list, isVertical()), presentation->maximumLength, edge);
}

bool EdgeDockWindowShelfView::showsList() const {
    if (service->selectedBundleIdentifier.get() != bundleIdentifier() || service->loadState.get() != WindowShelfLoadState::ready) return false;
    const auto list = EdgeDockWindowShelfLayout::items(bundleIdentifier(), *service, presentation->isAllWindowsExpanded.get(), isVertical());
    return std::none_of(list.begin(), list.end(), [](const auto& i) { return i.kind == EdgeDockWindowShelfLayout::Item::Kind::message; });
}

EdgeDockWindowShelfMessage EdgeDockWindowShelfView::message() const {
    const std::string& b = bundleIdentifier();
    const std::string& label = presentation->tile.label;
    const auto service = this->service;
    const auto openApp = actions.openApp;
    const auto finding = EdgeDockWindowShelfMessage { "rectangle.3.group", "Finding windows…", "", std::nullopt, nullptr };
    if (service->selectedBundleIdentifier.get() != b) return finding;
    const auto notRunning = EdgeDockWindowShelfMessage { "app.dashed", label + " isn’t running", "Launch it to create a window.", "Launch App", openApp };
    switch (service->loadState.get()) {
    case WindowShelfLoadState::idle:
    case WindowShelfLoadState::loading:
    case WindowShelfLoadState::ready: return finding;
    case WindowShelfLoadState::needsAccessibility:
        return { "hand.raised.fill", "Allow Accessibility", "Tarnwick uses it only to list and raise the window you choose.", "Allow Accessibility",
                 [service, b] { service->requestAccessibility(b); } };
    case WindowShelfLoadState::appNotRunning: return notRunning;
    case WindowShelfLoadState::noWindows: {
        const auto open = service->appOpenAction(b);
        if (open == WindowShelfAppOpenAction::launch) return notRunning;
        if (open == WindowShelfAppOpenAction::reopen)
            return { "macwindow", "No open windows", "Open " + label + " to return to the app.", "Open App", openApp };
        const bool canOpen = service->canOpenNewWindow(b);
        return { "macwindow", "No open windows", service->message.get().value_or("No standard windows are available across your open apps."),
                 canOpen ? std::optional<std::string>("New Window") : std::nullopt, [service, b] { service->openNewWindow(b); } };
    }
    case WindowShelfLoadState::unavailable:
        return { "arrow.clockwise.circle.fill", "Windows couldn’t be read", "The app may be busy. Try again in a moment.", "Try Again",
                 [service, b] { service->loadWindows(b); } };
    }
    return finding;
}

void EdgeDockWindowShelfView::repairFocus() const {
    const auto order = focusOrder();
    const auto focused = focusedID.get();
    if (focused && std::find(order.begin(), order.end(), *focused) != order.end()) return;
    if (service->appOpenAction(bundleIdentifier())) {
        focusedID = launchFocusID();
        return;
    }
    const auto own = ownWindows();
    const auto main = std::find_if(own.begin(), own.end(), [](const WindowShelfItem& w) { return w.isMain; });
    if (main != own.end()) focusedID = main->id;
    else if (!own.empty()) focusedID = own.front().id;
    else if (!order.empty()) focusedID = order.front();
    else focusedID = std::nullopt;
}

void EdgeDockWindowShelfView::moveFocus(Move direction, const ui::ScrollViewProxy* proxy, bool reduceMotion) const {
    const bool vertical = isVertical();
    int step = 0;
    switch (direction) {
    case Move::up: step = vertical ? -1 : 0; break;
    case Move::down: step = vertical ? 1 : 0; break;
    case Move::left: step = vertical ? 0 : -1; break;
    case Move::right: step = vertical ? 0 : 1; break;
    }
    const auto order = focusOrder();
    if (step == 0 || order.empty()) return;
    const auto at = focusedID.get() ? std::find(order.begin(), order.end(), *focusedID.get()) : order.end();
    const int count = int(order.size());
    const int start = at != order.end() ? int(at - order.begin()) : (step > 0 ? -1 : count);
    const int index = std::clamp(start + step, 0, count - 1);
    focusedID = order[std::size_t(index)];
    if (!proxy) return;
    const std::string target = order[std::size_t(index)];
    if (reduceMotion) proxy->scrollTo(target);
    else ui::withAnimation(windowShelfEaseOut(), [&] { proxy->scrollTo(target); });
}

void EdgeDockWindowShelfView::expandAllWindows(bool reduceMotion) const {
    const bool stackHadFocus = focusedID.get() == allWindowsFocusID();
    if (reduceMotion) presentation->isAllWindowsExpanded = true;
    else ui::withAnimation(windowShelfTimingCurve(), [&] { presentation->isAllWindowsExpanded = true; });
    if (!stackHadFocus) return;
    const auto others = otherWindows();
    if (others.empty()) focusedID = std::nullopt;
    else focusedID = others.front().id;
}

ui::View EdgeDockWindowShelfView::windowCard(const WindowShelfItem& window, int displayIndex, int total, const std::optional<std::string>& current) const {
    const auto tiles = tilesByBundleIdentifier();
    const auto tile = tiles.find(window.bundleIdentifier);
    const auto& thumbs = service->thumbnails.get();
    const auto thumb = thumbs.find(window.id);
    const auto service = this->service;
    const auto chose = actions.chose;
    return ui::View(WindowShelfCard {
                        .window = window,
                        .displayIndex = displayIndex,
                        .totalCount = total,
                        .tile = tile == tiles.end() ? std::nullopt : std::optional(tile->second),
                        .applicationIcon = AppIconCache::shared().runningApplicationIcon(window.bundleIdentifier, window.processIdentifier, window.launchDate),
                        .thumbnail = thumb == thumbs.end() ? std::nullopt : std::optional(thumb->second),
                        .isCurrent = current == window.id,
                        .isActivating = service->activatingWindowID.get() == window.id,
                        .isClosing = service->closingWindowID.get() == window.id,
                        .isInteractionDisabled = service->isActionInFlight(),
                        .cardWidth = EdgeDockWindowShelfLayout::cardWidth(window, isVertical()),
                        .focus = focusedID.binding(),
                        .onActivate = [service, chose, window] {
                            // The dock hears of the choice at once; the raise reports through the service.
                            service->activate(window, nullptr);
                            if (chose) chose();
                        },
                        .onClose = [service, window] { service->close(window); },
                    })
        .transition(ui::AnyTransition::opacity())
        .id(window.id)
        .accessibilityIdentifier(window.id);
}

ui::View EdgeDockWindowShelfView::header(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto service = this->service;
    const std::string b = bundleIdentifier();
    const std::string label = presentation->tile.label;
    return ui::View(ui::HStack(ui::VerticalAlignment::center, 5 * f,
                               { ui::View(IslandHeaderNavigationButton { "chevron.left", "Back to the dock", actions.back }),
                                 ui::View(IslandHeaderTitle { label }), ui::Spacer(10 * f),
                                 ui::View(ui::Button(ui::Text(ui::verbatim, "Quit App"), [service, b] { service->quitApplication(b); }))
                                     .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle())
                                     .fixedSize(true, true)
                                     .disabled(!service->canQuitApplication(b))
                                     .help("Quit " + label)
                                     .accessibilityLabel("Quit " + label) }))
        .padding(ui::Edge::horizontal, -5 * f)
        .frame(ui::height(30 * f));
}

ui::View EdgeDockWindowShelfView::list(const ui::ScrollViewProxy& proxy, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const bool vertical = isVertical();
    const auto self = sharedSelf();
    const std::string& b = bundleIdentifier();
    const auto own = ownWindows();
    const auto others = otherWindows();
    const auto open = service->appOpenAction(b);
    const bool newWindow = showsNewWindow();
    const bool inFlight = service->isActionInFlight();
    const auto current = currentWindowID();
    const auto focus = focusedID.binding();
    const int total = int(own.size() + others.size());
    const bool expanded = presentation->isAllWindowsExpanded.get();

    ui::Views items;
    if (open)
        items.push_back(ui::View(WindowShelfLaunchAppCard { .tile = presentation->tile,
                                                            .openAction = *open,
                                                            .isPinned = false,
                                                            .isMuted = model && model->isMuted.get(),
                                                            .isInteractionDisabled = inFlight,
                                                            .focus = focus,
                                                            .focusID = launchFocusID(),
                                                            .onLaunch = actions.openApp })
                            .id(launchFocusID())
                            .accessibilityIdentifier(launchFocusID()));
    int index = 0;
    for (const auto& w : own) items.push_back(windowCard(w, ++index, total, current));
    if (newWindow) {
        const auto service = this->service;
        const std::string help = WindowShelfNewWindowButton::availabilityHelp(service->newWindowAvailability.get());
        const auto press = [service, b] { service->openNewWindow(b); };
        const std::string label = presentation->tile.label;
        ui::View button;
        if (!vertical) {
            button = WindowShelfNewWindowButton { .appName = label, .help = help, .isOpening = service->isOpeningNewWindow.get(), .action = press };
        } else {
            ui::View face = service->isOpeningNewWindow.get() ? ui::View(ui::ProgressView {}).scaleEffect(f)
                                                              : ui::View(ui::Image::system("plus")).font(ui::Font::system(16 * f, ui::Weight::medium));
            button = ui::View(ui::Button(face.frame(ui::size(32 * f, 22 * f)), press))
                         .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle())
                         .help(help == "New Window" ? "New window in " + label : help)
                         .accessibilityLabel("New window in " + label)
                         .frame(ui::size(200 * f, 32 * f));
        }
        const std::string id = newWindowFocusID();
        items.push_back(std::move(button)
                            .disabled(!service->canOpenNewWindow(b))
                            .focusable([focus, id] { return focus.get() == id; },
                                       [focus, id](bool on) {
                                           if (on) focus.set(id);
                                           else if (focus.get() == id) focus.set(std::nullopt);
                                       })
                            .id(id)
                            .accessibilityIdentifier(id));
    }
    if (!others.empty() && (open || !own.empty() || newWindow)) {
        if (!vertical) items.push_back(ui::View(WindowShelfGroupDivider {}));
        else
            items.push_back(ui::View(ui::Rectangle().fill(ui::primary.opacity(0.14)))
                                .frame(ui::size(160 * f, 0.75 * f))
                                .frame(ui::size(200 * f, 1 * f))
                                .allowsHitTesting(false)
                                .accessibilityHidden());
    }
    if (!others.empty()) {
        if (expanded)
            for (const auto& w : others) items.push_back(windowCard(w, ++index, total, current));
        else
            items.push_back(ui::View(WindowShelfAllWindowsStack { .windows = others,
                                                                  .totalWindowCount = total,
                                                                  .tilesByBundleIdentifier = tilesByBundleIdentifier(),
                                                                  .thumbnails = service->thumbnails.get(),
                                                                  .isInteractionDisabled = inFlight,
                                                                  .focus = focus,
                                                                  .focusID = allWindowsFocusID(),
                                                                  .onExpand = [self, reduceMotion] { self->expandAllWindows(reduceMotion); } })
                                .transition(ui::AnyTransition::opacity())
                                .id(allWindowsFocusID())
                                .accessibilityIdentifier(allWindowsFocusID()));
    }

    ui::View stack = vertical ? ui::View(ui::VStack(ui::HorizontalAlignment::center, 14 * f, std::move(items)))
                              : ui::View(ui::HStack(ui::VerticalAlignment::top, 14 * f, std::move(items)));
    stack = std::move(stack)
                .padding(vertical ? ui::Edge::vertical : ui::Edge::horizontal, 1 * f)
                .padding(14 * f)
                .animation(edgeShelfCurve(reduceMotion), focusOrder());
    const auto ends = scrollEnds.get();
    const auto fade = [vertical](bool open, bool leading) {
        const ui::Color edgeColor = ui::Color::black.opacity(open ? 0 : 1);
        const auto colors = leading ? std::vector<ui::Color> { edgeColor, ui::Color::black } : std::vector<ui::Color> { ui::Color::black, edgeColor };
        return ui::View(ui::LinearGradient { ui::Gradient::colors(colors), vertical ? ui::UnitPoint::top() : ui::UnitPoint::leading(),
                                             vertical ? ui::UnitPoint::bottom() : ui::UnitPoint::trailing() });
    };
    const ui::FrameSpec fadeLength = vertical ? ui::height(28 * f) : ui::width(28 * f);
    ui::Views maskParts { fade(ends.leading, true).frame(fadeLength), ui::Rectangle().fill(ui::Color::black), fade(ends.trailing, false).frame(fadeLength) };
    ui::View mask = vertical ? ui::View(ui::VStack(0, std::move(maskParts))) : ui::View(ui::HStack(ui::VerticalAlignment::center, 0, std::move(maskParts)));
    mask = std::move(mask).animation(reduceMotion ? std::nullopt : std::optional(windowShelfEaseOut()), ends);
    const auto stored = scrollEnds.binding();
    const AppDockEdge at = edge;
    ui::View scroll = ui::ScrollView { .axes = vertical ? ui::ScrollAxes::vertical : ui::ScrollAxes::horizontal,
                                       .content = std::move(stack),
                                       .showsIndicators = false,
                                       .onScrollGeometryChange = [stored, at](const ui::ScrollGeometry& geometry) {
                                           const EdgeDockWindowShelfScrollEnds now(geometry, at);
                                           if (stored.get() != now) stored.set(now);
                                       } };
    if (!vertical) scroll = std::move(scroll).background(ui::View(HorizontalMouseWheelBridge { true, false, true, nullptr }.host()));
    const auto proxyCopy = std::make_shared<ui::ScrollViewProxy>(proxy);
    return std::move(scroll)
        .mask(std::move(mask))
        .padding(-14 * f)
        .onKeyPress([self, proxyCopy, reduceMotion](const ui::KeyPress& key) {
            if (key.phase == ui::KeyPress::Phase::up) return ui::KeyPressResult::ignored;
            using M = EdgeDockWindowShelfView::Move;
            std::optional<M> move;
            if (key.keyCode == ui::keyCode::upArrow) move = M::up;
            else if (key.keyCode == ui::keyCode::downArrow) move = M::down;
            else if (key.keyCode == ui::keyCode::leftArrow) move = M::left;
            else if (key.keyCode == ui::keyCode::rightArrow) move = M::right;
            if (!move) return ui::KeyPressResult::ignored;
            self->moveFocus(*move, proxyCopy.get(), reduceMotion);
            return ui::KeyPressResult::handled;
        });
}

ui::View EdgeDockWindowShelfView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const bool vertical = isVertical();
    const auto self = sharedSelf();
    const double L = shellLength();
    const double D = EdgeDockWindowShelf::shelfDepth(edge);
    const bool open = presentation->isOpen.get();
    const double d = open ? D : 0;
    const auto alignment = edgeShelfAlignment(edge);
    (void)activationGeneration.get();  // read, so an activation marks the current window anew

    ui::View bodyContent;
    if (showsList())
        bodyContent = ui::View(ui::ScrollViewReader { .content = [self, env](const ui::ScrollViewProxy& proxy) { return self->list(proxy, env); } });
    else bodyContent = message();
    ui::View content;
    if (vertical) {
        content = ui::View(ui::VStack(0, { header(env), std::move(bodyContent).frame(ui::size(200 * f, std::max(L - 152, 0.0) * f)).padding(ui::Edge::top, 10 * f) }))
                      .padding(EdgeInsets { 54 * f, 18 * f, 58 * f, 18 * f });
    } else {
        content = ui::View(ui::VStack(0, { header(env), std::move(bodyContent)
                                                            .padding(ui::Edge::vertical, 6 * f)
                                                            .frame(ui::size(std::max(L - 124, 0.0) * f, 204 * f))
                                                            .padding(ui::Edge::top, 10 * f) }))
                      .padding(EdgeInsets { 10 * f, 62 * f, 14 * f, 62 * f });
    }
    const double slide = (D - d) * f;
    const double background = model ? model->islandBackgroundOpacity() : 1;
    // A shell folded into the edge draws nothing (not even its shadows' hairline).
    ui::View surface = d > 0 ? ui::View(EdgeDockWindowShelfSurface { edge, background }) : ui::View(ui::Color::clear);
    surface = std::move(surface).frame(vertical ? ui::size(d * f, L * f) : ui::size(L * f, d * f));
    content = std::move(content)
                  .frame(vertical ? ui::size(D * f, L * f) : ui::size(L * f, D * f))
                  .offset(edge == AppDockEdge::left ? -slide : edge == AppDockEdge::right ? slide : 0, edge == AppDockEdge::bottom ? slide : 0)
                  .opacity(open ? 1 : 0)
                  .allowsHitTesting(open);
    std::vector<std::string> windowIDs;
    for (const auto& w : service->windows.get()) windowIDs.push_back(w.id);
    const auto presentation = this->presentation;
    return ui::View(ui::ZStack(alignment, { std::move(surface), std::move(content) }))
        .frame(vertical ? ui::size(D * f, L * f) : ui::size(L * f, D * f), alignment)
        .animation(edgeShelfCurve(reduceMotion), L)
        .onChange(L, [presentation](const double&, const double& now) { presentation->shellLength = now; })
        .onChange(windowIDs, [self] { self->repairFocus(); })
        .onAppear([self, presentation, L] {
            presentation->shellLength = L;
            self->repairFocus();
            auto* workspace = platform::workspace();
            if (!workspace) return;
            const auto generation = self->activationGeneration;
            self->activationObserver = std::make_shared<Cancellable>(
                workspace->didActivateApplication.connect([generation](const platform::RunningApplicationRef&) { generation.set(generation.get() + 1); }));
        })
        .onDisappear([self] { self->activationObserver = nullptr; })
        .onExitCommand([back = actions.back] {
            if (back) back();
        })
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Windows for " + presentation->tile.label)
        .observe(*service)
        .observe(*presentation)
        .observe(AppIconCache::shared());
}

ui::View EdgeDockWindowShelfHost::body(const ui::Environment& env) const {
    std::optional<ui::ColorScheme> scheme;
    IslandSurfaceSettings settings;
    if (model) {
        using P = IslandViewModel::AppearancePreference;
        const auto preference = model->appearancePreference.get();
        if (preference == P::light) scheme = ui::ColorScheme::light;
        else if (preference == P::dark) scheme = ui::ColorScheme::dark;
        settings = model->surfacePreferences.get().settingsForMode(model->prefersDarkAppearance());
    }
    ui::View shelf = ui::View(EdgeDockWindowShelfView { .edge = edge, .presentation = presentation, .service = service, .model = model, .actions = actions })
                         .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), edgeShelfAlignment(edge))
                         .environment<IslandLayoutScaleKey>(scale)
                         .environment<IslandSurfaceSettingsKey>(settings)
                         .environment<GlassEffectEnabledEnvironmentKey>(settings.glassEffectEnabled)
                         .environment<DockSurfaceAdaptiveOpacityKey>(settings.adaptiveOpacityEnabled ? adaptiveOpacity : DockSurfaceAdaptiveOpacityKey::Value {});
    if (scheme) shelf = std::move(shelf).colorScheme(*scheme);
    (void)env;
    return shelf;
}

}
