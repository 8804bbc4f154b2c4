#pragma once
#include <cstdint>
#include <string>

#include "Tarnwick/Apps/LaunchpadFolder.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// A stroke of `width` unscaled points kept to whole device pixels, at least one.
double launchpadHairline(const IslandLayoutScale& scale, double width = 0.5);

// An application's icon from the shared icon cache, `size` unscaled points square; a plain rounded square
// while the cache finds it.
struct LaunchpadAppIconView {
    LaunchpadApp app;
    double size { 96 };
    ui::View body(const ui::Environment& env) const;
};

// A folder's face: its first nine applications in a 3 × 3 grid on a rounded square.
struct LaunchpadFolderIconView {
    LaunchpadFolder folder;
    double size { 86 };
    double fillOpacity { 0.18 };
    double strokeOpacity { 0.25 };
    ui::View body(const ui::Environment& env) const;
    // The top-left corner of cell i, in unscaled points from the view's top-left corner.
    static Point cellOrigin(int i, double size);
};

// The round badge of a tile or a folder cell in the editing mode.
struct LaunchpadEditBadge {
    std::string systemImage;
    double size { 24 };
    ui::View body(const ui::Environment& env) const;
};

// The Done button's capsule.
ui::ButtonStyle launchpadDoneButtonStyle(const IslandLayoutScale& scale);

// Swings its content by 1.4° each way while jiggling, the side set by the seed's parity.
struct LaunchpadJiggle {
    ui::View content;
    bool isJiggling { false };
    std::int64_t seed { 0 };
    ui::State<double> angle { 0 };
    static double startAngle(std::int64_t seed) { return (seed & 1) ? 1.4 : -1.4; }
    void restart() const;
    ui::View body(const ui::Environment& env) const;
};

}
