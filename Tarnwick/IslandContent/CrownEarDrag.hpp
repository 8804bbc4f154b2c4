#pragma once
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Island/CrownReadouts.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "UI/Gestures.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The slots of one lane of `layout`.
const std::vector<EarSlot>& laneOf(const CrownLayout& layout, EarPosition lane);

// Where a dragged item goes: into `lane`, in front of `before` (none: at the lane's end).
template <class LaneID = EarPosition, class Item = EarSlot> struct CrownDragPlacement {
    LaneID lane {};
    std::optional<Item> before;
    bool operator==(const CrownDragPlacement&) const = default;
};

// One lane as the drop computation sees it. Every length is in unscaled points.
template <class LaneID = EarPosition, class Item = EarSlot> struct CrownDragLane {
    LaneID id {};
    Rect bounds;
    std::vector<Item> slots;
    std::map<Item, double> widths;
    bool alignsTrailing { false };
    double horizontalInset { 0 };
    double spacing { 0 };

    // The items packed against the lane's edge in order; none while the lane or an item is unmeasured.
    std::optional<std::vector<std::pair<Item, Rect>>> slotFrames() const {
        if (!(bounds.width() > 0) || !(bounds.height() > 0)) return std::nullopt;
        double sum = 0;
        for (const Item& s : slots) {
            const auto w = widths.find(s);
            if (w == widths.end() || !std::isfinite(w->second) || !(w->second > 0)) return std::nullopt;
            sum += w->second;
        }
        std::vector<std::pair<Item, Rect>> frames;
        if (slots.empty()) return frames;
        double x = alignsTrailing ? bounds.maxX() - horizontalInset - (sum + spacing * double(slots.size() - 1))
                                  : bounds.minX() + horizontalInset;
        for (const Item& s : slots) {
            const double w = widths.at(s);
            frames.emplace_back(s, Rect(x, bounds.minY(), w, bounds.height()));
            x += w + spacing;
        }
        return frames;
    }

    // The lane under `point` and the item the dragged one would go in front of; none outside every lane,
    // over a full lane the item is not in, or over an unmeasured lane.
    static std::optional<CrownDragPlacement<LaneID, Item>> placement(Point point, const std::vector<CrownDragLane>& lanes,
                                                                     const Item& dragging, std::size_t capacity) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
        const CrownDragLane* lane = nullptr;
        for (const auto& l : lanes)
            if (l.bounds.contains(point)) {
                lane = &l;
                break;
            }
        if (!lane) return std::nullopt;
        const bool holds = std::find(lane->slots.begin(), lane->slots.end(), dragging) != lane->slots.end();
        if (!holds && lane->slots.size() >= capacity) return std::nullopt;
        const auto frames = lane->slotFrames();
        if (!frames) return std::nullopt;
        for (const auto& [slot, frame] : *frames)
            if (!(slot == dragging) && frame.midX() > point.x) return CrownDragPlacement<LaneID, Item> { lane->id, slot };
        return CrownDragPlacement<LaneID, Item> { lane->id, std::nullopt };
    }
};

// One measured chip: its lane and frame, unscaled.
struct CrownEarChipGeometry {
    EarPosition lane { EarPosition::left };
    Rect frame;
    bool operator==(const CrownEarChipGeometry&) const = default;
};

// The latest measurement of the editor lanes.
struct CrownEarDragGeometry {
    std::map<EarSlot, CrownEarChipGeometry> chips;
    std::map<EarPosition, Rect> lanes;

    std::map<EarSlot, Rect> chipFrames() const;
    bool operator==(const CrownEarDragGeometry&) const = default;
};

// Where the pointer is during a drag. Only the ghost observes it, so a move redraws nothing else.
class CrownEarDragPointer : public ObservableObject {
public:
    Published<Point> location { this, Point {} };
};

// The drag of a header readout between the lanes; one per island content view, for its lifetime.
class CrownEarDragState : public ObservableObject {
public:
    static constexpr double laneInset = 7;
    static constexpr double laneSpacing = 3;
    static constexpr std::size_t laneCapacity = CrownLayout::laneCapacity;

    Published<std::optional<EarSlot>> draggingSlot { this, std::nullopt };
    Published<std::optional<CrownDragPlacement<>>> target { this, std::nullopt };
    const std::shared_ptr<CrownEarDragPointer> pointer = std::make_shared<CrownEarDragPointer>();
    CrownEarDragGeometry geometry;
    std::optional<EarPosition> sourceLane;
    Size sourceSize;
    Size grabOffset;
    std::map<EarSlot, double> measuredWidths;
    Uuid sessionID = Uuid::random();
    std::optional<CrownDragPlacement<>> lastTarget;

    // Picks up the measured chip under `point`, the left lane looked at first; false when there is none
    // or a drag runs.
    bool begin(Point point, const std::vector<EarSlot>& left, const std::vector<EarSlot>& right);
    // The measured lanes, each packed towards the notch; widths taken at pick-up win.
    std::vector<CrownDragLane<>> lanes(const std::vector<EarSlot>& left, const std::vector<EarSlot>& right) const;
    // Announces only a change.
    void setTarget(const std::optional<CrownDragPlacement<>>& placement);
    // Ends any drag; the geometry stays.
    void reset();
};

// Carries the drag of readouts over `content`, which holds both editor lanes: measures them, runs the
// gesture in "tarnwick.crowneardrag" while editing, and ends the drag when editing or the layout says so.
struct CrownEarDragCoordinator {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::shared_ptr<CrownEarDragState> dragState;
    bool isEditing { false };
    ui::GestureState<bool> dragIsActive { false };
    ui::View content {};

    ui::View apply(ui::View content) const;
    ui::View body(const ui::Environment& env) const;

    // The gesture's steps; locations are in the drag space, scaled by `factor`.
    void dragChanged(const ui::GestureValue& value, double factor) const;
    void dragEnded(const ui::GestureValue& value, double factor) const;
    void dragActivityChanged(bool active) const;
    void layoutChanged(const CrownLayout& layout) const;
    TARNWICK_VIEW_MODIFIERS
};

inline constexpr const char* crownEarDragCoordinateSpace = "tarnwick.crowneardrag";

// What the lanes report of themselves for the coordinator to measure: a chip with its unscaled size, or
// a lane, with the bounds to resolve.
struct CrownEarGeometryElement {
    enum class Kind { chip, lane } kind { Kind::lane };
    EarSlot slot { EarSlot::none };
    EarPosition lane { EarPosition::left };
    Size size;
    bool operator==(const CrownEarGeometryElement&) const = default;
};
struct CrownEarGeometryAnchor {
    CrownEarGeometryElement element;
    ui::Anchor bounds;
    bool operator==(const CrownEarGeometryAnchor&) const = default;
};
struct CrownEarGeometryPreferenceKey {
    using Value = std::vector<CrownEarGeometryAnchor>;
    static Value defaultValue() { return {}; }
    template <class Next> static void reduce(Value& value, Next next) {
        auto more = next();
        value.insert(value.end(), more.begin(), more.end());
    }
};

// The measured geometry from the anchors, resolved by `resolve` in the drag space and divided by the
// factor; chips whose slot has left their lane are dropped.
CrownEarDragGeometry crownEarDragGeometry(const std::vector<CrownEarGeometryAnchor>& anchors,
                                          const std::function<Rect(const ui::Anchor&)>& resolve, double factor,
                                          const CrownLayout& layout);

// A readout chip: the compact readout of the slot.
struct CrownEditorReadout {
    std::shared_ptr<IslandViewModel> model;
    EarSlot slot { EarSlot::none };
    bool isPinned { false };
    bool iconOnly { false };
    ui::View body(const ui::Environment& env) const;
    bool operator==(const CrownEditorReadout&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

// One lane while the header editor is open: its chips (a dashed placeholder when empty) and the
// insertion marker of a drag over it. A tap moves the editor to this lane.
struct CrownEditorEarLane {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::shared_ptr<CrownEarDragState> dragState;
    EarPosition lane { EarPosition::left };
    double width { 0 };  // unscaled

    ui::View body(const ui::Environment& env) const;
    ui::Views laneRow(bool iconOnly, const ui::Environment& env) const;
    ui::View chip(EarSlot slot, bool iconOnly, const ui::Environment& env) const;
    ui::View emptyLanePlaceholder(const ui::Environment& env) const;
    ui::View insertionMarker(const ui::Environment& env) const;
    // Where the marker stands, in unscaled lane coordinates from the lane's min x; none while hidden.
    std::optional<double> insertionMarkerX() const;
    // Built again only when the model, the presentation or the drag announce, or the width changes.
    bool operator==(const CrownEditorEarLane&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

// The readout being dragged, over the pointer; nothing while none is.
struct CrownEarDragGhost {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<CrownEarDragState> dragState;
    bool isPinned { false };
    ui::View body(const ui::Environment& env) const;
    // Built again only when the drag announces: what it hands the ghost's content stays the same while the
    // pointer moves.
    bool operator==(const CrownEarDragGhost&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

// The dragged readout's plate and shadow at `size` (unscaled), without its place: equal from one pointer move to
// the next, so a move evaluates no body of it and builds nothing of it again.
struct CrownEarDragGhostPlate {
    std::shared_ptr<IslandViewModel> model;
    EarSlot slot { EarSlot::none };
    bool isPinned { false };
    CrownReadoutMode mode { CrownReadoutMode::automatic };
    Size size;
    ui::View body(const ui::Environment& env) const;
    bool operator==(const CrownEarDragGhostPlate&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

struct CrownEarDragGhostContent {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<CrownEarDragState> dragState;
    std::shared_ptr<CrownEarDragPointer> pointer;
    EarSlot slot { EarSlot::none };
    bool isPinned { false };
    ui::View body(const ui::Environment& env) const;
    // Built again only when the pointer, the drag or the model announce: once per move.
    bool operator==(const CrownEarDragGhostContent&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

}
