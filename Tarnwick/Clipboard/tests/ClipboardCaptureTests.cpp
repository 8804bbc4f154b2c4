/*
 * Drives the real history service against the simulated pasteboard, workspace, image codec and
 * thumbnailer in `sim`, and checks what ends up in `clips`. A test usually starts the service,
 * hands over items with copy() and reads the list straight afterwards, newest first. Time moves
 * only through the test's loop, so dates and polls are exact. Simulator settings that affect the
 * poll or a thumbnail are made before the service starts. Read counters on the simulated
 * pasteboard show what was not looked at, which the list alone cannot tell.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Clipboard/tests/ClipboardTestSupport.hpp"

namespace tarnwick {
namespace {

namespace pbt = platform::pasteboardType;
using platform::PasteboardItem;

PasteboardItem textItem(const std::string& text) { return PasteboardItem::text(text); }

class ClipboardCaptureTest : public test::ClipboardServiceTest {
protected:
    // Runs before a service is started, so clips captured by a tick can be expected to name
    // "Editor" as their source.
    void SetUp() override {
        // Ticks find another application in front.
        sim.workspace.launch({ .bundleIdentifier = "org.example.Editor", .name = "Editor" }, true);
    }
};

TEST_F(ClipboardCaptureTest, EachKindIsRecognisedWithItsPreview) {
    startService();
    struct Case {
        std::string text;
        Clip::Kind kind;
        std::string preview;
        std::optional<std::string> color;
    };
    // Three digits are doubled one by one (#abc gives #AABBCC), and of eight only the first six
    // are kept (#12345678 gives #123456). Four or five digits stay plain text. A link keeps its
    // own spelling, so HTTP is not lowered, and a bare host, another scheme or a missing host
    // makes it text.
    const std::vector<Case> cases {
        { "#abc", Clip::Kind::color, "#AABBCC", "#AABBCC" },
        { "#12345678", Clip::Kind::color, "#123456", "#123456" },
        { "  #a1b2c3 \n", Clip::Kind::color, "#A1B2C3", "#A1B2C3" },
        { "#12345", Clip::Kind::text, "#12345", std::nullopt },
        { "#abcd", Clip::Kind::text, "#abcd", std::nullopt },
        { "#ggg", Clip::Kind::text, "#ggg", std::nullopt },
        { " https://example.com/a?b=1 ", Clip::Kind::link, "https://example.com/a?b=1", std::nullopt },
        { "HTTP://example.com", Clip::Kind::link, "HTTP://example.com", std::nullopt },
        { "https://example.com/a b", Clip::Kind::text, "https://example.com/a b", std::nullopt },
        { "example.com/page", Clip::Kind::text, "example.com/page", std::nullopt },
        { "mailto:someone@example.com", Clip::Kind::text, "mailto:someone@example.com", std::nullopt },
        { "https://", Clip::Kind::text, "https://", std::nullopt },
        { "first line\r\n\r\n\t second line  \u2028third\x0B" "fourth", Clip::Kind::text, "first line second line third fourth", std::nullopt },
    };
    // All cases go through one service. Their texts differ, so each makes a new clip at the front
    // instead of moving an old one, and 13 cases stay below the limit of 20.
    for (const auto& c : cases) {
        copy({ textItem(c.text) });
        ASSERT_FALSE(service->clips->empty()) << c.text;
        const Clip& clip = service->clips->front();
        EXPECT_EQ(clip.kind, c.kind) << c.text;
        EXPECT_EQ(clip.preview, c.preview) << c.text;
        EXPECT_EQ(clip.colorHex, c.color) << c.text;
        // Trimming serves only recognition and preview; a restore has to give back exactly what
        // was copied, white space included.
        EXPECT_EQ(clip.payload.at(std::string(pbt::string)), bytesOf(c.text)) << "the untrimmed bytes";
        EXPECT_EQ(clip.sourceName, "Editor");
        EXPECT_EQ(clip.sourceBundleID, "org.example.Editor");
    }
}

TEST_F(ClipboardCaptureTest, ATextPreviewKeepsItsFirstFourHundredCharacters) {
    startService();
    // "é" as e and a combining accent: one character of two code points.
    std::string text;
    // 410 characters here are 820 code points and 1,230 bytes. A preview cut by code points would
    // end after 200 of them, so the expected 400 pairs prove that whole characters are counted.
    for (int i = 0; i < 410; ++i) text += "e\u0301";
    copy({ textItem(text) });
    ASSERT_EQ(service->clips->size(), 1u);
    std::string expected;
    for (int i = 0; i < 400; ++i) expected += "e\u0301";
    EXPECT_EQ(service->clips->front().preview, expected);
}

TEST_F(ClipboardCaptureTest, TextsPastFourMebibytesAreNotCaptured) {
    startService();
    // The limit is inclusive: 4,194,305 bytes are refused, 4,194,304 are taken.
    copy({ textItem(std::string(ClipboardHistoryService::textByteLimit + 1, 'a')) });
    EXPECT_TRUE(service->clips->empty());
    copy({ textItem(std::string(ClipboardHistoryService::textByteLimit, 'a')) });
    EXPECT_EQ(service->clips->size(), 1u);
    // Too long, with an image beside it: nothing at all.
    PasteboardItem both = textItem(std::string(ClipboardHistoryService::textByteLimit + 1, 'b'));
    both.setData(pbt::png, picture(4, 4));
    copy({ both });
    // The one clip is still the text of "a". The picture would have been usable alone, but text
    // over the limit ends the capture instead of falling back to the image.
    EXPECT_EQ(service->clips->size(), 1u);
}

TEST_F(ClipboardCaptureTest, FilesShowTheirFirstNameAndWinOverTextAndImages) {
    startService();
    PasteboardItem first;
    first.setString(pbt::fileURL, "file:///home/me/report.pdf");
    first.setString(pbt::string, "some text");
    first.setData(pbt::png, picture(2, 2));
    PasteboardItem second, third, web;
    second.setString(pbt::fileURL, "file:///home/me/My%20Notes.txt");
    third.setString(pbt::fileURL, "file:///tmp/c");
    // A web address under the file type is no file: it is left out of both the paths and the
    // count.
    web.setString(pbt::fileURL, "https://example.com/not-a-file");
    copy({ first, second, web, third });
    ASSERT_EQ(service->clips->size(), 1u);
    const Clip& clip = service->clips->front();
    EXPECT_EQ(clip.kind, Clip::Kind::file);
    // Three of the four items are files, so the first name is followed by "+ 2 more".
    EXPECT_EQ(clip.preview, "report.pdf + 2 more");
    EXPECT_EQ(clip.fileURLs, (std::vector<std::filesystem::path> { "/home/me/report.pdf", "/home/me/My Notes.txt", "/tmp/c" }));
    // A file clip is carried by its paths alone; the text and picture offered beside the first
    // file are not kept.
    EXPECT_TRUE(clip.payload.empty());

    PasteboardItem one;
    one.setString(pbt::fileURL, "file:///home/me/photo.jpg");
    copy({ one });
    EXPECT_EQ(service->clips->front().preview, "photo.jpg");
    ASSERT_FALSE(sim.thumbnails.requests().empty());
    const auto& request = sim.thumbnails.requests().back();
    EXPECT_EQ(request.file, "/home/me/photo.jpg");
    // 160 points at scale 2 ask for 320 pixels, the same bound as thumbnailPixelSize.
    EXPECT_EQ(request.size, (Size { 160, 160 }));
    EXPECT_EQ(request.scale, 2);
}

TEST_F(ClipboardCaptureTest, AFileThumbnailArrivesLaterAtHalfItsPixelSize) {
    // The delay makes the clip appear first without a thumbnail, so the test sees both states: the
    // list must not wait for the thumbnailer.
    sim.thumbnails.setDelay(1);
    sim.thumbnails.setThumbnail("/home/me/photo.jpg", platform::Bitmap::filled(320, 240, { 0, 0, 1, 1 }));
    startService();
    PasteboardItem one;
    one.setString(pbt::fileURL, "file:///home/me/photo.jpg");
    copy({ one });
    EXPECT_FALSE(service->clips->front().thumbnail);
    loop.advance(1);
    settle();
    ASSERT_TRUE(service->clips->front().thumbnail);
    // The size is in points at two pixels each: 320 × 240 pixels become 160 × 120.
    EXPECT_EQ(service->clips->front().thumbnail->size, (Size { 160, 120 }));
}

TEST_F(ClipboardCaptureTest, ImagesAndTextTakeTurnsByTheTextBesideTheImage) {
    startService();
    const Bytes png = picture(1024, 768);
    // With text that is no link: the text alone.
    PasteboardItem withText = imageItem(pbt::png, png);
    // A caption beats the picture, and only one clip is made of the two.
    withText.setString(pbt::string, "a caption");
    copy({ withText });
    ASSERT_EQ(previews(), (std::vector<std::string> { "a caption" }));

    // With a link: the image.
    PasteboardItem withLink = imageItem(pbt::png, png);
    // A link beside a picture is taken for the picture's address, so the image wins; the link
    // stays as fallback if no image decodes.
    withLink.setString(pbt::string, "https://example.com/cat.png");
    copy({ withLink });
    ASSERT_EQ(service->clips->size(), 2u);
    const Clip& image = service->clips->front();
    EXPECT_EQ(image.kind, Clip::Kind::image);
    EXPECT_EQ(image.preview, "1024 \u00D7 768 image");
    EXPECT_EQ(image.payload, (std::map<std::string, ClipBytes, std::less<>> { { std::string(pbt::png), png } }));
    ASSERT_TRUE(image.thumbnailBitmap);
    // The longer side is brought to 320 pixels and the other follows: 768 × 320 / 1024 = 240.
    EXPECT_EQ(image.thumbnailBitmap->width(), 320);
    EXPECT_EQ(image.thumbnailBitmap->height(), 240);
    EXPECT_EQ(image.thumbnail->size, (Size { 160, 120 }));
    // The history is republished whole on every change: a picture's bytes are shared by its copies, not copied.
    const std::uint8_t* const pictureBytes = image.payload.begin()->second.data();

    // With a link and an image that does not decode: the link.
    PasteboardItem broken = imageItem(pbt::png, bytesOf("not a picture"));
    broken.setString(pbt::string, "https://example.com/dog.png");
    copy({ broken });
    EXPECT_EQ(service->clips->front().kind, Clip::Kind::link);
    EXPECT_EQ(service->clips->front().preview, "https://example.com/dog.png");

    // Blank text and no picture to decode: nothing.
    PasteboardItem blank = imageItem(pbt::tiff, bytesOf("broken"));
    blank.setString(pbt::string, "   ");
    copy({ blank });
    // Still the caption, the image and the link. White space alone is not worth a clip, so there
    // is no fallback here.
    EXPECT_EQ(service->clips->size(), 3u);
    ASSERT_EQ(service->clips->at(1).kind, Clip::Kind::image);
    EXPECT_EQ(service->clips->at(1).payload.begin()->second.data(), pictureBytes);
}

TEST_F(ClipboardCaptureTest, PngIsTriedBeforeTiffAndTiffOnlyWhenPngCannotBeUsed) {
    startService();
    struct Case {
        const char* name;
        std::optional<Bytes> png;
        Bytes tiff;
        std::string_view taken;
    };
    // Each case uses different pictures, so none repeats an earlier clip and the front is the one
    // just copied. The oversized PNG is one byte past the limit and must not keep the TIFF from
    // being tried.
    const std::vector<Case> cases {
        { "both good", picture(10, 5), picture(20, 5, 1), pbt::png },
        { "png undecodable", bytesOf("junk"), picture(30, 5, 2), pbt::tiff },
        { "png too large", Bytes(ClipboardHistoryService::imageByteLimit + 1, 7), picture(40, 5, 3), pbt::tiff },
        { "png missing", std::nullopt, picture(50, 5, 4), pbt::tiff },
    };
    for (const auto& c : cases) {
        PasteboardItem item = imageItem(pbt::tiff, c.tiff);
        if (c.png) item.setData(pbt::png, *c.png);
        copy({ item });
        ASSERT_FALSE(service->clips->empty()) << c.name;
        const Clip& clip = service->clips->front();
        EXPECT_EQ(clip.kind, Clip::Kind::image) << c.name;
        // The payload is keyed by pasteboard type, so its first key tells which of the two was
        // taken.
        EXPECT_EQ(clip.payload.begin()->first, c.taken) << c.name;
    }
}

TEST_F(ClipboardCaptureTest, TheImageLimitIsTwentyFourMebibytesPerType) {
    startService();
    Bytes atLimit = picture(1, 1);
    // Padding brings the data to exactly 25,165,824 bytes. The codec is told about it only
    // afterwards, because it has to recognise the padded bytes; the 8 × 8 preview comes from that
    // registration.
    atLimit.resize(ClipboardHistoryService::imageByteLimit, 0);
    sim.imageCodec.registerImage(atLimit, platform::Bitmap::filled(8, 8, { 1, 1, 1, 1 }));
    copy({ imageItem(pbt::png, atLimit) });
    ASSERT_EQ(service->clips->size(), 1u);
    EXPECT_EQ(service->clips->front().preview, "8 \u00D7 8 image");
}

TEST_F(ClipboardCaptureTest, MarkedChangesAreSkippedWithoutReadingAndTheNextIsCaptured) {
    startService();
    for (const auto marker : { pbt::concealed, pbt::transient, pbt::autoGenerated }) {
        PasteboardItem item = textItem("hunter2");
        item.setString(marker, "");
        // Taken anew for each marker. The types have to be read to find the marker, so only data
        // reads must stay unchanged.
        const int reads = sim.pasteboard.dataReads();
        copy({ item });
        EXPECT_TRUE(service->clips->empty()) << marker;
        EXPECT_EQ(sim.pasteboard.dataReads(), reads) << "no content read for " << marker;
    }
    copy({ textItem("plain") });
    EXPECT_EQ(previews(), (std::vector<std::string> { "plain" }));
}

TEST_F(ClipboardCaptureTest, IdleTicksReadNothingButTheChangeCount) {
    startService();
    copy({ textItem("once") });
    // Taken after the copy has been captured, so any later increase comes from the idle ticks.
    const int types = sim.pasteboard.typeReads(), data = sim.pasteboard.dataReads();
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_EQ(sim.pasteboard.typeReads(), types);
    EXPECT_EQ(sim.pasteboard.dataReads(), data);
    EXPECT_EQ(service->clips->size(), 1u);
}

TEST_F(ClipboardCaptureTest, ThePollRestsUntilThePasteboardAnnouncesAChangeOrPollsWhereItCannot) {
    for (const bool announces : { true, false }) {
        SCOPED_TRACE(announces);
        // Each pass needs a fresh service, with the announcing mode set before it starts, since
        // one mode rests between changes and the other keeps a plain timer.
        service = std::make_unique<ClipboardHistoryService>();
        sim.pasteboard.setAnnouncesChanges(announces);
        startService();
        copy({ textItem(announces ? "announced" : "polled") });
        const int reads = sim.pasteboard.changeCountReads();
        for (int i = 0; i < 20; ++i) tick();
        // One more look is allowed: the poll goes to rest only after a look that finds nothing
        // new.
        if (announces) EXPECT_LE(sim.pasteboard.changeCountReads(), reads + 1) << "asleep at rest";
        else EXPECT_GE(sim.pasteboard.changeCountReads(), reads + 20);
        // The next copy is still seen on the next grid point.
        copy({ textItem("next") });
        EXPECT_EQ(previews().front(), "next");
        service->stop();
    }
}

TEST_F(ClipboardCaptureTest, ARepeatedCopyMovesTheFirstClipToTheFrontKeepingItsIdentity) {
    startService();
    copy({ textItem("alpha") });
    const Clip first = service->clips->front();
    // Puts time between the copies, so the date of the moved clip can be strictly later than its
    // first one.
    loop.advance(10);
    copy({ textItem("beta") });
    sim.workspace.launch({ .bundleIdentifier = "org.example.Other", .name = "Other" }, true);
    copy({ textItem("alpha") });
    ASSERT_EQ(previews(), (std::vector<std::string> { "alpha", "beta" }));
    const Clip& moved = service->clips->front();
    EXPECT_EQ(moved.id, first.id);
    EXPECT_EQ(moved.sourceName, "Editor") << "the first source is kept";
    EXPECT_GT(moved.date.timeIntervalSince1970(), first.date.timeIntervalSince1970());
    // Surrounding white space makes another clip.
    copy({ textItem(" alpha ") });
    // Sameness is judged by the exact bytes, although both clips show the same preview.
    EXPECT_EQ(service->clips->size(), 3u);
}

TEST_F(ClipboardCaptureTest, TheTwentyFirstCopyDropsTheOldestAndAnOlderCopyMovesUp) {
    startService();
    for (int i = 0; i < 21; ++i) copy({ textItem("clip " + std::to_string(i)) });
    ASSERT_EQ(service->clips->size(), 20u);
    // Copies 0 to 20 are 21 clips, so "clip 0" has fallen off the end.
    EXPECT_EQ(service->clips->back().preview, "clip 1");
    copy({ textItem("clip 5") });
    EXPECT_EQ(service->clips->size(), 20u);
    EXPECT_EQ(service->clips->front().preview, "clip 5");
    EXPECT_EQ(service->latestClip()->preview, "clip 5");
    EXPECT_EQ(service->olderClips().size(), 19u);
    // The older clips are the list without its front: after "clip 5" moved up, "clip 20" leads the
    // remaining 19.
    EXPECT_EQ(service->olderClips().front().preview, "clip 20");
}

TEST_F(ClipboardCaptureTest, ARestoreMovesTheClipToTheFrontAndIsNotCapturedAgain) {
    startService();
    copy({ textItem("one") });
    PasteboardItem withHtml = textItem("two");
    copy({ withHtml });
    // A copy, not a reference: restore() reorders the list, and the clip's identity and payload
    // are compared afterwards.
    const Clip older = service->clips->back();
    loop.advance(5);
    service->restore(older);
    // Equals the date given by restore() because the loop has not advanced in between.
    const Date restoredAt = Date::now();
    const int reads = sim.pasteboard.typeReads();
    tick();
    tick();
    EXPECT_EQ(sim.pasteboard.typeReads(), reads) << "our own write is no change";
    ASSERT_EQ(previews(), (std::vector<std::string> { "one", "two" }));
    EXPECT_EQ(service->clips->front().id, older.id);
    EXPECT_EQ(service->clips->front().date, restoredAt);
    const auto items = sim.pasteboard.pasteboardItems();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].data.size(), older.payload.size());
    for (const auto& [type, bytes] : older.payload) EXPECT_EQ(items[0].data.at(type), bytes.bytes()) << type;

    // Files go back as file URLs, one item each.
    Clip files;
    files.kind = Clip::Kind::file;
    files.fileURLs = { "/tmp/a b.txt", "/tmp/c.txt" };
    // This clip was never in the history; here only what is written to the pasteboard matters.
    service->restore(files);
    const auto written = sim.pasteboard.pasteboardItems();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].stringForType(pbt::fileURL), "file:///tmp/a%20b.txt");
    EXPECT_EQ(written[1].stringForType(pbt::fileURL), "file:///tmp/c.txt");
}

TEST_F(ClipboardCaptureTest, AnImageStillBeingReadIsDroppedByANewCopyOrAClear) {
    startService();
    // Reads held as an owner slow to send would hold them; the image's types answer, its data waits.
    auto holdTheImageData = [&](const Bytes& png) {
        sim.pasteboard.copyFromOtherApplication({ imageItem(pbt::png, png) });
        sim.pasteboard.holdReads(true);
        // 0.7 s is the poll interval of 0.5 plus its tolerance of 0.2, so a tick has surely come
        // and its read of the types is held.
        loop.advance(0.7);
        ASSERT_EQ(sim.pasteboard.heldReads(), 1u);
        sim.pasteboard.holdReads(false);
        // Holding again before the loop runs is essential: the released types answer goes on to
        // ask for the data, and that read would otherwise complete at once.
        sim.pasteboard.holdReads(true);
        loop.runUntilIdle();
        ASSERT_EQ(sim.pasteboard.heldReads(), 1u) << "the data read waits";
    };
    holdTheImageData(picture(64, 64));
    sim.pasteboard.copyFromOtherApplication({ textItem("newer") });
    loop.advance(0.7);  // the tick sees the newer copy first
    // The late data of the first picture arrives only now, when a newer change has been seen, and
    // must be discarded.
    sim.pasteboard.holdReads(false);
    settle();
    EXPECT_EQ(previews(), (std::vector<std::string> { "newer" }));

    holdTheImageData(picture(32, 32));
    // The capture under way began before the clear; if it were still accepted, the picture would
    // reappear in the emptied list.
    service->clear();
    sim.pasteboard.holdReads(false);
    settle();
    EXPECT_TRUE(service->clips->empty());
    // With nothing in the way, the same image is captured.
    holdTheImageData(picture(16, 16));
    sim.pasteboard.holdReads(false);
    settle();
    EXPECT_EQ(previews(), (std::vector<std::string> { "16 \u00D7 16 image" }));
}

TEST_F(ClipboardCaptureTest, StartingTwiceInstallsOnePollAndARestartLooksAgain) {
    sim.pasteboard.copyFromOtherApplication({ textItem("before start") });
    startService();
    service->start();
    settle();
    ASSERT_EQ(previews(), (std::vector<std::string> { "before start" }));
    // "Editor" is in front at this moment, yet the clip names no application.
    EXPECT_FALSE(service->clips->front().sourceName) << "the first look records no source";
    const int reads = sim.pasteboard.typeReads();
    tick();
    EXPECT_EQ(sim.pasteboard.typeReads(), reads);

    service->stop();
    EXPECT_FALSE(service->isPolling());
    sim.pasteboard.copyFromOtherApplication({ textItem("while stopped") });
    tick();
    // The tick after stop() must not look at the pasteboard; the copy is found by the first look
    // of the next start.
    EXPECT_EQ(service->clips->size(), 1u);
    startService();
    EXPECT_EQ(previews(), (std::vector<std::string> { "while stopped", "before start" }));
    // Started again over the same contents: nothing new.
    service->stop();
    startService();
    // The first look of a start skips contents equal to the newest clip, so restarting adds no
    // duplicate.
    EXPECT_EQ(service->clips->size(), 2u);
}

TEST_F(ClipboardCaptureTest, RemoveTakesEveryClipOfThatIdentity) {
    startService();
    copy({ textItem("a") });
    copy({ textItem("b") });
    // The argument refers into the very list that remove() changes, so remove() must not depend on
    // it after the clip is gone.
    service->remove(service->clips->back());
    EXPECT_EQ(previews(), (std::vector<std::string> { "b" }));
}

}
}
