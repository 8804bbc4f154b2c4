#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Glances/GlanceDropGeometry.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"

namespace tarnwick {

// One widget drag in the ledger: the dragged widget, the pointer, the pending drop and page turn. Main thread
// only. The ledger owns it through a shared pointer, so a page turn that outlives it finds it gone.
class GlanceTileDragState final : public ObservableObject {
public:
    GlanceTileDragState() = default;
    GlanceTileDragState(const GlanceTileDragState&) = delete;
    GlanceTileDragState& operator=(const GlanceTileDragState&) = delete;
    ~GlanceTileDragState() override;

    // None while no drag is in progress.
    Published<std::optional<GlanceModule>> draggingModule { this, std::nullopt };
    // In the drag coordinate space's unscaled points.
    Published<Point> location { this, Point {} };
    // A drop on another page than the widget's own, applied when the drag ends.
    Published<std::optional<GlanceModulePlacement>> pendingTarget { this, std::nullopt };
    Published<std::optional<int>> pendingPageDirection { this, std::nullopt };

    Size sourceSize;
    std::optional<GlanceEntry> sourceEntry;
    // Renewed on every begin and reset, so work started for one drag can tell it is stale.
    Uuid sessionID { Uuid::random() };
    // The pointer minus the centre of the tile when the drag began.
    Size grabOffset;
    // The placement last applied while the widget moves within its own page.
    std::optional<GlanceModulePlacement> lastTarget;
    GlanceDragEdgeDwell edgeDwell;
    std::optional<Task<>> edgeTurnTask;
    std::optional<Uuid> pageTurnID;

    // Starts a drag of the tile under `at` in the first row that holds the point; false when a drag is in
    // progress, the point is not finite, or no tile of the pages is there.
    bool begin(const std::vector<GlanceLayout::Page>& pages, const std::vector<GlanceModuleDragRow>& rows, Point at);
    // Ends the drag without a drop; safe while idle.
    void reset();
    void cancelEdgeTurn();
    // Ends the drag when a widget was added, removed or resized; a reorder leaves it alone.
    void layoutDidChange(const std::vector<GlanceLayout::Page>& from, const std::vector<GlanceLayout::Page>& to);
};

// What the edge page turn reads of the ledger, read again when the turn falls due.
struct GlanceCarouselEdge {
    // The ledger's page is the presentation's expanded page.
    std::function<bool()> isShownPage;
    std::function<bool()> isStacked;
    std::function<std::vector<GlanceLayout::Page>()> pages;
    // The presentation's carousel page, not clamped.
    std::function<int()> carouselPage;
    // Steps the carousel by the direction, then updates the drag target at the drag's location.
    std::function<void(int direction)> turnPage;
};

// Called on every change of a widget drag after its location was set: tracks the dwell in the carousel's
// edge bands of a ledger `width` wide and schedules a page turn after 0.4 s of it.
void updateGlanceEdgeDwell(const std::shared_ptr<GlanceTileDragState>& state, Point p, double width,
                           const GlanceCarouselEdge& edge);

}
