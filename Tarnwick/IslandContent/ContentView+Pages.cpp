// The pages of the open island side by side with only the current one shown, the column of one page's
// sections, the row around each section and the page's estimated height.
#include <algorithm>
#include <string_view>

#include "Foundation/JsonEnum.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/TileDragKit.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Decides which sections a page shows, estimates how tall they stand and builds the views from the
// same list. The pager makes one layer per page ID, each layer holds a column, and the column
// makes one row per section. The estimate and the column both start from primarySections and
// repeat the same gaps, so a spacing change in one must be made in the other. Rows take their
// arranging and dragging state from the presentation and draggingHomeSection, and the column ends
// a drag whose section has left its page.
bool contains(const std::vector<IslandPageSection>& sections, IslandPageSection section) {
    return std::ranges::find(sections, section) != sections.end();
}

// Kept unscaled: the estimate returns it as it is, while primarySectionList multiplies it by the
// scale, so both describe the same empty page.
constexpr double emptyPageHeight = 150;

}

// Recents give way to actions on the same page, and the other sections keep their order: actions,
// widgets, recents becomes actions, widgets.
std::vector<IslandPageSection> ContentView::primarySections(ExpandedPage page) const {
    auto sections = model->visibleSections(page.rawValue, false);
    if (contains(sections, IslandPageSection::actions)) std::erase(sections, IslandPageSection::recents);
    return sections;
}

// The gaps are added without the scale, 12 here against 12 * f in the column, because pageLayer
// multiplies the height it is given.
double ContentView::estimatedPrimaryHeight(ExpandedPage page) const {
    const auto sections = primarySections(page);
    if (sections.empty()) return emptyPageHeight;
    const std::size_t pageCount = model->pageIDs().size();
    const bool after = model->hasSectionsAfterWidgets(page.rawValue);
    double h = 0;
    for (const IslandPageSection s : sections) {
        // A section without a known height adds nothing itself but still counts towards the gaps
        // below.
        h += homeSectionHeight(s, page, sections).value_or(0);
        if (s == IslandPageSection::widgets && after) h += 8;
    }
    // Gaps lie between sections, so three sections add 24. The early return for an empty list
    // matters here: size() - 1 is unsigned and would wrap around at zero.
    h += 12.0 * double(sections.size() - 1);
    const IslandPageSection last = sections.back();
    // The closing 6 is added at most once. A page with widgets gets it regardless of page count;
    // otherwise there must be several pages and the last section must be recents, or actions on a
    // page other than 0.
    if (model->pageShowsWidgets(page.rawValue)) h += 6;
    else if (pageCount > 1 && (last == IslandPageSection::recents || (last == IslandPageSection::actions && page.rawValue != 0))) h += 6;
    return h;
}

// Distance is counted in positions, not raw IDs. With IDs 0, 5, 7 and page 5 current, page 7 sits
// one pitch to the right and page 0 one pitch to the left.
double ContentView::pageOffset(ExpandedPage page, ExpandedPage currentPage, double pitch) const {
    const auto ids = model->pageIDs();
    const auto index = [&](ExpandedPage p) {
        const auto it = std::ranges::find(ids, p.rawValue);
        // A page missing from the list uses its raw ID as its position, so the offset still has a
        // value.
        return it == ids.end() ? double(p.rawValue) : double(it - ids.begin());
    };
    return pitch * (index(page) - index(currentPage));
}

ui::View ContentView::pagePager(double height, ExpandedPage currentPage, double pitch) const {
    ui::Views layers;
    // The page ID is the layer's identity, so reordering the pages moves a layer instead of
    // turning it into another page.
    for (const std::int64_t id : model->pageIDs()) layers.push_back(pageLayer(id, currentPage, height, pitch).id(std::to_string(id)));
    return ui::ZStack(ui::Alignment::top, std::move(layers));
}

// Pages other than the current one stay in the tree. Opacity alone would leave them able to take
// clicks and be read by VoiceOver, so hit testing and accessibility are switched off along with
// it.
ui::View ContentView::pageLayer(ExpandedPage page, ExpandedPage currentPage, double height, double pitch) const {
    const double f = presentation->effectiveScale();
    const bool current = page == currentPage;
    return primarySectionColumn(page)
        .frame(ui::maxWidth(ui::infinity).minHeight(height * f).maxHeight(height * f), ui::Alignment::top)
        .opacity(current ? 1 : 0)
        .offset(f * pageOffset(page, currentPage, pitch), 0)
        .allowsHitTesting(current)
        .accessibilityHidden(!current);
}

// Several columns exist at once, so the page ID keeps their coordinate spaces apart.
std::string ContentView::primarySectionSpaceName(ExpandedPage page) { return "tarnwick.primarysections." + std::to_string(page.rawValue); }

ui::View ContentView::primarySectionColumn(ExpandedPage page) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const auto sections = primarySections(page);
    const auto curve = std::optional(animationC());
    // The Siri context is on for the current page alone, and only while no arranging or editing
    // mode is active.
    const bool siri = p.expandedPage.get() == page && !p.isArrangingSections.get() && !p.isEditingGlanceLayout.get() && !p.isEditingHomeActions.get();
    const auto self = sharedCopy();
    ui::View column = ui::VStack(ui::HorizontalAlignment::center, 12 * f, { primarySectionList(sections, page) }).coordinateSpace(primarySectionSpaceName(page));
    return islandSiriContextScope(std::move(column), siri)
        .animation(curve, model->actionsDockPlacement.get())
        .animation(curve, model->recentAppsPlacement.get() == IslandViewModel::RecentAppsPlacement::home)
        .animation(curve, model->homeSectionOrder.get())
        .animation(curve, model->hasNowPlayingTrack())
        .animation(curve, p.isEditingHomeActions.get())
        .onChange(sections, [self, page](const std::vector<IslandPageSection>&, const std::vector<IslandPageSection>& now) {
            self->dropVanishedDraggedSection(page, now);
        });
}

ui::View ContentView::primarySectionList(const std::vector<IslandPageSection>& sections, ExpandedPage page) const {
    const double f = presentation->effectiveScale();
    if (sections.empty())
        return ui::VStack(ui::HorizontalAlignment::center, 8 * f, { emptyPagePlaceholder(page) }).frame(ui::maxWidth(ui::infinity)).frame(ui::height(emptyPageHeight * f));
    ui::Views rows;
    // The section's raw name identifies its row, which lets a reorder move rows; it relies on a
    // section appearing once per page.
    for (const IslandPageSection s : sections) rows.push_back(primarySectionRow(s, page, sections).id(std::string(toRaw(s))));
    return ui::VStack(ui::HorizontalAlignment::center, 12 * f, std::move(rows));
}

ui::View ContentView::emptyPagePlaceholder(ExpandedPage page) const {
    const double f = presentation->effectiveScale();
    const auto stored = model->page(page.rawValue);
    // Held weakly so that the button's action does not keep the presentation alive.
    std::weak_ptr<IslandPresentation> weak = presentation;
    const ui::View edit = ui::Button(ui::Text("Edit Page…").font(ui::Font::system(12 * f)).foregroundStyle(ui::secondary), [weak, page] {
                              if (auto q = weak.lock()) q->openPageEditor(page, false);
                          }).environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
    return ui::VStack(ui::HorizontalAlignment::center, 8 * f, {
                                                                  ui::Image::system(stored ? stored->symbol : "square.grid.2x2").font(ui::Font::system(22 * f)).foregroundStyle(ui::secondary),
                                                                  ui::Text("Nothing to show yet").font(ui::Font::system(13 * f, ui::Weight::medium)),
                                                                  edit,
                                                              });
}

ContentView::PrimarySectionRowState ContentView::primarySectionRowState(IslandPageSection section, ExpandedPage page,
                                                                          const std::vector<IslandPageSection>& sections) const {
    const IslandPresentation& p = *presentation;
    PrimarySectionRowState state;
    // While the glance layout is being edited the widgets row drops out of arranging, since the
    // drag overlay would otherwise cover it.
    state.arranging = p.isArrangingSections.get() && !(section == IslandPageSection::widgets && p.isEditingGlanceLayout.get());
    state.movable = state.arranging && sections.size() > 1;
    // The key includes the page, so the same section on another page keeps full opacity.
    state.opacity = draggingHomeSection.get() == PrimarySectionKey { page, section } ? 0.75 : 1;
    if (state.arranging) state.accessibilityLabel = sectionTitle(section);
    if (state.movable) {
        const auto it = std::ranges::find(sections, section);
        // Positions are spoken from 1: index 2 of three sections gives "Position 3 of 3". A
        // section not in the list reads as 1.
        const auto position = it == sections.end() ? 1 : (it - sections.begin()) + 1;
        state.accessibilityValue = "Position " + std::to_string(position) + " of " + std::to_string(sections.size());
    } else if (state.arranging) {
        state.accessibilityValue = "Only section on this page";
    }
    return state;
}

ui::View ContentView::primarySectionRow(IslandPageSection section, ExpandedPage page, const std::vector<IslandPageSection>& sections) const {
    const PrimarySectionRowState state = primarySectionRowState(section, page, sections);
    // Opacity and jiggle wrap the section before the overlay and frame reporter are added, so
    // neither of those is inside the jiggle.
    ui::View row = tileJiggle(homeSection(section, page, sections).opacity(state.opacity), state.movable, sectionJiggleSeed(section), 0, 0.3);
    if (state.arranging) {
        // A movable row drags to a new place; a lone one swallows the drag so nothing beneath it moves.
        const ui::Gesture drag = state.movable ? sectionDragGesture(page, section, sections) : ui::Gesture(ui::DragGesture(0).onChanged([](const ui::GestureValue&) {}));
        // A clear fill draws nothing, so the content shape is what gives the drag its full area.
        row = row.overlay(ui::Rectangle().fill(ui::Color::clear).contentShape(ui::Rectangle()).accessibilityHidden(true).gesture(drag));
    }
    // While arranging, the row is a single accessibility element described by the label and value
    // below; otherwise its own controls stay reachable.
    row = row.background(sectionFrameReporter(page, section))
              .accessibilityElement(state.arranging ? ui::AccessibilityChildBehavior::ignore : ui::AccessibilityChildBehavior::contain);
    if (!state.accessibilityLabel.empty()) row = row.accessibilityLabel(state.accessibilityLabel);
    if (!state.accessibilityValue.empty()) row = row.accessibilityValue(state.accessibilityValue);
    return state.movable ? sectionMoveActions(std::move(row), section, sections, page) : row;
}

// Each page's column calls this with its new sections. The page test keeps a change on one page
// from ending a drag that belongs to another.
void ContentView::dropVanishedDraggedSection(ExpandedPage page, const std::vector<IslandPageSection>& sections) const {
    const auto& dragging = draggingHomeSection.get();
    if (dragging && dragging->page == page && !contains(sections, dragging->section)) draggingHomeSection.set(std::nullopt);
}

}
