#pragma once
#include <cstdint>
#include <memory>
#include <optional>

namespace tarnwick::platform {
class Panel;
class TextShaper;
}
namespace tarnwick::ui {
class Environment;
class Root;
class View;
}

namespace tarnwick {

// The display of the island a view belongs to; absent outside an island.
struct IslandDisplayIDKey {
    using Value = std::optional<std::uint32_t>;
    static Value defaultValue() { return std::nullopt; }
};

// The display of the island a view belongs to, read and written through the environment; none where nothing
// was written.
std::optional<std::uint32_t> islandDisplayID(const ui::Environment& environment);
void setIslandDisplayID(ui::Environment& environment, std::optional<std::uint32_t> displayID);

// The text measurer the island roots lay out with: the desktop's when installed, else the fallback.
const platform::TextShaper& islandTextShaper();
void setIslandTextShaper(const platform::TextShaper* shaper);

// Loads what the island's first opening would otherwise load while drawing its first frames: the system font's
// faces in the four weights the open pages use most, and the symbols' font. What it loads stays, as the
// opening would have kept it; once loaded, it costs nothing more.
void prepareIslandOpening();

// A root for views shown in `window`: the island's text measurer, the main queue, and the platform services
// its views paste, present and set cursors through.
std::shared_ptr<ui::Root> makeIslandRoot(ui::View content, const std::shared_ptr<platform::Panel>& window, ui::Environment env);

}
