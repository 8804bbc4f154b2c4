#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Json.hpp"

namespace tarnwick {

// One compiler error or warning as the island and the companion show it.
struct BuildDiagnostic {
    static constexpr int maximumCount = 4;
    static constexpr std::size_t maximumMessageLength = 160;  // user-perceived characters

    std::optional<std::string> file;  // the file's name, without its folders
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> column;
    std::string message;
    bool isError { false };

    BuildDiagnostic() = default;
    // Cuts the message to its first `maximumMessageLength` characters.
    BuildDiagnostic(std::optional<std::string> file, std::optional<std::int64_t> line,
                    std::optional<std::int64_t> column, std::string_view message, bool isError);

    // "View.m#12#5#x"; absent parts as the empty file and 0.
    std::string id() const;
    // "View.m:12"; absent without a file.
    std::optional<std::string> location() const;
    // "View.m:12 · message", or the message alone without a file.
    std::string summary() const;

    // Decoding keeps the message as it is, without the length cut.
    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("file", s.file);
        f("line", s.line);
        f("column", s.column);
        f("message", s.message);
        f("isError", s.isError);
    }
    bool operator==(const BuildDiagnostic&) const = default;
};

// One line of compiler output such as "/src/View.m:12:5: error: cannot find 'foo' in scope".
std::optional<BuildDiagnostic> parseBuildDiagnostic(std::string_view line);

}

template <> struct std::hash<tarnwick::BuildDiagnostic> {
    std::size_t operator()(const tarnwick::BuildDiagnostic& d) const noexcept;
};
