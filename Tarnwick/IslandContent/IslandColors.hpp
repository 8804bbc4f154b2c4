#pragma once
#include "Foundation/Published.hpp"
#include "UI/Style.hpp"

namespace tarnwick {

// Marks destructive and confirming states (the second click of a clear-all button, the vault's warnings),
// in the colour scheme it is drawn in.
ui::Color islandAlertRed(ui::ColorScheme scheme);

// The timer's amber, on its pop-ups, readouts and the header's timer button.
const ui::Color& islandTimerAmber();

// The system's control accent colour, read each time it is drawn.
ui::Color islandAccent();
// Announces a change of the accent colour; views that draw `islandAccent` observe it.
ObservableObject& islandAccentChanges();

}
