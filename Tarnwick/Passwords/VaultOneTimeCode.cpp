/*
 * Turns a moment into a one-time code: the time step becomes an eight-byte big-endian counter, an
 * HMAC is taken over it, and four bytes of the MAC are cut down to decimal digits. Odd stored
 * settings are pulled into range here, while an unusable time or MAC gives no code.
 */
#include <cmath>

#include "Foundation/Crypto.hpp"
#include "Tarnwick/Passwords/VaultRecords.hpp"

namespace tarnwick {

std::optional<VaultTOTP::Code> VaultTOTP::code(Date at) const {
    const std::int64_t p = period >= 1 ? period : 1;
    const double t = at.timeIntervalSince1970();
    // A time before 1970 has no counter: a negative one converted to unsigned would give some other code.
    if (!(t >= 0) || !std::isfinite(t)) return std::nullopt;
    const double quotient = std::trunc(t / static_cast<double>(p));
    // As a double this bound is 2^64, the first quotient a 64-bit counter can't hold.
    if (quotient >= 18446744073709551615.0) return std::nullopt;
    const auto counter = static_cast<std::uint64_t>(quotient);
    const auto whole = static_cast<std::int64_t>(std::trunc(t));
    // At second 59 with period 30 the counter is 1 and 30 - 29 leaves 1; at second 60 the full 30
    // is back.
    const std::int64_t remaining = p - whole % p;

    std::uint8_t message[8];
    for (int i = 0; i < 8; ++i) message[i] = static_cast<std::uint8_t>(counter >> (8 * (7 - i)));
    const auto hash = algorithm == Algorithm::sha256   ? crypto::HashFunction::sha256
                      : algorithm == Algorithm::sha512 ? crypto::HashFunction::sha512
                                                       : crypto::HashFunction::sha1;
    const Bytes mac = crypto::hmac(hash, secret, crypto::ByteView(message, 8));
    if (mac.empty()) return std::nullopt;
    const std::size_t offset = mac.back() & 0x0f;
    if (mac.size() < offset + 4) return std::nullopt;
    const std::uint64_t value = (std::uint64_t(mac[offset] & 0x7f) << 24) | (std::uint64_t(mac[offset + 1]) << 16) |
                                (std::uint64_t(mac[offset + 2]) << 8) | std::uint64_t(mac[offset + 3]);
    const std::int64_t d = digits < 4 ? 4 : digits > 10 ? 10 : digits;
    std::uint64_t modulus = 1;
    for (std::int64_t i = 0; i < d; ++i) modulus *= 10;
    std::string text = std::to_string(value % modulus);
    // The remainder loses its leading zeros: 1234 at six digits must read 001234.
    if (text.size() < static_cast<std::size_t>(d)) text.insert(0, static_cast<std::size_t>(d) - text.size(), '0');
    return Code { std::move(text), remaining };
}

}
