/*
 * Feeds hand-written build logs to the scanner and compares the inspection that comes out. Many
 * checks go through scanLog, which can cut one log into small pieces, so that a marker, a length
 * prefix or a line may be split without changing the result. Expected diagnostics come from small
 * helpers and carry the last component of a file's path, not the full path. The other checks drive
 * a scanner by hand, to look at it between two appends or to control how a line arrives.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Xcode/BuildLogScanner.hpp"

namespace tarnwick {
namespace {

// The log fed in pieces of `chunk` bytes (0: at once).
BuildLogInspection scanLog(std::string_view log, std::size_t chunk = 0) {
    BuildLogScanner scanner;
    if (chunk == 0) scanner.append(log);
    // The test on `chunk` comes first because a step of 0 would never move `at`. substr shortens
    // the last piece: 10 bytes in chunks of 7 arrive as 7 and 3.
    for (std::size_t at = 0; chunk && at < log.size(); at += chunk) scanner.append(log.substr(at, chunk));
    return scanner.finish();
}

// Writes the size in bytes, a quote and the text, so abc becomes 3"abc. What follows is left to
// the caller, because the boundary after a token decides whether its length is believed.
std::string token(std::string_view text) { return std::to_string(text.size()) + "\"" + std::string(text); }

BuildDiagnostic located(std::string file, std::int64_t line, std::int64_t column, std::string message, bool isError) {
    return BuildDiagnostic(std::move(file), line, column, message, isError);
}
BuildDiagnostic unlocated(std::string message) { return BuildDiagnostic(std::nullopt, std::nullopt, std::nullopt, message, true); }

TEST(BuildLogScanning, TextsAroundMarkersBecomeDiagnostics) {
    struct Case {
        const char* name;
        std::string log;
        std::vector<BuildDiagnostic> diagnostics;
    };
    // The third case announces 3 bytes, which cover "/s/" and end before the marker. The fourth
    // announces 40, which end inside the word "this"; no boundary follows there, so the text runs
    // on to the line break. Expected lists hold errors before warnings: g.c comes first although
    // its line follows that of f.c.
    const std::vector<Case> cases {
        { "a string token ended by the next token", token("/src/a.m:3:4: error: use of undeclared x") + "12#",
          { located("a.m", 3, 4, "use of undeclared x", true) } },
        { "a token ended by a dash, then one ended by the input",
          "9\"x" + token("/s/b.m:1:2: error: one") + "-" + token("/s/c.m:5:6: warning: two"),
          { located("b.m", 1, 2, "one", true), located("c.m", 5, 6, "two", false) } },
        { "a token that ends before its marker is read as a line from its quote",
          "3\"/s/d.m:7:8: error: short\n", { located("d.m", 7, 8, "short", true) } },
        { "a token not followed by a boundary is read as a line", "40\"/s/e.m:1:1: error: no boundary after this!!x\nnext",
          { located("e.m", 1, 1, "no boundary after this!!x", true) } },
        { "plain lines, the last one without a line break",
          "noise\r\n/p/f.c:10:2: warning: unused\n/p/g.c:4:1: error: bad", { located("g.c", 4, 1, "bad", true), located("f.c", 10, 2, "unused", false) } },
        { "a line ending with the error marker", "ld: something: error: \n", { unlocated("Build error") } },
        { "an error without a location keeps the text after its marker", "  : error:   linker failed  \n",
          { unlocated("linker failed") } },
        { "a warning marker whose message is empty is dropped", "/a/h.c:1:1: warning: \n", {} },
        { "a warning-marker text that holds an error marker counts as an error",
          "/a/i.c:2:2: error: real: warning: also\n", { located("i.c", 2, 2, "real: warning: also", true) } },
        { "invalid UTF-8 becomes replacement characters", "/a/j.c:1:1: error: bad \xff byte\n",
          { located("j.c", 1, 1, "bad \xEF\xBF\xBD byte", true) } },
    };
    for (const auto& c : cases) {
        // Each log is read whole, byte by byte and in sevens. Single bytes put a break inside
        // every marker and every length prefix.
        for (std::size_t chunk : { std::size_t(0), std::size_t(1), std::size_t(7) }) {
            const auto result = scanLog(c.log, chunk);
            EXPECT_EQ(result.diagnostics, c.diagnostics) << c.name << ", chunks of " << chunk;
        }
    }
}

TEST(BuildLogScanning, CountsDistinctDiagnosticsAndReportsErrorsFirst) {
    std::string repeated;
    // Equal diagnostics count once, so four copies give an error count of 1. A different line
    // number is enough to make a new one, as in the forty below.
    for (int i = 0; i < 4; ++i) repeated += "/s/a.m:1:1: error: same\n";
    auto result = scanLog(repeated, 5);
    EXPECT_EQ(result.errorCount, 1);
    EXPECT_EQ(result.diagnostics.size(), 1u);
    EXPECT_FALSE(result.succeeded);

    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "/s/a.m:" + std::to_string(i + 1) + ":1: error: e\n";
    result = scanLog(forty);
    EXPECT_EQ(result.errorCount, 40);
    ASSERT_EQ(result.diagnostics.size(), 4u);
    EXPECT_EQ(result.diagnostics[3].line, 4);

    std::string mixed;
    for (int i = 0; i < 5; ++i) mixed += "/s/w.m:" + std::to_string(i + 1) + ":1: warning: w\n";
    // The errors come last in the log yet take the first two of the four places. The two earliest
    // warnings fill the rest, and the warning count still covers all five.
    mixed += "/s/e.m:1:1: error: first\n/s/e.m:2:1: error: second\n";
    result = scanLog(mixed, 3);
    EXPECT_EQ(result.diagnostics,
              (std::vector { located("e.m", 1, 1, "first", true), located("e.m", 2, 1, "second", true),
                             located("w.m", 1, 1, "w", false), located("w.m", 2, 1, "w", false) }));
    EXPECT_EQ(result.warningCount, 5);

    result = scanLog("/s/w.m:1:1: warning: only\n");
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_EQ(scanLog(""), BuildLogInspection::emptySuccess());
}

TEST(BuildLogScanning, AnUnendedLineIsTakenEarlyOnlyPastItsLimit) {
    const std::string head = "/s/long.c:1:1: error: ";
    BuildLogScanner waiting;
    waiting.append(head + std::string(2048, 'x'));
    waiting.append("tail");  // 2,052 bytes now follow: taken, cut at 2,048
    BuildLogScanner early;
    early.append(head + std::string(2049, 'y'));
    const auto cut = early.finish();
    ASSERT_EQ(cut.diagnostics.size(), 1u);
    // A stored message is cut to 160 bytes, well below the 2,048 at which the line itself is cut.
    EXPECT_EQ(cut.diagnostics[0].message, std::string(160, 'y'));

    // Fewer than 2,049 bytes after the marker wait; the text that arrives later still belongs to the line.
    BuildLogScanner pending;
    pending.append(head + "abc");
    pending.append("def\n");
    EXPECT_EQ(pending.finish().diagnostics.at(0).message, "abcdef");
}

TEST(BuildLogScanning, TrimmingKeepsTheBufferBoundedAndNoErrorIsLost) {
    BuildLogScanner scanner;
    const std::string filler(10'000, '.');
    for (int i = 0; i < 100; ++i) {
        scanner.append(filler);
        // Checked after each append, so the bound holds between calls and not just at the end,
        // when 1,000,000 bytes have gone through.
        EXPECT_LE(scanner.bufferedBytes(), BuildLogScanner::trimAbove);
    }
    // The filler has no line break, so this error ends one very long line of dots.
    scanner.append("/s/late.c:9:9: error: after trimming\n");
    EXPECT_EQ(scanner.finish().errorCount, 1);

    // The only error of the build sits in a string token longer than the buffer keeps: it is still found.
    const std::string body = "/s/big.c:2:3: error: inside a long token\n" + std::string(300'000, 'z');
    // The announced length is 300,041: 41 bytes up to and including the line break, then the
    // filler. The message has to end at that line break although the token goes on.
    const std::string log = std::to_string(body.size()) + "\"" + body + "5#";
    for (std::size_t chunk : { std::size_t(4096), std::size_t(65'536) }) {
        const auto result = scanLog(log, chunk);
        EXPECT_FALSE(result.succeeded) << "chunks of " << chunk;
        EXPECT_EQ(result.diagnostics, (std::vector { located("big.c", 2, 3, "inside a long token", true) }));
    }
    // A short token is still waited for across chunks and read whole.
    EXPECT_EQ(scanLog(token("/s/a.m:3:4: error: split token") + "7#", 4).diagnostics,
              (std::vector { located("a.m", 3, 4, "split token", true) }));
}

}
}
