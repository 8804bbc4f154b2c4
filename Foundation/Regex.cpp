/*
 * Wraps ICU regular expressions behind UTF-8 strings. A pattern is compiled once into a shared
 * immutable object, and each search makes its own matcher from it, since a matcher carries the
 * state of one search. Searching reads the UTF-8 bytes directly and reports byte offsets, while
 * replacing converts to ICU's UTF-16 strings and back because it returns whole text, not
 * positions.
 */
#include "Foundation/Regex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utypes.h>

namespace tarnwick {

namespace {

constexpr const char* errorDomain = "NSCocoaErrorDomain";
constexpr long invalidPatternCode = 2048;  // the platform's "invalid regular expression" error code

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), std::int32_t(s.size())));
}

std::uint32_t icuFlags(unsigned options) {
    std::uint32_t flags = 0;
    if (options & Regex::caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options & Regex::ignoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & Regex::dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & Regex::anchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options & Regex::useUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
    if (options & Regex::useUnicodeWordBoundaries) flags |= UREGEX_UWORD;
    return flags;
}

}

struct Regex::Impl {
    std::string pattern;
    std::unique_ptr<icu::RegexPattern> compiled;  // immutable once built, so shared between threads
};

// A match stores only offsets, so `text` must be the string that was searched. With (a)|(b) on
// "b", group 1 gives nullopt because it took no part, and group 2 gives "b"; a group that matched
// nothing gives an empty string instead.
std::optional<std::string> RegexMatch::group(std::string_view text, std::size_t index) const {
    if (index >= groups.size() || !groups[index]) return std::nullopt;
    const Range r = *groups[index];
    if (r.location + r.length > text.size()) return std::nullopt;
    return std::string(text.substr(r.location, r.length));
}

Result<Regex> Regex::make(std::string_view pattern, unsigned options) {
    UParseError parse {};
    UErrorCode status = U_ZERO_ERROR;
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::string(pattern);
    impl->compiled.reset(icu::RegexPattern::compile(unicode(pattern), icuFlags(options), parse, status));
    if (U_FAILURE(status) || !impl->compiled)
        return Error(errorDomain, invalidPatternCode,
                     "The value “" + impl->pattern + "” is invalid (" + u_errorName(status) + " at offset " +
                         std::to_string(parse.offset) + ").");
    return Regex(std::move(impl));
}

const std::string& Regex::pattern() const { return m_impl->pattern; }

// Returns matches in text order, and an empty list also when ICU cannot set up the search. An
// error midway ends the loop and keeps the matches found so far.
std::vector<RegexMatch> Regex::matches(std::string_view text) const {
    std::vector<RegexMatch> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->compiled->matcher(status));
    if (U_FAILURE(status)) return out;
    // Over the UTF-8 bytes themselves, so match positions come back as byte offsets.
    UErrorCode openStatus = U_ZERO_ERROR;
    icu::LocalUTextPointer ut(utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &openStatus));
    if (U_FAILURE(openStatus)) return out;
    matcher->reset(ut.getAlias());
    while (matcher->find(status) && U_SUCCESS(status)) {
        RegexMatch match;
        // ICU's groupCount() leaves out group 0, the whole match, hence `<=`. In "éb" a match of
        // "b" has the range {2, 1}, as "é" takes two bytes.
        for (std::int32_t g = 0; g <= matcher->groupCount(); ++g) {
            const std::int64_t start = matcher->start64(g, status);
            const std::int64_t end = matcher->end64(g, status);
            // ICU reports -1 for a group that took no part; the empty entry keeps later groups at
            // their own index.
            if (start < 0) match.groups.emplace_back();
            else match.groups.push_back(RegexMatch::Range { std::size_t(start), std::size_t(end - start) });
        }
        out.push_back(std::move(match));
    }
    return out;
}

// Runs the full search and keeps its first result, so nullopt stands for no match and for a failed
// search alike.
std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    auto all = matches(text);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}

// In the template $1 inserts a group and a backslash makes the next character literal: (a)(b) with
// "$2$1" turns "ab" into "ba". A group the pattern lacks is an error, and text without a match
// comes back unchanged.
Result<std::string> Regex::replacingMatches(std::string_view text, std::string_view templ) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = unicode(text);  // the matcher keeps a reference to it
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->compiled->matcher(input, status));
    if (U_FAILURE(status)) return Error(errorDomain, invalidPatternCode, "The text could not be searched.");
    const icu::UnicodeString result = matcher->replaceAll(unicode(templ), status);
    if (U_FAILURE(status))
        return Error(errorDomain, invalidPatternCode,
                     "The replacement template “" + std::string(templ) + "” is invalid (" + u_errorName(status) + ").");
    std::string out;
    return result.toUTF8String(out);
}

// Working byte by byte cannot split a character, because the bytes of a multi-byte UTF-8 character
// never equal an ASCII one. "a.b(c)" becomes "a\.b\(c\)".
std::string Regex::escapedPattern(std::string_view text) {
    static constexpr std::string_view meta = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : text) {
        if (meta.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Only the backslash and the dollar sign have a meaning in a template, so "$5" becomes "\$5" and
// is inserted as "$5".
std::string Regex::escapedTemplate(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '$') out += '\\';
        out += c;
    }
    return out;
}

}
