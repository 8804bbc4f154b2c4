/*
 * Turns printf-style formats, floating-point numbers, byte counts and dates into text. The number
 * functions build their text from std::to_chars or fmt output and then adjust it, while formatDate
 * hands over to text::DateFormatter. Nothing here keeps state between calls apart from the formats
 * that DateFormatter caches.
 */
#include "Foundation/TextFormat.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "Foundation/Text.hpp"

namespace tarnwick {

namespace detail {

// Arguments are used in order. Too few make args.at throw std::out_of_range; extra ones are
// ignored.
std::string formatPrintf(std::string_view format, const std::vector<PrintfArg>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // One conversion, handed to fmt's printf on its own; length modifiers go because each argument
        // already has its own width, and "%@" is text.
        std::string spec = "%";
        for (++i; std::string_view("-+ 0#.0123456789").find(format[i]) != std::string_view::npos; ++i)
            spec += format[i];
        while (std::string_view("hlqjzt").find(format[i]) != std::string_view::npos) ++i;
        // For example, "%5.2lf" reaches fmt as "%5.2f", and "%@" as "%s".
        spec += format[i] == '@' ? 's' : format[i];
        std::visit([&](const auto& v) { out += fmt::sprintf(spec, v); }, args.at(next++));
    }
    return out;
}

}

namespace {
template <class T> std::string shortestDescription(T value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form, then laid out the way the platform does.
    char buffer[64];
    // The overload for T decides the digits: 0.1f gives "0.1", whereas widened to double it would
    // give 0.10000000149011612.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, std::size_t(result.ptr - buffer));
    const auto e = sci.find('e');
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    std::string sign;
    std::string_view mantissa = sci.substr(0, e);
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;

    // 0.0001 has exponent -4 and stays positional; 0.00001 becomes "1e-05" and 1e16 becomes
    // "1e+16".
    if (exponent < -4 || exponent >= 16) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        return out + fmt::format("e{}{:02d}", exponent < 0 ? '-' : '+', std::abs(exponent));
    }
    std::string out = sign;
    if (exponent < 0) {
        // 0.00125 has digits "125" and exponent -3, so two zeros follow the point.
        out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else {
        const auto whole = std::size_t(exponent) + 1;
        // 1500 has digits "15" and four whole places, so it is padded to "1500.0"; 12.5 has "125"
        // and two, and is split into "12.5".
        if (digits.size() <= whole) out += digits + std::string(whole - digits.size(), '0') + ".0";
        else out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
    return out;
}
}

std::string doubleDescription(double value) { return shortestDescription(value); }
std::string floatDescription(float value) { return shortestDescription(value); }

double roundHalfAwayFromZero(double value) { return std::round(value); }

namespace {

std::string groupedThousands(std::string integerDigits) {
    // Going from right to left keeps the remaining positions valid: "1234567" gets commas at 4 and
    // then 1. The input must hold digits alone, so the sign is added later.
    for (int at = int(integerDigits.size()) - 3; at > 0; at -= 3) integerDigits.insert(std::size_t(at), ",");
    return integerDigits;
}

}

std::string byteCountString(std::int64_t bytes, ByteCountStyle style) {
    if (bytes == 0) return "Zero KB";
    const bool negative = bytes < 0;
    // Negating as unsigned also works for the smallest int64, whose magnitude does not fit the
    // signed type.
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(bytes) : std::uint64_t(bytes);
    const std::string sign = negative ? "-" : "";
    const double base = (style == ByteCountStyle::memory || style == ByteCountStyle::binary) ? 1024.0 : 1000.0;
    // With base 1024, sizes from 1000 to 1023 skip this branch and round to "1 KB".
    if (double(magnitude) < base && magnitude < 1000)
        return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");

    static constexpr const char* units[] = { "KB", "MB", "GB", "TB", "PB", "EB" };
    static constexpr int fractionDigits[] = { 0, 1, 2, 2, 2, 2 };
    std::size_t unit = 0;
    double value = double(magnitude) / base;
    while (unit + 1 < std::size(units) && value >= base) {
        value /= base;
        ++unit;
    }
    std::string text = fmt::format("{:.{}f}", value, fractionDigits[unit]);
    // Rounding can reach the next unit (999,999 bytes is 1 MB, not 1,000 KB).
    if (unit + 1 < std::size(units) && std::strtod(text.c_str(), nullptr) >= base) {
        value /= base;
        ++unit;
        text = fmt::format("{:.{}f}", value, fractionDigits[unit]);
    }
    // Zeros are stripped just after a decimal point, so "2.50" becomes "2.5" while "100" stays
    // whole.
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // Searched again because the stripping may have removed the point.
    const auto dot = text.find('.');
    const std::string whole = groupedThousands(text.substr(0, dot));
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot);
    return sign + whole + fraction + " " + units[unit];
}

std::string formatDate(Date date, DateStyle dateStyle, DateStyle timeStyle, std::string_view locale,
                       std::string_view timeZone) {
    return text::DateFormatter::withStyles(dateStyle, timeStyle, locale, timeZone).string(date);
}

}
