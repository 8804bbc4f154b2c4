#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick {

// The installed application of a bundle identifier, as the workspace reports it; none when it is not installed.
std::optional<std::filesystem::path> applicationURL(const std::string& bundleIdentifier);

}
