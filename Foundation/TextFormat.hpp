#pragma once
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "Foundation/Date.hpp"

namespace tarnwick {

namespace detail {

enum class PrintfArgKind { integer, floating, text };

template <class T> consteval PrintfArgKind printfArgKind() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_integral_v<U>) return PrintfArgKind::integer;
    else if constexpr (std::is_floating_point_v<U>) return PrintfArgKind::floating;
    else {
        static_assert(std::is_convertible_v<const U&, std::string_view>, "printf-style argument of unsupported type");
        return PrintfArgKind::text;
    }
}

// Fails the compilation (a throw in a constant evaluation) when `format` is not a valid printf-style format
// whose conversions take exactly `kinds`, in order.
consteval void checkPrintfFormat(std::string_view format, std::initializer_list<PrintfArgKind> kinds) {
    auto kind = kinds.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (++i == format.size()) throw "printf-style format ends inside a conversion";
        if (format[i] == '%') continue;
        while (i < format.size() && std::string_view("-+ 0#").find(format[i]) != std::string_view::npos) ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        }
        while (i < format.size() && std::string_view("hlqjzt").find(format[i]) != std::string_view::npos) ++i;
        if (i == format.size()) throw "printf-style format ends inside a conversion";
        PrintfArgKind wanted {};
        if (std::string_view("diouxXc").find(format[i]) != std::string_view::npos) wanted = PrintfArgKind::integer;
        else if (std::string_view("fFeEgGaA").find(format[i]) != std::string_view::npos) wanted = PrintfArgKind::floating;
        else if (format[i] == 's' || format[i] == '@') wanted = PrintfArgKind::text;
        else throw "unsupported printf-style conversion";
        if (kind == kinds.end()) throw "printf-style format has more conversions than arguments";
        if (*kind++ != wanted) throw "printf-style argument does not fit its conversion";
    }
    if (kind != kinds.end()) throw "printf-style format has fewer conversions than arguments";
}

using PrintfArg = std::variant<std::int64_t, std::uint64_t, double, std::string_view>;

template <class T> PrintfArg printfArg(const T& v) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) return std::int64_t(v ? 1 : 0);
    else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) return std::int64_t(v);
    else if constexpr (std::is_integral_v<U>) return std::uint64_t(v);
    else if constexpr (std::is_floating_point_v<U>) return double(v);
    else return std::string_view(v);
}

std::string formatPrintf(std::string_view format, const std::vector<PrintfArg>& args);

}

// A printf-style format written in the code ("%ld", "%.1f", "%d:%02d", "#%02X%02X%02X"). It is checked at
// compile time against the argument types, so a format can never come from outside input. "%@" formats text
// like "%s"; length modifiers are accepted and ignored because every argument keeps its own width.
template <class... Args> class PrintfFormat {
public:
    template <class S>
        requires std::convertible_to<const S&, std::string_view>
    consteval PrintfFormat(const S& text) : m_text(text) {
        tarnwick::detail::checkPrintfFormat(m_text, { tarnwick::detail::printfArgKind<Args>()... });
    }
    std::string_view text() const { return m_text; }

private:
    std::string_view m_text;
};

template <class... Args>
std::string formatted(PrintfFormat<std::type_identity_t<Args>...> format, const Args&... args) {
    return tarnwick::detail::formatPrintf(format.text(), { tarnwick::detail::printfArg(args)... });
}

// The shortest text that reads back as the same double, with ".0" on whole numbers and exponents outside
// 1e-4 ..< 1e16 ("1.0", "0.1", "1e-05", "1e+16", "inf", "nan"), as the platform describes a Double.
std::string doubleDescription(double value);
// The same for a Float: the shortest text that reads back as the same Float (0.1f is "0.1").
std::string floatDescription(float value);

// Rounds to the nearest whole number, halves away from zero (2.5 → 3, -2.5 → -3).
double roundHalfAwayFromZero(double value);

// Byte counts as the platform's byte-count formatter writes them in English: "Zero KB", "1 byte", "999 bytes",
// "1 KB", "1.5 MB", "1.23 GB". KB shows no fraction digits, MB one and GB and above two, trailing zeros dropped.
enum class ByteCountStyle {
    file,     // multiples of 1000
    memory,   // multiples of 1024
    decimal,  // multiples of 1000
    binary,   // multiples of 1024
};
std::string byteCountString(std::int64_t bytes, ByteCountStyle style);

// Date and time styles of a locale. An empty locale means the current one, an empty time zone the current one.
// Texts are the locale data's own: English times put U+202F (narrow no-break space) before "AM"/"PM".
enum class DateStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };
std::string formatDate(Date date, DateStyle dateStyle, DateStyle timeStyle, std::string_view locale = {},
                       std::string_view timeZone = {});

}
