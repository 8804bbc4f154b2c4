#include "TarnwickKit/IslandPairingPayload.hpp"

#include <vector>

#include "Foundation/Text.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"
#include "TarnwickKit/KitText.hpp"

namespace tarnwick {

namespace {
// The first item of that exact name; nothing when it has no value; else its value trimmed.
std::optional<std::string> queryValue(const std::vector<UrlQueryItem>& items, std::string_view name) {
    for (const auto& item : items) {
        if (item.name != name) continue;
        if (!item.value) return std::nullopt;
        return text::trimmingWhitespaceAndNewlines(*item.value);
    }
    return std::nullopt;
}

// A NUL or other control character (C0, DEL, C1) in a value of a link: a malformed link, never text to show or use.
bool holdsControlCharacter(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(value[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// The code normalised, when every character of it is then in the code's alphabet (digits and A to Z).
// Checking after normalising matters: upper-casing can turn one letter into several, or into one outside it.
std::optional<std::string> normalizedCode(std::string_view raw) {
    std::string code = IslandRelayConfig::normalizedToken(raw);
    for (const char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
    return code;
}
}

IslandPairingPayload::IslandPairingPayload(std::string_view code, std::optional<Url> relayBaseURL,
                                           const std::optional<std::string>& admissionToken,
                                           std::optional<std::string> deviceName)
    : code(IslandRelayConfig::normalizedToken(code)), relayBaseURL(std::move(relayBaseURL)),
      admissionToken(IslandRelayConfig::normalizedAdmissionToken(admissionToken)), deviceName(std::move(deviceName)) {}

std::optional<Url> IslandPairingPayload::url() const {
    UrlComponents c;
    c.scheme = std::string(scheme);
    c.setHost(host);
    std::vector<UrlQueryItem> items { { "code", code } };
    if (relayBaseURL) items.push_back({ "relay", relayBaseURL->absoluteString() });
    if (admissionToken) items.push_back({ "proof", *admissionToken });
    if (deviceName && !deviceName->empty()) items.push_back({ "name", *deviceName });
    c.setQueryItems(items);
    return c.url();
}

std::optional<IslandPairingPayload> IslandPairingPayload::fromURL(const Url& url) {
    if (!url.scheme() || kit_text::lowercased(*url.scheme()) != scheme) return std::nullopt;
    const auto urlHost = url.host();
    if (!urlHost || kit_text::lowercased(*urlHost) != host) return std::nullopt;
    const auto items = url.queryItems();
    if (!items) return std::nullopt;
    const auto rawCode = queryValue(*items, "code");
    if (!rawCode) return std::nullopt;
    for (const char* name : { "code", "proof", "name" })
        if (const auto value = queryValue(*items, name); value && holdsControlCharacter(*value)) return std::nullopt;
    const auto normalized = normalizedCode(*rawCode);
    if (!normalized || normalized->size() < 6) return std::nullopt;

    std::optional<Url> relay;
    if (const auto text = queryValue(*items, "relay"))
        if (auto parsed = Url::parse(*text); parsed && parsed->scheme()) {
            const std::string s = kit_text::lowercased(*parsed->scheme());
            if (s == "ws" || s == "wss") relay = std::move(parsed);
        }
    // A blank name is no name: the link of a payload leaves it out, so reading it back gives none either.
    auto name = queryValue(*items, "name");
    if (name && name->empty()) name.reset();
    return IslandPairingPayload(*normalized, std::move(relay), queryValue(*items, "proof"), std::move(name));
}

std::optional<IslandPairingPayload> IslandPairingPayload::fromScanned(std::string_view scanned) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(scanned);
    if (const auto link = Url::parse(trimmed))
        if (auto payload = fromURL(*link)) return payload;
    if (kit_text::containsWhitespace(trimmed)) return std::nullopt;
    const auto normalized = normalizedCode(trimmed);
    if (!normalized || normalized->size() < 6 || normalized->size() > 32) return std::nullopt;
    return IslandPairingPayload(*normalized, std::nullopt, std::nullopt, std::nullopt);
}

}
