/*
 * Derives from a pairing code what the two ends need to meet: the relay room, the bearer value,
 * the admission proof and the key of the direct link. The relay values are computed from the
 * normalised code, so differently typed forms of one code reach the same room with the same
 * credentials. request() combines them with the relay's address, and fixed labels keep the room,
 * bearer and link derivations apart.
 */
#include "TarnwickKit/IslandRelayConfig.hpp"

#include "Foundation/Crypto.hpp"
#include "Foundation/Text.hpp"
#include "TarnwickKit/KitText.hpp"

namespace tarnwick {

namespace {
// Fixed labels shared by every build that must interoperate.
constexpr std::string_view kLinkLabel = "tarnwick.link.v1";               // 16 bytes
constexpr std::string_view kRelayLabel = "tarnwick.relay.v1";             // 17 bytes
constexpr std::string_view kBearerLabel = "tarnwick.relay.bearer.v1";
// Catches an edit that changes a label's length; one that keeps the length still compiles, yet
// changes every value derived from that label.
static_assert(kLinkLabel.size() == 16 && kRelayLabel.size() == 17);

constexpr std::string_view kAuthorizationHeader = "Authorization";
constexpr std::string_view kAdmissionHeader = "X-Tarnwick-Relay-Admission";

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
}

std::optional<std::string> RelayRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return std::nullopt;
}

// Each character takes five bits of one random byte, 80 bits in all: byte 0xE5 & 31 is 5 and picks
// alphabet[5]. A failed draw is repeated, so a short code is not returned.
std::string IslandRelayConfig::generateToken() {
    std::string code;
    while (code.size() < 16) {
        auto bytes = crypto::randomBytes(16);
        if (!bytes) continue;
        // 256 is a multiple of 32, so the low five bits of a uniform byte are uniform.
        for (auto b : *bytes)
            if (code.size() < 16) code += alphabet[b & 31];
    }
    return code;
}

// Upper-casing comes first so that i, l and o are mapped too: "ab-l0 Oi" becomes "AB1001".
// Characters outside the code's alphabet pass through, so a caller that needs a valid code must
// check the result.
std::string IslandRelayConfig::normalizedToken(std::string_view code) {
    std::string out;
    for (const auto& c : kit_text::characters(kit_text::uppercased(code))) {
        if (c == "-" || c == " ") continue;
        if (c == "I" || c == "L") out += '1';
        else if (c == "O") out += '0';
        else out += c;
    }
    return out;
}

std::string IslandRelayConfig::formatForDisplay(std::string_view code) {
    const std::string normalized = normalizedToken(code);
    const auto characters = kit_text::characters(normalized);
    if (characters.size() < 8) return normalized;
    std::string out;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // The dash goes before positions 4, 8 and so on, never at the end: "ABCDE12345" gives
        // "ABCD-E123-45".
        if (i > 0 && i % 4 == 0) out += '-';
        out += characters[i];
    }
    return out;
}

// The code is judged as given, without normalising: "12345678" counts, but "1234-5678" has nine
// characters and does not.
bool IslandRelayConfig::isLegacyCode(std::string_view code) {
    const auto count = text::graphemeCount(code);
    return count > 0 && count <= 8 && kit_text::isAllNumeric(code);
}

std::optional<std::string> IslandRelayConfig::normalizedAccessKey(const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    std::string trimmed = text::trimmingWhitespaceAndNewlines(*key);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> IslandRelayConfig::normalizedAdmissionToken(const std::optional<std::string>& token) {
    if (!token) return std::nullopt;
    const std::string t = kit_text::lowercased(text::trimmingWhitespaceAndNewlines(*token));
    if (t.size() != 64) return std::nullopt;
    for (char c : t)
        if (!isHexDigit(c)) return std::nullopt;
    return t;
}

std::string IslandRelayConfig::roomID(std::string_view code) {
    const Bytes digest = crypto::sha256(std::string(kRelayLabel) + normalizedToken(code));
    // Half of the 32-byte digest, written as 32 hex digits.
    return hexString(Bytes(digest.begin(), digest.begin() + 16));
}

std::optional<std::string> IslandRelayConfig::admissionToken(const std::optional<std::string>& accessKey,
                                                             std::string_view code) {
    const auto key = normalizedAccessKey(accessKey);
    // The length is measured in bytes after trimming, so padding a short key with blanks does not
    // help it reach 32.
    if (!key || key->size() < 32) return std::nullopt;
    // Signing the room id ties the proof to one code. The 32-byte result makes 64 hex digits, the
    // length normalizedAdmissionToken requires.
    return hexString(crypto::hmac(crypto::HashFunction::sha256, crypto::view(*key), roomID(code)));
}

std::string IslandRelayConfig::authorizationValue(std::string_view code) {
    const std::string normalized = normalizedToken(code);
    return "Bearer " + base64::encodeUrl(crypto::hmac(crypto::HashFunction::sha256, crypto::view(normalized), kBearerLabel));
}

std::optional<Url> IslandRelayConfig::url(const Url& base, std::string_view code, RelayRole role) {
    UrlComponents components = base.components();
    std::string path = components.path();
    while (!path.empty() && path.back() == '/') path.pop_back();
    // With trailing slashes gone, base paths "/relay" and "/relay//" both lead to "/relay/r/" and
    // the room id.
    components.setPath(path + "/r/" + roomID(code));
    components.setQueryItems(std::vector<UrlQueryItem> { { "role", std::string(toRaw(role)) } });
    return components.url();
}

std::optional<RelayRequest> IslandRelayConfig::request(const Url& base, std::string_view code, RelayRole role,
                                                       const std::optional<std::string>& admissionToken) {
    auto target = url(base, code, role);
    if (!target) return std::nullopt;
    RelayRequest request { *target, 60, {} };
    request.headers.emplace_back(kAuthorizationHeader, authorizationValue(code));
    // A malformed token is left out and the request is still made, without the admission header.
    if (const auto token = normalizedAdmissionToken(admissionToken)) request.headers.emplace_back(kAdmissionHeader, *token);
    return request;
}

// Unlike the relay values, the key comes from the code's bytes as given, so both ends must pass
// the same normalised form.
LinkSecurityParameters IslandSecurity::parameters(std::string_view pairingCode) {
    if (!encrypted) return { false, {}, {}, 0 };
    return { true, crypto::hmac(crypto::HashFunction::sha256, crypto::view(pairingCode), kLinkLabel),
             bytesOf(kLinkLabel), 0x00A8 };
}

}
