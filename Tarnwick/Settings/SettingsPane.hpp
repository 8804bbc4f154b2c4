#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Cancellable.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class FaceUnlockSetupFlowModel;
class IslandPresentation;
class IslandViewModel;

// The screens that carry a display number.
int settingsConnectedScreenCount();

// Runs `action` whenever the screen parameters change, while the view is on screen.
struct SettingsScreenChangeObserver {
    ui::View content;
    std::function<void()> action;
    ui::State<std::shared_ptr<Cancellable>> connection {};
    // The latest body's action, which the connection calls.
    ui::State<std::shared_ptr<std::function<void()>>> latest { std::make_shared<std::function<void()>>() };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The page area of the settings inside the open island: the open section's heading and page, or in its
// place a lesson, the lesson library or the first-run setup.
struct SettingsPane {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    FaceUnlockSetupFlowModel* faceUnlockSetup { nullptr };

    static constexpr const char* topAnchor = "settings-content-top";
    enum class Content { lesson, library, setup, page };
    // The first that applies: a lesson topic, the library, a setup step, else the settings page.
    static Content contentKind(const IslandPresentation& presentation);
    // The section shown: the open one, else the first of the tab order.
    static SettingsSection shownSection(const IslandPresentation& presentation);
    // The heading: "Face Unlock" while its setup runs, else the section's title.
    static std::string headingTitle(SettingsSection section, const FaceUnlockSetupFlowModel* flow);
    // With fewer than two screens, Displays gives way to the first section of the tab order.
    static void applyDisplaysFallback(IslandPresentation& presentation, int screenCount);
    // The measured height at a layout factor of 1.
    static double unscaledContentHeight(double height, double factor) { return factor == 1 ? height : height / factor; }

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
