/*
 * Builds keyed archives in memory with KeyedArchiveWriter and checks what KeyedArchive::decodeRoot
 * makes of them. add and instance store an object and return a reference to it, later objects hold
 * such references, and finish names the root and produces the bytes. Decoding can fail, succeed
 * without an object or succeed with a value, so a test asserts ok() before it looks at the
 * optional inside, and two dereferences lead to the value.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Foundation/KeyedArchive.hpp"
#include "Tests/Support/NotificationFixtures.hpp"

namespace tarnwick {
namespace {

using ArchiveKind = ArchivedValue::Kind;
using test::KeyedArchiveWriter;

// Returns a new, equal tree on each call, so one can be encoded and another compared with the
// result. 0.25 and 789.5 are exact in binary, so the comparison needs no tolerance.
ArchivedValue plainTree() {
    return ArchivedValue::Dictionary {
        { "text", std::string("Grüße 🎉") },
        { "flag", true },
        { "count", PlistInteger { -42 } },
        { "ratio", 0.25 },
        { "bytes", Bytes { 0, 1, 255 } },
        { "when", Date::fromTimeIntervalSinceReferenceDate(789.5) },
        { "list", ArchivedValue::Array { std::string("a"), ArchivedValue::Dictionary { { "deep", PlistInteger { 1 } } } } },
        { "empty", ArchivedValue::Dictionary {} },
    };
}

TEST(KeyedArchiveTests, PlainDataDecodesInBothFormats) {
    for (const auto format : { PropertyListFormat::binary, PropertyListFormat::xml }) {
        KeyedArchiveWriter writer;
        const auto root = writer.encode(plainTree());
        const auto decoded = KeyedArchive::decodeRoot(writer.finish(root, format));
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        ASSERT_TRUE(decoded->has_value());
        EXPECT_EQ(**decoded, plainTree());
    }
}

TEST(KeyedArchiveTests, StringsAndDataStoredAsObjectsAndSharedReferences) {
    KeyedArchiveWriter writer;
    const auto shared = writer.add("shared");
    // The text is stored directly in NS.string, while NS.data further down holds a reference to a
    // separate object. Both ways must decode, and the mutable classes give the same kinds as the
    // plain ones.
    const auto mutableText = writer.instance("NSMutableString", { { "NS.string", "typed" } });
    const auto bytes = writer.add(Bytes { 7, 8 });
    const auto data = writer.instance("NSMutableData", { { "NS.data", bytes } });
    // The same reference stands here twice. That's sharing and not a cycle, so it must decode into
    // two equal elements.
    const auto list = writer.instance("NSMutableArray", { { "NS.objects", PlistValue::Array { shared, shared, mutableText, data } } });
    const auto decoded = KeyedArchive::decodeRoot(writer.finish(list));
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(**decoded, (ArchivedValue::Array { std::string("shared"), std::string("shared"), std::string("typed"), Bytes { 7, 8 } }));
}

TEST(KeyedArchiveTests, UnknownClassesBecomePlaceholdersUnlessDecodingIsSecure) {
    KeyedArchiveWriter writer;
    const auto foreign = writer.instance("UNSecretAction", { { "payload", "ignored" } });
    const auto set = writer.instance("NSSet", { { "NS.objects", PlistValue::Array {} } });
    const auto key = writer.add("k");
    // The class is a known one, but its key is the number 3 and not a string, so the whole
    // dictionary becomes a placeholder.
    const auto numberKeyed = writer.instance("NSDictionary", { { "NS.keys", PlistValue::Array { writer.add(3) } },
                                                               { "NS.objects", PlistValue::Array { key } } });
    const auto list = writer.instance("NSArray", { { "NS.objects", PlistValue::Array { foreign, set, numberKeyed, key } } });
    const Bytes archive = writer.finish(list);

    // Without options, an object that can't be represented costs only its own place: the list
    // keeps its length, and the string after the placeholders still decodes.
    const auto lenient = KeyedArchive::decodeRoot(archive);
    ASSERT_TRUE(lenient.ok()) << lenient.error().message;
    EXPECT_EQ(**lenient, (ArchivedValue::Array { ArchivedValue::Placeholder { "UNSecretAction" }, ArchivedValue::Placeholder { "NSSet" },
                                                 ArchivedValue::Placeholder { "NSDictionary" }, std::string("k") }));

    // A set of allowed kinds turns the placeholders into a failure of the whole archive.
    const KeyedArchive::Options secure { std::set { ArchiveKind::array, ArchiveKind::string } };
    EXPECT_FALSE(KeyedArchive::decodeRoot(archive, secure).ok());
    // This archive holds just an empty array, so the refusal can only come from the missing array
    // kind and not from an unknown class.
    const KeyedArchive::Options noArrays { std::set { ArchiveKind::dictionary, ArchiveKind::string } };
    EXPECT_FALSE(KeyedArchive::decodeRoot(KeyedArchiveWriter::archive(ArchivedValue::Array {}), noArrays).ok());
}

TEST(KeyedArchiveTests, NoRootAndTheNullRootAreNoObject) {
    KeyedArchiveWriter writer;
    const auto none = KeyedArchive::decodeRoot(writer.finish(std::nullopt));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    // Reference 0 is the archive's null object. As the root it means success with no object,
    // whereas inside an array it's an error, as a case below shows.
    const auto null = KeyedArchive::decodeRoot(writer.finish(PlistUid { 0 }));
    ASSERT_TRUE(null.ok());
    EXPECT_FALSE(null->has_value());
}

// Each hostile archive is unreadable: an error, never a crash, a loop or unbounded memory.
TEST(KeyedArchiveTests, HostileArchivesAreUnreadable) {
    // reason is a fragment that the error message must contain, and make builds the archive only
    // when its turn in the loop comes.
    struct Case {
        const char* name;
        const char* reason;
        std::function<Bytes()> make;
    };
    const std::vector<Case> cases {
        { "root past the end", "past the objects", [] { return KeyedArchiveWriter().finish(PlistUid { 99 }); } },
        { "member past the end", "past the objects", [] {
             KeyedArchiveWriter w;
             return w.finish(w.instance("NSArray", { { "NS.objects", PlistValue::Array { PlistUid { 1u << 30 } } } }));
         } },
        { "huge reference", "past the objects", [] { return KeyedArchiveWriter().finish(PlistUid { UINT64_MAX }); } },
        { "class past the end", "no class", [] {
             KeyedArchiveWriter w;
             return w.finish(w.add(PlistValue::Dictionary { { "$class", PlistUid { 1000 } } }));
         } },
        { "array holding itself", "cycle", [] {
             KeyedArchiveWriter w;
             // The array is stored without members first, because its own reference exists only
             // after that. NS.objects is then filled in through objects().
             const auto self = w.instance("NSArray");
             (*w.objects()[self.value].dictionary())["NS.objects"] = PlistValue::Array { self };
             return w.finish(self);
         } },
        { "two dictionaries in a cycle", "cycle", [] {
             KeyedArchiveWriter w;
             const auto key = w.add("k");
             const auto first = w.instance("NSDictionary");
             const auto second = w.instance("NSDictionary", { { "NS.keys", PlistValue::Array { key } },
                                                              { "NS.objects", PlistValue::Array { first } } });
             // f is taken after the last object has been stored, since it would be left dangling
             // if storing another moved the existing ones. The cycle is first to second and back
             // to first.
             auto& f = *w.objects()[first.value].dictionary();
             f["NS.keys"] = PlistValue::Array { key };
             f["NS.objects"] = PlistValue::Array { second };
             return w.finish(first);
         } },
        { "keys and objects of different counts", "do not pair", [] {
             KeyedArchiveWriter w;
             const auto key = w.add("k");
             return w.finish(w.instance("NSDictionary", { { "NS.keys", PlistValue::Array { key, key } },
                                                          { "NS.objects", PlistValue::Array { key } } }));
         } },
        { "null inside an array", "null object", [] {
             KeyedArchiveWriter w;
             return w.finish(w.instance("NSArray", { { "NS.objects", PlistValue::Array { PlistUid { 0 } } } }));
         } },
        { "a reference that is a number", "not a reference", [] {
             KeyedArchiveWriter w;
             // The 1 is a plain integer. Only a PlistUid counts as a reference, even if the number
             // would be a valid position.
             return w.finish(w.instance("NSArray", { { "NS.objects", PlistValue::Array { 1 } } }));
         } },
        { "deep nesting", "too deeply", [] {
             KeyedArchiveWriter w;
             auto inner = w.add("leaf");
             // The count follows maxDepth, so the archive stays ten or more levels too deep if the
             // limit is changed.
             for (int i = 0; i < KeyedArchive::maxDepth + 10; ++i)
                 inner = w.instance("NSArray", { { "NS.objects", PlistValue::Array { inner } } });
             return w.finish(inner);
         } },
        { "references that double at every level", "too large", [] {
             KeyedArchiveWriter w;
             auto inner = w.add(std::string(1000, 'x'));
             // Each list refers twice to the one before it. The archive has about 40 small lists
             // and one string of 1000 bytes, but expanding it would give 2^40 copies, over a
             // trillion. The expected reason is the size, so 40 levels must remain within the
             // depth limit.
             for (int i = 0; i < 40; ++i) inner = w.instance("NSArray", { { "NS.objects", PlistValue::Array { inner, inner } } });
             return w.finish(inner);
         } },
        { "a list claiming a huge count of objects", "correct format", [] {
             KeyedArchiveWriter w;
             Bytes bytes = w.finish(w.add("x"));
             // A binary property list ends in a 32-byte trailer whose bytes 8 to 15 hold the
             // number of objects, which are the bytes from size - 24 to size - 17. Setting all
             // eight to 0x7f claims far more objects than the file could hold.
             for (std::size_t i = bytes.size() - 24; i < bytes.size() - 16; ++i) bytes[i] = 0x7f;
             return bytes;
         } },
        { "no objects", "no keyed archive", [] { return *PropertyList::writeBinary(PlistValue::Dictionary { { "$top", PlistValue::Dictionary {} } }); } },
        { "not a property list", "correct format", [] { return bytesOf("bplist00 truncated"); } },
        { "a date without time", "no time", [] {
             KeyedArchiveWriter w;
             // NSDate is a known class, so a missing time must be an error and not a placeholder
             // or a default date.
             return w.finish(w.instance("NSDate"));
         } },
    };
    for (const auto& c : cases) {
        const auto decoded = KeyedArchive::decodeRoot(c.make());
        ASSERT_FALSE(decoded.ok()) << c.name;
        // Checking the reason makes sure that each archive is refused for the defect it was built
        // with and not by some earlier check.
        EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos) << c.name << ": " << decoded.error().message;
    }
}

}
}
