#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/Glances/GlanceDropGeometry.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/Glances/GlanceTileDragState.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The measured frames of the stacked widget rows by page index, unscaled, in the drag space. A reference
// held in view state, so a row reporting its frame never draws the ledger again.
struct StackRowFrameStore {
    std::map<int, Rect> frames;
};

// The carousel page's mask: the page grown by its bleed, cut to the part that overlaps the viewport.
ui::Path glanceCarouselPageMaskPath(const Rect& rect, double viewportOffset, double horizontalOverflow, double scale);

// What the ledger's drag handlers act on; copied into the gesture callbacks, all main thread.
struct GlanceLedgerDrag {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::int64_t page { 2 };
    bool isEditing { false };
    std::function<void()> onBeginEditing;
    std::shared_ptr<GlanceTileDragState> dragState;
    std::shared_ptr<StackRowFrameStore> frames;
    double factor { 1 };
    // Where the ledger's content begins in the drag space, unscaled: the padding around it draws it beyond the
    // space's origin in overhang mode and while editing.
    Point contentOrigin {};

    bool isShownPage() const;
    std::vector<GlanceLayout::Page> pages() const;
    bool stacked() const;
    std::vector<GlanceModuleDragRow> dragRows(double width) const;

    // Locations in the drag space's scaled points; `width` unscaled.
    void widgetDragChanged(const ui::GestureValue& value, double width) const;
    void widgetDragEnded(const ui::GestureValue& value, double width) const;
    void updateDropTarget(GlanceModule module, Point location, double width) const;
    void commitMove(GlanceModule module, int toPage, std::optional<GlanceModule> before) const;
    // The row the stacked dock or recents row stands before for an unscaled y.
    int stackedRowDropIndex(double y) const;
};

// The glance widgets of one island page: stacked rows, or a carousel with its footer; it owns the widget drag.
struct GlanceLedgerView {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::int64_t page { 2 };
    bool isEditing { false };
    std::function<void()> onBeginEditing;
    std::optional<ui::View> stackedDock;
    std::optional<ui::View> stackedRecents;
    double stackedRecentsHeight { 0 };

    ui::State<std::shared_ptr<StackRowFrameStore>> stackRowFrameStore { std::make_shared<StackRowFrameStore>() };
    ui::State<bool> draggingStackedDock { false };
    ui::State<bool> draggingStackedRecents { false };
    ui::State<std::optional<GlanceModule>> hoveredModule { std::nullopt };
    ui::State<int> jiggleRestart { 0 };
    ui::State<std::shared_ptr<GlanceTileDragState>> dragState { std::make_shared<GlanceTileDragState>() };
    ui::GestureState<bool> widgetDragIsActive { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static std::string coordinateSpaceName(std::int64_t page) { return "tarnwick.glancetiledrag." + std::to_string(page); }
    // Unscaled heights.
    static double stackedDockHeight(int tileCount, bool editingHomeActions);
    static double ledgerHeight(const std::vector<GlanceLayout::Page>& pages, bool stacked, std::optional<double> dockHeight,
                               std::optional<double> recentsHeight, bool isEditing);
    static double contentWidth(double width, bool isEditing);
    static double tileWidth(int span, double containerWidth);
    static int carouselPage(int setting, int pageCount);
    static bool showsFooter(bool stacked, int pageCount, bool isEditing);
    // The widget row a dock or recents row with `setting` stands before; the page count means after the last.
    static int stackRowSlot(long long setting, int pageCount);
    // The tile's corner radius for a clamped span.
    static double cornerRadius(int span) { return span <= 1 ? 14 : 16; }

    GlanceLedgerDrag drag(double factor, Point contentOrigin = {}) const;
    // The content's origin in the drag space (unscaled) for the padding of overhang mode or editing.
    static Point contentOrigin(bool overhang, bool isEditing) { return overhang ? Point { -32, -32 } : Point { 0, isEditing ? -16.0 : 0.0 }; }

    // The parts of the body, built inside the three service observers.
    ui::View ledger(const ui::Environment& env) const;
    ui::View content(const ui::Environment& env, Size size) const;
    ui::View tileFace(GlanceModule module, int span) const;
    ui::View tile(const ui::Environment& env, GlanceModule module, int span, double width) const;
    ui::View rowTile(const ui::Environment& env, int index, const GlanceEntry& entry, double containerWidth) const;
    ui::View dragPreview(const ui::Environment& env) const;
    ui::View pageDirectionIndicator(const ui::Environment& env, double width) const;
    bool isDropTargetPage(int index) const;
};

}
