#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The question behind the page editor's Delete button.
struct IslandPageDeleteConfirmation {
    std::string pageName;
    bool canDelete { false };
    std::function<void()> cancel {};
    std::function<void()> remove {};

    std::string question() const { return "Are you sure you want to delete \u201C" + pageName + "\u201D?"; }
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The page editor's Create or Save button: a glass capsule tinted with the accent.
struct IslandPageEditorPrimaryButtonStyle {
    struct PrimaryBody {
        ui::View label;
        bool isPressed { false };
        bool isEnabled { true };
        ui::View body(const ui::Environment& env) const;
        TARNWICK_VIEW_MODIFIERS
    };
    static ui::ButtonStyle style();
};

// The pane that creates a page or changes one: its icon, its sections, and its deletion behind a question.
// The choices are mirrored into the presentation's drafts, so the page dock shows the icon as it is chosen
// and an editor built again for the same page keeps them.
struct IslandPageEditor {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    ui::State<std::string> symbol { std::string("square.grid.2x2") };
    ui::State<std::vector<IslandPageSection>> sections { std::vector<IslandPageSection> { IslandPageSection::widgets } };

    static const std::vector<IslandPageSection>& contentChoices();
    // Below this available width (unscaled) the choosers stack.
    static constexpr double wideThreshold = 428;
    static bool isWide(double availableWidth, double factor);

    // The icon's catalogue name unless taken, else "Page N" from the page count plus one upwards.
    static std::string suggestedName(const IslandViewModel& model, const std::string& symbol);
    std::string suggestedName() const { return suggestedName(*model, symbol.get()); }
    void restoreEditingState() const;
    void setSymbol(const std::string& value) const;
    void setSections(const std::vector<IslandPageSection>& value) const;
    void save() const;
    void cancel() const;
    void handleExitCommand() const;
    void setConfirmingDeletion(bool confirming) const;
    void deleteConfirmed(std::int64_t page) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View mainArea(bool wide, double factor) const;
    ui::View footer(const ui::Environment& env) const;
};

}
