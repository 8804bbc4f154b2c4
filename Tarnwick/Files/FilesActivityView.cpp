/*
 * Builds a scrolling pane of file tiles and feeds what scrolling measures back into the state that
 * decides what is built next. body picks the entries, contentColumn and phaseContent turn them
 * into a tile grid or a placeholder, and the scroll callbacks record edges, a banded offset and
 * the viewport height, which gallery and edgeMask read on a later evaluation. The session carries
 * the fitted content height and the expanded flag; both feed the geometry context, and the top and
 * lower fades follow measured edges only once settleGeometry has recorded that context as settled.
 * Fitting the height waits for scrolling to go idle, and a folder change resets the measurements
 * before the next fit.
 */
#include "Tarnwick/Files/FilesActivityView.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Task.hpp"
#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesDropDelegate.hpp"
#include "Tarnwick/Files/FilesGalleryItem.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesStatusViews.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/KeyedIdentity.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Unscaled, like the row arithmetic that uses it; the scale factor comes in only when a height is
// handed to a frame.
constexpr double galleryRowSpacing = 10;
// Lies above the grid and so is not part of GalleryRows. Code comparing row positions with the
// scroll offset has to add it.
constexpr double galleryTopPadding = 2;
// How far beyond the visible rows the gallery builds tiles, in viewports.
constexpr double prebuiltViewports = 1;
// Scroll positions are noted in bands, so a scroll re-evaluates the pane a few times a screen, not every frame.
constexpr double scrollBand = 120;

}

// Records a geometry context as settled after a delay, or at once under reduced motion. A run that
// is cancelled, or whose sleep is cut short, leaves the binding untouched, so a context replaced
// during the delay is not recorded.
Task<> FilesActivityView::settleGeometry(FilesGeometryContext context, ui::Binding<std::optional<FilesGeometryContext>> settled) {
    if (!context.reduceMotion) {
        const bool slept = co_await sleep(FilesActivityView::settleDelay);
        if (!slept || currentTaskIsCancelled()) co_return;
    } else if (currentTaskIsCancelled()) {
        co_return;
    }
    // An equal value is not written again, so a repeated run for the same context causes no state
    // change.
    if (settled.get() != context) settled.set(context);
}

namespace {

// Row tops and heights of the gallery (unscaled, from the grid's own top), from the entries alone.
struct GalleryRows {
    // Parallel vectors: index r is the same row in both. total is the bottom of the last row, and
    // stays 0 when there are no entries.
    std::vector<double> tops, heights;
    double total { 0 };
    // Each row is as tall as its tallest tile. Two rows whose tallest tiles are 100 and 80 get
    // tops 0 and 110, heights 100 and 80, and a total of 190.
    explicit GalleryRows(const std::vector<FilesTrayEntry>& visible) {
        for (std::size_t i = 0; i < visible.size(); i += FilesActivityView::columns) {
            double h = 0;
            // The last row may be short, so the end of the row is capped at the number of entries.
            for (std::size_t k = i; k < std::min(visible.size(), i + FilesActivityView::columns); ++k)
                h = std::max(h, FilesGalleryItem::tileHeight(visible[k]));
            // Spacing goes between rows only: the first row starts at 0 and total never includes a
            // gap after the last row.
            tops.push_back(total + (tops.empty() ? 0 : galleryRowSpacing));
            total = tops.back() + h;
            heights.push_back(h);
        }
    }
};

ui::View placeholderSymbol(const std::string& name, double size, double f) {
    return ui::Image::system(name).font(ui::Font::system(size * f, ui::Weight::light)).foregroundStyle(ui::secondary);
}
ui::View placeholderTitle(const std::string& title, double f) {
    return ui::Text(title).font(ui::Font::system(15 * f, ui::Weight::medium));
}
ui::View placeholderDetail(const std::string& detail, double f) {
    return ui::Text(detail).font(ui::Font::system(12 * f)).foregroundStyle(ui::secondary).multilineTextAlignment(ui::TextAlignment::center);
}
ui::View smallButton(const std::string& title, std::function<void()> action) {
    return ui::View(ui::Button(title, std::move(action))).environment<ui::ControlSizeKey>(ui::ControlSize::small);
}

}

// One counter shared by every instance. gallery overwrites it on each run, so it holds the count
// of the latest gallery build and keeps that value while a placeholder is shown.
std::size_t& FilesActivityView::lastBuiltTileCount() {
    static std::size_t count = 0;
    return count;
}

// Turns raw scroll geometry into unscaled edge flags by dividing by the scale factor. With scale
// 1, content 900 and container 400, the range is 500; 0.8 of it is 400, clamped to 102, so an
// offset of 102 already asks for more files. Content of 450 gives a range of 50 and a threshold of
// 40.
FilesScrollEdges FilesActivityView::measureScrollEdges(const ui::ScrollGeometry& g, double s) {
    // The view layer's offsets start at 0 with the insets inside the content size.
    const auto scaled = [s](double v) { return s == 1 ? v : v / s; };
    const double top = scaled(g.contentOffset.y);
    const double overflow = g.contentSize.height - g.containerSize.height;
    // Content shorter than its container counts as having no scroll range instead of a negative
    // one.
    const double maxOffset = overflow >= 0 ? scaled(overflow) : 0;
    // The lower bound means a range under 24 is not enough to reach the threshold by ordinary
    // scrolling; the upper bound keeps long lists from needing a long scroll.
    const double threshold = std::clamp(0.8 * maxOffset, 24.0, 102.0);
    FilesScrollEdges edges;
    // One unit of slack here and in the next two tests keeps fractional offsets at either end from
    // counting as hidden content.
    edges.hasAbove = top > 1;
    edges.hasBelow = top < maxOffset - 1;
    edges.reachesForMore = maxOffset > 1 && top >= threshold;
    // Rounded up, so the fitted height is not less than the content, and changes within the same
    // whole unit leave the edges equal.
    edges.contentHeight = std::ceil(scaled(g.contentSize.height));
    return edges;
}

double FilesActivityView::hairline(double s, double displayScale) {
    if (s == 1) return 1.5;
    // A zero or negative display scale is taken as 1, which also keeps the division below defined.
    const double d = displayScale > 0 ? displayScale : 1;
    return std::max(1.0, roundHalfAwayFromZero(1.5 * s * d)) / d;
}

// Counts the visible entries itself. body already has the count and calls the other overload,
// which spares a second pass over the filter.
FilesGeometryContext FilesActivityView::geometryContext(const ui::Environment& env) const {
    return geometryContext(env, session && store ? session->visibleEntryCount(*store) : 0);
}

// Collects the values that can change the pane's layout into one comparable key. A difference in a
// compared field makes the settled edges fall back to defaults until the new key has settled, so a
// field added here also restarts that wait. Without a store or session the matching fields keep
// their defaults.
FilesGeometryContext FilesActivityView::geometryContext(const ui::Environment& env, std::size_t visibleCount) const {
    FilesGeometryContext c;
    if (store) c.folder = store->displayedFolder();
    c.entryCount = visibleCount;
    if (session) {
        c.isExpanded = session->isScrolledForMoreFiles.get();
        c.contentHeight = session->fittedContentHeight.get();
    }
    c.scale = env.get<IslandLayoutScaleKey>().factor;
    c.reduceMotion = env.get<ui::ReduceMotionKey>();
    return c;
}

FilesContentPhase FilesActivityView::contentPhase() const {
    return contentPhase(session && store && session->visibleEntryCount(*store) > 0);
}

// The order of the tests decides the result. Visible entries win even while a load runs, so a
// refresh does not replace the tiles with a spinner. Twelve entries with a filter matching none
// give noMatches, also during a load; loading and the empty phases need an empty source list.
FilesContentPhase FilesActivityView::contentPhase(bool anyVisible) const {
    if (!session || !store) return FilesContentPhase::emptyTray;
    if (anyVisible) return FilesContentPhase::cards;
    if (!FilesActivitySession::sourceEntries(*store).empty()) return FilesContentPhase::noMatches;
    if (store->isLoading.get() || store->isBrowsing.get()) return FilesContentPhase::loading;
    if (store->isShowingFolder()) return FilesContentPhase::emptyFolder;
    return FilesContentPhase::emptyTray;
}

FilesScrollEdges FilesActivityView::settledScrollEdges(const ui::Environment& env) const {
    return settledScrollEdges(geometryContext(env));
}

// Before anything has settled the stored optional is empty and equals no context, so the default
// edges are returned then too.
FilesScrollEdges FilesActivityView::settledScrollEdges(const FilesGeometryContext& context) const {
    return settledGeometryContext.get() == std::optional<FilesGeometryContext>(context) ? scrollEdges.get() : FilesScrollEdges {};
}

// While a scroll is under way only the edges are stored. Fitting the height then would resize the
// pane under the gesture, so that step is left to settleScroll.
void FilesActivityView::applyScrollEdges(const FilesScrollEdges& edges) const {
    scrollEdges.set(edges);
    if (!isScrolling.get() && session) session->fitContentHeight(edges.contentHeight);
}

// Every phase but idle counts as scrolling. Reaching idle clears the flag first and then settles,
// with no animation under reduced motion.
void FilesActivityView::scrollPhaseChanged(ui::ScrollPhase phase, bool reduceMotion) const {
    const bool scrolling = phase != ui::ScrollPhase::idle;
    if (isScrolling.get() != scrolling) isScrolling.set(scrolling);
    if (scrolling) return;
    ui::withAnimation(reduceMotion ? std::nullopt : std::optional<ui::Animation>(filesSettleAnimation()), [&] { settleScroll(); });
}

// Works from the last edges recorded during the scroll. The expanded flag is only ever raised
// here, so scrolling back up does not collapse the pane.
void FilesActivityView::settleScroll() const {
    if (!session) return;
    const auto edges = scrollEdges.get();
    session->fitContentHeight(edges.contentHeight);
    if (edges.reachesForMore && !session->isScrolledForMoreFiles.get()) session->isScrolledForMoreFiles = true;
}

// Drops what belonged to the previous folder: filter, arranging mode, edges and scroll position.
// The old measurements go before the content fit is reset, so that the reset does not run beside
// edges of a list no longer shown.
void FilesActivityView::folderChanged(bool reduceMotion) const {
    if (!session) return;
    session->clearFilter(store.get());
    session->isArrangingTray = false;
    session->updateIslandHold();
    scrollEdges.set({});
    // Changed through the held pointer, not with set, so the state value itself is not replaced.
    visibleScrollTarget.get()->id = std::nullopt;
    // gallery picks its rows from this offset; a value left from a long folder could lie past the
    // end of a short one.
    scrollTop.set(0);
    session->requestScroll(std::nullopt, false);
    const auto s = session;
    ui::withAnimation(reduceMotion ? std::nullopt : std::optional<ui::Animation>(filesSettleAnimation()), [&] { s->resetContentFit(); });
}

void FilesActivityView::refreshContent() const { refresh(store); }

// Static and given the store directly, so button actions can refresh without holding a view. A
// null store is ignored. The returned task is dropped, so callers neither wait for the refresh nor
// learn its outcome here.
void FilesActivityView::refresh(const std::shared_ptr<FilesTrayStore>& s) {
    if (!s) return;
    // The store is a parameter, not a capture. Parameters are copied into the coroutine's frame,
    // whereas captures would live in the temporary lambda, which is gone once this statement ends,
    // while the coroutine may still be suspended.
    [](std::shared_ptr<FilesTrayStore> s) -> Task<> {
        if (s->isShowingFolder()) {
            auto listing = s->reloadFolderListing();
            co_await listing;
        } else {
            auto refreshing = s->refreshEntries();
            co_await refreshing;
        }
    }(s);
}

// Shows only the last path component: a folder ending in Notes/Drafts reads as Drafts.
std::string FilesActivityView::loadingLabel() const {
    const auto folder = store ? store->displayedFolder() : std::nullopt;
    if (!folder) return "Loading tray\u2026";
    return "Reading " + folder->filename().string() + "\u2026";
}

// Opaque parts of the mask keep the pane visible and clear parts hide it. At scale 1 a pane 400
// high splits into a 16 top fade, 370 solid, a 10 lower fade and a 4 strip at the bottom. The
// fades use the settled edges, but the last strip reads the live ones, so it reacts before the
// geometry has settled.
ui::View FilesActivityView::edgeMask(const ui::Environment& env, const FilesScrollEdges& settled) const {
    const double s = env.get<IslandLayoutScaleKey>().factor;
    const auto black = [](double opacity) { return ui::Color { platform::Color { 0, 0, 0, opacity } }; };
    const auto gradient = [&](double from, double to) {
        return ui::LinearGradient { ui::Gradient::colors({ black(from), black(to) }) };
    };
    return ui::VStack(0, { ui::View(ui::Rectangle().fill(ui::ShapeStyle(gradient(settled.hasAbove ? 0 : 1, 1)))).frame(ui::height(16 * s)),
                           ui::View(ui::Rectangle().fill(ui::ShapeStyle(black(1)))),
                           ui::View(ui::Rectangle().fill(ui::ShapeStyle(gradient(1, settled.hasBelow ? 0 : 1)))).frame(ui::height(10 * s)),
                           ui::View(ui::Rectangle().fill(ui::ShapeStyle(black(scrollEdges->hasBelow ? 0 : 1)))).frame(ui::height(4 * s)) });
}

// Builds tiles only for rows near the viewport and puts clear spacers in place of the others, so
// the content keeps its full height and the scroll offset stays valid. Needs a session and a
// store, which the cards phase guarantees.
ui::View FilesActivityView::gallery(const ui::Environment& env, const std::vector<FilesTrayEntry>& visible) const {
    const double s = env.get<IslandLayoutScaleKey>().factor;
    const GalleryRows rows(visible);
    // The rows around the visible ones, and the row of a requested target so the scroll can reach it.
    const double viewport = viewportHeight.get() > 0 ? viewportHeight.get() : 600;
    // The noted offset can trail the real one by almost a band, hence the extra band on both
    // sides. With offset 1200 and viewport 600 the built range runs from 480 to 2520.
    const double from = scrollTop.get() - prebuiltViewports * viewport - scrollBand;
    const double to = scrollTop.get() + (1 + prebuiltViewports) * viewport + scrollBand;
    std::optional<std::size_t> targetRow;
    if (const auto& target = session->scrollRequest->id)
        for (std::size_t i = 0; i < visible.size(); ++i)
            if (visible[i].id == *target) targetRow = i / columns;
    // A tile's width at its smallest; the empty cells of a short last row share it, so the stack shares that
    // row's width as it does a full one's.
    constexpr double minimumCellWidth = 10;
    ui::Views column;
    std::size_t built = 0;
    double pending = 0;  // unbuilt height above the next built row
    double end = 0;
    for (std::size_t r = 0; r < rows.tops.size(); ++r) {
        const double top = rows.tops[r], bottom = top + rows.heights[r];
        // An empty targetRow compares unequal to every r, so with no request all rows outside the
        // range are skipped. A target row is built however far away it is.
        if ((bottom < from || top > to) && targetRow != r) continue;
        // The distance from the last built row covers skipped rows and row spacing together. Rows
        // of height 100 and 80 built next to each other leave 110 - 100 = 10, which is why the
        // enclosing stack has no spacing of its own.
        if (top - end > 0) pending = top - end;
        if (pending > 0) column.push_back(ui::View(ui::Color::clear).frame(ui::height(pending * s)));
        pending = 0;
        ui::Views cells;
        for (std::size_t k = r * columns; k < (r + 1) * columns; ++k) {
            if (k >= visible.size()) {
                cells.push_back(ui::View(ui::Color::clear).frame(ui::minWidth(minimumCellWidth).maxWidth(ui::infinity).height(1)));
                continue;
            }
            const auto& entry = visible[k];
            ++built;
            const auto& cache = session->thumbnails();
            // Files dropped on a tile are pinned as on the pane; the tray's own tiles reorder in front of it.
            // A tile is known by its entry, not by its row and column, so one that moves (other rows built as
            // the gallery scrolls, entries added before it) keeps its state and its pointer view with its drag.
            cells.push_back(ui::keyedIdentity(
                ui::dropDestination(ui::View(FilesGalleryItem { entry, session, store, operations, cache, cache->observation(entry.id) })
                                        .frame(ui::minWidth(minimumCellWidth).maxWidth(ui::infinity), ui::Alignment::topLeading)
                                        .accessibilityIdentifier(entry.id.uuidString()),
                                    { ui::dropType::fileURL }, FilesDropDelegate { session, store, entry.id }.viewDelegate()),
                std::hash<Uuid> {}(entry.id) ^ 0x46696c657354696cull));
        }
        // The frame imposes the height that GalleryRows computed, so a row takes the same room
        // whether it is built or replaced by a spacer.
        column.push_back(ui::HStack(ui::VerticalAlignment::top, 10 * s, std::move(cells)).frame(ui::height(rows.heights[r] * s), ui::Alignment::top));
        end = bottom;
    }
    lastBuiltTileCount() = built;
    // Stands in for the rows below the last built one; if no row was built, it covers the whole
    // grid.
    if (rows.total - end > 0) column.push_back(ui::View(ui::Color::clear).frame(ui::height((rows.total - end) * s)));
    std::string hint = "Click to select. Super-click toggles multiple files; Shift-click selects a range. Type to filter "
                       "filenames. Space previews; Ctrl-O opens.";
    // Renaming is mentioned only for the tray, not while a folder is shown.
    if (!store->isShowingFolder()) hint += " Return renames.";
    return ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column))
        .padding(ui::Edge::top, galleryTopPadding * s)
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Collected files")
        .accessibilityHint(hint);
}

// The non-card phases share a minimum height of 196 before scaling, the same as the column around
// them, so switching between them does not shrink the pane below that.
ui::View FilesActivityView::phaseContent(const ui::Environment& env, FilesContentPhase phase,
                                         const std::vector<FilesTrayEntry>& visible) const {
    const double s = env.get<IslandLayoutScaleKey>().factor;
    const auto shownStore = store;
    const auto focusPane = [session = session] {
        if (session && session->hasNative()) session->native().focusAnchor();
    };
    switch (phase) {
    case FilesContentPhase::cards: return gallery(env, visible);
    case FilesContentPhase::loading:
        return ui::VStack(8 * s, { ui::View(ui::ProgressView {}).environment<ui::ControlSizeKey>(ui::ControlSize::small),
                                   ui::Text(loadingLabel()).font(ui::Font::system(12 * s)).foregroundStyle(ui::secondary) })
            .frame(ui::maxWidth(ui::infinity).minHeight(196 * s));
    case FilesContentPhase::emptyTray: {
        const auto& drop = session->dropMessage.get();
        // The button holds the session weakly, so a view kept around does not extend the session's
        // life; once the session is gone, a click does nothing.
        const auto weakSession = std::weak_ptr<FilesActivitySession>(session);
        const auto shown = store;
        // A pending drop message takes the place of the usual title.
        return ui::VStack(9 * s, { placeholderSymbol("tray.and.arrow.down", 30, s), placeholderTitle(drop ? *drop : "Drop files here", s),
                                   placeholderDetail("Files stay in their original locations.", s),
                                   smallButton("Add Files\u2026", [weakSession, shown] {
                                       if (auto owner = weakSession.lock()) owner->native().presentAddFiles(shown);
                                   }) })
            .frame(ui::maxWidth(ui::infinity).minHeight(196 * s));
    }
    case FilesContentPhase::emptyFolder: {
        const auto& error = store->browsingError.get();
        const auto& notice = store->browsingNotice.get();
        // An error outranks a notice when both are set, in the title and in the detail alike.
        const std::string title = error ? "Folder unavailable" : notice ? "Files couldn\u2019t be read" : "This folder is empty";
        const std::string detail = error ? *error : notice ? *notice : "New files will appear here automatically.";
        const auto shown = store;
        // With an empty browse path there is nowhere to go back to, so the button leads to the
        // pinned files instead.
        ui::View second = store->browsePath->empty()
            ? smallButton("Show Pinned", [shown] { shown->showSource(FilesSource::pinned()); })
            : smallButton("Go Back", [shown] { shown->navigateBack(); });
        return ui::VStack(9 * s, { placeholderSymbol(error ? "folder.badge.questionmark" : "folder", 30, s), placeholderTitle(title, s),
                                   placeholderDetail(detail, s),
                                   ui::HStack({ smallButton("Refresh", [shownStore] { refresh(shownStore); }), std::move(second) }) })
            .padding(ui::Edge::horizontal, 16 * s)
            .frame(ui::maxWidth(ui::infinity).minHeight(196 * s));
    }
    case FilesContentPhase::noMatches: {
        const auto owner = session;
        const auto shown = store;
        return ui::VStack(9 * s, { placeholderSymbol("magnifyingglass", 26, s), placeholderTitle("No matching files", s),
                                   placeholderDetail("Try another filename or clear the filter.", s),
                                   smallButton("Clear Filter", [owner, shown, focusPane] {
                                       owner->clearFilter(shown.get());
                                       // Clicking the button moves focus to it, so focus is handed
                                       // back to the pane once the filter is cleared.
                                       focusPane();
                                   }) })
            .frame(ui::maxWidth(ui::infinity).minHeight(196 * s));
    }
    }
    return ui::View();
}

// Stacks notices, the records button and the phase content, and makes the whole column a drop
// target. Callers must have checked the session and the store.
ui::View FilesActivityView::contentColumn(const ui::Environment& env, const std::vector<FilesTrayEntry>& visible) const {
    const double s = env.get<IslandLayoutScaleKey>().factor;
    const auto shownStore = store;
    // Notices appear above the content only when the source has entries, even if the filter hides
    // them all. For an empty folder, phaseContent gives the same texts as its placeholder.
    const bool listed = !FilesActivitySession::sourceEntries(*store).empty();
    const auto notice = [&](const std::string& text) {
        return ui::HStack(ui::VerticalAlignment::top, 7 * s,
                          { ui::Image::system("exclamationmark.circle").foregroundStyle(ui::secondary),
                            ui::Text(text).font(ui::Font::system(11 * s)).lineLimit(3).frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
                            smallButton("Retry", [shownStore] { refresh(shownStore); }) });
    };
    ui::Views rows;
    if (listed && store->browsingError->has_value()) rows.push_back(notice(*store->browsingError.get()));
    if (listed && store->browsingNotice->has_value()) rows.push_back(notice(*store->browsingNotice.get()));
    if (operations && !operations->interruptedOperations->empty()) rows.push_back(recordsButton(env));
    const auto phase = contentPhase(!visible.empty());
    rows.push_back(phaseContent(env, phase, visible));
    const auto owner = session;
    // Clicking empty space also clears the selection, unlike the focus helper in phaseContent.
    const auto focusPane = [owner] {
        owner->clearSelection();
        if (owner->hasNative()) owner->native().focusAnchor();
    };
    // Room below the last row for the status capsules laid over the pane's bottom (each about 30 high, 6
    // apart, hanging 4 below the pane), so scrolled to the end no capsule covers a card.
    const int statuses = int(currentErrorText().has_value()) + int(operations && operations->operation->has_value())
                       + int(currentTransientStatus().has_value());
    // Three capsules need 3 * 30 + 2 * 6 = 102, so the bottom padding is 108; one needs 30 and
    // gives 36. With none, the minimum of 14 applies.
    const double capsules = statuses == 0 ? 0 : 30.0 * statuses + 6.0 * (statuses - 1);
    const double bottom = std::max(14.0, capsules + 6);
    // The animation is tied to the phase number, so scrolling or entry changes within one phase do
    // not trigger it. The tap target lies in the background, behind the rows.
    auto column = ui::VStack(ui::HorizontalAlignment::leading, 10 * s, std::move(rows))
        .animation(env.get<ui::ReduceMotionKey>() ? std::nullopt : std::optional<ui::Animation>(filesAnimation()), int(phase))
        .frame(ui::maxWidth(ui::infinity).minHeight(196 * s), ui::Alignment::topLeading)
        .padding(EdgeInsets { 4 * s, 18 * s, bottom * s, 18 * s })
        .background(ui::View(ui::Color::clear).contentShape(ui::Rectangle()).onTapGesture(focusPane));
    // No entry is passed to the delegate, so a drop here concerns the pane as a whole; a tile
    // passes its own id.
    return ui::dropDestination(column, { ui::dropType::item, ui::dropType::fileURL }, FilesDropDelegate { session, store, std::nullopt }.viewDelegate());
}

ui::View FilesActivityView::body(const ui::Environment& env) const {
    // The helpers called from here on dereference both pointers, so this check has to stay first.
    if (!session || !store) return ui::View();
    const double s = env.get<IslandLayoutScaleKey>().factor;
    const auto layout = env.get<IslandLayoutScaleKey>();
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    // The shown entries are the store's own while the filter is blank: nothing is copied for a scroll.
    std::vector<FilesTrayEntry> filtered;
    const bool blank = !session->filtersEntries();
    if (!blank) filtered = session->visibleEntries(*store);
    // visible may refer to filtered, so filtered has to stay in scope for as long as visible is
    // used.
    const auto& visible = blank ? FilesActivitySession::sourceEntries(*store) : filtered;
    const auto context = geometryContext(env, visible.size());
    const auto settled = settledScrollEdges(context);
    // One copy made now, while the view's state is this view's own; the callbacks share it, since a copy made
    // later would hold state of its own.
    const auto self = std::make_shared<const FilesActivityView>(*this);
    // Computed apart from gallery so the scroll callback can find the topmost row even if its
    // tiles are not built. rowFirst holds the leftmost entry of each row and has the same length
    // as rows.tops.
    const GalleryRows rows(visible);
    std::vector<Uuid> rowFirst;
    for (std::size_t i = 0; i < visible.size(); i += columns) rowFirst.push_back(visible[i].id);

    ui::ScrollView scroll { .axes = ui::ScrollAxes::vertical, .content = contentColumn(env, visible), .showsIndicators = true };
    scroll.clipsContent = false;
    scroll.onScrollGeometryChange = [self, s, rows, rowFirst](const ui::ScrollGeometry& g) {
        const auto edges = measureScrollEdges(g, s);
        // This callback runs often during a scroll, so each state below is set only when its value
        // differs; otherwise every frame would re-evaluate the pane.
        if (!(edges == self->scrollEdges.get())) self->applyScrollEdges(edges);
        const double top = s == 1 ? g.contentOffset.y : g.contentOffset.y / s;
        // Rounds down to a multiple of the band: an offset of 310 is noted as 240, and nothing
        // changes until it reaches 360.
        const double band = std::floor(top / scrollBand) * scrollBand;
        if (self->scrollTop.get() != band) self->scrollTop.set(band);
        const double viewport = s == 1 ? g.containerSize.height : g.containerSize.height / s;
        if (self->viewportHeight.get() != viewport) self->viewportHeight.set(viewport);
        // The topmost tile follows the scrolling.
        std::optional<std::string> topmost;
        // Picks the first row whose bottom is still below the scroll offset. The 4 is the column's
        // top padding, so a first row of height 100 ends at 106 and the second becomes topmost at
        // that offset. Past the last row the target is empty.
        for (std::size_t r = 0; r < rows.tops.size(); ++r)
            if (rows.tops[r] + rows.heights[r] + 4 + galleryTopPadding > top) {
                topmost = rowFirst[r].uuidString();
                break;
            }
        self->visibleScrollTarget.get()->id = std::move(topmost);
    };
    scroll.onScrollPhaseChange = [self, reduceMotion](ui::ScrollPhase phase) { self->scrollPhaseChanged(phase, reduceMotion); };

    const auto owner = session;
    const auto shown = store;
    ui::View pane = ui::ScrollViewReader { [scroll, owner](const ui::ScrollViewProxy& proxy) {
                        return ui::View(scroll).onChange(owner->scrollRequest.get(), [proxy](const FilesScrollRequest&, const FilesScrollRequest& request) {
                            if (request.id) proxy.scrollTo(request.id->uuidString());
                        });
                    } };
    // Order matters: the mask comes before the status overlay and the drop outline, so the edge
    // fades cut the scrolling content but not those two.
    pane = pane.mask(edgeMask(env, settled))
               .animation(reduceMotion ? std::nullopt : std::optional<ui::Animation>(filesAnimation()),
                          std::tuple { settled.hasAbove, settled.hasBelow, scrollEdges->hasBelow })
               .task(context, [settled = settledGeometryContext.binding()](const FilesGeometryContext& c) { return settleGeometry(c, settled); })
               .onChange(store->displayedFolder(), [self, reduceMotion](const auto&, const auto&) { self->folderChanged(reduceMotion); })
               .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
               .overlay(statusStack(env), ui::Alignment::bottom)
               .background(ui::View(FilesNativeAnchor { session, store, operations, onDismiss }))
               .contentShape(ui::Rectangle());
    // Always there, empty unless files are dragged over the pane: wrapping the pane only then would make all of
    // it anew, its scroll position and the tile a drag out of the island started from with it.
    {
        platform::StrokeStyle dashed { .lineWidth = hairline(s, layout.displayScale), .miterLimit = 10, .dash = { 5 * s, 4 * s } };
        pane = pane.overlay(session->isDropTarget.get() ? ui::View(ui::RoundedRectangle(14 * s, ui::CornerStyle::continuous)
                                                                       .strokeBorder(ui::ShapeStyle(env.get<ui::TintKey>().opacity(0.7)), dashed))
                                                              .allowsHitTesting(false)
                                                        : ui::View());
    }
    // Passed to onChange below, so the selection is reconciled when shown entries are added,
    // removed or reordered. Reconciling gets the full source list, so entries hidden by the filter
    // are still part of it.
    std::vector<Uuid> ids;
    for (const auto& e : visible) ids.push_back(e.id);
    const auto dismiss = onDismiss;
    // May be null: the callbacks test it, and the last observe call falls back to the session
    // because it needs a real object to refer to.
    const auto coordinator = operations;
    // Only under reduced motion: a change made afresh with each evaluation would differ in every tile's
    // environment, and each tile would be built again.
    if (reduceMotion) pane = pane.transaction([](ui::Transaction& t) { t.animation = std::nullopt; });
    return pane
        .onAppear([owner, shown, self] {
            owner->presentedStore = shown;
            self->refreshContent();
            // Does not wait for the refresh started above; it works on the entries at hand, and
            // later changes arrive through the ids handler.
            owner->reconcileSelection(FilesActivitySession::sourceEntries(*shown));
        })
        .onChange(ids, [owner, shown](const auto&, const auto&) { owner->reconcileSelection(FilesActivitySession::sourceEntries(*shown)); })
        .onChange(session->renameID.get(), [coordinator](const auto&, const auto&) {
            // Runs when a rename starts as well as when it ends, so an error from one rename does
            // not carry over to the next.
            if (coordinator) coordinator->lastError = std::nullopt;
        })
        .onChange(session->showsOrganize.get(), [coordinator](const auto&, const auto&) {
            if (coordinator) coordinator->lastError = std::nullopt;
        })
        .onExitCommand([owner, dismiss] {
            // Escape goes to the session first; the pane is dismissed only if the session did not
            // use it and a dismiss action was supplied.
            if (!owner->handleEscape() && dismiss) dismiss();
        })
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Files tray")
        .observe(*session)
        .observe(*store)
        .observe(coordinator ? static_cast<const ObservableObject&>(*coordinator) : static_cast<const ObservableObject&>(*session));
}

// Fades on insertion and on removal, whatever the argument.
ui::AnyTransition filesActivityTransition(bool) {
    return ui::AnyTransition::asymmetric(ui::AnyTransition::opacity(), ui::AnyTransition::opacity());
}

// Created on the first call and kept for the life of the program, so the returned reference stays
// valid; the two functions below work the same way.
const ui::Animation& filesQuickAnimation() {
    static const ui::Animation quick = ui::Animation::easeOut(0.14);
    return quick;
}

const ui::Animation& filesAnimation() {
    static const ui::Animation files = ui::Animation::easeOut(0.16);
    return files;
}

// Both control points have a height of 1, so the curve rises quickly and flattens towards the end.
// It is the longest of the three, used for height changes after a scroll or a folder change.
const ui::Animation& filesSettleAnimation() {
    static const ui::Animation settle = ui::Animation::timingCurve(0.33, 1.0, 0.68, 1.0, 0.34);
    return settle;
}

}
