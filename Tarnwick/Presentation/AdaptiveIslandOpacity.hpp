#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/Presentation/IslandScale.hpp"

namespace tarnwick {

// Samples what lies under an island and adapts its background opacity. This holds the target the layout
// hands over; the sampling itself joins with the island's surface.
class AdaptiveIslandOpacity {
public:
    struct Target {
        std::uint32_t displayID { 0 };
        Rect islandFrame;
        Rect screenFrame;
        double baseline { 0 };
        std::optional<bool> isDark;
        std::vector<Rect> companionFrames;
        bool operator==(const Target&) const = default;
    };

    // None stops sampling.
    void updateTarget(std::optional<Target> target) { m_target = std::move(target); }
    void stop() {
        m_target.reset();
        ++m_stops;
    }

    const std::optional<Target>& target() const { return m_target; }
    int stopCount() const { return m_stops; }

private:
    std::optional<Target> m_target;
    int m_stops { 0 };
};

}
