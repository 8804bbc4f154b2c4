#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/WindowShelf/WindowShelfRecords.hpp"
#include "UI/ScrollView.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class WindowShelfService;

// What the shelf beside an edge dock lists and how long it is. Lengths along the shelf are unscaled points.
// Vertical means the left and right edges.
namespace EdgeDockWindowShelfLayout {

struct Item {
    enum class Kind { window, launch, newWindow, divider, allWindows, message };
    Kind kind { Kind::message };
    double width { 0 };  // only for a window
    static Item window(double width) { return { Kind::window, width }; }
    static Item of(Kind kind) { return { kind, 0 }; }
    bool operator==(const Item& o) const { return kind == o.kind && (kind != Kind::window || width == o.width); }
};

// Never empty.
std::vector<Item> items(const std::string& bundleIdentifier, const WindowShelfService& service, bool isAllWindowsExpanded, bool isVertical);
std::vector<Item> placeholderItems(const std::string& bundleIdentifier, const WindowShelfService& service, bool isVertical);
double cardWidth(const WindowShelfItem& window, bool isVertical);
double cardWidth(const Rect& frame, bool isVertical);
double contentLength(const std::vector<Item>& items, bool isVertical);
// The screen's full frame and the dock scale.
double maximumLength(const Rect& screenFrame, double scale, AppDockEdge edge);
double shellLength(double contentLength, double maximumLength, AppDockEdge edge);

}

// Whether content lies before or after the visible part of the shelf's list.
struct EdgeDockWindowShelfScrollEnds {
    bool leading { false };
    bool trailing { false };
    EdgeDockWindowShelfScrollEnds() = default;
    EdgeDockWindowShelfScrollEnds(bool leading, bool trailing) : leading(leading), trailing(trailing) {}
    EdgeDockWindowShelfScrollEnds(const ui::ScrollGeometry& geometry, AppDockEdge edge);
    bool operator==(const EdgeDockWindowShelfScrollEnds&) const = default;
};

// The one message the shelf shows in place of its list.
struct EdgeDockWindowShelfMessage {
    std::string systemImage;
    std::string title;
    std::string detail;
    std::optional<std::string> buttonLabel;
    std::function<void()> action;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
