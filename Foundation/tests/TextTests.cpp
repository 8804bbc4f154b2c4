#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Text.hpp"

using namespace tarnwick;
using namespace tarnwick::text;

TEST(Text, FoldsCaseAndDiacriticsInThePosixLocale) {
    const unsigned both = caseInsensitive | diacriticInsensitive;
    EXPECT_EQ(folding("Ünïcode", both), "unicode");
    EXPECT_EQ(folding("Café  DU\nMonde", both), "cafe  du\nmonde");
    EXPECT_EQ(folding("Crème Brûlée", diacriticInsensitive), "Creme Brulee");
    EXPECT_EQ(folding("Straße", caseInsensitive), "strasse");
    // Decomposed input folds like precomposed input.
    EXPECT_EQ(folding("Cafe\u0301", both), folding("Caf\u00e9", both));
    EXPECT_EQ(folding("\uFF21\uFF42\uFF43\uFF11", widthInsensitive), "Abc1");
    EXPECT_EQ(folding("\uFF21\uFF42", caseInsensitive), "\uFF41\uFF42");  // width is kept unless asked
    EXPECT_EQ(folding("I", caseInsensitive, "tr_TR"), "\u0131");
}

TEST(Text, LowerCasesWithoutFoldingOrLocale) {
    EXPECT_EQ(lowercased("COM.Example.ÉTÉ"), "com.example.été");
    EXPECT_EQ(lowercased("Straße"), "straße");
    EXPECT_EQ(lowercased("I"), "i");  // not the Turkish dotless i, whatever the user's locale
}

TEST(Text, NormalisationForms) {
    const std::string decomposed = "e\u0301";
    EXPECT_EQ(normalized(decomposed, NormalizationForm::nfc), "\u00e9");
    EXPECT_EQ(normalized("\u00e9", NormalizationForm::nfd), decomposed);
    EXPECT_EQ(normalized("\uFB01", NormalizationForm::nfkc), "fi");
    EXPECT_EQ(normalized("\uFB01", NormalizationForm::nfc), "\uFB01");
    EXPECT_EQ(normalized("\u2460", NormalizationForm::nfkd), "1");
}

TEST(Text, CountsAndCutsGraphemeClusters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one cluster of five code points
    const std::string flag = "\U0001F1E9\U0001F1EA";
    const std::string text = "e\u0301" + family + flag + "x";
    EXPECT_EQ(graphemeCount(text), 4u);
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(graphemePrefix(text, 2), "e\u0301" + family);
    EXPECT_EQ(graphemePrefix(text, 0), "");
    EXPECT_EQ(graphemePrefix(text, 10), text);
    EXPECT_EQ(graphemeCount("\xff\xfe"), 2u);  // invalid bytes count, not crash
}

TEST(Text, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trimmingWhitespace("\u00a0\t a b \u3000"), "a b");
    EXPECT_EQ(trimmingWhitespace("\n a \n"), "\n a \n");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\r\n\u2028 a\nb \u0085"), "a\nb");
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\u200Ba\u200B"), "\u200Ba\u200B");  // zero width space is not white space
    EXPECT_EQ(splitOnWhitespaceAndNewlines("  Café\u00a0 du\n\nMonde "), (std::vector<std::string> { "Café", "du", "Monde" }));
    EXPECT_TRUE(splitOnWhitespaceAndNewlines(" \t").empty());
}

TEST(Text, NumericComparisonOrdersDigitRunsByValue) {
    EXPECT_LT(compareNumeric("file2", "file10"), 0);
    EXPECT_GT(compareNumeric("16.10", "16.9"), 0);
    EXPECT_LT(compareNumeric("15.4", "16.0"), 0);
    EXPECT_EQ(compareNumeric("a01", "a1"), 0);
    EXPECT_LT(compareNumeric("a", "ab"), 0);
    EXPECT_LT(compareNumeric("B", "a"), 0);  // letter case is not ignored
    EXPECT_LT(compareNumeric("x99999999999999999999998", "x99999999999999999999999"), 0);
}

TEST(Text, FinderLikeComparisonIgnoresCaseAndOrdersNumbers) {
    std::vector<std::string> names { "file10.txt", "File2.txt", "file1.txt", "Äpfel", "apple", "Zebra" };
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return localizedStandardCompare(a, b, "en_US") < 0; });
    EXPECT_EQ(names, (std::vector<std::string> { "Äpfel", "apple", "file1.txt", "File2.txt", "file10.txt", "Zebra" }));
    EXPECT_EQ(localizedStandardCompare("README", "readme", "en_US"), 0);
    EXPECT_NE(localizedStandardCompare("resume", "résumé", "en_US"), 0);
    // Swedish sorts Ä after Z.
    EXPECT_GT(localizedStandardCompare("Äpple", "Zebra", "sv_SE"), 0);
}

TEST(Text, ContainmentTests) {
    EXPECT_TRUE(localizedStandardContains("Crème Brûlée.pdf", "brulee", "en_US"));
    EXPECT_TRUE(localizedStandardContains("Report", "REP", "en_US"));
    EXPECT_FALSE(localizedStandardContains("Report", "", "en_US"));
    EXPECT_FALSE(localizedStandardContains("Report", "x", "en_US"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("MyWorkspace.xcworkspace", "WORKSPACE", "en_US"));
    EXPECT_FALSE(localizedCaseInsensitiveContains("Crème", "creme", "en_US"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("Cre\u0300me", "CRÈME", "en_US"));
}

TEST(Text, HourCycleOfALocale) {
    EXPECT_EQ(hourCycle("en_US"), HourCycle::h12);
    EXPECT_EQ(hourCycle("de_DE"), HourCycle::h23);
    EXPECT_EQ(hourCycle("ja_JP"), HourCycle::h23);
    EXPECT_TRUE(usesTwelveHourClock("en_US"));
    EXPECT_FALSE(usesTwelveHourClock("en_GB"));
    EXPECT_FALSE(usesTwelveHourClock("en_US@hours=h23"));
    EXPECT_TRUE(usesTwelveHourClock("de_DE@hours=h12"));
}

TEST(Text, DatesByPatternAndBySkeleton) {
    const Date date = Date::fromTimeIntervalSince1970(1741064767);  // 2025-03-04 05:06:07 UTC
    EXPECT_EQ(DateFormatter::withPattern("HH", "en_US_POSIX", "Asia/Tokyo").string(date), "14");
    EXPECT_EQ(DateFormatter::withPattern("yyyy-MM-dd'T'HH:mm:ss'Z'", "en_US_POSIX", "UTC").string(date),
              "2025-03-04T05:06:07Z");
    EXPECT_EQ(DateFormatter::withTemplate("EEEdMMM", "en_US", "UTC").string(date), "Tue, Mar 4");
    EXPECT_EQ(DateFormatter::withTemplate("EEEdMMM", "de_DE", "UTC").string(date), "Di., 4. März");
    EXPECT_EQ(DateFormatter::withTemplate("jm", "de_DE", "America/New_York").string(date), "00:06");
    EXPECT_EQ(DateFormatter::withTemplate("Hm", "en_US", "UTC").string(date), "05:06");
    const std::string twelve = DateFormatter::withTemplate("jm", "en_US", "UTC").string(date);
    EXPECT_EQ(twelve.substr(0, 4), "5:06");
    EXPECT_NE(twelve.find("AM"), std::string::npos);
    EXPECT_NE(datePatternFromTemplate("j", "en_US").find('a'), std::string::npos);
    EXPECT_EQ(datePatternFromTemplate("j", "de_DE").find('a'), std::string::npos);
    EXPECT_EQ(DateFormatter::withPattern("HH:mm", "en_US", "UTC").pattern(), "HH:mm");
}

// Formats are kept per pattern, locale and zone and shared: each key answers as its own format would, on any thread.
TEST(Text, KeptFormatsAnswerForTheirOwnZoneAndLocaleOnEveryThread) {
    const Date date = Date::fromTimeIntervalSince1970(1741064767);  // 2025-03-04 05:06:07 UTC
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(DateFormatter::withPattern("HH", "en_US_POSIX", "UTC").string(date), "05");
        EXPECT_EQ(DateFormatter::withPattern("HH", "en_US_POSIX", "Asia/Tokyo").string(date), "14");
        EXPECT_EQ(DateFormatter::withTemplate("MMMd", "en_US", "UTC").string(date), "Mar 4");
        EXPECT_EQ(DateFormatter::withTemplate("MMMd", "de_DE", "UTC").string(date), "4. März");
        EXPECT_EQ(DateFormatter::withStyles(DateStyle::none, DateStyle::shortStyle, "de_DE", "UTC").string(date), "05:06");
    }
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const int hour = (t * 5 + i) % 24;
                const auto text = DateFormatter::withPattern("HH:mm", "en_US_POSIX", "UTC")
                                      .fieldedString(Date::fromTimeIntervalSince1970(hour * 3600.0 + 60)).text;
                if (text != (hour < 10 ? "0" : "") + std::to_string(hour) + ":01") ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Text, DateFormattingSurvivesBadInput) {
    const Date date = Date::fromTimeIntervalSince1970(0);
    // An unknown zone falls back to GMT rather than failing.
    EXPECT_EQ(DateFormatter::withPattern("HH:mm", "en_US_POSIX", "Nowhere/Special").string(date), "00:00");
    EXPECT_EQ(DateFormatter::withPattern("HH", "en_US_POSIX", "UTC").string(Date { 1.0 / 0.0 }), "");
}

TEST(Text, CaseInsensitiveComparisonIgnoresCaseButNotAccents) {
    for (const char* locale : { "en_US", "en_US_POSIX", "" }) {
        EXPECT_EQ(localizedCaseInsensitiveCompare("alpha", "ALPHA", locale), 0) << locale;
        EXPECT_LT(localizedCaseInsensitiveCompare("Alpha", "beta", locale), 0) << locale;
        EXPECT_LT(localizedCaseInsensitiveCompare("beta", "Éclair", locale), 0) << locale;
        EXPECT_NE(localizedCaseInsensitiveCompare("resume", "résumé", locale), 0) << locale;
    }
    EXPECT_LT(localizedCaseInsensitiveCompare("file10", "file9", "en_US"), 0) << "digits as characters";
}

TEST(Text, Utf8ValidityRefusesIllFormedSequences) {
    for (const char* good : { "", "plain", "Caf\xC3\xA9", "\xF0\x9F\x98\x80" }) EXPECT_TRUE(isValidUtf8(good)) << good;
    for (const char* bad : { "\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82" }) EXPECT_FALSE(isValidUtf8(bad));
}

TEST(Text, FieldedDatesNameEachFieldsBytes) {
    const Date evening = Date::fromTimeIntervalSince1970(1797368820);  // 2026-12-15 21:07 UTC
    struct Case {
        const char* locale;
        const char* text;
        std::vector<std::pair<DateFormatter::Field, std::string>> fields;
    };
    using F = DateFormatter::Field;
    const Case cases[] = {
        { "en_US", "9:07\u202fPM", { { F::hour, "9" }, { F::minute, "07" }, { F::dayPeriod, "PM" } } },
        { "de_DE", "21:07", { { F::hour, "21" }, { F::minute, "07" } } },
        // The marker first, in a script of several bytes a character.
        { "ko_KR", "\uc624\ud6c4 9:07", { { F::dayPeriod, "\uc624\ud6c4" }, { F::hour, "9" }, { F::minute, "07" } } },
    };
    for (const auto& c : cases) {
        const auto out = DateFormatter::withTemplate("jm", c.locale, "UTC").fieldedString(evening);
        EXPECT_EQ(out.text, c.text) << c.locale;
        std::vector<std::pair<F, std::string>> seen;
        for (const auto& run : out.fields) seen.push_back({ run.field, out.text.substr(run.begin, run.end - run.begin) });
        EXPECT_EQ(seen, c.fields) << c.locale;
    }
    EXPECT_TRUE(DateFormatter::withTemplate("jm", "en_US", "UTC").fieldedString(Date { std::nan("") }).text.empty());
    EXPECT_EQ(uppercased("tue, dec 15 stra\u00dfe"), "TUE, DEC 15 STRASSE");
}
