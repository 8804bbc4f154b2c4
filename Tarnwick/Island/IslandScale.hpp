#pragma once

namespace tarnwick {

class UserDefaults;

// The open island's size factor: whole percent snapped to steps of 5, within 0.75...1.25; 1.05 for a value
// that is not a positive number.
double normalizedIslandScale(double scale);
double storedIslandScale(const UserDefaults& defaults);

}
