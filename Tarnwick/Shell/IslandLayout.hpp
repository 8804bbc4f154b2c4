#pragma once
#include <optional>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"

namespace tarnwick {

class IslandPresentation;

// Which way y grows in the space a list of regions is built in: up in screen space and unflipped views,
// down in flipped views.
enum class VerticalDirection { up, down };

// The island's unscaled rectangle on screen: centred on the notch, hanging from its top edge.
Rect islandRect(const IslandPresentation& presentation);
// A screen point brought into the island's unscaled space.
Point islandPoint(Point screenPoint, const IslandPresentation& presentation);

// The docks around an island, whether or not they show: the interactive places while they do, the pointer's
// hover zones always. Laid out around `island` in the caller's space.
struct IslandDockRects {
    Rect settingsDock;
    Rect pageDock;
    Rect actionDock;
    Rect windowShelf;
    // The recent-apps dock's grid (its base) and the place that takes the pointer (84 tall while no app
    // menu is open, centred on the base).
    Rect recentAppsDockBase;
    Rect recentAppsDock;
    Size recentAppsDockSize;
};
IslandDockRects islandDockRects(const IslandPresentation& presentation, const Rect& island, VerticalDirection direction,
                                std::optional<Size> recentAppsDockSize, int screenCount);

// The places where an island takes mouse input, the island first, laid out around `island` (its body in
// whatever space the caller works in). `recentAppsDockSize` absent: measured here.
std::vector<Rect> interactiveRects(const IslandPresentation& presentation, const Rect& island,
                                   VerticalDirection direction, std::optional<Size> recentAppsDockSize,
                                   int screenCount);
// The same in screen space.
std::vector<Rect> interactiveRects(const IslandPresentation& presentation,
                                   std::optional<Size> recentAppsDockSize = std::nullopt);

// How many displays the platform reports.
int screenCount();

std::optional<double> earSlotPanelHeight(EarSlot slot, IslandViewModel::TileGridLayout layout);
std::optional<double> earSlotPanelWidth(EarSlot slot, IslandViewModel::TileGridLayout layout, double wideWidth);
std::optional<double> crownPanelHeight(EarSlot slot, const IslandPresentation& presentation,
                                       IslandViewModel::TileGridLayout layout);

// `contentGeometry` with `expandedSize` set to what the island shows open. Works in content points: the
// geometry and visible frame are those of the display reduced by the island scale.
NotchGeometry expandedIslandSize(const IslandPresentation& presentation, const NotchGeometry& contentGeometry,
                                 const Rect& contentVisibleFrame);

}
