// Thumbnail loading with the Sim thumbnailer on the virtual clock, and the thumbnail face through the view
// layer in a scroll view the test scrolls.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "Platform/Sim/SimImageCodec.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesGalleryItem.hpp"
#include "Tarnwick/Files/FilesPreparationJob.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesThumbnailFace.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/ScrollVisibility.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;

// Runs real files through a tray store and a thumbnail cache, from preparation through a rendering
// slot to the image in memory and on disk, and checks what each load leaves in the cache's tables.
// Two kinds of time are in play: disk and preparation work runs for real, while renderings, slot
// waits and time-outs follow the virtual clock. So a test first lets real work reach a known state
// and then moves the clock. The later fixture builds on this one and hosts thumbnail faces in a
// laid-out scroll view, where visibility starts and cancels the same loads.
class ThumbnailLoading : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    FilesScratch s;
    std::shared_ptr<FilesTrayStore> store {
        std::make_shared<FilesTrayStore>(FilesTrayStore::Configuration {}, std::make_shared<FilesCatalogPersistence>(s.root / "Catalog", false))
    };
    std::shared_ptr<FilesThumbnailCache> cache { std::make_shared<FilesThumbnailCache>(nullptr, s.root / "Thumbnails") };
    platform::Bitmap picture { platform::Bitmap::filled(26, 22, { 0.2, 0.4, 0.8, 1 }) };

    // One virtual second per rendering gives the tests a stretch in which a load is surely under
    // way. No rendering answers until the clock is advanced.
    ThumbnailLoading() { sim.thumbnails.setDelay(1); }
    // Loads may still be waiting when a test ends. Thirty virtual seconds take them past the
    // rendering delay and the time-out, then the queue is emptied and the remaining work finished
    // while the store, cache and scratch folder still exist.
    ~ThumbnailLoading() override {
        loop.advance(30);
        cache->disk->queue().drain();
        test::finishFilesWork(loop);
    }

    // Lets real work finish; with a step the virtual clock moves too, so slot polls and answers come round.
    bool settle(const std::function<bool()>& done, double step = 0) {
        // The 400 rounds bound the wait, so a condition that never comes true fails the test
        // instead of hanging it. With the default step of 0, success also shows that no virtual
        // time was needed.
        for (int i = 0; i < 400 && !done(); ++i) {
            cache->disk->queue().drain();
            loop.runUntil(done, 0.05);
            if (!done() && step > 0) loop.advance(step);
        }
        return done();
    }
    // Lets real work run without moving the clock.
    void turn() {
        // The predicate is never true, so each pass uses up its whole 0.005 s. This suits checks
        // that something has not happened, for which there is no condition to wait on.
        for (int i = 0; i < 20; ++i) {
            cache->disk->queue().drain();
            loop.runUntil([] { return false; }, 0.005);
        }
    }
    // The name doubles as the file's contents, so a file exists for the preparation to look at.
    // The returned entry is a snapshot that does not follow later changes in the tray.
    FilesTrayEntry pin(const std::string& name) {
        auto adding = store->addFiles({ s.file("Items/" + name, name) });
        EXPECT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
        const Uuid id = adding.result()->at(0);
        // The picture is registered under the address the store recorded rather than the one
        // passed in, since that is the address a load will ask the thumbnailer for.
        sim.thumbnails.setThumbnail(store->entry(id)->url, picture);
        return *store->entry(id);
    }
    // Reads the tray's current row, because a preparation can write a changed availability there.
    // The entry must still be in the tray, as the result is dereferenced unchecked.
    FilesTrayEntry shown(const FilesTrayEntry& e) const { return *store->entry(e.id); }
};

TEST_F(ThumbnailLoading, ARenderedThumbnailIsAdmittedAndWrittenToDiskAndARestartReadsItBack) {
    const auto e = pin("a.png");
    auto load = cache->loadThumbnail(e, store);
    ASSERT_TRUE(settle([&] { return load.isFinished(); }, 0.05));
    EXPECT_EQ(cache->cachedImage(e), picture);
    EXPECT_EQ(cache->activeCount, 0);
    // A finished load leaves no row in any of the three tables; a leftover row in requests would
    // make a later retry think a load is still running.
    EXPECT_TRUE(cache->requests.empty() && cache->jobs.empty() && cache->states.empty());
    ASSERT_TRUE(fs::exists(*cache->disk->fileURL(FilesThumbnailCache::cacheKey(e))));

    // A new cache, as after a restart: the disk store answers and no slot is taken.
    auto again = std::make_shared<FilesThumbnailCache>(nullptr, s.root / "Thumbnails");
    // Both slots are marked as taken by hand. If the reload needed one it would wait for it, and
    // the settle below, which has no step, would fail.
    again->activeCount = 2;
    auto reload = again->loadThumbnail(e, store);
    // settle drains the fixture cache's queue, so the second cache's own queue has to be drained
    // inside the condition.
    ASSERT_TRUE(settle([&] { again->disk->queue().drain(); return reload.isFinished(); }));
    EXPECT_TRUE(again->cachedImage(e));
    EXPECT_EQ(sim.thumbnails.requests().size(), 1u) << "nothing was rendered again";
    EXPECT_EQ(again->activeCount, 2);
    again->disk->queue().drain();
}

TEST_F(ThumbnailLoading, TwoRenderAtOnceAndAThirdWaitsInSixtyMillisecondSteps) {
    const auto a = pin("a.png"), b = pin("b.png"), c = pin("c.png");
    auto la = cache->loadThumbnail(a, store), lb = cache->loadThumbnail(b, store), lc = cache->loadThumbnail(c, store);
    turn();
    // No step here: two requests have to appear with the clock standing still, so both renderings
    // start at the same virtual moment.
    ASSERT_TRUE(settle([&] { return sim.thumbnails.requests().size() == 2; }));
    EXPECT_EQ(cache->activeCount, 2);
    EXPECT_EQ(cache->cachedStatus(c), FilesThumbnailStatus::idle()) << "the third has no slot yet";
    // This advances 0.98 s, which leaves both one-second renderings 0.02 s short of their answers.
    // The small steps that follow bring the answers, free a slot and let the third load's next
    // poll find it.
    loop.advance(1 - 0.02 * 1);
    turn();
    ASSERT_TRUE(settle([&] { return sim.thumbnails.requests().size() == 3; }, 0.02));
    ASSERT_TRUE(settle([&] { return la.isFinished() && lb.isFinished() && lc.isFinished(); }, 0.05));
    for (const auto* e : { &a, &b, &c }) EXPECT_TRUE(cache->cachedImage(*e));
    EXPECT_EQ(cache->activeCount, 0);
}

TEST_F(ThumbnailLoading, AViewCancelledWhileWaitingForASlotLeavesNothingBehind) {
    const auto e = pin("a.png");
    // With both slots taken by hand and nobody to give them back, the load can do nothing but
    // poll.
    cache->activeCount = 2;
    auto load = cache->loadThumbnail(e, store);
    // 0.2 s covers several 60 ms waits, so the cancel hits a load that has already polled and gone
    // back to waiting.
    loop.advance(0.2);
    turn();
    EXPECT_FALSE(load.isFinished());
    load.cancel();
    ASSERT_TRUE(settle([&] { return load.isFinished(); }));
    EXPECT_TRUE(cache->requests.empty());
    EXPECT_TRUE(cache->states.empty());
    // A load that never got a slot must not give one back. A count of 1 here would let a later
    // load exceed the limit of two.
    EXPECT_EQ(cache->activeCount, 2);
    // No load owns the two slots set above, so the test clears them itself.
    cache->activeCount = 0;
}

TEST_F(ThumbnailLoading, ASecondLoadSupersedesTheFirstWhoseRenderingIsCancelled) {
    const auto e = pin("a.png");
    auto first = cache->loadThumbnail(e, store);
    // Waits for the rendering job, not just the request, so that the second load has a running
    // rendering to cancel.
    ASSERT_TRUE(settle([&] { return cache->jobs.count(e.id) > 0; }));
    auto second = cache->loadThumbnail(e, store);
    // The first load ends without the clock moving, so it is ended by the second load and not by
    // its one-second answer.
    ASSERT_TRUE(settle([&] { return first.isFinished(); }));
    EXPECT_EQ(sim.thumbnails.cancels(), 1);
    ASSERT_TRUE(settle([&] { return second.isFinished(); }, 0.05));
    EXPECT_TRUE(cache->cachedImage(e));
    // The superseded rendering is not shared with the newcomer: each load makes its own request,
    // and the slot count still returns to 0.
    EXPECT_EQ(sim.thumbnails.requests().size(), 2u);
    EXPECT_EQ(cache->activeCount, 0);
}

TEST_F(ThumbnailLoading, AFailureStaysUntilARetryAndATimeOutIsAFailureToo) {
    const auto e = pin("a.png");
    sim.thumbnails.setError(e.url, "The picture is damaged.");
    auto first = cache->loadThumbnail(e, store);
    ASSERT_TRUE(settle([&] { return first.isFinished(); }, 0.05));
    EXPECT_EQ(cache->cachedStatus(e), FilesThumbnailStatus::failed("The picture is damaged."));
    auto again = cache->loadThumbnail(e, store);
    // Without a step a new rendering could not get past its delay, so this load has to end on the
    // recorded failure.
    ASSERT_TRUE(settle([&] { return again.isFinished(); }));
    EXPECT_EQ(sim.thumbnails.requests().size(), 1u) << "a failure is not tried again by itself";

    // The failed status has to be cleared first; otherwise the next load would stop at it, as the
    // one above did.
    cache->retry(e);
    sim.thumbnails.setSilent(e.url);
    auto retried = cache->loadThumbnail(e, store);
    // The time-out runs from the rendering's start, which waits for the preparation's real work.
    ASSERT_TRUE(settle([&] { return sim.thumbnails.requests().size() == 2; }));
    // 7.5 s is just under the eight-second limit, so the load must still be open. The 0.05 s steps
    // below then carry it over.
    loop.advance(7.5);
    turn();
    EXPECT_FALSE(retried.isFinished());
    ASSERT_TRUE(settle([&] { return retried.isFinished(); }, 0.05));
    EXPECT_EQ(cache->cachedStatus(e), FilesThumbnailStatus::failed("The preview took too long. Try again."));
    // The time-out withdraws the silent request. The earlier error had already ended its own
    // request, so it adds no cancel.
    EXPECT_EQ(sim.thumbnails.cancels(), 1);
}

TEST_F(ThumbnailLoading, ASkippedPreparationMarksTheEntryUntilItChangesOrIsRetried) {
    auto e = pin("a.png");
    cache->preparationFixtureHooks.treatsLocalFileAsCloud = true;
    auto first = cache->loadThumbnail(e, store);
    ASSERT_TRUE(settle([&] { return first.isFinished(); }));
    // The refused attempt changed the entry in the tray, and the skip key contains the
    // availability. A key made from the older snapshot e would say available and not match the
    // mark.
    const auto cloud = shown(e);
    EXPECT_EQ(cloud.availability, FilesAvailability::cloudOnly) << "the refused attempt's entry was written to the tray";
    EXPECT_EQ(cache->skippedKeys[e.id], FilesThumbnailCache::skipKey(cloud));
    EXPECT_EQ(cache->cachedStatus(cloud), FilesThumbnailStatus::idle()) << "no status: the icon stays";
    EXPECT_TRUE(sim.thumbnails.requests().empty());

    auto again = cache->loadThumbnail(cloud, store);
    ASSERT_TRUE(settle([&] { return again.isFinished(); }));
    // The mark stops the second load before it starts a preparation, so no job is queued and no
    // slot is used.
    EXPECT_TRUE(store->preparationJobs.empty());
    EXPECT_EQ(cache->activeCount, 0);

    cache->preparationFixtureHooks.treatsLocalFileAsCloud = false;
    // Turning the hook off is not enough, since the mark still matches the unchanged entry. The
    // retry removes it.
    cache->retry(cloud);
    EXPECT_FALSE(cache->skippedKeys.count(e.id));
    auto retried = cache->loadThumbnail(cloud, store);
    ASSERT_TRUE(settle([&] { return retried.isFinished(); }, 0.05));
    EXPECT_TRUE(cache->cachedImage(shown(e))) << "prepared as available, then rendered";
}

TEST_F(ThumbnailLoading, AFileReplacedWhileItRendersRecordsNothing) {
    const auto e = pin("a.png");
    auto load = cache->loadThumbnail(e, store);
    // The job exists only once the preparation has accepted the original file, so the replacement
    // below falls into the rendering itself.
    ASSERT_TRUE(settle([&] { return cache->jobs.count(e.id) > 0; }));
    // Removing and writing anew, with longer contents, puts a different file at the same path. The
    // thumbnailer still answers for that path, so the load itself has to notice the change and
    // drop the picture.
    fs::remove(e.url);
    s.file("Items/a.png", "another picture");
    ASSERT_TRUE(settle([&] { return load.isFinished(); }, 0.05));
    EXPECT_FALSE(cache->cachedImage(e));
    EXPECT_EQ(cache->cachedStatus(e), FilesThumbnailStatus::idle());
    // The key belongs to the old file. A picture stored under it could be one drawn from the new
    // contents.
    EXPECT_FALSE(fs::exists(*cache->disk->fileURL(FilesThumbnailCache::cacheKey(e))));
}

TEST_F(ThumbnailLoading, AnEntryThatIsNotEligibleEndsAtOnce) {
    const auto folder = store->addFiles({ s.folder("Items/Album") });
    ASSERT_TRUE(loop.runUntil([&] { return folder.isFinished(); }, 10));
    // A folder has no thumbnail, so the load ends without a request row or a rendering and without
    // needing the clock.
    auto load = cache->loadThumbnail(*store->entry(folder.result()->at(0)), store);
    ASSERT_TRUE(settle([&] { return load.isFinished(); }));
    EXPECT_TRUE(cache->requests.empty());
    EXPECT_TRUE(sim.thumbnails.requests().empty());
}

// The icon source notes the thread it runs on; a text file has a picture the Sim codec reads back, the other
// file none.
TEST_F(ThumbnailLoading, AnIconIsLookedUpOffTheMainThreadAndItsFaceDrawnAgainOnceWhenItArrives) {
    const auto codec = std::make_shared<platform::sim::SimImageCodec>();
    const auto picture = platform::Bitmap::filled(8, 8, { 0.1, 0.5, 0.9, 1 });
    const Bytes png = *codec->encodePng(picture);
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> onMain { 0 }, offMain { 0 };
    // Held back until the face has settled, so that what the arrival draws is counted alone.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    const auto icons = std::make_shared<FilesThumbnailCache>(
        nullptr, s.root / "Icons", FilesThumbnailCache::MakeJob {}, codec, [&, released](const fs::path& file) {
            ++(std::this_thread::get_id() == mainThread ? onMain : offMain);
            // Only a lookup off the main thread waits here. One on the main thread would block the
            // very thread that has to release it; letting it pass turns that mistake into a failed
            // count instead of a hang.
            if (std::this_thread::get_id() != mainThread) released.wait();
            return platform::ImageData { "public.png", { 8, 8 }, file.extension() == ".txt" ? png : Bytes {} };
        });
    const FilesTrayEntry notes = test::entryNamed("Notes.txt");
    const FilesTrayEntry other = test::entryNamed("Data.bin");
    const auto updates = icons->observation(notes.id);
    const auto otherUpdates = icons->observation(other.id);
    const auto env = ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }).with<ui::ReduceMotionKey>(true);
    ui::testing::LaidOutView view(ui::View(FilesThumbnailFace { notes, icons, store, updates }).frame(ui::size(92, 72)), {}, env,
                                  nullptr, &loop.main());
    // Each call makes a fresh recording, so the number is what the view draws now and not a
    // running total.
    const auto images = [&] { return view.record().commands(platform::sim::RecordingCanvas::Kind::image).size(); };
    EXPECT_EQ(images(), 0u) << "nothing in the icon's place while it is on its way";
    EXPECT_TRUE(icons->icon(notes).isNull()) << "asked again meanwhile: the same lookup";
    EXPECT_TRUE(icons->icon(other).isNull());
    EXPECT_EQ(onMain.load(), 0);

    loop.runUntilIdle();
    // Taken once the loop is idle, so updates from the first layout are not counted against the
    // icon's arrival.
    const int before = view.root().updateCount();
    // The release has to come before the drain: a held lookup cannot finish earlier, and a drain
    // waiting for it would never return.
    release.set_value();
    icons->disk->queue().drain();
    loop.runUntilIdle();
    EXPECT_EQ(onMain.load(), 0);
    EXPECT_EQ(offMain.load(), 2) << "one lookup for each file";
    EXPECT_EQ(updates->revision.get(), 1) << "the face is told once";
    EXPECT_EQ(otherUpdates->revision.get(), 0) << "no icon looks as the wait did: nothing to draw again";
    EXPECT_EQ(view.root().updateCount(), before + 1) << "drawn again once";
    EXPECT_EQ(images(), 1u);
    const auto arrived = icons->icon(notes);
    EXPECT_EQ(arrived.width(), 8);
    EXPECT_EQ(arrived.pixel(3, 3), picture.pixel(3, 3));
    EXPECT_TRUE(icons->icon(other).isNull());

    // More rounds give a repeated lookup the chance to show itself. The file with no icon counts
    // as well: its empty answer is remembered, although icon still returns null for it.
    for (int i = 0; i < 3; ++i) {
        icons->disk->queue().drain();
        loop.runUntilIdle();
    }
    EXPECT_EQ(offMain.load(), 2) << "held in memory, never looked up again";
    EXPECT_EQ(view.root().updateCount(), before + 1);
}

TEST(ThumbnailFaceHairline, IsAWholeNumberOfDevicePixels) {
    struct Case {
        double factor, displayScale, width;
    };
    // At a display scale of 2, a width of 0.5 is one device pixel and 1.0 is two: factor 1.25
    // stays at one, while 1.5 goes up to two. At factor 0.8 and scale 1 the line is kept at one
    // full pixel instead of shrinking away.
    const Case cases[] = { { 1, 1, 0.5 }, { 1, 2, 0.5 }, { 2, 2, 1.0 }, { 1.25, 2, 0.5 }, { 0.8, 1, 1.0 }, { 1.5, 2, 1.0 } };
    for (const auto& c : cases)
        EXPECT_EQ(FilesThumbnailFace::hairlineWidth(c.factor, c.displayScale), c.width) << c.factor << " at " << c.displayScale;
}

TEST(ScrollVisibilityShare, IsTheAreaInsideTheVisibleRect) {
    EXPECT_EQ(ui::detail::visibleFraction({ 0, 0, 10, 10 }, std::nullopt), 1);
    // The visible rect starts at 9, so a strip 10 wide and 1 high is inside: 10 of 100, or 0.1.
    // Without a visible rect the view counts as wholly visible.
    EXPECT_EQ(ui::detail::visibleFraction({ 0, 0, 10, 10 }, Rect { 0, 9, 10, 10 }), 0.1);
    EXPECT_EQ(ui::detail::visibleFraction({ 0, 0, 10, 10 }, Rect { 20, 0, 10, 10 }), 0);
    // An empty frame counts as 0 even with no visible rect, so there is no division by a zero
    // area.
    EXPECT_EQ(ui::detail::visibleFraction({ 0, 0, 0, 10 }, std::nullopt), 0);
}

class ThumbnailFaceView : public ThumbnailLoading {
protected:
    // The two lists run in parallel: the observation at an index belongs to the entry at the same
    // index, so both must be filled and cleared together.
    std::vector<FilesTrayEntry> entries;
    std::vector<std::shared_ptr<FilesThumbnailObservation>> observations;

    // Faces 72 high are stacked without gaps in a window 150 high. Two fit whole and the third
    // shows 150 - 144 = 6 points, 6/72 or about 0.083, just under the tenth needed to load.
    ui::View gallery() {
        ui::Views faces;
        for (std::size_t i = 0; i < entries.size(); ++i)
            faces.push_back(ui::View(FilesThumbnailFace { shown(entries[i]), cache, store, observations[i] })
                                .frame(ui::width(72).height(72)));
        return ui::ScrollView { ui::ScrollAxes::vertical, ui::VStack(0, faces) }.frame(ui::width(72).height(150));
    }
    void make(int count) {
        for (int i = 0; i < count; ++i) {
            entries.push_back(pin("p" + std::to_string(i) + ".png"));
            observations.push_back(cache->observation(entries.back().id));
        }
    }
    // A set, so a file asked for twice counts once and sizes compare distinct files.
    std::set<fs::path> requested() const {
        std::set<fs::path> out;
        for (const auto& r : sim.thumbnails.requests()) out.insert(r.file);
        return out;
    }
    // Builds the gallery again from the tray's current entries, then alternates real work with
    // view updates, since each update can start work whose result needs another update. The clock
    // stays still.
    void update(ui::testing::LaidOutView& view) {
        view.root().setContent(gallery());
        for (int i = 0; i < 4; ++i) {
            turn();
            view.root().update();
        }
    }
};

TEST_F(ThumbnailFaceView, OnlyFacesAtLeastATenthVisibleLoadAndScrollingAwayCancelsALoad) {
    make(6);
    // Five seconds keep both first renderings running while the view scrolls.
    sim.thumbnails.setDelay(5);
    ui::testing::LaidOutView view(gallery(), {}, ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }), nullptr, &loop.main());
    update(view);
    ASSERT_TRUE(settle([&] { return requested().size() == 2; }));
    EXPECT_EQ(requested(), (std::set<fs::path> { entries[0].url, entries[1].url })) << "the third shows 6 of its 72 points";

    // Scrolling by 100 shows 100 to 250. The first face (0 to 72) is gone, the second keeps 44
    // points, the third is whole, the fourth shows 34, and the fifth begins at 288, out of sight.
    view.wheel({ 36, 75 }, 0, -100);
    update(view);
    // The first face's slot comes free at once; the second's when its rendering ends.
    ASSERT_TRUE(settle([&] { return requested().size() == 4; }, 0.1));
    EXPECT_TRUE(requested().count(entries[2].url) && requested().count(entries[3].url));
    EXPECT_EQ(sim.thumbnails.cancels(), 1) << "the first face scrolled out of view while it rendered";
    EXPECT_FALSE(requested().count(entries[4].url));
}

TEST_F(ThumbnailFaceView, AThumbnailFadesInOverTheIconUnlessMotionIsReduced) {
    for (const bool reduce : { false, true }) {
        entries.clear();
        observations.clear();
        make(1);
        sim.thumbnails.setDelay(0);
        const auto env = ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }).with<ui::ReduceMotionKey>(reduce);
        ui::testing::LaidOutView view(gallery(), {}, env, nullptr, &loop.main());
        update(view);
        ASSERT_TRUE(settle([&] { return cache->cachedImage(shown(entries[0])).has_value(); }, 0.01));
        // The update after the image arrives starts the fade, so the 0.07 s below are measured
        // from here.
        view.root().update();
        loop.advance(0.07);
        view.root().update();
        const auto icon = view.find(ui::testing::identifier("FilesThumbnailFace.icon"));
        ASSERT_TRUE(icon);
        if (reduce) EXPECT_EQ(icon->opacity(), 0);
        else EXPECT_GT(icon->opacity(), 0.01) << "half way through the 0.14 s fade";
        // Together with the 0.07 s above this makes 0.27 s, well past the end of the fade. The
        // icon stays in the view tree at opacity 0.
        loop.advance(0.2);
        view.root().update();
        EXPECT_EQ(view.get(ui::testing::identifier("FilesThumbnailFace.icon")).opacity(), 0);
        EXPECT_TRUE(view.find(ui::testing::identifier("FilesThumbnailFace.thumbnail")));
    }
}

TEST_F(ThumbnailFaceView, APageShowsItsHeadAndAPictureItsMiddle) {
    // Set before pin, which hands the current picture to the thumbnailer. Filling a width of 72
    // points, this shape would be about 93 high (72 × 22 / 17), so it has to be cropped.
    picture = platform::Bitmap::filled(17, 22, { 1, 1, 1, 1 });  // a letter page's shape
    for (const char* name : { "plans.pdf", "tall.png" }) {
        entries = { pin(name) };
        observations = { cache->observation(entries[0].id) };
        sim.thumbnails.setDelay(0);
        ui::testing::LaidOutView view(gallery(), {}, ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }).with<ui::ReduceMotionKey>(true),
                                      nullptr, &loop.main());
        update(view);
        ASSERT_TRUE(settle([&] { return cache->cachedImage(shown(entries[0])).has_value(); }, 0.01)) << name;
        view.root().update();
        const Rect face = view.frameOf(ui::testing::identifier("FilesThumbnailFace.thumbnail"));
        std::optional<Rect> drawn;
        const auto recording = view.record();
        // Other images may be drawn too. The thumbnail is picked out by being taller than its
        // frame, as a picture filled to the width and cropped must be.
        for (const auto* c : recording.commands(platform::sim::RecordingCanvas::Kind::image))
            if (c->bounds.height() > face.height()) drawn = c->bounds;
        ASSERT_TRUE(drawn) << name << ": filled to the face's width, taller than it";
        EXPECT_NEAR(drawn->width(), face.width(), 0.01) << name;
        if (std::string(name) == "plans.pdf") EXPECT_NEAR(drawn->minY(), face.minY(), 0.01) << "the page's top, with its first line, in the frame";
        else EXPECT_NEAR(drawn->midY(), face.midY(), 0.01) << "a picture cropped about its centre";
    }
}

TEST_F(ThumbnailFaceView, AGalleryTileWhoseThumbnailCannotBePreparedSettlesInsteadOfLoadingAgain) {
    // No file behind the entry: each attempt shows the loading mark, then fails its preparation.
    const FilesTrayEntry gone = test::entryNamed("Gone.png");
    // The row is put straight into the store, since adding it in the usual way would need a real
    // file.
    store->loaded = true;
    store->entries = std::vector<FilesTrayEntry> { gone };
    const auto session = std::make_shared<FilesActivitySession>();
    const auto updates = cache->observation(gone.id);
    int notices = 0;
    const auto counting = updates->revision.sink([&](std::int64_t) { ++notices; });
    ui::testing::LaidOutView view(ui::View(FilesGalleryItem { gone, session, store, nullptr, cache, updates }).frame(ui::width(200).height(112)),
                                  {}, ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }).with<ui::ReduceMotionKey>(true), nullptr,
                                  &loop.main());
    for (int i = 0; i < 30; ++i) {
        turn();
        loop.advance(0.1);
        view.root().update();
    }
    // The first thirty rounds, three virtual seconds, may bring some notices. A further three
    // seconds must bring none, and the limit of ten below catches a tile that reloads for a while
    // before it stops.
    const int settled = notices;
    for (int i = 0; i < 30; ++i) {
        turn();
        loop.advance(0.1);
        view.root().update();
    }
    EXPECT_EQ(notices, settled) << "the tile keeps starting its load";
    EXPECT_LT(settled, 10);
}

}
}

