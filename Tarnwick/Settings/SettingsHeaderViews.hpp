#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/SettingsCore/SettingsShellHooks.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The settings' actions menu in the island header: default actions, lessons, setup, updates, reset and quit,
// the three with lasting effect behind a confirmation.
struct SettingsUtilitiesButton {
    enum class PendingAction { restoreActions, resetDefaults, quit };
    enum class Item { restoreActions, learn, continueSetup, runSetupAgain, checkForUpdates, resetDefaults, quit, divider };
    struct Confirmation {
        const char* title;
        const char* message;
        const char* confirm;
    };

    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    ui::State<bool> isShowing { false };
    ui::State<std::optional<PendingAction>> pendingAction { std::nullopt };
    // The application's updater; the installed one when none is given.
    SettingsUpdates* updater { nullptr };

    // The menu's entries in order, for the open section, the setup on screen, the stored resume step and
    // whether the updater has its controller.
    static std::vector<Item> menuItems(const IslandPresentation& presentation, const std::optional<IslandSetupStep>& resume,
                                       bool hasUpdateController);
    static std::string updateSubtitle(const SettingsUpdates::State& state, const std::string& version);
    static Confirmation confirmation(PendingAction action);
    // What the confirming button does after the popover closed.
    static void perform(PendingAction action, IslandViewModel& model);
    // After a reset: a presentation left on a page that is gone shows the default page.
    static void returnRemovedPagesToDefault(const IslandViewModel& model,
                                            const std::vector<std::shared_ptr<IslandPresentation>>& presentations);

    // The popover: the menu, or the confirmation of the pending action.
    ui::View popoverContent(const ui::Environment& env) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Opens the weather settings popover from the widget inspector and the weather panel's header.
struct WeatherSettingsChip {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    // Opens it (again, when open) and lets the header policy know.
    void openPopover() const;
    // When the chip goes: closes an open popover.
    void closePopoverIfOpen() const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
