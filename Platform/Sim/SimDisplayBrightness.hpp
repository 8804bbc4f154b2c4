#pragma once
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Platform/DisplayBrightness.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

// No display has a hardware control until a test gives it one.
class SimDisplayBrightness final : public DisplayBrightness {
public:
    explicit SimDisplayBrightness(RunLoop& loop) : m_announcer(loop) {}

    struct Control {
        float level { 1 };
        std::int32_t readStatus { 0 };
        std::int32_t writeStatus { 0 };
        bool canChange { true };
    };

    std::optional<Reading> level(std::uint32_t displayID) const override;
    std::optional<std::int32_t> setLevel(std::uint32_t displayID, float level) override;
    std::optional<bool> canChange(std::uint32_t displayID) const override;
    bool canDimInSoftware(std::uint32_t displayID) const override { return !cannotDim.count(displayID); }

    // Scripting: a display's control, scripted in place (`control(id).level = 0.4f`), or removed.
    Control& control(std::uint32_t displayID) { return m_controls[displayID]; }
    void removeControl(std::uint32_t displayID) { m_controls.erase(displayID); }
    // A write sent earlier did not take; announced on the next turn.
    void failLater(std::uint32_t displayID);
    std::vector<std::pair<std::uint32_t, float>> writes;
    // Displays no translucent panel can cover.
    std::set<std::uint32_t> cannotDim;

private:
    SimAnnouncer m_announcer;
    std::map<std::uint32_t, Control> m_controls;
};

}
