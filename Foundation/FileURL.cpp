/*
 * Turns a path into a file URL and back byte by byte, undoing percent escapes itself without
 * checking for valid text.
 */
#include "Foundation/FileURL.hpp"

#include "Foundation/Url.hpp"

namespace tarnwick {

namespace {

int fileURLHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}

std::string fileURLString(const std::filesystem::path& path) { return "file://" + Url::percentEncodePath(path.string()); }

std::optional<std::filesystem::path> pathFromFileURL(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("file:///")) rest = text.substr(7);
    else if (text.starts_with("file://localhost/")) rest = text.substr(16);
    else return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            // Both digits must be inside the text: `/%4` has i = 1 and size 3, so it is refused,
            // while `/%41` gives 4 * 16 + 1 = 65, `A`.
            if (i + 2 >= rest.size()) return std::nullopt;
            const int hi = fileURLHexDigit(rest[i + 1]), lo = fileURLHexDigit(rest[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            decoded += char(hi * 16 + lo);
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            // Only raw marks end up here; an escaped `%3F` has become a plain `?` in the path.
            return std::nullopt;
        } else {
            decoded += rest[i];
        }
    }
    if (decoded.empty() || decoded.find('\0') != std::string::npos) return std::nullopt;
    // A folder URL carries a trailing slash; the path it names is the same.
    while (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return std::filesystem::path(decoded);
}

}
