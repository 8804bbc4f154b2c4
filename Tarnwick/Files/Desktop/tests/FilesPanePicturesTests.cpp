// The Files pane drawn through the Qt canvas, to be looked at: every phase, the gallery, selection, the tiles
// of each availability, the drop highlight and the edge fades, at two heights and factors, dark and light.
#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "Tarnwick/Presentation/IslandLayoutScale.hpp"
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
};

class FilesPanePictures : public testing::Test {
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
    // The panes re-read their entries as they appear; these have no files, so they are put back afterwards.
    void restoreEntries() {
        loop.runUntil([] { return false; }, 1.0);
        for (auto& p : panes) {
            p.store->entries = p.shown;
            if (p.dress) p.dress(*p.store);
        }
        loop.runUntilIdle();
    }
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

}
}
