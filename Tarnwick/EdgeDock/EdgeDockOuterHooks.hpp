#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

// A dock's background sampler as the dock sees it; the island's sampler, which sits a level up, fills it.
class EdgeDockOpacitySampler : public ObservableObject {
public:
    struct Target {
        std::uint32_t displayID { 0 };
        Rect surface;
        Rect screenFrame;
        double baseline { 0 };
        std::optional<bool> isDark;
        bool operator==(const Target&) const = default;
    };
    // None stops the sampling.
    virtual void sample(std::optional<Target> target) = 0;
    virtual bool isSampling() const = 0;
    // The opacity the background needs at least, 0 while nothing is sampled.
    virtual double progress() const = 0;
    // What the dock's deeper surfaces draw through so that they follow this sampler; none: they do not.
    virtual DockSurfaceAdaptiveOpacityKey::Value surfaces() { return {}; }
};

// What the docks reach in the levels above them; the shell fills it, tests put in their own.
struct EdgeDockOuterHooks {
    std::function<std::shared_ptr<EdgeDockOpacitySampler>()> makeOpacitySampler;
    // The practice switches the window list of the dock at an edge to its sample windows, and back.
    std::function<void(AppDockEdge edge, bool sampling)> showSampleWindows;
    // While practising, Windows on a tile opens the window-shelf page of the island on the screen nearest
    // to this frame; false without such an island.
    std::function<bool(const Tile& tile, const Rect& dockScreenFrame)> showPracticeWindows;
    // Wobbles a widget's cell by `amplitude` degrees while `isJiggling`, as the island's tiles do in editing;
    // none: the cells keep still.
    std::function<ui::View(ui::View cell, bool isJiggling, std::int64_t seed, double amplitude)> jiggle;
};

EdgeDockOuterHooks& edgeDockOuterHooks();

}
