/*
 * Backs the Unicode text helpers with ICU. UTF-8 input is either converted to ICU's UTF-16 strings
 * for folding, case mapping and normalization, or walked in place by code point or grapheme
 * cluster, which keeps offsets in bytes. Collators and the break iterator are kept per thread and
 * need no lock; pattern generators and date formats are kept per process and used under mutexes. A
 * DateFormatter is a handle on one of those shared formats: its factories find or build the
 * format, and string, fieldedString and pattern lock it before use.
 */
#include "Foundation/Text.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/fpositer.h>
#include <unicode/udat.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tarnwick::text {

namespace {

// ICU turns ill-formed bytes into U+FFFD here, so text that goes through this and utf8() comes
// back well-formed even if it did not start so.
icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), std::int32_t(s.size())));
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Canonicalizing makes "en-US" and "en_US" the same locale, so both spellings reach the same cache
// entry. The copy into a std::string supplies the terminating NUL that ICU needs.
icu::Locale localeFor(std::string_view identifier) {
    if (identifier.empty()) return icu::Locale::getDefault();
    return icu::Locale::createCanonical(std::string(identifier).c_str());
}

// Decodes one code point at `i` (invalid bytes read as U+FFFD) and moves past it.
UChar32 nextCodePoint(std::string_view s, std::size_t& i) {
    // Needs i < s.size(). U8_NEXT moves at least one byte even over an ill-formed sequence, which
    // is what lets the callers' loops end.
    UChar32 c;
    std::int32_t at = std::int32_t(i);
    U8_NEXT(s.data(), at, std::int32_t(s.size()), c);
    i = std::size_t(at);
    return c < 0 ? 0xFFFD : c;
}

bool isNewline(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool isWhitespace(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

// Works in one forward pass, since decoding backwards would be harder. For " a b ", begin stops at
// 1 and end, the offset after the last kept code point, reaches 4, giving "a b"; the inner space
// survives because a later kept character moves end past it.
template <class Predicate> std::string trimming(std::string_view s, Predicate drop) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (!drop(nextCodePoint(s, i))) break;
        begin = i;
    }
    // Starting at begin makes text that is dropped entirely come out empty.
    std::size_t end = begin;
    for (std::size_t i = begin; i < s.size();)
        if (!drop(nextCodePoint(s, i))) end = i;
    return std::string(s.substr(begin, end - begin));
}

// The instances belong to ICU and are shared, so callers must not delete them.
const icu::Normalizer2* normalizer(NormalizationForm form) {
    UErrorCode status = U_ZERO_ERROR;
    switch (form) {
    case NormalizationForm::nfc: return icu::Normalizer2::getNFCInstance(status);
    case NormalizationForm::nfd: return icu::Normalizer2::getNFDInstance(status);
    case NormalizationForm::nfkc: return icu::Normalizer2::getNFKCInstance(status);
    case NormalizationForm::nfkd: return icu::Normalizer2::getNFKDInstance(status);
    }
    return nullptr;
}

icu::UnicodeString normalize(const icu::UnicodeString& s, NormalizationForm form) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer(form)->normalize(s, status);
    // A failed normalization hands back the input unchanged, not an empty string.
    return U_SUCCESS(status) ? out : s;
}

// Collators are costly to build and not shared across threads, so each thread keeps one per locale.
icu::Collator* standardCollator(std::string_view locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>> collators;
    // The key is the resolved name, so an empty identifier and the default locale's own name share
    // one collator.
    const std::string key = localeFor(locale).getName();
    auto& slot = collators[key];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::Collator::createInstance(icu::Locale(key.c_str()), status));
        // The root collator is stored under the requested key, so a locale that cannot be built is
        // not tried again on this thread.
        if (U_FAILURE(status) || !slot) {
            status = U_ZERO_ERROR;
            slot.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        // Secondary strength ignores case but not accents: "a" equals "A" and differs from "á".
        // Numeric collation puts "file2" before "file10".
        slot->setStrength(icu::Collator::SECONDARY);
        slot->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    return slot.get();
}

int sign(int v) { return (v > 0) - (v < 0); }

}

std::string currentLocaleIdentifier() {
    const std::string name = icu::Locale::getDefault().getName();
    return name.empty() || name == "en_US_POSIX" || name == "c" ? std::string(posixLocale) : name;
}

// The steps run in a fixed order, each on the result of the one before: widths, then diacritics,
// then case. The result can differ in length from the input, so offsets into one do not fit the
// other.
std::string folding(std::string_view text, unsigned options, std::string_view locale) {
    icu::UnicodeString s = unicode(text);
    if (options & widthInsensitive) {
        // Full-width and half-width forms become their ordinary characters; nothing else changes.
        icu::UnicodeString out;
        for (std::int32_t i = 0; i < s.length();) {
            const UChar32 c = s.char32At(i);
            i += U16_LENGTH(c);
            const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
            // Testing the decomposition type keeps other compatibility characters, such as the "ﬁ"
            // ligature or "²", as they are, where NFKD over the whole text would rewrite them.
            if (type == U_DT_WIDE || type == U_DT_NARROW) out += normalize(icu::UnicodeString(c), NormalizationForm::nfkd);
            else out += c;
        }
        // Recomposing joins marks that were separate half-width characters: U+FF76 U+FF9E expands
        // to U+30AB U+3099, which NFC makes the single letter U+30AC.
        s = normalize(out, NormalizationForm::nfc);
    }
    if (options & diacriticInsensitive) {
        // NFD splits "é" into "e" and U+0301, so dropping non-spacing marks leaves the base
        // letter. Letters without a decomposition, such as "ø", stay. Marks of other scripts go
        // too, for example Hebrew vowel points.
        const icu::UnicodeString decomposed = normalize(s, NormalizationForm::nfd);
        icu::UnicodeString out;
        for (std::int32_t i = 0; i < decomposed.length();) {
            const UChar32 c = decomposed.char32At(i);
            i += U16_LENGTH(c);
            if (u_charType(c) != U_NON_SPACING_MARK) out += c;
        }
        s = normalize(out, NormalizationForm::nfc);
    }
    if (options & caseInsensitive) {
        const std::string language = localeFor(locale).getLanguage();
        // Turkish and Azerbaijani pair "I" with dotless "ı", and "İ" with "i"; default folding
        // would turn "I" into "i" and merge two distinct letters.
        const bool turkic = language == "tr" || language == "az";
        s.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    }
    return utf8(s);
}

// The root locale is passed explicitly because ICU's toLower() without one uses the default
// locale, and a Turkish process would then turn "I" into "ı".
std::string lowercased(std::string_view text) { return utf8(unicode(text).toLower(icu::Locale::getRoot())); }
std::string uppercased(std::string_view text) { return utf8(unicode(text).toUpper(icu::Locale::getRoot())); }

std::string normalized(std::string_view text, NormalizationForm form) { return utf8(normalize(unicode(text), form)); }

namespace {

// Setting a text changes the iterator, hence one per thread. It may still refer to an earlier
// caller's text, so set a new one before moving it. If ICU cannot create it, the null is kept and
// graphemeClusters reports nothing.
icu::BreakIterator* graphemeIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    return iterator.get();
}

}

namespace {

// Walks at most `limit` grapheme clusters; gives how many there were and the byte offset where they end.
std::pair<std::size_t, std::size_t> graphemeClusters(std::string_view text, std::size_t limit) {
    if (text.empty() || limit == 0) return { 0, 0 };
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUTextPointer ut(utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status));
    auto* it = graphemeIterator();
    if (U_FAILURE(status) || !it) return { 0, 0 };
    it->setText(ut.getAlias(), status);  // native indexes of a UTF-8 text are byte offsets
    std::size_t count = 0, end = 0;
    // Each next() gives the byte offset where a cluster ends. For "e", U+0301, "x" with limit 1,
    // the first boundary is 3, one byte plus two, so the result is { 1, 3 } and the accent stays
    // with its letter.
    for (it->first(); count < limit; ++count) {
        const std::int32_t next = it->next();
        if (next == icu::BreakIterator::DONE) break;
        end = std::size_t(next);
    }
    return { count, end };
}

}

// A cluster takes at least one byte, so the byte length is a limit that cannot cut the count
// short.
std::size_t graphemeCount(std::string_view text) { return graphemeClusters(text, text.size()).first; }

std::string graphemePrefix(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, graphemeClusters(text, count).second));
}

std::string trimmingWhitespace(std::string_view text) { return trimming(text, isWhitespace); }

std::size_t wholeNumberCharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        // ICU's marker for "no value" is itself a whole number, so it has to be excluded apart
        // from the trunc test. "7" and "Ⅷ" count; "½" gives 0.5 and does not.
        const double value = u_getNumericValue(nextCodePoint(text, i));
        if (value != U_NO_NUMERIC_VALUE && value == std::trunc(value)) ++count;
    }
    return count;
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
    return trimming(text, [](UChar32 c) { return isWhitespace(c) || isNewline(c); });
}

std::vector<std::string> splitOnWhitespaceAndNewlines(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const UChar32 c = nextCodePoint(text, i);
        if (!isWhitespace(c) && !isNewline(c)) continue;
        // With "a  b", the first space closes the piece [0, 1) and moves start to 2; the second is
        // found at 2, where nothing lies between, so no empty piece is added.
        if (at > start) pieces.emplace_back(text.substr(start, at - start));
        start = i;
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
}

// Zero does not mean identical text: leading zeros are ignored, so "a01" and "a1" compare equal.
int compareNumeric(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            std::string_view x = a.substr(i, ei - i), y = b.substr(j, ej - j);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            // With leading zeros gone, the longer run is the larger number, and runs of equal
            // length order as their bytes do. Nothing is converted to an integer, so long runs
            // cannot overflow: "2" against "10" is settled by 1 < 2 digits.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y)) return sign(c);
            i = ei;
            j = ej;
            continue;
        }
        const UChar32 x = nextCodePoint(a, i), y = nextCodePoint(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    // One text has run out here. The one with something left sorts after the other, and if both
    // ended the result is 0.
    return (i < a.size()) - (j < b.size());
}

int localizedStandardCompare(std::string_view a, std::string_view b, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    const auto result = standardCollator(locale)->compareUTF8(icu::StringPiece(a.data(), std::int32_t(a.size())),
                                                              icu::StringPiece(b.data(), std::int32_t(b.size())), status);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

bool localizedStandardContains(std::string_view text, std::string_view needle, std::string_view locale) {
    // find() reports an empty needle at offset 0, so it has to be turned away first.
    if (needle.empty()) return false;
    const unsigned options = caseInsensitive | diacriticInsensitive | widthInsensitive;
    // Both sides are folded with the same options, after which a plain byte search is enough: in
    // well-formed UTF-8 a match cannot begin in the middle of a character.
    return folding(text, options, locale).find(folding(needle, options, locale)) != std::string::npos;
}

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view needle, std::string_view locale) {
    if (needle.empty()) return false;
    // Case folding alone does not normalize. Without NFC first, a precomposed "é" would not match
    // "e" followed by U+0301.
    const auto fold = [&](std::string_view s) { return folding(normalized(s, NormalizationForm::nfc), caseInsensitive, locale); };
    return fold(text).find(fold(needle)) != std::string::npos;
}

namespace {

// Pattern generators are slow to build and hold the locale's data (layout asks for the hour cycle often, and
// workers that come and go asked again on each new thread), so the process keeps one per locale, used under
// `generatorLock`; none when ICU cannot make one.
std::mutex generatorLock;

// The caller must hold `generatorLock` before calling and until it has finished with the returned
// pointer; nothing is locked here.
icu::DateTimePatternGenerator* patternGenerator(std::string_view locale) {
    static std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    const icu::Locale resolved = localeFor(locale);
    auto [slot, inserted] = generators.try_emplace(resolved.getName());
    // The empty slot goes in before the build, so a locale that fails keeps its null and later
    // calls do not try again.
    if (inserted) {
        UErrorCode status = U_ZERO_ERROR;
        slot->second.reset(icu::DateTimePatternGenerator::createInstance(resolved, status));
        if (U_FAILURE(status)) slot->second.reset();
    }
    return slot->second.get();
}

}

HourCycle hourCycle(std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    // Taken before the lookup and held through the generator's use. The mutex is not recursive, so
    // code that holds it must not call hourCycle or datePatternFromTemplate.
    std::lock_guard guard(generatorLock);
    auto* generator = patternGenerator(locale);
    if (!generator) return HourCycle::h23;
    switch (generator->getDefaultHourCycle(status)) {
    case UDAT_HOUR_CYCLE_11: return HourCycle::h11;
    case UDAT_HOUR_CYCLE_12: return HourCycle::h12;
    case UDAT_HOUR_CYCLE_24: return HourCycle::h24;
    default: return HourCycle::h23;
    }
}

bool usesTwelveHourClock(std::string_view locale) {
    const HourCycle cycle = hourCycle(locale);
    return cycle == HourCycle::h11 || cycle == HourCycle::h12;
}

std::string integerText(long long value, int integerDigits, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(localeFor(locale), status));
    // Without a formatter the text falls back to plain ASCII digits, and integerDigits has no
    // effect.
    if (U_FAILURE(status) || !format) return std::to_string(value);
    format->setGroupingUsed(false);
    // This is a minimum: 6 with two digits gives "06", while 123 stays "123".
    format->setMinimumIntegerDigits(integerDigits);
    icu::UnicodeString out;
    format->format(static_cast<std::int64_t>(value), out);
    return utf8(out);
}

std::string datePatternFromTemplate(std::string_view skeleton, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::lock_guard guard(generatorLock);
    auto* generator = patternGenerator(locale);
    if (!generator) return std::string(skeleton);
    const icu::UnicodeString pattern = generator->getBestPattern(unicode(skeleton), status);
    return U_SUCCESS(status) ? utf8(pattern) : std::string(skeleton);
}

// Shared by every formatter of one pattern, locale and zone, on any thread: formatting moves the format's
// calendar, so it runs under `lock`.
struct DateFormatter::Impl {
    // Null when ICU offers no format for a pair of styles. withStyles replaces such an entry
    // before making a formatter, because string and fieldedString use the pointer unchecked.
    std::unique_ptr<icu::DateFormat> format;
    std::mutex lock;
};

namespace {

// The caller owns the result and passes it to adoptTimeZone. ICU answers an unknown identifier
// with a zone that behaves as GMT, not with null.
icu::TimeZone* timeZoneFor(std::string_view identifier) {
    if (identifier.empty()) return icu::TimeZone::createDefault();
    return icu::TimeZone::createTimeZone(unicode(identifier));
}

// ICU numbers its styles from full at 0 to short at 3, with none at -1, so they are matched by
// name instead of cast.
icu::DateFormat::EStyle icuStyle(DateStyle style) {
    switch (style) {
    case DateStyle::none: return icu::DateFormat::kNone;
    case DateStyle::shortStyle: return icu::DateFormat::kShort;
    case DateStyle::mediumStyle: return icu::DateFormat::kMedium;
    case DateStyle::longStyle: return icu::DateFormat::kLong;
    case DateStyle::fullStyle: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

// A format loads its locale's symbols, calendar and zone rules when built; the clock's texts ask for the same
// few every second. The process keeps each one it built (a bounded number: past that it starts afresh). The
// default zone is ICU's, read once per process, so a kept format of the current zone answers as a new one.
std::shared_ptr<DateFormatter::Impl> keptFormat(std::string key, const std::function<std::unique_ptr<icu::DateFormat>()>& make) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<DateFormatter::Impl>> kept;
    constexpr std::size_t limit = 256;
    // Held while make() runs, so threads asking for one key at the same time build it once. For
    // the same reason make() must not call keptFormat again: it would deadlock.
    std::lock_guard guard(lock);
    if (const auto it = kept.find(key); it != kept.end()) return it->second;
    auto impl = std::make_shared<DateFormatter::Impl>();
    impl->format = make();
    // Clearing drops just the map's share; formatters already handed out keep their Impl alive. A
    // later request for the same key then builds a second one.
    if (kept.size() >= limit) kept.clear();
    kept.emplace(std::move(key), impl);
    return impl;
}

std::string formatKey(std::string_view kind, std::string_view pattern, std::string_view locale, std::string_view timeZone) {
    std::string key(kind);
    for (const std::string_view part : { pattern, std::string_view(localeFor(locale).getName()), timeZone }) {
        // The NUL between parts keeps "ab" + "c" distinct from "a" + "bc", and the leading kind
        // keeps a styles entry apart from a pattern of the same characters.
        key += '\0';
        key += part;
    }
    return key;
}

}

DateFormatter DateFormatter::withPattern(std::string_view pattern, std::string_view locale, std::string_view timeZone) {
    // Capturing by reference is fine because keptFormat calls the function before it returns and
    // does not store it.
    return DateFormatter(keptFormat(formatKey("pattern", pattern, locale, timeZone), [&]() -> std::unique_ptr<icu::DateFormat> {
        UErrorCode status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(unicode(pattern), localeFor(locale), status);
        if (U_FAILURE(status)) {
            // A pattern ICU refuses formats nothing rather than failing the caller.
            status = U_ZERO_ERROR;
            format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(), localeFor(locale), status);
        }
        format->adoptTimeZone(timeZoneFor(timeZone));
        return format;
    }));
}

DateFormatter DateFormatter::withTemplate(std::string_view skeleton, std::string_view locale, std::string_view timeZone) {
    // The skeleton is resolved first, so the cache key holds the finished pattern and is shared
    // with direct withPattern calls for it.
    return withPattern(datePatternFromTemplate(skeleton, locale), locale, timeZone);
}

DateFormatter DateFormatter::withStyles(DateStyle dateStyle, DateStyle timeStyle, std::string_view locale,
                                        std::string_view timeZone) {
    const std::string styles { char('0' + int(dateStyle)), char('0' + int(timeStyle)) };
    auto impl = keptFormat(formatKey("styles", styles, locale, timeZone), [&] {
        std::unique_ptr<icu::DateFormat> format(
            icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), localeFor(locale)));
        if (format) format->adoptTimeZone(timeZoneFor(timeZone));
        return format;
    });
    // The fallback waits until keptFormat has returned, since withPattern takes the same cache
    // mutex. Its empty pattern formats to empty text.
    if (!impl->format) return withPattern({}, locale, timeZone);
    return DateFormatter(std::move(impl));
}

std::string DateFormatter::string(Date date) const {
    icu::UnicodeString out;
    const double ms = date.secondsSince1970 * 1000.0;
    // ICU counts in milliseconds, so 1.5 seconds becomes 1500. NaN and infinite dates give empty
    // text.
    if (!std::isfinite(ms)) return {};
    std::lock_guard guard(m_impl->lock);
    m_impl->format->format(UDate(ms), out);
    return utf8(out);
}

namespace {

// Folds ICU's finer fields into the public kinds, such as format and stand-alone months into
// month. Fields without a kind, such as the quarter, become other.
DateFormatter::Field dateFieldKind(std::int32_t id) {
    using F = DateFormatter::Field;
    switch (id) {
    case UDAT_ERA_FIELD: return F::era;
    case UDAT_YEAR_FIELD: case UDAT_EXTENDED_YEAR_FIELD: case UDAT_YEAR_WOY_FIELD: case UDAT_YEAR_NAME_FIELD:
    case UDAT_RELATED_YEAR_FIELD: return F::year;
    case UDAT_MONTH_FIELD: case UDAT_STANDALONE_MONTH_FIELD: return F::month;
    case UDAT_DATE_FIELD: return F::day;
    case UDAT_HOUR_OF_DAY1_FIELD: case UDAT_HOUR_OF_DAY0_FIELD: case UDAT_HOUR1_FIELD: case UDAT_HOUR0_FIELD: return F::hour;
    case UDAT_MINUTE_FIELD: return F::minute;
    case UDAT_SECOND_FIELD: case UDAT_FRACTIONAL_SECOND_FIELD: return F::second;
    case UDAT_DAY_OF_WEEK_FIELD: case UDAT_DOW_LOCAL_FIELD: case UDAT_STANDALONE_DAY_FIELD: return F::weekday;
    case UDAT_AM_PM_FIELD: case UDAT_AM_PM_MIDNIGHT_NOON_FIELD: case UDAT_FLEXIBLE_DAY_PERIOD_FIELD: return F::dayPeriod;
    case UDAT_TIMEZONE_FIELD: case UDAT_TIMEZONE_RFC_FIELD: case UDAT_TIMEZONE_GENERIC_FIELD: case UDAT_TIMEZONE_SPECIAL_FIELD:
    case UDAT_TIMEZONE_LOCALIZED_GMT_OFFSET_FIELD: case UDAT_TIMEZONE_ISO_FIELD: case UDAT_TIMEZONE_ISO_LOCAL_FIELD: return F::timeZone;
    default: return F::other;
    }
}

}

DateFormatter::Fielded DateFormatter::fieldedString(Date date) const {
    Fielded result;
    const double ms = date.secondsSince1970 * 1000.0;
    if (!std::isfinite(ms)) return result;
    icu::UnicodeString out;
    icu::FieldPositionIterator positions;
    UErrorCode status = U_ZERO_ERROR;
    {
        // The inner scope frees the lock before the failure path below, where string() takes the
        // same mutex and would otherwise deadlock.
        std::lock_guard guard(m_impl->lock);
        m_impl->format->format(UDate(ms), out, &positions, status);
    }
    if (U_FAILURE(status)) {
        result.text = string(date);
        return result;
    }
    result.text = utf8(out);
    // ICU gives UTF-16 offsets; the runs are in the UTF-8 text.
    const auto byteOffset = [&out](std::int32_t unit) { return utf8(out.tempSubString(0, unit)).size(); };
    icu::FieldPosition position;
    while (positions.next(position))
        result.fields.push_back({ dateFieldKind(position.getField()), byteOffset(position.getBeginIndex()),
                                  byteOffset(position.getEndIndex()) });
    std::sort(result.fields.begin(), result.fields.end(), [](const FieldRun& a, const FieldRun& b) { return a.begin < b.begin; });
    return result;
}

std::string DateFormatter::pattern() const {
    icu::UnicodeString out;
    std::lock_guard guard(m_impl->lock);
    // The pattern can be read from a SimpleDateFormat; another kind of format gives an empty
    // string.
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(m_impl->format.get())) simple->toPattern(out);
    return utf8(out);
}

// Without numeric collation "file10" sorts before "file2". Texts that differ in case alone give 0.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, std::string_view locale) {
    // Secondary strength: case ignored, accents not; a collator of its own, since the standard one reads digits by value.
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>> collators;
    std::string key = localeFor(locale).getName();
    // The POSIX locale's collation is code-point order, where case always counts: use the root order instead.
    if (key.starts_with("en_US_POSIX")) key = "root";
    auto& collator = collators[key];
    UErrorCode status = U_ZERO_ERROR;
    if (!collator) {
        collator.reset(icu::Collator::createInstance(icu::Locale(key.c_str()), status));
        if (U_FAILURE(status) || !collator) {
            status = U_ZERO_ERROR;
            collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        collator->setStrength(icu::Collator::SECONDARY);
    }
    // ICU calls do nothing when handed a failed status, so whatever the build left behind is
    // cleared first.
    status = U_ZERO_ERROR;
    const auto result = collator->compareUTF8(icu::StringPiece(a.data(), std::int32_t(a.size())),
                                              icu::StringPiece(b.data(), std::int32_t(b.size())), status);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

bool isValidUtf8(std::string_view bytes) {
    std::int32_t i = 0;
    const auto length = std::int32_t(std::min<std::size_t>(bytes.size(), INT32_MAX));
    // U8_NEXT indexes with 32 bits, so longer input is reported as invalid instead of being
    // checked in part. Empty input is valid.
    if (std::size_t(length) != bytes.size()) return false;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}
