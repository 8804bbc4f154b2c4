#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnwick::crypto {

// SHA-256 (FIPS 180-4) of our own, fed in pieces. The resting island hashes a track's key as it draws, and
// OpenSSL is a module it loads only on first use (CryptoBackend.hpp); bulk hashing takes the module's, which
// is several times faster.
class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t size);
    std::array<std::uint8_t, 32> finish();

private:
    void compress(const std::uint8_t* block);
    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_buffer {};
    std::size_t m_buffered { 0 };
    std::uint64_t m_length { 0 };
};

}
