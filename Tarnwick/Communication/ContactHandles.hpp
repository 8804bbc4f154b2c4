#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Regex.hpp"

// The text rules of contact lookup: which addresses and numbers a handle stands for, the keys contacts are
// indexed and found under, whether a text may be a name, and how names compare. Pure; any thread.
namespace tarnwick::contacthandles {

// An e-mail address in lower case, or a phone number's ASCII digits (at least 10).
struct Identity {
    enum class Kind { email, phone };
    Kind kind { Kind::email };
    std::string text;
    static Identity email(std::string address) { return { Kind::email, std::move(address) }; }
    static Identity phone(std::string digits) { return { Kind::phone, std::move(digits) }; }
    bool operator==(const Identity&) const = default;
};

std::vector<Identity> identities(std::string_view text, bool allowsTextSearch);
// The text as an address once a scheme and all but the last ";" piece are gone, its case kept.
std::optional<std::string> exactEmailAddress(std::string_view text);
// The same for a number: digits of any script, phone punctuation and white space only; punctuation kept.
std::optional<std::string> exactPhoneNumber(std::string_view text);
// Every character whose numeric value is 0 to 9, as an ASCII digit.
std::string asciiDigits(std::string_view text);
// "phone:" keys: none below 7 digits, a leading "00" dropped, and for 11 digits led by 1 also the last ten.
std::vector<std::string> phoneKeys(std::string_view number);
std::string emailKey(std::string_view address);
// The first key is the identity's primary key.
std::vector<std::string> identityKeys(const Identity& identity);
// The text as a person's name (1 to 4 words of letters and name punctuation), or none.
std::optional<std::string> nameCandidate(std::string_view text);
// Case, accents, bidi marks and runs of white space folded away, in the current locale.
std::string normalizedName(std::string_view text);
std::string strippingBidiMarks(std::string_view text);
// The text of every match; a pattern that does not compile matches nothing.
std::vector<std::string> regexMatches(std::string_view pattern, std::string_view text, unsigned options);

}
