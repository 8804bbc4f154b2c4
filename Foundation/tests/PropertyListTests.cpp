/*
 * Checks that property lists survive a write and a read in both binary and XML, that the binary
 * bytes match the format exactly, and that malformed or over-deep input comes back as an error
 * value. Binary fixtures are built by hand: raw object encodings go through binaryList, which adds
 * the header, offset table and trailer, so a test can state bytes that the writer would not
 * produce. The hostile cases use the same helper and pass through one loop that checks the error
 * and the time taken. Cases of shared and deeply nested objects come from nestedBinaryArrays,
 * which the accepting and the refusing tests both use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "Foundation/PropertyList.hpp"

namespace tarnwick {
namespace {

using Kind = PlistValue::Kind;

// Appends the low n bytes of v, most significant first: v = 0x0102 with n = 2 gives 01 02. n may
// be at most 8, or the shift would reach the width of v.
void appendBE(Bytes& out, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// A binary list from raw object encodings whose references are `refSize` bytes wide.
Bytes binaryList(const std::vector<Bytes>& objects, std::uint64_t top = 0, std::uint8_t refSize = 1) {
    // Object 0 starts at byte 8, straight after the header. For { A1 01 } and { 10 05 } the
    // objects lie at 8 and 10, the table at 12 holds 08 0A, and the 32-byte trailer brings the
    // total to 46 bytes.
    Bytes out = bytesOf("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), o.begin(), o.end());
    }
    const std::uint64_t table = out.size();
    // The table starts after the last object, so a width that can hold its position can hold every
    // object offset. Two bytes reach 65535, and fixtures have to stay below that; the largest
    // here, 600 nested arrays, puts its table at 1809.
    const int offsetSize = table < 256 ? 1 : 2;
    for (auto o : offsets) appendBE(out, o, offsetSize);
    // The trailer is six filler bytes, the two widths, then object count, top object and table
    // position at eight bytes each. hostileInputs patches these fields by their distance from the
    // end, so a change of order or width here silently redirects its patches.
    out.insert(out.end(), 6, 0);
    out.push_back(std::uint8_t(offsetSize));
    out.push_back(refSize);
    appendBE(out, objects.size(), 8);
    appendBE(out, top, 8);
    appendBE(out, table, 8);
    return out;
}

// One tree with values on both sides of the format's size steps. Integers sit at the 1, 2, 4 and 8
// byte limits, and the two above INT64_MAX fit only an unsigned type. The 40-character string and
// the 1000-byte data are too long for the 4-bit length in a marker. The emoji needs a surrogate
// pair in UTF-16, and a raw carriage return would be turned into a newline by XML parsing unless
// it is escaped. NaN is left out because it would defeat the comparison of whole trees.
PlistValue everyKind() {
    PlistValue::Array many;
    // 300 distinct strings push the object count past 255, so references in the binary form can't
    // be one byte wide.
    for (int i = 0; i < 300; ++i) many.push_back(PlistValue("item " + std::to_string(i)));
    return PlistValue::Dictionary {
        { "bools", PlistValue::Array { true, false } },
        { "integers", PlistValue::Array { 0, 1, 255, 256, 65535, 65536, 4294967295ll, 4294967296ll, -1,
                                          INT64_MIN, INT64_MAX, PlistValue(UINT64_MAX),
                                          PlistValue(std::uint64_t(INT64_MAX) + 1) } },
        { "reals", PlistValue::Array { 0.1, -1e300, 5e-324, 2.0, INFINITY, -INFINITY } },
        { "strings", PlistValue::Array { "", "plain", "<&> \"quoted\" 'single'\r\n\ttabs", "Grüße", "日本語",
                                         "emoji 🎉 pair", std::string(40, 'x') } },
        { "data", PlistValue::Array { Bytes {}, Bytes { 0, 1, 2, 255 }, Bytes(1000, 0xAB) } },
        { "dates", PlistValue::Array { Date::fromTimeIntervalSinceReferenceDate(0),
                                       Date::fromTimeIntervalSince1970(-86400.0 * 365 * 100),
                                       Date::fromTimeIntervalSince1970(1798761600) } },
        { "uids", PlistValue::Array { PlistUid { 0 }, PlistUid { 255 }, PlistUid { 70000 } } },
        { "empty", PlistValue::Dictionary {} },
        { "emptyArray", PlistValue::Array {} },
        { "nested", PlistValue::Dictionary { { "deeper", PlistValue::Array { PlistValue::Dictionary { { "k", "v" } } } } } },
        { "many", many },
        { "key with spaces & <marks>", 1 },
    };
}

TEST(PropertyList, EveryKindRoundTripsThroughBothFormats) {
    const PlistValue original = everyKind();
    for (auto format : { PropertyListFormat::binary, PropertyListFormat::xml }) {
        auto bytes = PropertyList::write(original, format);
        ASSERT_TRUE(bytes) << bytes.error().message;
        PropertyListFormat detected {};
        auto back = PropertyList::read(*bytes, &detected);
        // A read error carries the specific reason in its underlying error, while a write error
        // has it directly in its message.
        ASSERT_TRUE(back) << back.error().underlying->message;
        EXPECT_EQ(detected, format);
        EXPECT_EQ(*back, original) << (format == PropertyListFormat::xml ? "xml" : "binary");
    }
}

TEST(PropertyList, FractionalDatesAndNaNSurviveBothFormats) {
    const PlistValue v = PlistValue::Array { Date::fromTimeIntervalSince1970(1798761600.1234567), std::nan(""),
                                             Date::fromTimeIntervalSince1970(1798761600.0000001) };
    for (auto format : { PropertyListFormat::binary, PropertyListFormat::xml }) {
        auto back = PropertyList::read(*PropertyList::write(v, format));
        ASSERT_TRUE(back);
        EXPECT_EQ((*back->array())[0], v.array()->at(0));
        // NaN is unequal even to itself, so it has to be tested with isnan and not against the
        // original.
        EXPECT_TRUE(std::isnan(*(*back->array())[1].real()));
        EXPECT_EQ((*back->array())[2], v.array()->at(2));
    }
    // Whole seconds are written in the format's plain form.
    auto xml = PropertyList::writeXml(Date::fromTimeIntervalSinceReferenceDate(12));
    EXPECT_NE(xml->find("<date>2001-01-01T00:00:12Z</date>"), std::string::npos) << *xml;
    // A quarter second before 1970 is 23:59:59.75 on the day before. The whole seconds have to be
    // rounded down, to -1 with a fraction of .75; rounding towards zero would leave a negative
    // fraction that the text form can't express.
    auto before1970 = PropertyList::readXml(*PropertyList::writeXml(Date::fromTimeIntervalSince1970(-0.25)));
    EXPECT_EQ(*before1970->date(), Date::fromTimeIntervalSince1970(-0.25));
}

TEST(PropertyList, BinaryLayoutMatchesTheFormat) {
    // {"a": 1}: the dictionary, its key and its value, in that order.
    const Bytes expected = binaryList({ { 0xD1, 0x01, 0x02 }, { 0x51, 'a' }, { 0x10, 0x01 } });
    auto written = PropertyList::writeBinary(PlistValue::Dictionary { { "a", 1 } });
    ASSERT_TRUE(written);
    // Compares every byte, so it also pins the order of objects and the choice of one-byte offsets
    // and references. D1 01 02 is a dictionary of one pair, with the key's reference before the
    // value's.
    EXPECT_EQ(*written, expected);

    // Objects written elsewhere: a 16-bit UTF-16 string, a float, a set read as an array, 1-byte UID.
    auto read = PropertyList::readBinary(binaryList({ { 0xA4, 1, 2, 3, 4 },
                                                      { 0x62, 0x00, 'h', 0xD8, 0x3D },  // lone high surrogate
                                                      { 0x22, 0x3F, 0xC0, 0x00, 0x00 },
                                                      { 0xC1, 5 },
                                                      { 0x80, 0x07 },
                                                      { 0x09 } }));
    ASSERT_TRUE(read) << read.error().underlying->message;
    const auto& items = *read->array();
    // The two UTF-16 units are 'h' and D83D. The unpaired surrogate becomes U+FFFD and doesn't
    // make the read fail.
    EXPECT_EQ(*items[0].string(), "h\uFFFD");
    EXPECT_EQ(*items[1].real(), 1.5);
    // Object 5, the Boolean, is reached only through the set, so this also shows that a set's
    // references are followed.
    EXPECT_EQ(items[2], PlistValue(PlistValue::Array { true }));
    EXPECT_EQ(*items[3].uid(), PlistUid { 7 });
}

TEST(PropertyList, ReadsXmlAsOtherWritersProduceIt) {
    const std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" \"http://example.com/x.dtd\">\n"
                            "<!-- a comment -->\n<plist version=\"1.0\"><dict>\n"
                            "  <key>text</key><string>a &lt;b&gt; &amp; &#233;&#x1F600; <![CDATA[<raw>]]></string>\n"
                            "  <key>empty</key><string/>\n"
                            "  <key>hex</key><integer>0x1F</integer>\n"
                            "  <key>neg</key><integer> -42 </integer>\n"
                            "  <key>real</key><real>-1.5e3</real>\n"
                            "  <key>inf</key><real>+infinity</real>\n"
                            "  <key>data</key><data>\n\tAAEC\n\t/w==\n</data>\n"
                            "  <key>date</key><date>2001-01-01T00:01:00Z</date>\n"
                            "  <key>uid</key><dict><key>CF$UID</key><integer>9</integer></dict>\n"
                            "  <key>yes</key><true/><key>no</key><false></false>\n"
                            "</dict></plist>\n";
    // Goes through read, not readXml, so the format must be recognised even with a byte order mark
    // in front of the XML declaration.
    auto v = PropertyList::read(bytesOf(xml));
    ASSERT_TRUE(v) << v.error().underlying->message;
    // Plain text, named and numeric references and a CDATA section are joined into one string, and
    // the <raw> inside CDATA is not taken for a tag.
    EXPECT_EQ(*v->find("text")->string(), "a <b> & é😀 <raw>");
    EXPECT_EQ(*v->find("empty")->string(), "");
    EXPECT_EQ(*v->find("hex"), PlistValue(31));
    // The source text has spaces around -42, which the integer parser has to ignore.
    EXPECT_EQ(*v->find("neg"), PlistValue(-42));
    EXPECT_EQ(*v->find("real")->real(), -1500.0);
    EXPECT_EQ(*v->find("inf")->real(), INFINITY);
    // The Base64 is split by newlines and tabs. Joined it reads AAEC/w==, which is 00 01 02 FF.
    EXPECT_EQ(*v->find("data")->data(), (Bytes { 0, 1, 2, 255 }));
    EXPECT_EQ(*v->find("date")->date(), Date::fromTimeIntervalSinceReferenceDate(60));
    // In XML a UID appears as a dictionary whose one key is CF$UID, and it must come back as a
    // UID, not as that dictionary.
    EXPECT_EQ(*v->find("uid")->uid(), PlistUid { 9 });
    EXPECT_EQ(*v->find("yes"), PlistValue(true));
    EXPECT_EQ(*v->find("no"), PlistValue(false));
}

// `depth` arrays, each holding `refsPerLevel` references to the next, around one Boolean.
Bytes nestedBinaryArrays(int depth, int refsPerLevel) {
    std::vector<Bytes> objects;
    for (int i = 0; i < depth; ++i) {
        // The marker's low four bits hold the count, and 15 there means that a separate length
        // follows, so refsPerLevel must stay below 15.
        Bytes o { std::uint8_t(0xA0 | refsPerLevel) };
        // Object i refers only to object i + 1, so there is no cycle. References are two bytes
        // wide because 600 levels need indexes above 255.
        for (int r = 0; r < refsPerLevel; ++r) appendBE(o, std::uint64_t(i + 1), 2);
        objects.push_back(o);
    }
    objects.push_back({ 0x09 });
    return binaryList(objects, 0, 2);
}

std::vector<std::pair<std::string, Bytes>> hostileInputs() {
    // The valid list that the patched cases damage, one byte at a time: an array holding the
    // integer 5.
    const Bytes good = binaryList({ { 0xA1, 0x01 }, { 0x10, 0x05 } });
    // Counted from the end, 1 is the last byte of the table position, 9 that of the top object, 24
    // the first byte of the object count, 25 the reference size, 26 the offset size and 34 the
    // first entry of the offset table. So patched(9, 2) asks for object 2 of a list that has only
    // 0 and 1.
    auto patched = [&](std::size_t fromEnd, std::uint8_t value) {
        Bytes b = good;
        b[b.size() - fromEnd] = value;
        return b;
    };
    std::string deepXml;
    for (int i = 0; i < 5000; ++i) deepXml += "<array>";
    // Most binary cases break one object. In AF 13 10 00… the F says that a length follows, 13
    // marks an eight-byte integer, and its value is 2^60, so a count has to be checked against the
    // bytes present before it is used to allocate or read. Among the XML cases,
    // 18446744073709551616 is 2^64, one past the largest unsigned value, and -9223372036854775809
    // is one below INT64_MIN.
    std::vector<std::pair<std::string, Bytes>> cases {
        { "empty input", {} },
        { "header only", bytesOf("bplist00") },
        { "truncated trailer", Bytes(good.begin(), good.end() - 1) },
        { "truncated object", binaryList({ { 0x13, 0x00, 0x01 } }) },
        { "offset size zero", patched(26, 0) },
        { "reference size nine", patched(25, 9) },
        { "object count huge", [&] { Bytes b = good; b[b.size() - 24] = 0x7F; return b; }() },
        { "top object past count", patched(9, 2) },
        { "offset table past the end", patched(1, 0xF0) },
        { "offset table before header", patched(1, 0x02) },
        { "object offset into the trailer", [&] { Bytes b = good; b[b.size() - 34] = 0xFE; return b; }() },
        { "array refers to itself", binaryList({ { 0xA1, 0x00 } }) },
        { "indirect cycle", binaryList({ { 0xA1, 0x01 }, { 0xA1, 0x00 } }) },
        { "reference past count", binaryList({ { 0xA1, 0x07 } }) },
        { "array count of 2^60", binaryList({ { 0xAF, 0x13, 0x10, 0, 0, 0, 0, 0, 0, 0 } }) },
        { "dictionary count past the data", binaryList({ { 0xD3, 0x00, 0x00 } }) },
        { "string longer than the data", binaryList({ { 0x5F, 0x10, 0xFF, 'a' } }) },
        { "data length of 2^63", binaryList({ { 0x4F, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 0 } }) },
        { "UTF-16 count past the data", binaryList({ { 0x6F, 0x11, 0x7F, 0xFF, 0, 'a' } }) },
        { "length that is not an integer", binaryList({ { 0x5F, 0x22, 0, 0, 0, 0 } }) },
        { "integer of 32 bytes", binaryList({ { 0x15, 0 } }) },
        { "16-byte integer beyond 64 bits", binaryList({ { 0x14, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } }) },
        { "real of one byte", binaryList({ { 0x20, 0 } }) },
        { "date of four bytes", binaryList({ { 0x32, 0, 0, 0, 0 } }) },
        { "date that is not a number", binaryList({ { 0x33, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0 } }) },
        { "date of infinite time", binaryList({ { 0x33, 0x7F, 0xF0, 0, 0, 0, 0, 0, 0 } }) },
        { "dictionary key not a string", binaryList({ { 0xD1, 0x01, 0x01 }, { 0x10, 0x01 } }) },
        { "null object", binaryList({ { 0x00 } }) },
        { "unknown marker", binaryList({ { 0x70 } }) },
        { "binary nesting too deep", nestedBinaryArrays(600, 1) },
        { "shared objects that expand exponentially", nestedBinaryArrays(60, 2) },
        { "not a property list", bytesOf("hello") },
        { "XML unclosed dictionary", bytesOf("<plist><dict><key>a</key><true/></plist>") },
        { "XML key without value", bytesOf("<plist><dict><key>a</key></dict></plist>") },
        { "XML member without key", bytesOf("<plist><dict><string>a</string></dict></plist>") },
        { "XML unknown element", bytesOf("<plist><thing/></plist>") },
        { "XML bad entity", bytesOf("<plist><string>&bogus;</string></plist>") },
        { "XML character reference to a surrogate", bytesOf("<plist><string>&#xD800;</string></plist>") },
        { "XML integer with junk", bytesOf("<plist><integer>12x</integer></plist>") },
        { "XML integer beyond 64 bits", bytesOf("<plist><integer>18446744073709551616</integer></plist>") },
        { "XML integer below INT64_MIN", bytesOf("<plist><integer>-9223372036854775809</integer></plist>") },
        { "XML real with junk", bytesOf("<plist><real>1.5.2</real></plist>") },
        { "XML bad Base64", bytesOf("<plist><data>AAE</data></plist>") },
        { "XML malformed date", bytesOf("<plist><date>2001-13-01T00:00:00Z</date></plist>") },
        { "XML date without zone", bytesOf("<plist><date>2001-01-01T00:00:00</date></plist>") },
        { "XML date with an empty fraction", bytesOf("<plist><date>2001-01-01T00:00:00.Z</date></plist>") },
        { "XML Boolean with content", bytesOf("<plist><true>yes</true></plist>") },
        { "XML two root values", bytesOf("<plist><true/><false/></plist>") },
        { "XML content after the root", bytesOf("<plist><true/></plist><plist/>") },
        { "XML empty plist", bytesOf("<plist></plist>") },
        { "XML unterminated comment", bytesOf("<plist><!-- <true/></plist>") },
        { "XML unterminated string", bytesOf("<plist><string>abc") },
        { "XML nesting too deep", bytesOf(deepXml) },
    };
    return cases;
}

TEST(PropertyList, HostileInputGivesAnErrorValue) {
    for (const auto& [name, bytes] : hostileInputs()) {
        const auto start = std::chrono::steady_clock::now();
        auto result = PropertyList::read(bytes);
        EXPECT_FALSE(result) << name;
        // EXPECT_FALSE doesn't end the test, so error() is read only when there is one.
        if (!result) {
            EXPECT_EQ(result.error().domain, PropertyList::errorDomain) << name;
            EXPECT_EQ(result.error().code, PropertyList::readCorruptError) << name;
        }
        // Two references per level over 60 levels make 2^60 leaves out of 61 objects, so a reader
        // that expands them all would never finish. The time is checked after read returns: this
        // catches a slow refusal, not a hang.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
    }
    // The unpatched fixture is fine, so each case fails for its own fault.
    auto good = PropertyList::read(binaryList({ { 0xA1, 0x01 }, { 0x10, 0x05 } }));
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, PlistValue(PlistValue::Array { 5 }));
}

// Counterpart to the exponential case: meeting an object twice is allowed, and only a reference
// back to an object still being read is a cycle.
TEST(PropertyList, SharedObjectsWithinTheLimitsAreRead) {
    auto v = PropertyList::read(nestedBinaryArrays(8, 2));  // 2^8 leaves from 9 objects
    ASSERT_TRUE(v);
    int depth = 0;
    const PlistValue* p = &*v;
    // array() gives null for the Boolean at the bottom, which ends the walk. The size is asserted
    // before front(), which needs a non-empty array.
    while (p->array()) {
        ASSERT_EQ(p->array()->size(), 2u);
        p = &p->array()->front();
        ++depth;
    }
    EXPECT_EQ(depth, 8);
}

TEST(PropertyList, WritingNestingBeyondTheLimitFails) {
    PlistValue v = true;
    // Runs maxDepth + 2 times, so even when the outermost array counts as level 0 the innermost
    // one lies at maxDepth + 1.
    for (int i = 0; i <= PropertyList::maxDepth + 1; ++i) {
        PlistValue::Array wrapper;
        // Moves the tree into its new parent; an initializer list would copy its element at each
        // level.
        wrapper.push_back(std::move(v));
        v = std::move(wrapper);
    }
    EXPECT_FALSE(PropertyList::writeBinary(v));
    EXPECT_FALSE(PropertyList::writeXml(v));
}

}
}
