/*
 * Reads one line of compiler output into a BuildDiagnostic and formats a diagnostic for display.
 * parseBuildDiagnostic splits the text at a marker, takes the message from the right of it, and
 * works backwards through the left side to get column, line and file name. The result goes through
 * the constructor that cuts the message, so id() and summary() of a parsed diagnostic use the cut
 * text.
 */
#include "TarnwickKit/BuildDiagnostic.hpp"

#include <charconv>
#include <vector>

#include "Foundation/Text.hpp"
#include "TarnwickKit/KitText.hpp"
#include "TarnwickKit/RecordHash.hpp"

namespace tarnwick {

BuildDiagnostic::BuildDiagnostic(std::optional<std::string> file, std::optional<std::int64_t> line,
                                 std::optional<std::int64_t> column, std::string_view message, bool isError)
    : file(std::move(file)), line(line), column(column), message(text::graphemePrefix(message, maximumMessageLength)),
      isError(isError) {}

std::string BuildDiagnostic::id() const {
    return file.value_or("") + "#" + std::to_string(line.value_or(0)) + "#" + std::to_string(column.value_or(0)) + "#"
        + message;
}

std::optional<std::string> BuildDiagnostic::location() const {
    if (!file || file->empty()) return std::nullopt;
    if (!line) return *file;
    return *file + ":" + std::to_string(*line);
}

std::string BuildDiagnostic::summary() const {
    if (!file || file->empty()) return message;
    // location() holds a value here, because it returns nothing under the same file test that was
    // just passed.
    return *location() + " · " + message;
}

namespace {
// An optional sign, then digits only, within the signed 64-bit range.
std::optional<std::int64_t> decimalInteger(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (start == s.size()) return std::nullopt;
    for (std::size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    std::int64_t v = 0;
    // std::from_chars accepts a leading minus but not a plus, so a plus is stepped over while a
    // minus stays in.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(begin, s.data() + s.size(), v);
    // A number outside the 64-bit range ends here with an error code and counts as no number, so
    // the caller leaves it in the path.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}
}

std::optional<BuildDiagnostic> parseBuildDiagnostic(std::string_view rawLine) {
    static constexpr std::string_view errorMarker = ": error: ";
    static constexpr std::string_view warningMarker = ": warning: ";
    // Compiler output may hold bytes that are not UTF-8 (a file's name): they become U+FFFD, so a diagnostic
    // is always text that the link and the island can carry.
    const std::string text = text::trimmingWhitespaceAndNewlines(kit_text::utf8(kit_text::scalars(rawLine)));
    bool isError = true;
    // The error marker is sought first in the whole text, so a line that holds both markers is
    // split at the error marker and counts as an error.
    std::size_t at = text.find(errorMarker);
    std::size_t markerLength = errorMarker.size();
    if (at == std::string::npos) {
        isError = false;
        at = text.find(warningMarker);
        markerLength = warningMarker.size();
    }
    if (at == std::string::npos) return std::nullopt;
    const std::string message = kit_text::trimmingSpacesAndTabs(std::string_view(text).substr(at + markerLength));
    if (message.empty()) return std::nullopt;

    std::string location = text.substr(0, at);
    std::vector<std::int64_t> numbers;
    // Numbers are peeled off the right end and put in front of those already found.
    // "/src/View.m:12:5" gives 5, then 12, so the list is {12, 5} and "/src/View.m" remains. A
    // single number is therefore the line, with no column.
    while (numbers.size() < 2) {
        const std::size_t colon = location.rfind(':');
        if (colon == std::string::npos) break;
        const auto n = decimalInteger(std::string_view(location).substr(colon + 1));
        if (!n) break;
        numbers.insert(numbers.begin(), *n);
        location.erase(colon);
    }
    std::optional<std::int64_t> line, column;
    if (!numbers.empty()) line = numbers[0];
    if (numbers.size() == 2) column = numbers[1];

    std::optional<std::string> file;
    std::size_t end = location.size();
    while (end > 0 && location[end - 1] == '/') --end;
    // Trailing slashes are left out by `end`. An empty location, or one of slashes alone, gives no
    // file.
    if (end > 0) {
        const std::size_t slash = location.rfind('/', end - 1);
        file = location.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1));
    }
    return BuildDiagnostic(file, line, column, message, isError);
}

}

std::size_t std::hash<tarnwick::BuildDiagnostic>::operator()(const tarnwick::BuildDiagnostic& d) const noexcept {
    return tarnwick::record_hash::of(d);
}
