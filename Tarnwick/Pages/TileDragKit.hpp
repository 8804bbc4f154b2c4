#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// Turns a drag over a row or grid of tiles into requests to move the dragged tile before or after another.
// Every tile reports its frame through a frame reader; only the dragged tile and the pointer announce, so
// frames written during a layout animation redraw nobody.
class TileDragState final : public ObservableObject {
public:
    // The coordinate space the tiles' container declares; frames and locations are in its unscaled points.
    static constexpr const char* coordinateSpaceName = "tarnwick.tiledrag";

    Published<std::optional<Uuid>> draggingTileID { this, std::nullopt };
    Published<Point> dragLocation { this, Point {} };
    std::map<Uuid, Rect> tileFrames;
    std::optional<Uuid> lastReorderTargetID;
    std::optional<bool> lastReorderBefore;

    struct Target {
        Uuid id;
        bool before { false };
        bool operator==(const Target&) const = default;
    };
    using Reorder = std::function<void(const Uuid& dragged, const Uuid& target, bool before)>;

    // Placed behind a tile: keeps the tile's frame in `tileFrames` while the tile is on screen.
    ui::View frameReader(const Uuid& tileID, const IslandLayoutScale& scale);
    // The tile under `point` (not `dragged`) and which half of it the point is on.
    std::optional<Target> reorderTarget(Point point, const Uuid& dragged) const;
    void dragChanged(const ui::GestureValue& value, const Uuid& tileID, const IslandLayoutScale& scale,
                     const std::function<void()>& onBegin, const Reorder& onReorder);
    void dragEnded() { reset(); }
    void reset();

    // Layout points to unscaled points; a factor of exactly 1 keeps them as measured.
    static Point unscaled(Point p, double factor);
    static Rect unscaled(const Rect& r, double factor);
    void storeFrame(const Uuid& tileID, const Rect& frame) { tileFrames[tileID] = frame; }
    void dropFrame(const Uuid& tileID);
};

// Rotates its content back and forth by `amplitude` degrees while `isJiggling` holds; an odd seed starts at
// +amplitude, an even one at -amplitude. Changing `restartKey` brings it back to its start side.
struct TileJiggleModifier {
    ui::View content;
    bool isJiggling { false };
    std::int64_t seed { 0 };
    std::int64_t restartKey { 0 };
    double amplitude { 0 };
    ui::State<double> angle { 0 };

    // The one repeating animation every jiggling view shares: 0.3 s each way, for ever.
    static const ui::Animation& swing();
    // The start side for a seed.
    static double startAngle(std::int64_t seed, double amplitude) { return (seed & 1) ? amplitude : -amplitude; }
    void restart() const;
    ui::View body(const ui::Environment& env) const;
};

ui::View tileJiggle(ui::View content, bool isJiggling, std::int64_t seed, std::int64_t restartKey, double amplitude);

}
