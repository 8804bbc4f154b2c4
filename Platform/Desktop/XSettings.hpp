#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/Bytes.hpp"

namespace tarnwick::platform::desktop {

// One XSETTINGS value: an integer, a string or a colour (red, green, blue, alpha).
struct XSettingColor {
    std::uint16_t red { 0 }, green { 0 }, blue { 0 }, alpha { 0 };
    bool operator==(const XSettingColor&) const = default;
};
using XSettingValue = std::variant<std::int32_t, std::string, XSettingColor>;
using XSettingsTable = std::map<std::string, XSettingValue>;

// The settings in an _XSETTINGS_SETTINGS property; none when the bytes are not a whole, well-formed table.
std::optional<XSettingsTable> decodeXSettings(const Bytes& property);

// Follows the desktop's settings daemon: the owner of "_XSETTINGS_S<screen>" and its _XSETTINGS_SETTINGS
// property, on an X connection and a thread of its own that sleep until the owner or its table changes. A
// daemon that starts or restarts later is picked up by its manager announcement.
class XSettingsWatch {
public:
    // `displayName` as the X library takes it (":1"); an empty one or an unreachable display follows nothing.
    XSettingsWatch(std::string displayName, int screen);
    ~XSettingsWatch();
    XSettingsWatch(const XSettingsWatch&) = delete;
    XSettingsWatch& operator=(const XSettingsWatch&) = delete;

    // From any thread: the value the daemon publishes now; none without a daemon or such a setting.
    std::optional<XSettingValue> value(const std::string& name) const;
    // How many tables were read so far (a test waits on it).
    std::uint64_t reads() const;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

}
