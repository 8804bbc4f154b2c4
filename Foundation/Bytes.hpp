#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string stringOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

namespace base64 {
// Standard alphabet with "=" padding.
std::string encode(const Bytes& data);
// Strict: standard alphabet, padding required, no white space; anything else gives nullopt.
std::optional<Bytes> decode(std::string_view text);
// URL-safe alphabet ("-" and "_"), without padding.
std::string encodeUrl(const Bytes& data);
// URL-safe alphabet; padding optional.
std::optional<Bytes> decodeUrl(std::string_view text);
}

std::string hexString(const Bytes& data, bool upper = false);

}
