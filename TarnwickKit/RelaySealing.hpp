#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Bytes.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"

namespace tarnwick {

// End-to-end sealing of what crosses the relay, which sits outside the system. Once the other end is present,
// each end sends a fresh 32-byte salt ({"salt": Base64}); each direction then has its own AES-256-GCM key
// from HKDF-SHA-256 over the normalised code with both salts, and every command travels as
// {"seq": n, "sealed": Base64} with a counter that goes up by one. Each exchange takes one salt from the other
// end and a fresh one of its own, so keys never come back and counters restart only under new keys; a second
// salt, or a sealed frame that is replayed, reordered or altered, ends the exchange (the channel closes).
// Neither frame has "t", "present" or a command's key, so neither reads as presence or a command.
class RelaySealing {
public:
    RelaySealing(RelayRole role, std::string normalizedCode) : m_role(role), m_code(std::move(normalizedCode)) {}

    // What a frame from the other end did: not of this kind, taken, or broke the exchange.
    enum class Verdict { notMine, accepted, refused };

    // Forgets the keys and makes a new salt; the frame to send (none when no randomness was to be had).
    std::optional<std::string> beginExchange();
    // The other end's salt: refused when this exchange already has one or it is malformed. When this end
    // had not begun an exchange yet, `reply` gets the salt frame to send back.
    Verdict receiveSalt(std::string_view frame, std::optional<std::string>& reply);
    // The same for a frame parsed already (anything but an object is notMine).
    Verdict receiveSalt(const nlohmann::json& frame, std::optional<std::string>& reply);
    bool isReady() const { return m_ready; }
    void reset();

    // The sealed frame for a command's JSON; none before the keys exist.
    std::optional<std::string> seal(std::string_view json);
    // A sealed frame: accepted with the command's JSON in `json`; refused for a counter that is not the next
    // one (a replay or a reorder) or a frame that does not open under the key; notMine for anything else.
    Verdict open(std::string_view frame, std::string& json);
    Verdict open(const nlohmann::json& frame, std::string& json);

    // What sealing adds to a message of n bytes at most.
    static std::size_t sealedSize(std::size_t n);

private:
    void deriveKeys();

    RelayRole m_role;
    std::string m_code;
    Bytes m_ownSalt;
    Bytes m_peerSalt;
    Bytes m_sendKey;
    Bytes m_receiveKey;
    std::uint64_t m_sent { 0 };
    std::uint64_t m_received { 0 };
    bool m_ready { false };
};

}
