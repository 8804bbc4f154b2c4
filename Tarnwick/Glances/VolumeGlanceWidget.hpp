#pragma once
#include <memory>
#include <string>

#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// The output volume as a large percentage with a mute button; a drag across the widget sets the level.
struct VolumeWidget {
    std::shared_ptr<IslandViewModel> model;
    bool isWide { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static ui::Color accent();
    static ui::Color accentDeep();
    // The published level clamped to 0...1.
    static double level(float volume);
    static std::string percentText(float volume);
    static std::string symbolName(float volume, bool muted);
    // The level a drag at `x` (points of the dragged view) sets on a bar `width` unscaled points wide; none
    // for a width that is not positive.
    static std::optional<double> dragRatio(double x, double width, double factor);
    static std::string dragDetail(double x, double width, double ratio);

    // One drag change, and the mute button, with their audit entries.
    void setLevel(double x, double width, double factor) const;
    void toggleMute() const;
};

}
