#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// "file://" and the path's bytes, each escaped as a URL path keeps it: any bytes make a URL and come back.
std::string fileURLString(const std::filesystem::path& path);
// The path's bytes of a file URL ("file:///…" or "file://localhost/…"), never read as text; none for any
// other URL, a query or fragment, a bad escape or an escaped NUL.
std::optional<std::filesystem::path> pathFromFileURL(std::string_view text);

}
