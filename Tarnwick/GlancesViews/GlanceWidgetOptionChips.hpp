#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tarnwick/Glances/CalendarCompactFace.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;
class RemindersGlanceService;
class ShortcutIconStore;

// One choice of an option chip's popover: a checkmark column, an optional icon, the title with an optional
// detail line, and the rest of the popover's width.
struct GlanceChoiceRow {
    bool chosen { false };
    std::optional<ui::View> icon;
    std::string title;
    std::optional<std::string> detail;
    // The reminders rows set the title straight in the row rather than in a text column.
    bool titleInColumn { true };
    std::string accessibilityValueText;
    bool marksSelected { false };
    std::function<void()> action;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The widget editor's icon chip: a plain button that only opens its popover (it never toggles it).
ui::View glanceOptionChip(const std::string& symbol, const std::string& help, const std::string& accessibility, bool bordered,
                          ui::Binding<bool> isPresented, ui::View popover, double factor, double displayScale);

// Which of the user's shortcuts the Shortcuts widget shows; the rows toggle names in the view model.
struct ShortcutChooserChip {
    std::shared_ptr<IslandViewModel> model;
    ShortcutIconStore* store { nullptr };  // none: the shared store
    ui::State<bool> isChoosing { false };

    ShortcutIconStore& shortcuts() const;
    // The popover's scroll area of rows, built again as the models change; asks the store for its list when shown.
    ui::View popover() const;
    ui::View popoverContent(double factor) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// One timer preset's length; its popover steps it through the view model.
struct TimerPresetEditChip {
    std::shared_ptr<IslandViewModel> model;
    std::size_t index { 0 };
    ui::State<bool> isEditingValue { false };

    // The preset at `index`, or 5 when there is none.
    std::int64_t minutes() const;
    std::string accessibilityText() const;
    ui::Binding<std::int64_t> minutesBinding() const;
    ui::View popover() const;
    ui::View popoverContent(double factor) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The face the one-column Today widget shows; choosing one closes the popover.
struct CalendarFaceChooserChip {
    std::shared_ptr<IslandViewModel> model;
    ui::State<bool> isChoosing { false };

    // Stores a face that differs from the one held, then closes the popover.
    static void choose(IslandViewModel& model, CalendarCompactFace face, const ui::Binding<bool>& isChoosing);
    ui::View popover(ui::Binding<bool> isChoosing) const;
    ui::View popoverContent(double factor, ui::Binding<bool> isChoosing) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The list the Reminders widget shows, or all lists; the choice goes through the service's selectList.
struct ReminderListChooserChip {
    std::shared_ptr<RemindersGlanceService> reminders;
    ui::State<bool> isChoosing { false };

    ui::View popover() const;
    ui::View popoverContent(double factor) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
