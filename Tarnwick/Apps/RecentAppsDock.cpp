/*
 * Lays out and draws a row or column of application tiles that swell near the pointer and carry
 * window counts. The body computes one set of unscaled sizes with metrics(), hands it to the rail,
 * and the rail calls back into tileCell for its tiles; the layout factor f is applied only when
 * frames and offsets are set. Pointer place, hover amount, pressed and hovered tile live in shared
 * view state, written by the hover, press and drag handlers and read when the cells are drawn. A
 * task keyed on the shown applications asks for fresh window counts.
 */
#include "Tarnwick/Apps/RecentAppsDock.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "Foundation/Task.hpp"
#include "Tarnwick/Apps/RecentAppsDockContainer.hpp"
#include "Tarnwick/Apps/RecentAppsRail.hpp"
#include "Tarnwick/EdgeDock/DetachedDockActivityState.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Intents/IslandTileEntity.hpp"
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "UI/Controls.hpp"
#include "UI/Transaction.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

namespace {
// Rounds a quotient up, for a not negative and b positive: 7 over 5 gives (7 + 4) / 5 = 2.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }
// 1.14 − 1 as the floating-point sum gives it.
constexpr double dockGrowth = RecentAppsDock::magnification - 1;
// Stands for a pointer that doesn't affect a tile: divided by a radius of at least 1 it is still
// huge, so 1 − d / radius clamps to 0.
constexpr double dockFarAway = std::numeric_limits<double>::max();
}

// Finds the rows needed at five to a row, then spreads the items over those rows: 6 items need 2
// rows and so get 3 columns, not 5 and 1. No items still count as one column, which keeps later
// divisions by the result valid.
int RecentAppsDock::columnCount(int items) {
    if (items <= 0) return 1;
    const int rows = ceilDiv(items, 5);
    return ceilDiv(items, rows);
}

Size RecentAppsDock::gridSize(int items, bool xcodeContextChoices) {
    const int columns = columnCount(items);
    // An empty grid keeps the height of one row, 64 + 24 = 88. Seven items make 4 columns and 2
    // rows, 2 × 64 + 8 + 24 = 160.
    const int rows = std::max(1, items > 0 ? ceilDiv(items, columns) : 0);
    return { 360, rows * 64.0 + (rows - 1) * 8.0 + 24 + (xcodeContextChoices ? 53.2 : 0) };
}

// The steps build on each other: the tile height gives the scale, the scale gives the cell and
// spacing, and those give the fixed prefix. Moving one up would read a default still standing in
// m.
RecentAppsDock::Metrics RecentAppsDock::metrics() const {
    Metrics m;
    std::vector<TileAppearance> appearances;
    for (const auto& t : tiles) appearances.push_back(t.appearance);
    m.tileHeight = tallestActionTile(appearances, isOneRowLayout);
    // The width between the insets is shared by six cells and five gaps of 8: 418 + 40 = 458 in
    // the one-row layout, 434 + 40 = 474 otherwise. With insets of 14 the one-row scale is 332 /
    // 458, about 0.725.
    const double k = (360 - 2 * horizontalInset) / (isOneRowLayout ? 458.0 : 474.0);
    // The scaled tile may be at most 72 high, so the smaller scale wins: a height of 90 allows 0.8
    // and the width's 0.725 holds, a height of 120 allows only 0.6. A height below 1 is not
    // divided by, which leaves the width to decide.
    m.tileScale = std::min(k, m.tileHeight >= 1 ? 72 / m.tileHeight : 72.0);
    const double s = m.tileScale;
    m.cellWidth = (isOneRowLayout ? 418.0 : 434.0) / 6 * s;
    m.crossExtent = isVertical(orientation) ? m.cellWidth : m.tileHeight * s;
    m.tileSpacing = std::max(0.0, 8 * s - spacingReduction);
    // Equals the cell width while the width sets the one-row scale; once the height limit makes
    // the scale smaller, the gaps shrink and the slot becomes wider than the cell.
    m.slotWidth = (360 - 2 * horizontalInset - 40 * s) / 6;
    // Half of the growth of a fully magnified tile, plus 14. A scaled height of 60 gives 60 × 0.14
    // / 2 + 14 = 18.2. The same value sizes the extra click strip in tileCell.
    m.verticalRenderOverflow = m.tileHeight * s * dockGrowth * 0.5 + 14;
    m.trailingBadgeAllowance = (m.cellWidth * 0.5 + 7) * dockGrowth + 8;

    // The fixed prefix: the first tile always, up to the wanted count, leaving a slot for the scrolling ones.
    const double unit = m.slotWidth + m.tileSpacing;
    int limit = 1;
    // A unit that is zero, negative or not finite would make the quotient meaningless and its
    // conversion to int undefined, so the limit then stays at 1.
    if (std::isfinite(unit) && unit > 0) {
        // One spacing is added to the room because n tiles have only n − 1 gaps between them.
        const double fit = std::floor((length - 2 * horizontalInset - 2 * launcherDividerPadding + m.tileSpacing) / unit);
        const int wanted = fixedCount >= 2 ? fixedCount : 1;
        // One of the fitting slots stays free for scrolling tiles: with 5 fitting and 6 wanted, 4
        // are fixed; with 6 fitting and 3 wanted, 3 are. The count is bounded as a double before
        // it becomes an int.
        if (fit >= 2) limit = int(std::min(double(wanted), fit - 1));
    }
    // No more tiles can be fixed than exist, so an empty dock has a prefix of 0.
    m.fixedPrefixCount = std::min(limit, int(tiles.size()));
    const int n = m.fixedPrefixCount;
    // Measured from the dock's edge, inset included, which is also where the pointer and tile
    // positions in the dock's coordinate space start.
    m.fixedBoundary = horizontalInset + n * m.cellWidth + std::max(n - 1, 0) * m.tileSpacing + launcherDividerPadding;

    if (isVertical(orientation) && n < int(tiles.size())) {
        // Only y is used, and the badge width affects only x. The call reads the height, scale,
        // cell width, cross extent and trailing allowance from m, so they must be set by now.
        const double y = badgeAnchor(tiles[std::size_t(n)], 22, m).y;
        const double top = y - 11, a = top - 3, half = m.cellWidth / 2;
        // Where the badge's top edge goes when the cell grows about its middle. With half = 25 and
        // top = 2 it is 25 − 1.14 × 23 = −1.22, beyond a = −1, so the allowance becomes 2.22. In a
        // vertical dock the cell is square, so half the width is also half the height.
        const double magnifiedTop = half - magnification * (half - top);
        const double lowest = std::min(a, magnifiedTop);
        m.leadingBadgeAllowance = lowest <= 0 ? 1 - lowest : 1;
    }
    return m;
}

Point RecentAppsDock::badgeAnchor(const Tile& tile, double w, const Metrics& m) const {
    const auto& a = tile.appearance;
    const bool tall = a.showLabel || a.showCapsule || !a.showIcon;
    const double f0 = isOneRowLayout ? (tall ? 90 : 72) : (tall ? 88 : 74);
    const double f1 = isOneRowLayout ? (tall ? 46 : 60) : (tall ? 34 : 54);
    const double margin = isOneRowLayout ? 6 : 10;
    const double s = m.tileScale, c = m.cellWidth, h = m.tileHeight;
    // Half the side of a square at the tile's artwork, with the magnification already counted in.
    // The badge is centred one point inward from that square's upper right corner.
    const double u = f1 * magnification * artworkScale * 0.805 * s * 0.5;
    // The cap keeps the badge's right edge, x + w / 2, within the trailing allowance beyond the
    // cell, however large the artwork scale is.
    const double x = std::min(m.trailingBadgeAllowance + c - w / 2, u + c / 2 - 1);
    // The tile is centred across the cell, and the f0 high face is centred in the tile's height;
    // margin and half of f1 then lead down to the artwork's middle, from which u goes back up.
    const double y = (m.crossExtent - h * s) / 2 + (f1 / 2 + margin + (h - f0) / 2) * s - u + 1;
    return { x, y };
}

std::optional<RecentAppsDock::WindowBadge> RecentAppsDock::windowBadge(const Tile& tile) const {
    const auto app = tile.action.application();
    if (!tile.dynamicRole || !app || *app == launcherBundleIdentifier || !windowCounts.count) return std::nullopt;
    const auto count = windowCounts.count(*app);
    // A single window needs no badge, and an unknown count shows none rather than a zero.
    if (!count || *count < 2) return std::nullopt;
    const bool partial = windowCounts.isPartial && windowCounts.isPartial(*app);
    // The narrow width fits one digit alone. An exact 9 gets 22; 10 gets 28, and so does a partial
    // 3, which the plain badge writes as 3+.
    return WindowBadge { *count, partial, !partial && *count < 10 ? 22.0 : 28.0 };
}

std::vector<std::string> RecentAppsDock::windowCountBundleIdentifiers() const {
    if (!isVisible) return {};
    std::set<std::string> ids;
    for (const auto& t : tiles)
        if (t.dynamicRole == TileDynamicRole::app && t.action.kind == TileAction::Kind::openApp && t.action.payload != launcherBundleIdentifier)
            ids.insert(t.action.payload);
    // The set makes the list the same whatever the order of the tiles, so moving one doesn't
    // change the value the polling task is keyed on.
    return { ids.begin(), ids.end() };
}

std::pair<std::string, std::string> RecentAppsDock::helpText(const Tile& tile) const {
    const auto app = tile.action.application();
    // Tested before the selection, so the launcher keeps its own text while the dock is choosing
    // windows.
    if (app && *app == launcherBundleIdentifier) return { "Open Apps", "" };
    if (!selectedWindowAppBundleIdentifier) {
        std::string help = "Open " + tile.label;
        if (onShowActions) help += ". Secondary-click for app actions.";
        return { help, "" };
    }
    if (!app || *app != *selectedWindowAppBundleIdentifier) return { "Show " + tile.label + " windows", "Shows this app's windows first" };
    return { tile.label + " windows appear first", "Its windows appear first" };
}

RecentAppsDock::Magnified RecentAppsDock::magnified(std::optional<double> pointer, double hoverAmount, double center, bool isFixed,
                                                    bool isPressed, const Metrics& m, bool reduceMotion) {
    // Returns before the press is looked at, so with reduced motion a pressed tile doesn't shrink
    // either.
    if (reduceMotion) return {};
    const double edge = m.fixedBoundary + m.tileSpacing / 2;
    double d = dockFarAway;
    // The fixed and the scrolling tiles answer only to a pointer on their own side of the
    // boundary. Without this, a tile scrolled near or under the fixed ones would swell along with
    // them.
    if (pointer && (isFixed ? *pointer <= edge : *pointer > edge)) d = std::fabs(*pointer - center);
    double radius = 2 * (m.cellWidth + m.tileSpacing);
    // Written as a negation so that a NaN radius is replaced too, not just a small one.
    if (!(radius >= 1)) radius = 1;
    const double t = std::clamp(1 - d / radius, 0.0, 1.0);
    // A smooth curve, flat at both ends. With cells of 50 and gaps of 6 the radius is 112; a
    // pointer 56 away gives t = 0.5 and, at full hover, an influence of 0.5, so a lift of 3 and a
    // scale of 1.07.
    const double influence = hoverAmount * t * t * (3 - 2 * t);
    Magnified out;
    out.lift = std::clamp(influence, 0.0, 1.0) * maximumLift;
    // A hover amount outside 0 to 1 can't shrink a tile or take it past the full magnification.
    out.scale = influence <= 0 ? 1 : influence > 1 ? magnification : 1 + dockGrowth * influence;
    if (isPressed) out.scale *= 0.92;
    return out;
}

namespace {

// Both parameters are taken by value because the coroutine goes on using them after the caller's
// statement has ended.
Task<> pollDockWindowCounts(std::vector<std::string> ids, std::function<void(const std::string&)> refresh) {
    if (ids.empty() || !refresh) co_return;
    while (true) {
        // Asks before the first sleep, so a newly shown dock doesn't wait a whole interval for its
        // counts.
        for (const auto& id : ids) refresh(id);
        const bool slept = co_await sleep(RecentAppsDock::pollInterval);
        // An interrupted sleep ends the loop; ignoring the result would let it go round again
        // without a pause.
        if (!slept) co_return;
    }
}

ui::View dockPlainBadge(int count, bool isPartial) {
    return ui::View(ui::Text(std::to_string(count) + (isPartial ? "+" : "")).font(ui::Font::system(11, ui::Weight::semibold)).foregroundStyle(ui::Color(1, 1, 1)))
        .frame(ui::FrameSpec {}.minWidth(22).height(22))
        .background(ui::View(ui::Capsule().fill(ui::Color(0.2, 0.2, 0.22, 0.92))));
}

}

// Stacks, from the bottom, a clear button over the cell, a clear strip beside it, the drawn face,
// and a clear button over the count. The face takes no hits, so clicks pass through it and the
// targets stay put while the tile grows and lifts.
ui::View RecentAppsDock::tileCell(const Tile& tile, std::optional<int> index, const Metrics& m, bool reduceMotion, double f,
                                  const ui::Binding<std::optional<Rect>>& viewport) const {
    // The handlers below run after this call has returned, so they hold a copy of the dock instead
    // of this.
    const RecentAppsDock dock = *this;
    const auto app = tile.action.application();
    const bool isLauncher = app && *app == launcherBundleIdentifier;
    // A tile without an index counts as a scrolling one, and it takes no part in the landing.
    const int railIndex = index.value_or(std::numeric_limits<int>::max());
    const bool isFixed = railIndex < m.fixedPrefixCount;
    // Counts the scrolling tiles from 1; for fixed tiles it is zero or less, and only the landing
    // animation uses it.
    const int position = index ? *index - m.fixedPrefixCount + 1 : 0;
    const bool animatesLanding = index && *index >= m.fixedPrefixCount && !reduceMotion;
    const bool isHovered = hoveredTileID.get() == tile.id;
    const bool isPressed = pressedTileID.get() == tile.id;
    const bool isSelectedApp = selectedWindowAppBundleIdentifier && !isLauncher && app && *app == *selectedWindowAppBundleIdentifier;
    const auto shown = windowBadge(tile);
    const double c = m.cellWidth, cross = m.crossExtent, overflow = m.verticalRenderOverflow;
    const bool vertical = isVertical(orientation);
    const auto [help, hint] = helpText(tile);
    const Uuid id = tile.id;

    const auto open = [dock, tile, id] {
        if (dock.isInteractionDisabled) return;
        if (dock.pressedTileID.get() == id) dock.pressedTileID = std::nullopt;
        if (dock.onOpenApp) dock.onOpenApp(tile);
    };
    const auto pressStyle = recentAppsDockPressReportingButtonStyle([dock, id](bool pressing) {
        // A release clears the state only if this tile still owns it, so a late one can't wipe out
        // another tile's press.
        if (pressing) dock.pressedTileID = id;
        else if (dock.pressedTileID.get() == id) dock.pressedTileID = std::nullopt;
    });

    ui::Views layers;
    layers.push_back(ui::View(ui::Button(ui::View(ui::Color::clear).frame(ui::size(c * f, cross * f)).contentShape(ui::Rectangle()), open))
                         .environment<ui::ButtonStyleKey>(pressStyle)
                         .accessibilityLabel(tile.label)
                         .accessibilityHint(hint)
                         .accessibilityAddTraits(isSelectedApp ? ui::AccessibilityTraits::isSelected() : ui::AccessibilityTraits {})
                         .help(help));
    {
        // Covers the space a tile swells and lifts into: above a horizontal dock's cell, to the
        // right in a left dock, to the left in a right one. It is hidden from accessibility, so
        // the tile isn't announced twice.
        const ui::FrameSpec strip = vertical ? ui::size(overflow * f, cross * f) : ui::size(c * f, overflow * f);
        const double dx = orientation == RecentAppsDockOrientation::left ? c * f : orientation == RecentAppsDockOrientation::right ? -overflow * f : 0;
        const double dy = vertical ? 0 : -overflow * f;
        layers.push_back(ui::View(ui::Button(ui::View(ui::Color::clear).frame(strip).contentShape(ui::Rectangle()), open))
                             .environment<ui::ButtonStyleKey>(pressStyle)
                             .offset(dx, dy)
                             .accessibilityHidden());
    }

    // The face and its badge, magnified near the pointer.
    const TileStatus tileStatus = status ? status(tile) : TileStatus {};
    ui::View faceView = face ? face(tile, tileStatus, isHovered)
                             : ui::View(TileIconView { .tile = tile, .isPinned = isPinned, .isMuted = isMuted, .symbolSize = 18, .isHovered = isHovered })
                                   .frame(ui::size(60 * artworkScale * f, 60 * artworkScale * f));
    // The face is laid out at its natural size and then scaled as a drawing effect, which leaves
    // its layout size alone. The second frame is what brings it down to the cell's size.
    ui::Views faceStack { faceView.brightness(isHovered ? 0.06 : 0)
                              .frame(ui::size((isOneRowLayout ? 418.0 : 434.0) / 6 * f, m.tileHeight * f))
                              .scaleEffect(m.tileScale)
                              .frame(ui::size(c * f, cross * f))
                              .allowsHitTesting(false)
                              .accessibilityHidden() };
    if (shown) {
        const Point anchor = badgeAnchor(tile, shown->width, m);
        ui::View b = badge ? badge(shown->count, shown->isPartial, isSelectedApp) : dockPlainBadge(shown->count, shown->isPartial);
        // The anchor is the badge's centre while the offset moves its top left corner, hence half
        // the width and 11, half of the height of 22. Being in the face's stack, the badge grows
        // and lifts with it.
        faceStack.push_back(b.frame(ui::size(shown->width * f, 22 * f))
                                .offset((anchor.x - shown->width / 2) * f, (anchor.y - 11) * f)
                                .allowsHitTesting(false)
                                .accessibilityHidden());
    }
    ui::View stack = ui::View(ui::ZStack(ui::Alignment::topLeading, std::move(faceStack))).frame(ui::size(c * f, cross * f), ui::Alignment::topLeading);
    if (animatesLanding) {
        const bool landed = wakeLanded.get();
        // Later tiles come from further off, up to a limit: the first scrolling tile moves 3
        // points, the fifth and those after it 7. Each starts 0.02 s after the one before, so the
        // fourth waits 0.06 s.
        const double shift = std::min(position + 2, 7) * f;
        stack = stack.opacity(landed ? 1 : 0.88)
                    .scaleEffect(landed ? 1 : 0.96, vertical ? ui::UnitPoint::top() : ui::UnitPoint::leading())
                    .offset(landed || vertical ? 0 : -shift, landed || !vertical ? 0 : -shift)
                    .animation(ui::Animation::spring(0.28, 0.82, 0).delay((position - 1) * 0.02), landed);
    }
    // Must be the same name body gives the dock's box, or the frame below would not be measured
    // from the dock's edge.
    const std::string space = "recentAppsDock";
    const double pointer = pointerPosition.get().value_or(std::nan(""));
    const bool hasPointer = pointerPosition.get().has_value();
    const double amount = hoverAmount.get();
    const auto orient = orientation;
    stack = ui::View(ui::GeometryReader([stack, space, f, vertical, hasPointer, pointer, amount, isFixed, isPressed, m, reduceMotion,
                                         orient](const ui::GeometryProxy& proxy) {
        Rect frame = proxy.frame(ui::CoordinateSpace::named(space));
        // The stored pointer and the metrics are unscaled, so the frame is divided by f before
        // they are compared; the lift is multiplied by f again afterwards. A factor of zero is not
        // divided by.
        if (f != 1 && f > 0) frame = { { frame.origin.x / f, frame.origin.y / f }, { frame.size.width / f, frame.size.height / f } };
        const double center = vertical ? frame.midY() : frame.midX();
        const auto effect = magnified(hasPointer ? std::optional(pointer) : std::nullopt, amount, center, isFixed, isPressed, m, reduceMotion);
        const double lift = effect.lift * f;
        // The lift points away from the screen edge: right in a left dock, left in a right one, up
        // in a horizontal one.
        const double ox = orient == RecentAppsDockOrientation::left ? lift : orient == RecentAppsDockOrientation::right ? -lift : 0;
        const double oy = vertical ? 0 : -lift;
        return stack.scaleEffect(effect.scale).offset(ox, oy);
    }))
                .frame(ui::size(c * f, cross * f))
                .animation(reduceMotion ? std::nullopt : std::optional(ui::Animation::spring(0.18, 0.62, 0)), isPressed);
    layers.push_back(stack);

    if (shown) {
        const Point anchor = badgeAnchor(tile, shown->width, m);
        const double dx = orientation == RecentAppsDockOrientation::left ? 4 : orientation == RecentAppsDockOrientation::right ? -4 : 0;
        const double dy = vertical ? 0 : -4;
        const std::string count = std::to_string(shown->count);
        const std::string windowsHelp = std::string(shown->isPartial ? "Show at least " : "Show ") + count + " windows for " + tile.label;
        // A 34 point target around the 22 high badge, moved 4 points in the lift's direction and
        // kept above the cell's open button, so a click on the count shows the windows instead of
        // opening the application.
        layers.push_back(ui::View(ui::Button(ui::View(ui::Color::clear).frame(ui::size(34 * f, 34 * f)).contentShape(ui::Capsule(ui::CornerStyle::continuous)),
                                             [dock, tile] {
                                                 if (!dock.isInteractionDisabled && dock.onShowWindows) dock.onShowWindows(tile);
                                             }))
                             .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                             .frame(ui::size(34 * f, 34 * f))
                             .offset((anchor.x - 17 + 1 + dx) * f, (anchor.y - 17 + dy) * f)
                             .zIndex(3)
                             .help(windowsHelp)
                             .accessibilityLabel(tile.label + (shown->isPartial ? ", at least " : ", ") + count + " windows")
                             .accessibilityHint("Show windows"));
    }

    ui::View cell = ui::View(ui::ZStack(ui::Alignment::topLeading, std::move(layers)))
                        .onHover([dock, id](bool inside) {
                            if (dock.isInteractionDisabled || dock.isHoldingApp.get()) return;
                            // When the pointer crosses to a neighbour, its enter may come before
                            // this tile's leave; the comparison below keeps that leave from
                            // clearing the neighbour's hover.
                            if (inside) dock.hoveredTileID = id;
                            else if (dock.hoveredTileID.get() == id) dock.hoveredTileID = std::nullopt;
                        })
                        .onDisappear([dock, id] {
                            // A tile taken out of the dock under the pointer may get no leave or
                            // release, so it gives up its own marks here.
                            if (dock.hoveredTileID.get() == id) dock.hoveredTileID = std::nullopt;
                            if (dock.pressedTileID.get() == id) dock.pressedTileID = std::nullopt;
                        })
                        .frame(ui::size(c * f, cross * f));
    if (!isLauncher && onShowActions) {
        cell = cell.onSecondaryClick([dock, tile, isFixed, viewport](Point) {
                       // A scrolling tile clipped away by the rail's scroll opens nothing.
                       if (!dock.isVisible || dock.isInteractionDisabled) return;
                       // The binding is read at the moment of the click, so it tells the rail's
                       // present viewport and not the one at drawing time.
                       if (!isFixed && !viewport.get()) return;
                       dock.onShowActions(tile);
                   })
                   .accessibilityAction("Show app actions", [dock, tile] { dock.onShowActions(tile); });
    }
    // A tile built on the fly for an application is no entity; an action tile is.
    if (!tile.dynamicRole) cell = islandSiriEntity(std::move(cell), IslandTileEntity(tile.id, tile.label).id);
    // The hovered tile is drawn over its neighbours, which it overlaps once it has grown.
    return cell.zIndex(isHovered ? 2 : 0);
}

ui::View RecentAppsDock::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const Metrics m = metrics();
    const bool vertical = isVertical(orientation);
    const RecentAppsDock dock = *this;
    // The rail is a view of its own: a state copied into its closures would become one of the rail's, so the
    // viewport it reports and the tiles' secondary clicks share the dock's box through a binding.
    const auto viewport = scrollViewportFrame.binding();
    // Moves the hover amount with a spring, or sets it at once when motion is reduced.
    const auto springTo = [reduceMotion](const ui::State<double>& amount, double target, double response, double damping) {
        if (reduceMotion) ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] { amount = target; });
        else ui::withAnimation(ui::Animation::spring(response, damping, 0), [&] { amount = target; });
    };

    ui::View rail = ui::View(RecentAppsRail {
        .tiles = tiles,
        .spacing = m.tileSpacing,
        .fixedCount = fixedCount,
        .launcherDividerPadding = launcherDividerPadding,
        .axis = vertical ? ui::Axis::vertical : ui::Axis::horizontal,
        .isScrollDisabled = isInteractionDisabled,
        .isWheelEnabled = !isInteractionDisabled,
        .visualScale = m.tileScale,
        .fixedTileExtent = m.slotWidth,
        .verticalRenderOverflow = m.verticalRenderOverflow,
        .trailingBadgeAllowance = m.trailingBadgeAllowance,
        .leadingBadgeAllowance = m.leadingBadgeAllowance,
        .trailingViewportExtension = horizontalInset,
        .edgeFadeWidth = edgeFadeWidth,
        .onViewportChange = [viewport](const std::optional<Rect>& r) {
            // An unchanged viewport is not written again, which spares a needless state change for
            // each equal report.
            if (viewport.get() != r) viewport.set(r);
        },
        .onPin = onPin,
        .onDragChange = [dock, springTo](bool holding) {
            dock.isHoldingApp = holding;
            // The end of a drag restores nothing: magnification comes back with the next pointer
            // movement, once the hover handler no longer sees a held tile.
            if (!holding) return;
            dock.hoveredTileID = std::nullopt;
            dock.pressedTileID = std::nullopt;
            springTo(dock.hoverAmount, 0, 0.28, 0.78);
        },
        .cell = [dock, m, reduceMotion, f, viewport](const Tile& t, std::optional<int> i) { return dock.tileCell(t, i, m, reduceMotion, f, viewport); } });

    const double railAlong = (length - 2 * horizontalInset) * f, railAcross = m.tileHeight * m.tileScale * f;
    // The inner frame is the rail, the outer one the whole dock, 96 across. The rail is centred in
    // it with horizontalInset left at both ends, and naming the space on the outer box puts its
    // zero at the dock's edge, as fixedBoundary expects.
    ui::View box = rail.frame(vertical ? ui::size(railAcross, railAlong) : ui::size(railAlong, railAcross))
                       .frame(vertical ? ui::size(96 * f, length * f) : ui::size(length * f, 96 * f))
                       .coordinateSpace("recentAppsDock")
                       .onContinuousHover([dock, vertical, f, springTo, reduceMotion](const ui::HoverPhase& phase) {
                           if (dock.isInteractionDisabled || dock.isHoldingApp.get()) return;
                           if (phase.active) {
                               dock.pointerPosition = (vertical ? phase.location.y : phase.location.x) / f;
                               if (reduceMotion) {
                                   if (dock.hoverAmount.get() != 0) dock.hoverAmount = 0;
                               } else if (dock.hoverAmount.get() < 1) {
                                   springTo(dock.hoverAmount, 1, 0.22, 0.84);
                               }
                           } else {
                               // The pointer's last place is kept on purpose of the easing: were
                               // it cleared here, every tile would lose its influence at once
                               // instead of shrinking with the hover amount.
                               springTo(dock.hoverAmount, 0, 0.28, 0.78);
                           }
                       });
    if (activityState) {
        box = box.observe(*activityState).onChange(activityState->isActive.get(), [dock, reduceMotion](const bool&, const bool& active) {
            const auto settleLanded = [dock] { ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] { dock.wakeLanded = true; }); };
            // Going idle, or waking with reduced motion, shows the tiles in their final place
            // without a landing.
            if (!active || reduceMotion) {
                settleLanded();
                return;
            }
            ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] { dock.wakeLanded = false; });
            // The landed state must be false for one turn of the main queue before it becomes
            // true; set in the same turn, the tiles would have no change to animate. If the dock
            // has gone idle in between, it settles without animation.
            MainQueue::shared().async([dock, settleLanded] {
                if (dock.activityState && dock.activityState->isActive.get()) dock.wakeLanded = true;
                else settleLanded();
            });
        });
    }
    if (windowCounts.source) box = box.observe(*windowCounts.source);
    const auto clearTransient = [dock](bool pointer) {
        ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] {
            if (pointer) dock.pointerPosition = std::nullopt;
            dock.hoverAmount = 0;
            dock.hoveredTileID = std::nullopt;
            dock.pressedTileID = std::nullopt;
            // Leaving this false would keep the scrolling tiles faded to 0.88 and shrunk to 0.96.
            dock.wakeLanded = true;
        });
    };
    // Empty while the dock is hidden, which makes the polling task below return at once.
    const auto ids = windowCountBundleIdentifiers();
    return box
        .onChange(reduceMotion, [dock](const bool&, const bool& on) {
            // Only switching reduced motion on needs a reset, since a magnification or landing may
            // then be halfway through.
            if (!on) return;
            ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] {
                dock.hoverAmount = 0;
                dock.pressedTileID = std::nullopt;
                dock.wakeLanded = true;
            });
        })
        .onChange(isVisible, [clearTransient](const bool&, const bool& visible) {
            if (!visible) clearTransient(true);
        })
        .onChange(isInteractionDisabled, [clearTransient](const bool&, const bool& disabled) {
            if (disabled) clearTransient(true);
        })
        .onDisappear([dock, clearTransient] {
            clearTransient(true);
            // Left true, it would make the hover handlers go on ignoring the pointer if this state
            // were shown again.
            dock.isHoldingApp = false;
            // The activity state is held by a plain pointer and isn't owned by the dock, so its
            // timer and press marks are ended here rather than with the view.
            if (auto* state = dock.activityState) {
                state->cancelIdleTimer();
                state->isHoldingPress = false;
                state->wasPressed = false;
                if (state->isActive.get()) state->isActive = false;
            }
        })
        .task(ids, [refresh = windowCounts.refresh](const std::vector<std::string>& list) { return pollDockWindowCounts(list, refresh); })
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel(selectedWindowAppBundleIdentifier ? "Windows dock" : "Recent apps dock")
        .accessibilityHidden(!isVisible)
        .disabled(isInteractionDisabled)
        .allowsHitTesting(isVisible && !isInteractionDisabled);
}

}
