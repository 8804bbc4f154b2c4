#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarnwick {

// One display whose brightness can be read: by its hardware, by a dimming overlay, or not at all.
struct BrightnessDisplay {
    enum class Control { hardware, software, unavailable };
    std::uint32_t id { 0 };
    std::string name;
    bool isBuiltIn { false };
    Control control { Control::unavailable };
    bool operator==(const BrightnessDisplay&) const = default;
};

struct DisplayBrightnessState {
    std::vector<BrightnessDisplay> displays;
    std::map<std::uint32_t, float> levels;
    std::map<std::uint32_t, BrightnessDisplay::Control> overrides;
    bool operator==(const DisplayBrightnessState&) const = default;
};

// Display brightness and software dimming. The backlight and the poll join with the displays work; until
// then the service only records its starts.
class BrightnessService {
public:
    BrightnessService() = default;
    BrightnessService(const BrightnessService&) = delete;
    BrightnessService& operator=(const BrightnessService&) = delete;

    // On the main thread.
    std::function<void(const DisplayBrightnessState&)> onStateChange;
    std::function<void(const BrightnessDisplay&, float)> onBrightnessChange;

    // The first refresh, the screen observer and the 1 s poll.
    void start() { ++m_starts; }
    int startCount() const { return m_starts; }

private:
    int m_starts { 0 };
};

}
