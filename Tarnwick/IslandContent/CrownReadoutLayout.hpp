#pragma once
#include "Tarnwick/Island/CrownReadouts.hpp"
#include "UI/Containers.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

// A run of header readouts drawn as text or as icons: the icons mode shows the icons, the text mode the
// readouts, and the automatic one the readouts at their ideal width when they fit, else the icons.
struct CrownReadoutLayout {
    CrownReadoutMode mode { CrownReadoutMode::automatic };
    ui::View readouts;
    ui::View icons;

    ui::View body(const ui::Environment&) const {
        switch (mode) {
        case CrownReadoutMode::icons: return icons;
        case CrownReadoutMode::text: return readouts;
        case CrownReadoutMode::automatic: break;
        }
        return ui::ViewThatFits(ui::Axis::horizontal, { readouts, icons });
    }
    TARNWICK_VIEW_MODIFIERS
};

}
