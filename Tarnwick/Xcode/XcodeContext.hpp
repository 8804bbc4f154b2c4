#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// What one read of Xcode returned: its open workspace documents, and for the one the read was about its
// schemes, active scheme and run destinations.
struct XcodeContext {
    std::vector<std::string> workspaces;
    std::optional<std::string> contextWorkspace;
    std::vector<std::string> schemes;
    std::optional<std::string> activeScheme;
    std::vector<std::string> destinations;
    bool operator==(const XcodeContext&) const = default;
};

// The waits before reading again a project whose run destinations have not arrived, by attempt.
inline constexpr std::array<double, 4> destinationRetryDelays { 0.5, 1.0, 1.75, 2.5 };

// The context script's marked sections; a context workspace not among the workspaces keeps only those.
XcodeContext parseXcodeContext(const std::string& output);

}
