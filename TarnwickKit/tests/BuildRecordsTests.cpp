#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "TarnwickKit/BuildActivityState.hpp"

using namespace tarnwick;

namespace {
using A = XcodeSchemeAction;
using S = BuildStatus;

std::string json(const BuildStatus& s) { return encodeJson(s).value(); }
Result<BuildStatus, DecodingError> status(const std::string& text) { return decodeJson<BuildStatus>(text); }

BuildActivityState stateWith(BuildStatus status) {
    BuildActivityState s;
    s.status = std::move(status);
    return s;
}
}

TEST(BuildStatus, PresentsEachCaseWithItsSymbolTitlesAndSemantic) {
    const struct { BuildStatus status; const char* symbol; const char* shortTitle; const char* title; S::Semantic semantic; } cases[] = {
        { S::Dispatched { A::stop }, "hourglass", "Stop", "Stop starting…", S::Semantic::working },
        { S::Running { A::test }, "testtube.2", "Testing", "Testing…", S::Semantic::working },
        { S::Running { A::run }, "hammer.fill", "Building", "Building…", S::Semantic::working },
        { S::Succeeded { A::run }, "checkmark.circle.fill", "Launched", "Launched", S::Semantic::success },
        { S::Succeeded { A::test }, "checkmark.circle.fill", "Passed", "Tests Passed", S::Semantic::success },
        { S::Succeeded { A::stop }, "checkmark.circle.fill", "Built", "Build Succeeded", S::Semantic::success },
        { S::Failed { A::test, "x" }, "xmark.octagon.fill", "Failed", "Tests Failed", S::Semantic::failure },
        { S::Failed { A::run, "x" }, "xmark.octagon.fill", "Failed", "Build Failed", S::Semantic::failure },
        { S::Cancelled { A::run }, "stop.circle.fill", "Stopped", "Run Cancelled", S::Semantic::neutral },
        { S::DispatchError { "no" }, "exclamationmark.triangle.fill", "Error", "Couldn’t reach Xcode", S::Semantic::failure },
        { S::Archiving {}, "archivebox.fill", "Archiving", "Archiving…", S::Semantic::working },
        { S::Uploading {}, "icloud.and.arrow.up.fill", "Uploading", "Uploading to App Store…", S::Semantic::working },
        { S::Uploaded {}, "checkmark.icloud.fill", "Uploaded", "Uploaded to App Store Connect", S::Semantic::success },
        { S::UploadFailed {}, "xmark.icloud.fill", "Failed", "Upload Failed", S::Semantic::failure },
        { S::Processing {}, "clock.arrow.2.circlepath", "Processing", "Processing on App Store Connect…", S::Semantic::working },
        { S::ReadyToTest {}, "checkmark.seal.fill", "Ready", "Ready to Test", S::Semantic::success },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(json(c.status));
        EXPECT_EQ(c.status.symbolName(), c.symbol);
        EXPECT_EQ(c.status.shortTitle(), c.shortTitle);
        EXPECT_EQ(c.status.title(), c.title);
        EXPECT_EQ(c.status.semantic(), c.semantic);
    }
    EXPECT_EQ(BuildStatus(S::Failed { A::run, "x" }).detail(), "x");
    EXPECT_EQ(BuildStatus(S::Failed { A::run, std::nullopt }).detail(), std::nullopt);
    EXPECT_EQ(BuildStatus(S::UploadFailed {}).detail(), std::nullopt);
    EXPECT_EQ(BuildStatus(S::DispatchError { "" }).detail(), "");
    EXPECT_EQ(BuildStatus(S::Succeeded { A::build }).detail(), std::nullopt);
    EXPECT_TRUE(BuildStatus(S::Processing {}).isInProgress());
    EXPECT_FALSE(BuildStatus(S::Uploaded {}).isInProgress());
}

TEST(BuildStatus, WritesAndReadsTheSingleCaseEnvelope) {
    const struct { BuildStatus status; const char* text; } cases[] = {
        { S::Running { A::test }, R"({"running":{"_0":"test"}})" },
        { S::Failed { A::build, std::nullopt }, R"({"failed":{"_0":"build"}})" },
        { S::Failed { A::build, "a/b" }, R"({"failed":{"_0":"build","message":"a\/b"}})" },
        { S::DispatchError { "x" }, R"({"dispatchError":{"_0":"x"}})" },
        { S::UploadFailed {}, R"({"uploadFailed":{}})" },
        { S::ReadyToTest {}, R"({"readyToTest":{}})" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json(c.status), c.text);
        EXPECT_EQ(status(c.text).value(), c.status) << c.text;
    }
    EXPECT_EQ(status(R"({"archiving":{"unrelated":1},"other":true})").value(), BuildStatus(S::Archiving {}));
    EXPECT_EQ(status(R"({"failed":{"_0":"run","message":null}})").value(), BuildStatus(S::Failed { A::run, std::nullopt }));
}

TEST(BuildStatus, RefusesMalformedEnvelopes) {
    using K = DecodingError::Kind;
    const struct { const char* text; K kind; const char* debug; } cases[] = {
        { "{}", K::typeMismatch, "Invalid number of keys found, expected one." },
        { R"({"running":{"_0":"run"},"succeeded":{"_0":"run"}})", K::typeMismatch, "Invalid number of keys found, expected one." },
        { R"({"Running":{"_0":"run"}})", K::typeMismatch, "Invalid number of keys found, expected one." },
        { R"({"running":{"_0":"Run"}})", K::dataCorrupted, "Cannot initialize XcodeSchemeAction from invalid String value Run" },
        { R"({"running":{"_0":1}})", K::typeMismatch, "Expected to decode String but found number instead." },
        { R"({"dispatchError":{}})", K::keyNotFound, R"(No value associated with key CodingKeys(stringValue: "_0", intValue: nil) ("_0").)" },
        { R"({"dispatchError":{"_0":null}})", K::valueNotFound, "Expected String value but found null instead." },
        { R"({"archiving":null})", K::valueNotFound, "Cannot get keyed decoding container -- found null value instead" },
        { R"({"archiving":"x"})", K::typeMismatch, "Expected to decode Dictionary<String, Any> but found a string instead." },
    };
    for (const auto& c : cases) {
        const auto r = status(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
        EXPECT_EQ(r.error().debugDescription, c.debug) << c.text;
    }
}

TEST(BuildStatus, EqualStatusesHashEqually) {
    const std::hash<BuildStatus> h;
    EXPECT_EQ(h(S::Failed { A::run, "m" }), h(S::Failed { A::run, "m" }));
    EXPECT_NE(BuildStatus(S::Failed { A::run, "m" }), BuildStatus(S::Failed { A::run, std::nullopt }));
    EXPECT_NE(BuildStatus(S::Running { A::run }), BuildStatus(S::Succeeded { A::run }));
}

// Each variant differs from the base in one field: unequal, and hashed apart; an equal copy hashes alike.
TEST(BuildActivityState, HashCoversEveryFieldOfEquality) {
    BuildActivityState base = stateWith(S::Failed { A::build, "m" });
    base.buildID = "b";
    base.title = "App";
    base.staleAtEpoch = 10;
    base.startedAtEpoch = 5;
    base.estimatedDuration = 60;
    base.tasksCompleted = 1;
    base.tasksTotal = 4;
    base.diagnostics = std::vector { BuildDiagnostic("a.m", 1, 2, "x", true) };
    base.errorCount = 1;
    base.warningCount = 0;
    using Change = void (*)(BuildActivityState&);
    const Change changes[] = {
        [](BuildActivityState& s) { s.status = S::Failed { A::build, "n" }; },
        [](BuildActivityState& s) { s.buildID.reset(); },
        [](BuildActivityState& s) { s.title = "Other"; },
        [](BuildActivityState& s) { s.staleAtEpoch = 11; },
        [](BuildActivityState& s) { s.startedAtEpoch = 6; },
        [](BuildActivityState& s) { s.estimatedDuration = 61; },
        [](BuildActivityState& s) { s.tasksCompleted = 2; },
        [](BuildActivityState& s) { s.tasksTotal = 5; },
        [](BuildActivityState& s) { s.diagnostics->front().column = 3; },
        [](BuildActivityState& s) { s.diagnostics->front().isError = false; },
        [](BuildActivityState& s) { s.diagnostics->front().file.reset(); },
        [](BuildActivityState& s) { s.diagnostics->push_back(s.diagnostics->front()); },
        [](BuildActivityState& s) { s.diagnostics = std::vector<BuildDiagnostic> {}; },
        [](BuildActivityState& s) { s.errorCount = 2; },
        [](BuildActivityState& s) { s.warningCount.reset(); },
    };
    const std::hash<BuildActivityState> hash;
    EXPECT_EQ(hash(BuildActivityState(base)), hash(base));
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        BuildActivityState changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << i;
        EXPECT_NE(hash(changed), hash(base)) << i;
    }
    // Absent and present-but-zero are different states and hash apart.
    BuildDiagnostic lineless("a.m", std::nullopt, 2, "x", true), lineZero("a.m", 0, 2, "x", true);
    EXPECT_NE(std::hash<BuildDiagnostic>()(lineless), std::hash<BuildDiagnostic>()(lineZero));
}

TEST(BuildActivityState, StaleDateFollowsExplicitTimeProgressAndEstimate) {
    const Date t = Date::fromTimeIntervalSince1970(1'000'000);
    BuildActivityState running = stateWith(S::Running { A::build });
    running.startedAtEpoch = t.timeIntervalSince1970();
    running.estimatedDuration = 100;
    EXPECT_EQ(running.expectedEnd(), t.addingTimeInterval(125));
    EXPECT_EQ(running.staleDate(t), t.addingTimeInterval(305));
    EXPECT_EQ(running.staleDate(t.addingTimeInterval(400)), t.addingTimeInterval(520));

    running.estimatedDuration = 0;
    EXPECT_EQ(running.expectedEnd(), std::nullopt);
    EXPECT_EQ(running.staleDate(t), t.addingTimeInterval(480));
    running.estimatedDuration = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(running.expectedEnd(), std::nullopt);

    BuildActivityState cancelled = stateWith(S::Cancelled { A::build });
    EXPECT_EQ(cancelled.staleDate(t), t.addingTimeInterval(8));
    cancelled.staleAtEpoch = 5;
    EXPECT_EQ(cancelled.staleDate(t), Date::fromTimeIntervalSince1970(5));
}

TEST(BuildActivityState, DerivesProgressCountsAndPrimaryDetail) {
    BuildActivityState s = stateWith(S::Failed { A::build, "link failed" });
    const auto progress = [&](std::optional<std::int64_t> done, std::optional<std::int64_t> total) {
        s.tasksCompleted = done;
        s.tasksTotal = total;
        return s.taskProgressText();
    };
    EXPECT_EQ(progress(12, 40), "12 / 40");
    EXPECT_EQ(progress(7, 5), "7 / 5");
    EXPECT_EQ(progress(5, 0), std::nullopt);
    EXPECT_EQ(progress(std::nullopt, 5), std::nullopt);

    const auto counts = [&](std::optional<std::int64_t> errors, std::optional<std::int64_t> warnings) {
        s.errorCount = errors;
        s.warningCount = warnings;
        return s.diagnosticCountsText();
    };
    EXPECT_EQ(counts(0, std::nullopt), std::nullopt);
    EXPECT_EQ(counts(1, 2), "1 error, 2 warnings");
    EXPECT_EQ(counts(3, 1), "3 errors, 1 warning");
    EXPECT_EQ(counts(-3, 1), "1 warning");
    EXPECT_EQ(counts(std::nullopt, 2), "2 warnings");

    EXPECT_EQ(s.primaryDetail(), "link failed");
    s.diagnostics = std::vector<BuildDiagnostic> { BuildDiagnostic("a.m", 3, std::nullopt, "w1", false),
                                                   BuildDiagnostic("b.m", 4, 1, "w2", false) };
    EXPECT_EQ(s.primaryDetail(), "a.m:3 · w1");
    s.diagnostics->push_back(BuildDiagnostic(std::nullopt, std::nullopt, std::nullopt, "e", true));
    EXPECT_EQ(s.primaryDetail(), "e");
}

TEST(BuildActivityState, CodesOnlyPresentFieldsAndReadsNullAsAbsent) {
    BuildActivityState s = stateWith(S::Running { A::run });
    EXPECT_EQ(encodeJson(s).value(), R"({"status":{"running":{"_0":"run"}}})");
    s.buildID = "b1";
    s.tasksTotal = 9;
    s.diagnostics = std::vector<BuildDiagnostic> { BuildDiagnostic("View.m", 12, 5, "x", true) };
    EXPECT_EQ(encodeJson(s).value(),
              R"({"status":{"running":{"_0":"run"}},"buildID":"b1","tasksTotal":9,)"
              R"("diagnostics":[{"file":"View.m","line":12,"column":5,"message":"x","isError":true}]})");
    EXPECT_EQ(decodeJson<BuildActivityState>(encodeJson(s).value()).value(), s);

    const auto read = decodeJson<BuildActivityState>(R"({"title":null,"extra":1,"status":{"uploaded":{}}})");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->title, std::nullopt);
    EXPECT_FALSE(decodeJson<BuildActivityState>(R"({"title":"t"})").ok());
    EXPECT_FALSE(decodeJson<BuildActivityState>(R"({"status":{"uploaded":{}},"tasksTotal":"9"})").ok());
}

TEST(BuildDiagnostic, ParsesCompilerLines) {
    struct Expected {
        std::optional<std::string> file;
        std::optional<std::int64_t> line, column;
        std::string message;
        bool isError;
    };
    const struct { std::string line; std::optional<Expected> expected; } cases[] = {
        { "/Users/me/App/Sources/View.m:12:5: error: cannot find 'foo' in scope",
          Expected { "View.m", 12, 5, "cannot find 'foo' in scope", true } },
        { "main.m:3: warning: unused variable 'x'", Expected { "main.m", 3, std::nullopt, "unused variable 'x'", false } },
        { "ld: warning: directory not found", Expected { "ld", std::nullopt, std::nullopt, "directory not found", false } },
        { "x.m:7:8:9: error: m", Expected { "x.m:7", 8, 9, "m", true } },
        { "x.m:12a:3: error: m", Expected { "x.m:12a", 3, std::nullopt, "m", true } },
        { "C:\\src\\x.m:4:2: warning: w", Expected { "C:\\src\\x.m", 4, 2, "w", false } },
        { "a.m:1:2: warning: see a.m:3: error: real", Expected { "a.m:1:2: warning: see a.m", 3, std::nullopt, "real", true } },
        { "  dir/a.m:+4:-2: error: \t spaced \t \n", Expected { "a.m", 4, -2, "spaced", true } },
        { "/: error: m", Expected { std::nullopt, std::nullopt, std::nullopt, "m", true } },
        { "a.m:99999999999999999999: error: m", Expected { "a.m:99999999999999999999", std::nullopt, std::nullopt, "m", true } },
        // Bytes that are not UTF-8 are replaced, so the diagnostic can always be written and read.
        { "/src/V\xD8m.m:1: error: bad \xFF", Expected { "V\uFFFDm.m", 1, std::nullopt, "bad \uFFFD", true } },
        { "error: no such module 'Foo'", std::nullopt },
        { "a.m:1:2: note: see here", std::nullopt },
        { "a.m:1:2: error:", std::nullopt },
        { "a.m:1:2: error:    ", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto d = parseBuildDiagnostic(c.line);
        ASSERT_EQ(d.has_value(), c.expected.has_value());
        if (!d) continue;
        EXPECT_EQ(d->file, c.expected->file);
        EXPECT_EQ(d->line, c.expected->line);
        EXPECT_EQ(d->column, c.expected->column);
        EXPECT_EQ(d->message, c.expected->message);
        EXPECT_EQ(d->isError, c.expected->isError);
    }
}

TEST(BuildDiagnostic, CutsMessagesToOneHundredSixtyCharacters) {
    EXPECT_EQ(parseBuildDiagnostic("a.m:1: error: " + std::string(200, 'x'))->message, std::string(160, 'x'));
    std::string emoji;
    for (int i = 0; i < 170; ++i) emoji += "👩‍💻";
    const auto d = BuildDiagnostic(std::nullopt, std::nullopt, std::nullopt, emoji, true);
    EXPECT_EQ(d.message.size(), 160 * std::string("👩‍💻").size());
    const auto decoded = decodeJson<BuildDiagnostic>(R"({"message":")" + std::string(200, 'y') + R"(","isError":false})");
    EXPECT_EQ(decoded->message.size(), 200u);
}

TEST(BuildDiagnostic, NamesItsIdentityLocationAndSummary) {
    const BuildDiagnostic full("View.m", 12, 5, "x", true);
    EXPECT_EQ(full.id(), "View.m#12#5#x");
    EXPECT_EQ(full.location(), "View.m:12");
    EXPECT_EQ(full.summary(), "View.m:12 · x");
    const BuildDiagnostic bare(std::nullopt, std::nullopt, std::nullopt, "Build error", true);
    EXPECT_EQ(bare.id(), "#0#0#Build error");
    EXPECT_EQ(bare.location(), std::nullopt);
    EXPECT_EQ(bare.summary(), "Build error");
    EXPECT_EQ(BuildDiagnostic("a.m", std::nullopt, std::nullopt, "m", false).summary(), "a.m · m");
    EXPECT_EQ(BuildDiagnostic("a.m", std::nullopt, std::nullopt, "m", false).location(), "a.m");
    EXPECT_EQ(BuildDiagnostic("", 3, std::nullopt, "m", false).summary(), "m");
    EXPECT_EQ(BuildDiagnostic("", 3, std::nullopt, "m", false).location(), std::nullopt);
}
