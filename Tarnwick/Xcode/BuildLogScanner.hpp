#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TarnwickKit/BuildDiagnostic.hpp"

namespace tarnwick {

// What one build's activity log says: whether it failed, how many distinct errors and warnings it had, and the
// first few of them.
struct BuildLogInspection {
    bool succeeded { true };
    // The errors kept, then the warnings kept, at most BuildDiagnostic::maximumCount.
    std::vector<BuildDiagnostic> diagnostics;
    std::int64_t errorCount { 0 };
    std::int64_t warningCount { 0 };

    static BuildLogInspection emptySuccess() { return {}; }
    static BuildLogInspection emptyFailure() { return { false, {}, 0, 0 }; }
    bool operator==(const BuildLogInspection&) const = default;
};

// Finds compiler errors and warnings in a decompressed activity log that arrives in chunks of any size. Only a
// bounded tail of the log stays in memory; text is decoded only around a found marker. One reader owns it.
class BuildLogScanner {
public:
    static constexpr std::size_t lookBack = 4096;
    static constexpr std::int64_t longestToken = 3'999'999;
    static constexpr std::size_t longestLine = 2048;
    static constexpr std::size_t earlyLineAfter = 2049;
    static constexpr std::size_t trimAbove = 131'072;
    static constexpr std::size_t keptByTrim = 65'536;
    static constexpr std::size_t keptPerKind = 32;

    void append(std::string_view chunk);
    // Scans the rest as the end of the input; called once, after the last chunk.
    BuildLogInspection finish();

    std::size_t bufferedBytes() const { return m_buffer.size(); }

private:
    enum class Boundary { boundary, notBoundary, needMoreInput };
    struct Extracted {
        std::string text;
        std::size_t end { 0 };
    };
    void scan(bool atEnd);
    std::optional<Extracted> extractText(std::size_t markerStart, std::size_t markerEnd, bool atEnd) const;
    std::optional<Extracted> linePath(std::size_t lineStart, std::size_t markerEnd, bool atEnd) const;
    Boundary checkTokenBoundary(std::size_t at, bool atEnd) const;
    void record(const std::string& text, bool isErrorMarker);

    std::string m_buffer;
    std::size_t m_scanOffset { 0 };
    std::vector<BuildDiagnostic> m_errors;
    std::vector<BuildDiagnostic> m_warnings;
    std::set<std::string> m_seenIDs;
    std::int64_t m_errorCount { 0 };
    std::int64_t m_warningCount { 0 };
};

}
