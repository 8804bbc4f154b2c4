#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Result.hpp"

namespace tarnwick {

// One match: its groups as byte ranges of the searched UTF-8 text. Group 0 is the whole match; a group that
// took no part in the match has no range.
struct RegexMatch {
    struct Range {
        std::size_t location { 0 };
        std::size_t length { 0 };
        bool operator==(const Range&) const = default;
    };
    std::vector<std::optional<Range>> groups;

    Range range() const { return *groups.at(0); }
    std::size_t numberOfRanges() const { return groups.size(); }
    // The text of a group, or none when it took no part (or does not exist).
    std::optional<std::string> group(std::string_view text, std::size_t index) const;
};

// A regular expression in ICU syntax over UTF-8 text.
class Regex {
public:
    enum Options : unsigned {
        none = 0,
        caseInsensitive = 1u << 0,
        allowCommentsAndWhitespace = 1u << 1,
        ignoreMetacharacters = 1u << 2,
        dotMatchesLineSeparators = 1u << 3,
        anchorsMatchLines = 1u << 4,
        useUnixLineSeparators = 1u << 5,
        useUnicodeWordBoundaries = 1u << 6,
    };

    // An invalid pattern gives an error whose message names the problem.
    static Result<Regex> make(std::string_view pattern, unsigned options = none);

    const std::string& pattern() const;

    std::vector<RegexMatch> matches(std::string_view text) const;
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    bool isMatchedIn(std::string_view text) const { return firstMatch(text).has_value(); }
    std::size_t numberOfMatches(std::string_view text) const { return matches(text).size(); }

    // Every match replaced by the template: "$1" and "${name}" insert groups, "\" takes the next character
    // literally. A template naming a group the pattern lacks gives an error.
    Result<std::string> replacingMatches(std::string_view text, std::string_view templ) const;

    // The text with every metacharacter escaped, for use inside a pattern; and a template that inserts it
    // literally.
    static std::string escapedPattern(std::string_view text);
    static std::string escapedTemplate(std::string_view text);

    struct Impl;

private:
    explicit Regex(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl)) {}
    std::shared_ptr<const Impl> m_impl;
};

}
