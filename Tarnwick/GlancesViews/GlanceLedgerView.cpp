/*
 * Lays out a page of widget tiles either as stacked rows or as a sideways carousel, and turns
 * drags on it into new layouts. The body observes weather, calendar and reminders around ledger(),
 * which fixes the height, adds footer, drag preview and page indicator, and has content() build
 * the rows. Gestures go through GlanceLedgerDrag, a small value that is copied into closures while
 * the drag state, frame store, model and presentation behind it are shared. A move is written to
 * the model, whose change redraws the ledger. Layout figures are unscaled and are multiplied by
 * the layout factor when applied to a view, while pointer positions are divided by it first. A
 * drag has to begin before it can have a target, and a change of page, mode or visibility resets
 * it.
 */
#include "Tarnwick/GlancesViews/GlanceLedgerView.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Glances/GlanceCarouselFooter.hpp"
#include "Tarnwick/GlancesViews/GlanceModuleActions.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemo.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Glances/GlanceWidgetView.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/IslandContent/TileSwoopIn.hpp"
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/TileDragKit.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "UI/KeyedIdentity.hpp"

namespace tarnwick {

// ---- Geometry ----

ui::Path glanceCarouselPageMaskPath(const Rect& rect, double viewportOffset, double horizontalOverflow, double scale) {
    // A negative overflow counts as none, so it cannot make the mask narrower than the page.
    const double e = std::max(horizontalOverflow, 0.0);
    // Sideways the mask grows by the overflow, but by no more than 32 scaled points; above and
    // below it grows by the full 32 whatever the overflow is.
    const double dx = std::min(32 * scale, e);
    const double dy = 32 * scale;
    const Rect grown(rect.minX() - dx, rect.minY() - dy, rect.width() + 2 * dx, rect.height() + 2 * dy);
    // The viewport as seen from the page: the same grown rectangle moved by the offset. What is
    // left visible is the overlap of the two. For a page from 0 to 400 with no overflow, an offset
    // of 150 leaves 150 to 400, and an offset of 400 leaves nothing.
    const Rect shifted(grown.minX() + viewportOffset, grown.minY(), grown.width(), grown.height());
    const double minX = std::max(grown.minX(), shifted.minX()), maxX = std::min(grown.maxX(), shifted.maxX());
    ui::Path path;
    // Without an overlap the path stays empty, which masks out the whole page.
    if (!(maxX > minX) || !(grown.height() > 0)) return path;
    path.addRect(Rect(minX, grown.minY(), maxX - minX, grown.height()));
    return path;
}

double GlanceLedgerView::stackedDockHeight(int tileCount, bool editingHomeActions) {
    // Editing adds one more slot while there are fewer than six tiles, so the dock's height
    // already allows for it. With six or more tiles the count does not change.
    const int n = tileCount + (tileCount < 6 && editingHomeActions ? 1 : 0);
    const ActionTileSide side = actionTileSide(n, true);
    // Rows of square tiles with 10 points between them, plus 18 in all around them. Two rows with
    // a side of 60 would give 120 + 10 + 18 = 138 + 10 = 148.
    return side.rows * side.side + (side.rows - 1) * 10 + 18;
}

double GlanceLedgerView::ledgerHeight(const std::vector<GlanceLayout::Page>& pages, bool stacked, std::optional<double> dockHeight,
                                      std::optional<double> recentsHeight, bool isEditing) {
    // In the carousel the dock and recents heights are ignored even if given. Stacked, each adds
    // its own height and the 12-point gap that content() puts between rows: a dock of 100 and
    // recents of 80 add 112 + 92 = 204. The 16 for editing are the 8-point insets that content()
    // puts above and below. These figures must change together with content(), as ledger() frames
    // it at this height.
    double h = glanceLedgerHeight(pages, stacked);
    if (stacked && dockHeight) h += *dockHeight + 12;
    if (stacked && recentsHeight) h += *recentsHeight + 12;
    return h + (isEditing ? 16 : 0);
}

double GlanceLedgerView::contentWidth(double width, bool isEditing) {
    // Editing takes 24 points off before the limits apply. A width of 400 gives 400, or 376 while
    // editing; 700 gives 636 either way, since 676 is still over the limit. The lower limit of 1
    // keeps a width of zero from turning negative.
    return std::min(std::max(width - (isEditing ? 24 : 0), 1.0), 636.0);
}

double GlanceLedgerView::tileWidth(int span, double containerWidth) {
    const int c = glanceSpanColumns(span);
    // Four columns with three 12-point gaps: at 636 a column is (636 − 36) / 4 = 150. A span then
    // takes its columns and the gaps between them, so two columns are 2 × 150 + 12 = 312.
    const double w = (std::min(std::max(containerWidth, 1.0), 636.0) - 36) / 4;
    return c * w + (c - 1) * 12;
}

int GlanceLedgerView::carouselPage(int setting, int pageCount) {
    // The stored page can lie past the end after pages are removed, so it is brought into range on
    // reading. The empty case is split off because std::clamp must not be given an upper bound
    // below its lower one.
    return pageCount <= 0 ? 0 : std::clamp(setting, 0, pageCount - 1);
}

bool GlanceLedgerView::showsFooter(bool stacked, int pageCount, bool isEditing) {
    // The carousel needs at least two pages to have something to page through, and keeps its
    // footer while editing. The stacked form shows it at any page count, but not while editing.
    return (!stacked && pageCount >= 2) || (stacked && !isEditing);
}

int GlanceLedgerView::stackRowSlot(long long setting, int pageCount) {
    // Slot i means before row i, and the slot equal to the page count means after the last row, so
    // the range has one more value than there are rows. With four pages, −3 gives 0 and 9 gives 4.
    // The limits are applied before narrowing to int, so a huge setting is not cut to a wrong
    // number.
    return int(std::min<long long>(pageCount, std::max<long long>(setting, 0)));
}

// ---- Drag ----

bool GlanceLedgerDrag::isShownPage() const { return presentation && presentation->expandedPage->rawValue == page; }
// Read from the model on each call and not cached, so code that runs after a commit sees the new
// layout.
std::vector<GlanceLayout::Page> GlanceLedgerDrag::pages() const { return model ? model->glanceLayoutForPage(page).pages : std::vector<GlanceLayout::Page> {}; }
// Without a model the ledger counts as stacked.
bool GlanceLedgerDrag::stacked() const { return !model || model->widgetsStacked(page); }

std::vector<GlanceModuleDragRow> GlanceLedgerDrag::dragRows(double width) const {
    // Gathers what glanceDragRows needs to find the rows and tiles under the pointer. Stacked rows
    // come from the frames measured by rowFrameReporter, so a row that has not reported yet is
    // absent from them. Without a presentation or frame store, page 0 and an empty map stand in.
    GlanceLedgerRowsInput input { pages(), stacked(), presentation ? presentation->glanceCarouselPage.get() : 0, isEditing,
                                  frames ? frames->frames : std::map<int, Rect> {} };
    auto rows = glanceDragRows(input, width);
    // The stacked rows are measured in the drag space; the carousel's are laid out in the content's points.
    if (!input.stacked && (contentOrigin.x != 0 || contentOrigin.y != 0))
        for (auto& row : rows) {
            // The row and its tiles are moved together. Shifting one without the other would let a
            // pointer be inside a row but beside its tiles.
            row.bounds = row.bounds.offsetBy(contentOrigin.x, contentOrigin.y);
            for (auto& item : row.items) item.frame = item.frame.offsetBy(contentOrigin.x, contentOrigin.y);
        }
    return rows;
}

namespace {
Point ledgerUnscaled(Point p, double factor) { return factor == 1 ? p : Point { p.x / factor, p.y / factor }; }
}

// Runs on each movement of the drag. The first part decides whether a drag begins, at most once
// per gesture; after that each call stores the position, updates the page turn at the edge and
// looks for a new target. Width and positions are in unscaled points.
void GlanceLedgerDrag::widgetDragChanged(const ui::GestureValue& value, double width) const {
    if (!isShownPage() || !dragState) return;
    if (!dragState->draggingModule.get()) {
        // Out of editing the drag must travel 14 points before it lifts a tile, compared as
        // squares: 14 × 14 = 196. A move of (10, 9) gives 181 and waits; (10, 10) gives 200 and
        // goes on. While editing, the gesture's own minimum is enough.
        if (!isEditing) {
            const double dx = unscaled(value.translation.width, factor), dy = unscaled(value.translation.height, factor);
            if (dx * dx + dy * dy < 196) return;
        }
        // Looks up the tile at the point where the press started, not where the pointer is by now,
        // so the tile that was touched is the one lifted. When that fails the state stays idle,
        // and the next movement tries again.
        if (!dragState->begin(pages(), dragRows(width), ledgerUnscaled(value.startLocation, factor))) return;
        presentation->editingGlanceModule = dragState->draggingModule.get();
        // Called after the drag has begun, so the view that rebuilds for editing already finds a
        // dragged module.
        if (!isEditing && onBeginEditing) onBeginEditing();
    }
    const GlanceModule module = *dragState->draggingModule.get();
    const Point location = ledgerUnscaled(value.location, factor);
    // Kept for the page turn, which can happen while the pointer rests and no new position
    // arrives.
    dragState->location = location;
    // The callbacks below capture this copy by value, so they do not refer to an object that may
    // be gone when they run. The state they reach through it is shared and current.
    const GlanceLedgerDrag self = *this;
    GlanceCarouselEdge edge {
        [self] { return self.isShownPage(); },
        [self] { return self.stacked(); },
        [self] { return self.pages(); },
        [self] { return self.presentation->glanceCarouselPage.get(); },
        [self, width](int direction) {
            // The page moves by one and is held within the range, so a turn at the last page stays
            // there. The target is then worked out again from the stored position, because the
            // resting pointer is now over another page.
            const int n = int(self.pages().size());
            self.presentation->glanceCarouselPage = GlanceLedgerView::carouselPage(self.presentation->glanceCarouselPage.get() + direction, n);
            if (const auto m = self.dragState->draggingModule.get()) self.updateDropTarget(*m, self.dragState->location.get(), width);
        },
    };
    // The edges are measured from the content, so its origin is taken off; the target search below
    // uses the position in the drag space.
    updateGlanceEdgeDwell(dragState, { location.x - contentOrigin.x, location.y - contentOrigin.y }, width, edge);
    updateDropTarget(module, location, width);
}

void GlanceLedgerDrag::updateDropTarget(GlanceModule module, Point location, double width) const {
    const auto placement = glanceDropPlacement(module, dragRows(width), location);
    // Outside the rows both targets are cleared. That dims the preview and removes the highlight,
    // and lets a return to the earlier place commit again.
    if (!placement) {
        dragState->pendingTarget = std::nullopt;
        dragState->lastTarget.reset();
        return;
    }
    // A target on the tile's own page is committed at once, so the neighbours make room during the
    // drag. A target on another page is just remembered, and widgetDragEnded carries it out.
    if (GlanceLayout::pageIndex(module, pages()) == placement->page) {
        dragState->pendingTarget = std::nullopt;
        // While a page turn is waiting the layout is left alone, so tiles do not move about under
        // a pointer held at the edge.
        if (dragState->pendingPageDirection.get()) return;
        // A target already committed is skipped. Otherwise each small movement inside the same
        // place would store the layout and start the spring again.
        if (dragState->lastTarget == placement) return;
        ui::withAnimation(ui::Animation::spring(0.28, 0.86, 0), [&] { commitMove(module, placement->page, placement->before); });
        dragState->lastTarget = placement;
        return;
    }
    dragState->pendingTarget = placement;
    // Forgetting the last committed place makes a way back to the home page count as a new move.
    dragState->lastTarget.reset();
}

void GlanceLedgerDrag::widgetDragEnded(const ui::GestureValue& value, double width) const {
    if (!isShownPage() || !dragState || !dragState->draggingModule.get()) return;
    // Copied before the reset below clears it.
    const GlanceModule module = *dragState->draggingModule.get();
    // Before anything else, so that a waiting page turn cannot fire after the release.
    dragState->cancelEdgeTurn();
    if (const auto placement = glanceDropPlacement(module, dragRows(width), ledgerUnscaled(value.location, factor)))
        ui::withAnimation(ui::Animation::spring(0.32, 0.84, 0), [&] { commitMove(module, placement->page, placement->before); });
    // Asked after the commit, so this is the page the tile ended up on, even when the release had
    // no target and the tile stayed where it was.
    const auto landed = GlanceLayout::pageIndex(module, pages());
    dragState->reset();
    // The carousel follows the tile to its page. The write is skipped when that page is already
    // shown, so observers are not woken for nothing.
    if (landed && *landed != presentation->glanceCarouselPage.get()) presentation->glanceCarouselPage = *landed;
}

void GlanceLedgerDrag::commitMove(GlanceModule module, int toPage, std::optional<GlanceModule> before) const {
    // Computes the new pages from the current ones and stores them for this page alone. The redraw
    // follows from the model's change, which ledger() observes.
    model->setGlanceLayout(GlanceLayout::moving(module, toPage, before, pages()), page);
}

int GlanceLedgerDrag::stackedRowDropIndex(double y) const {
    // Counts the rows whose middle lies above the pointer, so a dragged dock changes slot as it
    // passes a row's half. With middles at 75, 237 and 399, a y of 250 gives slot 2. The cap keeps
    // a frame left over from a removed row from giving a slot past the end.
    int above = 0;
    if (frames)
        for (const auto& [index, frame] : frames->frames)
            if (frame.midY() < y) ++above;
    return std::min(above, int(pages().size()));
}

GlanceLedgerDrag GlanceLedgerView::drag(double factor, Point origin) const {
    // Filled by position, so the order must match the fields of GlanceLedgerDrag. The drag state
    // and frame store are shared with the view, so each copy made during a redraw works on the
    // same running drag.
    return { model, presentation, page, isEditing, onBeginEditing, dragState.get(), stackRowFrameStore.get(), factor, origin };
}

// ---- Views ----

namespace {

// Unscaled, as are the other lengths here; tile() and chooseWidgetsTile() multiply it by the
// factor.
constexpr double ledgerTileHeight = 150;

// The figures that one pass of layout shares. ledgerLook() fills the fields down to overhang. The
// last four stay zero until content() sets them from its size: c is the carousel page brought into
// range, W the unscaled width, C the width of the tiles and M the margin on each side.
struct LedgerLook {
    double f { 1 };
    double displayScale { 2 };
    bool isEditing { false };
    bool stacked { true };
    bool overhang { false };
    int c { 0 };
    double W { 0 };
    double C { 0 };
    double M { 0 };
};

ui::View chooseWidgetsTile(const LedgerLook& look, std::function<void()> onTap) {
    const double f = look.f;
    // Snapped to whole pixels at the current factor, so the thin dashed outline does not blur.
    // Fill, outline and tap area share one rounded shape, which makes the space between symbol and
    // text tappable too.
    const double line = glancePixelSnappedLineWidth(1, f, look.displayScale);
    ui::StrokeStyle dashed { line };
    dashed.dash = { 4 * f, 4 * f };
    return ui::VStack(ui::HorizontalAlignment::center, 6 * f, {
               ui::Image::system("plus.circle").font(ui::Font::system(16 * f, ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.45)),
               ui::Text("Choose widgets").font(ui::Font::system(11.5 * f, ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.6)),
           })
        .frame(ui::maxWidth(ui::infinity).height(ledgerTileHeight * f))
        .background(ui::RoundedRectangle(13 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.03)))
        .overlay(ui::RoundedRectangle(13 * f, ui::CornerStyle::continuous).strokeBorder(ui::primary.opacity(0.18), dashed))
        .contentShape(ui::RoundedRectangle(13 * f, ui::CornerStyle::continuous))
        .onTapGesture([onTap] { if (onTap) onTap(); });
}

ui::View newPageDropZone(const LedgerLook& look, bool target, double h) {
    const double f = look.f;
    // The callers pass 28 for a stacked row and 150 for a carousel page, so the limit of 80 picks
    // the small font and spacing for the former. The frame is 10 points higher than h: 38 and 160
    // before scaling.
    const bool compact = h < 80;
    const ui::Color accent = islandAccent();
    // As a target the zone gets a thicker line, longer dashes and the accent color. The three
    // styles below switch on the same flag, so they change together.
    ui::StrokeStyle stroke { glancePixelSnappedLineWidth(target ? 1.4 : 1.0, f, look.displayScale) };
    stroke.dash = target ? std::vector<double> { 6 * f, 3 * f } : std::vector<double> { 4 * f, 4 * f };
    const ui::ShapeStyle foreground = target ? ui::ShapeStyle(accent.opacity(0.95)) : ui::ShapeStyle(ui::primary.opacity(0.42));
    const ui::ShapeStyle fill = target ? ui::ShapeStyle(accent.opacity(0.09)) : ui::ShapeStyle(ui::primary.opacity(0.025));
    const ui::ShapeStyle line = target ? ui::ShapeStyle(accent.opacity(0.62)) : ui::ShapeStyle(ui::primary.opacity(0.16));
    return ui::HStack(ui::VerticalAlignment::center, (compact ? 5 : 7) * f, {
               ui::Image::system("plus").font(ui::Font::system((compact ? 10 : 13) * f, ui::Weight::semibold)),
               ui::Text("New widget page").font(ui::Font::system((compact ? 10.5 : 11.5) * f, ui::Weight::medium)),
           })
        .foregroundStyle(foreground)
        .frame(ui::maxWidth(ui::infinity).height((h + 10) * f))
        .background(ui::RoundedRectangle(13 * f, ui::CornerStyle::continuous).fill(fill))
        .overlay(ui::RoundedRectangle(13 * f, ui::CornerStyle::continuous).strokeBorder(line, stroke))
        .animation(ui::Animation::easeOut(0.14), target)
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel("New widget page")
        .accessibilityHint("Drag a widget here to create another page");
}

// Reports a stacked row's unscaled frame in the drag space into the store, without a redraw.
ui::View rowFrameReporter(std::shared_ptr<StackRowFrameStore> store, int index, const std::string& space, double f) {
    // A clear view used as a background, so it takes the row's size without affecting its layout.
    // Removing the entry on disappearance matters: stackedRowDropIndex counts the stored frames,
    // and a stale one would shift the slots.
    return ui::GeometryReader([store, index, space, f](const ui::GeometryProxy& proxy) {
        const Rect m = proxy.frame(ui::CoordinateSpace::named(space));
        // Measured in scaled points and divided by the factor, since pointer positions are
        // unscaled in the same way before the two are compared.
        const Rect frame = f == 1 ? m : Rect(m.minX() / f, m.minY() / f, m.width() / f, m.height() / f);
        return ui::View(ui::Color::clear)
            .onAppear([store, index, frame] { store->frames[index] = frame; })
            .onChange(frame, [store, index](const Rect&, const Rect& now) { store->frames[index] = now; })
            .onDisappear([store, index] { store->frames.erase(index); });
    });
}

}

ui::View GlanceLedgerView::body(const ui::Environment& env) const {
    const GlanceLedgerView self = *this;
    // Of the weather, the tiles' taps read the reading alone; the weather tile observes the rest itself.
    auto weather = std::shared_ptr<ObservableObject>(model, &model->weather->readingChanges);
    // These pointers share ownership with the model while pointing at a part of it, so an observer
    // that holds one keeps the whole model alive.
    auto calendar = std::shared_ptr<CalendarGlanceService>(model, model->calendarGlance.get());
    auto reminders = std::shared_ptr<RemindersGlanceService>(model, model->remindersGlance.get());
    // A copy, because the nested closures run later, when the reference passed to body() may no
    // longer be valid.
    const ui::Environment outer = env;
    // The three observers are nested, each building the next, so a change in any of them leads to
    // a new ledger().
    return Observing<ObservableObject>(weather, [self, calendar, reminders, outer] {
        return ui::View(Observing<CalendarGlanceService>(calendar, [self, reminders, outer] {
            return ui::View(Observing<RemindersGlanceService>(reminders, [self, outer] { return self.ledger(outer); }));
        }));
    });
}

}

namespace tarnwick {

namespace {
LedgerLook ledgerLook(const GlanceLedgerView& v, const ui::Environment& env) {
    // Leaves c, W, C and M at zero: they depend on the size, which is known inside content()
    // alone.
    const auto pt = env.get<IslandLayoutScaleKey>();
    LedgerLook look;
    look.f = pt.factor;
    look.displayScale = pt.displayScale;
    look.isEditing = v.isEditing;
    look.stacked = v.model->widgetsStacked(v.page);
    // In the dark scheme or on native glass the content may draw past the ledger's bounds. This
    // flag has to be the same for the padding in ledger(), the drag origin and the page masks,
    // which is why it is worked out in one place.
    look.overhang = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark || v.model->usesNativeGlassSurface();
    return look;
}

// Shared by the dock and recents rows. The gesture is attached while editing only, with high
// priority so that it wins over the drag on the ledger as a whole.
ui::View ledgerRowView(ui::View view, double height, double f, bool dragging, bool isEditing, const char* seedText, std::int64_t page,
                       ui::Gesture gesture) {
    // While editing the row's own controls are off; the row still takes the drag over its whole frame.
    ui::View row = view.disabled(isEditing)
                       .frame(ui::height(height * f))
                       .contentShape(ui::Rectangle())
                       .opacity(dragging ? 0.75 : 1);
    // Seeded by the row's name, so the dock and the recents get different seeds but each keeps its
    // own through redraws.
    row = tileJiggle(row, isEditing, std::int64_t(std::hash<std::string> {}(seedText)), 0, 0.3);
    // Known by a key of its own rather than by its place among the rows, so its running drag goes on when
    // the drag moves it to another slot.
    const std::uint64_t key = std::hash<std::string> {}(std::string("tarnwick.ledger.") + seedText + "." + std::to_string(page));
    return ui::keyedIdentity(isEditing ? row.highPriorityGesture(gesture) : row, key);
}
}

bool GlanceLedgerView::isDropTargetPage(int index) const {
    const auto& state = *dragState.get();
    if (!state.draggingModule.get()) return false;
    // A pending target on another page goes first. Without one the page of the last committed
    // place counts, so the highlight does not vanish between two movements.
    if (const auto& pending = state.pendingTarget.get()) return pending->page == index;
    return state.lastTarget && state.lastTarget->page == index;
}

ui::View GlanceLedgerView::tileFace(GlanceModule module, int span) const {
    // While practising the tile shows a fixed sample in place of the live widget. Both take the
    // span limited to what the module supports, so a stored span out of range does no harm.
    if (model->isPracticing()) return GlanceWidgetDemoView { module, clampedSpan(module, span) };
    return GlanceWidgetView { module, clampedSpan(module, span), model };
}

// The order of the modifiers matters: size and surface come first, then hover and tap on the
// rounded shape, then selection, scale and jiggle around the whole. The long press is added last,
// with high priority over the tap.
ui::View GlanceLedgerView::tile(const ui::Environment& env, GlanceModule module, int span, double width) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double radius = cornerRadius(span);
    // Selection exists only while editing and hover only outside it, so a tile is never drawn as
    // both.
    const bool selected = isEditing && presentation->editingGlanceModule.get() == module;
    const bool hovered = !isEditing && hoveredModule.get() == module;
    auto hover = hoveredModule.binding();
    ui::View t = glanceWidgetEditingFace(tileFace(module, span), isEditing)
                     .frame(ui::size(width * f, ledgerTileHeight * f));
    t = glanceSurface(t, radius, hovered, 0.82)
            .contentShape(ui::RoundedRectangle(scaled(radius, f), ui::CornerStyle::continuous))
            .onHover([hover, module](bool inside) {
                // Leaving clears the hover only if it still belongs to this tile. When the pointer
                // crosses to a neighbour, that tile's entry may come first, and a plain clear
                // would wipe it out.
                if (inside) hover.set(module);
                else if (hover.get() == module) hover.set(std::nullopt);
            });
    // No origin is needed here, as the tap and long press use just the page check, the
    // presentation and the model.
    const GlanceLedgerDrag d = drag(f);
    const bool editing = isEditing;
    const auto action = glanceModuleAction(module, model);
    t = t.onTapGesture([d, module, editing, action] {
        // The page can change between the touch and this call, so it is checked at the time of the
        // tap.
        if (!d.isShownPage()) return;
        // While editing a tap selects the tile. Otherwise it runs the module's action, if there is
        // one and the model is not practising.
        if (editing) d.presentation->editingGlanceModule = module;
        else if (!d.model->isPracticing() && action) action();
    });
    if (isEditing)
        t = t.overlay(ui::View(GlanceWidgetEditSelection { selected, radius }).transition(ui::AnyTransition::opacity()));
    // The selected tile is lifted above its neighbours by zIndex, or they would cover its shadow.
    // The dragged tile becomes transparent but keeps its slot, while dragPreview() draws the copy
    // under the pointer.
    t = t.scaleEffect(selected ? 1.01 : 1)
            .shadow(selected ? ui::Color(0, 0, 0, 0.13) : ui::Color::clear, selected ? 8 : 0, 0, selected ? 4 : 0)
            .zIndex(selected ? 2 : 0)
            .opacity(dragState.get()->draggingModule.get() == module ? 0 : 1);
    const int columns = glanceSpanColumns(span);
    // The amount is divided by the columns, since the same turn moves the ends of a wide tile
    // further: 0.55 for one column becomes 0.275 for two. A new jiggleRestart value starts the
    // motion again after a layout change.
    t = tileJiggle(t, isEditing, std::int64_t(std::hash<std::string> {}(std::string(toRaw(module)))), jiggleRestart.get(),
                   (selected ? 0.38 : 0.55) / columns);
    auto onBegin = onBeginEditing;
    // Selects the tile before editing begins, so the first redraw in editing mode already shows
    // its selection.
    t = t.highPriorityGesture(ui::LongPressGesture(0.45, 10).onEnded([d, module, onBegin] {
        if (!d.isShownPage()) return;
        d.presentation->editingGlanceModule = module;
        if (onBegin) onBegin();
    }));
    t = t.animation(ui::Animation::easeOut(0.13), hoveredModule.get())
            .animation(ui::Animation::easeOut(0.15), dragState.get()->draggingModule.get());
    // The vitals tile alone has a hint and a tip, and loses both while editing, when a tap selects
    // instead of opening.
    const bool vitalsHelp = module == GlanceModule::vitals && !isEditing;
    t = t.accessibilityElement(ui::AccessibilityChildBehavior::contain)
            .accessibilityLabel(std::string(moduleTitle(module)))
            // The hint, nearer the content, wins over the tip's.
            .accessibilityHint(vitalsHelp ? "Opens the system monitor." : "")
            .help(vitalsHelp ? "Open the system monitor" : "");
    // A tile with no action is not announced as a button, nor is any tile while editing, when a
    // tap just selects.
    if (action && !isEditing) t = t.accessibilityAddTraits(ui::AccessibilityTraits::isButton());
    if (selected) t = t.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
    return t;
}

ui::View GlanceLedgerView::rowTile(const ui::Environment& env, int index, const GlanceEntry& entry, double containerWidth) const {
    // Limited before the width is worked out, so the frame and the face agree on the number of
    // columns.
    const int span = clampedSpan(entry.module, entry.span);
    return TileSwoopIn { tile(env, entry.module, span, tileWidth(span, containerWidth)), index, presentation->isExpanded(), true };
}

ui::View GlanceLedgerView::dragPreview(const ui::Environment& env) const {
    const auto& state = *dragState.get();
    // No drag, or one without a source entry, gives an empty view, so the overlay in ledger() can
    // stay in place.
    if (!state.draggingModule.get() || !state.sourceEntry) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const GlanceModule module = *state.draggingModule.get();
    const int span = clampedSpan(module, state.sourceEntry->span);
    // True when a release would have a place to go or a page turn is waiting; otherwise the
    // preview fades to 0.72.
    const bool placed = state.pendingTarget.get() || state.lastTarget || state.pendingPageDirection.get();
    // The preview is drawn 1.025 times larger, so the offset of the grip grows as well, or the
    // tile would slip under the pointer. With the pointer at 200 and a grip 40 from the centre,
    // the centre lands at 200 − 41 = 159, then times the factor.
    const Point centre { (state.location.get().x - state.grabOffset.width * 1.025) * f,
                         (state.location.get().y - state.grabOffset.height * 1.025) * f };
    // Uses the size the tile had when it was lifted, not one computed from the current page, so it
    // does not change during the drag.
    ui::View face = glanceWidgetEditingFace(islandSiriContextScope(tileFace(module, span), false), true)
                        .frame(ui::size(state.sourceSize.width * f, state.sourceSize.height * f));
    return glanceSurface(face, cornerRadius(span), false, 0.82)
        .scaleEffect(1.025)
        .shadow(ui::Color(0, 0, 0, 0.3), 10, 0, 5)
        .opacity(placed ? 1 : 0.72)
        .position(centre.x, centre.y)
        .transaction([](ui::Transaction& t) {
            // Switches off animations that reach the preview from outside, such as the spring of a
            // committed move, which would make it trail behind the pointer.
            t.animation = std::nullopt;
            t.disablesAnimations = true;
        })
        .allowsHitTesting(false);
}

ui::View GlanceLedgerView::pageDirectionIndicator(const ui::Environment& env, double width) const {
    const auto direction = dragState.get()->pendingPageDirection.get();
    if (!direction) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The carousel height is asked for directly, since the indicator is about turning carousel
    // pages.
    const double h = glanceLedgerHeight(model->glanceLayoutForPage(page).pages, false);
    // The symbol is centred 16 points in from the edge the drag is held at. Its y adds the 8-point
    // editing inset to half the height: for 150 that is 8 + 75 = 83.
    const double x = *direction < 0 ? 16 : width - 16;
    return ui::Image::system(*direction < 0 ? "chevron.left" : "chevron.right")
        .font(ui::Font::system(12 * f, ui::Weight::semibold))
        .foregroundStyle(islandAccent())
        .frame(ui::size(24 * f, 32 * f))
        .background(ui::View(GlassMaterialSurface { ui::Material::regular, ui::Capsule(ui::CornerStyle::continuous),
                                                     ui::Color::gray(env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark ? 1 : 0, 0.12) }))
        .position(x * f, (8 + h / 2) * f)
        .allowsHitTesting(false)
        .accessibilityHidden();
}

// Builds the rows or pages for the given size, which is in scaled points, and attaches the one
// drag gesture that moves widgets. Its heights have to add up to what ledgerHeight() computed, as
// ledger() frames it with that.
ui::View GlanceLedgerView::content(const ui::Environment& env, Size size) const {
    LedgerLook look = ledgerLook(*this, env);
    const double f = look.f;
    const auto pages = model->glanceLayoutForPage(page).pages;
    const int n = int(pages.size());
    look.W = unscaled(size.width, f);
    // At 700 points the tiles take 636 and each margin is 32. At 400 while editing they take 376
    // with margins of 12. The margin never falls below zero.
    look.C = contentWidth(look.W, isEditing);
    look.M = std::max((look.W - look.C) / 2, 0.0);
    look.c = carouselPage(presentation->glanceCarouselPage.get(), n);
    // Applied above and below in both forms, making up the 16 points that ledgerHeight() adds for
    // editing.
    const double inset = isEditing ? 8 : 0;
    const bool shown = presentation->expandedPage->rawValue == page;
    const std::string space = coordinateSpaceName(page);
    // The content may be drawn offset from the named space in which the gestures report, so this
    // drag carries the content's origin.
    const GlanceLedgerDrag d = drag(f, contentOrigin(look.overhang, isEditing));
    auto onBegin = onBeginEditing;
    const auto chooseTap = [d, onBegin] { if (d.isShownPage() && onBegin) onBegin(); };

    // Builds one page as a row, for both forms. The index counts pages, and the tiles are numbered
    // from zero in each row for their entry animation.
    auto rowContent = [&](int i, bool carousel) {
        const auto& entries = pages[size_t(i)];
        int columns = 0;
        for (const auto& e : entries) columns += glanceSpanColumns(clampedSpan(e.module, e.span));
        ui::Views parts;
        // An empty page shows the drop zone: always when stacked, as a slim row, and in the
        // carousel only while editing, at full height.
        if (entries.empty() && (!carousel || isEditing)) parts.push_back(newPageDropZone(look, isDropTargetPage(i), carousel ? 150 : 28));
        for (std::size_t k = 0; k < entries.size(); ++k) parts.push_back(rowTile(env, int(k), entries[k], look.C));
        // Fills up a row of fewer than four columns so its tiles stay at the leading edge. An
        // empty page gets no spacer, as the drop zone is meant to take the full width.
        if (carousel ? (columns < 4 && !entries.empty()) : (!entries.empty() && columns < 4)) parts.push_back(ui::Spacer(0));
        // Limited to what is in view: not on another page, not while editing, and in the carousel
        // only on the current page.
        const bool siri = shown && !isEditing && (look.stacked || i == look.c);
        return islandSiriContextScope(ui::HStack(ui::VerticalAlignment::top, 12 * f, std::move(parts)), siri);
    };

    ui::View body;
    if (look.stacked) {
        // The same call as in ledger(); the dock row and the total height would disagree if one of
        // them changed.
        const double dockH = stackedDockHeight(int(model->tiles->size()), presentation->isEditingHomeActions.get());
        // Drawn as a function because its place is not known until the loop below. It may be
        // called only when stackedDock has a value, as it reads it unchecked.
        auto dockRow = [&] {
            auto flag = draggingStackedDock.binding();
            auto gesture = ui::DragGesture(6, ui::CoordinateSpace::named(space))
                               .onChanged([d, flag](const ui::GestureValue& v) {
                                   if (!d.isShownPage()) return;
                                   flag.set(true);
                                   // The location is unscaled first, as the stored row frames are.
                                   // The setting is written only when the slot changes, so the
                                   // spring does not restart with each movement.
                                   const int target = d.stackedRowDropIndex(unscaled(v.location.y, d.factor));
                                   if (target != d.model->homeDockStackRow.get())
                                       ui::withAnimation(ui::Animation::spring(0.32, 0.85, 0), [&] { d.model->homeDockStackRow = target; });
                               })
                               .onEnded([flag](const ui::GestureValue&) { flag.set(false); });
            return ledgerRowView(*stackedDock, dockH, f, draggingStackedDock.get(), isEditing, "stackedDock", page, gesture);
        };
        // Works like the dock row but with its own flag and setting, so one can be dragged without
        // dimming or moving the other.
        auto recentsRow = [&] {
            auto flag = draggingStackedRecents.binding();
            auto gesture = ui::DragGesture(6, ui::CoordinateSpace::named(space))
                               .onChanged([d, flag](const ui::GestureValue& v) {
                                   if (!d.isShownPage()) return;
                                   flag.set(true);
                                   const int target = d.stackedRowDropIndex(unscaled(v.location.y, d.factor));
                                   if (target != d.model->homeRecentsStackRow.get())
                                       ui::withAnimation(ui::Animation::spring(0.32, 0.85, 0), [&] { d.model->homeRecentsStackRow = target; });
                               })
                               .onEnded([flag](const ui::GestureValue&) { flag.set(false); });
            return ledgerRowView(*stackedRecents, stackedRecentsHeight, f, draggingStackedRecents.get(), isEditing, "stackedRecents", page,
                                 gesture);
        };
        const long long dockSetting = model->homeDockStackRow.get(), recentsSetting = model->homeRecentsStackRow.get();
        ui::Views rows;
        // Without pages a single tile offers to choose widgets; its tap begins editing.
        if (n == 0) rows.push_back(chooseWidgetsTile(look, chooseTap).frame(ui::width(look.C * f)).padding(ui::Edge::horizontal, look.M * f));
        for (int i = 0; i < n; ++i) {
            // The dock is placed before the recents when both settings name the same slot.
            if (stackedDock && stackRowSlot(dockSetting, n) == i) rows.push_back(dockRow());
            if (stackedRecents && stackRowSlot(recentsSetting, n) == i) rows.push_back(recentsRow());
            // Keyed, as the dock and recents rows are: a row they pass keeps its place in the tree, so its frame
            // report does not disappear and come back.
            const std::uint64_t key = std::hash<std::string> {}("tarnwick.ledger.row." + std::to_string(page) + "." + std::to_string(i));
            // Tile width, margins and then the reporter, so the stored frame covers the full width
            // of the row and not just its tiles.
            rows.push_back(ui::keyedIdentity(rowContent(i, false)
                                                 .frame(ui::width(look.C * f), ui::Alignment::leading)
                                                 .padding(ui::Edge::horizontal, look.M * f)
                                                 .background(rowFrameReporter(stackRowFrameStore.get(), i, space, f)),
                                             key));
        }
        // Catches what the loop could not place. With three rows, a setting of 5 becomes slot 3,
        // which no index matches, so it goes last. A setting of −2 became slot 0 and was drawn in
        // the loop, so it fails both parts here. With no rows the loop does not run, and every
        // setting lands here. Each row is thus drawn exactly once.
        auto after = [n](long long s) { return (s < 1 && n == 0) || (s >= 1 && s >= n); };
        if (stackedDock && after(dockSetting)) rows.push_back(dockRow());
        if (stackedRecents && after(recentsSetting)) rows.push_back(recentsRow());
        body = ui::VStack(ui::HorizontalAlignment::center, 12 * f, std::move(rows))
                   .padding(ui::Edge::vertical, inset * f)
                   .frame(ui::width(size.width), ui::Alignment::leading);
    } else {
        const double carouselH = glanceLedgerHeight(pages, false);
        ui::Views columns;
        if (n == 0)
            columns.push_back(chooseWidgetsTile(look, chooseTap)
                                  .frame(ui::width(look.C * f))
                                  .padding(ui::Edge::horizontal, look.M * f)
                                  .frame(ui::width(size.width)));
        // Every page is built, not just the current one, and each is exactly as wide as the
        // viewport, so moving by one width shows the next.
        for (int i = 0; i < n; ++i) {
            ui::View pageView = rowContent(i, true)
                                    .frame(ui::width(look.C * f).height(carouselH * f), ui::Alignment::leading)
                                    .padding(ui::Edge::horizontal, look.M * f)
                                    .frame(ui::width(size.width));
            if (look.overhang) {
                // The offset is where the viewport lies as seen from this page. At width 400 and
                // page 1, page 0 gets 400 and page 2 gets −400, and neither overlaps the viewport,
                // so both are hidden. Page 1 gets 0 and, at factor 1, may draw 32 points past its
                // sides.
                const double offset = (look.c - i) * size.width, overflow = (i == look.c ? 32 : 0) * f, scale = f;
                pageView = pageView.mask(ui::Shape(std::vector<double> { offset, overflow }, [scale](const Rect& r, const std::vector<double>& a) {
                    return glanceCarouselPageMaskPath(r, a[0], a[1], scale);
                }));
            } else {
                // Without overhang a fixed rectangle is enough. It leaves 24 points above and
                // below for shadows, and 12 at the sides except while editing.
                pageView = pageView.mask(ui::Rectangle().padding(EdgeInsets { -24 * f, (isEditing ? 0 : -12) * f, -24 * f, (isEditing ? 0 : -12) * f }));
            }
            columns.push_back(pageView);
        }
        const bool reduceMotion = env.get<ui::ReduceMotionKey>();
        // With reduced motion no animation is set and the page changes at once. During a drag the
        // slide is a short ease-out, otherwise a spring.
        std::optional<ui::Animation> slide;
        if (!reduceMotion) slide = dragState.get()->draggingModule.get() ? ui::Animation::easeOut(0.2) : ui::Animation::spring(0.34, 0.86, 0);
        // The line of pages is wider than the frame, so it is aligned to the leading edge before
        // the offset is applied; centred, the first page would not start at zero.
        body = ui::HStack(ui::VerticalAlignment::center, 0, std::move(columns))
                   .frame(ui::width(size.width), ui::Alignment::leading)
                   .offset(-size.width * look.c, 0)
                   .animation(slide, look.c)
                   .padding(ui::Edge::vertical, inset * f);
    }
    // Unscaled, as widgetDragChanged() and widgetDragEnded() expect.
    const double W = look.W;
    // Sits on the container instead of on the tiles, so a tile that moves to another row does not
    // take the running gesture with it. The updating flag is true while the gesture lives, and its
    // fall tells ledger() that the drag is over even without an end event.
    auto gesture = ui::DragGesture(6, ui::CoordinateSpace::named(space))
                       .updating(widgetDragIsActive, [](const ui::GestureValue&, bool& active) { active = true; })
                       .onChanged([d, W](const ui::GestureValue& v) { d.widgetDragChanged(v, W); })
                       .onEnded([d, W](const ui::GestureValue& v) { d.widgetDragEnded(v, W); });
    return body.frame(ui::size(size.width, size.height), ui::Alignment::topLeading).contentShape(ui::Rectangle()).gesture(gesture);
}

// Puts the parts together from the inside out: content, footer, named space, preview, indicator
// and last the observers of change. content() gets its size from here, and everything outside the
// ledger sees just the height set here.
ui::View GlanceLedgerView::ledger(const ui::Environment& env) const {
    const LedgerLook look = ledgerLook(*this, env);
    const double f = look.f;
    const auto pages = model->glanceLayoutForPage(page).pages;
    const int n = int(pages.size());
    const bool stacked = look.stacked;
    const double dockH = stackedDockHeight(int(model->tiles->size()), presentation->isEditingHomeActions.get());
    // An absent dock or recents view is passed as no height, so its gap is left out too.
    const double H = ledgerHeight(pages, stacked, stackedDock ? std::optional<double>(dockH) : std::nullopt,
                                  stackedRecents ? std::optional<double>(stackedRecentsHeight) : std::nullopt, isEditing);
    const GlanceLedgerView self = *this;
    const GlanceLedgerDrag d = drag(f);
    // The height is fixed first and the negative padding follows, so the content draws past the
    // bounds without being cut to them: 32 points on each side in overhang mode, otherwise 16
    // above and below while editing.
    ui::View v = ui::GeometryReader([self, env](const ui::GeometryProxy& proxy) { return self.content(env, proxy.size()); })
                     .frame(ui::height(H * f))
                     .padding(ui::Edge::horizontal, look.overhang ? -32 * f : 0)
                     .padding(ui::Edge::vertical, look.overhang ? -32 * f : isEditing ? -16 * f : 0)
                     .contentShape(ui::Rectangle());
    // The overlay stays while the footer comes and goes (editing begins mid-drag in stacked mode), so the
    // content beneath, and the drag it is running, keep their place in the tree.
    ui::View footerView;
    if (showsFooter(stacked, n, isEditing)) {
        const bool reduceMotion = env.get<ui::ReduceMotionKey>();
        const bool editing = isEditing;
        const std::int64_t p = page;
        GlanceCarouselFooter footer { n, carouselPage(presentation->glanceCarouselPage.get(), n), stacked, !isEditing,
                                      [d](int i) { if (d.isShownPage()) d.presentation->glanceCarouselPage = i; },
                                      [d, editing, stacked, reduceMotion, p] {
                                          // Ignored on a page that is not shown, while editing and
                                          // while sections are being arranged, since switching the
                                          // form would end or disturb that work.
                                          if (!d.isShownPage() || editing || d.presentation->isArrangingSections.get()) return;
                                          std::optional<ui::Animation> a;
                                          if (!reduceMotion) a = ui::Animation::timingCurve(0.33, 1, 0.68, 1, 0.34);
                                          // Passes the opposite of the form that was drawn, for
                                          // this page alone.
                                          ui::withAnimation(a, [&] { d.model->setWidgetsStacked(!stacked, p); });
                                      } };
        // Also off while a widget is dragged, so a drag that ends over the footer does not turn a
        // page.
        const bool disabled = (presentation->isArrangingSections.get() && !isEditing) || widgetDragIsActive.get();
        // As far below the tiles in overhang mode, where the ledger draws 32 beyond its bounds, as outside it,
        // where it draws 16 beyond them while editing.
        const double bleed = look.overhang ? 32 - (isEditing ? 16 : 0) : 0;
        // The offsets work out as 16 without overhang, 15 while editing, 16 + 32 = 48 with
        // overhang and 15 + 16 = 31 with both.
        footerView = ui::View(footer).disabled(disabled).offset(0, ((isEditing ? 15 : 16) + bleed) * f);
    }
    v = v.overlay(footerView, ui::Alignment::bottom);
    // Named outside the padding, so positions count from the ledger's own corner. The preview is
    // overlaid at the top leading corner of the same view, which lets it use the drag's location
    // directly.
    v = v.coordinateSpace(coordinateSpaceName(page))
            .overlay(dragPreview(env), ui::Alignment::topLeading)
            .overlay(ui::GeometryReader([self, env, f](const ui::GeometryProxy& proxy) {
                         return self.pageDirectionIndicator(env, unscaled(proxy.size().width, f));
                     }),
                     ui::Alignment::topLeading);
    std::optional<ui::Animation> layoutAnimation;
    // No general animation during a drag: the moves committed then bring their own spring, and a
    // second one would compete with it.
    if (!dragState.get()->draggingModule.get()) layoutAnimation = ui::Animation::timingCurve(0.33, 1, 0.68, 1, 0.34);
    v = v.animation(layoutAnimation, pages);

    // The lifecycle: every change of context ends a running drag.
    auto state = dragState.get();
    auto presentation = this->presentation;
    const std::int64_t p = page;
    const bool editing = isEditing;
    auto hovered = hoveredModule.binding();
    auto dockFlag = draggingStackedDock.binding();
    auto recentsFlag = draggingStackedRecents.binding();
    // Bindings and shared pointers are captured below, not the view, so the handlers reach the
    // live state instead of a copy from this redraw.
    auto jiggle = jiggleRestart.binding();
    // Runs when pages are added or removed. The carousel page belongs to the page on show, so a
    // ledger in the background leaves it alone.
    v = v.onChange(n, [presentation, p] { if (presentation->expandedPage->rawValue == p) presentation->clampGlanceCarouselPage(); })
            .onChange(isEditing, [state](const bool&, const bool& now) { if (!now && state->draggingModule.get()) state->reset(); })
            .onChange(widgetDragIsActive.get(), [state](const bool&, const bool& now) {
                // Acts when the gesture has stopped, in particular when it was cancelled and
                // widgetDragEnded() did not run.
                if (now) return;
                const Uuid session = state->sessionID;
                std::weak_ptr<GlanceTileDragState> weak = state;
                // Deferred so that an end event of the same gesture can commit its move first. The
                // session is compared because a new drag may have started by then and must not be
                // reset, and the weak pointer avoids keeping the state alive just for this.
                MainQueue::shared().async([weak, session] {
                    auto s = weak.lock();
                    if (s && s->sessionID == session && s->draggingModule.get()) s->reset();
                });
            })
            .onChange(stacked, [state] { state->reset(); })
            .onChange(presentation->expandedPage->rawValue, [state, p, hovered, dockFlag, recentsFlag](const std::int64_t&, const std::int64_t& now) {
                // Leaving the page also clears the hover and both row flags, since the events that
                // would clear them may not arrive once it is out of view.
                if (now == p) return;
                state->reset();
                hovered.set(std::nullopt);
                dockFlag.set(false);
                recentsFlag.set(false);
            })
            .onChange(presentation->isExpanded(), [state](const bool&, const bool& now) { if (!now) state->reset(); })
            .onDisappear([state] { state->reset(); })
            .onChange(pages, [state, presentation, p, editing, jiggle](const std::vector<GlanceLayout::Page>& old, const std::vector<GlanceLayout::Page>& now) {
                // The drag state hears of each change of layout, including those the drag itself
                // committed; the rest is for the page on show while it is edited.
                state->layoutDidChange(old, now);
                if (presentation->expandedPage->rawValue == p && editing) {
                    // The count itself means nothing; a new value restarts the jiggle of the
                    // tiles. The selection is then brought in line with the new layout.
                    jiggle.set(jiggle.get() + 1);
                    presentation->syncEditingGlanceModule(std::nullopt);
                }
            });
    // Redraws when the drag state, the model or the presentation changes. This is how a committed
    // move or a turned page reaches the screen.
    return v.observe(*dragState.get()).observe(*model).observe(*presentation);
}

}
