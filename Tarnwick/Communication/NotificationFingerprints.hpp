#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The SHA-256 digest of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view text);

// The fingerprint of a request identifier in composed form, neither trimmed nor case-folded; none for an
// empty identifier or the identifiers live captures are given.
std::optional<std::string> notificationRequestFingerprint(std::string_view identifier);

// The fingerprint of a title and body with runs of white space made one space, in composed form, letter case
// kept; none when both are empty. Length prefixes keep ("ab", "c") apart from ("a", "bc").
std::optional<std::string> notificationContentFingerprint(std::string_view title, std::string_view body);

// A bundle identifier as fingerprinted receipts hold it: trimmed and in lower case.
std::string fingerprintBundle(std::string_view bundleIdentifier);

// The request identifiers the capture side gives notifications it took in live.
inline constexpr std::string_view liveRequestIdentifierPrefix = "tarnwick.live.";

}
