/*
 * Checks what a load of the clipboard history accepts, what a save writes and which files a save
 * removes. The service runs on a virtual loop and a simulated pasteboard, while its history goes
 * to a folder on disk that the tests fill and read directly. Files are put in place before
 * startService(), which loads them. A look at the folder comes after a save has been asked for, or
 * the loop has moved past the save delay, and settle() has drained the queues; without that, an
 * assertion could run ahead of the write.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "Foundation/FileSystem.hpp"
#include "Tarnwick/Clipboard/tests/ClipboardTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
namespace pbt = platform::pasteboardType;
using platform::PasteboardItem;

// Upper-case, as uuidString() returns them: the tests compare these strings with its result and
// build the image file names from them.
const std::string textId = "0A1B2C3D-0000-4000-8000-000000000001";
const std::string fileId = "0A1B2C3D-0000-4000-8000-000000000002";
const std::string colorId = "0A1B2C3D-0000-4000-8000-000000000003";
const std::string imageId = "0A1B2C3D-0000-4000-8000-000000000004";

// The arguments go into the JSON unescaped, so they must already be valid inside it. `extra` lands
// between preview and date and has to bring its own leading comma.
std::string textRecord(const std::string& id, const std::string& text, const std::string& extra = "") {
    return R"({"id":")" + id + R"(","kind":"text","preview":")" + text + R"(")" + extra + R"(,"date":787000000.25,"text":")" + text
        + R"(","filePaths":[]})";
}
// An empty `thumbnailFile` leaves the key out altogether. The preview text is fixed, whatever size
// the picture on disk has. The date ends in .125, which a double holds exactly, so a save can give
// back the same digits.
std::string imageRecord(const std::string& id, const std::string& imageFile, const std::string& thumbnailFile = "") {
    return R"({"id":")" + id + R"(","kind":"image","preview":"640 × 480 image","date":786999997.125,"filePaths":[],"imageFile":")"
        + imageFile + R"(","imageType":"public.png")" + (thumbnailFile.empty() ? "" : R"(,"thumbnailFile":")" + thumbnailFile + "\"")
        + "}";
}

// Exactly as a save writes it: compact, keys in order, "/" escaped, optionals left out.
const std::string fixture = "["
    R"({"id":")" + textId + R"(","kind":"text","preview":"see a\/b","sourceName":"Editor","sourceBundleID":"org.example.Editor","date":787000000.25,"text":"see a\/b\n","filePaths":[]},)"
    R"({"id":")" + fileId + R"(","kind":"file","preview":"report.pdf","date":786999999,"filePaths":["\/home\/me\/report.pdf"]},)"
    R"({"id":")" + colorId + R"(","kind":"color","preview":"#AABBCC","date":786999998.5,"text":"#abc","filePaths":[],"colorHex":"#AABBCC"},)"
    + imageRecord(imageId, imageId + ".png", imageId + "-thumb.png") + "]";

class ClipboardStoreTest : public test::ClipboardServiceTest {
protected:
    // The base class has built the service by the time this is initialised. The path is a copy, so
    // it stays usable after relaunch() replaces the service.
    const fs::path dir = service->storageDirectory();

    // Another service of a new run of the app, over the same folder.
    void relaunch() {
        // Lets pending writes of the old service finish, so that the new one does not load a file
        // that is about to change.
        settle();
        service = std::make_unique<ClipboardHistoryService>();
        startService();
    }
    // Asks for a save although the list has not changed, and without moving the clock, so the
    // delay after a change plays no part.
    void saveNow() {
        service->saveHistory();
        settle();
    }
    void write(const fs::path& name, const std::string& content) {
        // A test may write before any service has made the folder; a folder that exists already is
        // no error.
        fs::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the content is in the file
        // before a service starts. An existing file is replaced.
        std::ofstream(dir / name, std::ios::binary) << content;
    }
    void write(const fs::path& name, const Bytes& content) { write(name, stringOf(content)); }
    std::string read(const fs::path& path) const {
        auto bytes = files::readFile(path);
        // Keeps a file that cannot be read apart from an empty one when a comparison fails.
        return bytes ? stringOf(*bytes) : std::string("<unreadable>");
    }
    std::string history() const { return read(dir / ClipboardHistoryService::historyFileName); }
    // A set, because a directory is listed in no particular order. A folder that does not exist
    // throws and so fails the test.
    std::set<std::string> names(const fs::path& folder) const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
        return out;
    }
    // Both files that the image record names must exist: without the picture the record is
    // dropped, and without the thumbnail a new one is made at load.
    void writeFixture() {
        write(ClipboardHistoryService::historyFileName, fixture);
        write(imageId + ".png", picture(640, 480));
        write(imageId + "-thumb.png", picture(320, 240));
    }
};

TEST_F(ClipboardStoreTest, AStoredHistoryLoadsAndIsWrittenBackByteForByte) {
    writeFixture();
    startService();
    ASSERT_EQ(previews(), (std::vector<std::string> { "see a/b", "report.pdf", "#AABBCC", "640 \u00D7 480 image" }));
    const auto& clips = service->clips.get();
    EXPECT_EQ(clips[0].id.uuidString(), textId);
    EXPECT_EQ(clips[0].sourceName, "Editor");
    // The payload comes from "text", not from "preview": it still has the line break, and the
    // escaped slash has become a plain one.
    EXPECT_EQ(clips[0].payload.at(std::string(pbt::string)), bytesOf("see a/b\n"));
    EXPECT_EQ(clips[0].date, Date::fromTimeIntervalSinceReferenceDate(787000000.25));
    EXPECT_EQ(clips[1].fileURLs, (std::vector<fs::path> { "/home/me/report.pdf" }));
    EXPECT_EQ(clips[2].colorHex, "#AABBCC");
    ASSERT_TRUE(clips[3].thumbnailBitmap) << "the stored thumbnail is loaded";
    EXPECT_EQ(clips[3].thumbnailBitmap->width(), 320);
    // The bitmap is 320 by 240 pixels, and the image reports half of that each way: two pixels to
    // one unit of size.
    EXPECT_EQ(clips[3].thumbnail->size, (Size { 160, 120 }));
    EXPECT_EQ(clips[3].payload.at(std::string(pbt::png)), picture(640, 480));

    saveNow();
    // Equality of the whole string covers key order, escaping, the digits of the dates and the
    // left-out optionals at once.
    EXPECT_EQ(history(), fixture);
    EXPECT_EQ(names(dir), (std::set<std::string> { "history.json", imageId + ".png", imageId + "-thumb.png" }));
}

TEST_F(ClipboardStoreTest, NullOptionalsReadAsAbsentOnes) {
    write(ClipboardHistoryService::historyFileName,
          "[" + textRecord(textId, "x", R"(,"sourceName":null,"sourceBundleID":null)") + "]");
    startService();
    ASSERT_EQ(service->clips->size(), 1u);
    EXPECT_FALSE(service->clips->front().sourceName);
    // The nulls are not carried over: the written record equals one made without `extra`.
    saveNow();
    EXPECT_EQ(history(), "[" + textRecord(textId, "x") + "]");
}

TEST_F(ClipboardStoreTest, RecordsThatCannotMakeAClipAreDroppedAloneAndTheirFilesPruned) {
    const std::string ids[] = { "0A1B2C3D-0000-4000-8000-0000000000A1", "0A1B2C3D-0000-4000-8000-0000000000A2",
                                "0A1B2C3D-0000-4000-8000-0000000000A3", "0A1B2C3D-0000-4000-8000-0000000000A4",
                                "0A1B2C3D-0000-4000-8000-0000000000A5", "0A1B2C3D-0000-4000-8000-0000000000A6" };
    // Each record fails for one reason of its own. The first three are an unknown kind, a text
    // clip without text and a file clip with an empty path list.
    const std::string records[] = {
        R"({"id":")" + ids[0] + R"(","kind":"sound","preview":"p","date":1,"filePaths":[]})",
        R"({"id":")" + ids[1] + R"(","kind":"text","preview":"no text","date":1,"filePaths":[]})",
        R"({"id":")" + ids[2] + R"(","kind":"file","preview":"no files","date":1,"filePaths":[]})",
        imageRecord(ids[3], ids[3] + ".png"),              // its image file was deleted
        imageRecord(ids[4], "../outside.png"),             // a name no save writes
        imageRecord(ids[5], ids[5] + ".png"),              // holds no picture
    };
    std::string json = "[" + textRecord(textId, "kept");
    for (const auto& r : records) json += "," + r;
    write(ClipboardHistoryService::historyFileName, json + "]");
    // No record names this file, and the image it would belong to does not exist, so the save has
    // to remove it as a leftover.
    write(ids[3] + "-thumb.png", picture(2, 2));
    write(ids[5] + ".png", std::string("not a picture"));
    fs::create_directories(dir.parent_path());
    // Seen from the folder, "../outside.png" leads to this file, which holds a good picture. The
    // record must therefore be dropped for its name, not because loading the image failed.
    std::ofstream(dir.parent_path() / "outside.png", std::ios::binary) << stringOf(picture(4, 4));
    startService();
    EXPECT_EQ(previews(), (std::vector<std::string> { "kept" }));
    saveNow();
    EXPECT_EQ(names(dir), (std::set<std::string> { "history.json" }));
    EXPECT_TRUE(fs::exists(dir.parent_path() / "outside.png")) << "nothing outside the folder is touched";
}

TEST_F(ClipboardStoreTest, AThumbnailNameNoSaveWritesCountsAsNoThumbnailFile) {
    write(ClipboardHistoryService::historyFileName, "[" + imageRecord(imageId, imageId + ".png", "../planted-thumb.png") + "]");
    write(imageId + ".png", picture(640, 480));
    // This is where the record's thumbnail name leads. The planted picture is 10 wide and one made
    // from the 640 by 480 image is 320 wide, so the width tells which of them was used.
    std::ofstream(dir.parent_path() / "planted-thumb.png", std::ios::binary) << stringOf(picture(10, 10));
    startService();
    ASSERT_EQ(service->clips->size(), 1u);
    ASSERT_TRUE(service->clips->front().thumbnailBitmap);
    EXPECT_EQ(service->clips->front().thumbnailBitmap->width(), 320) << "made again from the image, not read from the planted file";
}

TEST_F(ClipboardStoreTest, AnUnreadableHistoryMovesAsideWholeAndNothingInItIsPruned) {
    // Unlike a record that merely makes no clip, each of these faults rejects the whole file, even
    // where the JSON itself is well formed.
    const std::vector<std::pair<const char*, std::string>> cases {
        { "not JSON", "[{" },
        { "not an array", R"({"id":"x"})" },
        { "a record without filePaths", R"([{"id":")" + textId + R"(","kind":"text","preview":"p","date":1,"text":"t"}])" },
        { "an id that is no UUID", R"([{"id":"nope","kind":"text","preview":"p","date":1,"text":"t","filePaths":[]}])" },
        { "a date of the wrong type", R"([{"id":")" + textId + R"(","kind":"text","preview":"p","date":"x","text":"t","filePaths":[]}])" },
    };
    for (const auto& [name, json] : cases) {
        SCOPED_TRACE(name);
        // Also clears the folder moved aside by the case before, so that exactly one is found
        // below.
        fs::remove_all(dir.parent_path());
        // Takes away the "fresh" text of the case before, so that the empty list expected after
        // the relaunch cannot be upset by it.
        sim.pasteboard.clearContents();
        write(ClipboardHistoryService::historyFileName, json);
        // No record names this picture, so pruning would delete it. Finding it in the moved folder
        // shows that the move came first and took everything.
        write(imageId + ".png", picture(4, 4));
        relaunch();
        EXPECT_TRUE(service->clips->empty());
        copy({ PasteboardItem::text("fresh") });
        // One second is more than the save delay, so the copy is written to a new folder under the
        // usual name.
        loop.advance(1);
        settle();
        std::vector<fs::path> aside;
        for (const auto& e : fs::directory_iterator(dir.parent_path()))
            if (e.path().filename().string().rfind("Clipboard.unreadable-", 0) == 0) aside.push_back(e.path());
        // Has to stop the test here, since the next lines use aside[0].
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read(aside[0] / "history.json"), json);
        EXPECT_EQ(names(aside[0]), (std::set<std::string> { "history.json", imageId + ".png" }));
        EXPECT_EQ(names(dir), (std::set<std::string> { "history.json" }));
        EXPECT_NE(history().find("fresh"), std::string::npos);
        EXPECT_FALSE(service->keepsHistoryInMemoryOnly());
    }
}

TEST_F(ClipboardStoreTest, WhenTheUnreadableHistoryCannotMoveTheRunKeepsItsListInMemory) {
    write(ClipboardHistoryService::historyFileName, "garbage");
    // Every name the move could take is taken already (the virtual clock gives a known stamp).
    const std::string base = dir.string() + ".unreadable-2027-01-01T000000Z";
    fs::create_directories(base);
    // With the bare name this takes 1000 names: the stamp alone and the stamp with "-1" to "-999".
    for (int n = 1; n < 1000; ++n) fs::create_directories(base + "-" + std::to_string(n));
    startService();
    EXPECT_TRUE(service->keepsHistoryInMemoryOnly());
    // Tries both ways to a save, the delayed one after a copy and the immediate one of clear().
    // Neither may replace the file that could not be moved.
    copy({ PasteboardItem::text("in memory") });
    loop.advance(1);
    service->clear();
    settle();
    EXPECT_EQ(history(), "garbage");
    EXPECT_EQ(previews(), std::vector<std::string> {});
}

TEST_F(ClipboardStoreTest, AFirstRunStartsEmptyAndCreatesAPrivateFolder) {
    startService();
    // Starting alone leaves no folder behind; it appears with the first save.
    EXPECT_FALSE(fs::exists(dir));
    // Has the codec decode these few bytes as a 400 by 200 picture, so the file contents can be
    // compared with a small known value.
    sim.imageCodec.registerImage(picture(1, 1), platform::Bitmap::filled(400, 200, { 1, 0, 0, 1 }));
    PasteboardItem image;
    image.setData(pbt::png, picture(1, 1));
    copy({ image });
    loop.advance(1);
    settle();
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask drops the file type bits. 0700 admits the owner alone, and 0600 below does the same
    // for files.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(names(dir).size(), 3u) << "history, image and thumbnail";
    for (const auto& name : names(dir)) {
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    const Uuid id = service->clips->front().id;
    EXPECT_EQ(read(dir / (id.uuidString() + ".png")), stringOf(picture(1, 1))) << "the bytes as copied";
    EXPECT_NE(history().find(R"("imageType":"public.png","thumbnailFile":")" + id.uuidString() + "-thumb.png\""), std::string::npos);
}

TEST_F(ClipboardStoreTest, TwentyFiveRecordsLoadAsTwentyAndTheOthersFilesGo) {
    std::string json = "[";
    std::vector<std::string> ids;
    for (int i = 0; i < 25; ++i) {
        char id[40];
        // Twelve padded digits fill the last group of the UUID: 24 + 12 = 36 characters, which fit
        // in 40 with the closing zero.
        std::snprintf(id, sizeof id, "0A1B2C3D-0000-4000-8000-%012d", i);
        ids.push_back(id);
        json += (i ? "," : "") + imageRecord(id, ids.back() + ".png");
        write(ids.back() + ".png", picture(2 + i, 2));
    }
    write(ClipboardHistoryService::historyFileName, json + "]");
    startService();
    ASSERT_EQ(service->clips->size(), 20u);
    // The first twenty in file order stay, so the last clip is the one with index 19, and images
    // 20 to 24 go with the next save.
    EXPECT_EQ(service->clips->back().id.uuidString(), ids[19]);
    saveNow();
    const auto kept = names(dir);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(kept.count(ids[i] + ".png"), i < 20 ? 1u : 0u) << i;
}

TEST_F(ClipboardStoreTest, ImagesUpToEightMebibytesAreStoredAndLargerOnesOnlyKeptInTheList) {
    startService();
    // The limit itself is still stored; one byte more is not.
    for (std::size_t size : { ClipboardHistoryService::storedImageByteLimit, ClipboardHistoryService::storedImageByteLimit + 1 }) {
        Bytes bytes = picture(1, 1);
        // Pads the picture to the exact size. Two neighbouring sizes differ in their low byte, so
        // the filler differs too and the clips are not alike but for length.
        bytes.resize(size, std::uint8_t(size & 0xFF));
        sim.imageCodec.registerImage(bytes, platform::Bitmap::filled(4, 4, { 0, 0, 0, 1 }));
        PasteboardItem image;
        image.setData(pbt::png, bytes);
        copy({ image });
    }
    loop.advance(1);
    settle();
    ASSERT_EQ(service->clips->size(), 2u);
    const std::string json = history();
    // The newest clip is at the front, and the larger image was copied last.
    EXPECT_EQ(json.find(service->clips->front().id.uuidString()), std::string::npos) << "the larger one is not stored";
    EXPECT_NE(json.find(service->clips->back().id.uuidString()), std::string::npos);
    // Otherwise the relaunched service could take the larger image from the pasteboard again and
    // the count would prove nothing.
    sim.pasteboard.clearContents();
    relaunch();
    EXPECT_EQ(service->clips->size(), 1u);
}

TEST_F(ClipboardStoreTest, ABurstOfChangesGivesOneSaveFourTenthsOfASecondAfterTheLast) {
    writeFixture();
    startService();
    const std::string before = history();
    // A copy of the list, so the indices hold while remove() shortens the service's own.
    auto clips = service->clips.get();
    // The removals fall at 0, 0.1 and 0.2 s and the loop ends at 0.3 s. The first check is at 0.58
    // s, 0.38 s after the last removal, and the second at 0.61 s, 0.41 s after it. A delay counted
    // from the first removal would have saved by 0.4 s.
    for (int i = 0; i < 3; ++i) {
        service->remove(clips[i]);
        loop.advance(0.1);
    }
    // The last change was 0.1 s ago.
    loop.advance(0.28);
    settle();
    EXPECT_EQ(history(), before);
    loop.advance(0.03);
    settle();
    EXPECT_EQ(history(), "[" + imageRecord(imageId, imageId + ".png", imageId + "-thumb.png") + "]");
}

TEST_F(ClipboardStoreTest, ClearingWritesAnEmptyListAtOnceAndRemovesEveryImage) {
    writeFixture();
    startService();
    service->clear();
    // The clock is not advanced here, so a clear that waited for the save delay would still show
    // the old history.
    settle();
    EXPECT_EQ(history(), "[]");
    EXPECT_EQ(names(dir), (std::set<std::string> { "history.json" }));
}

TEST_F(ClipboardStoreTest, ADeletedThumbnailIsMadeAgainAtTheNextLoadAndWrittenAgain) {
    writeFixture();
    // The record goes on naming the file, and the save below writes it again under that same name.
    fs::remove(dir / (imageId + "-thumb.png"));
    startService();
    ASSERT_TRUE(service->clips->back().thumbnailBitmap);
    EXPECT_EQ(service->clips->back().thumbnailBitmap->width(), 320);
    saveNow();
    EXPECT_TRUE(fs::exists(dir / (imageId + "-thumb.png")));
    EXPECT_EQ(history(), fixture);
}

TEST_F(ClipboardStoreTest, AForeignFileGoesWithTheNextSaveButStaysWhenAnImageWriteFails) {
    writeFixture();
    write("foreign.txt", std::string("someone else's"));
    startService();
    // A new image the folder cannot take: files past 1 MiB fail to write.
    Bytes big = picture(1, 1);
    // 2 MiB: over the file size limit set below, yet small enough to be stored, so it is the write
    // that fails.
    big.resize(2 << 20, 1);
    sim.imageCodec.registerImage(big, platform::Bitmap::filled(4, 4, { 0, 0, 0, 1 }));
    PasteboardItem image;
    image.setData(pbt::png, big);
    copy({ image });
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // A write past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write return an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers only the soft limit; a process may raise that again up to the hard one without
    // special rights.
    small.rlim_cur = 1 << 20;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The delayed save has to run, and settle() has to wait for it, while the small limit is in
    // force.
    loop.advance(1);
    settle();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(fs::exists(dir / "foreign.txt"));
    EXPECT_EQ(history(), fixture) << "the save was given up whole";

    // The image that could not be written is the newest clip. With it gone the next save succeeds,
    // and only then is the foreign file pruned.
    service->remove(service->clips->front());
    loop.advance(1);
    settle();
    EXPECT_FALSE(fs::exists(dir / "foreign.txt"));
    EXPECT_EQ(history(), fixture);
}

TEST_F(ClipboardStoreTest, StoppingAndStartingReadsTheFileOnlyOnce) {
    writeFixture();
    startService();
    // A second read would give an empty list; four clips show that the restarted service kept what
    // it had.
    write(ClipboardHistoryService::historyFileName, std::string("[]"));
    service->stop();
    startService();
    EXPECT_EQ(service->clips->size(), 4u);
}

}
}
