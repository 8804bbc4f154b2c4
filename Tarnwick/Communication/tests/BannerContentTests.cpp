/*
 * Checks how the texts of a banner are reduced and compared with an armed notification.
 * `normalize` yields lower-case text with single spaces and no diacritics, and `matchKey` keeps
 * letters and digits alone. `keyMatches` compares such keys under length limits, and `matches`
 * joins the application, title and body rules into one answer. The cases are plain values without
 * a fixture, so each stands alone.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Communication/NativeNotificationBannerContent.hpp"

namespace tarnwick {
namespace {

using Content = NativeNotificationBannerContent;

TEST(BannerContent, NormalizesWhiteSpaceCaseAndDiacritics) {
    // A run of mixed white space becomes one space and the ends are trimmed: newline, tab and
    // space between the first two words shrink to a single space. U+2028 counts as white space
    // too, so a text made of separators ends up empty. Punctuation stays.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "  Hello\n\t World  ", "hello world" },
        { "", "" },
        { " \n\u2028\t", "" },
        { "\xC3\x89LAN", "elan" },
        { "Caf\xC3\xA9  DU\nMonde", "cafe du monde" },
        { "Hi, there!", "hi, there!" },
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Content::normalize(in), out) << in;
    EXPECT_EQ(Content::matchKey("meeting at 10:30!"), "meetingat1030");
    EXPECT_EQ(Content::matchKey("hello, world!"), "helloworld");
    EXPECT_EQ(Content::matchKey("?!, ."), "");
    // Letters and digits of other scripts must survive; a filter for ASCII alone would leave an
    // empty key here.
    EXPECT_EQ(Content::matchKey("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD9\xA3"),
              "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xD9\xA3");  // Cyrillic letters, an Arabic digit
}

TEST(BannerContent, RecognisesTimeStamps) {
    for (const char* yes : { "now", "just now", "yesterday", "today", "5m", "5 m", "12 mins ago", "2 hours ago" })
        EXPECT_TRUE(Content::isTimestampText(yes)) << yes;
    // The whole text has to be a time stamp: a word in front, a mark behind, a second space before
    // the unit or a missing number is enough to refuse it.
    for (const char* no : { "in 5 min", "5m ago!", "5 weeks", "5  m", "m", "now!" })
        EXPECT_FALSE(Content::isTimestampText(no)) << no;
}

TEST(BannerContent, KeysMatchExactlyFromFiveCharactersAndByPrefixFromEighteen) {
    const auto& generic = Content::genericBannerTexts();
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    const std::string key40 = Content::matchKey(Content::normalize(forty));
    ASSERT_EQ(key40.size(), 40u);
    // Prefixes work in both directions. Here the given key is the short one, where 25 characters
    // suffice and 15 do not; below, the banner's text is the short one, with 20 accepted and 17
    // refused.
    EXPECT_TRUE(Content::keyMatches(forty, generic, { key40.substr(0, 25) }));
    EXPECT_FALSE(Content::keyMatches(forty, generic, { key40.substr(0, 15) }));
    EXPECT_TRUE(Content::keyMatches(forty.substr(0, 20), generic, { key40 }));  // the island shortened it
    EXPECT_FALSE(Content::keyMatches(forty.substr(0, 17), generic, { key40 }));
    // The key of "ok go!" is "okgo". Its four characters are refused although both sides are
    // equal, while the six of "okgoon" are enough.
    EXPECT_FALSE(Content::keyMatches("ok go!", generic, { "okgo" }));
    EXPECT_TRUE(Content::keyMatches("Ok, go on", generic, { "okgoon" }));
    // Equal keys of 15 characters are still refused, because this text belongs to the generic set.
    EXPECT_FALSE(Content::keyMatches("New  Notification", generic, { "newnotification" }));
    // Grapheme clusters count, not bytes: four Cyrillic letters (eight bytes) are too short.
    EXPECT_FALSE(Content::keyMatches("\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3", generic,
                                     { "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3" }));
}

struct MatchCase {
    const char* name;
    Content content;
    std::string app, title, body;
    // Lifts the demand that the banner names the application; the texts still have to match.
    bool fromIPhone;
    bool matches;
};

TEST(BannerContent, MatchesABannerAgainstAnArmedNotification) {
    // In "title only banner" the text "now" is dropped as a time stamp, which leaves the title
    // alone, so the body "Hi" need not be shown; with "Other text" beside the title the same
    // notification is refused. "OK" is under five characters, so it needs equality after
    // normalizing and the right title as well.
    const std::vector<MatchCase> cases {
        { "body by key", { "Messages", {}, { "Ana", "Lunch at noon?" }, {} }, "Messages", "Ana", "Lunch at noon?",
          false, true },
        { "application unknown", { "Mail", {}, { "Ana", "Lunch at noon?" }, {} }, "Messages", "Ana",
          "Lunch at noon?", false, false },
        { "application unknown from the iPhone", { "Mail", {}, { "Ana", "Lunch at noon?" }, {} }, "Messages",
          "Ana", "Lunch at noon?", true, true },
        { "empty application", { "", {}, { "Ana", "Lunch at noon?" }, {} }, "", "Ana", "Lunch at noon?", false,
          false },
        { "root description prefix", { "Messages, Team chat, hi there", {}, { "Ana", "Lunch at noon?" }, {} },
          "Messages", "Ana", "Lunch at noon?", false, true },
        { "label with a longer word", { "messagesx", {}, { "Ana", "Lunch at noon?" }, {} }, "Messages", "Ana",
          "Lunch at noon?", false, false },
        { "stacked label", { "", { "Messages notifications, 3" }, { "Ana", "Lunch at noon?" }, {} }, "Messages",
          "Ana", "Lunch at noon?", false, true },
        { "short body exact with title", { "Messages", {}, { "Ana", "ok" }, {} }, "Messages", "Ana", "OK", false,
          true },
        { "short body exact with another title", { "Messages", {}, { "Bob", "ok" }, {} }, "Messages", "Ana",
          "OK", false, false },
        { "title only banner", { "Messages", {}, { "Ana Maria", "now" }, {} }, "Messages", "Ana Maria", "Hi",
          false, true },
        { "banner shows other text", { "Messages", {}, { "Ana Maria", "Other text" }, {} }, "Messages",
          "Ana Maria", "Hi", false, false },
        { "app name text dropped", { "Messages", {}, { "Messages", "Ana Maria" }, {} }, "Messages", "Ana Maria",
          "Hi", false, true },
        { "single app name text stays", { "Messages", {}, { "Messages" }, {} }, "Messages", "Ana Maria", "Hi",
          false, false },
        { "empty body by title key", { "Messages", {}, { "Ana Maria" }, {} }, "Messages", "Ana Maria", "", false,
          true },
        { "empty body short title exact", { "Messages", {}, { "Ana", "5m" }, {} }, "Messages", "Ana", "", false,
          true },
        { "single time stamp never matches now by key", { "Mail", {}, { "now" }, {} }, "Messages", "", "now",
          true, false },
        { "generic body", { "Messages", {}, { "New notification" }, {} }, "Messages", "", "New notification",
          false, false },
        { "action labels ignored", { "Messages", {}, { "Ana" }, { "Lunch at noon?" } }, "Messages", "Ana",
          "Lunch at noon?", false, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.content.matches(c.app, c.title, c.body, c.fromIPhone), c.matches) << c.name;
}

TEST(BannerContent, AllTextsKeepsOrderAndActionLabelsCountForEquality) {
    const Content a { "Root", { "App" }, { "Title", "Body" }, { "Reply" } };
    EXPECT_EQ(a.allTexts(), (std::vector<std::string> { "Root", "App", "Title", "Body", "Reply" }));
    Content b = a;
    b.actionLabels = { "Close" };
    EXPECT_NE(a, b);
    // Compares the two answers with each other, so it holds that action labels have no say in
    // matching, whatever the answer is.
    EXPECT_EQ(a.matches("App", "Title", "Body", false), b.matches("App", "Title", "Body", false));
}

}
}
