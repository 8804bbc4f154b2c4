/*
 * Shows the widget kinds a page lacks as a grid of tiles and adds the clicked one to that page.
 * The body asks for the available kinds and builds a tile for each, or a short message when none
 * are left. A click goes through the add step, which checks the kind again, changes the layout
 * through the model, and then moves the selection and the carousel page held by the presentation.
 * Both objects are observed, so the grid is built again when either changes.
 */
#include "Tarnwick/GlancesViews/GlanceWidgetAddPicker.hpp"

#include <algorithm>

#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

std::vector<GlanceModule> GlanceWidgetAddPicker::availableModules() const {
    // The layout's carousel pages are flattened first, so a kind on any of them counts as shown,
    // even if that carousel page is not the one in view.
    const auto shown = GlanceLayout::allEntries(model->glanceLayoutForPage(page).pages);
    std::vector<GlanceModule> available;
    for (GlanceModule module : addableGlanceModules())
        if (std::ranges::none_of(shown, [module](const GlanceEntry& e) { return e.module == module; })) available.push_back(module);
    return available;
}

void GlanceWidgetAddPicker::add(GlanceModule module) const {
    // The selection and the carousel page belong to whichever page is expanded. If that is another
    // page, the click changes nothing and `onAdd` does not run.
    if (presentation->expandedPage->rawValue != page) return;
    // A kind the page already holds, or one never offered: a stale tile never removes or adds it.
    const auto available = availableModules();
    if (std::ranges::find(available, module) == available.end()) return;
    // The same toggle takes a module off a page that holds it, as the inspector's Remove does, so
    // the check above has to come first.
    ui::withAnimation(ui::Animation::spring(0.3, 0.84, 0), [&] { model->toggleGlanceModule(module, page); });
    presentation->editingGlanceModule = module;
    // The layout is read again because the toggle has changed it. If the new widget landed on
    // carousel page 1 while page 0 is in view, the carousel moves to 1; if the module is not
    // found, the carousel stays where it is.
    const auto p = GlanceLayout::pageIndex(module, model->glanceLayoutForPage(page).pages);
    if (p && *p != presentation->glanceCarouselPage.get()) presentation->glanceCarouselPage = *p;
    // Runs last, so the callback meets the new layout, selection and carousel page. It may be
    // empty, and it is skipped after an early return.
    if (onAdd) onAdd();
}

ui::View GlanceWidgetAddPicker::tile(GlanceModule module, double f, double displayScale) const {
    // All tiles share one optional hovered module, so at most one of them is highlighted at a
    // time.
    const bool hovered = hoveredModule.get() == module;
    const ui::RoundedRectangle shape(11 * f, ui::CornerStyle::continuous);
    const std::string title(moduleTitle(module));
    const ui::View label = ui::VStack(ui::HorizontalAlignment::center, 5 * f, {
                                                                              ui::Image::system(std::string(systemImage(module)))
                                                                                  .font(ui::Font::system(15 * f, ui::Weight::semibold)),
                                                                              ui::Text(ui::verbatim, title)
                                                                                  .font(ui::Font::system(9.5 * f, ui::Weight::medium))
                                                                                  .lineLimit(1)
                                                                                  .minimumScaleFactor(0.84),
                                                                          })
                               .foregroundStyle(ui::primary.opacity(hovered ? 0.92 : 0.72))
                               .frame(ui::size(78 * f, 78 * f))
                               .background(SteadyGlass { .cornerRadius = 11 })
                               .background(shape.fill(ui::primary.opacity(hovered ? 0.14 : 0.08)))
                               .overlay(shape.strokeBorder(ui::primary.opacity(hovered ? 0.24 : 0.13),
                                                           glancePixelSnappedLineWidth(hovered ? 1 : 0.8, f, displayScale)))
                               .scaleEffect(hovered ? 1.025 : 1)
                               .contentShape(shape)
                               .accessibilityLabel("Add " + title)
                               .accessibilityValue("Available")
                               .accessibilityAddTraits(ui::AccessibilityTraits::isButton());
    // The click handler outlives this call, so it keeps its own picker, whose shared pointers hold
    // the model and the presentation. The hover state is left out because adding does not use it.
    const GlanceWidgetAddPicker self { .model = model, .presentation = presentation, .page = page, .onAdd = onAdd };
    const auto hover = hoveredModule.binding();
    // The accessibility facts sit inside the button, where they win over the button's own.
    return ui::View(ui::Button(label, [self, module] { self.add(module); }))
        .help("Add " + title)
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .onHover([hover, module](bool inside) {
            ui::withAnimation(ui::Animation::easeOut(0.14), [&] { hover.set(inside ? std::optional(module) : std::nullopt); });
        })
        .id(std::string(toRaw(module)));
}

ui::View GlanceWidgetAddPicker::emptyState(double f, double displayScale) const {
    const ui::RoundedRectangle shape(11 * f, ui::CornerStyle::continuous);
    return ui::HStack(ui::VerticalAlignment::center, 7 * f, {
                                                               ui::Image::system("checkmark.circle.fill")
                                                                   .font(ui::Font::system(13 * f, ui::Weight::semibold))
                                                                   .foregroundStyle(ui::Color::green.opacity(0.82)),
                                                               ui::Text("All widgets added")
                                                                   .font(ui::Font::system(11 * f, ui::Weight::medium))
                                                                   .foregroundStyle(ui::primary.opacity(0.58)),
                                                           })
        .padding(ui::Edge::horizontal, 13 * f)
        .frame(ui::maxWidth(ui::infinity).height(44 * f))
        .background(SteadyGlass { .cornerRadius = 11 })
        .background(shape.fill(ui::primary.opacity(0.06)))
        .overlay(shape.strokeBorder(ui::primary.opacity(0.11), glancePixelSnappedLineWidth(0.8, f, displayScale)))
        .accessibilityElement(ui::AccessibilityChildBehavior::combine);
}

ui::View GlanceWidgetAddPicker::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const auto available = availableModules();
    ui::View content;
    if (available.empty()) {
        content = emptyState(f, scale.displayScale);
    } else {
        ui::Views tiles;
        for (GlanceModule module : available) tiles.push_back(tile(module, f, scale.displayScale));
        // Three columns fill the width exactly: 3 × 78 for the tiles, 2 × 10 for the gaps and 2 ×
        // 16 for the padding make the 286 set below. Change one of these numbers and the others
        // must follow.
        const auto column = ui::GridItem::fixed(78 * f).withSpacing(10 * f);
        content = ui::LazyVGrid({ column, column, column }, ui::HorizontalAlignment::center, 10 * f, std::move(tiles));
    }
    return content.padding(ui::Edge::all, 16 * f).frame(ui::width(286 * f)).observe(*model).observe(*presentation);
}

}
