// Times one Files thumbnail, as a whole process for an outside timer and from inside: the request made on
// the main loop, answered back on it, with the main thread's own CPU time over that wait.
//   tarnwick-thumbnail-bench prepare DIR     writes the fixtures: a 24-megapixel JPEG, a 4000 × 3000 PNG,
//                                            a 50-page PDF, a picture with a current freedesktop thumbnail
//                                            and one disk-store rendering, caches under DIR/cache
//   tarnwick-thumbnail-bench MODE DIR        one thumbnail: jpeg, png, pdf, freedesktop or disk; start
//                                            measures the process with nothing asked
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Crypto.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopThumbnails.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/Files/FilesThumbnailDiskStore.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;
using platform::desktop::DesktopImageCodec;
using platform::desktop::DesktopThumbnails;

namespace {

// prepare stores a rendering under this key and the disk mode reads it back with the same one, so
// a change here needs prepare run again before disk finds a picture.
const std::string diskKey = "bench|/photo.jpg|1";

// The shapes follow from the index and the size alone, with no randomness, so running prepare
// again draws the same picture. In a 6000 × 4000 scene, ellipse 1 is centred at 7919 % 6000 = 1919
// and 104729 % 4000 = 729, with radii 41 and 33.
QImage scene(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(250, 190, 90));
    p.fillRect(image.rect(), sky);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromHsv((i * 47) % 360, 160, 90 + (i * 13) % 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint((i * 7919) % width, (i * 104729) % height), 40 + i % 160, 30 + (i * 3) % 120);
    }
    return image;
}

// Counts the calling thread alone, so both readings of a difference must be taken on the same
// thread.
double threadCpuMs() {
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// User and system time of all the process's threads together, so decoding done on a queue is
// counted here though threadCpuMs misses it.
double processCpuMs() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Stops with 1 at the first fixture that cannot be written; those written before it stay in place.
int prepare(const fs::path& dir) {
    fs::create_directories(dir / "cache");
    if (!scene(6000, 4000).save(QString::fromStdString((dir / "photo.jpg").string()), "JPEG", 90)) return 1;
    if (!scene(4000, 3000).save(QString::fromStdString((dir / "picture.png").string()), "PNG")) return 1;
    {
        // The painter is declared after the writer and so is destroyed first, ending the painting
        // while its device still exists. Leaving the block then completes the PDF.
        QPdfWriter writer(QString::fromStdString((dir / "document.pdf").string()));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        for (int page = 0; page < 50; ++page) {
            // The writer begins with a page already open, so 50 pages take 49 calls.
            if (page > 0) writer.newPage();
            p.fillRect(QRect(0, 0, writer.width(), writer.height() / 5), QColor::fromHsv((page * 29) % 360, 180, 200));
            p.setFont(QFont("Sans", 12));
            for (int line = 0; line < 40; ++line)
                p.drawText(200, writer.height() / 4 + line * 200, QString("Page %1, line %2 of the bench document.").arg(page + 1).arg(line + 1));
        }
    }
    // Another program's current thumbnail of a picture.
    const fs::path cached = dir / "cached.png";
    if (!scene(800, 600).save(QString::fromStdString(cached.string()), "PNG")) return 1;
    // Read after the save, because a thumbnail counts as current when its Thumb::MTime equals the
    // picture's modification time.
    struct stat st {};
    ::stat(cached.c_str(), &st);
    const fs::path large = dir / "cache" / "thumbnails" / "large";
    fs::create_directories(large);
    // Keeps the 4:3 shape of the 800 × 600 picture, with the longer side at 256, the limit for the
    // "large" folder.
    QImage thumb = scene(256, 192);
    thumb.setText("Thumb::URI", QString::fromStdString(DesktopThumbnails::thumbnailURI(cached)));
    thumb.setText("Thumb::MTime", QString::number(st.st_mtim.tv_sec));
    // The thumbnail is found by the MD5 of the picture's URI, so the name must be made from the
    // same text that goes into Thumb::URI.
    const std::string name = hexString(crypto::insecureMd5(DesktopThumbnails::thumbnailURI(cached))) + ".png";
    if (!thumb.save(QString::fromStdString((large / name).string()), "PNG")) return 1;
    // Our own rendering kept from an earlier run.
    auto codec = std::make_shared<DesktopImageCodec>();
    FilesThumbnailDiskStore store(dir / "cache" / "Tarnwick" / "FileThumbnails", codec);
    store.storeImage(platform::desktop::bitmapOf(scene(260, 174)), diskKey);
    // Reading the key back turns a store that kept nothing into a failed prepare.
    if (!store.readData(diskKey)) return 1;
    return 0;
}

}

// Exits with 0 when the fixtures are ready or a thumbnail came, 1 when either failed, and 2 for
// wrong arguments or an unknown mode.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnwick-thumbnail-bench prepare|start|jpeg|png|pdf|freedesktop|disk DIR\n");
        return 2;
    }
    const std::string mode = argv[1];
    const fs::path dir = fs::absolute(argv[2]);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    platform::desktop::QtTextShaper::ensureApplication();
    if (mode == "prepare") return prepare(dir);

    VirtualRunLoop loop;
    auto codec = std::make_shared<DesktopImageCodec>();
    DesktopThumbnails thumbnails(codec);
    FilesThumbnailDiskStore store(dir / "cache" / "Tarnwick" / "FileThumbnails", codec);
    // Leaves after the same set-up as the other modes, so an outside timer can subtract this run
    // from theirs.
    if (mode == "start") return 0;

    fs::path file;
    // The disk mode leaves the path empty, since it asks by diskKey.
    if (mode == "jpeg") file = dir / "photo.jpg";
    else if (mode == "png") file = dir / "picture.png";
    else if (mode == "pdf") file = dir / "document.pdf";
    else if (mode == "freedesktop") file = dir / "cached.png";
    else if (mode != "disk") return 2;

    bool answered = false;
    std::optional<platform::Bitmap> image;
    const auto start = std::chrono::steady_clock::now();
    const double mainStart = threadCpuMs(), processStart = processCpuMs();
    Cancellable request;
    if (mode == "disk") {
        const RunLoop* main = &RunLoop::main();
        // The read runs on the store's queue, but both locals are written on the main loop, so
        // they need no lock.
        store.queue().async([&store, main, &answered, &image] {
            auto read = store.readImage(diskKey);
            // Without mutable the captured read would be const and could not be moved out.
            RunLoop::postIfAlive(main, [&answered, &image, read = std::move(read)]() mutable {
                image = std::move(read);
                answered = true;
            });
        });
    } else {
        // The handle goes into a variable declared outside the branch, so it lasts through the
        // wait below.
        request = thumbnails.render({ file, { 130, 110 }, 2 }, [&](platform::Thumbnails::Answer answer) {
            image = std::move(answer.image);
            answered = true;
        });
    }
    // Ends at the answer or after 60 seconds. A timeout leaves image empty, which prints "none"
    // and exits with 1, as an answer without a picture does.
    loop.runUntil([&] { return answered; }, 60);
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The process figure includes the main thread's: 40 ms against 3 ms would mean 37 ms spent on
    // other threads.
    const double mainMs = threadCpuMs() - mainStart, processMs = processCpuMs() - processStart;
    std::printf("%s: %s %dx%d in %.1f ms; CPU %.1f ms, the main thread's %.2f ms\n", mode.c_str(), image ? "thumbnail" : "none",
                image ? image->width() : 0, image ? image->height() : 0, wallMs, processMs, mainMs);
    return image ? 0 : 1;
}
