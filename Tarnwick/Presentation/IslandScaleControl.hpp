#pragma once
#include <optional>
#include <string>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/IslandScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The slider that sizes the open island. A drag moves only `draft`; the setting is committed once, when the
// drag ends. Keys and accessibility steps commit at once.
struct IslandScaleControl {
    ui::Binding<double> value;
    ui::Binding<std::optional<double>> draft;
    ui::Color tint;
    ui::State<bool> isDragging { false };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    double shownValue() const { return draft.get().value_or(value.get()); }
    void commit(double x) const;
    void step(int k) const { commit(shownValue() + k * 0.05); }
    // A slider write: the draft while dragging, else a commit.
    void slide(double x) const;
    void editingChanged(bool editing) const;
    ui::KeyPressResult keyPress(const ui::KeyPress& key, ui::LayoutDirection direction) const;

    static long long percent(double shown);
    static std::string helpText(double shown);
};

}
