#pragma once
#include "UI/UI.hpp"

namespace tarnwick {

// The island's glass card behind a widget or pane, with a corner radius in unscaled points; the highlight
// and strength are the card's, drawn with the island's steady glass.
ui::View glanceSurface(ui::View content, double cornerRadius, bool isHighlighted = false, double glassStrength = 1);

}
