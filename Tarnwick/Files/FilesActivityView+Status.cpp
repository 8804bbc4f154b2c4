// The status stack under the pane: the error row, the operation row with its popovers, the transient row,
// and the records button with its popover.
#include <algorithm>

#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesConflictView.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"
#include "Tarnwick/Files/FilesStatusViews.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Joins the parts of a status line, as in "Cancelled · 2 completed".
const std::string dot = " \u00B7 ";

// A popover flag of the session: every write from here recomputes the island hold.
ui::Binding<bool> heldFlag(const std::shared_ptr<FilesActivitySession>& session, Published<bool> FilesActivitySession::*flag) {
    // The binding must not keep the session alive. Once the session is gone, reads give false and
    // writes are dropped.
    std::weak_ptr<FilesActivitySession> weak = session;
    return ui::Binding<bool>([weak, flag] { auto s = weak.lock(); return s && ((*s).*flag).get(); },
                             [weak, flag](bool v) {
                                 auto s = weak.lock();
                                 if (!s) return;
                                 (*s).*flag = v;
                                 // The field's own hook may already have done this; the result
                                 // depends only on the current flags, so a second run changes
                                 // nothing.
                                 s->updateIslandHold();
                             });
}

// The button shows a symbol and no text, so the label is what names it for assistive technology.
ui::View plainSymbolButton(const std::string& symbol, const std::string& label, std::function<void()> action) {
    return ui::View(ui::Button(ui::Image::system(symbol), std::move(action)))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .accessibilityLabel(label);
}

// Without a fraction the view keeps its default value and style, for work whose extent is unknown.
// A known fraction is held within 0 to 1, so 1.2 is drawn as 1.
ui::View miniProgress(std::optional<double> fraction) {
    ui::ProgressView progress;
    if (fraction) {
        progress.value = std::clamp(*fraction, 0.0, 1.0);
        progress.circular = true;
    }
    return islandScaledControl(ui::View(progress).environment<ui::ControlSizeKey>(ui::ControlSize::mini));
}

}

std::string filesKindWord(FilesOperationKind kind, bool capitalised) {
    std::string word(toRaw(kind));
    // The cast matters because toupper is undefined for negative char values. An empty word has no
    // first letter to change.
    if (capitalised && !word.empty()) word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
}

ui::View filesMiniButton(const std::string& title, std::function<void()> action, bool enabled) {
    return ui::View(ui::Button(title, std::move(action))).environment<ui::ControlSizeKey>(ui::ControlSize::mini).disabled(!enabled);
}

ui::View FilesStatusCapsule::body(const ui::Environment& env) const {
    // Sizes given in points are multiplied by the island's scale, so at a factor of 1.5 the
    // minimum height of 24 becomes 36.
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool light = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::light;
    ui::View capsule = ui::HStack(ui::VerticalAlignment::center, 8 * f, { content })
                           .font(ui::Font::system(11 * f))
                           .lineLimit(1)
                           .padding(EdgeInsets { 4 * f, 11 * f, 4 * f, 8 * f })
                           .frame(ui::minHeight(24 * f));
    capsule = glanceSurface(std::move(capsule), 12, false, 1);
    return capsule.background(ui::RoundedRectangle(12 * f, ui::CornerStyle::continuous)
                                  .fill(ui::ShapeStyle(light ? ui::Color(0.95, 0.96, 0.98) : ui::Color(0, 0, 0))))
        .transition(ui::AnyTransition::opacity());
}

// Gives one error at a time: the session's first, then the store's, then the coordinator's. The
// coordinator's error is held back while a rename or the organize request is open, and appears
// afterwards if it is still set. Without a session it isn't shown at all.
std::optional<std::string> FilesActivityView::currentErrorText() const {
    if (session && session->errorMessage->has_value()) return session->errorMessage.get();
    if (store && store->lastError->has_value()) return store->lastError.get();
    if (operations && operations->lastError->has_value() && session && !session->renameID->has_value() && !session->showsOrganize.get())
        return operations->lastError.get();
    return std::nullopt;
}

// Picks at most one status, in the order drop, preparing, rearranging, removed. A later one waits
// until those before it are cleared.
std::optional<FilesTransientStatus> FilesActivityView::currentTransientStatus() const {
    if (!session || !store) return std::nullopt;
    // With no entries in the source list the drop message is passed over, and the checks below
    // still run.
    if (const auto& drop = session->dropMessage.get(); drop && !FilesActivitySession::sourceEntries(*store).empty())
        return FilesTransientStatus::drop(*drop);
    if (const auto& preparing = session->preparationMessage.get()) return FilesTransientStatus::preparing(*preparing);
    if (session->isArrangingTray.get()) return FilesTransientStatus::rearranging();
    // The removal can be undone only from the tray itself, so the row is hidden while a folder is
    // shown. Actions::undoRemoval makes the same test.
    if (!store->isShowingFolder() && store->canUndoRemoval.get()) return FilesTransientStatus::removed();
    return std::nullopt;
}

// Clears all three sources that currentErrorText reads. Clearing just the visible one would let
// the next error take its place at once.
void FilesActivityView::Actions::dismissErrors() const {
    if (session) session->errorMessage = std::nullopt;
    if (store) store->lastError = std::nullopt;
    if (operations) operations->lastError = std::nullopt;
}

void FilesActivityView::Actions::undoRemoval() const {
    // Checked again at the moment of the click, because the pane may have switched to a folder
    // since the row was built.
    if (!session || !store || store->isShowingFolder()) return;
    session->undoRemoval(store);
}

void FilesActivityView::Actions::finishArranging() const {
    if (!session) return;
    session->isArrangingTray = false;
    session->updateIslandHold();
}

void FilesActivityView::Actions::dismissRecord(const FilesRecoveryRecord& record) const {
    if (operations) operations->dismissRecord(record);
}

void FilesActivityView::Actions::reveal(const std::filesystem::path& url) const {
    // native() creates the native side if this is its first use, so revealing works before any
    // other native interaction.
    if (session) session->native().revealInFinder({ url });
}

// Needs only the snapshot, so the status row and the details popover show the same wording. For
// example, a completed phase with 3 done and 1 skipped reads "3 items completed · 1 skipped".
std::string FilesActivityView::operationStatusLine(const FilesOperationSnapshot& s) {
    const std::string D = std::to_string(s.completedCount), T = std::to_string(s.totalCount), S = std::to_string(s.skippedCount);
    // Stays empty when nothing was skipped, so it can be appended without a test. Only the
    // completed and cancelled lines use it.
    const std::string skipped = s.skippedCount >= 1 ? dot + S + " skipped" : "";
    switch (s.phase) {
    case FilesOperationPhase::preparing: return "Preparing " + filesKindWord(s.kind, false) + "\u2026";
    case FilesOperationPhase::transferring: {
        // Indexed by the numeric value of the kind, so the order must match FilesOperationKind,
        // and a new kind needs a verb here.
        static const char* verbs[] = { "Copying", "Moving", "Renaming", "Undoing" };
        return std::string(verbs[int(s.kind)]) + " " + D + " of " + T + " items";
    }
    case FilesOperationPhase::waitingForConflict: return "Waiting for a choice" + dot + D + " of " + T + " completed";
    case FilesOperationPhase::cancelling: return "Cancelling\u2026" + dot + D + " completed";
    // The singular is for exactly one: 0 gives "0 items completed", 1 gives "1 item completed".
    case FilesOperationPhase::completed: return D + (s.completedCount == 1 ? " item" : " items") + " completed" + skipped;
    case FilesOperationPhase::cancelled: return "Cancelled" + dot + D + " completed" + skipped;
    case FilesOperationPhase::failed: return filesKindWord(s.kind, true) + " failed" + dot + D + " completed";
    }
    // Reached only by a phase value that has no case above.
    return {};
}

// Prefers the most specific text: the detail, then the name of the current item, then the plain
// count.
std::string FilesActivityView::operationTooltip(const FilesOperationSnapshot& s) {
    if (s.detail) return *s.detail;
    if (s.currentName) return *s.currentName;
    return std::to_string(s.completedCount) + " of " + std::to_string(s.totalCount) + " items completed";
}

// Builds the text first and then one of three button groups: a choice for a pending conflict,
// follow-up actions for a finished operation, or Cancel for a running one. The groups exclude each
// other, and the conflict is tested first whatever the phase.
ui::View FilesActivityView::operationStatusRow(const ui::Environment& env, const FilesOperationSnapshot& snapshot) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool finished = isFinished(snapshot.phase);
    const std::string line = operationStatusLine(snapshot);
    ui::Views row;
    if (!finished) row.push_back(miniProgress(snapshot.fractionCompleted));
    row.push_back(ui::Text(line).font(ui::Font::system(11 * f, ui::Weight::medium)));
    if (!finished && snapshot.currentName)
        row.push_back(ui::Text(*snapshot.currentName).foregroundStyle(ui::secondary).truncation(ui::Truncation::middle));
    // The buttons capture the coordinator as a bare pointer, which doesn't keep it alive, so it
    // must outlive them. The session and store are captured as copies of the view's own handles.
    auto* coordinator = operations;
    const auto owner = session;
    const auto shown = store;
    if (coordinator && coordinator->conflict->has_value()) {
        // Copied by value, so the popover keeps a whole conflict to show even after the
        // coordinator clears its own.
        const FilesConflict conflict = *coordinator->conflict.get();
        row.push_back(filesMiniButton("Choose\u2026", [owner] {
                          // Sets the flag rather than toggling it. A new conflict opens the
                          // popover through the session's observer, and this button brings it back
                          // after the user has closed it.
                          owner->showsConflict = true;
                          owner->updateIslandHold();
                      })
                          .popover(heldFlag(session, &FilesActivitySession::showsConflict), ui::ArrowEdge::bottom,
                                   FilesConflictView { conflict, coordinator }));
    } else if (finished) {
        // An operation that ended without any results has nothing to list, so it gets no Details
        // button.
        if (!snapshot.results.empty())
            row.push_back(filesMiniButton("Details", [owner] {
                              // Toggles, so a second press closes the popover again.
                              owner->showsResults = !owner->showsResults.get();
                              owner->updateIslandHold();
                          })
                              .popover(heldFlag(session, &FilesActivitySession::showsResults), ui::ArrowEdge::bottom,
                                       FilesOperationDetails { snapshot }));
        // Finishing is not enough for Undo: the coordinator must also report that it can undo. The
        // store goes along with the request.
        if (coordinator && coordinator->canUndo.get())
            row.push_back(filesMiniButton("Undo", [coordinator, shown] { coordinator->undoLast(shown); }));
        if (snapshot.destinationURL) {
            // The path is copied out of the snapshot because the button may be pressed after the
            // snapshot has gone.
            const auto destination = *snapshot.destinationURL;
            const auto self = actions();
            row.push_back(filesMiniButton("Reveal", [self, destination] { self.reveal(destination); }));
        }
        row.push_back(plainSymbolButton("xmark", "Dismiss operation status", [coordinator] {
            if (coordinator) coordinator->dismissOperation();
        }));
    } else {
        // While cancelling, the button stays in place with a new title but is disabled, so a
        // second cancel can't be sent from here.
        const bool cancelling = snapshot.phase == FilesOperationPhase::cancelling;
        row.push_back(filesMiniButton(cancelling ? "Cancelling\u2026" : "Cancel", [coordinator] {
            if (coordinator) coordinator->cancel();
        }, !cancelling));
    }
    (void)f;
    // The status line is also given as the accessibility value, while the tooltip carries the
    // detail or the current name, which the line leaves out.
    return ui::View(FilesStatusCapsule { ui::HStack(ui::VerticalAlignment::center, 8 * f, std::move(row)) })
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("File operation")
        .accessibilityValue(line)
        .help(operationTooltip(snapshot));
}

// Adds up to three rows in a fixed order: error, operation, transient status. With nothing to
// report the list is empty.
std::vector<ui::View> FilesActivityView::statusRows(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    std::vector<ui::View> rows;
    // The actions are a separate value captured by copy, so the buttons don't refer back to this
    // view.
    const auto self = actions();
    // The message is limited to two lines in the row, so its full text is repeated in the tooltip.
    if (const auto error = currentErrorText())
        rows.push_back(ui::View(FilesStatusCapsule { ui::HStack(8 * f, { ui::Image::system("exclamationmark.circle").foregroundStyle(ui::secondary),
                                                                ui::Text(*error).lineLimit(2),
                                                                plainSymbolButton("xmark", "Dismiss file error", [self] { self.dismissErrors(); }) }) })
                           .help(*error));
    if (operations && operations->operation->has_value()) rows.push_back(operationStatusRow(env, *operations->operation.get()));
    if (const auto status = currentTransientStatus()) {
        ui::Views content;
        // Drop and preparing show the text they carry; the other two have fixed wording and a
        // button of their own.
        switch (status->kind) {
        case FilesTransientStatus::Case::drop: content.push_back(ui::Text(status->text).foregroundStyle(ui::secondary)); break;
        case FilesTransientStatus::Case::preparing:
            // Preparation has no measured fraction, so the indicator is asked for without one.
            content.push_back(miniProgress(std::nullopt));
            content.push_back(ui::Text(status->text).foregroundStyle(ui::secondary));
            break;
        case FilesTransientStatus::Case::rearranging:
            content.push_back(ui::Text("Drag to rearrange the tray").foregroundStyle(ui::secondary));
            content.push_back(filesMiniButton("Done", [self] { self.finishArranging(); }));
            break;
        case FilesTransientStatus::Case::removed:
            content.push_back(ui::Text("Removed from tray").foregroundStyle(ui::secondary));
            // Disabled while the coordinator is busy. Without a coordinator the condition comes
            // out true and the button stays enabled.
            content.push_back(filesMiniButton("Undo", [self] { self.undoRemoval(); }, !(operations && operations->isBusy()))
                                  .accessibilityLabel("Undo removal"));
            break;
        }
        rows.push_back(FilesStatusCapsule { ui::HStack(8 * f, std::move(content)) });
    }
    return rows;
}

// Animates only when one of the keys in the tuple changes. The operation enters by its id alone,
// so going from 2 to 3 completed items does not trigger it, but a new operation does.
ui::View FilesActivityView::statusStack(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const auto status = currentTransientStatus();
    std::optional<Uuid> operationID;
    if (operations && operations->operation->has_value()) operationID = operations->operation.get()->id;
    // Stands for no status, so a row appearing or leaving changes the key.
    const int statusKey = status ? int(status->kind) : -1;
    // The kind alone would miss one drop message replacing another, so the text is a key as well.
    const std::string statusText = status ? status->text : std::string();
    // The stack is capped at 520 scaled points and then placed in a frame that takes the full
    // width.
    return ui::VStack(ui::HorizontalAlignment::center, 6 * f, statusRows(env))
        .frame(ui::maxWidth(520 * f))
        .frame(ui::maxWidth(ui::infinity))
        .padding(ui::Edge::bottom, -4 * f)
        .animation(reduceMotion ? std::nullopt : std::optional<ui::Animation>(filesAnimation()),
                   std::tuple { currentErrorText(), operationID, statusKey, statusText });
}

// Counts every phase except the two listed, so an unfamiliar phase counts as needing review.
// Records in the phases "completed", "copying" and "undoOutputRetained" give 1.
int FilesActivityView::recordsNeedingReview(const std::vector<FilesRecoveryRecord>& records) {
    return int(std::count_if(records.begin(), records.end(),
                             [](const FilesRecoveryRecord& r) { return r.phase != "completed" && r.phase != "undoOutputRetained"; }));
}

// Records that need review take over the text: 2 of 5 gives "2 file operations need review". If
// none do, the total is shown, as in "3 retained file operation records".
std::string FilesActivityView::recordsSummary(const std::vector<FilesRecoveryRecord>& records) {
    const int n = recordsNeedingReview(records);
    if (n >= 1) return std::to_string(n) + " file " + (n == 1 ? "operation needs" : "operations need") + " review";
    const std::size_t m = records.size();
    return std::to_string(m) + " retained file operation " + (m == 1 ? "record" : "records");
}

int FilesActivityView::recordsNeedingReview() const { return operations ? recordsNeedingReview(operations->interruptedOperations.get()) : 0; }
// Without a coordinator an empty list is summarised, which gives a count of 0 rather than a null
// access.
std::string FilesActivityView::recordsSummary() const { return recordsSummary(operations ? operations->interruptedOperations.get() : std::vector<FilesRecoveryRecord> {}); }

// Phases are matched by their exact text, so a changed spelling falls through to the last line.
// That fallback agrees with recordsNeedingReview, which also counts unlisted phases.
std::string FilesActivityView::recoveryPhaseTitle(const FilesRecoveryRecord& r) {
    const std::string K = filesKindWord(r.kind, true);
    const std::string& p = r.phase;
    // The backup is mentioned only when the record holds a path for one.
    if (p == "completed") return K + " completed" + (r.backupURL ? dot + "backup retained" : "");
    if (p == "undoOutputRetained") return "Undo output retained";
    if (p == "sourceRemains") return "Copied" + dot + "source remains";
    if (p == "sourceNeedsRecovery") return "Original needs recovery" + dot + "complete output retained";
    if (p == "committedNeedsReview") return "Output committed" + dot + "review needed";
    if (p == "prepared") return "Interrupted before transfer";
    if (p == "creatingStagingContainer" || p == "copying") return "Interrupted while copying";
    if (p == "stagingSource" || p == "stagingVerifiedSource") return "Interrupted while staging the source";
    if (p == "backingUpDestination") return "Interrupted while retaining a backup";
    if (p == "committing") return "Interrupted while committing the output";
    // Not the same as "completed": the output is in place but the operation didn't reach its end,
    // so these phases still count as needing review.
    if (p == "committed" || p == "destinationCommittedSourceRemains") return "Output committed" + dot + "final checks incomplete";
    if (p == "removingVerifiedSource") return "Interrupted while removing the staged source";
    if (p == "retainingCopiedOutput") return "Interrupted while retaining the Undo output";
    return K + " needs review";
}

ui::View FilesActivityView::recordsButton(const ui::Environment& env) const {
    // Without records there is nothing to open, and without a session there is no flag to drive
    // the popover, so an empty view is returned.
    if (!operations || operations->interruptedOperations->empty() || !session) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto owner = session;
    const auto self = actions();
    // Uses the same count as the summary, so the triangle appears exactly when the text speaks of
    // review.
    const std::string symbol = recordsNeedingReview() > 0 ? "exclamationmark.triangle" : "archivebox";
    // Toggles the popover. The panel receives the reveal and dismiss actions as callbacks, and its
    // Dismiss buttons are enabled only if the coordinator isn't busy when this view is built.
    return ui::View(ui::Button(ui::HStack(4 * f, { ui::Image::system(symbol), ui::Text(recordsSummary()) }), [owner] {
               owner->showsRecovery = !owner->showsRecovery.get();
               owner->updateIslandHold();
           }))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .font(ui::Font::system(11 * f))
        .popover(heldFlag(session, &FilesActivitySession::showsRecovery), ui::ArrowEdge::bottom,
                 FilesRecordsPanel { operations->interruptedOperations.get(), [self](const std::filesystem::path& url) { self.reveal(url); },
                                     [self](const FilesRecoveryRecord& record) { self.dismissRecord(record); }, !operations->isBusy() });
}

// The heading reuses the operation's status line, followed by one block for each result. The size
// is fixed, so a long list scrolls instead of growing the popover.
ui::View FilesOperationDetails::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views rows { ui::Text(FilesActivityView::operationStatusLine(snapshot)).font(ui::Font::system(13 * f, ui::Weight::bold)) };
    for (const auto& result : snapshot.results) {
        // Indexed by the numeric value of the outcome, so the order must match that enum.
        static const char* outcomes[] = { "Completed", "Skipped", "Failed" };
        ui::Views item { ui::Text(result.sourceURL.filename().string() + dot + outcomes[int(result.outcome)])
                             .font(ui::Font::system(12 * f, ui::Weight::medium)) };
        // The message is a second line under the name and is left out when the result has none.
        if (result.message) item.push_back(ui::Text(*result.message).font(ui::Font::system(11 * f)).foregroundStyle(ui::secondary));
        rows.push_back(ui::VStack(ui::HorizontalAlignment::leading, 2 * f, std::move(item)));
    }
    return ui::View(ui::ScrollView { .axes = ui::ScrollAxes::vertical,
                                     .content = ui::VStack(ui::HorizontalAlignment::leading, 9 * f, std::move(rows))
                                                    .padding(14 * f)
                                                    .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
                                     .showsIndicators = true })
        .frame(ui::size(360 * f, 230 * f));
}

std::vector<std::pair<std::string, std::filesystem::path>> filesRecordedLocations(const FilesRecoveryRecord& r) {
    std::vector<std::pair<std::string, std::filesystem::path>> out;
    // Points at the record's own optionals to avoid copying paths that may be empty. The order
    // here is the order on screen.
    const std::pair<const char*, const std::optional<std::filesystem::path>*> all[] = {
        { "Source", &r.sourceURL },           { "Output", &r.destinationURL },          { "Backup", &r.backupURL },
        { "Staged source", &r.sourceStagingURL }, { "Temporary output", &r.temporaryURL }, { "Staging folder", &r.stagingContainerURL },
    };
    // The first dereference reaches the optional, the second its path. A record with just a source
    // and an output gives two pairs, "Source" and "Output".
    for (const auto& [label, url] : all)
        if (*url) out.emplace_back(label, **url);
    return out;
}

ui::View FilesRecordRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto secondaryText = [f](const std::string& text, double size) {
        return ui::Text(text).font(ui::Font::system(size * f)).foregroundStyle(ui::secondary);
    };
    // Named after the source file if known, otherwise the output, otherwise the kind of operation,
    // so the line is never left out.
    std::string subject = record.sourceURL ? record.sourceURL->filename().string()
                        : record.destinationURL ? record.destinationURL->filename().string()
                                                : filesKindWord(record.kind, true);
    ui::Views rows { ui::Text(FilesActivityView::recoveryPhaseTitle(record)).font(ui::Font::system(12 * f, ui::Weight::medium)),
                     secondaryText(subject, 11).lineLimit(1).truncation(ui::Truncation::middle) };
    // Each button holds its own copy of the callback and tests it before calling, since a row may
    // be made without one.
    const auto doReveal = reveal;
    // Needs both the phase and a recorded output; without a path there would be nothing to reveal.
    if (record.phase == "sourceNeedsRecovery" && record.destinationURL) {
        const auto output = *record.destinationURL;
        rows.push_back(secondaryText("The output is complete. Keep it while recovering the original.", 11));
        rows.push_back(ui::View(ui::Button("Reveal Complete Output", [doReveal, output] { if (doReveal) doReveal(output); }))
                           .environment<ui::ControlSizeKey>(ui::ControlSize::small));
    }
    ui::Views locations;
    if (record.message) locations.push_back(ui::View(ui::SelectableText { *record.message }).foregroundStyle(ui::secondary));
    for (const auto& [label, url] : filesRecordedLocations(record)) {
        // Lowercased to sit inside a sentence: "Temporary output" becomes "Show temporary output
        // in the file manager".
        std::string lower = label;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // The list being looped over is a temporary that is gone before the button can be pressed,
        // so the button needs its own copy of the path.
        const auto where = url;
        locations.push_back(ui::HStack(ui::VerticalAlignment::top, 8 * f,
                                       { ui::VStack(ui::HorizontalAlignment::leading, 2 * f,
                                                    { ui::Text(label).font(ui::Font::system(11 * f, ui::Weight::medium)),
                                                      ui::View(ui::SelectableText { url.string() })
                                                          .font(ui::Font::system(10 * f))
                                                          .foregroundStyle(ui::secondary)
                                                          .lineLimit(std::nullopt)
                                                          .fixedSize(false, true) })
                                             .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
                                         filesMiniButton("Reveal", [doReveal, where] { if (doReveal) doReveal(where); })
                                             .accessibilityLabel("Show " + lower + " in the file manager") }));
    }
    rows.push_back(ui::View(ui::DisclosureGroup { "Recorded locations",
                                                  ui::VStack(ui::HorizontalAlignment::leading, 8 * f, std::move(locations)).padding(ui::Edge::top, 5 * f) })
                       .font(ui::Font::system(11 * f)));
    // A record in the unreadable phase gets no Dismiss button, and neither does a row without a
    // callback. When canDismiss is false, the button is shown but disabled.
    if (dismiss && record.phase != filesUnreadableRecordPhase) {
        const auto doDismiss = dismiss;
        // Copied so that the button passes on the whole record even after this row is gone.
        const auto shown = record;
        rows.push_back(filesMiniButton("Dismiss", [doDismiss, shown] { doDismiss(shown); }, canDismiss)
                           .accessibilityLabel("Dismiss this record"));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 6 * f, std::move(rows));
}

ui::View FilesRecordsPanel::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views rows { ui::Text("File Operation Records").font(ui::Font::system(13 * f, ui::Weight::bold)) };
    for (const auto& record : records) {
        // The id ties a row to its record rather than to its position, so removing one record does
        // not give its row's identity to the next.
        rows.push_back(ui::View(FilesRecordRow { record, reveal, dismiss, canDismiss }).id(record.id.uuidString()));
        // Drawn after the last record too, which sets the list apart from the closing note.
        rows.push_back(ui::View(ui::Rectangle().fill(ui::ShapeStyle(ui::Color::gray(0.5, 0.35)))).frame(ui::height(1)));
    }
    rows.push_back(ui::Text("Completed operations can retain backups. Work that needs review is never resumed automatically.")
                       .font(ui::Font::system(11 * f))
                       .foregroundStyle(ui::secondary)
                       .fixedSize(false, true));
    // A fixed, scaled size with scrolling, so the number of records doesn't change the size of the
    // popover.
    return ui::View(ui::ScrollView { .axes = ui::ScrollAxes::vertical,
                                     .content = ui::VStack(ui::HorizontalAlignment::leading, 12 * f, std::move(rows))
                                                    .padding(16 * f)
                                                    .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
                                     .showsIndicators = true })
        .frame(ui::size(400 * f, 300 * f));
}

}
