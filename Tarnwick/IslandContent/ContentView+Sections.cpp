// The home sections of a page: what each section shows and how tall it is, and arranging them by a press
// held on the now-playing card, a drag against the sections' stored frames or the accessibility moves.
#include <algorithm>
#include <functional>
#include <string_view>

#include "Foundation/JsonEnum.hpp"
#include "Tarnwick/GlancesViews/HomeWidgetPaneView.hpp"
#include "Tarnwick/IslandContent/CombinedMenuLayout.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"
#include "Tarnwick/IslandContent/NowPlayingExpandedView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/ActionsPaneView.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

bool sectionsContain(const std::vector<IslandPageSection>& sections, IslandPageSection section) {
    return std::ranges::find(sections, section) != sections.end();
}

}

// Mixes the page and the section's raw name, so the same section on two pages gives different keys
// in the frame store. It must use no field that equality ignores, or equal keys could land in
// different buckets.
std::size_t ContentView::PrimarySectionKey::hash() const {
    std::size_t h = std::hash<std::int64_t> {}(page.rawValue);
    h ^= std::hash<std::string_view> {}(toRaw(section)) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

std::string ContentView::sectionTitle(IslandPageSection section) {
    switch (section) {
    case IslandPageSection::nowPlaying: return "Now Playing";
    case IslandPageSection::actions: return "Controls and apps";
    case IslandPageSection::recents: return "Recent Apps";
    case IslandPageSection::widgets: return "Widgets";
    }
    return {};
}

// Derived from the section's name, so a section keeps its seed across redraws and reordering. The
// standard hash is only stable within one run, so the value must not be stored.
std::int64_t ContentView::sectionJiggleSeed(IslandPageSection section) {
    return static_cast<std::int64_t>(std::hash<std::string_view> {}(toRaw(section)));
}

// Shared by the drag and the accessibility moves, so a section moves alike either way.
ui::Animation ContentView::sectionMoveSpring() { return ui::Animation::spring(0.32, 0.85, 0); }

// Heights are unscaled, and callers multiply them by the island's scale. The sections argument is
// the order being shown; it matters only for actions on the first page, where the last place
// changes the spacing.
std::optional<double> ContentView::homeSectionHeight(IslandPageSection section, ExpandedPage page,
                                                     const std::vector<IslandPageSection>& sections) const {
    const IslandPresentation& p = *presentation;
    const bool oneRow = model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow;
    switch (section) {
    case IslandPageSection::nowPlaying: return 172;
    case IslandPageSection::actions: {
        // When the page also shows recents, both are drawn as one combined menu and its height
        // applies. homeSection makes the same test to choose the view, so the two conditions must
        // stay alike.
        if (sectionsContain(model->visibleSections(page.rawValue, false), IslandPageSection::recents)) {
            const CombinedMenuLayout layout = combinedMenuLayout(p.geometry->expandedSize.width - 36 - 21);
            return combinedMenuSectionHeight(layout.rowCount, layout.rowHeight);
        }
        if (page.rawValue != 0) return actionsPaneHeight(homeActionCellCount(), true);
        const bool last = !sections.empty() && sections.back() == IslandPageSection::actions;
        // With two or more pages and actions as the last section, 6 is added below the pane. With
        // a single page, or when another section follows, it is 8.
        return actionsPaneHeight(homeActionCellCount(), false) + (model->pageIDs().size() >= 2 && last ? 6 : 8);
    }
    case IslandPageSection::recents: return actionGridHeight(model->compactAppsDockTiles(), oneRow, false, true);
    case IslandPageSection::widgets: {
        const bool stacked = model->widgetsStacked(page.rawValue);
        double h = glanceLedgerHeight(model->glanceLayoutForPage(page.rawValue).pages, stacked) + 4;
        // Editing makes room for extra controls, but only on the page being shown, so the other
        // pages keep their height meanwhile.
        if (p.expandedPage.get() == page && p.isEditingGlanceLayout.get()) h += stacked ? 52 : 70;
        return h;
    }
    }
    return std::nullopt;
}

std::string ContentView::nowPlayingCardHelp() const {
    return presentation->isArrangingSections.get() ? "Drag to move Now Playing" : "Press and hold to arrange sections";
}

// Starts arranging from the pressed card's page. A press held while arranging is already on is
// ignored, so it cannot begin a second time.
void ContentView::nowPlayingCardLongPressed(ExpandedPage page) const {
    if (presentation->isArrangingSections.get()) return;
    presentation->beginArrangingSections(page);
}

// Builds the view of one section. Recents and the combined menu set their own height, while the
// other branches are framed to the scaled result of homeSectionHeight.
ui::View ContentView::homeSection(IslandPageSection section, ExpandedPage page, const std::vector<IslandPageSection>& sections) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const double height = homeSectionHeight(section, page, sections).value_or(0);
    const auto self = sharedCopy();
    switch (section) {
    case IslandPageSection::nowPlaying: {
        auto track = model->nowPlaying.get();
        // A track with an empty title is treated as no track, so the card shows its empty state
        // instead of a blank title.
        if (track && track->title.empty()) track = std::nullopt;
        // The long press is added as a simultaneous gesture, so the card's own controls keep
        // working beside it. It needs 0.45 seconds with little movement. The card is marked active
        // only on the page being shown.
        return ui::View(NowPlayingExpandedView { .track = std::move(track), .model = model, .isActive = p.expandedPage.get() == page })
            .padding(ui::Edge::horizontal, 12 * f)
            .frame(ui::height(height * f))
            .transition(ui::AnyTransition::opacity().combined(ui::AnyTransition::move(ui::Edge::top)))
            .simultaneousGesture(ui::LongPressGesture(0.45, 10).onEnded([self, page] { self->nowPlayingCardLongPressed(page); }))
            .help(nowPlayingCardHelp());
    }
    case IslandPageSection::actions: {
        if (sectionsContain(model->visibleSections(page.rawValue, false), IslandPageSection::recents)) return combinedMenuSection(page);
        if (page.rawValue == 0) return actionsSectionPane(page).frame(ui::height(height * f));
        // Pages other than the first embed the full actions pane. Its callbacks lead back to this
        // view through the shared copy, because they run long after this call.
        ActionsPaneView pane(model, presentation);
        pane.status = [self](const Tile& t) { return self->tileStatus(t); };
        pane.onRun = [self](const Tile& t) { self->runTile(t); };
        pane.onSecondary = [self](const Tile& t) { self->openTileQuickActions(t); };
        pane.onEditTile = [self](const Tile& t) { self->presentation->showQuickActions(t); };
        pane.embedded = true;
        pane.embeddedHostPage = page;
        pane.bottomInset = 8;
        return ui::View(std::move(pane)).frame(ui::height(height * f)).padding(ui::Edge::horizontal, 16 * f);
    }
    case IslandPageSection::recents: return recentsSection(page);
    // The gap below the widgets is added only when another section follows them on the page.
    case IslandPageSection::widgets:
        return ui::View(HomeWidgetPaneView { .model = model, .presentation = presentation, .page = page.rawValue })
            .frame(ui::height(height * f))
            .padding(ui::Edge::bottom, model->hasSectionsAfterWidgets(page.rawValue) ? 8 * f : 0);
    }
    return ui::View();
}

// Frames arrive in scaled points and are stored unscaled: at a scale of 1.5, a top edge at 300 is
// stored as 200. sectionDragChanged divides the pointer in the same way, and a change to one
// without the other would shift the drop positions.
void ContentView::recordSectionFrame(const PrimarySectionKey& key, const Rect& measured) const {
    const double s = presentation->effectiveScale();
    const Rect frame = s == 1 ? measured : Rect(measured.minX() / s, measured.minY() / s, measured.width() / s, measured.height() / s);
    auto& frames = homeSectionFrameStore.get()->frames;
    const auto it = frames.find(key);
    // Layout can report the same frame repeatedly, so only a changed one is written.
    if (it == frames.end() || it->second != frame) frames[key] = frame;
}

// Without this, a section that has left the page could still be found by its old frame during a
// drag.
void ContentView::removeSectionFrame(const PrimarySectionKey& key) const { homeSectionFrameStore.get()->frames.erase(key); }

// An invisible view that measures its section in the page's named space. The drag gesture uses the
// same space, which makes the pointer and the frames comparable. It is hidden from hits and from
// accessibility.
ui::View ContentView::sectionFrameReporter(ExpandedPage page, IslandPageSection section) const {
    const auto self = sharedCopy();
    const PrimarySectionKey key { page, section };
    const std::string space = primarySectionSpaceName(page);
    return ui::View(ui::GeometryReader([self, key, space](const ui::GeometryProxy& proxy) {
               self->recordSectionFrame(key, proxy.frame(ui::CoordinateSpace::named(space)));
               return ui::View(ui::Color::clear);
           }))
        .onDisappear([self, key] { self->removeSectionFrame(key); })
        .allowsHitTesting(false)
        .accessibilityHidden(true);
}

// Returns the section the dragged one should stand before: the first in order whose middle lies
// below the pointer. Nullopt means the end. With middles at 86, 250 and 400 and the first section
// dragged, a pointer at 300 gives the third and one at 450 gives nullopt. Sections without a
// stored frame are passed over.
std::optional<IslandPageSection> ContentView::sectionDragTarget(const HomeSectionFrameStore& store, ExpandedPage page, IslandPageSection dragged,
                                                                const std::vector<IslandPageSection>& sections, double y) {
    for (const IslandPageSection s : sections) {
        if (s == dragged) continue;
        const auto it = store.frames.find({ page, s });
        if (it == store.frames.end()) continue;
        if (it->second.midY() > y) return s;
    }
    return std::nullopt;
}

// Runs for each movement of the drag and moves the section while the pointer is still down, not on
// release.
void ContentView::sectionDragChanged(ExpandedPage page, IslandPageSection section, const std::vector<IslandPageSection>& sections, double y) const {
    const PrimarySectionKey key { page, section };
    auto dragging = draggingHomeSection.get();
    if (!dragging) {
        dragging = key;
        draggingHomeSection.set(key);
    }
    // The first section to move claims the drag until it ends, so a second gesture on another
    // section has no effect.
    if (*dragging != key) return;
    const double s = presentation->effectiveScale();
    const double pointer = s == 1 ? y : y / s;
    const auto target = sectionDragTarget(*homeSectionFrameStore.get(), page, section, sections, pointer);
    // Works out the order the drop would give: take the section out, then insert it before the
    // target or at the end. With now playing, actions and widgets, dragging now playing until the
    // target is widgets gives actions, now playing, widgets.
    std::vector<IslandPageSection> order = sections;
    std::erase(order, section);
    const auto at = target ? std::ranges::find(order, *target) : order.end();
    order.insert(at, section);
    // Most movements do not cross a middle and leave the order as it was. Returning here spares a
    // write to the model and a restarted spring each time.
    if (order == sections) return;
    ui::withAnimation(sectionMoveSpring(), [&] { commitSectionMove(page, section, target, sections); });
}

void ContentView::sectionDragEnded() const {
    // Set only when a drag was claimed, so that an end without one does not change the state.
    if (draggingHomeSection.get()) draggingHomeSection.set(std::nullopt);
}

ui::Gesture ContentView::sectionDragGesture(ExpandedPage page, IslandPageSection section, const std::vector<IslandPageSection>& sections) const {
    const auto self = sharedCopy();
    // A drag begins after 6 points of movement. The named space belongs to the page and not to the
    // moving row, so the row's own shift does not alter the pointer's position.
    return ui::DragGesture(6, ui::CoordinateSpace::named(primarySectionSpaceName(page)))
        .onChanged([self, page, section, sections](const ui::GestureValue& v) { self->sectionDragChanged(page, section, sections, v.location.y); })
        .onEnded([self](const ui::GestureValue&) { self->sectionDragEnded(); });
}

// The first section cannot move earlier nor the last one later. A single section, or one not in
// the list, gets no actions.
std::vector<std::string> ContentView::sectionMoveActionNames(IslandPageSection section, const std::vector<IslandPageSection>& sections) {
    const auto it = std::ranges::find(sections, section);
    if (it == sections.end()) return {};
    const auto i = it - sections.begin();
    std::vector<std::string> names;
    if (i >= 1) names.emplace_back("Move earlier");
    if (i + 1 < std::ssize(sections)) names.emplace_back("Move later");
    return names;
}

ui::View ContentView::sectionMoveActions(ui::View row, IslandPageSection section, const std::vector<IslandPageSection>& sections, ExpandedPage page) const {
    const auto self = sharedCopy();
    for (const auto& name : sectionMoveActionNames(section, sections)) {
        // The direction is read back from the name, so this text must match the one in
        // sectionMoveActionNames. A mismatch would turn both actions into moves down.
        const int offset = name == "Move earlier" ? -1 : 1;
        row = row.accessibilityAction(name, [self, section, offset, page] { self->moveSection(section, offset, page); });
    }
    return row;
}

// The order is read afresh, because the action may run after the sections have changed since the
// row was drawn. A section that is no longer there is left alone.
void ContentView::moveSection(IslandPageSection section, int offset, ExpandedPage page) const {
    const auto sections = primarySections(page);
    const auto it = std::ranges::find(sections, section);
    if (it == sections.end()) return;
    const int i = int(it - sections.begin());
    // Clamped to the list, so a move past either end comes out as the present place and returns
    // without a write.
    const int d = std::clamp(i + offset, 0, int(sections.size()) - 1);
    if (d == i) return;
    auto order = sections;
    order.erase(order.begin() + i);
    order.insert(order.begin() + d, section);
    // The model takes a neighbor and not an index. Moving the first of three sections by 1 gives
    // place 1, and the target is the one now at place 2. At the last place there is no neighbor,
    // and nullopt stands for the end.
    const std::optional<IslandPageSection> target = d + 1 < int(order.size()) ? std::optional(order[d + 1]) : std::nullopt;
    ui::withAnimation(sectionMoveSpring(), [&] { commitSectionMove(page, section, target, sections); });
}

// The one place where both the drag and the accessibility moves reach the model. A page that no
// longer exists is ignored. The displayed order goes along with the move, since the stored page
// works out the new one from it, and only the resulting sections are saved.
void ContentView::commitSectionMove(ExpandedPage page, IslandPageSection section, std::optional<IslandPageSection> before,
                                    const std::vector<IslandPageSection>& sections) const {
    const auto stored = model->page(page.rawValue);
    if (!stored) return;
    model->setSections(stored->moveSection(section, before, sections).sections, page.rawValue);
}

}
