#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "TarnwickKit/IslandCommand.hpp"

using namespace tarnwick;

namespace {
using C = IslandCommand;
const Uuid kId = *Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");

std::string encoded(const IslandCommand& c) { return c.encoded().value(); }

ShareTransferHeader fileHeader() {
    return ShareTransferHeader::forFile("a/b.txt", "public.plain-text", 3, kId, "Files");
}

std::vector<IslandCommand> oneOfEachCase() {
    RemoteClipboardItem item { "c1", RemoteClipboardKind::text, "hi", std::nullopt,
                               Date::fromTimeIntervalSinceReferenceDate(1.5), std::nullopt, "hi", Bytes { 1 }, 2 };
    BuildActivityState state;
    state.status = BuildStatus::Succeeded { XcodeSchemeAction::build };
    state.errorCount = 0;
    XcodeContextPayload context;
    context.workspaces = { "App.xcodeproj" };
    context.recentProjects = std::vector<XcodeProject> {};
    SystemStatsPayload stats;
    stats.topProcesses = std::vector<TopProcessPayload> { { "kernel", 5, 0.5 } };
    return {
        C::Authenticate { "ABCD-EFGH" },
        C::AuthResult { true, "Mac" },
        C::RequestXcodeContext {},
        C::OpenXcodeProject { "/p/App.xcodeproj", kId },
        C::SetXcodeWorkspace { "App" },
        C::SetXcodeScheme { "App" },
        C::SetXcodeRunDestination { "iPhone" },
        C::RunXcode { XcodeSchemeAction::test },
        C::RunXcodeTargeted { XcodeRunRequest { XcodeSchemeAction::run, "App", std::nullopt, "iPhone" } },
        C::RequestTiles {},
        C::RunTile { "t1" },
        C::TestCommunication { CommunicationTestKind::faceTime, kId },
        C::ArchiveUpload {},
        C::ActivityPushToken { "tok" },
        C::PushToStartToken { std::nullopt },
        C::AppPhase { false },
        C::PhoneBattery { PhoneBatteryPayload(0.5, true, false) },
        C::ShareBegin { fileHeader() },
        C::ShareChunk { ShareChunk { kId, 0, Bytes { 1, 2, 3 } } },
        C::ShareEnd { kId },
        C::PointerMove { 1.5, -2 },
        C::PointerButton { PointerButton::right, true },
        C::PointerClick { PointerButton::left, 2 },
        C::Scroll { 0, 3.25 },
        C::KeyText { "héllo" },
        C::KeyPress { RemoteKeyPress { RemoteKey::return_, RemoteKeyModifiers::shift() | RemoteKeyModifiers::command() } },
        C::RequestRemoteInputStatus {},
        C::LockMac {},
        C::RequestClipboardHistory { true },
        C::RequestClipboardItem { "c1" },
        C::CancelClipboardFiles { "c1" },
        C::RecopyClipboardItem { "c1" },
        C::ShareResult { kId, "failed" },
        C::RemoteInputStatus { RemoteInputStatus::unavailable("No access") },
        C::ClipboardHistory { RemoteClipboardHistory { { item }, true, std::nullopt } },
        C::ClipboardItem { RemoteClipboardContent { "c1", RemoteClipboardKind::image, std::nullopt, Bytes { 9 }, std::nullopt } },
        C::ClipboardFilesBegin { RemoteClipboardFiles { kId, "c1", { fileHeader() } } },
        C::ClipboardFilesChunk { ShareChunk { kId, 1, Bytes { 4 } } },
        C::ClipboardFilesEnd { kId },
        C::XcodeContext { context },
        C::OpenXcodeProjectResult { kId, std::nullopt },
        C::BuildStatus { BuildStatus::Failed { XcodeSchemeAction::test, "2 failures" } },
        C::BuildActivityV2 { state },
        C::ActivityPushTokenV2 { "b1", std::nullopt },
        C::Tiles { { RemoteTile { "t1", "Lock", "lock.fill", "#FF0000", std::nullopt } } },
        C::CommunicationTestResult { kId, "busy" },
        C::SystemStats { stats },
        C::RelayConfig { "wss://relay.example/" },
        C::RelayConfigV2 { "wss://relay.example/", std::string(64, 'a') },
    };
}
}

TEST(IslandCommand, EveryCaseRoundTripsUnderItsOwnKeyInDeclarationOrder) {
    const auto commands = oneOfEachCase();
    ASSERT_EQ(commands.size(), std::variant_size_v<IslandCommand::Value>);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string text = encoded(commands[i]);
        SCOPED_TRACE(text);
        EXPECT_EQ(commands[i].value.index(), i);
        EXPECT_EQ(text.rfind("{\"" + std::string(commands[i].caseName()) + "\":{", 0), 0u);
        const auto back = IslandCommand::decode(text);
        ASSERT_TRUE(back.ok()) << back.error().debugDescription;
        EXPECT_EQ(back->value.index(), i);
        EXPECT_EQ(encoded(*back), text);
    }
}

TEST(IslandCommand, WritesPayloadMembersUnderTheirLabelsOrUnderscoreZero) {
    const struct { IslandCommand command; const char* text; } cases[] = {
        { C::LockMac {}, R"({"lockMac":{}})" },
        { C::SetXcodeWorkspace { std::nullopt }, R"({"setXcodeWorkspace":{}})" },
        { C::PointerButton { PointerButton::left, false }, R"({"pointerButton":{"_0":"left","isDown":false}})" },
        { C::PointerClick { PointerButton::right, 2 }, R"({"pointerClick":{"_0":"right","count":2}})" },
        { C::KeyPress { RemoteKeyPress { RemoteKey::return_, {} } }, R"({"keyPress":{"_0":{"key":"return","modifiers":0}}})" },
        { C::ActivityPushTokenV2 { std::nullopt, std::nullopt }, R"({"activityPushTokenV2":{}})" },
        { C::ShareEnd { *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8") },
          R"({"shareEnd":{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}})" },
        { C::RemoteInputStatus { RemoteInputStatus::available() }, R"({"remoteInputStatus":{"_0":{"isAvailable":true}}})" },
        { C::Tiles { {} }, R"({"tiles":{"_0":[]}})" },
        { C::RelayConfig { "https://r.example/a" }, R"({"relayConfig":{"baseURL":"https:\/\/r.example\/a"}})" },
    };
    for (const auto& c : cases) EXPECT_EQ(encoded(c.command), c.text);
}

TEST(IslandCommand, DecodesAcceptedDocuments) {
    const auto decode = [](const char* text) { return IslandCommand::decode(std::string(text)); };
    EXPECT_TRUE(decode(R"({"requestTiles":{},"somethingNew":{"x":1}})")->as<C::RequestTiles>());
    EXPECT_TRUE(decode(R"({"requestTiles":{"extra":[1,2]}})")->as<C::RequestTiles>());
    EXPECT_EQ(decode(R"({"setXcodeWorkspace":{"_0":null}})")->as<C::SetXcodeWorkspace>()->workspace, std::nullopt);
    EXPECT_EQ(decode(R"({"pointerMove":{"dx":3,"dy":-1e2}})")->as<C::PointerMove>()->dy, -100.0);
    EXPECT_EQ(decode(R"({"pointerClick":{"_0":"left","count":2.0}})")->as<C::PointerClick>()->count, 2);
    EXPECT_EQ(decode(R"({"keyPress":{"_0":{"key":"tab","modifiers":16}}})")->as<C::KeyPress>()->press.modifiers.rawValue, 16);
    const auto lower = decode(R"({"shareEnd":{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"}})");
    EXPECT_EQ(lower->as<C::ShareEnd>()->id, kId);
    const auto dated = decode(R"({"clipboardHistory":{"_0":{"items":[{"id":"a","kind":"link","preview":"p","date":-0.25}],"isAvailable":true}}})");
    EXPECT_EQ(dated->as<C::ClipboardHistory>()->history.items.at(0).date, Date::fromTimeIntervalSinceReferenceDate(-0.25));
    EXPECT_EQ(decode(R"({"phoneBattery":{"_0":{"level":1.7,"isCharging":false,"isFull":true}}})")
                  ->as<C::PhoneBattery>()->battery.level, 1.7);
}

TEST(IslandCommand, RefusesMalformedDocuments) {
    using K = DecodingError::Kind;
    const std::string wrongKeys = "Invalid number of keys found, expected one.";
    const struct { std::string text; K kind; std::string debug; } cases[] = {
        { "{}", K::typeMismatch, wrongKeys },
        { R"({"requestTiles":{},"lockMac":{}})", K::typeMismatch, wrongKeys },
        { R"({"unknownCase":{}})", K::typeMismatch, wrongKeys },
        { R"({"requestTiles":null})", K::valueNotFound, "Cannot get keyed decoding container -- found null value instead" },
        { R"({"requestTiles":3})", K::typeMismatch, "Expected to decode Dictionary<String, Any> but found number instead." },
        { R"({"lockMac":[]})", K::typeMismatch, "Expected to decode Dictionary<String, Any> but found an array instead." },
        { "[]", K::typeMismatch, "Expected to decode Dictionary<String, Any> but found an array instead." },
        { "not json", K::dataCorrupted, "The given data was not valid JSON." },
        { R"({"pointerClick":{"_0":"left","count":2.5}})", K::dataCorrupted, "Parsed JSON number <2.5> does not fit in Int." },
        { R"({"pointerClick":{"_0":"Left","count":1}})", K::dataCorrupted, "Cannot initialize PointerButton from invalid String value Left" },
        { R"({"pointerButton":{"_0":"middle","isDown":true}})", K::dataCorrupted, "Cannot initialize PointerButton from invalid String value middle" },
        { R"({"testCommunication":{"kind":"call","requestID":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}})", K::dataCorrupted,
          "Cannot initialize CommunicationTestKind from invalid String value call" },
        { R"({"authenticate":{}})", K::keyNotFound, R"(No value associated with key CodingKeys(stringValue: "code", intValue: nil) ("code").)" },
        { R"({"authenticate":{"code":null}})", K::valueNotFound, "Expected String value but found null instead." },
        { R"({"appPhase":{"active":"yes"}})", K::typeMismatch, "Expected to decode Bool but found a string instead." },
        { R"({"shareEnd":{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C"}})", K::dataCorrupted, "Attempted to decode UUID from invalid UUID string." },
        { R"({"shareEnd":{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430CG"}})", K::dataCorrupted, "Attempted to decode UUID from invalid UUID string." },
        { R"({"keyPress":{"_0":{"key":"Return","modifiers":0}}})", K::dataCorrupted, "Cannot initialize RemoteKey from invalid String value Return" },
        { R"({"keyPress":{"_0":{"key":"return"}}})", K::keyNotFound, R"(No value associated with key CodingKeys(stringValue: "modifiers", intValue: nil) ("modifiers").)" },
        { R"({"systemStats":{"_0":{"cpu":0,"memoryUsed":-1,"memoryTotal":1,"netDownBytesPerSec":0,"netUpBytesPerSec":0}}})",
          K::dataCorrupted, "Parsed JSON number <-1> does not fit in UInt64." },
        { R"({"shareChunk":{"_0":{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","index":0,"data":"AA="}}})", K::dataCorrupted,
          "Encountered Data is not valid Base64." },
    };
    for (const auto& c : cases) {
        const auto r = IslandCommand::decode(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
        EXPECT_EQ(r.error().debugDescription, c.debug) << c.text;
    }
}

TEST(IslandCommand, RefusesToEncodeNonFiniteNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(IslandCommand(C::PointerMove { inf, 0 }).encoded().ok());
    EXPECT_FALSE(IslandCommand(C::Scroll { 0, std::numeric_limits<double>::quiet_NaN() }).encoded().ok());
    EXPECT_FALSE(IslandCommand(C::PhoneBattery { PhoneBatteryPayload(std::numeric_limits<double>::quiet_NaN(), false, false) })
                     .encoded().ok());
}

TEST(CommunicationTestKind, ConvertsOnlyItsThreeExactTexts) {
    EXPECT_EQ(allCases<CommunicationTestKind>(),
              (std::vector { CommunicationTestKind::message, CommunicationTestKind::phoneCall, CommunicationTestKind::faceTime }));
    EXPECT_EQ(fromRaw<CommunicationTestKind>("phoneCall"), CommunicationTestKind::phoneCall);
    EXPECT_EQ(fromRaw<CommunicationTestKind>("PhoneCall"), std::nullopt);
    EXPECT_EQ(toRaw(CommunicationTestKind::faceTime), "faceTime");
}
