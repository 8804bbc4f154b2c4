/*
 * Answers day, week and month questions by setting up an ICU Gregorian calendar, changing its
 * fields and reading the instant back. gregorian() builds a prototype once; the date operations
 * work on a clone from working(), so the shared prototype stays unchanged. Dates count seconds and
 * ICU counts milliseconds, converted on the way in and out. Field changes are resolved when the
 * time is read, which is where skipped and repeated wall times are settled. A date that can't be
 * used gives nullopt or a plain fallback value, depending on the method.
 */
#include "Foundation/Calendar.hpp"
#include "Foundation/CalendarSymbols.hpp"

#include <cmath>

#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "Foundation/Text.hpp"

namespace tarnwick {

struct Calendar::Impl {
    // Shared by the copies of a Calendar, and only cloned once gregorian() has filled it.
    std::unique_ptr<icu::Calendar> prototype;
};

namespace {

icu::Locale localeFor(std::string_view identifier) {
    if (identifier.empty()) return icu::Locale::getDefault();
    return icu::Locale::createCanonical(std::string(identifier).c_str());
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

double millis(Date date) { return date.secondsSince1970 * 1000.0; }
Date fromMillis(UDate ms) { return Date::fromTimeIntervalSince1970(ms / 1000.0); }

// Each operation gets its own calendar: ICU calendars keep mutable fields.
std::unique_ptr<icu::Calendar> working(const Calendar::Impl& impl, int firstWeekday) {
    std::unique_ptr<icu::Calendar> c(impl.prototype->clone());
    c->setFirstDayOfWeek(UCalendarDaysOfWeek(firstWeekday));
    return c;
}

bool setTime(icu::Calendar& c, Date date) {
    // NaN and infinity stop here, and the caller picks its own fallback.
    if (!std::isfinite(date.secondsSince1970)) return false;
    UErrorCode status = U_ZERO_ERROR;
    c.setTime(millis(date), status);
    return U_SUCCESS(status);
}

std::optional<Date> timeOf(icu::Calendar& c) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = c.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromMillis(ms);
}

void clearTime(icu::Calendar& c) {
    c.set(UCAL_HOUR_OF_DAY, 0);
    c.set(UCAL_MINUTE, 0);
    c.set(UCAL_SECOND, 0);
    c.set(UCAL_MILLISECOND, 0);
}

}

Calendar Calendar::gregorian(std::string_view timeZone, std::string_view locale) {
    Calendar calendar;
    // ICU answers an unknown name with a zone called "Etc/Unknown" that keeps GMT, not with null,
    // so a misspelt zone doesn't fail.
    std::unique_ptr<icu::TimeZone> zone(timeZone.empty() ? icu::TimeZone::createDefault()
                                                         : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                                                               icu::StringPiece(timeZone.data(), std::int32_t(timeZone.size())))));
    icu::UnicodeString zoneID;
    zone->getID(zoneID);
    // Taken from the zone object, so an empty argument ends up as the system zone's real name,
    // which operator== compares.
    calendar.m_zone = utf8(zoneID);
    calendar.m_locale = locale.empty() ? text::currentLocaleIdentifier() : std::string(locale);
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence release().
    auto gregorian = std::make_unique<icu::GregorianCalendar>(zone.release(), localeFor(calendar.m_locale), status);
    gregorian->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // When clocks go back, an hour occurs twice; a wall time in it means the earlier one.
    gregorian->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar.m_firstWeekday = gregorian->getFirstDayOfWeek();
    auto impl = std::make_shared<Impl>();
    impl->prototype = std::move(gregorian);
    calendar.m_impl = std::move(impl);
    return calendar;
}

Calendar Calendar::current() { return gregorian(); }

int Calendar::firstWeekday(std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar c(localeFor(locale), status);
    return U_SUCCESS(status) ? int(c.getFirstDayOfWeek()) : 1;
}

void Calendar::setFirstWeekday(int weekday) {
    // A number outside 1 to 7 is ignored and the earlier setting stays.
    if (weekday >= 1 && weekday <= 7) m_firstWeekday = weekday;
}

Date Calendar::startOfDay(Date date) const {
    auto c = working(*m_impl, m_firstWeekday);
    if (!setTime(*c, date)) return date;
    clearTime(*c);
    return timeOf(*c).value_or(date);
}

bool Calendar::isDateInSameDay(Date a, Date b) const { return startOfDay(a) == startOfDay(b); }

std::optional<Date> Calendar::addingDays(int days, Date date) const {
    auto c = working(*m_impl, m_firstWeekday);
    if (!setTime(*c, date)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    c->add(UCAL_DATE, days, status);
    if (U_FAILURE(status)) return std::nullopt;
    return timeOf(*c);
}

std::optional<Date> Calendar::addingMonths(int months, Date date) const {
    auto c = working(*m_impl, m_firstWeekday);
    if (!setTime(*c, date)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    c->add(UCAL_MONTH, months, status);
    if (U_FAILURE(status)) return std::nullopt;
    return timeOf(*c);
}

std::optional<DateInterval> Calendar::monthInterval(Date date) const {
    auto c = working(*m_impl, m_firstWeekday);
    if (!setTime(*c, date)) return std::nullopt;
    // Going to day 1 before adding the month keeps a date such as the 31st from being pinned to a
    // shorter month's end.
    c->set(UCAL_DATE, 1);
    clearTime(*c);
    const auto start = timeOf(*c);
    UErrorCode status = U_ZERO_ERROR;
    c->add(UCAL_MONTH, 1, status);
    if (U_FAILURE(status) || !start) return std::nullopt;
    // The added month keeps the start's wall time, so if the first day began at 01:00 the end
    // would too; clearing again puts it at its own day's start.
    clearTime(*c);
    const auto end = timeOf(*c);
    if (!end) return std::nullopt;
    return DateInterval { *start, *end };
}

std::optional<DateInterval> Calendar::weekInterval(Date date) const {
    const Date day = startOfDay(date);
    // Days back to the first weekday; the added 7 keeps the remainder from going negative. With
    // Monday first (2), Wednesday (4) gives 2 and Sunday (1) gives 6.
    const int offset = (weekday(day) - m_firstWeekday + 7) % 7;
    const auto shifted = addingDays(-offset, day);
    if (!shifted) return std::nullopt;
    const Date start = startOfDay(*shifted);
    const auto next = addingDays(7, start);
    if (!next) return std::nullopt;
    return DateInterval { start, startOfDay(*next) };
}

std::optional<int> Calendar::wholeDays(Date from, Date to) const {
    auto c = working(*m_impl, m_firstWeekday);
    if (!setTime(*c, from) || !std::isfinite(to.secondsSince1970)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Counts full day steps from the starting wall time: 23:00 to 01:00 the next day is 0. The
    // call also moves the calendar's own time, which doesn't matter on a clone.
    const std::int32_t days = c->fieldDifference(millis(to), UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return int(days);
}

int Calendar::weekday(Date date) const {
    auto c = working(*m_impl, m_firstWeekday);
    // An unusable date reads as Sunday.
    if (!setTime(*c, date)) return 1;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t w = c->get(UCAL_DAY_OF_WEEK, status);
    return U_SUCCESS(status) ? int(w) : 1;
}

DateComponents Calendar::components(Date date) const {
    DateComponents out;
    auto c = working(*m_impl, m_firstWeekday);
    if (!setTime(*c, date)) return out;
    UErrorCode status = U_ZERO_ERROR;
    out.year = c->get(UCAL_EXTENDED_YEAR, status);
    // ICU counts months from 0.
    out.month = c->get(UCAL_MONTH, status) + 1;
    out.day = c->get(UCAL_DATE, status);
    out.hour = c->get(UCAL_HOUR_OF_DAY, status);
    out.minute = c->get(UCAL_MINUTE, status);
    out.second = c->get(UCAL_SECOND, status);
    return out;
}

std::optional<Date> Calendar::date(const DateComponents& fields) const {
    auto c = working(*m_impl, m_firstWeekday);
    // A clone still carries the prototype's time; without this, its fields could mix with the ones
    // set below.
    c->clear();
    // ICU is lenient by default, so fields out of range carry over: 30 February 2023 becomes 2
    // March.
    c->set(UCAL_EXTENDED_YEAR, fields.year);
    c->set(UCAL_MONTH, fields.month - 1);
    c->set(UCAL_DATE, fields.day);
    c->set(UCAL_HOUR_OF_DAY, fields.hour.value_or(0));
    c->set(UCAL_MINUTE, fields.minute.value_or(0));
    c->set(UCAL_SECOND, fields.second.value_or(0));
    c->set(UCAL_MILLISECOND, 0);
    return timeOf(*c);
}

std::vector<std::string> Calendar::shortStandaloneWeekdaySymbols() const {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(localeFor(m_locale), status);
    std::vector<std::string> out;
    if (U_FAILURE(status)) return out;
    std::int32_t count = 0;
    const icu::UnicodeString* names =
        symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
    // ICU's array starts with an empty entry, so Sunday is at 1.
    for (std::int32_t i = 1; i < count; ++i) out.push_back(utf8(names[i]));
    return out;
}

std::vector<std::string> veryShortWeekdaySymbols(const Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(localeFor(calendar.locale()), status);
    std::vector<std::string> out;
    if (U_FAILURE(status)) return out;
    std::int32_t count = 0;
    // Narrow names can repeat, as "S" does in English for Saturday and Sunday, so the position
    // tells the day, not the text.
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::NARROW);
    for (std::int32_t i = 1; i < count; ++i) out.push_back(utf8(names[i]));
    return out;
}

}
