/*
 * Lists as buttons the widgets that a page does not show yet, and adds the one that is pressed.
 * The list is worked out from the model's layout when the body is built and once more on the
 * press.
 */
#include "Tarnwick/Glances/GlanceWidgetAddPicker.hpp"

#include <algorithm>

#include "Tarnwick/Model/IslandViewModel.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

std::vector<GlanceModule> GlanceWidgetAddPicker::addableModules() const {
    const auto shown = GlanceLayout::allEntries(model->glanceLayoutForPage(page).pages);
    std::vector<GlanceModule> addable;
    for (const auto& [module, name] : RawCases<GlanceModule>::values)
        if (std::ranges::none_of(shown, [m = module](const GlanceEntry& e) { return e.module == m; })) addable.push_back(module);
    return addable;
}

void GlanceWidgetAddPicker::add(GlanceModule module) const {
    // A button can be older than the layout it was built from. A module that has reached the page
    // since then stops here, without a toggle and without onAdd.
    const auto addable = addableModules();
    if (std::ranges::find(addable, module) == addable.end()) return;
    model->toggleGlanceModule(module, page);
    if (onAdd) onAdd();
}

ui::View GlanceWidgetAddPicker::body(const ui::Environment&) const {
    // The button actions run after body has returned, so they capture a copy instead of this.
    const GlanceWidgetAddPicker self = *this;
    ui::Views rows;
    for (GlanceModule module : addableModules())
        rows.push_back(ui::Button(std::string(toRaw(module)), [self, module] { self.add(module); })
                           .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                           .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading));
    if (rows.empty()) rows.push_back(ui::Text("Every widget is on this page").foregroundStyle(ui::secondary));
    return ui::VStack(ui::HorizontalAlignment::leading, 6, std::move(rows)).padding(ui::Edge::all, 12).frame(ui::width(200)).observe(*model);
}

}
