#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/JsonEnum.hpp"
#include "Foundation/Url.hpp"

namespace tarnwick {

namespace IslandLinkConfig {
inline constexpr std::string_view bonjourServiceType = "_tarnwick._tcp";
inline constexpr std::int64_t maxMessageBytes = 4'000'000;
}

// Which side of a relay room: the Mac hosts, the phone is the client.
enum class RelayRole { host, client };

template <> struct RawCases<RelayRole> {
    static constexpr std::string_view typeName = "RelayRole";
    static constexpr std::array values {
        std::pair { RelayRole::host, std::string_view("host") },
        std::pair { RelayRole::client, std::string_view("client") },
    };
};

// An HTTP request for the relay's WebSocket room.
struct RelayRequest {
    Url url;
    double timeoutInterval { 60 };
    std::vector<std::pair<std::string, std::string>> headers;  // in the order set

    std::optional<std::string> header(std::string_view name) const;
};

// Pairing codes and everything derived from them for the relay.
struct IslandRelayConfig {
    static constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";  // Crockford's base 32

    // Set by the host application before any link object starts; no lock.
    static inline std::optional<Url> defaultBaseURL;
    static inline std::optional<std::string> defaultAccessKey;

    // 16 characters of the alphabet, each uniform from the system's secure generator.
    static std::string generateToken();
    // Upper-cased; "-" and " " dropped; "I" and "L" read as "1", "O" as "0". Idempotent.
    static std::string normalizedToken(std::string_view code);
    // The normalised code in groups of four joined by "-" (unchanged below 8 characters).
    static std::string formatForDisplay(std::string_view code);
    // A non-empty numeric code of at most 8 characters.
    static bool isLegacyCode(std::string_view code);
    static std::optional<std::string> normalizedAccessKey(const std::optional<std::string>& key);
    // 64 lower-case hexadecimal digits after trimming, else nothing.
    static std::optional<std::string> normalizedAdmissionToken(const std::optional<std::string>& token);

    // 32 lower-case hex digits: the first half of SHA-256 of the relay label and the normalised code.
    static std::string roomID(std::string_view code);
    // HMAC-SHA-256 of the room id under an access key of at least 32 bytes, as 64 lower-case hex digits.
    static std::optional<std::string> admissionToken(const std::optional<std::string>& accessKey, std::string_view code);
    // The relay never sees the code itself: "Bearer " and the Base64URL of HMAC-SHA-256 of a fixed label
    // under the normalised code, which both ends compute alike.
    static std::string authorizationValue(std::string_view code);

    // The base's path without trailing "/", then "/r/" and the room id, with the single query item role.
    static std::optional<Url> url(const Url& base, std::string_view code, RelayRole role);
    static std::optional<RelayRequest> request(const Url& base, std::string_view code, RelayRole role,
                                               const std::optional<std::string>& admissionToken);
};

// What the local link's TLS is made of: one pre-shared key whose identity is the link label, and the single
// cipher suite TLS_PSK_WITH_AES_128_GCM_SHA256.
struct LinkSecurityParameters {
    bool usesTLS { true };
    Bytes preSharedKey;
    Bytes identity;
    std::uint16_t cipherSuite { 0x00A8 };

    bool operator==(const LinkSecurityParameters&) const = default;
};

struct IslandSecurity {
    // When false, links run over plain TCP; read each time `parameters` is called.
    static inline bool encrypted { true };

    // The key is HMAC-SHA-256 of the link label under the code exactly as passed (both ends pass it normalised).
    static LinkSecurityParameters parameters(std::string_view pairingCode);
};

}
