#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "Tarnwick/SettingsCore/SettingsTabOrder.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The press on a tab that the dock follows: a click until it moves 6 points, then a drag of the tab.
struct SettingsTabPress {
    std::optional<SettingsSection> pressedSection;
    std::optional<SettingsSection> draggingSection;
    bool didDragDuringPress { false };
    double grabOffsetY { 0 };
    double draggedCenterY { 0 };
    bool operator==(const SettingsTabPress&) const = default;

    // Tabs are 36 high and 3 apart in a column padded 11: the centre of tab i, and the height of n tabs.
    static double tabCenter(int index) { return 29 + 39.0 * index; }
    static double neededHeight(int count) { return 22 + 36.0 * count + 3.0 * std::max(count - 1, 0); }

    struct Step {
        bool beganDrag { false };  // the dock starts reordering
        int moveBy { 0 };          // move the section by this many places
    };
    // A change of the drag on `section`'s tab, in unscaled column coordinates.
    Step changed(SettingsSection section, const std::vector<SettingsSection>& order, double startY, double locationY,
                 Size translation);
    // The end of the drag: true when it was a click on `section`. Clears the press.
    bool ended(SettingsSection section);
    // The press ended or was cancelled elsewhere.
    void clear() { *this = {}; }
};

// The tab dock beside the settings pane: one tab per offered section in the user's order; a click opens a
// section, a drag (or Move Up, Move Down and the context menu) reorders them.
struct SettingsNavigationDock {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    SettingsNavigationDockState* dockState { nullptr };
    double height { 0 };  // unscaled
    ui::State<int> connectedDisplayCount { 1 };
    ui::State<SettingsTabPress> press {};
    ui::GestureState<bool> isTrackingPress { false };

    static constexpr const char* coordinateSpaceName = "tarnwick.settings.tabs";
    // Moves `section` by `offset` places of the resolved order through the view model.
    static void moveTab(IslandViewModel& model, SettingsSection section, int offset, int screenCount, bool reduceMotion);
    static void resetTabOrder(IslandViewModel& model);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
