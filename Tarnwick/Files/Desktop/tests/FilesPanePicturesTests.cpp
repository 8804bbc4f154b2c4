// The Files pane drawn through the Qt canvas, checked against reference pictures: every phase, the gallery, selection, the tiles
// of each availability, the drop highlight and the edge fades, at two heights and factors, dark and light.
#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesNativeTileView.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
constexpr double paneWidth = 680;

FilesTrayEntry entryNamed(const std::string& name, FilesAvailability availability = FilesAvailability::available) {
    auto e = test::entryNamed(name, availability);
    e.byteCount = 48'213;
    return e;
}

// One pane: its own session and store, shown in a cell of the sheet.
struct Pane {
    std::shared_ptr<FilesTrayStore> store;
    std::vector<FilesTrayEntry> shown;
    // What the picture shows of the store beyond its entries; put back after the pane's own refresh.
    std::function<void(FilesTrayStore&)> dress;
    std::shared_ptr<FilesActivitySession> session { std::make_shared<FilesActivitySession>() };
    bool restored { false };
};

class FilesPanePictures : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    fs::path root { test::TemporaryHome::current()->path() / "panes" };
    std::shared_ptr<FileOperationCoordinator> coordinator { FileOperationCoordinator::create(root / "Operations") };
    std::deque<Pane> panes;  // cells hold their pane's models by reference

    ~FilesPanePictures() override {
        panes.clear();
        test::finishFilesWork(loop);
    }
    Pane& pane(std::vector<FilesTrayEntry> entries) {
        Pane p;
        p.store = std::make_shared<FilesTrayStore>(FilesTrayStore::Configuration {},
                                                   std::make_shared<FilesCatalogPersistence>(root / std::to_string(panes.size()), false));
        p.store->loaded = true;
        p.shown = entries;
        p.store->entries = std::move(entries);
        // Every rendering slot taken: these entries name no files, so a thumbnail's preparation would find
        // them gone, at a moment that depends on the machine; their faces keep their icons.
        p.session->thumbnails()->activeCount = FilesThumbnailCache::renderingSlots;
        panes.push_back(std::move(p));
        return panes.back();
    }
    ui::testing::LaidOutView& draw(test::PictureSheet& sheet, Pane& p, double height, double f, ui::ColorScheme scheme, int row) {
        const auto env = ui::Environment {}
                             .with<IslandLayoutScaleKey>({ f, 2 })
                             .with<ui::ReduceMotionKey>(true)
                             .with<ui::ColorSchemeKey>(scheme);
        return sheet.cell(ui::View(FilesActivityView { p.session, p.store, coordinator.get(), [] {} })
                              .frame(ui::size(paneWidth * f, height * f))
                              .background(scheme == ui::ColorScheme::dark ? ui::Color(0, 0, 0) : ui::Color(0.93, 0.93, 0.95)),
                          env, row);
    }
    // The panes re-read their entries as they appear; these have no files, so they are put back afterwards,
    // once the re-read (which finds a file gone) is in, whenever that is on a busy machine. A pane showing a
    // folder lists it too (the folder is not there, so the listing ends in its own error): its dress is put
    // back only once that listing is over, or a late one would replace what the picture shows.
    void restoreEntries() {
        const auto rereads = [](const Pane& p) {
            return std::any_of(p.shown.begin(), p.shown.end(),
                               [](const FilesTrayEntry& e) { return e.availability != FilesAvailability::missing && !fs::exists(e.url); });
        };
        const auto reread = [&] {
            return std::none_of(panes.begin(), panes.end(),
                                [&](const Pane& p) { return !p.restored && rereads(p) && p.store->entries.get() == p.shown; });
        };
        const auto listed = [&] {
            return std::none_of(panes.begin(), panes.end(),
                                [](const Pane& p) { return p.store->folderListingTask.has_value() || p.store->isResolvingSources.get(); });
        };
        EXPECT_TRUE(loop.runUntil(reread, 60)) << "the panes re-read their entries";
        EXPECT_TRUE(loop.runUntil(listed, 60)) << "the panes listed their folders";
        for (auto& p : panes) {
            if (p.restored) continue;
            p.restored = true;
            p.store->entries = p.shown;
            if (p.dress) p.dress(*p.store);
        }
        loop.runUntilIdle();
    }
    // Files on disk pinned through the store, so the pane's own re-read keeps them as they are: a picture, a
    // text, a sheet and a song.
    Pane& pinned() {
        const fs::path desk = test::TemporaryHome::current()->path() / "Desk";
        fs::create_directories(desk);
        std::vector<fs::path> urls;
        for (const char* name : { "Beach.png", "Notes.txt", "Budget 2027.xlsx", "Song.m4a" }) urls.push_back(desk / name);
        {
            // The desktop's own codec: the Sim's canvases draw nothing.
            const platform::desktop::DesktopImageCodec codec;
            auto canvas = codec.makeCanvas({ 96, 72 }, 1);
            canvas->fill(platform::Path::rect({ 0, 0, 96, 72 }), platform::Color { 0.25, 0.6, 0.9, 1 });
            canvas->fill(platform::Path::rect({ 0, 48, 96, 24 }), platform::Color { 0.93, 0.82, 0.55, 1 });
            platform::Path sun;
            sun.addEllipse({ 62, 10, 18, 18 });
            canvas->fill(sun, platform::Color { 1, 0.85, 0.2, 1 });
            const auto beach = canvas->snapshot();
            const auto png = codec.encodePng(beach);
            std::ofstream(urls[0], std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
            for (std::size_t i = 1; i < urls.size(); ++i) std::ofstream(urls[i]) << "A few words for " << urls[i].filename().string() << ".\n";
            // The Sim's renderer answers the picture with itself; the other files have no thumbnail.
            sim.thumbnails.setThumbnail(urls[0], beach);
        }
        auto& p = pane({});
        p.session->thumbnails()->activeCount = 0;  // these files are there
        auto adding = p.store->addFiles(urls);
        EXPECT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
        p.shown = p.store->entries.get();
        return p;
    }
    // Shown in a Sim panel of its own, with every thumbnail it asked for made (or failed): nothing changes
    // under the pointer afterwards but what the pointer does.
    void settle(ui::testing::LaidOutView& view, Pane& p) {
        const auto panel = sim.panels.makePanel({});
        panel->orderFrontRegardless();
        panels.push_back(panel);
        view.root().setHostPanel(panel);
        loop.runUntilIdle();
        const auto cache = p.session->thumbnails();
        EXPECT_TRUE(loop.runUntil(
            [&] {
                if (cache->activeCount > 0 || !cache->jobs.empty()) return false;
                for (const auto& e : p.store->entries.get()) {
                    const auto kind = cache->cachedStatus(e).kind;
                    if (FilesThumbnailCache::isEligible(e) && kind != FilesThumbnailStatus::Case::ready && kind != FilesThumbnailStatus::Case::failed)
                        return false;
                }
                return true;
            },
            30));
        loop.runUntilIdle();
        view.root().update();
    }
    std::vector<std::shared_ptr<platform::Panel>> panels;
    std::vector<FilesTrayEntry> files(int count) {
        const std::vector<std::string> names { "Quarterly report.pdf", "Beach.png", "Notes.txt", "Budget 2027.xlsx", "Résumé.pdf",
                                               "Keynote draft.key", "Trip photos", "Invoice 118.pdf", "Song.m4a" };
        std::vector<FilesTrayEntry> out;
        for (int i = 0; i < count; ++i) out.push_back(entryNamed(names[std::size_t(i) % names.size()]));
        return out;
    }
};

TEST_F(FilesPanePictures, PhasesAndGalleriesInBothSchemes) {
    for (const auto scheme : { ui::ColorScheme::dark, ui::ColorScheme::light }) {
        test::PictureSheet sheet(loop, scheme == ui::ColorScheme::dark ? platform::Color { 0.1, 0.1, 0.12, 1 } : platform::Color { 0.8, 0.8, 0.82, 1 });
        int row = 0;
        // Loading, with both labels.
        auto& loading = pane({});
        loading.dress = [](FilesTrayStore& st) { st.isLoading = true; };
        loading.dress(*loading.store);
        draw(sheet, loading, 214, 1, scheme, row);
        auto& reading = pane({});
        reading.dress = [this](FilesTrayStore& st) {
            st.sources = FilesSourceList { { root / "Projects" }, FilesSource::folder(root / "Projects") };
            st.browsingError = std::nullopt;
            st.isBrowsing = true;
        };
        reading.dress(*reading.store);
        draw(sheet, reading, 214, 1, scheme, row++);
        // The empty tray with and without a drop message.
        draw(sheet, pane({}), 214, 1, scheme, row);
        auto& dropping = pane({});
        dropping.session->dropMessage = std::optional<std::string>("Add 2 items to Pinned");
        draw(sheet, dropping, 214, 1, scheme, row++);
        // The three empty-folder titles.
        for (int k = 0; k < 3; ++k) {
            auto& folder = pane({});
            folder.dress = [this, k](FilesTrayStore& st) {
                st.sources = FilesSourceList { { root / "Projects" }, FilesSource::folder(root / "Projects") };
                st.isBrowsing = false;
                st.browsingError = k == 0 ? std::optional<std::string>("The folder “Projects” can’t be opened.") : std::nullopt;
                st.browsingNotice = k == 1 ? std::optional<std::string>("2 items couldn’t be read.") : std::nullopt;
                if (k == 2) st.browsePath = std::vector<fs::path> { root / "Projects" / "Sub" };
            };
            folder.dress(*folder.store);
            draw(sheet, folder, 214, 1, scheme, row);
        }
        ++row;
        auto& none = pane(files(4));
        none.session->filterQuery = "zebra";
        draw(sheet, none, 214, 1, scheme, row++);
        // Galleries of 2, 3 and 7 tiles, one selected.
        draw(sheet, pane(files(2)), 214, 1, scheme, row);
        auto& three = pane(files(3));
        three.session->applySelection({ { three.store->entries.get()[1].id }, std::nullopt, std::nullopt });
        draw(sheet, three, 214, 1, scheme, row++);
        auto& seven = pane(files(7));
        seven.session->applySelection({ { seven.store->entries.get()[0].id, seven.store->entries.get()[4].id }, std::nullopt, std::nullopt });
        draw(sheet, seven, 360, 1, scheme, row);
        draw(sheet, seven, 360, 1.25, scheme, row++);
        restoreEntries();
        ASSERT_TRUE(sheet.write(scheme == ui::ColorScheme::dark ? "files-pane-dark.png" : "files-pane-light.png"));
    }
}

TEST_F(FilesPanePictures, AvailabilitiesTheDropHighlightAndTheEdgeFades) {
    test::PictureSheet sheet(loop, { 0.1, 0.1, 0.12, 1 });
    using A = FilesAvailability;
    auto& kinds = pane({ entryNamed("Here.txt"), entryNamed("Cloud.pdf", A::cloudOnly), entryNamed("Gone.png", A::missing),
                         entryNamed("Locked.key", A::needsAccess), entryNamed("Offline.mov", A::unavailable),
                         entryNamed("Edited.doc", A::changed) });
    draw(sheet, kinds, 360, 1, ui::ColorScheme::dark, 0);
    auto& dropping = pane(files(3));
    dropping.session->isDropTarget = true;
    draw(sheet, dropping, 214, 1, ui::ColorScheme::dark, 0);
    // Scrolled into the middle of a long tray: fades above and below once the geometry has settled.
    for (const double f : { 1.0, 1.25 }) {
        auto& longer = pane(files(24));
        auto& view = draw(sheet, longer, 214, f, ui::ColorScheme::dark, 1);
        loop.runUntilIdle();
        view.root().update();
        view.wheel({ 300 * f, 100 * f }, 0, -120 * f, true, platform::eventPhase::changed);
        view.wheel({ 300 * f, 100 * f }, 0, 0, true, platform::eventPhase::ended);
        loop.advance(0.5);
        view.root().update();
    }
    restoreEntries();
    ASSERT_TRUE(sheet.write("files-pane-tiles.png"));
}

// At factors 1 and 1.25: a tile hovered, unselected and selected (the tile's own view hears the pointer and
// tells the tile on a later turn), and the marker of a reorder by half tile: the last tile held over the left
// half of the first stands before the first, over its right half before the second.
TEST_F(FilesPanePictures, AHoveredTileAndTheReorderMarkerByHalfTile) {
    test::PictureSheet sheet(loop, { 0.1, 0.1, 0.12, 1 });
    const auto tileOf = [](ui::testing::LaidOutView& view, const FilesTrayEntry& e) {
        return view.frameOf(ui::testing::identifier(e.id.uuidString()));
    };
    const auto hoveredTiles = [this](Pane& p) {
        std::vector<Uuid> out;
        for (const auto& panel : panels)
            for (const auto& tile : FilesNativeTileView::tilesIn(panel))
                if (tile->session.lock() == p.session && tile->isHovered && tile->entryID) out.push_back(*tile->entryID);
        return out;
    };
    int row = 0;
    for (const double f : { 1.0, 1.25 }) {
        SCOPED_TRACE(f);
        for (const bool selected : { false, true }) {
            auto& p = pinned();
            if (selected) p.session->applySelection({ { p.shown[1].id }, p.shown[1].id, p.shown[1].id });
            auto& view = draw(sheet, p, 214, f, ui::ColorScheme::dark, row);
            settle(view, p);
            const Rect tile = tileOf(view, p.shown[1]);
            const auto fillsOnTheTile = [&] {
                const auto drawn = view.record();
                return std::count_if(drawn.commands().begin(), drawn.commands().end(), [&](const auto& c) {
                    return c.kind == platform::sim::RecordingCanvas::Kind::fill && tile.insetBy(-1, -1).contains(c.bounds);
                });
            };
            const auto unhovered = fillsOnTheTile();
            view.move(tile.center());
            loop.runUntilIdle();
            EXPECT_EQ(hoveredTiles(p), std::vector<Uuid> { p.shown[1].id });
            EXPECT_GT(fillsOnTheTile(), unhovered) << "the face shows its hover";
        }
        ++row;
        for (const bool rightHalf : { false, true }) {
            auto& p = pinned();
            p.session->isArrangingTray = true;
            auto& view = draw(sheet, p, 214, f, ui::ColorScheme::dark, row);
            settle(view, p);
            const Rect last = tileOf(view, p.shown[3]), first = tileOf(view, p.shown[0]);
            view.down(last.center());
            view.drag({ last.midX() + 10 * f, last.midY() });
            view.drag({ rightHalf ? first.maxX() - 20 * f : first.minX() + 20 * f, first.midY() });
            const auto& before = p.shown[rightHalf ? 1 : 0];
            EXPECT_EQ(p.session->reorderTargetID.get(), std::optional<Uuid>(before.id));
            // The marker: 2 points wide, as tall as the tile, 3 points out of the tile it stands before.
            const Rect target = tileOf(view, before);
            const auto drawn = view.record();
            const auto markers = std::count_if(drawn.commands().begin(), drawn.commands().end(), [&](const auto& c) {
                return c.kind == platform::sim::RecordingCanvas::Kind::fill && std::abs(c.bounds.width() - 2 * f) < 0.01
                    && std::abs(c.bounds.height() - target.height()) < 0.01 && std::abs(c.bounds.minX() - (target.minX() - 3 * f)) < 0.01
                    && std::abs(c.bounds.minY() - target.minY()) < 0.01;
            });
            EXPECT_EQ(markers, 1) << (rightHalf ? "right half" : "left half");
        }
        ++row;
    }
    ASSERT_TRUE(sheet.write("files-pane-pointer.png"));
}

}
}
