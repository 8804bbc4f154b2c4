#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>

#include "Foundation/FileSystem.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Desktop/X11SelectionReader.hpp"
#include "Platform/Pasteboard.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

namespace tarnwick {
namespace {

namespace pbt = platform::pasteboardType;
using Content = std::map<std::string, std::string>;

std::string png(int w, int h) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(QColor(30, 120, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out.toStdString();
}

std::vector<std::string> contentRequests(test::ForeignClipboardOwner& owner) {
    std::vector<std::string> out;
    for (auto& r : owner.takeRequests())
        if (r != "TARGETS") out.push_back(std::move(r));
    return out;
}

class ClipboardOnTheDesktopTest : public ::testing::Test {
protected:
    void SetUp() override { test::islandDesktop(); }
    void TearDown() override {
        ClipboardHistoryService::workQueue().drain();
        ClipboardHistoryService::decodeQueue().drain();
    }
    platform::Pasteboard& pasteboard() { return *platform::Services::current().pasteboard; }
    // Runs the real loop for `seconds` (several polls).
    static void run(double seconds) { test::waitForIsland([] { return false; }, seconds); }
};

TEST_F(ClipboardOnTheDesktopTest, ATextAndAPictureCopiedByAnotherClientAreCapturedOnceEach) {
    ClipboardHistoryService service;
    service.start();
    run(0.5);  // the first look, of an empty clipboard, is over
    {
        test::ForeignClipboardOwner owner(Content { { "UTF8_STRING", "copied elsewhere" }, { "text/plain", "copied elsewhere" } });
        ASSERT_TRUE(test::waitForIsland([&] { return service.clips->size() == 1; }));
        run(1.5);
        EXPECT_EQ(service.clips->size(), 1u);
        EXPECT_EQ(service.clips->front().preview, "copied elsewhere");
        EXPECT_EQ(contentRequests(owner), (std::vector<std::string> { "UTF8_STRING" })) << "one transfer, of one target";
    }
    test::ForeignClipboardOwner owner(Content { { "image/png", png(64, 48) } });
    ASSERT_TRUE(test::waitForIsland([&] { return service.clips->size() == 2; }));
    run(1.5);
    ASSERT_EQ(service.clips->size(), 2u);
    const Clip& image = service.clips->front();
    EXPECT_EQ(image.kind, Clip::Kind::image);
    EXPECT_EQ(image.preview, "64 \u00D7 48 image");
    ASSERT_TRUE(image.thumbnailBitmap);
    EXPECT_EQ(image.thumbnailBitmap->width(), 64);
    EXPECT_EQ(contentRequests(owner), (std::vector<std::string> { "image/png" }));

    // Both are in the folder, the picture with its thumbnail, and a new run of the app lists them again.
    const auto dir = service.storageDirectory();
    const std::string id = image.id.uuidString();
    ASSERT_TRUE(test::waitForIsland([&] {
        ClipboardHistoryService::workQueue().drain();
        return std::filesystem::exists(dir / (id + "-thumb.png"));
    }));
    EXPECT_TRUE(std::filesystem::exists(dir / (id + ".png")));
    const auto json = files::readFile(dir / "history.json");
    ASSERT_TRUE(json);
    EXPECT_NE(stringOf(*json).find("copied elsewhere"), std::string::npos);
    EXPECT_NE(stringOf(*json).find(id + "-thumb.png"), std::string::npos);
    service.stop();
    ClipboardHistoryService again;
    again.start();
    ASSERT_TRUE(test::waitForIsland([&] { return again.clips->size() == 2 && again.clips->front().thumbnail.has_value(); }));
    EXPECT_EQ(again.clips->front().preview, "64 \u00D7 48 image");
    EXPECT_EQ(again.clips->back().preview, "copied elsewhere");
    std::printf("history.json: %s\n", stringOf(*json).c_str());
}

double threadSeconds() {
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Noise, which does not compress: a PNG of about `mebibytes`.
std::string noisePng(int mebibytes) {
    const int side = int(std::sqrt(mebibytes * 1048576.0 / 4));
    QImage image(side, side, QImage::Format_RGBA8888);
    std::uint32_t seed = 12345;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) row[x] = seed = seed * 1664525u + 1013904223u;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return out.toStdString();
}

// Not a bound (the machine may be busy): the figures of one capture of the largest text and of a large
// picture copied by another client, sent in parts, from the copy to the clip.
TEST_F(ClipboardOnTheDesktopTest, LargeCopiesArriveInPartsAndAreCapturedOffTheMainThread) {
    ClipboardHistoryService service;
    service.start();
    run(0.5);
    auto measure = [&](const char* what, Content content, std::size_t clips) {
        QElapsedTimer clock;
        const double cpuBefore = threadSeconds();
        clock.start();
        test::ForeignClipboardOwner owner(std::move(content));
        // A wait that sleeps until the loop has work, so the main thread's time is the capture's own.
        QEventLoop waiting;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (service.clips->size() == clips || clock.elapsed() > 20000) waiting.quit();
        });
        look.start(20);
        waiting.exec();
        const double wall = clock.elapsed() / 1000.0, cpu = threadSeconds() - cpuBefore;
        std::printf("%s: %.3f s from the copy to the clip (a poll of up to 0.7 s included), main thread %.3f s of CPU\n", what, wall, cpu);
        ASSERT_EQ(service.clips->size(), clips);
    };
    const std::string text(ClipboardHistoryService::textByteLimit, 'x');
    measure("4 MiB text", Content { { "UTF8_STRING", text } }, 1);
    EXPECT_EQ(service.clips->front().payload.at(std::string(pbt::string)).size(), text.size());

    const std::string png = noisePng(20);
    measure("PNG", Content { { "image/png", png } }, 2);
    const Clip& image = service.clips->front();
    EXPECT_EQ(image.kind, Clip::Kind::image);
    EXPECT_EQ(image.payload.begin()->second.size(), png.size());
    QElapsedTimer decode;
    decode.start();
    const auto decoded = ClipboardHistoryService::decodeImageData(*platform::Services::current().imageCodec, image.payload.begin()->second);
    ASSERT_TRUE(decoded && decoded->thumbnail);
    std::printf("PNG of %.1f MiB (%d × %d): decoded to its %d-pixel thumbnail in %.3f s\n", png.size() / 1048576.0,
                decoded->pixelWidth, decoded->pixelHeight, decoded->thumbnail->width(), decode.elapsed() / 1000.0);
}

// The resident size of this process and its peak since the last reset, from the kernel's own account.
std::uint64_t statusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
    return 0;
}
std::uint64_t residentBytes() { return statusBytes("VmRSS:"); }
std::uint64_t peakResidentBytes() { return statusBytes("VmHWM:"); }
// The peak starts again from the present size.
bool resetPeakResident() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

TEST_F(ClipboardOnTheDesktopTest, AReadStopsAsSoonAsItPassesItsLimitAndTheNextReadIsWhole) {
    namespace desktop = platform::desktop;
    desktop::X11SelectionReader reader(desktop::x11::displayName());
    const auto readOnce = [&](std::uint64_t limit) {
        std::optional<platform::PasteboardRead> answer;
        reader.read({ "text/plain" }, limit, [&](std::string, platform::PasteboardRead r) { answer = std::move(r); });
        EXPECT_TRUE(test::waitForIsland([&] { return answer.has_value(); }, 30));
        return answer.value_or(platform::PasteboardRead {});
    };
    // One property, and in parts (past 256 KiB), at the limit and a byte past it.
    struct Case { std::size_t size; std::uint64_t limit; bool whole; };
    for (const Case c : { Case { 100'000, 100'000, true }, Case { 100'001, 100'000, false }, Case { 600'000, 600'000, true },
                          Case { 600'001, 600'000, false }, Case { 600'000, 1 << 20, true }, Case { 3, 2, false } }) {
        const std::string content(c.size, 'c');
        test::ForeignClipboardOwner owner(Content { { "text/plain", content } });
        const auto read = readOnce(c.limit);
        EXPECT_EQ(read.tooLarge, !c.whole) << c.size << " of " << c.limit;
        EXPECT_EQ(read.bytes.has_value(), c.whole) << c.size << " of " << c.limit;
        if (read.bytes) EXPECT_EQ(stringOf(*read.bytes), content) << c.size;
    }

    // 100 MB in parts: the transfer stops within a piece of the limit, and the owner left behind spoils
    // nothing of the next read.
    test::ForeignClipboardOwner huge("text/plain", 100'000'000);
    EXPECT_TRUE(readOnce(1 << 20).tooLarge);
    EXPECT_LE(huge.bytesSent(), (1u << 20) + 256 * 1024);
    test::ForeignClipboardOwner next(Content { { "text/plain", std::string(700'000, 'n') } });
    const auto after = readOnce(1 << 20);
    ASSERT_TRUE(after.bytes);
    EXPECT_EQ(*after.bytes, Bytes(700'000, 'n'));
    EXPECT_LE(huge.bytesSent(), (1u << 20) + 256 * 1024) << "the window it sent to is gone";
}

// The capture's own limits reach the transfer: a copy of 100 MB never comes whole into this process. The
// measure is the growth of the kernel's peak resident size across the capture, from a reset just before it:
// under the address sanitizer the process's size at rest is large, but what the capture adds is its own.
TEST_F(ClipboardOnTheDesktopTest, AHundredMegabyteCopyIsNotTakenWhole) {
    ClipboardHistoryService service;
    service.start();
    run(0.5);
    ASSERT_TRUE(resetPeakResident());
    const std::uint64_t before = residentBytes();
    test::ForeignClipboardOwner huge("UTF8_STRING", 100'000'000);
    ASSERT_TRUE(test::waitForIsland([&] { return huge.bytesSent() >= ClipboardHistoryService::textByteLimit; }, 60));
    // A later copy is read once the reader is done with the large one.
    test::ForeignClipboardOwner later(Content { { "UTF8_STRING", "copied after" } });
    ASSERT_TRUE(test::waitForIsland([&] { return service.clips->size() == 1; }, 120));
    EXPECT_EQ(service.clips->front().preview, "copied after");
    const std::uint64_t growth = peakResidentBytes() - before;
    std::printf("100 MB copy: peak resident size grew by %.1f MB; %.1f MB were sent\n", growth / 1e6, huge.bytesSent() / 1e6);
    EXPECT_LT(growth, 60'000'000u);
    EXPECT_LE(huge.bytesSent(), ClipboardHistoryService::textByteLimit + 256 * 1024) << "the transfer stopped at the limit";
}

TEST_F(ClipboardOnTheDesktopTest, APasswordManagersCopyIsSkippedWithoutReadingIt) {
    ClipboardHistoryService service;
    service.start();
    test::ForeignClipboardOwner owner(Content { { "UTF8_STRING", "hunter2" }, { "x-kde-passwordManagerHint", "secret" } });
    run(1.5);
    EXPECT_TRUE(service.clips->empty());
    EXPECT_TRUE(contentRequests(owner).empty());
}

TEST_F(ClipboardOnTheDesktopTest, ARestoreIsNotCapturedAndFilesGoOutUnderBothTargets) {
    ClipboardHistoryService service;
    service.start();
    {
        test::ForeignClipboardOwner owner(Content { { "UTF8_STRING", "to restore" } });
        ASSERT_TRUE(test::waitForIsland([&] { return service.clips->size() == 1; }));
    }
    Clip files;
    files.kind = Clip::Kind::file;
    files.fileURLs = { "/tmp/a b.txt", "/tmp/c.txt" };
    const auto count = pasteboard().changeCount();
    service.restore(files);
    EXPECT_EQ(pasteboard().changeCount(), count + 1) << "a clear and a write raise the count once";
    const Clip text = service.clips->front();
    service.restore(text);
    run(1.5);
    EXPECT_EQ(service.clips->size(), 1u);

    // What another client reads now: the restored text.
    service.restore(files);
    platform::desktop::X11SelectionReader reader(platform::desktop::x11::displayName());
    std::optional<std::vector<std::string>> targets;
    std::optional<std::optional<Bytes>> uris, copied;
    const std::uint64_t limit = 1 << 20;
    reader.targets([&](std::vector<std::string> t) { targets = std::move(t); });
    reader.read({ "text/uri-list" }, limit, [&](std::string, platform::PasteboardRead r) { uris = std::move(r.bytes); });
    reader.read({ "x-special/gnome-copied-files" }, limit, [&](std::string, platform::PasteboardRead r) { copied = std::move(r.bytes); });
    ASSERT_TRUE(test::waitForIsland([&] { return targets && uris && copied; }));
    ASSERT_TRUE(*uris);
    EXPECT_EQ(stringOf(**uris), "file:///tmp/a%20b.txt\r\nfile:///tmp/c.txt\r\n");
    ASSERT_TRUE(*copied);
    EXPECT_EQ(stringOf(**copied), "copy\nfile:///tmp/a%20b.txt\nfile:///tmp/c.txt");
    run(1.5);
    EXPECT_EQ(service.clips->size(), 1u) << "our own write is never captured";
}

TEST_F(ClipboardOnTheDesktopTest, AnOwnerThatNeverSendsCostsTheMainLoopNothingAndGivesNothingAfterOneSecond) {
    const auto before = pasteboard().changeCount();
    test::ForeignClipboardOwner owner(Content {}, { "UTF8_STRING" });
    ASSERT_TRUE(test::waitForIsland([&] { return pasteboard().changeCount() > before; }));
    QElapsedTimer clock;
    clock.start();
    std::optional<std::optional<Bytes>> answer;
    double answeredAfter = 0;
    pasteboard().readData(pbt::string, 1 << 20, [&](platform::PasteboardRead read) {
        answer = std::move(read.bytes);
        answeredAfter = clock.elapsed() / 1000.0;
    });
    EXPECT_LT(clock.elapsed(), 50) << "asking does not wait";
    // The loop's turns while the owner keeps silent.
    qint64 longestTurn = 0, last = clock.elapsed();
    ASSERT_TRUE(test::waitForIsland([&] {
        const qint64 now = clock.elapsed();
        longestTurn = std::max(longestTurn, now - last);
        last = now;
        return answer.has_value();
    }, 5));
    EXPECT_FALSE(*answer);
    EXPECT_GE(answeredAfter, 0.95);
    EXPECT_LT(answeredAfter, 2.0);
    EXPECT_LT(longestTurn, 250) << "the main loop kept turning";
    std::printf("hung owner: answered after %.3f s, longest main-loop turn %lld ms\n", answeredAfter, (long long)longestTurn);

    // The service over the same owner records nothing and keeps the loop free.
    ClipboardHistoryService service;
    service.start();
    run(2.5);
    EXPECT_TRUE(service.clips->empty());
}

}
}
