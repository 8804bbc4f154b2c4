/*
 * Lays out app tiles as a fixed section, a divider and a scrolling section, and lets an app be
 * dragged between them to pin or unpin it. Gesture events build a drag from the touched tile and
 * then move it; its slot tells the body where the fixed tiles go. On release the drag yields an
 * outcome, the pin callback receives any change, and the lifted copy settles before the state is
 * cleared. Scrolling cells record their centres in a shared table, used for picking up and for
 * landing. Metrics are unscaled, while drag geometry is in rendered units.
 */
#include "Tarnwick/Apps/RecentAppsRail.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsRailDrag.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"

namespace tarnwick {

// Values inside the range pass through unchanged. Outside it the excess d becomes resistance * d /
// (d + resistance), which approaches but does not reach the resistance: with upper 100 and
// resistance 12, a value of 112 gives 100 + 144 / 24 = 106. A resistance of zero or less makes
// this a hard clamp.
double rubberBand(double value, double lower, double upper, double resistance) {
    if (value < lower) {
        const double d = lower - value;
        return resistance > 0 ? lower - resistance * d / (d + resistance) : lower;
    }
    if (value > upper) {
        const double d = value - upper;
        return resistance > 0 ? upper + resistance * d / (d + resistance) : upper;
    }
    return value;
}

bool RecentAppsRailGeometry::hasUsableStep() const {
    // Drags divide by the step, so they check this first; a zero, negative or non-finite step
    // would give meaningless slots.
    return std::isfinite(tileExtent) && std::isfinite(spacing) && std::isfinite(step()) && step() > 0;
}

std::optional<Point> RecentAppsRailCenters::center(const Uuid& id) const {
    const auto it = m_centers.find(id);
    if (it == m_centers.end()) return std::nullopt;
    return it->second.center;
}

void RecentAppsRailCenters::remove(const Uuid& id, const Uuid& mount) {
    const auto it = m_centers.find(id);
    // A tile's new cell may report before its old cell disappears. Comparing the mount keeps the
    // old cell's late removal from erasing the new cell's centre.
    if (it != m_centers.end() && it->second.mount == mount) m_centers.erase(it);
}

// Counts the slots the fixed section shows at this moment of the drag. An app taken out of it
// leaves one slot fewer until it returns; an app brought in adds one, up to the capacity. With 3
// fixed tiles and capacity 5, an incoming app makes 4.
int RecentAppsRailDrag::fixedSlotCount() const {
    if (comesFromFixedSection()) return slot ? fixed : fixed - 1;
    return slot ? std::min(capacity, fixed + 1) : fixed;
}

Point RecentAppsRailDrag::displayCenter() const {
    // A landing copy sits at its target, no longer at the pointer, so changing the phase is what
    // makes it travel.
    if (const auto* landing = std::get_if<Landing>(&phase)) return landing->point;
    const double e = geometry.tileExtent;
    // On a rail shorter than one tile the upper bound would fall below the lower one; the max
    // collapses the range to a single point instead.
    const double lo = e / 2, hi = std::max(lo, geometry.length - e / 2), b = 0.3 * e;
    const double along = rubberBand(this->along(origin) + (this->along(location) - this->along(start)), lo, hi, b);
    const double d = across(location) - across(start);
    // Movement across the rail is damped from the start and stays below b on either side. For a 50
    // wide tile b is 15, so a pointer 15 off the line moves the copy by 7.5.
    const double across = this->across(origin) + (b > 0 ? b * d / (std::fabs(d) + b) : 0);
    return point(along, across);
}

void RecentAppsRailDrag::moveTo(Point p) {
    location = p;
    // Number of slots the app may choose from. Slot 0 is not offered, so an incoming app needs at
    // least two.
    const int n = comesFromFixedSection() ? fixed : std::min(capacity, fixed + 1);
    if ((!comesFromFixedSection() && n <= 1) || !geometry.hasUsableStep()) {
        slot = std::nullopt;
        return;
    }
    const double step = geometry.step(), e = geometry.tileExtent;
    const double a = along(displayCenter());
    const int k = fixedSlotCount();
    // The limit depends on the current slot, so an app at the edge does not flicker in and out.
    // With tile 50, spacing 10, divider padding 5, 3 fixed tiles and capacity 5, an incoming app
    // enters below 168 (3 slots, minus 12) and leaves at 252 (4 slots, plus 12).
    const double boundary = geometry.dividerPadding + k * step - geometry.spacing / 2 + (slot ? 0.2 : -0.2) * step;
    if (a >= boundary) {
        slot = std::nullopt;
        return;
    }
    // The app keeps its slot until its centre is 3 units beyond the halfway point to the next one,
    // which stops two neighbours from swapping back and forth.
    if (slot && std::fabs(a - (*slot * step + e / 2)) <= step / 2 + 3) return;
    const double r = std::round((a - e / 2) / step);
    // The upper limit is applied while the value is still a double, so a far-off position cannot
    // overflow the int. Zero and negative results become slot 1.
    slot = r > 0 ? int(std::min(double(n - 1), r)) : 1;
}

// Gives each fixed tile its slot by counting upwards, passing over the dragged tile and leaving
// its chosen slot free. With 4 tiles, source 1 and slot 2 the result is 0, 2, 1, 3. With 3 tiles,
// capacity 3 and an incoming app at slot 1 it is 0, 2 and none: the last tile has been pushed out.
std::vector<std::optional<int>> RecentAppsRailDrag::fixedSlots() const {
    const int k = fixedSlotCount();
    std::vector<std::optional<int>> slots(std::size_t(std::max(fixed, 0)));
    int c = 0;
    for (int j = 0; j < fixed; ++j) {
        if (comesFromFixedSection() && j == source) continue;
        if (slot && c == *slot) ++c;
        if (c < k) slots[std::size_t(j)] = c;
        ++c;
    }
    if (comesFromFixedSection()) slots[std::size_t(source)] = slot;
    return slots;
}

RecentAppsRailDrag::Outcome RecentAppsRailDrag::outcome() const {
    if (slot) {
        // Dropping a pinned app on its own index changes nothing. This also covers a pinned app
        // that did not fit the fixed section and was picked up from the scrolling one.
        if (source >= 1 && source < pinned && source == *slot) return {};
        // Pin indexes do not count the tile in slot 0, so slot 3 becomes index 2.
        return { Outcome::Kind::pin, *slot - 1 };
    }
    if (comesFromFixedSection()) return { Outcome::Kind::unpin, 0 };
    return {};
}

std::optional<Point> RecentAppsRailDrag::landingTarget() const {
    if (slot) return point(*slot * geometry.step() + geometry.tileExtent / 2, across(origin));
    // An app leaving the fixed section has no known target yet: its new place exists only after
    // the tiles have been rearranged.
    if (comesFromFixedSection()) return std::nullopt;
    return origin;
}

std::optional<RecentAppsRailDrag> RecentAppsRailDrag::make(Point start, const RecentAppsRailPickUpSpace& space,
                                                           const std::vector<Tile>& tiles, const RecentAppsRailCenters& centers,
                                                           bool isVertical) {
    const auto& g = space.geometry;
    if (!g.hasUsableStep()) return std::nullopt;
    RecentAppsRailDrag drag;
    drag.isVertical = isVertical;
    const double a = drag.along(start), step = g.step();
    // The middle of the gap that holds the divider, matching where the body draws it. With step
    // 60, spacing 10, padding 5 and 3 fixed tiles this is 180.
    const double divider = space.fixed * step - g.spacing / 2 + g.dividerPadding;
    int index = -1;
    Point origin;
    if (a < divider) {
        const double i = std::floor(a / step);
        // Written as a negated comparison so that a NaN is refused as well. Presses in the spacing
        // are refused too: with step 60 and tile 50, position 115 lies 55 into tile 1's step and
        // picks up nothing.
        if (!(i >= 0) || i >= space.fixed || a - i * step > g.tileExtent) return std::nullopt;
        index = int(i);
        origin = drag.point(g.tileExtent / 2 + index * step, space.crossCenter);
    } else {
        // Scrolling moves these cells, so their places come from the reported centres and not from
        // arithmetic. The tolerance shrinks to the best distance so far, which leaves the nearest
        // cell within half a step.
        double tolerance = step / 2;
        for (int i = std::min(space.fixed, int(tiles.size())); i < int(tiles.size()); ++i) {
            const auto center = centers.center(tiles[std::size_t(i)].id);
            if (!center) continue;
            const double distance = std::fabs(drag.along(*center) - a);
            if (distance <= tolerance) {
                tolerance = distance;
                index = i;
                origin = *center;
            }
        }
        if (index < 0) return std::nullopt;
    }
    // The first tile is not draggable. The upper check is needed because the fixed count comes
    // from the layout's snapshot and may not match the tile list passed in.
    if (index <= 0 || index >= int(tiles.size())) return std::nullopt;
    const Tile& tile = tiles[std::size_t(index)];
    // Only tiles that open an app can be picked up, and the launcher itself is excluded.
    if (tile.dynamicRole != TileDynamicRole::app || tile.action.kind != TileAction::Kind::openApp
        || tile.action.payload == launcherBundleIdentifier)
        return std::nullopt;
    drag.id = Uuid::random();
    drag.tile = tile;
    drag.source = index;
    drag.fixed = space.fixed;
    drag.pinned = space.pinned;
    drag.capacity = space.capacity;
    drag.geometry = g;
    drag.origin = origin;
    drag.start = start;
    drag.location = start;
    // Starting in its own slot keeps the other fixed tiles where they are until the app really
    // moves.
    if (index < space.fixed) drag.slot = index;
    return drag;
}

}

namespace tarnwick {

namespace {

// Reports a scrolling cell's centre in the rail's space; the mount names this cell instance.
struct RecentAppsRailCenterReport {
    ui::View content;
    Uuid tileID;
    std::string space;
    std::shared_ptr<RecentAppsRailCenters> centers;
    // Kept as state so that one cell instance reports and removes under the same id across
    // redraws.
    ui::State<Uuid> mount { Uuid::random() };

    ui::View body(const ui::Environment&) const {
        const auto id = tileID;
        const auto space = this->space;
        const auto centers = this->centers;
        const Uuid mount = this->mount.get();
        return content
            .background(ui::GeometryReader([=](const ui::GeometryProxy& proxy) {
                const Rect r = proxy.frame(ui::CoordinateSpace::named(space));
                // Layout writes straight into the shared table and sets no view state, so
                // reporting a position does not itself ask for a redraw.
                centers->report(id, { r.midX(), r.midY() }, mount);
                return ui::View(ui::Color::clear);
            }))
            .onDisappear([=] { centers->remove(id, mount); });
    }
    TARNWICK_VIEW_MODIFIERS
};

// The lifted copy: it grows a little and casts a shadow once it is on screen.
struct RecentAppsRailHeldApp {
    bool isLifted { false };
    ui::View content;
    // Starts false and turns true on appearance, which gives the animation a change to run on; a
    // copy created already lifted would have nothing to grow from.
    ui::State<bool> hasLifted { false };

    ui::View body(const ui::Environment& env) const {
        const double f = env.get<IslandLayoutScaleKey>().factor;
        const bool reduceMotion = env.get<ui::ReduceMotionKey>();
        // A landing copy has isLifted false, so it loses its scale and shadow on the way down.
        // With reduced motion the shadow remains but the scale does not change.
        const bool lifted = isLifted && hasLifted.get();
        const auto hasLifted = this->hasLifted;
        return content.scaleEffect(lifted && !reduceMotion ? 1.06 : 1.0)
            .shadow(ui::Color(0, 0, 0, lifted ? 0.18 : 0), 3 * f, 0, 2 * f)
            .animation(reduceMotion ? std::nullopt : std::optional(ui::Animation::spring(0.22, 0.82, 0)), hasLifted.get())
            .onAppear([hasLifted] { hasLifted.set(true); });
    }
    TARNWICK_VIEW_MODIFIERS
};

// A held cell vanishes from its place at once and takes no input.
ui::View railHeldCell(ui::View content, bool isHeld) {
    return content.opacity(isHeld ? 0 : 1).disabled(isHeld).transaction([isHeld](ui::Transaction& t) {
        // Animations are dropped only while the cell is held, so other changes to the cell animate
        // as usual.
        if (!isHeld) return;
        t.animation = std::nullopt;
        t.disablesAnimations = true;
    });
}

std::optional<ui::Animation> railDropAnimation(bool reduceMotion) {
    return reduceMotion ? std::nullopt : std::optional(ui::Animation::spring(RecentAppsRail::dropResponse, 0.86, 0));
}

}

RecentAppsRail::Metrics RecentAppsRail::metrics(double length, std::optional<double> fixedTileExtent, double spacing,
                                                double dividerPadding, int fixedCount, int tileCount) {
    Metrics m;
    m.length = length;
    // Without a given extent, six tiles, five gaps and the padding on both sides of the divider
    // fill the length: length 360, spacing 10 and padding 5 give (360 - 60) / 6 = 50. The floor of
    // 1 keeps a very short rail from getting a negative tile.
    m.tileExtent = fixedTileExtent ? *fixedTileExtent : std::max((length - (5 * spacing + 2 * dividerPadding)) / 6, 1.0);
    const double step = m.tileExtent + spacing;
    // A step that places nothing fits one tile; nothing divides by it.
    if (std::isfinite(step) && step > 0 && std::isfinite(length)) {
        const double fit = std::floor((length - 2 * dividerPadding + spacing) / step);
        // Capped before the conversion, because a tiny step could give a count too large for an
        // int.
        m.fit = fit > 1e6 ? 1'000'000 : fit > 0 ? int(fit) : 0;
    } else {
        m.fit = 2;
    }
    // At least one tile is wanted in the fixed section, even when the given count is zero or
    // negative.
    const int wanted = std::max(1, fixedCount);
    // One place is held back for the scrolling section where the length allows it: with 8 wanted,
    // 12 tiles and room for 6, only 5 are shown as fixed.
    m.fixedShown = std::min({ tileCount, wanted, std::max(1, m.fit - 1) });
    // May exceed the number shown as fixed. In that same case it is 8, so tiles 5 to 7 are pinned
    // yet sit in the scrolling section.
    m.pinned = std::min(tileCount, wanted);
    m.capacity = std::max(1, m.fit - 1);
    return m;
}

ui::View RecentAppsRail::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    // The closures below hold this copy, since they can run after this call has returned.
    const RecentAppsRail rail = *this;
    const bool vertical = axis == ui::Axis::vertical;

    std::vector<std::string> tileIDs;
    for (const auto& t : tiles) tileIDs.push_back(t.id.uuidString());

    ui::View arranged = ui::View(ui::GeometryReader([rail, f, reduceMotion, dark, vertical](const ui::GeometryProxy& proxy) {
        const Size size = proxy.size();
        const double along = vertical ? size.height : size.width, across = vertical ? size.width : size.height;
        // The proxy's size is already scaled, so it is divided by the factor here and each length
        // is multiplied back when drawn.
        const Metrics m = metrics(along / f, rail.fixedTileExtent, rail.spacing, rail.launcherDividerPadding, rail.fixedCount, int(rail.tiles.size()));
        const double te = m.tileExtent, sp = rail.spacing, pad = rail.launcherDividerPadding;
        const auto& current = rail.drag.get();
        std::optional<RecentAppsRailDrag> active;
        // Slots are used only while the section shows as many tiles as when the drag began. After
        // a resize that changes this count they would point at the wrong places, so the tiles fall
        // back to their normal order.
        if (current && current->isDragging() && current->fixed == m.fixedShown) active = current;
        std::vector<std::optional<int>> displaced;
        int slotCount = m.fixedShown;
        std::optional<int> leftOut;
        if (active) {
            displaced = active->fixedSlots();
            slotCount = active->fixedSlotCount();
            // An app that has taken a fixed slot leaves the scrolling row, and the row closes up
            // behind it.
            if (active->slot && active->source >= m.fixedShown) leftOut = active->source;
        }
        const double fixedLength = slotCount * te + std::max(0, slotCount - 1) * sp;
        // Pointer positions and reported centres are in rendered units, so the lengths are scaled
        // here; across is a rendered length already.
        const RecentAppsRailPickUpSpace space { m.fixedShown, m.pinned, m.capacity, { m.length * f, te * f, sp * f, pad * f }, across / 2 };
        const bool hasScrolling = int(rail.tiles.size()) > m.fixedShown;
        // Taken from the drag in any phase, so the real cell stays hidden until the lifted copy
        // has landed and the drag is cleared.
        const auto heldID = current ? std::optional(current->tile.id) : std::nullopt;
        const auto cellOf = [&](const Tile& tile, std::optional<int> index) {
            return rail.cell ? rail.cell(tile, index) : ui::View(ui::Color::clear);
        };

        // The fixed tiles, each at its slot.
        ui::Views fixedCells;
        for (int j = 0; j < m.fixedShown; ++j) {
            const Tile& tile = rail.tiles[std::size_t(j)];
            double position = j, opacity = 1;
            if (!displaced.empty() && j < int(displaced.size())) {
                // A tile without a slot slides to just past the last one and fades out there.
                if (displaced[std::size_t(j)]) position = *displaced[std::size_t(j)];
                else position = slotCount, opacity = 0;
            }
            const double offset = (te + sp) * position * f;
            ui::View c = railHeldCell(cellOf(tile, j).frame(vertical ? ui::height(te * f) : ui::width(te * f)), heldID == tile.id).opacity(opacity);
            fixedCells.push_back(c.offset(vertical ? 0 : offset, vertical ? offset : 0).id(tile.id.uuidString()));
        }
        // The extra padding of twice the divider's leaves the gap in which the divider is drawn.
        ui::View fixedSection = ui::View(ui::ZStack(ui::Alignment::topLeading, std::move(fixedCells)))
                                    .frame(vertical ? ui::height(fixedLength * f) : ui::width(fixedLength * f), ui::Alignment::topLeading)
                                    .padding(vertical ? ui::Edge::bottom : ui::Edge::trailing, hasScrolling ? 2 * pad * f : 0);

        ui::Views sections { fixedSection };
        ui::Views overlays;
        if (hasScrolling) {
            ui::Views cells;
            for (int i = m.fixedShown; i < int(rail.tiles.size()); ++i) {
                if (leftOut == i) continue;
                const Tile& tile = rail.tiles[std::size_t(i)];
                ui::View c = railHeldCell(cellOf(tile, cellIndex(i)).frame(vertical ? ui::height(te * f) : ui::width(te * f)), heldID == tile.id);
                cells.push_back(ui::View(RecentAppsRailCenterReport { c, tile.id, rail.railSpace.get(), rail.historyCenters.get() })
                                    .id(tile.id.uuidString()));
            }
            // Room for tiles that draw beyond the rail's sides: the content is padded by this
            // amount, and the scroll view takes it back with negative padding, so the layout size
            // does not change.
            const double overflow = rail.verticalRenderOverflow.value_or(0);
            // The viewport is later stretched past the rail's end by the extension. This padding
            // makes up for it beyond the divider gap, so the last tile can still be scrolled clear
            // of the end.
            const double trailingPad = std::max(0.0, rail.trailingViewportExtension - 2 * pad) * f;
            ui::View content = vertical ? ui::View(ui::VStack(ui::HorizontalAlignment::center, sp * f, std::move(cells)))
                                        : ui::View(ui::HStack(ui::VerticalAlignment::center, sp * f, std::move(cells)));
            content = content.padding(vertical ? ui::Edge::horizontal : ui::Edge::vertical, overflow * f)
                          .padding(vertical ? ui::Edge::bottom : ui::Edge::trailing, trailingPad);
            const auto edgesState = rail.scrollEdges;
            // The identity follows the first tile after the fixed ones, so another tile there
            // means a new scroll view. It ignores the left-out app on purpose: lifting that first
            // tile does not replace the scroll view in the middle of a drag. The index is valid
            // because this branch has more tiles than fixed ones.
            const ui::View scroller =
                ui::View(ui::ScrollView { .axes = vertical ? ui::ScrollAxes::vertical : ui::ScrollAxes::horizontal,
                                          .content = content,
                                          .showsIndicators = false,
                                          .scrollDisabled = rail.isScrollDisabled,
                                          .clipsContent = false,
                                          .onScrollGeometryChange =
                                              [edgesState, vertical](const ui::ScrollGeometry& g) {
                                                  const double offset = vertical ? g.contentOffset.y : g.contentOffset.x;
                                                  const double lead = vertical ? g.contentInsets.top : g.contentInsets.leading;
                                                  const double trail = vertical ? g.contentInsets.bottom : g.contentInsets.trailing;
                                                  const double contentLength = vertical ? g.contentSize.height : g.contentSize.width;
                                                  const double containerLength = vertical ? g.containerSize.height : g.containerSize.width;
                                                  // Content shorter than its container would give an
                                                  // end before the start; the max makes both equal,
                                                  // and neither edge then reports hidden tiles.
                                                  const double min = -lead, max = std::max(min, contentLength - containerLength + trail);
                                                  // One unit of slack absorbs rounding at the ends.
                                                  // With content 500, container 300 and no insets the
                                                  // end is 200, so an offset of 199.5 already counts
                                                  // as fully scrolled.
                                                  const RecentAppsRailScrollEdges edges { offset > min + 1, offset < max - 1 };
                                                  // Setting the state only on a change avoids a
                                                  // rebuild for each scroll step.
                                                  if (edges != edgesState.get()) edgesState.set(edges);
                                              } })
                    .id(rail.tiles[std::size_t(m.fixedShown)].id.uuidString())
                    .padding(vertical ? ui::Edge::horizontal : ui::Edge::vertical, -overflow * f);

            // The edge mask: a fade only where more tiles are hidden.
            const auto edges = rail.scrollEdges.get();
            const double fade = rail.edgeFadeWidth.value_or(14 * rail.visualScale);
            const auto gradient = [vertical](double from, double to) {
                return ui::LinearGradient { ui::Gradient::colors({ ui::Color(0, 0, 0, from), ui::Color(0, 0, 0, to) }),
                                            vertical ? ui::UnitPoint::top() : ui::UnitPoint::leading(),
                                            vertical ? ui::UnitPoint::bottom() : ui::UnitPoint::trailing() };
            };
            ui::Views maskParts { ui::View(gradient(edges.hasLeadingOverflow ? 0 : 1, 1)).frame(vertical ? ui::height(fade * f) : ui::width(fade * f)),
                                  ui::View(ui::Color::black),
                                  ui::View(gradient(1, edges.hasTrailingOverflow ? 0 : 1)).frame(vertical ? ui::height(fade * f) : ui::width(fade * f)) };
            // The scroll view does not clip, so this mask decides what is visible. It reaches past
            // the sides so that overflowing parts of the tiles are not cut off.
            const double maskAcross = rail.verticalRenderOverflow.value_or(12 * rail.visualScale) * f;
            // At an end with nothing hidden the mask also extends outwards, leaving badges whole.
            // Where tiles are hidden it stops at the viewport, so they fade out there.
            const double maskLead = edges.hasLeadingOverflow ? 0 : std::max(pad, rail.leadingBadgeAllowance) * f;
            const double maskTrail = edges.hasTrailingOverflow ? 0 : rail.trailingBadgeAllowance * f;
            ui::View mask = (vertical ? ui::View(ui::VStack(ui::HorizontalAlignment::center, 0, std::move(maskParts)))
                                      : ui::View(ui::HStack(ui::VerticalAlignment::center, 0, std::move(maskParts))))
                                .padding(vertical ? EdgeInsets { -maskLead, -maskAcross, -maskTrail, -maskAcross }
                                                  : EdgeInsets { -maskAcross, -maskLead, -maskAcross, -maskTrail });

            const auto report = rail.onViewportChange;
            ui::View section = scroller.mask(mask)
                                   .animation(std::optional(ui::Animation::easeOut(0.12)), edges)
                                   .frame(vertical ? ui::maxHeight(ui::infinity) : ui::maxWidth(ui::infinity));
            if (!vertical) section = section.background(ui::View(HorizontalMouseWheelBridge { rail.isWheelEnabled, false, true, nullptr }.host()));
            // The listener gets the viewport's global frame on layout and an empty value on
            // disappearance, so it is not left with a stale rectangle.
            if (report)
                section = section.background(ui::View(ui::GeometryReader([report](const ui::GeometryProxy& p) {
                                                          report(p.frame(ui::CoordinateSpace::global()));
                                                          return ui::View(ui::Color::clear);
                                                      }))
                                                 .allowsHitTesting(false)
                                                 .onDisappear([report] { report(std::nullopt); }));
            section = section.accessibilityLabel("Recent apps")
                          .padding(vertical ? ui::Edge::bottom : ui::Edge::trailing, -rail.trailingViewportExtension * f);
            sections.push_back(section);

            // The divider, moving with the fixed section's slots.
            const double at = (fixedLength + pad + sp / 2) * f;
            const double thin = 0.75 * rail.visualScale * f, longSide = 37.2 * rail.visualScale * f;
            overlays.push_back(ui::View(ui::Capsule(ui::CornerStyle::continuous).fill(dark ? ui::Color(1, 1, 1, 0.28) : ui::Color(0, 0, 0, 0.24)))
                                   .frame(vertical ? ui::size(longSide, thin) : ui::size(thin, longSide))
                                   .position(vertical ? across / 2 : at, vertical ? at : across / 2)
                                   .allowsHitTesting(false)
                                   .accessibilityHidden());
        }

        ui::View line = vertical ? ui::View(ui::VStack(ui::HorizontalAlignment::center, sp * f, std::move(sections)))
                                 : ui::View(ui::HStack(ui::VerticalAlignment::center, sp * f, std::move(sections)));
        ui::Views layers { line.frame(ui::size(size.width, size.height)) };
        for (auto& o : overlays) layers.push_back(o);
        // The spring is tied to the slot alone: tiles slide when it changes, while pointer moves
        // within one slot start no animation.
        ui::View body = ui::View(ui::ZStack(ui::Alignment::topLeading, std::move(layers)))
                            .frame(ui::size(size.width, size.height), ui::Alignment::topLeading)
                            .animation(reduceMotion ? std::nullopt : std::optional(ui::Animation::spring(0.26, 0.86, 0)),
                                       active ? active->slot : std::optional<int>())
                            .environment<RecentAppsRailSkipsEntranceKey>(current.has_value());
        // The gesture and the lifted copy's layer stay in place whatever happens, so a running press is kept.
        const bool draggable = rail.onPin && !rail.isScrollDisabled;
        body = body.simultaneousGesture(ui::DragGesture(6, ui::CoordinateSpace::named(rail.railSpace.get()))
                                            .updating(rail.isPressing, [](const ui::GestureValue&, bool& pressing) { pressing = true; })
                                            .onChanged([rail, space, draggable](const ui::GestureValue& v) {
                                                if (draggable) rail.dragChanged(v, space);
                                            })
                                            .onEnded([rail, reduceMotion, draggable](const ui::GestureValue&) {
                                                if (draggable) rail.dragEnded(reduceMotion);
                                            }));
        // The gesture and the centre reports both name this space, which makes their points
        // directly comparable.
        body = body.coordinateSpace(rail.railSpace.get());
        ui::View lifted = ui::View(ui::Color::clear).frame(ui::size(0, 0));
        if (current) {
            const Point c = current->displayCenter();
            // Settling still counts as lifted, because the copy is waiting for its new place to
            // become known.
            const bool isLifted = current->isDragging() || std::holds_alternative<RecentAppsRailDrag::Settling>(current->phase);
            const bool vanishing = std::holds_alternative<RecentAppsRailDrag::Vanishing>(current->phase);
            // The drag's own id gives each pick-up a new view, so its lifting animation starts
            // from the beginning.
            lifted = ui::View(RecentAppsRailHeldApp { isLifted, cellOf(current->tile, std::nullopt) })
                         .frame(vertical ? ui::size(across, te * f) : ui::size(te * f, across))
                         .opacity(vanishing ? 0 : 1)
                         .position(c.x, c.y)
                         .environment<RecentAppsRailSkipsEntranceKey>(true)
                         .id(current->id.uuidString());
        }
        body = body.overlay(ui::View(ui::ZStack(ui::Alignment::topLeading, { lifted }))
                                .frame(ui::size(size.width, size.height), ui::Alignment::topLeading)
                                .allowsHitTesting(false)
                                .accessibilityHidden(),
                            ui::Alignment::topLeading);
        return body;
    }));

    return arranged
        .onChange(isPressing.get(), [rail, reduceMotion](const bool&, const bool& pressing) {
            // Catches presses that stop without an end event. After a normal end the drag has
            // already left its dragging phase, so the cancel does nothing.
            if (pressing) return;
            rail.ignoresPress = false;
            rail.cancelDrag(reduceMotion);
        })
        .onChange(tileIDs, [rail, reduceMotion] {
            // A drag stores tile indexes, which a changed list makes stale. The rest of the press
            // is ignored, or the next movement would pick an app up again. Changes caused by a
            // drop pass through here untouched, as that drag is no longer in its dragging phase.
            if (!rail.drag.get() || !rail.drag.get()->isDragging()) return;
            rail.ignoresPress = true;
            rail.cancelDrag(reduceMotion);
        })
        .onChange(isScrollDisabled, [rail, reduceMotion](const bool&, const bool& disabled) {
            // Once scrolling is disabled the gesture callbacks no longer act, so a running drag
            // has to be ended here.
            if (disabled) rail.cancelDrag(reduceMotion);
        })
        .onDisappear([rail] { rail.railDisappeared(); });
}

void RecentAppsRail::dragChanged(const ui::GestureValue& value, const RecentAppsRailPickUpSpace& space) const {
    if (ignoresPress.get()) return;
    if (!drag.get() || !drag.get()->isDragging()) {
        // Uses the point where the press began: by now the pointer may already be over a
        // neighbouring tile.
        auto made = RecentAppsRailDrag::make(value.startLocation, space, tiles, *historyCenters.get(), axis == ui::Axis::vertical);
        if (!made) {
            // A press that began on nothing draggable stays ignored until it ends, so sliding onto
            // an app does not pick it up.
            ignoresPress = true;
            return;
        }
        // Without animation the cell and its lifted copy change places in one step. A copy still
        // landing from an earlier drag is replaced here, and its delayed clearing later finds a
        // different id.
        ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] { drag = made; });
        if (onDragChange) onDragChange(true);
    }
    auto moved = *drag.get();
    moved.moveTo(value.location);
    // The state is written only when something differs, which spares a redraw.
    if (moved != *drag.get()) drag = moved;
}

void RecentAppsRail::dragEnded(bool reduceMotion) const {
    // Reset before the early return, because an ignored press has no drag but must still free the
    // next one.
    ignoresPress = false;
    if (!drag.get() || !drag.get()->isDragging()) return;
    if (onDragChange) onDragChange(false);
    auto ended = *drag.get();
    const auto outcome = ended.outcome();
    const RecentAppsRail rail = *this;
    const Uuid id = ended.id;
    switch (outcome.kind) {
    case RecentAppsRailDrag::Outcome::Kind::pin: {
        // A pin outcome implies a slot, so the target exists. With step 60 and tile 50, slot 2
        // lands at 145 and is reported as index 1.
        ended.phase = RecentAppsRailDrag::Landing { *ended.landingTarget() };
        // The landing and the callback share one animation, so the copy and the rearranged tiles
        // move together.
        ui::withAnimation(railDropAnimation(reduceMotion), [&] {
            drag = ended;
            if (onPin) onPin(ended.tile, outcome.index);
        });
        MainQueue::shared().after(reduceMotion ? 0 : dropResponse, [rail, id] { rail.clearDrag(id); }).detach();
        return;
    }
    case RecentAppsRailDrag::Outcome::Kind::unpin: {
        // The old centre is dropped first, so one found afterwards must come from the cell in its
        // new place.
        historyCenters.get()->removeAny(ended.tile.id);
        ended.phase = RecentAppsRailDrag::Settling {};
        ui::withAnimation(railDropAnimation(reduceMotion), [&] {
            drag = ended;
            if (onPin) onPin(ended.tile, std::nullopt);
        });
        // Waits for a later turn of the main queue, giving the rearranged cells a chance to
        // report. The id check stops this if another drag has begun or the state was cleared in
        // the meantime.
        MainQueue::shared().async([rail, id, reduceMotion] {
            const auto& now = rail.drag.get();
            if (!now || now->id != id) return;
            RecentAppsRailDrag::Phase next = RecentAppsRailDrag::Vanishing {};
            if (const auto c = rail.historyCenters.get()->center(now->tile.id)) {
                const double along = now->along(*c);
                const auto& g = now->geometry;
                // Lands only on a place inside the visible scrolling part. The lower limit is the
                // divider's position after a single fixed tile, 5 + 50 + 5 = 60 in the numbers
                // above; anywhere else the copy fades out.
                if (along > g.dividerPadding + g.tileExtent + g.spacing / 2 && along < g.length) next = RecentAppsRailDrag::Landing { *c };
            }
            rail.settle(id, next, reduceMotion);
        });
        return;
    }
    case RecentAppsRailDrag::Outcome::Kind::none: {
        const auto target = ended.landingTarget();
        // Nothing changes in the list, so the copy goes back to its slot or to the point it was
        // lifted from.
        settle(id, target ? RecentAppsRailDrag::Phase(RecentAppsRailDrag::Landing { *target }) : RecentAppsRailDrag::Vanishing {}, reduceMotion);
        return;
    }
    }
}

// Moves the current drag into its final phase with the drop animation and schedules its removal.
// It changes whatever drag is stored, so callers make sure beforehand that it is the one they
// mean.
void RecentAppsRail::settle(const Uuid& dragID, RecentAppsRailDrag::Phase phase, bool reduceMotion) const {
    ui::withAnimation(railDropAnimation(reduceMotion), [&] {
        if (auto current = drag.get()) {
            current->phase = phase;
            drag = current;
        }
    });
    const RecentAppsRail rail = *this;
    MainQueue::shared().after(reduceMotion ? 0 : dropResponse, [rail, dragID] { rail.clearDrag(dragID); }).detach();
}

// The delay leaves time for a new drag to begin, and the id comparison protects that one from an
// old timer. There is no animation, because the real cell takes over where the copy stands.
void RecentAppsRail::clearDrag(const Uuid& dragID) const {
    if (drag.get() && drag.get()->id == dragID) ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] { drag = std::nullopt; });
}

// Acts only in the dragging phase, so a drop already under way finishes undisturbed and the
// listener is told of the end just once.
void RecentAppsRail::cancelDrag(bool reduceMotion) const {
    if (!drag.get() || !drag.get()->isDragging()) return;
    if (onDragChange) onDragChange(false);
    ui::withAnimation(railDropAnimation(reduceMotion), [&] { drag = std::nullopt; });
}

// Drops the drag in any phase, since no landing can be seen any more. The listener hears of an end
// only if the app was still being dragged; a released drag has already reported it.
void RecentAppsRail::railDisappeared() const {
    if (!drag.get()) return;
    if (drag.get()->isDragging() && onDragChange) onDragChange(false);
    ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] { drag = std::nullopt; });
}

}
