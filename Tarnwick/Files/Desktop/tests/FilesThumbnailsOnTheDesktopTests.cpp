// The real thumbnailer under the offscreen Qt platform (images, an oriented JPEG, a PDF page, the
// freedesktop cache), and the thumbnail face drawn through the Qt canvas to be looked at.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/Crypto.hpp"
#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopThumbnails.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesPracticeSandbox.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesThumbnailFace.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using platform::Bitmap;
using platform::ThumbnailRequest;
using platform::desktop::DesktopImageCodec;
using platform::desktop::DesktopThumbnails;

// In points. The requests below ask for scale 2, so the box to fit is 260 by 220 pixels.
const Size tile { 130, 110 };

// Gives each test a picture folder inside the temporary home, and asks the thumbnailer directly,
// without its workers or a run loop.
class DesktopThumbnailer : public ::testing::Test {
protected:
    // A derived fixture's fields are initialised after this body has run, so pictures they paint
    // already have the Qt application.
    DesktopThumbnailer() { platform::desktop::QtTextShaper::ensureApplication(); }
    fs::path dir { test::TemporaryHome::current()->path() / "pictures" };
    DesktopImageCodec codec;

    // With no format given, Qt picks one from the name's suffix. A failed save is reported with
    // EXPECT because ASSERT can't be used in a function that returns a value.
    fs::path save(const QImage& image, const std::string& name, const char* format = nullptr) {
        fs::create_directories(dir);
        const fs::path p = dir / name;
        EXPECT_TRUE(image.save(QString::fromStdString(p.string()), format));
        return p;
    }
    // Two flat colours show which way up a picture came out. The right half takes the spare column
    // of an odd width: 5 pixels split into 2 and 3.
    static QImage halves(int w, int h, QColor left, QColor right) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(left);
        QPainter painter(&image);
        painter.fillRect(w / 2, 0, w - w / 2, h, right);
        return image;
    }
    // Answers on the calling thread. An empty result means that there is no thumbnail for the
    // file.
    std::optional<Bitmap> render(const fs::path& file) { return DesktopThumbnails::thumbnail(codec, { file, tile, 2 }); }
};

TEST_F(DesktopThumbnailer, APictureIsScaledToFitTheTileAndATextFileHasNone) {
    // The smaller ratio decides: 260/4000 is 0.065 and 220/3000 about 0.073, so the height becomes
    // 3000 × 0.065 = 195.
    const auto wide = render(save(halves(4000, 3000, Qt::red, Qt::blue), "wide.png"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width(), 260);
    EXPECT_EQ(wide->height(), 195);
    // Here the height is the limit: 220/600 brings the width of 300 down to 110.
    const auto tall = render(save(halves(300, 600, Qt::red, Qt::blue), "tall.png"));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->height(), 220) << "fits the box's height too";
    EXPECT_EQ(tall->width(), 110);
    std::ofstream(dir / "notes.txt") << "words";
    EXPECT_FALSE(render(dir / "notes.txt"));
}

// A JPEG whose EXIF block says "rotate 90° clockwise to show" (orientation 6).
Bytes orientedJPEG(const QImage& image) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    const std::uint8_t exif[] = { 0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0,
                                  0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0 };
    // A JPEG opens with a two-byte start marker that has to stay first, so the block goes right
    // behind it and ahead of all that the encoder wrote.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), std::begin(exif), std::end(exif));
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST_F(DesktopThumbnailer, AJPEGIsTurnedByItsOrientation) {
    fs::create_directories(dir);
    ASSERT_TRUE(files::writeAtomically(dir / "turned.jpg", orientedJPEG(halves(400, 200, Qt::red, Qt::blue))));
    // Stored as 400 by 200, shown as 200 by 400. Fitting that into 260 by 220 scales by 0.55 and
    // gives 110 by 220; without the turn it would be 260 by 130.
    const auto turned = render(dir / "turned.jpg");
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 110);
    EXPECT_EQ(turned->height(), 220);
    EXPECT_GT(turned->pixel(55, 20).red, 0.8) << "the left half is on top once turned";
    EXPECT_GT(turned->pixel(55, 200).blue, 0.8);
}

TEST_F(DesktopThumbnailer, APDFsFirstPageIsRenderedOnPaper) {
    // The band covers the top 200 of 792 points, which is about 55 of the thumbnail's 220 rows.
    // Row 20 is therefore inside it and row 200 well below.
    const auto pdf = codec.drawPdfPage({ 612, 792 }, [](platform::Canvas& canvas) {
        canvas.fill(platform::Path::rect({ 0, 0, 612, 200 }), platform::Color::rgb(0, 0.4, 0.9));
    });
    ASSERT_TRUE(pdf);
    fs::create_directories(dir);
    ASSERT_TRUE(files::writeAtomically(dir / "page.pdf", *pdf));
    const auto page = render(dir / "page.pdf");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->height(), 220);
    // 612 × 220 / 792 is exactly 170; the tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(page->width(), 170, 1);
    EXPECT_GT(page->pixel(80, 20).blue, 0.8) << "the band at the page's top";
    // Nothing was drawn here, so the white has to come from the rendering. Three full channels add
    // up to 3.
    const auto paper = page->pixel(80, 200);
    EXPECT_GT(paper.red + paper.green + paper.blue, 2.9) << "white below it";
    // It starts like a PDF but has no page, so a matching name and header must not be enough to
    // get a picture.
    std::ofstream(dir / "broken.pdf") << "%PDF-1.4 nothing";
    EXPECT_FALSE(render(dir / "broken.pdf"));
}

// Tells a cached thumbnail from a fresh one by colour: the photo is red all over, and the
// thumbnails planted in the cache are green.
class FreedesktopCache : public DesktopThumbnailer {
protected:
    // Saved while the fixture is being built, which also creates the picture folder that the tests
    // put their other files in.
    fs::path photo { save(halves(800, 600, Qt::red, Qt::red), "photo.png") };
    fs::path large { Paths::caches() / "thumbnails" / "large" };

    // The cache names an entry by the MD5 of the file's URI in hex, so the URI must match to the
    // byte or the entry is never found.
    fs::path cachedName() const { return large / (hexString(crypto::insecureMd5(DesktopThumbnails::thumbnailURI(photo))) + ".png"); }
    // Carries the two texts that tie a thumbnail to its file: the URI, and the modification time
    // in seconds. A test passes another time to make a stale one. The size of 256 by 192 keeps the
    // photo's 4:3 shape.
    QImage thumbnailOf(std::int64_t mtime) const {
        QImage green(256, 192, QImage::Format_RGB32);
        green.fill(Qt::green);
        green.setText("Thumb::URI", QString::fromStdString(DesktopThumbnails::thumbnailURI(photo)));
        green.setText("Thumb::MTime", QString::number(mtime));
        return green;
    }
    // Whole seconds, with the nanoseconds dropped, to match the number written in the thumbnail.
    std::int64_t mtime() const {
        struct stat st {};
        ::stat(photo.c_str(), &st);
        return st.st_mtim.tv_sec;
    }
    // False both when the photo was rendered afresh, which gives red, and when no picture came at
    // all.
    bool fromCache() {
        const auto answer = render(photo);
        return answer && answer->pixel(10, 10).green > 0.8;
    }
};

TEST_F(FreedesktopCache, ACurrentThumbnailAnotherProgramMadeIsTakenAndNeverWritten) {
    // The slashes stay, while the space and the # are percent-encoded. A bare # would begin a
    // fragment and cut the name short.
    EXPECT_EQ(DesktopThumbnails::thumbnailURI("/home/me/My Photo#1.png"), "file:///home/me/My%20Photo%231.png");
    // Asked before the cache folder exists, so this answer has to be rendered, and the next check
    // can show that rendering left no folder behind.
    EXPECT_FALSE(fromCache());
    EXPECT_FALSE(fs::exists(Paths::caches() / "thumbnails")) << "the cache is only read";
    fs::create_directories(large);
    ASSERT_TRUE(thumbnailOf(mtime()).save(QString::fromStdString(cachedName().string()), "PNG"));
    ASSERT_TRUE(fromCache());
    const auto answer = render(photo);
    // A fresh rendering would be 260 wide; 256 shows that the cached picture is handed over at its
    // own size.
    EXPECT_EQ(answer->width(), 256) << "within the tile's 260 × 220";
}

TEST_F(FreedesktopCache, AStaleThumbnailOrALinkIsRefused) {
    fs::create_directories(large);
    // Right name and right URI, but a time one minute early, so the time alone is the reason for
    // refusal.
    ASSERT_TRUE(thumbnailOf(mtime() - 60).save(QString::fromStdString(cachedName().string()), "PNG"));
    EXPECT_FALSE(fromCache()) << "another modification time";
    // The stale file must go first, since a link can't be created over an existing name.
    fs::remove(cachedName());
    // A current and complete thumbnail, so being reached through a link is all that is wrong with
    // it.
    const fs::path elsewhere = dir / "elsewhere.png";
    ASSERT_TRUE(thumbnailOf(mtime()).save(QString::fromStdString(elsewhere.string()), "PNG"));
    fs::create_symlink(elsewhere, cachedName());
    EXPECT_FALSE(fromCache()) << "a link is not followed";
}

TEST_F(FreedesktopCache, RequestsAreAnsweredOnTheMainQueueAndACancelledOneIsNot) {
    VirtualRunLoop loop;
    DesktopThumbnails thumbnails(std::make_shared<DesktopImageCodec>());
    std::optional<Bitmap> answer;
    bool answered = false, cancelledAnswered = false;
    // The handle stays in scope until the test ends, so this request is live while the loop runs.
    auto kept = thumbnails.generate({ photo, tile, 2 }, [&](std::optional<Bitmap> b) {
        answered = true;
        answer = std::move(b);
    });
    // Cancelled before the loop has had a turn, so its answer can't have been delivered yet.
    thumbnails.generate({ photo, tile, 2 }, [&](std::optional<Bitmap>) { cancelledAnswered = true; }).cancel();
    ASSERT_TRUE(loop.runUntil([&] { return answered; }, 10));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->width(), 260);
    // The condition is never true, so the loop runs on for its 0.2 seconds and a late answer from
    // the cancelled request would show up.
    loop.runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(cancelledAnswered);
}

// A pinned picture replaced by a FIFO, one for each of the two workers: opening one for reading would wait
// for a writer for good.
TEST_F(FreedesktopCache, AFIFOInPlaceOfAPinnedPictureIsRefusedAndTheNextThumbnailStillArrives) {
    VirtualRunLoop loop;
    // One named as an image and one as a PDF, so the refusal has to hold for both kinds of file.
    const std::vector<fs::path> fifos { dir / "swapped.png", dir / "swapped.pdf" };
    for (const auto& fifo : fifos) ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DesktopThumbnails thumbnails(std::make_shared<DesktopImageCodec>());
    // Destroyed before the thumbnailer: a worker stuck in a FIFO's open is let go, so a failure ends.
    struct Release {
        // Opening a FIFO for writing without blocking succeeds when a reader has it open or is
        // waiting to, and that lets the reader go. With no reader the call fails at once, so there
        // is nothing to close and the destructor can't hang.
        const std::vector<fs::path>& fifos;
        ~Release() {
            for (const auto& fifo : fifos)
                if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
        }
    } release { fifos };
    // Counts empty answers; a picture adds 0, so reaching 2 means that both FIFOs were answered
    // and refused.
    int refused = 0;
    std::optional<Bitmap> answer;
    std::vector<Cancellable> requests;
    for (const auto& fifo : fifos)
        requests.push_back(thumbnails.generate({ fifo, tile, 2 }, [&](std::optional<Bitmap> b) { refused += b ? 0 : 1; }));
    // Queued behind the FIFOs. If each of them held a worker, nobody would be left to render this
    // one and the wait below would time out.
    requests.push_back(thumbnails.generate({ photo, tile, 2 }, [&](std::optional<Bitmap> b) { answer = std::move(b); }));
    ASSERT_TRUE(loop.runUntil([&] { return answer.has_value(); }, 20)) << "a worker waits on a FIFO";
    EXPECT_EQ(answer->width(), 260);
    // The photo's answer may overtake the refusals, so these are waited for separately.
    ASSERT_TRUE(loop.runUntil([&] { return refused == 2; }, 20));
}

// The face as a gallery tile frames it: 72 points square on the tile's dark rounded background.
ui::View framedFace(FilesThumbnailFace face, double f) {
    // Every measure grows with the factor: at 1.25 the face is 90 points and the padding 10 on
    // each side, which makes a tile of 110.
    return ui::View(std::move(face))
        .frame(ui::width(72 * f).height(72 * f))
        .padding(8 * f)
        .background(ui::RoundedRectangle(12 * f, ui::CornerStyle::continuous).fill(ui::Color(1, 1, 1, 0.08)));
}

TEST(FilesThumbnailFacePictures, IconsThumbnailsAndTheCloudBadgeAtThreeFactors) {
    VirtualRunLoop loop;
    test::PictureSheet sheet(loop, { 0, 0, 0, 1 });
    auto codec = std::make_shared<DesktopImageCodec>();
    auto thumbnails = std::make_shared<DesktopThumbnails>(codec);
    const auto made = FilesPracticeSandbox::create(codec.get());
    ASSERT_TRUE(made) << made.error().message;
    const auto& box = **made;
    const fs::path root = test::TemporaryHome::current()->path() / "face";
    fs::create_directories(root / "Projects");
    std::ofstream(root / "Notes.txt") << "Shopping: bread, milk";
    fs::copy_file(box.samples / "Beach.png", root / "Beach.png");
    fs::copy_file(box.samples / "Beach.png", root / "Beach (cloud).png");
    fs::copy_file(box.samples / "Weekend Plans.pdf", root / "Weekend Plans.pdf");
    // Needed on disk while it is added to the store, and removed afterwards so that its entry
    // points at nothing.
    std::ofstream(root / "Gone.png") << "x";

    auto store = std::make_shared<FilesTrayStore>(FilesTrayStore::Configuration {},
                                                  std::make_shared<FilesCatalogPersistence>(root / ".catalog", false));
    // The order matters: the checks below pick entries by position, from 0 for the text file to 5
    // for the cloud copy.
    const std::vector<fs::path> items { root / "Notes.txt", root / "Projects", root / "Gone.png", root / "Beach.png",
                                        root / "Weekend Plans.pdf", root / "Beach (cloud).png" };
    auto adding = store->addFiles(items);
    ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
    const auto ids = *adding.result();
    ASSERT_EQ(ids.size(), items.size());
    fs::remove(root / "Gone.png");
    std::vector<FilesTrayEntry> entries;
    for (const auto& id : ids) entries.push_back(*store->entry(id));
    // Set on the test's own copies of the entries. The cloud file is really on disk, so preparing
    // it can succeed without a network.
    entries[2].availability = FilesAvailability::missing;
    entries[5].availability = FilesAvailability::cloudOnly;

    // The theme is read, and the folder told from the files, only off the main thread.
    const auto mainThread = std::this_thread::get_id();
    // Atomic because the icon maker below may run on another thread while this one reads the
    // count.
    std::atomic<int> iconsOnMain { 0 };
    auto cache = std::make_shared<FilesThumbnailCache>(nullptr, root / ".thumbnails",
                                                       [thumbnails](const fs::path& file) { return FilesThumbnailJob::rendering(thumbnails, file); },
                                                       codec, [&](const fs::path& file) {
                                                           if (std::this_thread::get_id() == mainThread) ++iconsOnMain;
                                                           return platform::desktop::fileTypeIcon(file);
                                                       });
    // One load at a time. Each pass drains the disk queue before asking, so that finished disk
    // work can reach the loop and complete the load.
    for (const auto& e : entries) {
        auto load = cache->loadThumbnail(e, store);
        ASSERT_TRUE(loop.runUntil([&] { cache->disk->queue().drain(); return load.isFinished(); }, 20)) << e.name;
    }
    EXPECT_FALSE(cache->cachedImage(entries[0])) << "a text file shows its icon";
    EXPECT_FALSE(cache->cachedImage(entries[1]));
    EXPECT_TRUE(cache->cachedImage(entries[3])) << "the picture was rendered";
    EXPECT_TRUE(cache->cachedImage(entries[4])) << "the document's first page was rendered";
    EXPECT_TRUE(cache->cachedImage(entries[5])) << "the cloud copy was prepared, then rendered";
    // Holding the observations keeps them alive until their revisions have been read below.
    std::vector<std::shared_ptr<FilesThumbnailObservation>> held;
    for (const auto& e : entries) held.push_back(cache->observation(e.id));
    // No icon is ready at the first ask. The wait that follows ends when each entry's revision has
    // risen above 0, and from then on the same call returns an icon.
    for (const auto& e : entries) EXPECT_TRUE(cache->icon(e).isNull()) << "on its way: " << e.name;
    ASSERT_TRUE(loop.runUntil(
        [&] {
            cache->disk->queue().drain();
            return std::all_of(held.begin(), held.end(), [](const auto& o) { return o->revision.get() > 0; });
        },
        20));
    EXPECT_EQ(iconsOnMain.load(), 0);
    EXPECT_FALSE(cache->icon(entries[0]).isNull());
    EXPECT_FALSE(cache->icon(entries[1]).isNull()) << "a folder's icon";
    EXPECT_FALSE(cache->icon(entries[2]).isNull()) << "a missing file gets its type's icon";
    // Guards against one generic icon being handed out for folder and file alike.
    EXPECT_NE(cache->icon(entries[1]), cache->icon(entries[0]));

    int row = 0;
    // One row for each factor, with the six entries side by side in the order of the list. Motion
    // is reduced so that the faces are drawn in a settled state.
    for (const double f : { 1.0, 1.25, 2.0 }) {
        const auto env = ui::Environment {}.with<IslandLayoutScaleKey>({ f, 2 }).with<ui::ReduceMotionKey>(true);
        for (const auto& e : entries) {
            held.push_back(cache->observation(e.id));
            sheet.cell(framedFace(FilesThumbnailFace { e, cache, store, held.back() }, f), env, row);
        }
        ++row;
    }
    EXPECT_TRUE(sheet.write("files-thumbnail-faces.png"));

    // While the icons are on their way (held back until the picture is drawn), the tiles show no icon.
    std::promise<void> drawn;
    // Shared so that the icon maker can hold its own copy and several calls can wait on the same
    // signal.
    const std::shared_future<void> released = drawn.get_future().share();
    auto waiting = std::make_shared<FilesThumbnailCache>(nullptr, root / ".waiting", FilesThumbnailCache::MakeJob {}, codec,
                                                         [released](const fs::path& file) {
                                                             released.wait();
                                                             return platform::desktop::fileTypeIcon(file);
                                                         });
    test::PictureSheet waitingSheet(loop, { 0, 0, 0, 1 });
    const auto env = ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }).with<ui::ReduceMotionKey>(true);
    // The text file, the folder and the missing file, which would show an icon rather than a
    // rendered picture.
    for (const std::size_t i : { 0, 1, 2 }) {
        held.push_back(waiting->observation(entries[i].id));
        waitingSheet.cell(framedFace(FilesThumbnailFace { entries[i], waiting, store, held.back() }, 1), env, 0);
    }
    EXPECT_TRUE(waitingSheet.write("files-thumbnail-faces-waiting.png"));
    // Must come before the drain, which would otherwise wait for an icon maker that is itself
    // waiting for this signal.
    drawn.set_value();
    waiting->disk->queue().drain();
    cache->disk->queue().drain();
    box.trashUserItemsAndRemove();
    test::finishFilesWork(loop);
}

}
}
