#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/Animation.hpp"
#include "UI/Transition.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// A stroke of `width` unscaled points kept to whole device pixels, at least one (exact at factor 1).
double windowShelfHairline(double width, const IslandLayoutScale& scale);

// The shelf's shared animations: hover changes, thumbnails arriving, and the quicker ease of the edge shelf.
const ui::Animation& windowShelfEaseOut();       // ease-out 0.16 s
const ui::Animation& windowShelfQuickEaseOut();  // ease-out 0.14 s
inline const ui::Animation& windowShelfHoverAnimation() { return windowShelfEaseOut(); }
inline const ui::Animation& windowShelfThumbnailAnimation() { return windowShelfQuickEaseOut(); }
// The shelf's length changes and expansions: (0.33, 1), (0.68, 1) over 0.34 s.
const ui::Animation& windowShelfTimingCurve();
inline constexpr double windowShelfTimingCurveDuration = 0.34;

// The pane and the dock fade in and out.
ui::AnyTransition windowShelfFadeTransition(bool reduceMotion);

// The row that stands in the shelf where there are no cards: a symbol, a title, a detail and a button.
struct WindowShelfEmptyState {
    std::string systemImage;
    std::string title;
    std::string detail;
    std::optional<std::string> buttonLabel;
    std::function<void()> action;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The two black shadows under a card, lifted while the pointer is over it.
struct WindowShelfShadow {
    double opacity, radius, y;
    bool operator==(const WindowShelfShadow&) const = default;
};
std::pair<WindowShelfShadow, WindowShelfShadow> windowShelfCardShadowValues(bool isLifted, double scale);
ui::View windowShelfCardShadows(ui::View content, bool isLifted, double scale);

// The backing of every window preview: a faint gradient tile on glass with, while glass is on, a top highlight.
ui::View windowShelfPreviewSurface(ui::View content, double cornerRadius);

}
