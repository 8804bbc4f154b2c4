#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tarnwick::platform {
class LockScreenSpaces;
class Panel;
}

namespace tarnwick {

// Lifts one window into a private window-server space kept at an absolute level above the lock screen.
// Main thread only. Destroying it only forgets the window: a raised space stays up.
class LockScreenSpace {
public:
    static constexpr std::string_view spaceLevelKey = "tarnwick.lockScreen.spaceLevel";
    static constexpr std::int32_t defaultLevel = 400;

    // The window server's functions and connection, loaded once for the installed functions; empty when
    // there is no handle or a function is missing (a partial table is never used).
    struct WindowServer {
        std::shared_ptr<platform::LockScreenSpaces> functions;
        std::int32_t connection { 0 };
        bool isLoaded() const { return functions != nullptr; }
        static const WindowServer& shared();
    };

    bool raise(const std::shared_ptr<platform::Panel>& window);
    void lower();
    void reassertLevel();
    // "tarnwick.lockScreen.spaceLevel" clamped to 32 bits; 400 when absent or not an integer.
    static std::int32_t configuredLevel();

    std::optional<std::uint64_t> space() const { return m_space; }

private:
    std::optional<std::uint64_t> m_space;
    std::weak_ptr<platform::Panel> m_window;
};

}
