#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Foundation/TextFormat.hpp"

using namespace tarnwick;

TEST(TextFormat, PrintfFormatsTheSystemUses) {
    EXPECT_EQ(formatted("%ld", 9'007'199'254'740'993L), "9007199254740993");
    EXPECT_EQ(formatted("%lld", std::int64_t(-42)), "-42");
    EXPECT_EQ(formatted("%.1f", 0.25), "0.2");  // the exact binary value is a tie, kept even as printf does
    EXPECT_EQ(formatted("%.1f", 0.35), "0.3");  // 0.35 is stored just below the half
    EXPECT_EQ(formatted("%.1f GB", 8.0), "8.0 GB");
    EXPECT_EQ(formatted("%.0f%%", 99.6), "100%");
    EXPECT_EQ(formatted("%d:%02d", 3, 7), "3:07");
    EXPECT_EQ(formatted("#%02X%02X%02X", 255, 0, 10), "#FF000A");
    EXPECT_EQ(formatted("moved %ld copies (%@ on disk)", 2L, std::string("1 KB")), "moved 2 copies (1 KB on disk)");
    EXPECT_EQ(formatted("%s|%-4s|%4d", "a", "b", 7), "a|b   |   7");
    EXPECT_EQ(formatted("%u", 4'000'000'000u), "4000000000");
}

TEST(TextFormat, TextArgumentsAreNeverReadAsFormats) {
    EXPECT_EQ(formatted("%@", std::string_view("%s %n %d")), "%s %n %d");
}

TEST(TextFormat, DoubleDescriptionIsShortestRoundTripWithPointZero) {
    const struct { double value; const char* text; } cases[] = {
        { 1.0, "1.0" }, { -3.0, "-3.0" }, { 0.1, "0.1" }, { 0.1 + 0.2, "0.30000000000000004" },
        { 100.0, "100.0" }, { 1234567.25, "1234567.25" }, { 0.0001, "0.0001" }, { 0.00001, "1e-05" },
        { 1.5e-7, "1.5e-07" }, { 1e15, "1000000000000000.0" }, { 1e16, "1e+16" }, { 1.25e20, "1.25e+20" },
        { 0.0, "0.0" }, { -0.0, "-0.0" }, { std::numeric_limits<double>::infinity(), "inf" },
        { -std::numeric_limits<double>::infinity(), "-inf" }, { std::nan(""), "nan" },
        { 5e-324, "5e-324" }, { 1.7976931348623157e308, "1.7976931348623157e+308" },
    };
    for (const auto& c : cases) EXPECT_EQ(doubleDescription(c.value), c.text) << c.text;
}

TEST(TextFormat, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(roundHalfAwayFromZero(2.5), 3.0);
    EXPECT_EQ(roundHalfAwayFromZero(-2.5), -3.0);
    EXPECT_EQ(roundHalfAwayFromZero(0.5), 1.0);
    EXPECT_EQ(roundHalfAwayFromZero(2.4999), 2.0);
}

TEST(TextFormat, ByteCountsInFileStyle) {
    const struct { std::int64_t bytes; const char* text; } cases[] = {
        { 0, "Zero KB" },          { 1, "1 byte" },           { 999, "999 bytes" },
        { 1000, "1 KB" },          { 1499, "1 KB" },          { 1500, "2 KB" },
        { 999'499, "999 KB" },     { 999'999, "1 MB" },       { 1'234'567, "1.2 MB" },
        { 1'500'000, "1.5 MB" },   { 2'000'000, "2 MB" },     { 2'400'000, "2.4 MB" },
        { 48'200'000, "48.2 MB" }, { 1'234'567'890, "1.23 GB" }, { 5'000'000'000'000, "5 TB" },
        { -2'000, "-2 KB" },
    };
    for (const auto& c : cases) EXPECT_EQ(byteCountString(c.bytes, ByteCountStyle::file), c.text) << c.bytes;
}

TEST(TextFormat, ByteCountsInMemoryStyleUseMultiplesOf1024) {
    EXPECT_EQ(byteCountString(1024, ByteCountStyle::memory), "1 KB");
    EXPECT_EQ(byteCountString(1'000'000, ByteCountStyle::memory), "977 KB");
    EXPECT_EQ(byteCountString(1'047'000, ByteCountStyle::memory), "1,022 KB");
    EXPECT_EQ(byteCountString(8ll << 30, ByteCountStyle::memory), "8 GB");
    EXPECT_EQ(byteCountString(17'179'869'184 + 536'870'912, ByteCountStyle::memory), "16.5 GB");
    EXPECT_EQ(byteCountString(std::numeric_limits<std::int64_t>::min(), ByteCountStyle::memory), "-8 EB");
}

TEST(TextFormat, DateAndTimeStylesInAGivenLocaleAndZone) {
    const Date date = Date::fromTimeIntervalSince1970(1741064767);  // 2025-03-04 05:06:07 UTC
    EXPECT_EQ(formatDate(date, DateStyle::mediumStyle, DateStyle::none, "en_US", "UTC"), "Mar 4, 2025");
    EXPECT_EQ(formatDate(date, DateStyle::shortStyle, DateStyle::none, "en_US", "UTC"), "3/4/25");
    EXPECT_EQ(formatDate(date, DateStyle::longStyle, DateStyle::none, "en_US", "UTC"), "March 4, 2025");
    EXPECT_EQ(formatDate(date, DateStyle::fullStyle, DateStyle::none, "en_US", "UTC"), "Tuesday, March 4, 2025");
    EXPECT_EQ(formatDate(date, DateStyle::none, DateStyle::shortStyle, "de_DE", "Europe/Berlin"), "06:06");
    EXPECT_EQ(formatDate(date, DateStyle::mediumStyle, DateStyle::none, "de_DE", "UTC"), "04.03.2025");
    const std::string posix = formatDate(date, DateStyle::none, DateStyle::shortStyle, "en_US_POSIX", "UTC");
    EXPECT_EQ(posix.substr(0, 4), "5:06");
    EXPECT_NE(posix.find("AM"), std::string::npos);
}
