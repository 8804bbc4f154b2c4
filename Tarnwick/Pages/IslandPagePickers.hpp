#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// One key of the page icon grid: the symbol on tinted glass while chosen, on plain glass while hovered.
struct IslandPageIconKey {
    std::string symbol;
    std::string name;
    bool isSelected { false };
    std::function<void()> select {};
    ui::State<int> bounce { 0 };
    ui::State<bool> isHovered { false };

    // A click on a key not yet chosen bounces it (unless motion is reduced), then chooses it.
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The twelve page icons in three columns; a click writes the key's symbol into the binding.
struct IslandPageIconRow {
    ui::Binding<std::string> symbol;

    static const std::vector<std::pair<std::string, std::string>>& icons();
    // The catalogue name of a symbol, compared as exact text.
    static std::optional<std::string> iconName(const std::string& symbol);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// One section's row: its symbol and title, which flip the switch on a click, and the switch.
struct IslandPageContentRow {
    std::string title;
    std::string symbol;
    ui::Binding<bool> isOn;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The sections a page shows, one switch each, always in the order of `choices`; switching one on appends it
// to the bound list, switching it off removes it.
struct IslandPageContentPicker {
    ui::Binding<std::vector<IslandPageSection>> sections;
    std::vector<IslandPageSection> choices;

    static std::string title(IslandPageSection section);
    static std::string symbol(IslandPageSection section);
    ui::Binding<bool> isOn(IslandPageSection section) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The hairline between the editor's two choosers.
struct IslandPageEditorDivider {
    ui::Axis axis { ui::Axis::vertical };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
