/*
 * Checks the text rules that turn raw call-banner strings and contact handles into callers,
 * subtitles, call sources, initials and lookup keys. Nearly everything is table driven: a row
 * holds an input and its exact result, a loop feeds it to one free function, and the input is
 * streamed so a failure names its row. No state passes between tests, so they run in any order.
 * Several rows sit on either side of a limit, so moving a limit in the rules means moving a pair
 * of rows here.
 */
#include <gtest/gtest.h>

#include <string>

#include "Tarnwick/Communication/AvatarMonogramLabel.hpp"
#include "Tarnwick/Communication/CallTextRules.hpp"
#include "Tarnwick/Communication/ContactHandles.hpp"

namespace tarnwick {
namespace {

using namespace calltext;
using namespace contacthandles;

// Builds strings of an exact length for the limit rows. The count is of pieces, so the result is
// as many characters long only when the piece is a single character; a count of zero gives an
// empty string.
std::string repeated(const char* piece, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += piece;
    return s;
}

TEST(CallTextRules, PlausibleCallerNames) {
    struct Case {
        std::string text;
        bool plausible;
    };
    // A name needs 2 to 80 characters, counted as a reader sees them: "A" plus 79 letters passes
    // and plus 80 fails. Call wording is matched without regard to case, and "photo" or "image" as
    // a word of its own rules a text out, while "Photographer" passes because the word merely
    // starts that way. Digits are enough for a name, punctuation alone is not.
    const Case cases[] = {
        { "  Ann  ", true },
        { "A", false },
        { "A" + repeated("b", 79), true },
        { "A" + repeated("b", 80), false },
        { "e\u0301" + repeated("x", 79), true },  // 80 characters, 81 scalars
        { "Mute", false },
        { "FACETIME VIDEO", false },
        { " unknown caller ", false },
        { "Incoming call", false },
        { "Caller One photo", false },
        { "Profile image", false },
        { "word image", false },
        { "FaceTime Notification", false },
        { "Photographer", true },
        { "+1 (555) 010 0100", true },
        { "- . -- ..", false },
        { "\u00e9\u00e9", true },
        { "\u0661\u0662", true },  // Arabic-Indic digits are decimal digits
        { "\t\n", false },
    };
    // EXPECT rather than ASSERT, so one bad row does not hide the rows after it.
    for (const Case& c : cases) EXPECT_EQ(isPlausibleCallerName(c.text), c.plausible) << c.text;
}

TEST(CallTextRules, GenericCallLabelsAreExactStockTexts) {
    // Case and surrounding blanks are ignored, and an empty or blank text counts as generic too.
    for (const char* text : { "", "   ", "Incoming Call", " phone ", "FaceTime", "PHONE CALL", "facetime call" })
        EXPECT_TRUE(isGenericCallLabel(text)) << text;
    // The whole text has to match: "Phone calls" is one letter away from a stock label and already
    // fails, as does a label that goes on to name video or audio.
    for (const char* text : { "iPhone", "Mobile", "FaceTime Video", "FaceTime Audio", "Phone calls" })
        EXPECT_FALSE(isGenericCallLabel(text)) << text;
    // Letters outside ASCII count, so names in other scripts are not mistaken for punctuation.
    EXPECT_TRUE(containsLetter("--\u00e9"));
    EXPECT_FALSE(containsLetter("12 (3)"));
    EXPECT_TRUE(containsLetterOrDigit("(3)"));
    EXPECT_FALSE(containsLetterOrDigit("\u00b2"));  // a superscript is no decimal digit
}

TEST(CallTextRules, BannerTextsBecomeAParty) {
    struct Case {
        std::vector<std::string> texts;
        CallSource hint;
        CallPartyInfo expected;
    };
    // A row is the banner's texts, the hint about the source, and the caller, subtitle and source
    // that should come out. One text may hold several comma-separated pieces. Wording in the texts
    // settles the source first and the hint fills in when they say nothing; the default subtitle
    // then follows the source, as in "Mobile, iPhone", where neither piece is a caller, "iPhone"
    // means phone, and the subtitle becomes "Phone call".
    const Case cases[] = {
        { { "Caller One, FaceTime Video" }, CallSource::unknown, { "Caller One", "FaceTime Video", CallSource::faceTime } },
        { { "Caller One", "FaceTime Audio \u2014 2:03" }, CallSource::faceTime, { "Caller One", "FaceTime Audio", CallSource::faceTime } },
        { { "Incoming call" }, CallSource::phone, { "", "Incoming call", CallSource::phone } },
        { { "Caller One" }, CallSource::unknown, { "Caller One", "Incoming call", CallSource::unknown } },
        { { "Mobile, iPhone" }, CallSource::unknown, { "", "Phone call", CallSource::phone } },
        // Empty pieces between commas drop out; the second piece gives the subtitle, duration stripped.
        { { ",,Caller Two,, Phone call 12:34:56, mobile" }, CallSource::unknown, { "Caller Two", "Phone call", CallSource::phone } },
        // A blank piece stays as an empty subtitle piece and the default takes its place.
        { { "Caller Two, , FaceTime" }, CallSource::unknown, { "Caller Two", "FaceTime call", CallSource::faceTime } },
        // An elapsed time alone is no call kind; an 80-character line is ignored entirely.
        { { "Caller One", "12:01" }, CallSource::phone, { "Caller One", "Phone call", CallSource::phone } },
        { { "FaceTime " + repeated("x", 71), "Caller One" }, CallSource::unknown, { "Caller One", "Incoming call", CallSource::unknown } },
        // A caller line repeated among the kind lines is skipped, and the first non-empty kind wins.
        { { "Caller One FaceTime", "Caller Two", "\u2014 1:05", "Video call" }, CallSource::unknown,
          { "Caller Two", "Caller One FaceTime", CallSource::faceTime } },
    };
    for (const Case& c : cases) {
        // Caller, subtitle and source are compared in one go, so a row fails if any of the three
        // is off. The message calls front(), which needs at least one text in a row.
        const CallPartyInfo party = interpretBannerTexts(c.texts, c.hint);
        EXPECT_EQ(party, c.expected) << c.texts.front() << " → " << party.caller << " / " << party.subtitle;
    }
}

TEST(CallTextRules, SourcesKindsDurationsAndEndedBanners) {
    // Naming the iPhone is enough for a phone call, even without the words "phone call".
    EXPECT_EQ(callSourceFromTexts({ "Call from your iPhone" }), CallSource::phone);
    EXPECT_EQ(callSourceFromTexts({ "FaceTime", "Phone", "Call" }), CallSource::phone);  // phone wording wins
    // A bare "Call" is not phone wording, so the FaceTime text decides.
    EXPECT_EQ(callSourceFromTexts({ "FaceTime", "Call" }), CallSource::faceTime);
    EXPECT_EQ(callSourceFromTexts({ "Phone", "call" }), CallSource::phone);  // joined with a space
    // "Caller" contains "call" but is a different word, so it gives no source.
    EXPECT_EQ(callSourceFromTexts({ "Caller" }), CallSource::unknown);
    EXPECT_EQ(defaultSubtitle(CallSource::faceTime), "FaceTime call");

    // A text may carry other words and still be a call kind. "Caller One FaceTime" passes, which
    // is why the banner table above ends with it as a subtitle.
    for (const char* text : { "Caller One FaceTime", " iPhone ", "VIDEO", "Audio Call from work", "on your iPhone" })
        EXPECT_TRUE(isCallKindText(text)) << text;
    // Near misses: a bare time, a device model, audio without a call, and "Phone" on its own.
    for (const char* text : { "12:01", "iPhone 15", "Audio message", "Phone" }) EXPECT_FALSE(isCallKindText(text)) << text;

    // A time is removed only at the end of the text, together with the dash before it, be it a
    // hyphen, an en dash or an em dash. "10:30 meeting" therefore stays whole. In "Phone call
    // 123:45" the match takes "23:45" and leaves the "1" behind.
    const std::pair<const char*, const char*> durations[] = {
        { "FaceTime Audio \u2014 1:05", "FaceTime Audio" },
        { "\u2014 FaceTime Video", "FaceTime Video" },
        { "Phone call 12:34:56", "Phone call" },
        { "Phone call \u2013 0:07 ", "Phone call" },
        { "Phone call -9:59", "Phone call" },
        { "Phone call 123:45", "Phone call 1" },  // at most two hour digits belong to the time
        { "12:01", "" },
        { "10:30 meeting", "10:30 meeting" },
    };
    for (const auto& [text, expected] : durations) EXPECT_EQ(strippingTrailingDuration(text), expected) << text;

    EXPECT_TRUE(isEndedCallBanner({ "FaceTime", "Missed Call" }));
    EXPECT_TRUE(isEndedCallBanner({ "New Voicemail" }));
    // Neither text says the call is over by itself; the pair is read as one phrase, "Call Ended".
    EXPECT_TRUE(isEndedCallBanner({ "Call", "Ended" }));
    EXPECT_FALSE(isEndedCallBanner({ "Incoming call" }));
}

TEST(CallTextRules, MonogramInitials) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "caller one two", "CO" },
        { "first.last", "FL" },
        { "name@example.org", "NE" },
        { "+1 555 0100", std::nullopt },
        { "!!! ...", std::nullopt },
        { "", std::nullopt },
        { "\u00e9lodie \u00f1and\u00fa", "\u00c9\u00d1" },
        { "\u200fAnn\u200f \u202aBee\u202c", "AB" },  // bidi marks are no letters and split nothing
        { "4real 2you", "RY" },                       // the first letter of each piece, not its first scalar
        { "  ann\u00a0\u00a0bee  ", "AB" },
        { "\u00dfa", "SS" },                         // full upper-case mapping
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(AvatarMonogramLabel::initials(name), expected) << name;
}

TEST(ContactHandles, IdentitiesOfHandles) {
    using I = Identity;
    struct Case {
        std::string text;
        bool search;
        std::vector<Identity> expected;
    };
    const Case cases[] = {
        { "", true, {} },
        { " \t ", true, {} },
        { "MAILTO:Ann@Example.ORG", false, { I::email("ann@example.org") } },
        { "iMessage:ann@example.org", false, { I::email("ann@example.org") } },
        { "TEL:+1 (555) 010-0100", false, { I::phone("15550100100") } },
        { "SMS;-;+15550100100", false, { I::phone("15550100100") } },
        { "iMessage;-;ann@example.org;", false, { I::email("ann@example.org") } },
        { "5550100", true, {} },   // an exact short number: no identity and no search
        { "12345", true, {} },
        { "0044 20 7946 0000", false, { I::phone("00442079460000") } },
        { "\u0661\u0665\u0665\u0665\u0660\u0661\u0660\u0660\u0661\u0660\u0660", false, { I::phone("15550100100") } },
        { "\uff15\uff15\uff15\uff10\uff11\uff10\uff10\uff11\uff10\uff10", false, { I::phone("5550100100") } },
        { "\u200e+1 555 010 0100\u200e", false, {} },
        { "\u200e+1 555 010 0100\u200e", true, { I::phone("15550100100") } },
        { "Ann <ann@example.org>", false, {} },
        { "Ann <ann@example.org>", true, { I::email("ann@example.org") } },
        { "Ann ann@example.org, call 555-010-0100 or ANN@example.org", true,
          { I::email("ann@example.org"), I::phone("5550100100") } },
        { "ann@example", false, {} },
        { "Call 555 0100 now", true, {} },  // under ten digits found in text
    };
    for (const Case& c : cases) EXPECT_EQ(identities(c.text, c.search), c.expected) << c.text;
}

TEST(ContactHandles, LookupKeys) {
    using Keys = std::vector<std::string>;
    // Eleven digits starting with 1 also give a key without the 1, so a number saved as ten digits
    // still matches. The extra parentheses keep the macro from splitting its arguments at the
    // commas inside the braces.
    EXPECT_EQ(phoneKeys("+1 555 010 0100"), (Keys { "phone:15550100100", "phone:5550100100" }));
    EXPECT_EQ(phoneKeys("(555) 010-0100"), (Keys { "phone:5550100100" }));
    // Also eleven digits, but the first is not 1, so there is no shortened key.
    EXPECT_EQ(phoneKeys("25550100100"), (Keys { "phone:25550100100" }));
    // "00" and "+" lead to the same key, so both ways of writing an international number meet.
    EXPECT_EQ(phoneKeys("0044 20 7946 0000"), (Keys { "phone:442079460000" }));
    EXPECT_EQ(phoneKeys("+44 20 7946 0000"), (Keys { "phone:442079460000" }));
    EXPECT_EQ(phoneKeys("020 7946 0000"), (Keys { "phone:02079460000" }));  // no trunk prefix handling
    EXPECT_EQ(phoneKeys("00123456"), (Keys { "phone:123456" }));           // the "00" drop has no length test
    // Six digits give no key and seven do, whereas the identity table above finds no identity in
    // seven digits.
    EXPECT_EQ(phoneKeys("555 010"), Keys {});
    EXPECT_EQ(phoneKeys("555 0100"), (Keys { "phone:5550100" }));
    EXPECT_EQ(emailKey("  Ann@Example.ORG\n"), "email:ann@example.org");
    EXPECT_EQ(identityKeys(Identity::email("ann@example.org")), (Keys { "email:ann@example.org" }));
    // The full number comes first, ahead of the shortened key. Reading front() relies on the list
    // not being empty.
    EXPECT_EQ(identityKeys(Identity::phone("15550100100")).front(), "phone:15550100100");
    // Any character whose numeric value is a whole 0 to 9 counts; twelve and a half do not.
    EXPECT_EQ(asciiDigits("\u0661x\uff12-\u2464 3\u216b\u00bd"), "1253");
}

TEST(ContactHandles, NameCandidatesAndNormalisedNames) {
    // Stricter than the plausible caller names: any digit, emoji or ampersand rejects the text.
    // Two limits are pinned here, 64 characters ("A" plus 63 letters passes, plus 64 fails) and
    // four words. Apostrophes, hyphens and full stops are kept as written, while direction marks
    // and outer blanks are removed from the result.
    const std::pair<std::string, std::optional<std::string>> candidates[] = {
        { "  Ann Lee ", "Ann Lee" },
        { "O'Brien", "O'Brien" },
        { "O\u2019Neil Smith-Jones Jr.", "O\u2019Neil Smith-Jones Jr." },
        { "\u200fAnn\u200f", "Ann" },
        { "A", std::nullopt },
        { "A" + repeated("b", 63), "A" + repeated("b", 63) },
        { "A" + repeated("b", 64), std::nullopt },
        { "Ann 2", std::nullopt },
        { "Ann \U0001F600", std::nullopt },
        { "Ann & Bee", std::nullopt },
        { "a b c d", "a b c d" },
        { "a b c d e", std::nullopt },
        { "Mobile", std::nullopt },
        { "   ", std::nullopt },
        { "Jose\u0301", "Jose\u0301" },  // a combining mark belongs to the letters
    };
    for (const auto& [text, expected] : candidates) EXPECT_EQ(nameCandidate(text), expected) << text;

    // Case, accents, direction marks and no-break spaces must all fold away for these two to meet.
    EXPECT_EQ(normalizedName(" \u200fJOS\u00c9\u00a0\u00a0  \u00c5sa\n"), normalizedName("jose asa"));
    EXPECT_EQ(normalizedName("Ann   Lee"), "ann lee");
    // Runs of blanks shrink to one space but never to none, so word boundaries still tell names
    // apart.
    EXPECT_NE(normalizedName("Ann Lee"), normalizedName("AnnLee"));
    // A pattern that does not compile gives an empty list instead of an error.
    EXPECT_EQ(regexMatches("(", "x", 0), std::vector<std::string> {});
    EXPECT_EQ(regexMatches("a+", "caab ab", 0), (std::vector<std::string> { "aa", "a" }));
}

TEST(CallRecords, EqualityCountsEveryField) {
    CallSnapshot a { "call-1", CallSnapshot::Phase::active, "Ann", "Phone call", false, std::nullopt };
    CallSnapshot b = a;
    b.isMuted = false;
    // An unset mute state is not the same as a known "not muted", so setting false on the copy
    // makes it differ.
    EXPECT_NE(a, b);
    EXPECT_NE((CallPartyInfo { "Ann", "x", CallSource::phone }), (CallPartyInfo { "Ann", "x", CallSource::faceTime }));
}

}
}
