#include <gtest/gtest.h>

#include "Foundation/TypeIdentifier.hpp"

using namespace tarnwick;

TEST(TypeIdentifier, FromFileNamesAndExtensions) {
    const struct { const char* name; const char* identifier; } cases[] = {
        { "photo.PNG", "public.png" },   { "a.jpg", "public.jpeg" },   { "b.jpeg", "public.jpeg" },
        { "scan.pdf", "com.adobe.pdf" }, { "notes.txt", "public.plain-text" }, { "page.htm", "public.html" },
        { "x.tif", "public.tiff" },      { "favicon.ico", "com.microsoft.ico" }, { "a.tar.zip", "public.zip-archive" },
    };
    for (const auto& c : cases) {
        auto type = TypeIdentifier::fromFileName(c.name);
        ASSERT_TRUE(type) << c.name;
        EXPECT_EQ(type->identifier(), c.identifier) << c.name;
    }
    for (const char* name : { "README", ".bashrc", "archive.unknownext", "trailing." })
        EXPECT_FALSE(TypeIdentifier::fromFileName(name)) << name;
    EXPECT_FALSE(TypeIdentifier::fromFilenameExtension(".png"));
    // An application bundle is a folder, not data.
    EXPECT_FALSE(TypeIdentifier::fromFilenameExtension("app"));
    EXPECT_EQ(TypeIdentifier::fromFilenameExtension("app", TypeIdentifier::item()), TypeIdentifier::applicationBundle());
}

TEST(TypeIdentifier, FromMimeTypes) {
    EXPECT_EQ(TypeIdentifier::fromMimeType("image/PNG"), TypeIdentifier::png());
    EXPECT_EQ(TypeIdentifier::fromMimeType("text/html; charset=utf-8"), TypeIdentifier::html());
    EXPECT_EQ(TypeIdentifier::fromMimeType("image/x-icon")->identifier(), "com.microsoft.ico");
    EXPECT_FALSE(TypeIdentifier::fromMimeType("application/x-unknown"));
    EXPECT_FALSE(TypeIdentifier::fromMimeType(""));
    EXPECT_FALSE(TypeIdentifier::fromMimeType("image/png", TypeIdentifier::text()));
}

TEST(TypeIdentifier, Conformance) {
    EXPECT_TRUE(TypeIdentifier::png().conforms(TypeIdentifier::image()));
    EXPECT_TRUE(TypeIdentifier::png().conforms(TypeIdentifier::data()));
    EXPECT_TRUE(TypeIdentifier::png().conforms(TypeIdentifier::item()));
    EXPECT_TRUE(TypeIdentifier::pdf().conforms(TypeIdentifier::content()));
    EXPECT_FALSE(TypeIdentifier::pdf().conforms(TypeIdentifier::image()));
    EXPECT_FALSE(TypeIdentifier::image().conforms(TypeIdentifier::png()));
    EXPECT_TRUE(TypeIdentifier::fileUrl().conforms(TypeIdentifier::url()));
    EXPECT_TRUE(TypeIdentifier::utf8PlainText().conforms(TypeIdentifier::text()));
    EXPECT_TRUE(TypeIdentifier::folder().conforms(TypeIdentifier::directory()));
    EXPECT_FALSE(TypeIdentifier::folder().conforms(TypeIdentifier::data()));
    EXPECT_TRUE(TypeIdentifier::aliasFile().conforms(TypeIdentifier::data()));
    EXPECT_TRUE(TypeIdentifier::applicationBundle().conforms(TypeIdentifier::package()));
}

TEST(TypeIdentifier, KnownIdentifiersAndTheirFacts) {
    for (const char* id : { "public.item", "public.file-url", "public.image", "public.png", "public.jpeg",
                            "com.adobe.pdf", "public.folder", "com.apple.alias-file", "public.plain-text",
                            "public.utf8-plain-text", "public.url", "public.tiff", "public.data",
                            "com.apple.application-bundle" }) {
        auto type = TypeIdentifier::withIdentifier(id);
        ASSERT_TRUE(type) << id;
        EXPECT_EQ(type->identifier(), id);
    }
    EXPECT_EQ(TypeIdentifier::withIdentifier("Public.PNG"), TypeIdentifier::png());
    EXPECT_FALSE(TypeIdentifier::withIdentifier("dyn.unknown"));
    EXPECT_EQ(TypeIdentifier::pdf().localizedDescription(), "PDF document");
    EXPECT_EQ(TypeIdentifier::jpeg().preferredFilenameExtension(), "jpeg");
    EXPECT_EQ(TypeIdentifier::jpeg().preferredMimeType(), "image/jpeg");
    EXPECT_EQ(TypeIdentifier::item().localizedDescription(), std::nullopt);
}

TEST(TypeIdentifier, ImageOrPdfByFileName) {
    for (const char* yes : { "a.png", "b.JPG", "c.heic", "d.pdf", "e.svg", "f.gif" }) EXPECT_TRUE(isImageOrPdfFileName(yes)) << yes;
    for (const char* no : { "a.txt", "b", "c.app", "d.mov", ".png" }) EXPECT_FALSE(isImageOrPdfFileName(no)) << no;
}
