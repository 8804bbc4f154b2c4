/*
 * Tracks tile frames and a running drag, asks for a reorder when the pointer reaches another tile
 * or its other half, and swings tiles while they can be rearranged. Frame readers fill tileFrames,
 * dragChanged searches them through reorderTarget, and reset ends the drag. The jiggle is separate
 * and shares no state with the drag.
 */
#include "Tarnwick/Pages/TileDragKit.hpp"

namespace tarnwick {

Point TileDragState::unscaled(Point p, double factor) {
    if (factor == 1) return p;
    return { p.x / factor, p.y / factor };
}

Rect TileDragState::unscaled(const Rect& r, double factor) {
    if (factor == 1) return r;
    return { r.origin.x / factor, r.origin.y / factor, r.size.width / factor, r.size.height / factor };
}

void TileDragState::dropFrame(const Uuid& tileID) {
    tileFrames.erase(tileID);
    // If the dragged tile itself disappears the drag ends here; otherwise its id would stay set
    // and block drags of other tiles.
    if (draggingTileID.get() == tileID) reset();
}

ui::View TileDragState::frameReader(const Uuid& tileID, const IslandLayoutScale& scale) {
    const double factor = scale.factor;
    // The clear view takes the tile's size and reports its frame. Its handlers hold a plain
    // pointer to this object, which must therefore outlive the view.
    return ui::GeometryReader([this, tileID, factor](const ui::GeometryProxy& proxy) {
        const Rect frame = unscaled(proxy.frame(ui::CoordinateSpace::named(coordinateSpaceName)), factor);
        return ui::View(ui::Color::clear)
            .onAppear([this, tileID, frame] { storeFrame(tileID, frame); })
            .onChange(frame, [this, tileID](const Rect&, const Rect& now) { storeFrame(tileID, now); })
            .onDisappear([this, tileID] { dropFrame(tileID); });
    });
}

std::optional<TileDragState::Target> TileDragState::reorderTarget(Point point, const Uuid& dragged) const {
    for (const auto& [id, frame] : tileFrames) {
        // The width check also keeps the division below from dividing by zero.
        if (id == dragged || frame.size.width <= 0) continue;
        if (!frame.contains(point)) continue;  // minimum edges inside, maximum edges outside
        // For a tile at x 100 and 80 wide, a pointer at 130 gives 0.375 and means before; 140
        // gives exactly 0.5 and means after.
        return Target { id, (point.x - frame.minX()) / frame.size.width < 0.5 };
    }
    return std::nullopt;
}

void TileDragState::dragChanged(const ui::GestureValue& value, const Uuid& tileID, const IslandLayoutScale& scale,
                                const std::function<void()>& onBegin, const Reorder& onReorder) {
    if (!draggingTileID.get()) {
        draggingTileID = tileID;
        if (onBegin) onBegin();
    }
    // Only the tile that began the drag may move it on.
    if (draggingTileID.get() != tileID) return;
    const Point location = unscaled(value.location, scale.factor);
    dragLocation = location;
    const auto target = reorderTarget(location, tileID);
    if (!target) return;
    // One request per change of target or side, however many events land on the same half.
    if (lastReorderTargetID == target->id && lastReorderBefore == target->before) return;
    if (onReorder) onReorder(tileID, target->id, target->before);
    lastReorderTargetID = target->id;
    lastReorderBefore = target->before;
}

void TileDragState::reset() {
    draggingTileID = std::nullopt;
    dragLocation = Point {};
    lastReorderTargetID.reset();
    lastReorderBefore.reset();
}

const ui::Animation& TileJiggleModifier::swing() {
    static const ui::Animation animation = ui::Animation::easeInOut(0.3).repeatForever(true);
    return animation;
}

void TileJiggleModifier::restart() const {
    if (!isJiggling) {
        // Set only where it moved: a state set to what it holds still has the whole island built again.
        if (angle.get() != 0) angle.set(0);
        return;
    }
    // The jump to the start side is not animated. The opposite angle follows in a later turn of
    // the main queue, so the repeating animation has two positions to swing between: with seed 3
    // and amplitude 2.4, from 2.4 to -2.4.
    const double start = startAngle(seed, amplitude);
    ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] { angle.set(start); });
    MainQueue::shared().async([angle = angle, start] { angle.set(-start); });
}

ui::View TileJiggleModifier::body(const ui::Environment&) const {
    const TileJiggleModifier self = *this;
    // When jiggling stops, the short ease-out replaces the endless swing and brings the content
    // back to 0.
    return content.rotationEffect(ui::Angle::degrees(isJiggling ? angle.get() : 0))
        .animation(isJiggling ? std::optional(swing()) : std::optional(ui::Animation::easeOut(0.15)), angle.get())
        .onAppear([self] { self.restart(); })
        .onChange(isJiggling, [self] { self.restart(); })
        .onChange(restartKey, [self] { self.restart(); });
}

ui::View tileJiggle(ui::View content, bool isJiggling, std::int64_t seed, std::int64_t restartKey, double amplitude) {
    return ui::View(TileJiggleModifier { std::move(content), isJiggling, seed, restartKey, amplitude });
}

}
