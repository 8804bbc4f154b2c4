/*
 * Checks the Regex wrapper: captures reported as byte ranges of UTF-8 text, matching options,
 * errors for invalid patterns, template replacement and escaping. Patterns are compiled by
 * Regex::make, whose result holds either a regex or an error, and matches hand back text when
 * given the string they were found in.
 */
#include <gtest/gtest.h>

#include "Foundation/Regex.hpp"

using namespace tarnwick;

TEST(Regex, CapturesGroupsAsByteRangesOfUtf8Text) {
    auto regex = Regex::make(R"((\d+)\s*/\s*(\d+))");
    ASSERT_TRUE(regex.ok());
    const std::string text = "Schritt — 12 / 40";
    auto match = regex->firstMatch(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->numberOfRanges(), 3u);
    // The dash takes three bytes, so "12" starts at byte 12; counted in UTF-16 units it would be
    // 10.
    EXPECT_EQ(match->range().location, text.find("12"));
    EXPECT_EQ(match->group(text, 1), "12");
    EXPECT_EQ(match->group(text, 2), "40");
    EXPECT_EQ(match->group(text, 3), std::nullopt);
}

TEST(Regex, GroupsThatTookNoPartHaveNoRange) {
    // Group 1 is the name; the value lands in group 2, 3 or 4 depending on whether it is in double
    // quotes, single quotes or none.
    auto attribute = Regex::make(R"re(([a-zA-Z][a-zA-Z0-9-]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re");
    ASSERT_TRUE(attribute.ok());
    const std::string tag = R"(<link rel='icon' href="/a.png" sizes=32x32>)";
    auto all = attribute->matches(tag);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].group(tag, 1), "rel");
    // A group that took no part has no range, which differs from one that matched empty text, as
    // in href="".
    EXPECT_FALSE(all[0].groups[2]);
    EXPECT_EQ(all[0].group(tag, 3), "icon");
    EXPECT_EQ(all[1].group(tag, 2), "/a.png");
    EXPECT_EQ(all[2].group(tag, 4), "32x32");
}

TEST(Regex, OptionsAndIcuSyntax) {
    auto tag = Regex::make(R"(<link\b[^>]*>)", Regex::caseInsensitive);
    ASSERT_TRUE(tag.ok());
    EXPECT_EQ(tag->numberOfMatches("<LINK a><p><Link b>"), 2u);
    auto timeLabel = Regex::make(R"(^\d+\s?(s|m|h|d|min|mins)( ago)?$)");
    EXPECT_TRUE(timeLabel->isMatchedIn("5 min ago"));
    // "min" matches, but "utes later" is left over and the pattern is anchored at the end.
    EXPECT_FALSE(timeLabel->isMatchedIn("5 minutes later"));
    auto lines = Regex::make("^b$", Regex::anchorsMatchLines);
    EXPECT_TRUE(lines->isMatchedIn("a\nb\nc"));
    EXPECT_FALSE(Regex::make("^b$")->isMatchedIn("a\nb\nc"));
    EXPECT_TRUE(Regex::make(R"(\p{Lu}\p{Ll}+)")->isMatchedIn("Élan"));
    EXPECT_TRUE(Regex::make("a.c", Regex::ignoreMetacharacters)->isMatchedIn("xa.c"));
    EXPECT_FALSE(Regex::make("a.c", Regex::ignoreMetacharacters)->isMatchedIn("abc"));
}

TEST(Regex, InvalidPatternGivesAnError) {
    for (const char* pattern : { "(", "[a-", "a{2,1}", "*", R"(\p{NoSuchProperty})" }) {
        auto regex = Regex::make(pattern);
        ASSERT_FALSE(regex.ok()) << pattern;
        EXPECT_FALSE(regex.error().message.empty());
    }
}

TEST(Regex, ReplacesWithTemplates) {
    auto regex = Regex::make(R"((\w+)@(\w+))");
    EXPECT_EQ(*regex->replacingMatches("ann@home, bo@work", "$2:$1"), "home:ann, work:bo");
    EXPECT_EQ(*regex->replacingMatches("ann@home", R"(\$1)"), "$1");
    EXPECT_EQ(*regex->replacingMatches("none here", "$1"), "none here");
    EXPECT_FALSE(regex->replacingMatches("ann@home", "$7").ok());
    auto named = Regex::make(R"((?<user>\w+)@)");
    EXPECT_EQ(*named->replacingMatches("ann@", "${user}!"), "ann!");
}

TEST(Regex, EscapesTextForPatternsAndTemplates) {
    const std::string literal = "a.b*(c)$1\\";
    auto regex = Regex::make(Regex::escapedPattern(literal));
    ASSERT_TRUE(regex.ok());
    EXPECT_TRUE(regex->isMatchedIn("x" + literal + "y"));
    // Differs from the literal only in the x where the dot was, so it would match if the dot were
    // left unescaped.
    EXPECT_FALSE(regex->isMatchedIn("axb*(c)$1\\"));
    EXPECT_EQ(*Regex::make("X")->replacingMatches("X", Regex::escapedTemplate("$1\\")), "$1\\");
}

// "x*" matches nothing at 0, 1 and 2 in "ab", the end included. The search has to step forward
// after an empty match, or it would find the same one forever.
TEST(Regex, EmptyMatchesAdvance) {
    auto regex = Regex::make("x*");
    EXPECT_EQ(regex->numberOfMatches("ab"), 3u);
    EXPECT_EQ(*regex->replacingMatches("ab", "-"), "-a-b-");
}
