#pragma once
#include <cstdint>
#include <optional>

namespace tarnwick::platform {
class TextShaper;
}

namespace tarnwick {

// The display of the island a view belongs to; absent outside an island.
struct IslandDisplayIDKey {
    using Value = std::optional<std::uint32_t>;
    static Value defaultValue() { return std::nullopt; }
};

// The text measurer the island roots lay out with: the desktop's when installed, else fixed metrics.
const platform::TextShaper& islandTextShaper();
void setIslandTextShaper(const platform::TextShaper* shaper);

}
