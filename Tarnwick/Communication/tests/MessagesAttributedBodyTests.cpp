/*
 * Checks the attributed-body decoder against typed-stream blobs built by a helper, first that text
 * survives the round trip and then that damaged input gives nothing. The damage is systematic:
 * each possible cut, then each byte outside the text replaced by several values, then single
 * fields changed on purpose. A blob with a changed byte may still decode, but the result must be
 * found inside that blob.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Communication/MessagesAttributedBodyDecoder.hpp"
#include "Tests/Support/MessagesFixtures.hpp"

namespace tarnwick {
namespace {

using testing::TypedStreamOptions;
using testing::typedStreamAttributedString;

std::optional<std::string> decoded(std::string_view blob) { return MessagesAttributedBodyDecoder(blob).decode(); }

TEST(MessagesAttributedBody, DecodesBothClassChainsLongLengthsAndClassReferences) {
    const std::string longText(200, 'x');
    struct Case {
        std::string text;
        TypedStreamOptions options;
    };
    const Case cases[] = {
        { "Hi there", {} },
        { "Hi there", { .mutableClasses = true } },
        { "Gr\u00fc\u00dfe \U0001F600", { .classByReference = true } },
        { longText, { .mutableClasses = true, .classByReference = true } },
        { "", { .trailingAttributes = false } },
        { std::string(40000, 'y'), {} },  // a four-byte length
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(typedStreamAttributedString(c.text, c.options)), c.text);
    // The two-byte length form is what a 200-byte text takes.
    const std::string blob = typedStreamAttributedString(longText);
    // 200 is 0xC8, stored after the 0x81 mark with its low byte first. The length 3 is passed
    // because the last byte is zero and would otherwise end the string early.
    EXPECT_NE(blob.find(std::string("\x81\xc8\x00", 3)), std::string::npos);
}

TEST(MessagesAttributedBody, EveryCutAndEveryWrongFieldGivesNothing) {
    for (const bool mutableClasses : { false, true }) {
        const std::string blob =
            typedStreamAttributedString("Hello", { .mutableClasses = mutableClasses, .classByReference = true,
                                                   .trailingAttributes = false });
        // The attributes are left out of this blob, and losing even its last byte must give
        // nothing.
        for (std::size_t length = 0; length < blob.size(); ++length) {
            // Each cut is a copy of its own, so the sanitizer sees any read past its end.
            const std::string cut = blob.substr(0, length);
            EXPECT_EQ(decoded(cut), std::nullopt) << length;
        }
        // Every byte changed (but the text's own) gives nothing or, at most, a different decode that still
        // stays inside the blob.
        const std::size_t textAt = blob.find("Hello");
        for (std::size_t at = 0; at < blob.size(); ++at) {
            if (at >= textAt && at < textAt + 5) continue;
            for (const unsigned char replacement : { 0x00, 0x7F, 0x81, 0x82, 0x84, 0x85, 0x86, 0x92, 0xFF }) {
                if (static_cast<unsigned char>(blob[at]) == replacement) continue;
                std::string wrong = blob;
                wrong[at] = char(replacement);
                const auto result = decoded(wrong);
                if (result) EXPECT_NE(wrong.find(*result), std::string::npos) << at;
            }
        }
    }
    const std::string good = typedStreamAttributedString("Hi");
    auto changed = [&](std::size_t at, char c) {
        std::string s = good;
        s[at] = c;
        return s;
    };
    EXPECT_EQ(decoded(changed(0, 5)), std::nullopt);    // stream version
    EXPECT_EQ(decoded(changed(2, 'S')), std::nullopt);  // signature
    // 1000 is 0x03E8, so a low byte of 0xE9 makes it 1001.
    EXPECT_EQ(decoded(changed(14, char(0xE9))), std::nullopt);  // system version 1001
    std::string otherClass = good;
    // Both names have 8 characters, so a stored length still fits and the class name alone is
    // wrong.
    otherClass.replace(otherClass.find("NSString"), 8, "NSNumber");
    EXPECT_EQ(decoded(otherClass), std::nullopt);
    // 0xC3 opens a two-byte character, and 0x28 cannot be its second byte.
    std::string badText = typedStreamAttributedString("\xC3\x28");
    EXPECT_EQ(decoded(badText), std::nullopt);  // not UTF-8
}

}
}
