// The pane's deck: the launch card, the app's cards, New Window, the divider and every other app's windows
// in one sideways scrolling row, with fading edges where more lies beyond.
#include "Foundation/Task.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCard.hpp"
#include "Tarnwick/WindowShelf/WindowShelfDeckItems.hpp"
#include "Tarnwick/WindowShelf/WindowShelfView.hpp"
#include "UI/UI.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

namespace {

// Edges measured while the row still animates would flicker: they count once the row has rested.
Task<> settleShelfGeometry(ui::Binding<std::optional<WindowShelfGeometryContext>> settled, WindowShelfGeometryContext context) {
    // Under reduce motion the row is not animated, so there is nothing to wait for and the context
    // settles at once.
    if (!context.reduceMotion) {
        const bool slept = co_await sleep(windowShelfTimingCurveDuration);
        // An interrupted sleep leaves the binding as it was.
        if (!slept) co_return;
    }
    // Also covers the path without a sleep: a cancelled task must not mark an outdated context as
    // settled.
    if (currentTaskIsCancelled()) co_return;
    settled.set(std::move(context));
}

}

// Builds one card for either group of windows. The caller supplies the position, counted from 1,
// and the current window's id; everything else is read from the service and the view at this
// moment.
ui::View WindowShelfView::windowCard(const WindowShelfItem& window, int displayIndex, const std::optional<std::string>& current,
                                     const ui::Environment& env) const {
    (void)env;
    const auto tiles = tilesByBundleIdentifier();
    // A window whose application has no tile, or which has no picture yet, still gets a card; the
    // lookups below pass an empty optional in that case.
    const auto tileFor = tiles.find(window.bundleIdentifier);
    const auto& thumbs = service->thumbnails.get();
    const auto thumb = thumbs.find(window.id);
    // The callbacks are copied so that the card's closures do not depend on this view, and are
    // tested when clicked because either may be empty.
    const auto activate = onActivate;
    const auto close = onClose;
    // The total counts both groups even while the others are collapsed into a stack. An empty
    // current id equals no window id, so then no card is marked current.
    return ui::View(WindowShelfCard {
        .window = window,
        .displayIndex = displayIndex,
        .totalCount = int(selectedAppWindows().size() + otherAppWindows().size()),
        .tile = tileFor == tiles.end() ? std::nullopt : std::optional(tileFor->second),
        .applicationIcon = icons().runningApplicationIcon(window.bundleIdentifier, window.processIdentifier, window.launchDate),
        .thumbnail = thumb == thumbs.end() ? std::nullopt : std::optional(thumb->second),
        .isCurrent = current == window.id,
        .isActivating = service->activatingWindowID.get() == window.id,
        .isClosing = service->closingWindowID.get() == window.id,
        .isInteractionDisabled = service->isActionInFlight(),
        .cardWidth = windowCardWidth(window),
        .focus = focusedWindowID.binding(),
        .onActivate = [activate, window] {
            // The closure keeps the window by value, so a click acts on the item this card was
            // built from even if the list has changed since.
            if (activate) activate(window);
        },
        .onClose = [close, window] {
            if (close) close(window);
        },
    });
}

// Builds the mask for the deck: black keeps what lies under it and transparent hides it.
ui::View WindowShelfView::edgeFadeMask(const WindowShelfScrollEdges& edges, double f) const {
    const auto fade = [](bool overflow, bool leading) {
        // Without overflow both ends of the gradient are black, so that strip hides nothing. With
        // overflow the outer end is transparent and the cards fade out towards it.
        const ui::Color edge = ui::Color::black.opacity(overflow ? 0 : 1);
        return ui::View(ui::LinearGradient { ui::Gradient::colors(leading ? std::vector<ui::Color> { edge, ui::Color::black }
                                                                          : std::vector<ui::Color> { ui::Color::black, edge }),
                                             ui::UnitPoint::leading(), ui::UnitPoint::trailing() });
    };
    // Two 40 point strips flank a solid middle. On a side that overflows the mask is inset by 12
    // points; on one that does not, 12 - 16 = -4 pushes it 4 points outwards. The negative top and
    // bottom padding likewise keeps what is drawn just outside the row visible.
    return ui::HStack(ui::VerticalAlignment::center, 0,
                      { fade(edges.hasLeadingOverflow, true).frame(ui::width(scaled(40, f))), ui::Rectangle().fill(ui::Color::black),
                        fade(edges.hasTrailingOverflow, false).frame(ui::width(scaled(40, f))) })
        .padding(ui::Edge::horizontal, scaled(12, f))
        .padding(ui::Edge::leading, edges.hasLeadingOverflow ? 0 : -scaled(16, f))
        .padding(ui::Edge::trailing, edges.hasTrailingOverflow ? 0 : -scaled(16, f))
        .padding(ui::Edge::top, -scaled(4, f))
        .padding(ui::Edge::bottom, -scaled(6, f));
}

// Takes its values first, collects the items in display order, then wraps the row in the scroll
// view, mask, key handling and settling task. Each item except the divider has one string as both
// its id and its accessibility identifier; for the launch card, New Window and the stack it is
// also the focus id.
ui::View WindowShelfView::windowDeck(const ui::ScrollViewProxy& proxy, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    // The expand and key handlers run after this call has returned, so they hold this handle
    // instead of `this`.
    const auto self = sharedSelf();
    const auto mine = selectedAppWindows();
    const auto others = otherAppWindows();
    const auto open = appOpenAction();
    const bool newWindow = showsNewWindowButton();
    const auto current = currentWindowID();
    const auto app = bundleIdentifier();
    const bool inFlight = service->isActionInFlight();
    const auto focus = focusedWindowID.binding();

    ui::Views items;
    if (open)
        items.push_back(ui::View(WindowShelfLaunchAppCard { .tile = tile,
                                                            .openAction = *open,
                                                            .isPinned = isPinned,
                                                            .isMuted = isMuted,
                                                            .isInteractionDisabled = inFlight,
                                                            .focus = focus,
                                                            .focusID = launchAppFocusID(),
                                                            .onLaunch = onOpenApp })
                            .id(launchAppFocusID())
                            .accessibilityIdentifier(launchAppFocusID()));
    // Runs on across both groups and skips the launch card and New Window. With two windows of the
    // app and three others, the cards are numbered 1 to 2 and 3 to 5.
    int index = 0;
    for (const auto& w : mine)
        items.push_back(windowCard(w, ++index, current, env).transition(ui::AnyTransition::opacity()).id(w.id).accessibilityIdentifier(w.id));
    if (newWindow) {
        // Shadows the member so that the button's action captures the service itself, not this
        // view.
        const auto service = this->service;
        items.push_back(ui::View(WindowShelfNewWindowButton { .appName = tile.label,
                                                              .help = WindowShelfNewWindowButton::availabilityHelp(service->newWindowAvailability.get()),
                                                              .isOpening = service->isOpeningNewWindow.get(),
                                                              .action = [service, app] {
                                                                  // Without a selected application a press does
                                                                  // nothing.
                                                                  if (app) service->openNewWindow(*app);
                                                              } })
                            .disabled(!canOpenNewWindow())
                            .focusable([focus, id = newWindowFocusID()] { return focus.get() == id; },
                                       [focus, id = newWindowFocusID()](bool on) {
                                           // Losing focus clears the binding only while it still
                                           // names this button. If focus has already moved to a
                                           // card, clearing it would wipe out the new target.
                                           if (on) focus.set(id);
                                           else if (focus.get() == id) focus.set(std::nullopt);
                                       })
                            .id(newWindowFocusID())
                            .accessibilityIdentifier(newWindowFocusID()));
    }
    // The divider needs something on both sides, so it is left out when the other apps' windows
    // are alone in the row.
    if (!others.empty() && (open || !mine.empty() || newWindow)) items.push_back(ui::View(WindowShelfGroupDivider {}));
    // Other apps' windows appear either as one stack or, once expanded, as separate cards, never
    // both.
    if (!others.empty() && !isAllWindowsExpanded.get()) {
        // The stack is given only the others' windows, but its total includes the selected app's:
        // two and three make 5.
        items.push_back(ui::View(WindowShelfAllWindowsStack { .windows = others,
                                                              .totalWindowCount = int(mine.size() + others.size()),
                                                              .tilesByBundleIdentifier = tilesByBundleIdentifier(),
                                                              .thumbnails = service->thumbnails.get(),
                                                              .isInteractionDisabled = inFlight,
                                                              .focus = focus,
                                                              .focusID = allWindowsStackFocusID(),
                                                              .onExpand = [self, reduceMotion] { self->expandAllWindows(reduceMotion); },
                                                              .iconCache = iconCache })
                            .transition(ui::AnyTransition::scale(0.97).combined(ui::AnyTransition::opacity()))
                            .id(allWindowsStackFocusID())
                            .accessibilityIdentifier(allWindowsStackFocusID()));
    } else if (!others.empty()) {
        // Expanded cards slide in by 8 points while fading; reduce motion keeps only the fade.
        const auto moved = reduceMotion ? ui::AnyTransition::opacity() : ui::AnyTransition::offset(scaled(8, f), 0).combined(ui::AnyTransition::opacity());
        for (const auto& w : others) items.push_back(windowCard(w, ++index, current, env).transition(moved).id(w.id).accessibilityIdentifier(w.id));
    }

    // The row's animation is keyed to these ids, so windows coming, going or changing places
    // animate, while a new thumbnail alone does not.
    const auto ids = visibleWindowIDs();
    // The mask and the hint use these edges, not the raw ones that the scroll callback stores.
    const auto edges = effectiveScrollEdges(reduceMotion);
    const auto context = geometryContext(reduceMotion);
    // The 12 point insets give the cards' shadows room inside the scroll view. Negative padding
    // further down takes the top and side insets back, so the cards keep their place.
    const ui::View row = ui::HStack(ui::VerticalAlignment::top, scaled(14, f), std::move(items))
                             .animation(reduceMotion ? std::nullopt : std::optional(windowShelfTimingCurve()), ids)
                             .padding(ui::Edge::horizontal, scaled(1, f))
                             .padding(EdgeInsets { scaled(12, f), scaled(12, f), 0, scaled(12, f) });
    // Bindings, not state copies: a child view copying these closures would bind copied state as its own.
    const auto storedEdges = scrollEdges.binding();
    const auto settled = settledGeometryContext.binding();
    const std::string hint = edges.hasLeadingOverflow || edges.hasTrailingOverflow ? "Scroll horizontally to see more windows" : "Choose a window";
    // Two windows for Notes and three others read "5 windows, 2 for Notes followed by 3 from other
    // apps".
    const std::string label = std::to_string(mine.size() + others.size()) + " windows, " + std::to_string(mine.size()) + " for " + tile.label +
                              " followed by " + std::to_string(others.size()) + " from other apps";
    // The proxy arrives by reference, but the key handler may run long after this call. The shared
    // copy lives as long as the handler, which keeps the raw pointer passed on below valid.
    const auto proxyCopy = std::make_shared<ui::ScrollViewProxy>(proxy);
    const auto mask = edgeFadeMask(edges, f).animation(reduceMotion ? std::nullopt : std::optional(windowShelfHoverAnimation()), edges);
    // A row narrower than the deck sits in its middle.
    return ui::View(ui::GeometryReader([row, storedEdges, mask, f](const ui::GeometryProxy& g) {
               // The scroll view is widened by 12 points on each side, so the row's minimum width
               // adds 24: in a 500 point deck it is 524, filling the widened view exactly.
               return ui::View(ui::ScrollView { .axes = ui::ScrollAxes::horizontal,
                                                .content = row.frame(ui::minWidth(g.size().width + scaled(24, f))),
                                                .showsIndicators = false,
                                                .clipsContent = false,
                                                .onScrollGeometryChange = [storedEdges](const ui::ScrollGeometry& geometry) {
                                                    const auto now = WindowShelfView::scrollEdgesFrom(geometry);
                                                    // Scrolling reports geometry again and again while
                                                    // the edges seldom change; storing only differences
                                                    // avoids needless updates of the view.
                                                    if (storedEdges.get() != now) storedEdges.set(now);
                                                } })
                   .background(ui::View(HorizontalMouseWheelBridge { true, false, true, nullptr }.host()))
                   .mask(mask)
                   .padding(EdgeInsets { 0, -scaled(12, f), 0, -scaled(12, f) });
           }))
        .padding(ui::Edge::top, -scaled(12, f))
        .onKeyPress([self, proxyCopy, reduceMotion](const ui::KeyPress& key) {
            // Handling the release as well would move the focus twice for one press.
            if (key.phase == ui::KeyPress::Phase::up) return ui::KeyPressResult::ignored;
            // Other keys are reported as ignored, so they remain available to other handlers.
            if (key.keyCode != ui::keyCode::leftArrow && key.keyCode != ui::keyCode::rightArrow) return ui::KeyPressResult::ignored;
            self->moveWindowFocus(key.keyCode == ui::keyCode::leftArrow ? -1 : 1, proxyCopy.get(), reduceMotion);
            return ui::KeyPressResult::handled;
        })
        .accessibilityLabel(label)
        .accessibilityHint(hint)
        .task(context, [settled, context] { return settleShelfGeometry(settled, context); })
        .id("merged-" + app.value_or("unknown"))
        .transition(windowShelfFadeTransition(reduceMotion));
}

}
