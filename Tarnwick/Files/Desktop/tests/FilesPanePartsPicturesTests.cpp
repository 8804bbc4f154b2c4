// The Files pane's status rows, popovers, rename editor, header, dock, organize panel and conflict view
// drawn through the Qt canvas at factors 1 and 1.25 in both schemes, checked against reference pictures; the texts that show
// each part are checked in the pixels.
#include <algorithm>
#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivityDock.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesConflictView.hpp"
#include "Tarnwick/Files/FilesHeaderViews.hpp"
#include "Tarnwick/Files/FilesRenameEditor.hpp"
#include "Tarnwick/Files/FilesStatusViews.hpp"
#include "Tarnwick/Files/FilesToolbarViews.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Phase = FilesOperationPhase;

// The status stack of a pane, or one operation row, as a view of its own.
struct StatusStack {
    // Without a row, the pane's whole status stack is drawn; with one, just that operation's row.
    // The pane is needed in both cases, as it builds either.
    FilesActivityView pane;
    std::optional<FilesOperationSnapshot> row;
    // The width grows with the layout factor, 420 points at 1 and 525 at 1.25, so both factors
    // leave the same room in proportion to the text.
    ui::View body(const ui::Environment& env) const {
        return (row ? pane.operationStatusRow(env, *row) : pane.statusStack(env)).frame(ui::width(420 * env.get<IslandLayoutScaleKey>().factor));
    }
};

// The counts follow the phase: a completed copy reports 3 of 3 with one skipped, any other phase 1
// of 3. The three results stay the same in every phase and cover each outcome, with a reason for
// the skipped and the failed item.
FilesOperationSnapshot op(Phase phase, std::optional<double> fraction = std::nullopt) {
    FilesOperationSnapshot s;
    s.id = Uuid::random();
    s.kind = FilesOperationKind::copy;
    s.phase = phase;
    s.totalCount = 3;
    s.completedCount = phase == Phase::completed ? 3 : 1;
    s.skippedCount = phase == Phase::completed ? 1 : 0;
    s.currentName = "Quarterly report.pdf";
    s.fractionCompleted = fraction;
    s.destinationURL = "/home/me/Archive";
    s.results = { { Uuid::random(), "/home/me/Desk/Beach.png", std::nullopt, FilesItemOutcome::completed, std::nullopt },
                  { Uuid::random(), "/home/me/Desk/Notes.txt", std::nullopt, FilesItemOutcome::skipped, "Already in Archive." },
                  { Uuid::random(), "/home/me/Desk/Budget.xlsx", std::nullopt, FilesItemOutcome::failed, "The disk is full." } };
    return s;
}

class FilesPanePartsPictures : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    fs::path root { test::TemporaryHome::current()->path() / "parts" };
    // The views receive plain pointers to coordinators, so something must own them until the
    // pictures are written. These two lists do, for the length of a test, and their sizes also
    // number the folders.
    std::deque<std::shared_ptr<FileOperationCoordinator>> coordinators;
    std::deque<std::shared_ptr<FilesTrayStore>> stores;

    // The body runs before any member is destroyed, so outstanding file work ends while the loop,
    // the coordinators and the stores still exist.
    ~FilesPanePartsPictures() override { test::finishFilesWork(loop); }

    std::shared_ptr<FilesTrayStore> store(std::vector<FilesTrayEntry> entries = {}) {
        // The folder is named by the number of stores made so far ("0", then "1"), so no two
        // stores of a test share a catalog.
        auto st = std::make_shared<FilesTrayStore>(FilesTrayStore::Configuration {},
                                                   std::make_shared<FilesCatalogPersistence>(root / std::to_string(stores.size()), false));
        // Marked as loaded by hand and filled directly, so the views find these entries without a
        // load from disk.
        st->loaded = true;
        st->entries = std::move(entries);
        stores.push_back(st);
        return st;
    }
    FileOperationCoordinator* coordinator() {
        // Numbered like the stores: "Operations0", "Operations1" and so on. The returned pointer
        // stays owned by the list.
        coordinators.push_back(FileOperationCoordinator::create(root / ("Operations" + std::to_string(coordinators.size()))));
        return coordinators.back().get();
    }
    static ui::Environment env(double f, ui::ColorScheme scheme) {
        // Motion is reduced so that a picture doesn't depend on how far an animation has come.
        return ui::Environment {}.with<IslandLayoutScaleKey>({ f, 2 }).with<ui::ReduceMotionKey>(true).with<ui::ColorSchemeKey>(scheme);
    }
    static ui::View on(ui::View v, ui::ColorScheme scheme) {
        // The luminance limits in expectShown are set against these two colours: changing one here
        // means changing its limit there.
        return v.background(scheme == ui::ColorScheme::dark ? ui::Color(0.11, 0.11, 0.13) : ui::Color(0.96, 0.96, 0.97));
    }
    // A text of a cell shows in its scheme: within its frame, drawn alone at two pixels a point, some pixel
    // stands out from the pane's background, lighter on the dark scheme and darker on the light one.
    static void expectShown(ui::testing::LaidOutView& cell, const std::string& text, ui::ColorScheme scheme) {
        // Brings the view up to date first, so the text and its frame are those after an earlier
        // click.
        cell.root().update();
        const auto match = cell.find(ui::testing::text(text));
        // A missing text ends this helper but not the calling test, which goes on to its next
        // part. It has to stop here, as the frame is read from the match below.
        ASSERT_TRUE(match) << "the part shows “" << text << "”";
        // The canvas starts fully transparent, so alpha tells the drawn pixels from the untouched
        // ones. Its two pixels a point are the reason for doubling the frame's coordinates below.
        platform::desktop::QPainterCanvas canvas(cell.size(), 2, platform::Color { 0, 0, 0, 0 });
        cell.draw(canvas);
        const platform::Bitmap picture = canvas.bitmap();
        const Rect frame = match->frame();
        // Both start at the failing end: if no pixel counts, 0 is not above 0.41 and 1 is not
        // below 0.66, so an empty frame fails in either scheme.
        double lightest = 0, darkest = 1;
        for (int y = int(frame.minY() * 2); y < int(frame.maxY() * 2); ++y)
            for (int x = int(frame.minX() * 2); x < int(frame.maxX() * 2); ++x) {
                // A frame may reach past the cell's edge, and those coordinates have no pixel.
                if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) continue;
                const auto c = picture.pixel(x, y);
                // Leaves out pixels that are less than half covered, which also keeps the division
                // below away from zero.
                if (c.alpha < 0.5) continue;
                // The weighted sum is divided by alpha to get the colour's own luminance:
                // components of 0.5 at alpha 0.5 count as 1, not 0.5.
                const double luminance = (0.3 * c.red + 0.59 * c.green + 0.11 * c.blue) / c.alpha;
                lightest = std::max(lightest, luminance);
                darkest = std::min(darkest, luminance);
            }
        // At least 0.3 from the background's luminance (0.11 dark, 0.96 light), as secondary text is too.
        if (scheme == ui::ColorScheme::dark) EXPECT_GT(lightest, 0.41) << "“" << text << "” shows light on the dark scheme";
        else EXPECT_LT(darkest, 0.66) << "“" << text << "” shows dark on the light scheme";
    }
    // Calls `draw` once for each scheme with a new sheet and writes two files, such as
    // files-status-dark.png and files-status-light.png. Sessions and stores are made inside
    // `draw`, so the second scheme doesn't start from state the first one changed.
    template <class F> void bothSchemes(const std::string& name, F draw) {
        for (const auto scheme : { ui::ColorScheme::dark, ui::ColorScheme::light }) {
            test::PictureSheet sheet(loop, scheme == ui::ColorScheme::dark ? platform::Color { 0.1, 0.1, 0.12, 1 } : platform::Color { 0.8, 0.8, 0.82, 1 });
            draw(sheet, scheme);
            // The cells are drawn on the sheet before it is written. If the dark sheet fails, the
            // light one is not tried.
            ASSERT_TRUE(sheet.write(name + (scheme == ui::ColorScheme::dark ? "-dark.png" : "-light.png")));
        }
    }
};

// Each factor takes two rows of the sheet: first the stack with its messages, then one operation
// in each of five phases.
TEST_F(FilesPanePartsPictures, StatusRowsAndOperationPhases) {
    bothSchemes("files-status", [&](test::PictureSheet& sheet, ui::ColorScheme scheme) {
        int row = 0;
        for (const double f : { 1.0, 1.25 }) {
            auto session = std::make_shared<FilesActivitySession>();
            auto st = store({ test::entryNamed("a.txt") });
            auto* c = coordinator();
            // Error, drop message and a running operation are set together, so the stack has to
            // show the two messages side by side with the operation instead of one hiding another.
            session->errorMessage = std::string("“Budget.xlsx” couldn’t be moved because the destination folder is read-only and "
                                                "cannot take new items right now.");
            session->dropMessage = std::string("Added 2 items to Pinned");
            c->operation = op(Phase::transferring, 0.4);
            auto& stack = sheet.cell(on(StatusStack { { session, st, c } }, scheme), env(f, scheme), row);
            expectShown(stack, "Added 2 items to Pinned", scheme);
            expectShown(stack, *session->errorMessage.get(), scheme);
            // Exactly one flag is set in each tuple. Every case gets its own session, store and
            // coordinator, so the text looked for can't come from a neighbouring case.
            for (const auto& [prep, arranging, undo] : std::vector<std::tuple<bool, bool, bool>> { { true, false, false }, { false, true, false }, { false, false, true } }) {
                auto s2 = std::make_shared<FilesActivitySession>();
                auto st2 = store({ test::entryNamed("a.txt") });
                if (prep) s2->preparationMessage = std::string("Preparing Beach.png\u2026");
                s2->isArrangingTray = arranging;
                st2->canUndoRemoval = undo;
                auto& transient = sheet.cell(on(StatusStack { { s2, st2, coordinator() } }, scheme), env(f, scheme), row);
                // Picks the text that belongs to the flag set, in the same order as the tuple.
                expectShown(transient, prep ? "Preparing Beach.png\u2026" : arranging ? "Drag to rearrange the tray" : "Removed from tray", scheme);
            }
            ++row;
            // Taken by value, because the cancelling snapshot gets its detail text below before
            // the coordinator and the view receive it.
            for (auto snapshot : { op(Phase::preparing), op(Phase::transferring, 0.4), op(Phase::waitingForConflict), op(Phase::cancelling),
                                   op(Phase::completed) }) {
                auto* oc = coordinator();
                // The waiting phase alone doesn't say what is in conflict; the coordinator carries
                // that separately.
                if (snapshot.phase == Phase::waitingForConflict) oc->conflict = FilesConflict { Uuid::random(), "/a", "/b" };
                if (snapshot.phase == Phase::cancelling) snapshot.detail = "Cancelling\u2026 waiting for the file operation to acknowledge.";
                oc->canUndo = snapshot.phase == Phase::completed;
                // The coordinator and the drawn row get the same snapshot, so the row describes
                // the coordinator's current operation.
                oc->operation = snapshot;
                auto& operation = sheet.cell(on(StatusStack { { std::make_shared<FilesActivitySession>(), store(), oc }, snapshot }, scheme), env(f, scheme), row);
                // The expected text comes from the view's own function. This proves that the line
                // is visible, not that its wording is right.
                expectShown(operation, FilesActivityView::operationStatusLine(snapshot), scheme);
            }
            ++row;
        }
    });
}

TEST_F(FilesPanePartsPictures, DetailsRecordsRenameAndConflict) {
    bothSchemes("files-popovers", [&](test::PictureSheet& sheet, ui::ColorScheme scheme) {
        for (const double f : { 1.0, 1.25 }) {
            // Each factor takes two rows: 0 and 1 for factor 1, 2 and 3 for 1.25. The rename
            // editors go to the second of them.
            const int row = f == 1 ? 0 : 2;
            auto& details = sheet.cell(on(FilesOperationDetails { op(Phase::completed) }, scheme), env(f, scheme), row);
            // The reason of the failed result, the last of the three made by op().
            expectShown(details, "The disk is full.", scheme);
            std::vector<FilesRecoveryRecord> records;
            // Phases are plain strings in a record. The title of the first one is checked below;
            // the other two are seen in the picture.
            for (const char* phase : { "sourceNeedsRecovery", "completed", "copying" }) {
                FilesRecoveryRecord r;
                r.id = Uuid::random();
                r.kind = FilesOperationKind::move;
                r.phase = phase;
                r.sourceURL = "/home/me/Desk/Trip photos";
                r.destinationURL = "/home/me/Archive/Trip photos";
                r.backupURL = "/home/me/Archive/.tarnwick-backup/Trip photos";
                r.message = std::string("The output is complete; the original is still staged.");
                records.push_back(r);
            }
            auto& panel = sheet.cell(on(FilesRecordsPanel { records, {} }, scheme), env(f, scheme), row);
            // Clicked before the checks and before the sheet is written, so both see the panel as
            // it is after the click.
            panel.click(ui::testing::text("Recorded locations"));
            expectShown(panel, "File Operation Records", scheme);
            expectShown(panel, FilesActivityView::recoveryPhaseTitle(records[0]), scheme);
            FilesConflict conflict { Uuid::random(), "/home/me/Desk/report.pdf", "/home/me/Archive/report.pdf", 1'234'567, 1'100'000, true, {} };
            sheet.cell(on(FilesConflictView { conflict, nullptr }, scheme), env(f, scheme), row);
            // The same conflict with replacing refused. The reason has to be set along with the
            // flag, since the check below reads it without testing for a value.
            conflict.replaceAllowed = false;
            conflict.replaceUnavailableReason = "This is the original. Keep Both adds a copy named “report 2.pdf” beside it.";
            auto& refused = sheet.cell(on(FilesConflictView { conflict, nullptr }, scheme), env(f, scheme), row);
            expectShown(refused, *conflict.replaceUnavailableReason, scheme);
            // Four editors: a file and a folder, each with and without an error.
            for (const bool folder : { false, true })
                for (const bool error : { false, true }) {
                    auto session = std::make_shared<FilesActivitySession>();
                    auto entry = test::entryNamed(folder ? "Trip photos" : "Quarterly report.pdf");
                    entry.kind = folder ? FilesEntryKind::folder : FilesEntryKind::file;
                    // The draft and the ID are set together, so the session is renaming this very
                    // entry and the field starts with its name.
                    session->renameDraft = entry.name;
                    session->renameID = entry.id;
                    auto* c = coordinator();
                    if (error) c->lastError = std::string("Enter a single valid filename (up to 255 bytes), without a slash or colon.");
                    auto& editor = sheet.cell(on(FilesRenameEditor { entry, session, store({ entry }), c }, scheme), env(f, scheme), row + 1);
                    // Editors without an error have no text check and rely on the picture.
                    if (error) expectShown(editor, *c->lastError.get(), scheme);
                }
        }
    });
}

TEST_F(FilesPanePartsPictures, HeaderDockAndOrganize) {
    bothSchemes("files-header-dock", [&](test::PictureSheet& sheet, ui::ColorScheme scheme) {
        // Each factor takes three rows: headers, then the action rows with the dock, then the
        // organize panels. After both factors the counter stands at 6, which is the row of the
        // filter control at the end.
        int row = 0;
        for (const double f : { 1.0, 1.25 }) {
            // Six headers for each factor. The width is passed to the actions alone and is not
            // scaled by the factor.
            for (const double width : { 60.0, 150.0, 300.0 })
                for (const bool filtering : { false, true }) {
                    auto session = std::make_shared<FilesActivitySession>();
                    auto st = store({ test::entryNamed("a.txt"), test::entryNamed("b.txt") });
                    if (filtering) session->filterQuery = std::string("rep");
                    st->sources = FilesSourceList { { "/home/me/Projects" }, FilesSource::folder("/home/me/Projects") };
                    // The browsed folder lies one level inside the selected source, so the header
                    // has two different names to show: "Website" for the folder and "Projects" for
                    // the source. Both must stay visible at every width, with and without a
                    // filter.
                    st->browsePath = std::vector<fs::path> { "/home/me/Projects/Website" };
                    auto& header = sheet.cell(on(ui::HStack(8 * f, { FilesHeaderIdentity { st, std::nullopt, [] {} }, FilesHeaderSourcePicker { session, st },
                                                                     ui::View(FilesHeaderActions { session, st, coordinator(), width }) }),
                                                 scheme),
                                              env(f, scheme), row);
                    expectShown(header, "Website", scheme);
                    expectShown(header, "Projects", scheme);
                }
            ++row;
            // The row is drawn once with modifying allowed and once without, in a fixed frame that
            // grows with the factor: 318 × 42 points become 397.5 × 52.5 at 1.25.
            for (const bool canModify : { true, false })
                sheet.cell(on(ui::View(FilesPrimaryActionsRow { canModify, false, nullptr }).frame(ui::size(318 * f, 42 * f)), scheme), env(f, scheme), row);
            auto session = std::make_shared<FilesActivitySession>();
            auto st = store({ test::entryNamed("a.txt") });
            // Selects the store's single entry before the dock is built, so the dock is drawn with
            // one item selected. The ID has to come from this store, as IDs are made per entry.
            session->applySelection({ { st->entries->front().id }, std::nullopt, std::nullopt });
            sheet.cell(on(FilesActivityDock { session, st, coordinator(), 1 }, scheme), env(f, scheme), row);
            ++row;
            // Every transfer mode is drawn without and with a destination.
            for (const auto mode : FilesActivitySession::allTransferModes)
                for (const bool destination : { false, true }) {
                    auto s = std::make_shared<FilesActivitySession>();
                    s->transferMode = mode;
                    // Three random IDs against an empty store: the panel has a number of items to
                    // organize but no entries behind them.
                    s->organizeIDs = std::vector<Uuid> { Uuid::random(), Uuid::random(), Uuid::random() };
                    if (destination) s->destinationURL = fs::path("/home/me/Archive");
                    sheet.cell(on(FilesOrganizePanel { s, store(), coordinator() }, scheme), env(f, scheme), row);
                }
            ++row;
        }
        // Drawn once for each scheme, outside the loop over the factors, at a factor of 1.5 that
        // no other cell uses.
        sheet.cell(on(FilesFilterControl { 100, ui::Text("rep"), [] {} }, scheme), env(1.5, scheme), row);
    });
}

}
}
