#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"
#include "Platform/DisplayBrightness.hpp"

namespace tarnwick {
class RunLoop;
class SerialQueue;
}

namespace tarnwick::platform {
class Screens;
}

namespace tarnwick::platform::desktop {

class DdcMonitors;

// The built-in panel's backlight from /sys/class/backlight (a firmware device first, then platform, then
// raw), written through the login session's SetBrightness on the system bus, which needs no root. External
// monitors that take DDC/CI are controlled over it, matched to their screens by EDID; the others are dimmed
// in software where a compositing manager runs.
class DesktopDisplayBrightness final : public DisplayBrightness {
public:
    static constexpr int writeTimeoutMs = 2000;
    static constexpr const char* ddcQueueLabel = "tarnwick.brightness.ddc";

    // Monitors over DDC/CI: every transaction runs on the DDC queue; answers come back on `loop`.
    struct Ddc {
        RunLoop* loop { nullptr };
        std::shared_ptr<DdcMonitors> monitors;
        // A display's EDID, empty where it has none.
        std::function<Bytes(std::uint32_t displayID)> edidOf;
    };

    // `xScreenOf` tells which X screen shows a global rectangle (absent: the default screen). Without `ddc`
    // no monitor is controlled over DDC/CI.
    explicit DesktopDisplayBrightness(const Screens& screens, std::function<int(const Rect&)> xScreenOf = {},
                                      std::filesystem::path backlights = "/sys/class/backlight");
    DesktopDisplayBrightness(const Screens& screens, std::function<int(const Rect&)> xScreenOf,
                             std::filesystem::path backlights, Ddc ddc);
    ~DesktopDisplayBrightness() override;

    std::optional<Reading> level(std::uint32_t displayID) const override;
    std::optional<std::int32_t> setLevel(std::uint32_t displayID, float level) override;
    std::optional<bool> canChange(std::uint32_t displayID) const override;
    bool canDimInSoftware(std::uint32_t displayID) const override;

    // The backlight device chosen, empty without one.
    const std::string& backlightName() const { return m_name; }

    // Whether DDC/CI detection has answered.
    bool ddcDetected() const { return m_ddcDetected; }

private:
    struct DdcMonitor {
        int handle { 0 };
        Bytes edid;
        std::optional<float> level;
        int maximum { 0 };
        // Writes sent since start; a read queued before the latest write answers a stale level.
        std::uint64_t writes { 0 };
    };
    struct DdcWrites;
    bool controls(std::uint32_t displayID) const;
    DdcMonitor* ddcMonitor(std::uint32_t displayID) const;
    void detectDdc();
    void ddcDidDetect(std::vector<DdcMonitor> monitors);
    void rereadDdc(DdcMonitor& monitor) const;
    const Screens& m_screens;
    std::function<int(const Rect&)> m_xScreenOf;
    std::filesystem::path m_device;
    std::string m_name;
    long m_maxBrightness { 0 };
    std::map<std::uint64_t, Cancellable> m_writes;
    std::uint64_t m_nextWrite { 0 };

    Ddc m_ddc;
    bool m_ddcDetected { false };
    // Only the latest detection's answer counts.
    std::uint64_t m_ddcDetections { 0 };
    Cancellable m_screenChanges;
    mutable std::vector<DdcMonitor> m_ddcMonitors;
    mutable std::set<int> m_ddcReads;
    // The latest level waiting per monitor, shared with the DDC queue so a burst of writes sends only the last.
    std::shared_ptr<DdcWrites> m_ddcWrites;
    std::shared_ptr<const bool> m_alive { std::make_shared<const bool>(true) };
    // Declared last: destroyed first, it finishes the transaction under way before the rest goes.
    std::unique_ptr<SerialQueue> m_ddcQueue;
};

}
