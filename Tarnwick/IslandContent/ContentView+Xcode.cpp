// The Xcode context menus of the Xcode tile's quick actions: which project, scheme and run destination the
// island's Xcode actions use. The lists and the choosing belong to the view model.
#include <cmath>

#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/NowPlayingExpandedView.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

constexpr const char* emDash = "\u2014";

ui::MenuEntry checkedItem(const std::string& title, bool checked, std::function<void()> action) {
    ui::MenuEntry e = ui::MenuEntry::item(title, std::move(action));
    e.checked = checked;
    return e;
}

// A row of plain text: it has no action and is disabled, so it cannot be chosen.
ui::MenuEntry textEntry(const std::string& title) {
    ui::MenuEntry e = ui::MenuEntry::item(title, nullptr);
    e.disabled = true;
    return e;
}

// One checkable entry per name, the current one checked; the text `none` alone while there are no names.
std::vector<ui::MenuEntry> choiceEntries(const std::vector<std::string>& names, const std::optional<std::string>& current, const char* none,
                                         const std::function<void(const std::string&)>& select) {
    // Gives the menu one explanatory row instead of leaving it empty.
    if (names.empty()) return { textEntry(none) };
    std::vector<ui::MenuEntry> entries;
    // The name and the select function are captured by value, because the entries outlive this
    // call. With no current name, or one that is not in the list, no row is checked.
    for (const auto& name : names) entries.push_back(checkedItem(name, current == name, [select, name] { select(name); }));
    return entries;
}

// The label of one menu: symbol, value and chevrons on a rounded plate with a hairline outline.
struct XcodeMenuLabel {
    // The sizes in the body are written unscaled and multiplied by f, so the whole label grows
    // with the island: the regular 12 point text at f 1.25 is drawn at 15. The compact form uses
    // smaller text, gaps and padding, not a smaller f.
    std::string symbol;
    std::string value;
    bool compact { false };
    double f { 1 };

    // Reads the colour scheme and display scale from the environment, so the plate and its outline
    // follow the place where the label is drawn. Dark raises the opacity of both, the plate from
    // 0.05 to 0.14 and the outline from 0.1 to 0.18.
    ui::View body(const ui::Environment& env) const {
        const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
        const double size = (compact ? 11 : 12) * f;
        const ui::Shape plate = ui::RoundedRectangle(8 * f, ui::CornerStyle::continuous);
        return ui::HStack(ui::VerticalAlignment::center, (compact ? 4 : 6) * f,
                          { ui::Image::system(symbol).font(ui::Font::system(size, ui::Weight::regular)).foregroundStyle(ui::primary.opacity(0.65)),
                            ui::Spacer(3 * f),
                            ui::Text(ui::verbatim, value)
                                .font(ui::Font::system(size, ui::Weight::regular))
                                .foregroundStyle(ui::primary.opacity(0.9))
                                .lineLimit(1)
                                .truncation(ui::Truncation::tail)
                                .layoutPriority(0.5),  // the spacers give way to the value before it truncates
                            ui::Spacer(1 * f),
                            ui::Image::system("chevron.up.chevron.down")
                                .font(ui::Font::system(9 * f, ui::Weight::semibold))
                                .foregroundStyle(ui::primary.opacity(0.6))
                                .layoutPriority(1) })
            .padding(ui::Edge::horizontal, (compact ? 6 : 17) * f)
            .padding(ui::Edge::vertical, (compact ? 5 : 7) * f)
            .padding(ui::Edge::bottom, 1 * f)
            .frame(ui::maxWidth(ui::infinity))
            .background(plate.fill(ui::primary.opacity(dark ? 0.14 : 0.05)))
            .overlay(plate.stroke(ui::primary.opacity(dark ? 0.18 : 0.1), ContentView::xcodeHairlineWidth(f, env.get<ui::DisplayScaleKey>())))
            .contentShape(plate);
    }
    TARNWICK_VIEW_MODIFIERS
};

}

// Removes at most one known ending, matching case exactly: "App.xcodeproj" becomes "App", while
// "App.xcodeproj.xcworkspace" keeps its inner ending. The result is for display only; selections
// and comparisons use the full name.
std::string ContentView::xcodeDisplayName(const std::string& name) {
    for (const std::string suffix : { ".xcworkspace", ".xcodeproj" })
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return name.substr(0, name.size() - suffix.size());
    return name;
}

// An explicit selection wins, then the sole open workspace. With none, or with several and no
// selection, the title falls back to "Active".
std::string ContentView::xcodeProjectTitle() const {
    if (const auto& selected = model->selectedXcodeWorkspace.get()) return xcodeDisplayName(*selected);
    const auto& workspaces = model->xcodeWorkspaces.get();
    if (workspaces.size() == 1) return xcodeDisplayName(workspaces.front());
    return "Active";
}

// Choosing "Active" writes an empty selection, while the other rows write the full workspace name.
// The model is held weakly, so a menu that is still around does not keep it alive and a late
// choice does nothing.
std::vector<ui::MenuEntry> ContentView::xcodeProjectEntries() const {
    std::weak_ptr<IslandViewModel> weak = model;
    // Only a real change is written: every assignment makes the view model refresh the context.
    const auto choose = [weak](std::optional<std::string> workspace) {
        // The outer lambda binds one workspace and returns the action for its row, so each row
        // owns its value.
        return [weak, workspace] {
            auto m = weak.lock();
            if (m && m->selectedXcodeWorkspace.get() != workspace) m->selectedXcodeWorkspace = workspace;
        };
    };
    const auto& selected = model->selectedXcodeWorkspace.get();
    std::vector<ui::MenuEntry> entries { checkedItem("Active", !selected, choose(std::nullopt)) };
    const auto& workspaces = model->xcodeWorkspaces.get();
    // A single workspace needs no row of its own, since the title already names it while nothing
    // is selected. Two workspaces give four entries: "Active", the divider and both names.
    if (workspaces.size() < 2) return entries;
    entries.push_back(ui::MenuEntry::divider());
    for (const auto& name : workspaces) entries.push_back(checkedItem(xcodeDisplayName(name), selected == name, choose(name)));
    return entries;
}

// Chooses through the model's own method rather than by writing a property, as the destination
// menu does too. The weak pointer makes a choice after the model's end a no-op.
std::vector<ui::MenuEntry> ContentView::xcodeSchemeEntries() const {
    std::weak_ptr<IslandViewModel> weak = model;
    return choiceEntries(model->xcodeSchemes.get(), model->activeXcodeScheme.get(), "No schemes", [weak](const std::string& scheme) {
        if (auto m = weak.lock()) m->selectXcodeScheme(scheme);
    });
}

// Checks the row equal to the selected destination; without any destinations, the menu holds only
// the disabled text.
std::vector<ui::MenuEntry> ContentView::xcodeDestinationEntries() const {
    std::weak_ptr<IslandViewModel> weak = model;
    return choiceEntries(model->xcodeRunDestinations.get(), model->selectedXcodeRunDestination.get(), "No run destinations",
                         [weak](const std::string& destination) {
                             if (auto m = weak.lock()) m->selectXcodeRunDestination(destination);
                         });
}

std::vector<ContentView::XcodeMenu> ContentView::xcodeMenus() const {
    const auto& workspaces = model->xcodeWorkspaces.get();
    std::optional<std::string> workspace = model->selectedXcodeWorkspace.get();
    // Falls back to the sole workspace just as xcodeProjectTitle does, so the Siri entity and the
    // visible title name the same project. The two rules must change together.
    if (!workspace && workspaces.size() == 1) workspace = workspaces.front();
    const auto& scheme = model->activeXcodeScheme.get();
    const auto& destination = model->selectedXcodeRunDestination.get();
    // Joins the prefix of the kind to the full name. Without a name there is no entity at all, and
    // xcodeHeaderMenu then leaves the menu without one.
    const auto entity = [](const char* kind, const std::optional<std::string>& name) {
        return name ? std::optional(std::string(kind) + *name) : std::nullopt;
    };
    // The order here is the order on screen. A missing scheme shows a dash and a missing
    // destination the word itself, but these placeholders never reach the entity, which is built
    // from the optional.
    return {
        { "folder.fill", "Project", xcodeProjectTitle(), entity(XcodeWorkspaceEntity::prefix, workspace), xcodeProjectEntries() },
        { "list.bullet.rectangle.fill", "Scheme", scheme.value_or(emDash), entity(XcodeSchemeEntity::prefix, scheme), xcodeSchemeEntries() },
        { "macbook.and.iphone", "Destination", destination.value_or("Destination"), entity(XcodeRunDestinationEntity::prefix, destination),
          xcodeDestinationEntries() },
    };
}

// Takes the scale from the presentation when the label is built, so the label itself needs no
// access to the view.
ui::View ContentView::xcodeMenuLabel(const std::string& symbol, const std::string& value, bool compact) const {
    return XcodeMenuLabel { symbol, value, compact, presentation->effectiveScale() };
}

ui::View ContentView::xcodeHeaderMenu(bool compact) const {
    const double f = presentation->effectiveScale();
    ui::Views menus;
    // The loop owns the returned list, so each menu's entries can be moved out. The value is not
    // moved, because the accessibility value reads it again.
    for (auto& menu : xcodeMenus()) {
        ui::View view = xcodeMenuLabel(menu.symbol, menu.value, compact)
                            .pullDownMenu(std::move(menu.entries))
                            .accessibilityLabel(menu.titleWord)
                            .accessibilityValue(menu.value)
                            .help(menu.help())
                            .padding(ui::Edge::top, 2 * f)
                            .padding(ui::Edge::bottom, 3 * f);
        // Attached last, so the entity covers the finished menu with its padding, and only when
        // there is a name to refer to.
        if (menu.entity) view = islandSiriEntity(std::move(view), *menu.entity);
        menus.push_back(std::move(view));
    }
    return ui::HStack(ui::VerticalAlignment::center, 6 * f, std::move(menus));
}

// Puts a thin separator line above the menus. Its height and insets are scaled like the rest, so
// the row keeps its proportions.
ui::View ContentView::xcodeContextRow(bool compact) const {
    const double f = presentation->effectiveScale();
    ui::View separator = ui::Rectangle()
                             .fill(ui::primary.opacity(0.3))
                             .frame(ui::height(1.2 * f))
                             .padding(ui::Edge::horizontal, 20 * f)
                             .padding(ui::Edge::top, 7 * f)
                             .padding(ui::Edge::bottom, 1 * f);
    return ui::VStack(ui::HorizontalAlignment::center, 10 * f, { std::move(separator), xcodeHeaderMenu(compact) });
}

// Starts from a width of 0.8 and leaves the rounding to the helper of the now-playing view, so
// both follow the same pixel rule. It uses no view state, which lets the label call it without a
// ContentView.
double ContentView::xcodeHairlineWidth(double scale, double pixelScale) { return NowPlayingExpandedView::pixelAlignedWidth(0.8, scale, pixelScale); }

}
