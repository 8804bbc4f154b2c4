/*
 * Builds the controls with which a page's icon and sections are chosen: a grid of icon keys, a
 * list of section switches and a dividing line. The choice itself lives in the bindings handed in;
 * a click writes to them, and each body reads them again to show what is chosen. Only the bounce
 * count and the hover flag are state of the key itself. Sizes are multiplied by the layout factor
 * from the environment, so the numbers here are unscaled.
 */
#include "Tarnwick/Pages/IslandPagePickers.hpp"

#include <algorithm>

#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

namespace {
// Used for the key's own frame and for its column in the grid, which must agree; the grid's total
// width depends on it too.
constexpr double keySide = 36;
}

// The chosen look wins over the hovered one, and a key that is neither keeps an empty background.
// The click handler captures values and bindings rather than `this`, so it does not depend on this
// key object still existing.
ui::View IslandPageIconKey::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    ui::View glyph = ui::Image::system(symbol).font(ui::Font::system(scaled(15, f), ui::Weight::regular));
    // The effect plays when the count changes, so the number itself has no meaning and only has to
    // differ from the last one.
    if (!reduceMotion) glyph = glyph.symbolEffect(ui::SymbolEffect::bounce, bounce.get());
    ui::View background;
    if (isSelected)
        background = SteadyGlass { .cornerRadius = 10, .tint = ui::Color(env.get<ui::TintKey>()).opacity(0.3), .isInteractive = true };
    else if (isHovered.get())
        background = SteadyGlass { .cornerRadius = 10, .isInteractive = true };
    const ui::View label = glyph.foregroundStyle(ui::primary.opacity(isSelected ? 1.0 : 0.88))
                               .frame(ui::size(scaled(keySide, f), scaled(keySide, f)))
                               .background(background)
                               .contentShape(ui::RoundedRectangle(scaled(10, f), ui::CornerStyle::continuous));
    // Bindings, not copies of the key: the grid builds its keys late, where a copy would not reach their state.
    const auto bounceCount = bounce.binding();
    const auto hovered = isHovered.binding();
    const bool chosen = isSelected;
    const auto choose = select;
    ui::View key = ui::Button(label,
                              [bounceCount, chosen, choose, reduceMotion] {
                                  // `chosen` is the state at the time the body was built. A click
                                  // on the chosen key skips the bounce but still calls `select`.
                                  if (!chosen && !reduceMotion) bounceCount.set(bounceCount.get() + 1);
                                  // `select` is empty by default, and calling an empty
                                  // std::function throws.
                                  if (choose) choose();
                              })
                       .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                       .onHover([hovered](bool inside) { hovered.set(inside); })
                       .help(name)
                       .accessibilityLabel(name + " icon");
    if (isSelected) key = key.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
    return key;
}

// The order here is the order in the grid, read row by row. The list is built once, on the first
// call, so references to it stay valid for the rest of the run.
const std::vector<std::pair<std::string, std::string>>& IslandPageIconRow::icons() {
    static const std::vector<std::pair<std::string, std::string>> catalogue {
        { "square.grid.2x2", "General" }, { "house", "Home" },          { "briefcase", "Work" },
        { "sun.max", "Weather" },         { "calendar", "Calendar" },   { "checklist", "Tasks" },
        { "slider.horizontal.3", "Controls" }, { "square.stack.3d.up", "Apps" }, { "music.note", "Music" },
        { "star", "Favorites" },          { "folder", "Files" },        { "globe", "Web" },
    };
    return catalogue;
}

// Returns nothing for a symbol outside the catalogue, which leaves the caller to pick another
// name.
std::optional<std::string> IslandPageIconRow::iconName(const std::string& symbol) {
    for (const auto& [s, name] : icons())
        if (s == symbol) return name;
    return std::nullopt;
}

ui::View IslandPageIconRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const std::string chosen = symbol.get();
    const auto binding = symbol;
    // Four rows of three fixed keys: stacks rather than a lazy grid, so each key keeps its own state.
    ui::Views rows;
    const auto& catalogue = icons();
    for (std::size_t r = 0; r < catalogue.size(); r += 3) {
        ui::Views keys;
        // The bound on `i` lets the last row be short: with 13 icons a fifth row would start at 12
        // and hold one key.
        for (std::size_t i = r; i < std::min(r + 3, catalogue.size()); ++i) {
            const auto& [s, name] = catalogue[i];
            // Each key captures its own symbol and a copy of the binding, so the click still works
            // after this body has returned.
            keys.push_back(ui::View(IslandPageIconKey { .symbol = s, .name = name, .isSelected = s == chosen, .select = [binding, s] { binding.set(s); } })
                               .frame(ui::width(scaled(keySide, f))));
        }
        rows.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(4, f), std::move(keys)));
    }
    // The width is exactly three keys and two gaps: 3 * 36 + 2 * 4 = 116. It has to change along
    // with the key side, the spacing or the number of columns.
    return ui::VStack(ui::HorizontalAlignment::center, scaled(4, f), std::move(rows))
        .frame(ui::width(scaled(116, f)))
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Page icon");
}

// Two controls share one binding: a button made of the symbol and title, and the switch beside it.
// The label stretches to take the free width, which puts the switch at the trailing edge, and its
// rectangular content shape makes the blank part clickable as well.
ui::View IslandPageContentRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool on = isOn.get();
    const auto binding = isOn;
    const ui::View label = ui::HStack(ui::VerticalAlignment::center, scaled(10, f),
                                      { ui::Image::system(symbol)
                                            .font(ui::Font::system(scaled(13, f), ui::Weight::regular))
                                            .frame(ui::width(scaled(20, f)))
                                            .accessibilityHidden(),
                                        ui::Text(title).font(ui::Font::system(scaled(13, f), ui::Weight::light)).lineLimit(1) })
                               .foregroundStyle(ui::primary.opacity(on ? 1.0 : 0.88))
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                               .frame(ui::height(scaled(36, f)))
                               .contentShape(ui::Rectangle());
    // Reads the binding at the click instead of using `on`, which dates from when the body was
    // built. It is hidden from accessibility because the switch already offers the same action
    // under the same title.
    const ui::View flip = ui::Button(label, [binding] { binding.set(!binding.get()); })
                              .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                              .accessibilityHidden();
    // The title is still passed although its label is hidden, since the visible text belongs to
    // the button. The tint is fixed when the body is built, hence the observing of accent changes.
    const ui::View toggle = islandScaledControl(ui::View(ui::Toggle { .title = title, .isOn = isOn })
                                                    .labelsHidden()
                                                    .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                                                    .environment<ui::TintKey>(islandAccent()))
                                .observe(islandAccentChanges());
    return ui::HStack(ui::VerticalAlignment::center, 0, { flip, toggle });
}

// With no default case, compilers can warn here when a section is added without a title. The empty
// string is reached only by a value outside the enum.
std::string IslandPageContentPicker::title(IslandPageSection section) {
    switch (section) {
    case IslandPageSection::nowPlaying: return "Now Playing";
    case IslandPageSection::recents: return "Recent Apps";
    case IslandPageSection::actions: return "Actions";
    case IslandPageSection::widgets: return "Widgets";
    }
    return {};
}

std::string IslandPageContentPicker::symbol(IslandPageSection section) {
    switch (section) {
    case IslandPageSection::nowPlaying: return "play.circle";
    case IslandPageSection::recents: return "square.on.square";
    case IslandPageSection::actions: return "bolt";
    case IslandPageSection::widgets: return "square.grid.2x2";
    }
    return {};
}

// Makes a yes-or-no binding out of membership in the list. Both closures fetch the current list on
// every call, so one row's change is not overwritten by another row's older copy. From widgets,
// switching actions on gives widgets, actions; switching widgets off then leaves actions.
// Switching off the last section stores an empty list.
ui::Binding<bool> IslandPageContentPicker::isOn(IslandPageSection section) const {
    const auto list = sections;
    return ui::Binding<bool>(
        [list, section] {
            const auto now = list.get();
            return std::find(now.begin(), now.end(), section) != now.end();
        },
        [list, section](bool on) {
            auto now = list.get();
            if (on) now.push_back(section);
            else std::erase(now, section);
            list.set(std::move(now));
        });
}

ui::View IslandPageContentPicker::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views rows;
    // The id comes from the section and not from its position, so a row keeps its identity when
    // `choices` changes; a section should therefore appear there once.
    for (const auto section : choices)
        rows.push_back(ui::View(IslandPageContentRow { .title = title(section), .symbol = symbol(section), .isOn = isOn(section) })
                           .id(std::size_t(section)));
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(4, f), std::move(rows))
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Page contents");
}

// Only the thickness is fixed, as width for a vertical line and as height for a horizontal one;
// the other dimension is left to the surrounding layout.
ui::View IslandPageEditorDivider::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::View line = ui::Rectangle().fill(ui::primary.opacity(0.16));
    const double thickness = scaled(0.5, f);
    return (axis == ui::Axis::vertical ? line.frame(ui::width(thickness)) : line.frame(ui::height(thickness))).accessibilityHidden();
}

}
