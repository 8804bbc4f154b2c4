/*
 * Pins the text form of the home bridge's records, the cutting of a stream into lines and the
 * comparison of tokens. Many expectations hold exact JSON text, so a changed key name, key order
 * or number format fails here even where a round trip would still succeed. The decoding tests
 * separate what is tolerated, such as null for an optional, from what rejects the whole line. The
 * cases hand strings straight to the codec and share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Home/HomeBridgeProtocol.hpp"

namespace tarnwick {
namespace {

using namespace homebridge;
using Kind = HomeAccessorySnapshot::Kind;
using Mode = HomeAccessorySnapshot::ClimateMode;

// The initialisers are positional and empty braces leave an optional unset, so a field added or
// moved in HomeAccessorySnapshot shifts the values behind it.
HomeSnapshot fullHome() {
    // Current and target mode differ, as do the two temperatures, so a codec that swapped either
    // pair would fail the comparison.
    HomeAccessorySnapshot thermostat { "t1", "Hall", "Hallway", Kind::thermostat, true, {}, {}, {}, {}, 19.5, 21.0,
                                       Mode::heat, Mode::automatic, {} };
    HomeAccessorySnapshot light { "l1", "Desk", {}, Kind::light, true, true, 40, {}, {}, {}, {}, {}, {}, 3 };
    HomeAccessorySnapshot lock { "k1", "Door", "Hall", Kind::lock, false, {}, {}, true, {}, {}, {}, {}, {}, {} };
    // The false is a set optional, unlike the empty braces beside it: an encoder that dropped
    // false values would decode to an absent one.
    HomeAccessorySnapshot garage { "g1", "Garage", {}, Kind::garageDoor, true, {}, {}, {}, false, {}, {}, {}, {}, {} };
    // A quarter second is exact in binary, so both the comparison after decoding and the search
    // for the literal text hold without rounding.
    return { "Home", { thermostat, light, lock, garage },
             { { "s1", "Evening", HomeSceneSnapshot::SceneType::homeArrival }, { "s2", "Plain", {} } },
             Date::fromTimeIntervalSinceReferenceDate(788918400.25) };
}

TEST(HomeBridgeCodec, EveryRecordRoundTripsWithKeysInTableOrderAndAbsentOptionalsLeftOut) {
    HomeBridgeMessage snapshot { HomeBridgeMessage::Kind::snapshot, {}, {}, fullHome(), {} };
    const auto text = encode(snapshot);
    ASSERT_TRUE(text);
    EXPECT_EQ(decodeMessage(*text), snapshot);
    // A raw line break would end the message early, because LineBuffer cuts the stream there.
    EXPECT_EQ(text->find('\n'), std::string::npos);
    EXPECT_EQ(text->find("null"), std::string::npos);
    // The thermostat's keys in their declared order, "auto" for the automatic mode.
    EXPECT_NE(text->find(R"({"id":"t1","name":"Hall","room":"Hallway","kind":"thermostat","isReachable":true,)"
                         R"("currentTemperatureC":19.5,"targetTemperatureC":21,"currentMode":"heat","targetMode":"auto"})"),
              std::string::npos) << *text;
    EXPECT_NE(text->find(R"("capturedAt":788918400.25)"), std::string::npos);

    // Token, access and error are each set in one message; with the snapshot above, the four
    // fields after the kind have all been seen filled.
    for (const auto& m : { HomeBridgeMessage { HomeBridgeMessage::Kind::hello, "TOKEN", {}, {}, {} },
                           HomeBridgeMessage { HomeBridgeMessage::Kind::status, {}, HomeBridgeMessage::Access::restricted, {}, {} },
                           HomeBridgeMessage { HomeBridgeMessage::Kind::result, {}, {}, {}, "It failed." } })
        EXPECT_EQ(decodeMessage(encode(m).value()), m);

    // The fields after the id are celsius, mode and brightness, in that order; an unset one leaves
    // no key in the text.
    const HomeBridgeCommand toggle { HomeBridgeCommand::Op::toggle, "l1", {}, {}, {} };
    EXPECT_EQ(encode(toggle), R"({"op":"toggle","id":"l1"})");
    const HomeBridgeCommand target { HomeBridgeCommand::Op::setTarget, "t1", 21.5, {}, {} };
    EXPECT_EQ(encode(target), R"({"op":"setTarget","id":"t1","celsius":21.5})");
    const HomeBridgeCommand mode { HomeBridgeCommand::Op::setMode, "t1", {}, Mode::cool, {} };
    EXPECT_EQ(encode(mode), R"({"op":"setMode","id":"t1","mode":"cool"})");
    const HomeBridgeCommand brightness { HomeBridgeCommand::Op::setBrightness, "l1", {}, {}, 55 };
    EXPECT_EQ(encode(brightness), R"({"op":"setBrightness","id":"l1","brightness":55})");
    EXPECT_EQ(encode(HomeBridgeCommand { HomeBridgeCommand::Op::quit, {}, {}, {}, {} }), R"({"op":"quit"})");
    for (const auto& c : { toggle, target, mode, brightness }) EXPECT_EQ(decodeCommand(encode(c).value()), c);

    const HomeBridgeRendezvous rendezvous { 54321, "8F0C2A4E-1B2C-4D3E-9F00-AABBCCDDEEFF", 4242 };
    EXPECT_EQ(encode(rendezvous), R"({"port":54321,"token":"8F0C2A4E-1B2C-4D3E-9F00-AABBCCDDEEFF","pid":4242})");
    EXPECT_EQ(decodeRendezvous(encode(rendezvous).value()), rendezvous);
}

TEST(HomeBridgeCodec, NullAndMissingOptionalsReadAsAbsentAndUnknownKeysAreIgnored) {
    // A nested value under an unknown key is skipped whole, so a sender may add keys without
    // breaking this reader.
    const auto m = decodeMessage(R"({"kind":"status","access":null,"token":null,"extra":{"deep":[1,2]}})");
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (HomeBridgeMessage { HomeBridgeMessage::Kind::status, {}, {}, {}, {} }));
    const auto s = decodeMessage(R"({"kind":"snapshot","snapshot":{"homeName":"","accessories":[{"id":"a","name":"A",)"
                                 R"("kind":"fan","isReachable":false,"isOn":null,"colour":"red"}],"scenes":[{"id":"s","name":"S","type":null}],)"
                                 R"("capturedAt":0}})");
    ASSERT_TRUE(s && s->snapshot);
    EXPECT_FALSE(s->snapshot->accessories.at(0).isOn);
    EXPECT_FALSE(s->snapshot->scenes.at(0).type);
}

TEST(HomeBridgeCodec, AnyFaultAtAnyDepthMakesTheWholeLineUndecodable) {
    const std::string accessory = R"({"id":"a","name":"A","kind":"light","isReachable":true})";
    // The defaults form a good line, so a case replaces just the part it wants to spoil.
    const auto snapshotLine = [](const std::string& accessories, const std::string& capturedAt = "1.5",
                                 const std::string& scenes = "[]") {
        return R"({"kind":"snapshot","snapshot":{"homeName":"H","accessories":)" + accessories + R"(,"scenes":)" + scenes +
               R"(,"capturedAt":)" + capturedAt + "}}";
    };
    // The unspoiled template must decode first; otherwise the cases built on it could fail for a
    // reason of their own.
    ASSERT_TRUE(decodeMessage(snapshotLine("[" + accessory + "]")));
    // Names match by case ("Hello" and "Auto" fail), 4.5 is not cut to 4, and 1 does not pass for
    // true. The unlisted accessory kind follows a good accessory: the decoder must give up the
    // line, not return the part already read.
    const std::vector<std::pair<const char*, std::string>> cases {
        { "empty line", "" },
        { "bad JSON", "{\"kind\":" },
        { "not an object", "[]" },
        { "unlisted kind", R"({"kind":"Hello"})" },
        { "missing kind", R"({"token":"x"})" },
        { "token of the wrong type", R"({"kind":"hello","token":5})" },
        { "date written as text", snapshotLine("[" + accessory + "]", "\"2026-01-01T00:00:00Z\"") },
        { "unlisted accessory kind", snapshotLine("[" + accessory + R"(,{"id":"b","name":"B","kind":"sprinkler","isReachable":true}])") },
        { "unlisted target mode", snapshotLine(R"([{"id":"t","name":"T","kind":"thermostat","isReachable":true,"targetMode":"Auto"}])") },
        { "brightness with a fraction", snapshotLine(R"([{"id":"l","name":"L","kind":"light","isReachable":true,"brightness":4.5}])") },
        { "reachable as a number", snapshotLine(R"([{"id":"l","name":"L","kind":"light","isReachable":1}])") },
        { "required name missing", snapshotLine(R"([{"id":"l","kind":"light","isReachable":true}])") },
        { "unlisted scene type", snapshotLine("[]", "1", R"([{"id":"s","name":"S","type":"party"}])") },
        { "accessories null", snapshotLine("null") },
    };
    for (const auto& [name, line] : cases) EXPECT_FALSE(decodeMessage(line)) << name;
    // 70000 is above 65535, the highest port, and must be refused, not wrapped to 4464.
    EXPECT_FALSE(decodeRendezvous(R"({"port":70000,"token":"T","pid":1})"));
    EXPECT_FALSE(decodeRendezvous(R"({"port":1,"token":"T"})"));
}

TEST(HomeBridgeFraming, LinesAreCutAtEachLineBreakAndTheRestWaits) {
    LineBuffer buffer;
    // Tests the optional and not the text, so an empty line is collected like any other.
    const auto drain = [&] {
        std::vector<std::string> lines;
        while (auto line = buffer.nextLine()) lines.push_back(*line);
        return lines;
    };
    buffer.append("{\"a\":1}\n{\"b\"");
    EXPECT_EQ(drain(), std::vector<std::string> { "{\"a\":1}" });
    // The unfinished rest is an opening brace, a quote, the letter b and a quote: 4 bytes.
    EXPECT_EQ(buffer.pendingSize(), 4u);
    buffer.append(":2}");
    EXPECT_TRUE(drain().empty());
    // The first break completes the line begun two appends earlier; the second follows directly
    // and yields an empty line.
    buffer.append("\n\n{\"c\":3}\n");
    EXPECT_EQ(drain(), (std::vector<std::string> { "{\"b\":2}", "", "{\"c\":3}" }));
    EXPECT_EQ(buffer.pendingSize(), 0u);
    buffer.append("x");
    // Without the clear, the x left over would join the next line and give "xy".
    buffer.clear();
    buffer.append("y\n");
    EXPECT_EQ(drain(), std::vector<std::string> { "y" });
}

TEST(HomeBridgeToken, ComparisonNeedsEveryByteAndTheLength) {
    EXPECT_TRUE(constantTimeEqual("ABC-123", "ABC-123"));
    EXPECT_FALSE(constantTimeEqual("ABC-123", "ABC-124"));
    // A prefix of the token: comparing just the shorter length would accept it.
    EXPECT_FALSE(constantTimeEqual("ABC-123", "ABC-12"));
    EXPECT_FALSE(constantTimeEqual("", "A"));
}

}
}
