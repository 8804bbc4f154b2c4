#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Workspace.hpp"

namespace tarnwick {

namespace platform {
class Trash;
}

inline constexpr const char* xcodeBundleIdentifier = "com.apple.dt.Xcode";

// Where the choice of Xcode looks. Every answer asks afresh; tests replace the parts.
struct XcodeApplicationLookup {
    // Every location the system knows for a bundle identifier, in its order (the workspace knows one).
    std::function<std::vector<std::filesystem::path>(const std::string& bundleIdentifier)> installedCopies;
    // Tells copies waiting in the user's Trash; none counts nothing as trashed.
    platform::Trash* trash { nullptr };

    static XcodeApplicationLookup& shared();
};

// The running Xcode to talk to: the active one, else the only one, else the best copy.
platform::RunningApplicationRef runningXcodeApplication();
// The copy to script: the running one's bundle, else the best installed copy outside the Trash that exists.
std::optional<std::filesystem::path> preferredXcodeURL();
// Xcode's identifier goes to the choice above; any other to the workspace.
std::optional<std::filesystem::path> applicationURL(const std::string& bundleIdentifier);
// The bundle's "CFBundleShortVersionString", "0" when there is none to read.
std::string bundleShortVersion(const std::optional<std::filesystem::path>& bundleURL);
// Orders versions by their digit runs' values: negative, 0 or positive as a is below, equal to or above b.
int compareNumericVersions(std::string_view a, std::string_view b);

}
