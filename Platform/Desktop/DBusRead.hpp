#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Desktop/DBusSignal.hpp"

class QString;
class QVariant;

namespace tarnwick::platform::desktop {

// One setting of the desktop portal's Settings interface, its variants unwrapped; invalid when no portal answers.
QVariant readPortalValue(const QString& settingsNamespace, const QString& key);

// One setting of the desktop portal's Settings interface on the session bus; nothing when no portal answers
// or the setting is not a number (Booleans read as 0 or 1).
std::optional<std::uint32_t> readPortalSetting(const std::string& settingsNamespace, const std::string& key);

// A Boolean property of a D-Bus object; nothing when the service does not answer or the value is no Boolean.
std::optional<bool> readBooleanProperty(DBusSignal::Bus bus, const std::string& service, const std::string& path,
                                        const std::string& interface, const std::string& name);

}
