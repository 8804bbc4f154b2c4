#pragma once
#include <optional>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/TextFormat.hpp"

namespace tarnwick {
class Url;
}

// Unicode text helpers over UTF-8. Locales are identifiers such as "en_US", "de_DE" or "en_US@hours=h23";
// an empty identifier means the current locale (from the environment).
namespace tarnwick::text {

// The fixed locale that text comparisons use where they must not depend on the user.
inline constexpr std::string_view posixLocale = "en_US_POSIX";

// The current locale's identifier ("en_US_POSIX" under the C locale).
std::string currentLocaleIdentifier();
// Posted on the default notification center when the current locale changes. A Linux process keeps the
// locale it started with, so nothing posts it there.
inline constexpr std::string_view currentLocaleDidChangeNotification = "NSCurrentLocaleDidChangeNotification";

enum FoldOptions : unsigned {
    caseInsensitive = 1u << 0,
    diacriticInsensitive = 1u << 1,
    widthInsensitive = 1u << 2,
};

// The text with case, diacritics and/or character widths folded away ("Ünïcode" → "unicode").
std::string folding(std::string_view text, unsigned options, std::string_view locale = posixLocale);

// Unicode lower-case mapping, the same in every locale ("Straße" stays "straße", unlike folding).
std::string lowercased(std::string_view text);
// Unicode upper-case mapping, the same in every locale ("tue" → "TUE", "straße" → "STRASSE").
std::string uppercased(std::string_view text);

enum class NormalizationForm { nfc, nfd, nfkc, nfkd };
std::string normalized(std::string_view text, NormalizationForm form);

// User-perceived characters (grapheme clusters).
std::size_t graphemeCount(std::string_view text);
// The first `count` grapheme clusters of the text (all of it when it has fewer).
std::string graphemePrefix(std::string_view text, std::size_t count);

// Unicode white space (general category Zs and tab); with newlines also U+000A–U+000D, U+0085, U+2028, U+2029.
std::string trimmingWhitespace(std::string_view text);
// The text, or nothing when it is empty.
inline std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}
// How many characters carry a whole-number value (digits of any script, other numerals).
std::size_t wholeNumberCharacterCount(std::string_view text);
std::string trimmingWhitespaceAndNewlines(std::string_view text);
// The pieces between runs of white space and newlines, without empty ones.
std::vector<std::string> splitOnWhitespaceAndNewlines(std::string_view text);

// Three-way results: negative, zero or positive.
// Code-point order with runs of decimal digits compared by their value ("file2" < "file10").
int compareNumeric(std::string_view a, std::string_view b);
// Finder-like order: locale collation, letter case ignored, digit runs by value.
int localizedStandardCompare(std::string_view a, std::string_view b, std::string_view locale = {});
// Containment ignoring case and diacritics (and widths), in the locale. An empty needle is never contained.
bool localizedStandardContains(std::string_view text, std::string_view needle, std::string_view locale = {});
// Containment ignoring case only.
bool localizedCaseInsensitiveContains(std::string_view text, std::string_view needle, std::string_view locale = {});
// Locale collation with letter case ignored; accents count and digits compare as characters.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, std::string_view locale = {});
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

enum class HourCycle { h11, h12, h23, h24 };
// The hour cycle a locale prefers; h11 and h12 are twelve-hour clocks.
HourCycle hourCycle(std::string_view locale = {});
bool usesTwelveHourClock(std::string_view locale = {});

// An integer in the locale's digits with at least `integerDigits` of them ("06" in en_US), no grouping.
std::string integerText(long long value, int integerDigits, std::string_view locale = {});

// The locale's date pattern for a skeleton of fields ("jm" → "h:mm a" in en_US, "HH:mm" in de_DE).
std::string datePatternFromTemplate(std::string_view skeleton, std::string_view locale = {});

// The links of free text, in reading order, each made into a URL: addresses with a scheme ("https://...",
// "mailto:..."), hosts starting with "www.", bare host names followed by a path ("zoom.us/j/1") and mail
// addresses (as "mailto:" links, which have no host). Closing punctuation at a link's end stays outside it.
std::vector<Url> detectLinks(std::string_view text);

// Formats dates with a pattern, a skeleton or styles, in a locale and a time zone ("" = current, else an
// identifier such as "Europe/Berlin" or "UTC"). Cheap to copy; not for use on several threads at once.
class DateFormatter {
public:
    static DateFormatter withPattern(std::string_view pattern, std::string_view locale = {},
                                     std::string_view timeZone = {});
    static DateFormatter withTemplate(std::string_view skeleton, std::string_view locale = {},
                                      std::string_view timeZone = {});
    static DateFormatter withStyles(DateStyle dateStyle, DateStyle timeStyle, std::string_view locale = {},
                                    std::string_view timeZone = {});

    std::string string(Date date) const;
    // The output's fields, each as its pattern letter and its byte range in the text.
    enum class Field { era, year, month, day, hour, minute, second, weekday, dayPeriod, timeZone, other };
    struct FieldRun {
        Field field { Field::other };
        std::size_t begin { 0 };
        std::size_t end { 0 };
        bool operator==(const FieldRun&) const = default;
    };
    struct Fielded {
        std::string text;
        std::vector<FieldRun> fields;  // in the order of the text
    };
    Fielded fieldedString(Date date) const;
    // The pattern in use, in the locale's terms.
    std::string pattern() const;

    struct Impl;

private:
    explicit DateFormatter(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}
    std::shared_ptr<Impl> m_impl;
};

}
