/*
 * Draws a launchpad tile and turns the gestures on it into launches, deletions, reorders and
 * merges. Each tile reports its unscaled frame to the shared LaunchpadDragState; the drag
 * functions find the pointer in those frames, record the target there and ask the grid to act
 * through the callbacks. The other tiles read the same record back in highlight() to light up.
 * Reorders during a drag are asked for with persist false, so the end of the drag has to either
 * repeat the move with persist true or commit what was already moved.
 */
#include "Tarnwick/Apps/LaunchpadAppTile.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Tarnwick/Apps/LaunchpadSmallViews.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

TileDropMode launchpadDropMode(Point p, const Rect& r) {
    // Written as a negated test so that a width that is not a number is turned away too; the
    // division below then has a positive divisor.
    if (!r.contains(p) || !(r.size.width > 0)) return TileDropMode::none;
    // For a frame starting at x 200 and 120 wide, x 236 gives 0.3 and inserts before, x 260 gives
    // 0.5 and merges, x 290 gives 0.75 and inserts after.
    const double fx = (p.x - r.minX()) / r.size.width;
    if (fx < 0.33) return TileDropMode::insertBefore;
    if (fx > 0.67) return TileDropMode::insertAfter;
    return TileDropMode::merge;
}

std::optional<std::pair<std::string, TileDropMode>> launchpadDropTarget(const std::map<std::string, Rect>& frames,
                                                                        const std::string& draggedID, Point p) {
    // The map runs in id order, which says nothing about the place on screen, so the frames are
    // copied out and sorted.
    std::vector<std::pair<std::string, Rect>> ordered(frames.begin(), frames.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        if (std::abs(a.second.minY() - b.second.minY()) > 1) return a.second.minY() < b.second.minY();
        return a.second.minX() < b.second.minX();
    });
    for (const auto& [id, frame] : ordered) {
        if (id == draggedID) continue;
        // Both conditions of launchpadDropMode hold here, so a target that is found never carries
        // the mode none.
        if (frame.contains(p) && frame.size.width > 0) return std::pair { id, launchpadDropMode(p, frame) };
    }
    return std::nullopt;
}

void launchpadDragChanged(LaunchpadDragState& drag, const std::string& entryID, Point start, Point location,
                          const LaunchpadTileCallbacks& callbacks) {
    // The first movement claims the record for this tile; onDragBegan therefore runs once per
    // drag, before any reorder is asked for.
    if (!drag.draggingEntryID.get()) {
        drag.draggingEntryID = entryID;
        drag.dragStart = start;
        if (callbacks.onDragBegan) callbacks.onDragBegan();
    }
    // While one tile holds the drag, movements of another tile's gesture change nothing.
    if (drag.draggingEntryID.get() != entryID) return;
    drag.dragLocation = location;
    const auto target = launchpadDropTarget(drag.tileFrames, entryID, location);
    if (!target) {
        // Between tiles the shown target is cleared, but the last reorder request stays
        // remembered.
        drag.dropTargetID = std::nullopt;
        drag.dropMode = TileDropMode::none;
        return;
    }
    const auto& [targetID, mode] = *target;
    drag.dropTargetID = targetID;
    drag.dropMode = mode;
    if (mode != TileDropMode::insertBefore && mode != TileDropMode::insertAfter) return;
    const bool before = mode == TileDropMode::insertBefore;
    // The same move is asked once, however the tiles shift under the pointer.
    if (drag.lastReorderTargetID != targetID || drag.lastReorderBefore != before) {
        // persist is false, as the pointer may still move on. The flag goes up only when something
        // really moved, since launchpadDragEnded commits on the strength of it.
        if (callbacks.onReorder && callbacks.onReorder(entryID, targetID, before, false)) drag.didReorderDuringDrag = true;
    }
    // Remembered even when the grid refused the move, so a refused request is not repeated on
    // every pointer movement.
    drag.lastReorderTargetID = targetID;
    drag.lastReorderBefore = before;
}

void launchpadDragEnded(LaunchpadDragState& drag, const std::string& entryID, Point location,
                        const LaunchpadTileCallbacks& callbacks) {
    if (drag.draggingEntryID.get() != entryID) {
        drag.reset();
        return;
    }
    drag.dragLocation = location;
    // Looked up afresh from the end point, because a reorder may have shifted the frames since the
    // last movement was handled.
    const auto target = launchpadDropTarget(drag.tileFrames, entryID, location);
    // Moves made during the drag were not persisted; without this call they would stay that way
    // when the drop itself changes nothing.
    const auto commit = [&] {
        if (drag.didReorderDuringDrag && callbacks.onCommitReorder) callbacks.onCommitReorder();
    };
    if (!target || target->second == TileDropMode::none) {
        commit();
    } else if (target->second == TileDropMode::merge) {
        if (callbacks.onDropMerge) callbacks.onDropMerge(entryID, target->first);
    } else {
        const bool before = target->second == TileDropMode::insertBefore;
        // A tile that the drag already brought to its place does not move again, so onReorder can
        // return false here although earlier moves still wait for their commit.
        const bool moved = callbacks.onReorder && callbacks.onReorder(entryID, target->first, before, true);
        if (!moved) commit();
    }
    // Comes last, since commit() reads didReorderDuringDrag, which the reset clears.
    drag.reset();
}

namespace {

// Takes the layout factor out: at 1.5, the point (300, 150) becomes (200, 100). Pointer and frames
// must both pass through this, or they could not be compared.
Point launchpadUnscaled(Point p, double f) { return f == 1 ? p : Point { p.x / f, p.y / f }; }

Rect launchpadUnscaled(const Rect& r, double f) {
    return f == 1 ? r : Rect(r.minX() / f, r.minY() / f, r.size.width / f, r.size.height / f);
}

}

// Judges this tile's own frame only, without the reading order of launchpadDropTarget. The dragged
// tile and a tile that has not reported a frame yet get no highlight.
TileDropMode LaunchpadTileFrame::highlight() const {
    const auto& dragging = dragState->draggingEntryID.get();
    if (!dragging || *dragging == entryID) return TileDropMode::none;
    const auto frame = dragState->tileFrames.find(entryID);
    if (frame == dragState->tileFrames.end()) return TileDropMode::none;
    return launchpadDropMode(dragState->dragLocation.get(), frame->second);
}

ui::View LaunchpadTileFrame::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool isDragged = dragState->draggingEntryID.get() == entryID;
    // The closures below capture these copies instead of this; the copied pointer still leads to
    // the one shared drag record.
    const auto drag = dragState;
    const std::string id = entryID;
    const LaunchpadTileCallbacks calls = callbacks;
    const bool editing = isEditing;
    const bool folderTile = isFolder;
    const auto hovered = isHovered;

    const ui::View label = ui::Text(name)
                               .font(ui::Font::system(13 * f))
                               .foregroundStyle(ui::Color(1, 1, 1))
                               .lineLimit(1)
                               .truncation(ui::Truncation::tail)
                               .shadow(ui::Color(0, 0, 0, 0.6), 1 * f, 0, 1 * f);
    // The dragged tile is made transparent rather than left out, so its slot in the grid, its
    // gesture and its frame report remain.
    ui::View tile = ui::View(ui::VStack(10 * f, { face(highlight(), isHovered.get()), label }))
                        .frame(ui::width(120 * f))
                        .opacity(isDragged ? 0 : 1)
                        .contentShape(ui::Rectangle())
                        .scaleEffect(isHovered.get() && !isDragged && !isEditing ? 1.08 : 1.0)
                        .animation(ui::Animation::spring(0.34, 0.78), isHovered.get())
                        .animation(ui::Animation::easeOut(0.15), dragState->draggingEntryID.get());
    ui::View badge;
    if (isEditing && !isDragged)
        badge = ui::View(ui::Button(ui::View(LaunchpadEditBadge { "xmark", 24 }), calls.onDelete))
                    .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                    .offset(2 * f, -4 * f)
                    .transition(ui::AnyTransition::scale(0.00001).combined(ui::AnyTransition::opacity()));
    // Laid on before LaunchpadJiggle wraps the tile, so the badge is part of what is wrapped.
    tile = tile.overlay(badge, ui::Alignment::topLeading);
    tile = ui::View(LaunchpadJiggle { tile, isEditing, static_cast<std::int64_t>(std::hash<std::string> {}(entryID)) });

    // Keeps this tile's entry in tileFrames current for as long as the tile is shown. Without the
    // erase, a tile that is gone would still be found as a drop target.
    const ui::View report = ui::GeometryReader([drag, id, f](const ui::GeometryProxy& proxy) {
        const Rect frame = launchpadUnscaled(proxy.frame(ui::CoordinateSpace::named(launchpadGridSpace)), f);
        return ui::View(ui::Color::clear)
            .onAppear([drag, id, frame] { drag->tileFrames[id] = frame; })
            .onChange(frame, [drag, id](const Rect&, const Rect& now) { drag->tileFrames[id] = now; })
            .onDisappear([drag, id] { drag->tileFrames.erase(id); });
    });
    return tile.background(report)
        .onHover([hovered](bool inside) { ui::withAnimation(ui::Animation::easeOut(0.18), [&] { hovered.set(inside); }); })
        .gesture(ui::DragGesture(6, ui::CoordinateSpace::named(launchpadGridSpace))
                     .onChanged([drag, id, calls, f](const ui::GestureValue& v) {
                         launchpadDragChanged(*drag, id, launchpadUnscaled(v.startLocation, f), launchpadUnscaled(v.location, f), calls);
                     })
                     .onEnded([drag, id, calls, f](const ui::GestureValue& v) {
                         launchpadDragEnded(*drag, id, launchpadUnscaled(v.location, f), calls);
                     }))
        .simultaneousGesture(ui::TapGesture().onEnded([calls, editing, folderTile] {
            // A folder opens in the editing mode too; an application launches only outside it.
            if ((folderTile || !editing) && calls.onLaunch) calls.onLaunch();
        }))
        .simultaneousGesture(ui::LongPressGesture(0.45, 10).onEnded([calls] {
            if (calls.onLongPress) calls.onLongPress();
        }))
        .observe(*dragState);
}

// Supplies only the icon face and leaves the name, gestures and drag to LaunchpadTileFrame. The
// face ignores the hover flag.
ui::View LaunchpadAppTile::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const LaunchpadApp shown = app;
    const auto face = [shown, f](TileDropMode highlight, bool) {
        // The plate is strongest for a merge, fainter for an insertion on either side, and
        // invisible otherwise.
        const double plate = highlight == TileDropMode::merge ? 0.35 : highlight == TileDropMode::none ? 0 : 0.18;
        return ui::View(ui::ZStack({ ui::RoundedRectangle(22 * f, ui::CornerStyle::continuous)
                                         .fill(ui::Color(1, 1, 1, plate))
                                         .frame(ui::size(112 * f, 112 * f)),
                                     ui::View(LaunchpadAppIconView { shown, 96 }) }));
    };
    return ui::View(LaunchpadTileFrame { .face = face, .name = app.displayName(), .isFolder = false, .entryID = entryID,
                                         .isEditing = isEditing, .callbacks = callbacks, .dragState = dragState });
}

}
