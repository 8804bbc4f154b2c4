// The open island: the container around the pane content, its overlays, and the home content of a page.
#include <algorithm>

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Learning/IslandSetupStripHost.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Tarnwick/WindowShelf/WindowShelfView.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Gives animations the tile's identity to compare. Opening, closing or switching tiles changes the
// value, while a new label on the same tile does not. nullopt stands for no tile.
std::optional<Uuid> idOf(const std::optional<Tile>& tile) { return tile ? std::optional(tile->id) : std::nullopt; }

}

bool ContentView::showsSpotlightBackdrop() const {
    // The lesson's highlighted steps are the ones that spotlight the island.
    return presentation->isNavigationLessonStepHighlighted() && presentation->isShowingHome();
}

// Works in unscaled units and multiplies by f once at the end. With a notch height of 40, an
// expandedScale of 2, a content inset of 10, no shelf, no learning panel and f at 1.5, the top is
// (20 + 10) * 1.5 = 45, the bottom 14 * 1.5 = 21 and the sides 27.
ContentView::ExpandedInsets ContentView::expandedContentInsets() const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const NotchGeometry& g = p.geometry.get();
    const bool shelf = p.activeWindowShelfTile->has_value();
    // An open window shelf starts at the very top and gets no inset for the notch.
    const double top = shelf ? 0 : g.notchRect.height() / g.expandedScale + p.expandedContentInset();
    // The 14 is dropped only when a shelf is open and no lesson is active; an active lesson brings
    // it back, along with the panel's height.
    const double bottom = p.learningPanelHeight() + (!shelf || p.isLearningActive() ? 14 : 0);
    return { 18 * f, top * f, bottom * f };
}

void ContentView::sectionArrangingChanged(bool arranging) const {
    // If arranging stops in the middle of a drag, no drop will come to clear the dragged section,
    // so it is cleared here.
    if (!arranging && draggingHomeSection.get()) draggingHomeSection.set(std::nullopt);
}

void ContentView::expandedPageChanged(ExpandedPage page) const {
    const auto& dragging = draggingHomeSection.get();
    // A drag belongs to the page it began on. Moving to another page drops it, while a change that
    // ends on the same page leaves it alone.
    if (dragging && dragging->page != page) draggingHomeSection.set(std::nullopt);
}

ui::View ContentView::expandedContent(bool reduceMotion) const {
    const IslandPresentation& p = *presentation;
    const ExpandedInsets insets = expandedContentInsets();
    const auto c = std::optional(animationC());
    // The change reactions outlive this call, so they capture a copy of the view instead of this.
    const ContentView self = *this;
    ui::View content = islandSpotlightBackdrop(expandedPaneContent(reduceMotion), showsSpotlightBackdrop())
                           .padding(ui::Edge::horizontal, insets.horizontal)
                           .padding(ui::Edge::top, insets.top)
                           .padding(ui::Edge::bottom, insets.bottom)
                           .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::top);
    // The strip is laid on before the header, so the header and the shelf message draw above it.
    // All three are attached after the padding and therefore ignore the content insets.
    if (p.isLearningActive()) content = content.overlay(lessonStripOverlay(), ui::Alignment::bottom);
    // Each animation watches one value, so a pane whose state is missing from this list would
    // switch without animation. Tiles are watched by id and the editor lane only by whether it is
    // open.
    return content.overlay(expandedHeader(reduceMotion), ui::Alignment::top)
        .overlay(windowShelfMessageOverlay(), ui::Alignment::topTrailing)
        .animation(c, p.activeCrownSlot.get())
        .animation(c, p.expandedPage.get())
        .animation(c, p.isArrangingSections.get())
        .animation(c, p.isEditingGlanceLayout.get())
        .animation(c, p.isEditingHomeActions.get())
        .animation(c, p.isEditingPages.get())
        .animation(c, p.editingHomeActionTileID.get())
        .animation(c, idOf(p.activeQuickActionTile.get()))
        .animation(c, idOf(p.activeWindowShelfTile.get()))
        .animation(c, p.isFilesOpen.get())
        .animation(c, p.isPasswordsOpen.get())
        .animation(c, p.isNotificationCenterOpen.get())
        .animation(c, p.crownEditorLane->has_value())
        .animation(c, p.settingsSection.get())
        .animation(c, p.isPageEditorOpen.get())
        .onChange(p.isArrangingSections.get(), [self](const bool&, const bool& now) { self.sectionArrangingChanged(now); })
        .onChange(p.expandedPage.get(), [self](const ExpandedPage&, const ExpandedPage& now) { self.expandedPageChanged(now); });
}

ui::View ContentView::lessonStripOverlay() const {
    const IslandPresentation& p = *presentation;
    if (!p.isLearningActive()) return ui::View(ui::Color::clear).frame(ui::size(0, 0));
    const double f = p.effectiveScale();
    // A visible window shelf pushes the strip further in from the sides: at f = 2 the padding is
    // 128 instead of 68.
    return ui::View(IslandSetupStripHost { presentation })
        .padding(ui::Edge::horizontal, (p.isWindowShelfPaneVisible() ? 64 : 34) * f)
        .padding(ui::Edge::bottom, 20 * f)
        .transition(ui::AnyTransition::opacity());
}

ui::View ContentView::windowShelfMessageOverlay() const {
    const IslandPresentation& p = *presentation;
    const auto& tile = p.activeWindowShelfTile.get();
    // Both tests are needed: the tile is dereferenced below, and a tile can be set while the pane
    // is not visible.
    if (!p.isWindowShelfPaneVisible() || !tile) return ui::View(ui::Color::clear).frame(ui::size(0, 0));
    return ui::View(WindowShelfMessageView { recentAppTilesForDock(*tile), windowShelf.get(), &AppIconCache::shared() })
        .padding(ui::Edge::trailing, 68 * p.effectiveScale());
}

// The distance from one page to the next is the expanded width, but at least 300. A width of 280
// gives 300, and 420 gives 420.
double ContentView::homePagesPitch() const { return std::max(presentation->geometry->expandedSize.width, 300.0); }

ContentView::HomePagesOverdraw ContentView::homePagesOverdraw(ui::ColorScheme scheme) const {
    const IslandSurfaceSettings settings = effectiveSurfaceSettings();
    // Native glass counts only when the glass effect itself is on. In a light scheme with the
    // effect off, usesNativeGlass alone changes nothing.
    const bool darkOrNative = scheme == ui::ColorScheme::dark || (settings.glassEffectEnabled && settings.usesNativeGlass);
    const auto sections = primarySections(presentation->expandedPage.get());
    const bool widgets = std::ranges::find(sections, IslandPageSection::widgets) != sections.end();
    // The wide margin needs both the look and a widgets section on the current page; in all other
    // cases the small one applies.
    if (darkOrNative && widgets) return { 32, 32 };
    return { 0, 12 };
}

ui::View ContentView::homePages() const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const ExpandedPage page = p.expandedPage.get();
    const double height = estimatedPrimaryHeight(page);
    const double pitch = homePagesPitch();
    // The overdraw becomes negative padding on the mask, which makes it larger than the frame. An
    // overdraw of 32 at f = 1.5 leaves 48 visible beyond the edge.
    const HomePagesOverdraw over = homePagesOverdraw(inheritedColorScheme());
    const ContentView self = *this;
    // The mask reaches beyond the frame, so what draws past its edges stays visible that far.
    const ui::View mask = ui::Rectangle().padding(EdgeInsets { -over.vertical * f, -over.horizontal * f, -over.vertical * f, -over.horizontal * f });
    // The pager receives the unscaled height, while the frame around it is scaled by f. The frame
    // is needed because a GeometryReader takes all the space it is offered.
    return ui::View(ui::GeometryReader([self, height, page, pitch](const ui::GeometryProxy&) { return self.pagePager(height, page, pitch); }))
        .frame(ui::height(height * f), ui::Alignment::top)
        .mask(mask)
        .animation(std::optional(animationC()), page);
}

double ContentView::learningHomeHeight() const {
    const IslandPresentation& p = *presentation;
    const NotchGeometry& g = p.geometry.get();
    // Subtracts what expandedContentInsets reserves when no shelf is open, so the 14 must match
    // there. With a height of 400, 20 for the notch, an inset of 10 and a panel of 100, the room
    // is 256.
    const double room = g.expandedSize.height - g.notchRect.height() / g.expandedScale - p.expandedContentInset() - 14 - p.learningPanelHeight();
    // Never negative and never more than the page needs: with 256 of room, a page estimated at 300
    // gets 256 and one estimated at 200 gets 200.
    return std::min(std::max(room, 0.0), estimatedPrimaryHeight(p.expandedPage.get()));
}

}
