// The Files pane's views on the Sim with fixed metrics: edge measurement, the island growing after a scroll
// rests, the settling fades, the phases, the gallery's columns, frames and laziness, the tiles' words, and
// clicks, keys and Escape through the view layer.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesFilterField.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesGalleryItem.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Gestures.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using test::FilesScratch;
namespace q = ui::testing;

// The pane's width before scaling; show() multiplies it by the layout factor. The gallery's
// columns follow from it: 680 less 36 for margins and 20 for gaps, divided by 3, gives 208.
constexpr double paneWidth = 680;

using test::entryNamed;

// Builds a scroll position from three vertical numbers. Both widths are fixed, so the cases differ
// in height and offset only.
ui::ScrollGeometry geometry(double offset, double content, double container) {
    return { { 0, offset }, { paneWidth, content }, { paneWidth, container }, {} };
}

TEST(FilesScrollEdgesMeasure, ThresholdsAndScalingFollowTheMeasuredOverflow) {
    struct Case {
        double s, offset, content, container;
        // In order: content lies hidden above, content lies hidden below, the offset has reached
        // the threshold, and the content's height without the scale.
        FilesScrollEdges expected;
    };
    // The first two 1.25 rows repeat the rows at scale 1: 127.5 / 1.25 = 102, 517.5 / 1.25 = 414
    // and 267.5 / 1.25 = 214, so the threshold is compared after the division. In the last row
    // 267.6 / 1.25 = 214.08 is reported as 215, yet an overflow of 0.08 is too small to show an
    // edge.
    const std::vector<Case> cases {
        { 1, 0, 200, 214, { false, false, false, 200 } },    // fits: no edge, never reaches
        { 1, 20, 234, 214, { true, false, false, 234 } },    // overflow 20: threshold 24 is out of reach
        { 1, 24, 244, 214, { true, true, true, 244 } },      // overflow 30: threshold 24
        { 1, 101, 414, 214, { true, true, false, 414 } },    // overflow 200: threshold 102
        { 1, 102, 414, 214, { true, true, true, 414 } },
        { 1.25, 127.5, 517.5, 267.5, { true, true, true, 414 } },   // the same pane at 1.25, divided first
        { 1.25, 126.25, 517.5, 267.5, { true, true, false, 414 } },
        { 1.25, 0, 267.6, 267.5, { false, false, false, 215 } },   // rounded up
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilesActivityView::measureScrollEdges(geometry(c.offset, c.content, c.container), c.s), c.expected)
            << c.s << " " << c.offset << " " << c.content;
    // Each result times the second argument is a whole number: 1.5 × 2 = 3, 2.5 × 2 = 5 and 1 × 1
    // = 1. A very small first argument still gives 1, so the line does not vanish.
    EXPECT_EQ(FilesActivityView::hairline(1, 2), 1.5);
    EXPECT_EQ(FilesActivityView::hairline(1.5, 2), 2.5);
    EXPECT_EQ(FilesActivityView::hairline(0.2, 1), 1);
}

// The recovery decides the tile's shape: an entry that offers one is 112 high, any other 92.
// Available and cloud-only entries offer none, an unavailable one offers a retry, and the
// remaining states offer to locate the file.
TEST(FilesTileWords, DetailStatusAndRecoveryFollowTheEntry) {
    struct Case {
        FilesEntryKind kind;
        FilesAvailability availability;
        std::optional<std::int64_t> bytes;
        std::string name, detail, status;
        double height;
        std::optional<std::string> recovery, symbol;
    };
    using A = FilesAvailability;
    using K = FilesEntryKind;
    // Without a size the detail falls back to the type. For a file that is its extension in
    // capitals, so photo.jpeg gives JPEG, while notes has no extension and gives File. Only the
    // available entry repeats the detail as its status; the others name their state there.
    const std::vector<Case> cases {
        { K::file, A::available, 1500, "a.txt", "2 KB", "2 KB", 92, std::nullopt, std::nullopt },
        { K::file, A::cloudOnly, std::nullopt, "notes", "File", "In cloud", 92, std::nullopt, std::nullopt },
        { K::file, A::missing, std::nullopt, "photo.jpeg", "JPEG", "Missing", 112, "Locate file", "exclamationmark.circle" },
        { K::folder, A::needsAccess, std::nullopt, "Work", "Folder", "Needs access", 112, "Locate file", "lock" },
        { K::package, A::unavailable, std::nullopt, "App.app", "Package", "Unavailable", 112, "Retry", std::nullopt },
        { K::symbolicLink, A::changed, std::nullopt, "link", "Link", "Changed", 112, "Locate file", "exclamationmark.circle" },
    };
    for (const auto& c : cases) {
        auto e = entryNamed(c.name, c.availability);
        e.kind = c.kind;
        e.byteCount = c.bytes;
        const FilesGalleryItem item { e };
        EXPECT_EQ(FilesGalleryItemFace::detailText(e), c.detail) << c.name;
        EXPECT_EQ(FilesGalleryItem::statusText(e), c.status) << c.name;
        EXPECT_EQ(FilesGalleryItem::tileHeight(e), c.height) << c.name;
        EXPECT_EQ(item.recoveryTitle(), c.recovery) << c.name;
        EXPECT_EQ(item.recoverySymbol(), c.symbol) << c.name;
        // The hint depends only on whether there is a recovery, not on which one it is.
        EXPECT_EQ(item.accessibilityHint(), c.recovery ? "Check the original file reference" : "Space to preview; Ctrl-O to open.");
    }
}

// Lays out the whole pane over the fixture's session, store and coordinator. A test fills the
// tray, calls show(), and only then uses tileFrame, scroll or waitUntilMissing, since these go
// through the laid-out pane. After a change it runs the loop and updates the root before it reads
// frames.
class FilesPane : public test::FilesPaneFixture {
protected:
    int dismissals = 0;
    std::unique_ptr<q::LaidOutView> pane;

    // Ends the view while the session, store and loop it works with, and the counter its callback
    // writes, are all still alive.
    ~FilesPane() override { pane.reset(); }
    // Puts made-up entries straight into the store, with no files behind them. That is enough to
    // ask for a phase, but a shown pane checks its entries against the disk, so tests that call
    // show() pin real files.
    void tray(std::vector<FilesTrayEntry> entries) {
        store->loaded = true;
        store->entries = std::move(entries);
    }
    // Real files pinned in the tray, so the pane's refresh on appearing finds them as they are.
    std::vector<FilesTrayEntry> pin(const std::vector<std::string>& names) {
        std::vector<std::filesystem::path> urls;
        // A trailing slash asks for a folder: "Projects/" becomes the folder Desk/Projects.
        for (const auto& n : names)
            urls.push_back(n.back() == '/' ? s.folder("Desk/" + n.substr(0, n.size() - 1)) : s.file("Desk/" + n, n));
        auto adding = store->addFiles(urls);
        // A thousand real files take long on a loaded machine under the sanitizers.
        EXPECT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 120));
        // A copy of the whole tray, which does not follow later refreshes.
        return store->entries.get();
    }
    // Real files, File 0.txt up to one less than the count, so that the refresh leaves them
    // available.
    void tray(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back("File " + std::to_string(i) + ".txt");
        pin(names);
    }
    // A pinned file that is gone: the pane's refresh marks it missing.
    void waitUntilMissing(const FilesTrayEntry& e) {
        // Asks the store afresh on each turn, because the entry passed in is a copy that keeps its
        // old availability.
        EXPECT_TRUE(loop.runUntil([&] { return store->entry(e.id)->availability == FilesAvailability::missing; }, 30));
        // The new state must also reach the layout before a test measures the taller tile.
        loop.runUntilIdle();
        pane->root().update();
    }
    // Height and width are given unscaled and multiplied by the factor here. The loop then runs
    // what appearing has started, and the update brings the frames up to date.
    void show(double height = 214, double factor = 1, bool reduceMotion = false) {
        ui::Environment env;
        env.set<IslandLayoutScaleKey>({ factor, 2 });
        env.set<ui::ReduceMotionKey>(reduceMotion);
        pane = std::make_unique<q::LaidOutView>(FilesActivityView { session, store, coordinator.get(), [this] { ++dismissals; } },
                                                ui::ProposedSize { paneWidth * factor, height * factor }, env, nullptr, &loop.main());
        loop.runUntilIdle();
        pane->root().update();
    }
    // Looks the tile up by its entry's id. The tile has to be built: a row far from the screen has
    // none to find.
    Rect tileFrame(const FilesTrayEntry& e) { return pane->frameOf(q::identifier(e.id.uuidString())); }
    // A trackpad scroll of `dy` points down, the fingers still on the pad unless `lift`.
    void scroll(double dy, bool lift) {
        // The wheel's sign runs against the scrolling, so -dy moves the view dy points down. The
        // lift is a separate event without movement, which lets scroll(0, true) end a gesture
        // where it stands.
        pane->wheel({ 300, 100 }, 0, -dy, true, platform::eventPhase::changed);
        if (lift) pane->wheel({ 300, 100 }, 0, 0, true, platform::eventPhase::ended);
        pane->root().update();
    }
};

TEST_F(FilesPane, ThePhaseFollowsTheEntriesTheFilterAndTheLoading) {
    struct Case {
        const char* name;
        std::function<void()> set;
        FilesContentPhase expected;
    };
    // The cases fix which condition wins. Entries beat loading, so cards stay up during a reload
    // and loading shows only for an empty tray. A filter that hides everything gives no matches
    // even while reloading. An empty tray becomes an empty folder once a folder is the source.
    const std::vector<Case> cases {
        { "empty tray", [&] { tray(std::vector<FilesTrayEntry> {}); }, FilesContentPhase::emptyTray },
        { "loading", [&] { tray(std::vector<FilesTrayEntry> {}); store->isLoading = true; }, FilesContentPhase::loading },
        { "cards while reloading", [&] { tray({ entryNamed("a"), entryNamed("b") }); store->isLoading = true; }, FilesContentPhase::cards },
        { "no matches while reloading", [&] { tray({ entryNamed("a") }); store->isLoading = true; session->filterQuery = "zzz"; }, FilesContentPhase::noMatches },
        { "empty folder", [&] { tray(std::vector<FilesTrayEntry> {}); store->sources = FilesSourceList { { s.root }, FilesSource::folder(s.root) }; }, FilesContentPhase::emptyFolder },
    };
    for (const auto& c : cases) {
        // The cases share one session and store, so whatever an earlier case may have set is put
        // back. The entries need no reset, as each case sets its own.
        session->filterQuery = "";
        store->isLoading = false;
        store->sources = FilesSourceList {};
        c.set();
        // No layout is needed: the phase can be asked of a view that was never shown.
        EXPECT_EQ((FilesActivityView { session, store, coordinator.get() }.contentPhase()), c.expected) << c.name;
    }
}

TEST_F(FilesPane, TheGalleryHasThreeColumnsOfTilesNinetyTwoOrOneHundredTwelveHigh) {
    // Three tiles fill the first row, which leaves d alone in the second.
    const auto e = pin({ "a.txt", "b.txt", "c.txt", "d.txt" });
    const auto a = e[0], b = e[1], c = e[2], d = e[3];
    // Deleted after pinning, so that the refresh finds it gone and its tile grows to make room for
    // the recovery button.
    std::filesystem::remove(c.url);
    show();
    waitUntilMissing(c);
    // 36 is two margins of 18 and 20 is two gaps of 10, so a column is 208 wide.
    const double column = (paneWidth - 36 - 20) / 3;
    EXPECT_NEAR(tileFrame(a).width(), column, 0.5);
    EXPECT_NEAR(tileFrame(b).minX() - tileFrame(a).maxX(), 10, 0.5);
    EXPECT_NEAR(tileFrame(a).minX(), 18, 0.5);
    EXPECT_EQ(tileFrame(a).height(), 92);
    EXPECT_EQ(tileFrame(c).height(), 112);
    // Tile a ends after 92 points, but the next row begins 122 below its top because c sets the
    // height of the row.
    EXPECT_NEAR(tileFrame(d).minY() - tileFrame(a).minY(), 112 + 10, 0.5);  // the row takes its tallest tile
    EXPECT_NEAR(tileFrame(d).minX(), tileFrame(a).minX(), 0.5);
    EXPECT_NEAR(tileFrame(d).width(), column, 0.5) << "a lone tile in the last row keeps the column's width";
    EXPECT_TRUE(pane->find(q::text("Locate file")));
}

TEST_F(FilesPane, ClicksSelectExtendAndToggleAndEmptySpaceClears) {
    tray(5);
    const auto e = store->entries.get();
    show();
    const auto centre = [&](int i) {
        const Rect r = tileFrame(e[std::size_t(i)]);
        return Point { r.midX(), r.minY() + 20 };
    };
    // Each click carries its own modifier keys; the keyboard's state when the click is handled does not count.
    const auto click = [&](Point p, std::uint64_t modifiers) {
        for (const auto type : { platform::EventType::leftMouseDown, platform::EventType::leftMouseUp }) {
            auto event = pane->at(type, p);
            event.modifierFlags = modifiers;
            pane->send(event);
        }
    };
    pane->click(centre(1));
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { e[1].id });
    // The plain click before set the anchor on tile 1, so the range runs from 1 to 3 and takes in
    // tile 2.
    click(centre(3), ui::modifierFlag::shift);
    EXPECT_EQ(session->selectedIDs.get(), (std::set<Uuid> { e[1].id, e[2].id, e[3].id }));
    // Holds Command down on the simulated keyboard until the next flagsChanged event, so that the
    // plain click on tile 4 disagrees with the keyboard.
    sim.events.post(platform::Event::key(platform::EventType::flagsChanged, 55, {}, ui::modifierFlag::command));
    click(centre(2), ui::modifierFlag::command);
    EXPECT_EQ(session->selectedIDs.get(), (std::set<Uuid> { e[1].id, e[3].id }));
    pane->click(centre(4));
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { e[4].id }) << "Command still held on the keyboard changes nothing";
    sim.events.post(platform::Event::key(platform::EventType::flagsChanged, 59, {}, 0));
    // Control with the click asks for the file menu, for the tile alone when it is not selected.
    const auto panel = sim.panels.makePanel({});
    pane->root().setHostPanel(panel);
    pane->root().update();
    // Only the press is sent: the menu opens on mouse down, without waiting for a release.
    auto down = pane->at(platform::EventType::leftMouseDown, centre(0));
    down.modifierFlags = ui::modifierFlag::control;
    pane->send(down);
    EXPECT_EQ(sim.menus.popUps().size(), 1u);
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { e[0].id });
    click(centre(4), ui::modifierFlag::command);
    EXPECT_EQ(session->selectedIDs.get(), (std::set<Uuid> { e[0].id, e[4].id }));

    // Clears the selection but not the anchor, which stays on tile 4, the last one clicked.
    pane->click({ 300, 208 });  // below the tiles
    EXPECT_TRUE(session->selectedIDs->empty());
    EXPECT_EQ(session->anchorID.get(), e[4].id);
}

TEST_F(FilesPane, TheIslandGrowsOnlyAfterAScrollRestsPastTheThresholdAndShrinksOnAFolderChange) {
    // Ten rows of three: 10 × 92 + 9 × 10 = 1010 points of tiles, far more than the 214 of the
    // pane. That is also why the grown height is expected to pass 1000.
    tray(30);
    show();
    scroll(20, false);
    EXPECT_FALSE(session->isScrolledForMoreFiles.get());
    scroll(0, true);  // rests below the threshold
    EXPECT_FALSE(session->isScrolledForMoreFiles.get());
    // Now well past the threshold, but the fingers are still down. The island must not change its
    // size under a moving gesture, so the flag waits for the lift in the next step.
    scroll(200, false);
    EXPECT_FALSE(session->isScrolledForMoreFiles.get());
    scroll(0, true);
    EXPECT_TRUE(session->isScrolledForMoreFiles.get());
    EXPECT_GT(session->fittedContentHeight.get(), 1000);
    scroll(-500, true);  // back up: stays grown
    EXPECT_TRUE(session->isScrolledForMoreFiles.get());

    // Set so that the folder change can be seen to clear the filter along with the growth.
    session->filterQuery = "1";
    store->sources = FilesSourceList { { s.root }, FilesSource::folder(s.root) };
    // The pane notices the new source through the loop and its own update, so both have to run
    // before the checks.
    loop.runUntilIdle();
    pane->root().update();
    EXPECT_FALSE(session->isScrolledForMoreFiles.get());
    EXPECT_EQ(session->fittedContentHeight.get(), 214);
    EXPECT_EQ(session->filterQuery.get(), "");
}

TEST_F(FilesPane, TheFadesReturnAfterTheGeometryRestsAndAtOnceUnderReduceMotion) {
    tray(30);
    show();
    scroll(60, true);
    // Built beside the laid-out pane, with state of its own. The test can thus set the settled
    // context and the measured edges by hand and ask which edges would be drawn.
    const FilesActivityView view { session, store, coordinator.get() };
    ui::Environment env;
    env.set<IslandLayoutScaleKey>({ 1, 2 });
    // A fresh view has no settled context: no fades.
    EXPECT_EQ(view.settledScrollEdges(env), FilesScrollEdges {});
    // Measured edges count only while the settled context equals the current one. This line stands
    // in for the settling task, which writes the context after the geometry rests.
    view.settledGeometryContext.set(view.geometryContext(env));
    view.scrollEdges.set({ true, true, false, 500 });
    EXPECT_EQ(view.settledScrollEdges(env), (FilesScrollEdges { true, true, false, 500 }));
    // The entry count is part of the context and falls from 30 to 12 (1, 10 to 19, and 21). The
    // contexts no longer match, so the stored edges are held back although nobody cleared them.
    session->filterQuery = "1";  // the entry count changes: off until it settles again
    EXPECT_EQ(view.settledScrollEdges(env), FilesScrollEdges {});
}

TEST_F(FilesPane, TheGeometrySettlesAfterAThirdOfASecondUnlessItChangesFirst) {
    std::optional<FilesGeometryContext> settled;
    // Writes into the local variable above, which is declared before the tasks and so outlives
    // them.
    ui::Binding<std::optional<FilesGeometryContext>> binding([&] { return settled; }, [&](auto v) { settled = v; });
    FilesGeometryContext context { std::nullopt, 3, false, 214, 1, false };
    auto task = FilesActivityView::settleGeometry(context, binding);
    // 0.33 and then 0.35 seconds close in on a third of a second from both sides: nothing is
    // written at the first, and the context is there by the second.
    loop.advance(0.33);
    EXPECT_FALSE(settled);
    loop.advance(0.02);
    EXPECT_EQ(settled, context);

    settled.reset();
    context.entryCount = 4;
    auto cancelled = FilesActivityView::settleGeometry(context, binding);
    loop.advance(0.2);
    // Cancelled at 0.2 seconds, before the write. The full second that follows would expose a task
    // that writes in spite of it.
    cancelled.cancel();  // the context changed again
    loop.advance(1);
    EXPECT_FALSE(settled);

    // With reduced motion there is no wait: the context arrives without the clock being advanced.
    context.reduceMotion = true;
    auto still = FilesActivityView::settleGeometry(context, binding);
    loop.runUntilIdle();
    EXPECT_EQ(settled, context);
}

TEST_F(FilesPane, EscapeThroughTheViewClosesThePaneOnlyWhenNothingElseIsOpen) {
    tray(3);
    show();
    session->applySelection({ { store->entries.get()[0].id }, std::nullopt, std::nullopt });
    // 53 is the key code of Escape. Each press does one thing: the first clears the selection and
    // stops there, the second finds nothing left to undo and calls the dismissal.
    pane->key(53);
    EXPECT_TRUE(session->selectedIDs->empty());
    EXPECT_EQ(dismissals, 0);
    pane->key(53);
    EXPECT_EQ(dismissals, 1);
}

// Counts the item status reads the main thread makes while it is set.
std::atomic<int> mainThreadStatusReads { 0 };
// Set before the observer is installed and only read by it afterwards, since status reads can come
// from other threads too.
std::thread::id mainThread;
// Handed over as a plain function pointer, which cannot capture, so the counter and the thread id
// live outside the test. Reads on other threads are allowed and go uncounted.
void countMainThreadStatusRead(const std::filesystem::path&) {
    if (std::this_thread::get_id() == mainThread) ++mainThreadStatusReads;
}

TEST_F(FilesPane, AThousandEntriesBuildOnlyTheTilesNearTheScreenScrollBackWithoutFileCallsOnTheMainThreadAndIdleQuietly) {
    // Every fourth a picture, so that each screenful has some to render.
    std::vector<std::string> names;
    // The remainder is 0 for 0, 4, 8 and so on, which makes 250 pictures among the 1000 files.
    for (int i = 0; i < 1000; ++i) names.push_back("File " + std::to_string(i) + (i % 4 ? ".txt" : ".png"));
    pin(names);
    const auto picture = platform::Bitmap::filled(26, 22, { 0.2, 0.4, 0.8, 1 });
    // Registered before the pane is shown, so that the first requests already find their pictures.
    for (const auto& e : store->entries.get())
        if (e.url.extension() == ".png") sim.thumbnails.setThumbnail(e.url, picture);
    show();
    const auto& cache = *session->thumbnails();
    // Lets the visible faces' loads end: disk reads, renderings and the 60 ms slot polls.
    const auto arrive = [&] {
        // Each round drains the disk queue, waits for the open requests and moves the clock past
        // one slot poll. The update can ask for further images, so the round ends the wait only if
        // no request is left after it.
        for (int i = 0; i < 400; ++i) {
            cache.disk->queue().drain();
            loop.runUntil([&] { return cache.requests.empty(); }, 0.05);
            loop.advance(0.07);
            pane->root().update();
            loop.runUntilIdle();
            if (cache.requests.empty()) return;
        }
        ADD_FAILURE() << "the thumbnails did not arrive";
    };
    arrive();
    // The rows of about three screens around the visible ones, of 334.
    const auto first = FilesActivityView::lastBuiltTileCount();
    // Bounds on both sides: more than two rows of three, which also shows that the counter works,
    // and at most 13 rows out of 334.
    EXPECT_GT(first, 6u);
    EXPECT_LT(first, 40u);
    const auto last = store->entries.get().back();
    EXPECT_FALSE(pane->find(q::identifier(last.id.uuidString())));

    // Down to the bottom and back, a screenful and more at a time: what is not in memory comes from the disk
    // store or the renderer, never again for a tile whose image is in memory, and the main thread reads no
    // file meanwhile.
    mainThread = std::this_thread::get_id();
    mainThreadStatusReads = 0;
    // Installed only once the thread id and the counter are ready. It stays in place for the whole
    // process, so it is taken out again after the second pass.
    setFilesStatusReadObserver(&countMainThreadStatusRead);
    const auto pass = [&](double by) {
        for (int i = 0; i < 12; ++i) {
            // Taken anew before each step, because what is in memory changes as images come and
            // go. A file in memory at the start of a step must not be sent to the renderer during
            // that step.
            std::set<std::filesystem::path> inMemory;
            for (const auto& e : store->entries.get())
                if (cache.images->contains(FilesThumbnailCache::cacheKey(e))) inMemory.insert(e.url);
            // Requests from this index on belong to the current step.
            const std::size_t before = sim.thumbnails.requests().size();
            scroll(by, false);
            arrive();
            for (std::size_t r = before; r < sim.thumbnails.requests().size(); ++r)
                EXPECT_FALSE(inMemory.count(sim.thumbnails.requests()[r].file)) << "rendered again while in memory";
        }
        // The twelve steps are one gesture, lifted only here. The pane may grow when it comes to
        // rest and show more tiles, so their images are awaited as well.
        scroll(0, true);
        arrive();
    };
    // Twelve steps of 3000 are 36000 points, more than the 334 rows of 92 with their gaps of 10,
    // which come to 34058.
    pass(3000);
    EXPECT_TRUE(pane->find(q::identifier(last.id.uuidString())));
    EXPECT_LT(FilesActivityView::lastBuiltTileCount(), 40u) << "at the bottom too, only the rows near the screen";
    // Remembered so that the way back can be shown to have used the renderer: without new requests
    // the check against rendering twice would prove nothing there.
    const std::size_t rendered = sim.thumbnails.requests().size();
    pass(-3000);
    setFilesStatusReadObserver(nullptr);
    EXPECT_TRUE(pane->find(q::identifier(store->entries.get().front().id.uuidString())));
    EXPECT_GT(sim.thumbnails.requests().size(), rendered) << "the way back rendered pictures too";
    EXPECT_EQ(mainThreadStatusReads.load(), 0);
    // Lets delayed work such as the settling of the geometry run out, so that it does not disturb
    // the quiet measured next.
    loop.advance(1);
    loop.runUntilIdle();
    pane->root().update();

    int announcements = 0;
    auto a = session->objectWillChange.connect([&] { ++announcements; });
    auto b = store->objectWillChange.connect([&] { ++announcements; });
    const int updates = pane->root().updateCount();
    // A thousand idle turns and a second on the clock would expose an update that keeps causing
    // itself, or a timer that keeps announcing.
    for (int i = 0; i < 1000; ++i) loop.runUntilIdle();
    loop.advance(1);
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(pane->root().updateCount(), updates);
}

TEST_F(FilesPane, AScrollStepAmongTheBuiltRowsEvaluatesThePaneAgainOnlyWhenOtherRowsAreNeeded) {
    tray(1000);
    show(360);
    const auto first = store->entries.get().front();
    scroll(5, false);  // the scroll begins and the top edge fades: the pane is evaluated for that
    loop.runUntilIdle();
    pane->root().update();
    // The count is returned by reference, so it can be zeroed. It then stays zero for as long as
    // the pane's body is not evaluated.
    FilesActivityView::lastBuiltTileCount() = 0;
    // Three steps of 20 make 60 points, less than one row with its gap (102), so the rows already
    // built are enough.
    for (int i = 0; i < 3; ++i) {
        scroll(20, false);
        loop.runUntilIdle();
        pane->root().update();
    }
    EXPECT_EQ(FilesActivityView::lastBuiltTileCount(), 0u) << "the pane's body was not evaluated again";
    EXPECT_LT(tileFrame(first).minY(), 0) << "the gallery moved";

    // Nearly nine rows at once, beyond what was built around the top.
    scroll(900, false);
    loop.runUntilIdle();
    pane->root().update();
    EXPECT_GT(FilesActivityView::lastBuiltTileCount(), 6u) << "farther down the gallery builds the rows it reaches";

    // When it builds the next rows, the tiles it built before are taken over whole, not built again.
    std::map<std::string, const ui::detail::Element*> names;
    // Remembers where each built tile's text element lives, by file name. The same address later
    // means that the element was taken over, not made again.
    for (const auto& e : store->entries.get())
        if (auto m = pane->find(q::text(e.name))) names[e.name] = &m->element();
    ASSERT_GT(names.size(), 6u);
    FilesActivityView::lastBuiltTileCount() = 0;
    const int kept = pane->root().elementsKept();
    // Small steps that stop at the first new evaluation, since going on would scroll away the very
    // tiles being compared. The limit of 20 steps, 1200 points, keeps a pane that never rebuilds
    // from looping for ever.
    for (int i = 0; i < 20 && FilesActivityView::lastBuiltTileCount() == 0; ++i) {
        scroll(60, false);
        loop.runUntilIdle();
        pane->root().update();
    }
    ASSERT_GT(FilesActivityView::lastBuiltTileCount(), 0u) << "the pane was evaluated again for other rows";
    int same = 0;
    // Tiles that have left the built range by now are not found and do not count, so the check
    // asks for more than one row of survivors and not for all of them.
    for (const auto& [name, element] : names)
        if (auto m = pane->find(q::text(name))) same += &m->element() == element;
    EXPECT_GT(same, 3);
    // The root keeps a running total, hence the difference. It covers every kept element, so it
    // can exceed the number of names matched.
    EXPECT_GE(pane->root().elementsKept() - kept, same);
}

TEST_F(FilesPane, TilesDescribeThemselvesForAccessibility) {
    const auto e = pin({ "Projects/", "b.txt" });
    const auto folder = e[0];
    // Deleted so that one tile is available and the other missing, and the two descriptions can be
    // compared.
    std::filesystem::remove(e[1].url);
    session->applySelection({ { folder.id }, folder.id, folder.id });
    show();
    waitUntilMissing(e[1]);
    // Taken only after the missing state has reached the view, as the tree describes the elements
    // as they are now.
    const auto tree = ui::accessibilityTree(pane->root());
    ASSERT_TRUE(tree.find("Files tray")) << tree.description();
    ASSERT_TRUE(tree.find("Collected files")) << tree.description();
    EXPECT_EQ(tree.find("Collected files")->hint,
              "Click to select. Super-click toggles multiple files; Shift-click selects a range. Type to filter filenames. "
              "Space previews; Ctrl-O opens. Return renames.");
    const auto* tile = tree.find("Projects");
    ASSERT_TRUE(tile) << folder.name << "\n" << tree.description();
    // The value joins the parent folder, the detail or status, and the selection. The missing tile
    // below names its state where this one names its type, and has no last part as it is not
    // selected.
    EXPECT_EQ(tile->value, folder.parentName + ", Folder, selected");
    EXPECT_EQ(tile->hint, "Space to preview; Ctrl-O to open.");
    EXPECT_TRUE(tile->traits.contains(ui::AccessibilityTraits::isSelected()));
    EXPECT_EQ(tile->actionNames(), (std::vector<std::string> { "More file actions", "Preview", "Open", "Show in File Manager",
                                                               "Move earlier in tray", "Move later in tray", "Remove from tray" }));
    const auto* missing = tree.find("b.txt");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->value, folder.parentName + ", Missing");
    // The recovery comes second, in the place that Preview has on an available tile.
    EXPECT_EQ(missing->actionNames()[1], "Locate file");
    // Activating works like a plain click: the selection leaves the folder and moves to this tile,
    // even though its file is missing.
    EXPECT_TRUE(missing->activate());
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { e[1].id });
}

TEST_F(FilesPane, TheFilterFieldWritesEveryChangeThroughAndTurnsReturnAndEscapeIntoItsCallbacks) {
    int submits = 0, cancels = 0;
    // A second owner of the session, so that the fields the bindings refer to outlive the field
    // and the view declared after it.
    const auto owner = session;
    FilesFilterField field { ui::Binding<std::string>::to(session->filterQuery), ui::Binding<bool>::to(session->isFilterEditing),
                             [&] { ++submits; }, [&] { ++cancels; } };
    ui::Environment env;
    env.set<IslandLayoutScaleKey>({ 1.25, 2 });
    q::LaidOutView view(ui::View(field).frame(ui::width(200)), {}, env, nullptr, &loop.main());
    // 15 is a size of 12 multiplied by the 1.25 set above.
    EXPECT_EQ(view.get(q::text("Filter filenames")).font()->size, 15);
    // The click gives the field the keyboard, and the focus is written through to the session as
    // filter editing.
    view.click({ 100, view.size().height / 2 });
    EXPECT_TRUE(session->isFilterEditing.get());
    view.type("ab");
    EXPECT_EQ(session->filterQuery.get(), "ab");
    // 36 is the key code of Return. Its character does not reach the text, which stays as typed.
    view.key(36, "\r");
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(session->filterQuery.get(), "ab");
    // Escape only reports the cancel. Clearing the text is left to whoever supplied the callback,
    // so the query is still there.
    view.key(53);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(session->filterQuery.get(), "ab");
}

}
}
