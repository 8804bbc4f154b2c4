#pragma once
#include <memory>
#include <string>

#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;

// The volume readout's panel: the level as a percentage, mute, the slider, the output with the system's
// route picker over it, and the Sound settings link. It writes through the audio service, never `volume`.
struct VolumePanelBody {
    std::shared_ptr<IslandViewModel> model;

    static constexpr const char* soundSettingsPane = "com.apple.Sound-Settings.extension";

    // The mute button: an intent for the audit, then the opposite of the device's mute state.
    void mute() const;
    // A slider change to `level` (0...1): an intent for the audit, then the output volume.
    void slide(double level) const;
    // "drag ratio 0.5": the level in its shortest decimal form.
    static std::string sliderDetail(double level);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
