#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Url.hpp"

namespace tarnwick {

// A pairing as the Mac hands it to the phone: "tarnwick://pair?code=…&relay=…&proof=…&name=…".
struct IslandPairingPayload {
    static constexpr std::string_view scheme = "tarnwick";
    static constexpr std::string_view host = "pair";

    std::string code;                           // normalised
    std::optional<Url> relayBaseURL;
    std::optional<std::string> admissionToken;  // 64 lower-case hex digits, or nothing
    std::optional<std::string> deviceName;

    // Normalises the code and the admission token (an invalid token becomes nothing).
    IslandPairingPayload(std::string_view code, std::optional<Url> relayBaseURL,
                         const std::optional<std::string>& admissionToken, std::optional<std::string> deviceName);

    std::optional<Url> url() const;
    // A pairing link; nothing for another scheme or host, or a code that, normalised, is not at least six of
    // the digits and A to Z, or a code, proof or name holding a NUL or another control character.
    static std::optional<IslandPairingPayload> fromURL(const Url& url);
    // A pairing link, or a bare code without white space that normalises to 6 to 32 of the digits and A to Z.
    static std::optional<IslandPairingPayload> fromScanned(std::string_view text);

    bool operator==(const IslandPairingPayload&) const = default;
};

}
