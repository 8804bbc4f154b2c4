#pragma once
#include <string>

namespace tarnwick {

class UserDefaults;

// Before defaults replace a stored value that could not be read, its bytes are kept unchanged under
// "<key>.unreadable-<UTC date>" in the same store (a number is added when that name is taken).
// Returns the name used; nothing happens when the key holds nothing.
std::string keepUnreadableValueAside(UserDefaults& defaults, const std::string& key);

}
