#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"

namespace tarnwick {

// What the system plays. The helper source and the scripted players join with the now-playing work; until
// then the service reports only what it is handed and records its starts.
class NowPlayingService : public ObservableObject {
public:
    struct AirPlayDevice {
        std::string name;
        std::string kind;
        bool isSelected { false };
        bool operator==(const AirPlayDevice&) const = default;
    };

    Published<std::optional<NowPlayingState>> state { this, std::nullopt };
    // Each new state, on the main thread.
    std::function<void(const std::optional<NowPlayingState>&)> onChange;

    void start() { ++m_starts; }
    int startCount() const { return m_starts; }

private:
    int m_starts { 0 };
};

}
