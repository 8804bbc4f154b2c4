#include "Tarnwick/Communication/NotificationFingerprints.hpp"

#include "Foundation/Crypto.hpp"
#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {

constexpr std::string_view requestLayout = "tarnwick.notification-request.v1:";
constexpr std::string_view contentLayout = "tarnwick.notification-content.v1:";

std::string normalisedContent(std::string_view text) {
    std::string joined;
    for (const auto& piece : text::splitOnWhitespaceAndNewlines(text)) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    return text::normalized(joined, text::NormalizationForm::nfc);
}

}

std::string sha256Hex(std::string_view text) { return hexString(crypto::sha256(text)); }

std::optional<std::string> notificationRequestFingerprint(std::string_view identifier) {
    if (identifier.empty() || identifier.starts_with(liveRequestIdentifierPrefix)) return std::nullopt;
    return sha256Hex(std::string(requestLayout) + text::normalized(identifier, text::NormalizationForm::nfc));
}

std::optional<std::string> notificationContentFingerprint(std::string_view title, std::string_view body) {
    const std::string t = normalisedContent(title);
    const std::string b = normalisedContent(body);
    if (t.empty() && b.empty()) return std::nullopt;
    return sha256Hex(std::string(contentLayout) + std::to_string(t.size()) + ":" + t + std::to_string(b.size()) + ":"
                     + b);
}

std::string fingerprintBundle(std::string_view bundleIdentifier) {
    return text::lowercased(text::trimmingWhitespaceAndNewlines(bundleIdentifier));
}

}
