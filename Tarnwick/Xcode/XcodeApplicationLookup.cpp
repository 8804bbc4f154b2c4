#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"

#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

std::optional<std::filesystem::path> applicationURL(const std::string& bundleIdentifier) {
    auto* workspace = platform::workspace();
    return workspace ? workspace->urlForApplication(bundleIdentifier) : std::nullopt;
}

}
