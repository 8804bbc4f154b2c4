#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::platform::desktop {

// One setting of the desktop portal's Settings interface on the session bus; nothing when no portal answers
// or the setting is not a number (Booleans read as 0 or 1).
std::optional<std::uint32_t> readPortalSetting(const std::string& settingsNamespace, const std::string& key);

}
