#pragma once
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

// A value mapped into [lower, upper] with resistance: past a bound it moves ever slower and never more than
// `resistance` beyond it; a resistance of 0 or less clamps.
double rubberBand(double value, double lower, double upper, double resistance);

// The rail's own measures along its axis, in view points.
struct RecentAppsRailGeometry {
    double length { 0 };
    double tileExtent { 0 };
    double spacing { 0 };
    double dividerPadding { 0 };
    bool operator==(const RecentAppsRailGeometry&) const = default;
    double step() const { return tileExtent + spacing; }
    // A step that nothing can be placed by: zero, negative or not finite.
    bool hasUsableStep() const;
};

// What a press needs to know of the rail's layout.
struct RecentAppsRailPickUpSpace {
    int fixed { 1 };
    int pinned { 1 };
    int capacity { 1 };
    RecentAppsRailGeometry geometry;
    double crossCenter { 0 };
};

// The centres the scrolling cells report, by tile; each entry names the cell instance that wrote it.
class RecentAppsRailCenters {
public:
    std::optional<Point> center(const Uuid& id) const;
    void report(const Uuid& id, Point center, const Uuid& mount) { m_centers[id] = { center, mount }; }
    // Only the entry the same cell instance wrote.
    void remove(const Uuid& id, const Uuid& mount);
    void removeAny(const Uuid& id) { m_centers.erase(id); }

private:
    struct Entry {
        Point center;
        Uuid mount;
    };
    std::map<Uuid, Entry> m_centers;
};

// One drag of a tile along the rail: slot 0 holds the launcher, slots from 1 the pinned apps; no slot is
// outside the fixed section. Points are in the rail's space.
struct RecentAppsRailDrag {
    struct Landing {
        Point point;
        bool operator==(const Landing&) const = default;
    };
    struct Dragging {
        bool operator==(const Dragging&) const = default;
    };
    struct Settling {
        bool operator==(const Settling&) const = default;
    };
    struct Vanishing {
        bool operator==(const Vanishing&) const = default;
    };
    using Phase = std::variant<Landing, Dragging, Settling, Vanishing>;

    struct Outcome {
        enum class Kind { pin, unpin, none };
        Kind kind { Kind::none };
        int index { 0 };
        bool operator==(const Outcome&) const = default;
    };

    Uuid id;
    Tile tile;
    int source { 0 };
    int fixed { 1 };
    int pinned { 1 };
    int capacity { 1 };
    RecentAppsRailGeometry geometry;
    bool isVertical { false };
    Point origin;
    Point start;
    Point location;
    std::optional<int> slot;
    Phase phase { Dragging {} };

    bool operator==(const RecentAppsRailDrag&) const = default;

    bool isDragging() const { return std::holds_alternative<Dragging>(phase); }
    bool comesFromFixedSection() const { return source >= 1 && source < fixed; }
    int fixedSlotCount() const;
    Point displayCenter() const;
    void moveTo(Point p);
    std::vector<std::optional<int>> fixedSlots() const;
    Outcome outcome() const;
    std::optional<Point> landingTarget() const;

    // Picks up the tile under `start`; none on the launcher, in a gap, on a tile that is not an app, or when
    // the rail's step cannot place anything.
    static std::optional<RecentAppsRailDrag> make(Point start, const RecentAppsRailPickUpSpace& space, const std::vector<Tile>& tiles,
                                                  const RecentAppsRailCenters& centers, bool isVertical);

    double along(Point p) const { return isVertical ? p.y : p.x; }
    double across(Point p) const { return isVertical ? p.x : p.y; }
    Point point(double along, double across) const { return isVertical ? Point { across, along } : Point { along, across }; }
};

}
