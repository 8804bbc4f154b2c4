#include "Tarnwick/Xcode/BuildLogScanner.hpp"

#include <algorithm>
#include <charconv>

#include "Foundation/Text.hpp"
#include "TarnwickKit/KitText.hpp"

namespace tarnwick {

namespace {
constexpr std::string_view logErrorMarker = ": error: ";
constexpr std::string_view logWarningMarker = ": warning: ";

bool isLogDigit(char c) { return c >= '0' && c <= '9'; }
bool isLogLineBreak(char c) { return c == '\n' || c == '\r'; }
bool isTokenTypeByte(char c) {
    return c == '"' || c == '#' || c == '(' || c == '^' || c == '%' || c == '@' || c == '*';
}

// The bytes up to their first line break, as text with every invalid sequence replaced.
std::string decodedFirstLine(std::string_view bytes) {
    const auto cut = std::find_if(bytes.begin(), bytes.end(), isLogLineBreak);
    return kit_text::utf8(kit_text::scalars(bytes.substr(0, std::size_t(cut - bytes.begin()))));
}
}

void BuildLogScanner::append(std::string_view chunk) {
    if (chunk.empty()) return;
    m_buffer.append(chunk);
    scan(false);
    if (m_buffer.size() > trimAbove) {
        const std::size_t dropped = m_buffer.size() - keptByTrim;
        m_buffer.erase(0, dropped);
        m_scanOffset = m_scanOffset > dropped ? m_scanOffset - dropped : 0;
    }
}

BuildLogInspection BuildLogScanner::finish() {
    scan(true);
    BuildLogInspection result;
    result.diagnostics = m_errors;
    result.diagnostics.insert(result.diagnostics.end(), m_warnings.begin(), m_warnings.end());
    if (result.diagnostics.size() > std::size_t(BuildDiagnostic::maximumCount))
        result.diagnostics.resize(std::size_t(BuildDiagnostic::maximumCount));
    result.succeeded = m_errors.empty();
    result.errorCount = m_errorCount;
    result.warningCount = m_warningCount;
    return result;
}

void BuildLogScanner::scan(bool atEnd) {
    while (m_scanOffset < m_buffer.size()) {
        const std::size_t error = m_buffer.find(logErrorMarker, m_scanOffset);
        const std::size_t warning = m_buffer.find(logWarningMarker, m_scanOffset);
        if (error == std::string::npos && warning == std::string::npos) return;
        const bool isError = error <= warning;
        const std::size_t start = isError ? error : warning;
        const std::size_t end = start + (isError ? logErrorMarker.size() : logWarningMarker.size());
        auto extracted = extractText(start, end, atEnd);
        if (!extracted) return;
        record(extracted->text, isError);
        m_scanOffset = std::max(end, extracted->end);
    }
}

std::optional<BuildLogScanner::Extracted> BuildLogScanner::extractText(std::size_t s, std::size_t e, bool atEnd) const {
    const std::size_t w = s > lookBack ? s - lookBack : 0;
    const std::string_view window = std::string_view(m_buffer).substr(w, s - w);
    const std::size_t quoteInWindow = window.rfind('"');
    if (quoteInWindow == std::string_view::npos) {
        const std::size_t lastBreak = window.find_last_of("\r\n");
        return linePath(lastBreak == std::string_view::npos ? w : w + lastBreak + 1, e, atEnd);
    }
    const std::size_t q = w + quoteInWindow;
    std::size_t runStart = q;
    while (runStart > w && isLogDigit(m_buffer[runStart - 1])) --runStart;
    if (runStart == q) return linePath(q + 1, e, atEnd);

    bool needMore = false;
    std::optional<std::size_t> tokenEnd;
    for (std::size_t c = runStart; c < q; ++c) {
        std::int64_t n = 0;
        const auto parsed = std::from_chars(m_buffer.data() + c, m_buffer.data() + q, n);
        if (parsed.ec != std::errc() || parsed.ptr != m_buffer.data() + q) continue;
        if (n < 1 || n > longestToken) continue;
        const std::size_t t = q + 1 + std::size_t(n);
        if (t < e) continue;
        // A token that cannot be whole in the buffer before trimming would drop its marker: its marker is
        // read as a line instead, so no error is lost.
        if (!atEnd && t > m_buffer.size() && t > trimAbove) continue;
        const Boundary boundary = checkTokenBoundary(t, atEnd);
        if (boundary == Boundary::boundary) {
            tokenEnd = t;
            break;
        }
        if (boundary == Boundary::needMoreInput) needMore = true;
    }
    if (tokenEnd) {
        std::size_t t = *tokenEnd;
        if (m_buffer.size() < t) {
            if (!atEnd) return std::nullopt;
            t = m_buffer.size();
        }
        return Extracted { decodedFirstLine(std::string_view(m_buffer).substr(q + 1, t - (q + 1))), t };
    }
    if (needMore) return std::nullopt;
    return linePath(q + 1, e, atEnd);
}

std::optional<BuildLogScanner::Extracted> BuildLogScanner::linePath(std::size_t lineStart, std::size_t e, bool atEnd) const {
    std::size_t lineEnd = m_buffer.find_first_of("\r\n", e);
    if (lineEnd == std::string::npos) {
        if (!atEnd && m_buffer.size() - e < earlyLineAfter) return std::nullopt;
        lineEnd = std::min(e + longestLine, m_buffer.size());
    }
    return Extracted { decodedFirstLine(std::string_view(m_buffer).substr(lineStart, lineEnd - lineStart)), lineEnd };
}

BuildLogScanner::Boundary BuildLogScanner::checkTokenBoundary(std::size_t p, bool atEnd) const {
    if (p >= m_buffer.size()) return atEnd ? Boundary::boundary : Boundary::needMoreInput;
    if (m_buffer[p] == '-') return Boundary::boundary;
    if (!isLogDigit(m_buffer[p])) return Boundary::notBoundary;
    while (p < m_buffer.size() && isLogDigit(m_buffer[p])) ++p;
    if (p == m_buffer.size()) return atEnd ? Boundary::boundary : Boundary::needMoreInput;
    return isTokenTypeByte(m_buffer[p]) ? Boundary::boundary : Boundary::notBoundary;
}

void BuildLogScanner::record(const std::string& text, bool isErrorMarker) {
    auto diagnostic = parseBuildDiagnostic(text);
    if (!diagnostic) {
        if (!isErrorMarker) return;
        const std::size_t at = text.find(logErrorMarker);
        std::string message =
            text::trimmingWhitespaceAndNewlines(at == std::string::npos ? std::string_view(text) : std::string_view(text).substr(at + logErrorMarker.size()));
        if (message.empty()) message = "Build error";
        diagnostic = BuildDiagnostic(std::nullopt, std::nullopt, std::nullopt, message, true);
    }
    if (!m_seenIDs.insert(diagnostic->id()).second) return;
    auto& kept = diagnostic->isError ? m_errors : m_warnings;
    (diagnostic->isError ? m_errorCount : m_warningCount) += 1;
    if (kept.size() < keptPerKind) kept.push_back(std::move(*diagnostic));
}

}
