/*
 * Turns raw handles and message texts into identities, and those into the keys under which
 * contacts are stored and found. identities() first tries the whole text as one address or number
 * and searches inside it only when allowed. phoneKeys() and emailKey() must serve both the
 * indexing and the asking side, since a match is plain equality of their strings. nameCandidate()
 * and normalizedName() do the like for names. Apart from patterns compiled on first use, nothing
 * is kept between calls.
 */
#include "Tarnwick/Communication/ContactHandles.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Tarnwick/Communication/CallTextRules.hpp"
#include "Tarnwick/Communication/UnicodeScalars.hpp"

namespace tarnwick::contacthandles {

namespace {

// Invisible direction marks, embeddings, overrides and isolates. Left in, they would make names
// that look the same compare as different.
bool isContactBidiMark(UChar32 c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isContactPhonePunctuation(UChar32 c) {
    return c == '+' || c == '(' || c == ')' || c == '-' || c == '.' || c == ' ' || c == 0x00A0 || c == 0x202F;
}

bool isContactNamePunctuation(UChar32 c) { return c == '\'' || c == 0x2019 || c == '-' || c == '.'; }

const Regex& anchoredContactEmailPattern() {
    static const Regex pattern =
        Regex::make("^[A-Z0-9._%+\\-]+@[A-Z0-9.\\-]+\\.[A-Z]{2,}$", Regex::caseInsensitive).value();
    return pattern;
}

const Regex& contactEmailInTextPattern() {
    static const Regex pattern =
        Regex::make("[A-Z0-9._%+\\-]+@[A-Z0-9.\\-]+\\.[A-Z]{2,}", Regex::caseInsensitive).value();
    return pattern;
}

// One digit and then at least eight groups that each end in a digit: nine digits or more, with no
// punctuation at the end. A match of exactly nine is dropped later by the ten-digit test in
// identities().
const Regex& contactPhoneInTextPattern() {
    static const Regex pattern = Regex::make("\\+?\\d(?:[\\d\\p{Zs}\\s().\\-]*\\d){8,}").value();
    return pattern;
}

// Match ranges are used as byte offsets into the text; the results are copies and do not depend on
// it afterwards.
std::vector<std::string> contactPatternMatchTexts(const Regex& regex, std::string_view text) {
    std::vector<std::string> out;
    for (const RegexMatch& m : regex.matches(text))
        out.emplace_back(text.substr(m.range().location, m.range().length));
    return out;
}

// The text without the first scheme of the list it begins with (ASCII letters in any case).
std::string_view droppingHandleScheme(std::string_view text, std::initializer_list<std::string_view> schemes) {
    // Only the text is lowered, so the schemes must be given in lower case. One scheme goes at
    // most: "tel:sms:555" leaves "sms:555".
    for (std::string_view scheme : schemes) {
        if (text.size() < scheme.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            same = c == scheme[i];
        }
        if (same) return text.substr(scheme.size());
    }
    return text;
}

// The last non-empty piece between ";" separators, when the text has any.
std::string_view lastHandlePiece(std::string_view text) {
    if (text.find(';') == std::string_view::npos) return text;
    std::string_view last;
    std::size_t start = 0;
    // "a;b;;" gives "b", as empty pieces do not replace the last one found. Separators alone give
    // an empty view, which both callers turn down.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start) last = text.substr(start, end - start);
        start = end + 1;
    }
    return last;
}

void addIdentityOnce(std::vector<Identity>& list, Identity identity) {
    if (std::find(list.begin(), list.end(), identity) == list.end()) list.push_back(std::move(identity));
}

}

std::string strippingBidiMarks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        // next() moves i past one character, so the bytes from at to i are that character, copied
        // unchanged unless it is a mark.
        if (!isContactBidiMark(scalars::next(text, i))) out.append(text.substr(at, i - at));
    }
    return out;
}

std::vector<std::string> regexMatches(std::string_view pattern, std::string_view text, unsigned options) {
    const auto regex = Regex::make(pattern, options);
    if (!regex) return {};
    return contactPatternMatchTexts(*regex, text);
}

std::optional<std::string> exactEmailAddress(std::string_view text) {
    // A scheme is recognised only at the very start, so leading white space has to be gone
    // already, as it is when identities() calls.
    const std::string_view unschemed = droppingHandleScheme(text, { "mailto:", "imessage:", "facetime:" });
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(lastHandlePiece(unschemed));
    if (anchoredContactEmailPattern().numberOfMatches(trimmed) != 1) return std::nullopt;
    return trimmed;
}

std::optional<std::string> exactPhoneNumber(std::string_view text) {
    const std::string_view unschemed = droppingHandleScheme(text, { "tel:", "sms:", "imessage:", "facetime:" });
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(lastHandlePiece(unschemed));
    if (trimmed.empty()) return std::nullopt;
    // No digit is required here: "()" passes, and the digit count in identities() drops it.
    if (scalars::any(trimmed, [](UChar32 c) {
            return !scalars::isDecimalDigit(c) && !isContactPhonePunctuation(c) && !scalars::isBlank(c);
        }))
        return std::nullopt;
    return trimmed;
}

std::string asciiDigits(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const double value = u_getNumericValue(scalars::next(text, i));
        // Digits of other scripts and forms such as a circled 1 become ASCII. The whole-number
        // test drops fractions such as ½, and the upper bound drops single characters worth ten or
        // more.
        if (value != U_NO_NUMERIC_VALUE && value >= 0 && value <= 9 && value == std::trunc(value))
            out += char('0' + int(value));
    }
    return out;
}

std::vector<Identity> identities(std::string_view input, bool allowsTextSearch) {
    const std::string text = text::trimmingWhitespaceAndNewlines(input);
    if (text.empty()) return {};
    std::vector<Identity> emails, phones;
    if (const auto address = exactEmailAddress(text)) {
        emails.push_back(Identity::email(text::lowercased(*address)));
    } else if (allowsTextSearch) {
        for (const std::string& match : contactPatternMatchTexts(contactEmailInTextPattern(), text))
            addIdentityOnce(emails, Identity::email(text::lowercased(match)));
    }
    if (const auto number = exactPhoneNumber(text)) {
        std::string digits = asciiDigits(*number);
        // "+1 (555) 010-0123" becomes "15550100123", eleven digits, and is kept. A whole text that
        // is a shorter number adds nothing and is not searched either.
        if (digits.size() >= 10) addIdentityOnce(phones, Identity::phone(std::move(digits)));
    } else if (allowsTextSearch) {
        for (const std::string& match : contactPatternMatchTexts(contactPhoneInTextPattern(), text)) {
            std::string digits = asciiDigits(match);
            if (digits.size() >= 10) addIdentityOnce(phones, Identity::phone(std::move(digits)));
        }
    }
    // Addresses come before numbers, and resolve() tries the identities in this order.
    emails.insert(emails.end(), phones.begin(), phones.end());
    return emails;
}

std::vector<std::string> phoneKeys(std::string_view number) {
    std::string digits = asciiDigits(number);
    if (digits.size() < 7) return {};
    if (digits.starts_with("00")) digits.erase(0, 2);
    std::vector<std::string> keys { "phone:" + digits };
    // "+1 555 010 0123" gives "phone:15550100123" and "phone:5550100123", so it meets the same
    // number written without the 1. A ten-digit number builds the same key twice and keeps it
    // once.
    if (digits.size() == 10 || (digits.size() == 11 && digits[0] == '1')) {
        std::string second = "phone:" + digits.substr(digits.size() - 10);
        if (second != keys[0]) keys.push_back(std::move(second));
    }
    return keys;
}

std::string emailKey(std::string_view address) {
    return "email:" + text::lowercased(text::trimmingWhitespaceAndNewlines(address));
}

std::vector<std::string> identityKeys(const Identity& identity) {
    if (identity.kind == Identity::Kind::phone) return phoneKeys(identity.text);
    return { emailKey(identity.text) };
}

std::optional<std::string> nameCandidate(std::string_view input) {
    // Direction marks must go first: they are neither letters nor blanks and would fail the
    // character test below.
    const std::string t = text::trimmingWhitespaceAndNewlines(strippingBidiMarks(input));
    // Counted in visible characters, so a letter with a combining accent is one, not two.
    const std::size_t length = text::graphemeCount(t);
    if (length < 2 || length > 64) return std::nullopt;
    if (scalars::any(t, scalars::isDecimalDigit)) return std::nullopt;
    if (scalars::any(t, [](UChar32 c) {
            return !scalars::isLetterOrMark(c) && !scalars::isBlank(c) && !isContactNamePunctuation(c);
        }))
        return std::nullopt;
    std::size_t words = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < t.size();) {
        const bool space = u_isUWhiteSpace(scalars::next(t, i));
        // Counts the steps from blank to non-blank, so two spaces in a row do not add a word.
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    if (words < 1 || words > 4) return std::nullopt;
    if (!calltext::isPlausibleCallerName(t)) return std::nullopt;
    return t;
}

// "Zoë  KRÜGER" and "zoe kruger" come out equal. For comparison only, as the result is not fit for
// display.
std::string normalizedName(std::string_view input) {
    const std::string t = text::trimmingWhitespaceAndNewlines(strippingBidiMarks(input));
    std::string joined;
    for (const std::string& piece : text::splitOnWhitespaceAndNewlines(t)) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    return text::folding(joined, text::caseInsensitive | text::diacriticInsensitive, "");
}

}
