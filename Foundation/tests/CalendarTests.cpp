#include <gtest/gtest.h>

#include "Foundation/Calendar.hpp"

namespace tarnwick {
namespace {

Date at(const Calendar& c, int y, int m, int d, int h = 0, int min = 0) { return *c.date({ y, m, d, h, min, 0 }); }

TEST(Calendar, FirstWeekdayComesFromTheLocaleUnlessSet) {
    EXPECT_EQ(Calendar::firstWeekday("en_US"), 1);
    EXPECT_EQ(Calendar::firstWeekday("de_DE"), 2);
    EXPECT_EQ(Calendar::gregorian("UTC", "en_GB").firstWeekday(), 2);
    auto c = Calendar::gregorian("UTC", "en_US");
    c.setFirstWeekday(2);
    EXPECT_EQ(c.firstWeekday(), 2);
    EXPECT_NE(c, Calendar::gregorian("UTC", "en_US"));
}

TEST(Calendar, AddsMonthsWithoutWrappingAndPinsTheDay) {
    const auto c = Calendar::gregorian("UTC", "en_US");
    EXPECT_EQ(*c.addingMonths(-1, at(c, 2026, 1, 1)), at(c, 2025, 12, 1));
    EXPECT_EQ(*c.addingMonths(12, at(c, 2026, 1, 1)), at(c, 2027, 1, 1));
    EXPECT_EQ(*c.addingMonths(1, at(c, 2026, 1, 31)), at(c, 2026, 2, 28));
    EXPECT_EQ(*c.addingDays(1, at(c, 2026, 12, 31, 9)), at(c, 2027, 1, 1, 9));
}

TEST(Calendar, MonthAndWeekIntervalsFollowTheFirstWeekday) {
    auto c = Calendar::gregorian("UTC", "en_US");
    EXPECT_EQ(*c.monthInterval(at(c, 2026, 2, 14, 13)), (DateInterval { at(c, 2026, 2, 1), at(c, 2026, 3, 1) }));
    // 1 February 2026 is a Sunday.
    EXPECT_EQ(*c.weekInterval(at(c, 2026, 2, 1, 5)), (DateInterval { at(c, 2026, 2, 1), at(c, 2026, 2, 8) }));
    c.setFirstWeekday(2);
    EXPECT_EQ(*c.weekInterval(at(c, 2026, 2, 1, 5)), (DateInterval { at(c, 2026, 1, 26), at(c, 2026, 2, 2) }));
}

TEST(Calendar, DaysAcrossAClockChangeStayWholeDays) {
    const auto c = Calendar::gregorian("Europe/Berlin", "de_DE");
    // Clocks go forward on 29 March 2026: that day has 23 hours.
    const Date day = at(c, 2026, 3, 29);
    const Date next = *c.addingDays(1, day);
    EXPECT_EQ(next.timeIntervalSince(day), 23 * 3600.0);
    EXPECT_EQ(c.startOfDay(day.addingTimeInterval(12 * 3600)), day);
    EXPECT_EQ(*c.wholeDays(at(c, 2026, 3, 1), at(c, 2026, 4, 1)), 31);
    EXPECT_EQ(*c.wholeDays(at(c, 2026, 3, 2), at(c, 2026, 3, 1, 23)), 0);
}

TEST(Calendar, StartOfADayWithoutMidnightIsItsFirstInstant) {
    // Santiago's clocks jumped from 24:00 to 01:00 on 7 September 2025.
    const auto c = Calendar::gregorian("America/Santiago", "es_CL");
    const Date noon = at(c, 2025, 9, 7, 12);
    const Date start = c.startOfDay(noon);
    EXPECT_EQ(c.components(start).hour, 1);
    EXPECT_EQ(c.components(start).day, 7);
}

TEST(Calendar, ShortStandaloneWeekdayNamesStartOnSunday) {
    const auto en = Calendar::gregorian("UTC", "en_US").shortStandaloneWeekdaySymbols();
    ASSERT_EQ(en.size(), 7u);
    EXPECT_EQ(en.front(), "Sun");
    EXPECT_EQ(en[1], "Mon");
    EXPECT_EQ(Calendar::gregorian("UTC", "de_DE").shortStandaloneWeekdaySymbols()[1], "Mo");
}

}
}
