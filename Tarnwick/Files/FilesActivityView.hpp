#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Task.hpp"
#include "UI/Animation.hpp"
#include "UI/ScrollView.hpp"
#include "UI/State.hpp"
#include "UI/Transition.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class FileOperationCoordinator;
class FilesActivitySession;
class FilesTrayStore;
struct FilesTrayEntry;
struct FilesOperationSnapshot;
struct FilesRecoveryRecord;
struct FilesTransientStatus;

// What the last scroll geometry says about the pane's edges, in unscaled points.
struct FilesScrollEdges {
    bool hasAbove { false };
    bool hasBelow { false };
    bool reachesForMore { false };
    double contentHeight { 214 };
    bool operator==(const FilesScrollEdges&) const = default;
};

// What the pane's geometry depends on; the fades wait until it has stayed the same a while.
struct FilesGeometryContext {
    std::optional<std::filesystem::path> folder;
    std::size_t entryCount { 0 };
    bool isExpanded { false };
    double contentHeight { 214 };
    double scale { 1 };
    bool reduceMotion { false };
    bool operator==(const FilesGeometryContext&) const = default;
};

enum class FilesContentPhase { loading, emptyTray, emptyFolder, noMatches, cards };

// The Files pane over the open island, on one session, tray store and operation coordinator: notice rows, the
// phase placeholders or the three-column gallery in a scroll view that reports its edges so the island can
// grow, the edge fades, the drop highlight and the invisible anchor behind it all.
struct FilesActivityView {
    static constexpr double settleDelay = 0.34;
    static constexpr int columns = 3;

    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    FileOperationCoordinator* operations { nullptr };
    std::function<void()> onDismiss;

    ui::State<FilesScrollEdges> scrollEdges {};
    ui::State<bool> isScrolling { false };
    // The id of the topmost tile, following the scrolling. Nothing drawn reads it, so it is written quietly:
    // a scroll past a row lays nothing out again.
    struct ScrollTarget {
        std::optional<std::string> id;
    };
    ui::State<std::shared_ptr<ScrollTarget>> visibleScrollTarget { std::make_shared<ScrollTarget>() };
    ui::State<std::optional<FilesGeometryContext>> settledGeometryContext {};
    // Where the scroll view stands and how tall it is, unscaled: which gallery rows are built.
    ui::State<double> scrollTop { 0 };
    ui::State<double> viewportHeight { 0 };

    // The edges a scroll geometry shows at layout factor `s`.
    static FilesScrollEdges measureScrollEdges(const ui::ScrollGeometry& geometry, double s);
    // A hairline of 1.5 points snapped to whole device pixels away from the design factor.
    static double hairline(double s, double displayScale);
    // Stores the context 0.34 s after it was made (at once under Reduce Motion), unless cancelled first.
    static Task<> settleGeometry(FilesGeometryContext context, ui::Binding<std::optional<FilesGeometryContext>> settled);
    // For tests of laziness: how many tiles the gallery built the last time it was evaluated.
    static std::size_t& lastBuiltTileCount();

    FilesGeometryContext geometryContext(const ui::Environment& env) const;
    FilesContentPhase contentPhase() const;
    FilesScrollEdges settledScrollEdges(const ui::Environment& env) const;
    void applyScrollEdges(const FilesScrollEdges& edges) const;
    void scrollPhaseChanged(ui::ScrollPhase phase, bool reduceMotion) const;
    void settleScroll() const;
    void folderChanged(bool reduceMotion) const;
    void refreshContent() const;
    // Lists the shown folder again, or re-reads the pinned entries.
    static void refresh(const std::shared_ptr<FilesTrayStore>& store);
    // The label of the loading phase.
    std::string loadingLabel() const;

    // The status stack: the error shown, the operation and the transient line, and what their buttons do.
    std::optional<std::string> currentErrorText() const;
    std::optional<FilesTransientStatus> currentTransientStatus() const;
    // What the status buttons act on. Their handlers capture this, never the view: a copy of the view made
    // while the tree is built (as a button holding it is copied) takes state slots of the view being built.
    struct Actions {
        std::shared_ptr<FilesActivitySession> session;
        std::shared_ptr<FilesTrayStore> store;
        FileOperationCoordinator* operations { nullptr };
        void dismissErrors() const;
        void undoRemoval() const;
        void finishArranging() const;
        void reveal(const std::filesystem::path& url) const;
        void dismissRecord(const FilesRecoveryRecord& record) const;
    };
    Actions actions() const { return { session, store, operations }; }
    ui::View statusStack(const ui::Environment& env) const;
    std::vector<ui::View> statusRows(const ui::Environment& env) const;
    ui::View operationStatusRow(const ui::Environment& env, const FilesOperationSnapshot& snapshot) const;
    static std::string operationStatusLine(const FilesOperationSnapshot& snapshot);
    static std::string operationTooltip(const FilesOperationSnapshot& snapshot);
    // The interrupted operation records the coordinator keeps.
    int recordsNeedingReview() const;
    std::string recordsSummary() const;
    static int recordsNeedingReview(const std::vector<FilesRecoveryRecord>& records);
    static std::string recordsSummary(const std::vector<FilesRecoveryRecord>& records);
    static std::string recoveryPhaseTitle(const FilesRecoveryRecord& record);
    ui::View recordsButton(const ui::Environment& env) const;

    // The same session, store and coordinator: the body is evaluated again only when one of them announces a
    // change or the pane's own state changes, not on every update of the island (a scroll step among them).
    // The dismissal is the host's and the same for the pane's whole life, so only its presence counts.
    bool operator==(const FilesActivityView& o) const {
        return session == o.session && store == o.store && operations == o.operations && bool(onDismiss) == bool(o.onDismiss);
    }

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View contentColumn(const ui::Environment& env, const std::vector<FilesTrayEntry>& visible) const;
    ui::View phaseContent(const ui::Environment& env, FilesContentPhase phase, const std::vector<FilesTrayEntry>& visible) const;
    ui::View gallery(const ui::Environment& env, const std::vector<FilesTrayEntry>& visible) const;
    FilesGeometryContext geometryContext(const ui::Environment& env, std::size_t visibleCount) const;
    FilesContentPhase contentPhase(bool anyVisible) const;
    FilesScrollEdges settledScrollEdges(const FilesGeometryContext& context) const;
    ui::View edgeMask(const ui::Environment& env, const FilesScrollEdges& settled) const;
};

// The pane fades in and out, quicker under Reduce Motion.
ui::AnyTransition filesActivityTransition(bool reduceMotion);

// The Files views' shared quick animation: ease-out over 0.16 s, made once.
const ui::Animation& filesQuickAnimation();
// The pane's one shared motion: ease-out over 0.16 s for hover, selection, dimming and the status stack.
const ui::Animation& filesAnimation();
// The curve the pane settles with when its height or its entries change.
const ui::Animation& filesSettleAnimation();

}
