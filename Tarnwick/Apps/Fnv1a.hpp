#pragma once
#include <cstdint>
#include <string_view>

namespace tarnwick {

// The 64-bit FNV-1a hash of the text's UTF-8 bytes; the empty text gives the offset basis. Stable across runs
// and builds, so it may name files.
constexpr std::uint64_t fnv1a64(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        hash ^= std::uint8_t(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}
