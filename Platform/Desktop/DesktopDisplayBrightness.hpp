#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"
#include "Platform/DisplayBrightness.hpp"

namespace tarnwick::platform {
class Screens;
}

namespace tarnwick::platform::desktop {

// The built-in panel's backlight from /sys/class/backlight (a firmware device first, then platform, then
// raw), written through the login session's SetBrightness on the system bus, which needs no root. External
// monitors have no hardware control here; they are dimmed in software where a compositing manager runs.
class DesktopDisplayBrightness final : public DisplayBrightness {
public:
    static constexpr int writeTimeoutMs = 2000;

    // `xScreenOf` tells which X screen shows a global rectangle (absent: the default screen).
    explicit DesktopDisplayBrightness(const Screens& screens, std::function<int(const Rect&)> xScreenOf = {},
                                      std::filesystem::path backlights = "/sys/class/backlight");
    ~DesktopDisplayBrightness() override;

    std::optional<Reading> level(std::uint32_t displayID) const override;
    std::optional<std::int32_t> setLevel(std::uint32_t displayID, float level) override;
    std::optional<bool> canChange(std::uint32_t displayID) const override;
    bool canDimInSoftware(std::uint32_t displayID) const override;

    // The backlight device chosen, empty without one.
    const std::string& backlightName() const { return m_name; }

private:
    bool controls(std::uint32_t displayID) const;
    const Screens& m_screens;
    std::function<int(const Rect&)> m_xScreenOf;
    std::filesystem::path m_device;
    std::string m_name;
    long m_maxBrightness { 0 };
    std::map<std::uint64_t, Cancellable> m_writes;
    std::uint64_t m_nextWrite { 0 };
};

}
