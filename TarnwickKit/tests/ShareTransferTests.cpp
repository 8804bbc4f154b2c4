/*
 * Checks how offered file names are cleaned, shortened and numbered, and which transfer headers
 * are refused, how they are titled and how they are coded as JSON. The name rules come first
 * because headers depend on them: forFile and decoding both pass a name through the sanitiser.
 * Limits are tested at the last accepted and the first refused value, and they count UTF-8 bytes,
 * not characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "TarnwickKit/ShareTransfer.hpp"

using namespace tarnwick;

namespace {
// A fixed id lets the JSON be compared as a whole string.
const Uuid kId = *Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
}

TEST(ShareFileName, SanitisesOfferedNames) {
    const std::string fallback(ShareFileName::fallback);
    // Only the last path component is kept, a colon becomes a hyphen, control characters vanish,
    // and leading dots and white space go in any mixture. A name with nothing left becomes the
    // fallback. The NUL case passes its length of 12, since a plain literal would end at the NUL.
    const struct { std::optional<std::string> in; std::string out; } cases[] = {
        { "a/b/c.txt", "c.txt" },
        { "reports/", "reports" },
        { "///", fallback },
        { "", fallback },
        { std::nullopt, fallback },
        { "12:30 notes.txt", "12-30 notes.txt" },
        { "tab\there\nand\r\nline.txt", "tabhereandline.txt" },
        { " ..hidden ", "hidden" },
        { "...", fallback },
        { ". . x", "x" },
        // Dots and white space alternate: stripped until neither is left.
        { ". ..", fallback },
        { ".\u00A0..", fallback },
        { ". .", fallback },
        { ".", fallback },
        { "..", fallback },
        { "a/..", fallback },
        { ".  .txt", "txt" },
        { "\t. \u3000.report.pdf", "report.pdf" },
        { "../../.bashrc", "bashrc" },
        { std::string("nul\0byte.txt", 12), "nulbyte.txt" },
        { "zero\u200Bwidth\u2028sep.txt", "zerowidthsep.txt" },
        { "new\U0001F600emoji.png", "newemoji.png" },  // not defined in Unicode 3.2
        { "\uFDD0x\uFFFE", "x" },
    };
    for (const auto& c : cases) EXPECT_EQ(ShareFileName::sanitized(c.in), c.out) << c.in.value_or("<absent>");
}

TEST(ShareFileName, ClampsLongNamesKeepingTheExtension) {
    const std::string pdf = ShareFileName::sanitized(std::string(296, 'a') + ".pdf");
    // The usual limit is 200 bytes: 196 for the stem and 4 for ".pdf".
    EXPECT_EQ(pdf, std::string(196, 'a') + ".pdf");

    // A two-byte character straddling the budget is removed whole.
    const std::string fits = ShareFileName::sanitized(std::string(194, 'a') + "é" + std::string(100, 'b') + ".pdf");
    // 194 + 2 + 4 is exactly 200, so the "é" stays. One more "a" in front would make 201, so the
    // next case drops the whole character and ends at 199 bytes.
    EXPECT_EQ(fits, std::string(194, 'a') + "é.pdf");
    const std::string straddle = ShareFileName::sanitized(std::string(195, 'a') + "ééé.pdf");
    EXPECT_EQ(straddle, std::string(195, 'a') + ".pdf");

    const std::string longExtension(240, 'e');
    // A long extension may push the name past 200, because the stem keeps at least 8 bytes: 8 + 1
    // + 240 = 249.
    EXPECT_EQ(ShareFileName::sanitized(std::string(20, 's') + "." + longExtension), std::string(8, 's') + "." + longExtension);
    // An extension too long for any stem is cut so the whole name still fits 255 bytes.
    std::string wideExtension;
    for (int i = 0; i < 100; ++i) wideExtension += "é";
    const std::string cut = ShareFileName::sanitized(std::string(100, 's') + "." + std::string(300, 'e'));
    EXPECT_EQ(cut, std::string(8, 's') + "." + std::string(246, 'e'));
    // The extension may take 255 − 8 − 1 = 246 bytes. "x" and 122 two-byte characters fill 245 of
    // them, and the odd byte left over stays unused, hence 254.
    const std::string cutWide = ShareFileName::sanitized(std::string(100, 's') + ".x" + wideExtension + wideExtension);
    EXPECT_EQ(cutWide.size(), 254u);  // a two-byte character never split
    EXPECT_EQ(ShareFileName::sanitized(cutWide), cutWide);
    // Cut just after a space, the extension loses the space too, so sanitising again changes nothing.
    const std::string spaced = ShareFileName::sanitized("d." + std::string(252, 'e') + " tail");
    // With a one-byte stem the extension has 253 bytes: 252 letters and the space, which is then
    // stripped. Left in place, it would make a second pass give a different name.
    EXPECT_EQ(spaced, "d." + std::string(252, 'e'));
    EXPECT_EQ(ShareFileName::sanitized(spaced), spaced);
    // The number of a unique name pushes the stem, not the limit.
    const std::string numbered = ShareFileName::unique(cut, { cut });
    // " 2" needs two bytes, so the stem shrinks from 8 to 6 and the total stays at 6 + 2 + 1 + 246
    // = 255.
    EXPECT_EQ(numbered, std::string(6, 's') + " 2." + std::string(246, 'e'));
    EXPECT_EQ(ShareFileName::sanitized(std::string(250, 'n')), std::string(200, 'n'));
    EXPECT_EQ(ShareFileName::sanitized(std::string(200, 'n')), std::string(200, 'n'));
}

TEST(ShareFileName, MakesNamesUniqueIgnoringCase) {
    EXPECT_EQ(ShareFileName::unique("Photo.JPG", { "photo.jpg" }), "Photo 2.JPG");
    // Numbering starts at 2 and moves on past names that are taken. The result keeps the spelling
    // of the wanted name, not that of the existing one.
    EXPECT_EQ(ShareFileName::unique("Photo.JPG", { "photo.jpg", "PHOTO 2.jpg" }), "Photo 3.JPG");
    EXPECT_EQ(ShareFileName::unique("Photo.JPG", {}), "Photo.JPG");
    EXPECT_EQ(ShareFileName::unique("README", { "readme", "Readme 2" }), "README 3");
    EXPECT_EQ(ShareFileName::unique("Ärger.txt", { "ärger.txt" }), "Ärger 2.txt");
}

TEST(ShareTransferHeader, RejectsWhatCannotBeSent) {
    // The fields are set after forFile, which would clean the name, so that the check also sees
    // missing and empty ones.
    auto file = [](std::optional<std::string> name, std::optional<std::int64_t> size) {
        auto h = ShareTransferHeader::forFile("x", std::nullopt, 0, kId);
        h.fileName = std::move(name);
        h.byteCount = size;
        return h.rejectionReason();
    };
    // With both fields missing the name is reported, so it is checked before the size.
    EXPECT_EQ(file(std::nullopt, std::nullopt), "The file has no name.");
    EXPECT_EQ(file("", 1), "The file has no name.");
    EXPECT_EQ(file("a", std::nullopt), "The file’s size is unknown.");
    EXPECT_EQ(file("a", -1), "The file’s size is unknown.");
    EXPECT_EQ(file("a", 536'870'913), "Files over 512 MB can’t be sent.");
    // 512 × 1024 × 1024 = 536,870,912 is still accepted, and so is an empty file; one byte more is
    // refused.
    EXPECT_EQ(file("a", 536'870'912), std::nullopt);
    EXPECT_EQ(file("a", 0), std::nullopt);

    EXPECT_EQ(ShareTransferHeader::forText(std::string(1'000'000, 'a'), kId).rejectionReason(), std::nullopt);
    std::string threeByte;
    // 333,334 signs of three bytes make 1,000,002 bytes, over the limit of 1,000,000 although the
    // character count is far below it.
    for (int i = 0; i < 333'334; ++i) threeByte += "€";
    EXPECT_EQ(ShareTransferHeader::forText(threeByte, kId).rejectionReason(), "The text is too long to send.");
    EXPECT_EQ(ShareTransferHeader::forText("", kId).rejectionReason(), "The text was empty.");
    EXPECT_EQ(ShareTransferHeader::forURL(std::string(8192, 'a'), kId).rejectionReason(), std::nullopt);
    EXPECT_EQ(ShareTransferHeader::forURL(std::string(8193, 'a'), kId).rejectionReason(), "The link is too long to send.");
    auto link = ShareTransferHeader::forURL("", kId);
    // The kind decides which field counts: text cannot stand in for an empty link.
    link.text = "filled in";
    EXPECT_EQ(link.rejectionReason(), "The link was empty.");
}

TEST(ShareTransferHeader, NamesItsItem) {
    EXPECT_EQ(ShareTransferHeader::forURL("https://example.com/a?b", kId).displayName(), "example.com");
    EXPECT_EQ(ShareTransferHeader::forURL("not a url", kId).displayName(), "not a url");
    auto noLink = ShareTransferHeader::forURL("", kId);
    noLink.url.reset();
    EXPECT_EQ(noLink.displayName(), "Link");
    // Empty lines at the start are skipped and the first line with content is trimmed. A line of
    // spaces alone counts as that line, so the next case gives "Text" and never reaches "World".
    EXPECT_EQ(ShareTransferHeader::forText("\n\n  Hello \nWorld", kId).displayName(), "Hello");
    EXPECT_EQ(ShareTransferHeader::forText("\r\n   \nWorld", kId).displayName(), "Text");
    // The Unicode line and paragraph separators and U+0085 end a line just as "\n" does.
    EXPECT_EQ(ShareTransferHeader::forText("\u2029\u0085first\u2028second", kId).displayName(), "first");
    EXPECT_EQ(ShareTransferHeader::forFile("dir/x.pdf", std::nullopt, 1, kId).displayName(), "x.pdf");
}

TEST(ShareTransferHeader, CodesPresentFieldsOnly) {
    const auto h = ShareTransferHeader::forFile("a/b.txt", "public.plain-text", 3, kId);
    EXPECT_EQ(encodeJson(h).value(), R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","kind":"file","fileName":"b.txt",)"
                                     R"("typeIdentifier":"public.plain-text","byteCount":3})");
    EXPECT_EQ(decodeJson<ShareTransferHeader>(encodeJson(h).value()).value(), h);
    // A received name is sanitised again before anyone can use it as a path piece.
    const auto offered = decodeJson<ShareTransferHeader>(
        R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","kind":"file","fileName":"../../.bashrc","byteCount":1})");
    // Cleaning happens while decoding, so a sender that skipped it cannot bring a path in.
    EXPECT_EQ(offered.value().fileName, "bashrc");
    EXPECT_FALSE(decodeJson<ShareTransferHeader>(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","kind":"photo"})").ok());
    EXPECT_FALSE(decodeJson<ShareChunk>(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","index":1.5,"data":""})").ok());
    EXPECT_EQ(allCases<ShareItemKind>(), (std::vector { ShareItemKind::url, ShareItemKind::text, ShareItemKind::file }));
}
