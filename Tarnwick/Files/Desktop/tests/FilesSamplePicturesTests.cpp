// The practice sandbox's document and picture drawn through the desktop codec, checked in their real formats
// and the picture checked against its reference.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/Files/FilesPracticeSandbox.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Counts matches that do not overlap, by walking the iterator from the first match to the end; no
// match gives 0.
std::size_t count(const std::string& text, const std::regex& pattern) {
    return std::size_t(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

TEST(FilesSamplePictures, TheDocumentIsOneLetterPageAndThePictureABeachOf1200By800) {
    VirtualRunLoop loop;
    platform::desktop::QtTextShaper::ensureApplication();
    const platform::desktop::DesktopImageCodec codec;
    const auto made = FilesPracticeSandbox::create(&codec);
    ASSERT_TRUE(made) << made.error().message;
    const auto& box = **made;

    const Bytes pdf = *files::readFile(box.samples / "Weekend Plans.pdf");
    const std::string document(pdf.begin(), pdf.end());
    EXPECT_TRUE(document.starts_with("%PDF-")) << document.substr(0, 16);
    // The [^s] keeps a page tree node, written /Type /Pages, from being counted as a page.
    EXPECT_EQ(count(document, std::regex(R"(/Type\s*/Page[^s])")), 1u);
    // PDF sizes are in points, 72 to the inch, so 612 by 792 is 8.5 by 11 inches. The optional
    // fraction accepts 612.0 as well as 612.
    EXPECT_EQ(count(document, std::regex(R"(/MediaBox\s*\[\s*0\s+0\s+612(\.0+)?\s+792(\.0+)?\s*\])")), 1u);
    // The text is drawn in the system font, which the document carries.
    EXPECT_GE(count(document, std::regex(R"(/FontFile2?)")), 1u);

    const Bytes png = *files::readFile(box.samples / "Beach.png");
    // The eight signature bytes and the 25 of the header chunk make 33. The bit depth read below
    // is at 24: after the signature come the chunk's length and type, then four bytes each of
    // width and height.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' }));
    EXPECT_EQ(png[24], 8) << "8 bits a component";
    const auto beach = codec.decode(png);
    ASSERT_TRUE(beach);
    ASSERT_EQ(beach->width(), 1200);
    ASSERT_EQ(beach->height(), 800);
    struct Probe { int x, y; double r, g, b; const char* where; };
    // Sky and sea meet at row 440, so the probes at 439 and 441 straddle the edge without touching
    // it. The tolerance of 0.02 is about 5 steps of 255.
    const Probe probes[] = {
        { 300, 0, 0.36, 0.62, 0.92, "the sky's top" },
        { 300, 439, 0.78, 0.89, 0.98, "the sky's bottom" },
        { 300, 441, 0.10, 0.52, 0.70, "the sea's top" },
        { 300, 799, 0.86, 0.74, 0.54, "the sand's bottom" },
        { 919, 201, 1.0, 0.93, 0.62, "the sun's centre" },
    };
    for (const auto& p : probes) {
        const auto c = beach->pixel(p.x, p.y);
        EXPECT_NEAR(c.red, p.r, 0.02) << p.where;
        EXPECT_NEAR(c.green, p.g, 0.02) << p.where;
        EXPECT_NEAR(c.blue, p.b, 0.02) << p.where;
        EXPECT_NEAR(c.alpha, 1, 0.001) << p.where;
    }

    // The copies land in the build folder before the sandbox is removed, and the comparison below
    // reads the copied picture.
    fs::copy_file(box.samples / "Weekend Plans.pdf", test::buildFolder() / "files-sample-weekend-plans.pdf",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(box.samples / "Beach.png", test::buildFolder() / "files-sample-beach.png", fs::copy_options::overwrite_existing);
    EXPECT_TRUE(test::matchesReference(test::buildFolder() / "files-sample-beach.png"));
    box.trashUserItemsAndRemove();
    test::finishFilesWork(loop);
}

}
}
