#pragma once
#include <string>

namespace tarnwick {

class UserDefaults;

// Seconds within which a reopened island returns to the page it showed; 0 always opens the default page.
double readPageResumeDuration(const UserDefaults& defaults);
// What a change stores: whole seconds in 0...120, 30 for a value that is no number.
double normalizedPageResumeDuration(double seconds);
// The text beside the duration control: "45 s", or whole minutes as "2 min".
std::string pageResumeDurationLabel(double seconds);

}
