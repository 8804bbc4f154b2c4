#pragma once
#include <memory>

#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class IslandPresentation;

// The coach over the open island: the navigation coach while the navigation lesson runs, else the running
// feature practice's coach, nothing otherwise. It gives the coaches their titles and wires their buttons.
struct IslandSetupStripHost {
    std::shared_ptr<IslandPresentation> presentation;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The coach buttons' operations on the presentation.
// Takes back the last recorded step and sets the island up for it again; without outcomes it only sets it up.
void navigationLessonStepBack(IslandPresentation& presentation);
// Leaves the navigation lesson early, practised when a step was done, back to the setup still shown or else
// to the lessons.
void leavePractice(IslandPresentation& presentation);
// Starts the running feature practice over, keeping whether it was started from setup.
void restartFeaturePractice(IslandPresentation& presentation);

// Blurs and fades content the lesson is not about, and takes its pointer input away, while active; the change
// eases out over 0.22 s, or jumps under reduce motion.
struct IslandSpotlightBackdrop {
    ui::View content;
    bool isActive { false };

    static constexpr double activeBlur = 7;
    static constexpr double activeOpacity = 0.3;
    static constexpr double duration = 0.22;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};
ui::View islandSpotlightBackdrop(ui::View content, bool isActive);

}
