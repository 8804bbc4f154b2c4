/*
 * Pins down the exact text the JSON writer produces, the errors the reader reports and the
 * strictness of the base64 codec. Basket has a hand-written toJson and fromJson, used through
 * encodeJson and decodeJson, while Point3, Moved and Stopped name their fields once in jsonFields
 * for both directions. A writing failure stays in the JsonWriter until finish() reports it. A
 * reading failure comes back as a DecodingError with a kind, a path and a debug text. Parsing of
 * long strings is checked against nlohmann::json as the reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "Foundation/JsonEnum.hpp"

using namespace tarnwick;

namespace {

enum class Fruit { fig, pear };

// An unknown name gives nullopt, which rawValue in fromJson turns into a dataCorrupted error, as
// the "plum" case expects.
std::optional<Fruit> fruitFromRaw(std::string_view s) {
    if (s == "fig") return Fruit::fig;
    if (s == "pear") return Fruit::pear;
    return std::nullopt;
}

// Whatever isn't fig is written as "pear", so a new case needs a branch here as well as in
// fruitFromRaw.
void toJson(JsonWriter& w, Fruit f) { w.string(f == Fruit::fig ? "fig" : "pear"); }
// The second argument is the type name that appears in the error text, "Cannot initialize Fruit
// from invalid String value plum".
void fromJson(const JsonReader& r, Fruit& f) { f = r.rawValue<Fruit>(fruitFromRaw, "Fruit"); }

// Combines an identifier, text, an optional, a date, bytes, a list of enums and an integer in one
// record. The defaulted equality lets the round-trip test compare all the fields at once.
struct Basket {
    Uuid id;
    std::string label;
    std::optional<std::string> note;
    Date packed;
    Bytes seal;
    std::vector<Fruit> fruit;
    std::int64_t count { 0 };

    bool operator==(const Basket&) const = default;
};

// The order of these calls is the order of the keys in the output, which a test compares as text.
// An empty note writes no key at all, not a null.
void toJson(JsonWriter& w, const Basket& b) {
    w.beginObject()
        .member("id", b.id)
        .member("label", b.label)
        .member("note", b.note)
        .member("packed", b.packed)
        .member("seal", b.seal)
        .member("fruit", b.fruit)
        .member("count", b.count)
        .endObject();
}

// Members are looked up by name, so their order in the input doesn't matter, but the order of
// these calls decides which error comes first. The test case with a malformed id also lacks
// packed, seal, fruit and count, yet it must report id because that is read first.
void fromJson(const JsonReader& r, Basket& b) {
    b.id = r.get<Uuid>("id");
    b.label = r.get<std::string>("label");
    // Both a missing note and an explicit null read as nullopt, whereas the other members have to
    // be there.
    b.note = r.getIfPresent<std::string>("note");
    b.packed = r.get<Date>("packed");
    b.seal = r.get<Bytes>("seal");
    b.fruit = r.get<std::vector<Fruit>>("fruit");
    b.count = r.get<std::int64_t>("count");
}

std::string base64Text(const std::string& s) { return base64::encode(bytesOf(s)); }

}

TEST(JsonWriter, ProjectIdentityPayloadMatchesThePlatformBytes) {
    // The array has to be written without spaces. ["App.xcodeproj"] is 17 bytes, which gives 24
    // base64 characters with one "=", and a single extra byte would change the identity.
    const auto one = encodeJson(std::vector<std::string> { "App.xcodeproj" });
    ASSERT_TRUE(one.ok());
    EXPECT_EQ("hv.xcode.project.v1." + base64Text(*one), "hv.xcode.project.v1.WyJBcHAueGNvZGVwcm9qIl0=");

    // Inside an array an empty optional is written as null, because leaving it out would shift the
    // other positions. Only object members are left out.
    const std::vector<std::optional<std::string>> nothing(3);
    EXPECT_EQ(base64Text(*encodeJson(nothing)), "W251bGwsbnVsbCxudWxsXQ==");
}

TEST(JsonWriter, EscapesStringsAsThePlatformDoes) {
    const struct { std::string in, out; } cases[] = {
        { "a/b", R"("a\/b")" },
        { "say \"hi\"", R"("say \"hi\"")" },
        { "back\\slash", R"("back\\slash")" },
        { "\b\f\n\r\t", R"("\b\f\n\r\t")" },
        { std::string("\x01\x1f", 2), R"("\u0001\u001f")" },
        { std::string("nul\0", 4), R"("nul\u0000")" },
        { "Grüße — ✓ \x7f", "\"Grüße — ✓ \x7f\"" },
    };
    for (const auto& c : cases) EXPECT_EQ(*encodeJson(c.in), c.out) << c.in;
}

TEST(JsonWriter, WritesMembersInDeclaredOrderAndLeavesOutAbsentOptionals) {
    Basket b;
    // Lower-case hex is accepted when parsing, but the output below has it in upper case.
    b.id = *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    b.label = "z/a";
    // The date is written as its seconds since the reference date. A fraction of .25 is exact in
    // binary, so the expected text has no rounding in it.
    b.packed = Date::fromTimeIntervalSinceReferenceDate(786297600.25);
    b.seal = { 0xff, 0x00 };
    b.fruit = { Fruit::pear, Fruit::fig };
    b.count = -3;
    EXPECT_EQ(*encodeJson(b),
              R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","label":"z\/a","packed":786297600.25,"seal":"\/wA=",)"
              R"("fruit":["pear","fig"],"count":-3})");
    // Once set, the note has to appear between label and packed, where toJson names it.
    b.note = "n";
    EXPECT_NE(encodeJson(b)->find(R"("label":"z\/a","note":"n","packed")"), std::string::npos);
}

TEST(JsonWriter, WritesNumbersAsThePlatformEncoder) {
    // The notation depends on the magnitude: 0.0001 stays plain but 0.00001 becomes 1e-05, with at
    // least two exponent digits, and 2^54 is written out in full while 1e20 isn't. Negative zero
    // keeps its sign. Comparing text catches a lost sign, which comparing numbers wouldn't, since
    // -0.0 == 0.0.
    const struct { double in; const char* out; } cases[] = {
        { 0, "0" },
        { -0.0, "-0" },
        { 1, "1" },
        { 1.5, "1.5" },
        { 0.1, "0.1" },
        { 1.0 / 3, "0.3333333333333333" },
        { 786297600.123, "786297600.123" },
        { 0.0001, "0.0001" },
        { 0.00001, "1e-05" },
        { 1.25e-7, "1.25e-07" },
        { 1e16, "10000000000000000" },
        { 18014398509481984.0, "18014398509481984" },
        { 1e20, "1e+20" },
        { -2.5e300, "-2.5e+300" },
    };
    for (const auto& c : cases) EXPECT_EQ(jsonNumberText(c.in).value_or("?"), c.out) << c.in;
}

TEST(JsonWriter, RefusesNonFiniteNumbers) {
    for (double v : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN() }) {
        // Each value gets a new writer because the failure is remembered there. The chained calls
        // go on as usual, and only finish() tells that one of them was refused.
        JsonWriter w;
        w.beginObject().member("dx", v).endObject();
        const auto r = w.finish();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "The data couldn’t be written because it isn’t in the correct format.");
        EXPECT_EQ(r.error().code, 4866);
    }
}

TEST(JsonWriter, RefusesTextThatIsNotValidUtf8AndNeverWritesIt) {
    const std::string bad[] = {
        "\x80",              // a continuation byte alone
        "name\xff.txt",      // a Linux file name in Latin-1
        "\xc0\xaf",          // overlong "/"
        "\xe0\x80\xaf",      // overlong, three bytes
        "\xed\xa0\x80",      // a UTF-16 surrogate
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xe2\x82",          // cut short
        "\xf5\x80\x80\x80",  // a lead byte that never occurs
    };
    for (const std::string& text : bad) {
        // Keys and values are both tried, since a check on values alone would let a bad file name
        // through when it's used as a key.
        for (const bool asKey : { false, true }) {
            JsonWriter w;
            w.beginObject();
            if (asKey) w.member(text, 1);
            else w.member("name", text);
            w.endObject();
            const auto r = w.finish();
            ASSERT_FALSE(r.ok()) << text;
            EXPECT_EQ(r.error().code, 4866);
            EXPECT_EQ(r.error().message, "The data couldn’t be written because it isn’t in the correct format.");
            // Even the unfinished text reads back as JSON.
            EXPECT_TRUE(nlohmann::json::accept(w.text())) << w.text();
        }
    }
    // Valid sequences of two, three and four bytes must pass, and so must U+FFFD itself (ef bf
    // bd), so its presence can't serve as the sign of bad input. The literal is split after \xa9
    // because a hex escape takes in every hex digit that follows, and the "e" would become part of
    // it.
    JsonWriter good;
    good.beginObject().member("f\xc3\xa9" "e \xe2\x82\xac", "\xf0\x9d\x84\x9e \xef\xbf\xbd").endObject();
    const auto written = good.finish();
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, "{\"f\xc3\xa9" "e \xe2\x82\xac\":\"\xf0\x9d\x84\x9e \xef\xbf\xbd\"}");
}

TEST(JsonWriter, WritesAnEnumerationCaseWithItsPayloadObject) {
    JsonWriter w;
    // beginCase opens two objects, the outer one with the case name as its key, and endCase closes
    // both. A case without a payload still writes the inner object, as lockMac shows.
    w.beginCase("pointerClick").member("_0", "left").member("count", 2).endCase();
    EXPECT_EQ(w.text(), R"({"pointerClick":{"_0":"left","count":2}})");
    JsonWriter empty;
    empty.beginCase("lockMac").endCase();
    EXPECT_EQ(empty.text(), R"({"lockMac":{}})");
}

TEST(JsonReader, RoundTripsARecordAndIgnoresUnknownKeys) {
    // The keys come in another order than toJson writes them, "extra" holds nested values that
    // must be skipped whole, and note is an explicit null.
    const std::string text = R"({"extra":[1,{"x":null}],"count":7,"fruit":["fig"],"seal":"AAE=","packed":-1.5,)"
                             R"("label":"a\/b","id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","note":null})";
    const auto b = decodeJson<Basket>(text);
    ASSERT_TRUE(b.ok()) << b.error().debugDescription;
    EXPECT_EQ(b->label, "a/b");
    EXPECT_EQ(b->note, std::nullopt);
    EXPECT_EQ(b->id.uuidString(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    // packed counts from the reference date, so -1.5 lies a second and a half before it, and the
    // 1970 value is the offset minus 1.5.
    EXPECT_EQ(b->packed.timeIntervalSince1970(), Date::referenceDateOffset - 1.5);
    EXPECT_EQ(b->seal, (Bytes { 0, 1 }));
    EXPECT_EQ(decodeJson<Basket>(*encodeJson(*b)).value(), *b);
}

TEST(JsonReader, ReportsTheFourDecodingErrorKinds) {
    using K = DecodingError::Kind;
    // These are valid members without the enclosing braces. Each case adds the braces and the
    // members it tests, so decoding gets past the first four required reads before it fails.
    const std::string good = R"("id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","label":"l","packed":0,"seal":"")";
    // The path runs from the root to the value that failed, with array positions counted from
    // zero: "plum" is the second fruit, hence "Index 1". For a missing key the path is empty here,
    // because it names the object that lacks the key, and the key itself appears only in the debug
    // text.
    const struct { std::string text; K kind; std::vector<std::string> path; std::string debug; } cases[] = {
        { "{" + good + R"(,"fruit":[]})", K::keyNotFound, {},
          R"(No value associated with key CodingKeys(stringValue: "count", intValue: nil) ("count").)" },
        { "{" + good + R"(,"fruit":[],"count":null})", K::valueNotFound, { "count" },
          "Expected Int value but found null instead." },
        { "{" + good + R"(,"fruit":[],"count":"7"})", K::typeMismatch, { "count" },
          "Expected to decode Int but found a string instead." },
        { "{" + good + R"(,"fruit":[],"count":2.5})", K::dataCorrupted, { "count" },
          "Parsed JSON number <2.5> does not fit in Int." },
        { "{" + good + R"(,"fruit":["fig","plum"],"count":1})", K::dataCorrupted, { "fruit", "Index 1" },
          "Cannot initialize Fruit from invalid String value plum" },
        { "{" + good + R"(,"fruit":{},"count":1})", K::typeMismatch, { "fruit" },
          "Expected to decode Array<Any> but found a dictionary instead." },
        { R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C","label":"l"})", K::dataCorrupted, { "id" },
          "Attempted to decode UUID from invalid UUID string." },
        { "[1]", K::typeMismatch, {}, "Expected to decode Dictionary<String, Any> but found an array instead." },
        { "{\"id\":", K::dataCorrupted, {}, "The given data was not valid JSON." },
        { "\"\xff\"", K::dataCorrupted, {}, "The given data was not valid JSON." },
    };
    for (const auto& c : cases) {
        const auto r = decodeJson<Basket>(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
        EXPECT_EQ(r.error().codingPath, c.path) << c.text;
        EXPECT_EQ(r.error().debugDescription, c.debug) << c.text;
    }
    // The message and code depend on the kind: a missing key has its own sentence and 4865, while
    // a type mismatch gets the general sentence and 4864.
    const DecodingError missing { K::keyNotFound, {}, "" }, wrong { K::typeMismatch, {}, "" };
    EXPECT_EQ(missing.localizedDescription(), "The data couldn’t be read because it is missing.");
    EXPECT_EQ(wrong.localizedDescription(), "The data couldn’t be read because it isn’t in the correct format.");
    EXPECT_EQ(missing.toError().code, 4865);
    EXPECT_EQ(wrong.toError().code, 4864);
}

TEST(JsonReader, ReadsIntegersOnlyWhenTheyFitTheirType) {
    // What counts is the value, not the spelling, so 2.0 and 1e2 are integers. The large numbers
    // are neighbours at a limit: 9223372036854775807 is 2^63 - 1 and fits int64, and one more fits
    // only uint64, which ends at 2^64 - 1. Reading through a double would merge such neighbours,
    // since it has 53 bits of precision.
    const struct { const char* text; bool asInt; bool asUnsigned; bool asInt32; } cases[] = {
        { "0", true, true, true },
        { "-1", true, false, true },
        { "2.0", true, true, true },
        { "1e2", true, true, true },
        { "2.5", false, false, false },
        { "9223372036854775807", true, true, false },
        { "9223372036854775808", false, true, false },
        { "18446744073709551615", false, true, false },
        { "18446744073709551616", false, false, false },
        { "2147483648", true, true, false },
        { "-9223372036854775808", true, false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeJson<std::int64_t>(std::string(c.text)).ok(), c.asInt) << c.text;
        EXPECT_EQ(decodeJson<std::uint64_t>(std::string(c.text)).ok(), c.asUnsigned) << c.text;
        EXPECT_EQ(decodeJson<std::int32_t>(std::string(c.text)).ok(), c.asInt32) << c.text;
    }
    EXPECT_EQ(decodeJson<double>(std::string("3")).value(), 3.0);
    // A number is no substitute for a boolean, not even 0 or 1.
    EXPECT_FALSE(decodeJson<bool>(std::string("1")).ok());
}

TEST(JsonReader, SingleCaseCountsOnlyKnownCaseNames) {
    const std::vector<std::string_view> names { "requestTiles", "lockMac" };
    // Yields the position of the case in names, so "lockMac" gives 1 and "requestTiles" gives 0.
    const auto decodeCase = [&](const std::string& text) {
        return decodeJsonWith<std::size_t>(text, [&](const JsonReader& r) { return r.singleCase(names).first; });
    };
    EXPECT_EQ(decodeCase(R"({"lockMac":{}})").value(), 1u);
    EXPECT_EQ(decodeCase(R"({"other":1,"requestTiles":{"extra":true}})").value(), 0u);
    // No known case and two known cases give the same error. The unknown "other" doesn't count, so
    // the second text is as good as empty.
    for (const char* text : { "{}", R"({"other":{}})", R"({"requestTiles":{},"lockMac":{}})" }) {
        const auto r = decodeCase(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().kind, DecodingError::Kind::typeMismatch);
        EXPECT_EQ(r.error().debugDescription, "Invalid number of keys found, expected one.");
    }
    // The payload must be an object even for a case without members, so null, a number and an
    // array are all refused, as is a root that isn't an object.
    for (const char* text : { R"({"lockMac":null})", R"({"lockMac":1})", R"({"lockMac":[]})", "[]" })
        EXPECT_FALSE(decodeCase(text).ok()) << text;
}

namespace {
struct Point3 {
    double x { 0 };
    std::optional<double> z;
    // One list of names and members serves both writing and reading: f is called with each name
    // and a reference to the member. S is a template parameter, so the record can be const or
    // mutable. An empty z is left out when written, giving {"x":1.5}.
    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("x", s.x);
        f("z", s.z);
    }
    bool operator==(const Point3&) const = default;
};

enum class Side { left, right };
}

// Supplies the type name for error texts and the raw name of each case. allCases<Side>() is
// expected to list the cases in this order. The specialization can't stand inside the unnamed
// namespace, because that doesn't enclose tarnwick, so the namespace is closed before it and
// opened again after it.
template <> struct tarnwick::RawCases<Side> {
    static constexpr std::string_view typeName = "Side";
    static constexpr std::array values { std::pair { Side::left, std::string_view("left") },
                                         std::pair { Side::right, std::string_view("right") } };
};

namespace {
// caseName becomes the outer key and jsonFields describes the object beneath it. Point3 and Side
// are coded through their own descriptions.
struct Moved {
    static constexpr std::string_view caseName = "moved";
    Point3 to;
    Side side {};
    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("_0", s.to);
        f("side", s.side);
    }
    bool operator==(const Moved&) const = default;
};
struct Stopped {
    static constexpr std::string_view caseName = "stopped";
    // With no fields to visit, any payload members are ignored: {"_0":1} below still reads as
    // Stopped.
    template <class S, class V> static void jsonFields(S&, V&) {}
    bool operator==(const Stopped&) const = default;
};
using Motion = std::variant<Moved, Stopped>;
}

TEST(JsonCoding, RecordsRawEnumsAndPayloadCasesShareOneFieldList) {
    JsonWriter w;
    writeJsonCase(w, Motion(Moved { { 1.5, std::nullopt }, Side::right }));
    EXPECT_EQ(w.text(), R"({"moved":{"_0":{"x":1.5},"side":"right"}})");

    const auto read = [](const std::string& text) {
        return decodeJsonWith<Motion>(text, [](const JsonReader& r) { return readJsonCase<Motion>(r); });
    };
    EXPECT_EQ(read(w.text()).value(), Motion(Moved { { 1.5, std::nullopt }, Side::right }));
    EXPECT_EQ(read(R"({"stopped":{"_0":1},"x":2})").value(), Motion(Stopped {}));
    // Raw names are matched with regard to case, so "Right" fails. The null z before it is
    // accepted as empty.
    EXPECT_EQ(read(R"({"moved":{"_0":{"x":1,"z":null},"side":"Right"}})").error().debugDescription,
              "Cannot initialize Side from invalid String value Right");
    EXPECT_EQ(read(R"({"moved":{"_0":[],"side":"left"}})").error().kind, DecodingError::Kind::typeMismatch);
    EXPECT_EQ(allCases<Side>(), (std::vector { Side::left, Side::right }));
}

TEST(JsonDocument, LongStringsReadAsTheGeneralParserReadsThem) {
    const std::string run(5000, 'A');
    // The telling bytes follow the run directly. In the text with "more", an escaped backslash
    // stands before the closing quote, so a scan that takes each quote after a backslash as
    // escaped would run on into the next member. The later texts break off an escape, a surrogate
    // pair, a UTF-8 sequence or the structure after a long string.
    const std::string cases[] = {
        "{\"data\":\"" + run + "\"}",
        "[\"" + run + "\", \"" + run + "B\" , {\"k\":\"" + run + "\\/x\\\\y\\\"z\\n\\t\\b\\f\\r\"}]",
        "\"" + run + "\\u00e9\\u20AC\\ud83d\\ude00\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
        "{\"" + run + "\" : \"" + run + "\"}",  // a long key stays where it is
        "{\"data\":\"" + run + "\\\\\", \"more\":\"\\\"" + run + "\"}",
        "{\"" + run + "\":1,\"x\":\"\\u0001tarnwick-long-string-0-0\"}",
        // Each of these fails in both.
        "{\"data\":\"" + run + "\x01\"}",
        "{\"data\":\"" + run + "\\x\"}",
        "{\"data\":\"" + run + "\\ud83d\"}",
        "{\"data\":\"" + run + "\\ude00\"}",
        "{\"data\":\"" + run + "\\u12\"}",
        "{\"data\":\"" + run + "\xc3\"}",
        "{\"data\":\"" + run + "\xed\xa0\x80\"}",
        "{\"data\":\"" + run + "\xc0\xaf\"}",
        "{\"data\":\"" + run + "\"",
        "{\"data\":\"" + run,
        "{\"data\" \"" + run + "\"}",
        "[\"" + run + "\"]]",
    };
    for (const auto& text : cases) {
        // A text of more than 5020 bytes is shown from byte 5010 on, which leaves the first run
        // out of the failure message. Shorter ones are shown whole, and this also keeps the start
        // within the text, because substr throws beyond the end.
        SCOPED_TRACE(text.substr(text.size() > 5020 ? 5010 : 0));
        // The false turns exceptions off, so a text that can't be parsed yields a discarded value.
        const auto general = nlohmann::json::parse(text, nullptr, false);
        const auto ours = JsonDocument::parse(text);
        ASSERT_EQ(ours.ok(), !general.is_discarded());
        if (ours.ok()) EXPECT_EQ(ours.value().json(), general);
    }
}

TEST(Base64, DecodesInBlocksWithTheStrictRules) {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(std::uint8_t(i));
    // Lengths 0 to 7 cover each remainder modulo 3, both with and without full groups before it: 7
    // bytes are two groups and one byte over.
    for (std::size_t n = 0; n <= 7; ++n) {
        const Bytes some(all.begin(), all.begin() + long(n));
        EXPECT_EQ(base64::decode(base64::encode(some)), some) << n;
        EXPECT_EQ(base64::decodeUrl(base64::encodeUrl(some)), some) << n;
    }
    EXPECT_EQ(base64::decode(base64::encode(all)), all);
    EXPECT_EQ(base64::encode(bytesOf("Man")), "TWFu");
    EXPECT_EQ(base64::encode(bytesOf("Ma")), "TWE=");
    EXPECT_EQ(base64::encodeUrl(bytesOf("M")), "TQ");
    // Besides wrong lengths, misplaced padding and foreign characters, leftover bits must be zero.
    // "M" is 01001101, which splits into 010011 and 01 followed by four zero bits, giving "TQ==";
    // "TR==" has a one among those four bits and is refused.
    for (const char* bad : { "TWE", "TW=u", "TWFu====", "TQ=", "TR==", "TWF=", "TWF\n", "T*Fu", "TWFuT" })
        EXPECT_EQ(base64::decode(bad), std::nullopt) << bad;
}
