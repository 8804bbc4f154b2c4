/*
 * Draws the settings' column of section tabs and lets the user pick, drag and reorder them. Each
 * tab's drag gesture feeds SettingsTabPress, a small state machine in unscaled units that tells a
 * click from a drag and answers with how many places the tab should move. The dock passes that on
 * to the model, reads the new order back on the next change and draws a floating copy of the tab
 * under the pointer. The press state is cleared when the gesture stops, the view disappears or the
 * screens change.
 */
#include "Tarnwick/Settings/SettingsNavigationDock.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/IslandNavigationDockRow.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsPane.hpp"

namespace tarnwick {

// Takes one gesture change and returns whether a drag began and how far to move the tab. The order
// must be the current one, since the offset is counted from the tab's present place. A section
// missing from it gives an empty step and leaves the press untouched.
SettingsTabPress::Step SettingsTabPress::changed(SettingsSection s, const std::vector<SettingsSection>& order, double startY,
                                                 double locationY, Size translation) {
    Step step;
    const auto it = std::find(order.begin(), order.end(), s);
    if (it == order.end()) return step;
    const int idx = int(it - order.begin());
    if (!pressedSection) {
        pressedSection = s;
        didDragDuringPress = false;
    }
    if (pressedSection != s) return step;  // only one press is followed
    // Compares squared distances, so the threshold is 6 units in any direction. A move of 3 by 4
    // gives 25 and is still a click; 6 by 0 gives 36 and starts a drag. Once passed it is not
    // tested again, so moving back to the start does not make the press a click.
    if (!didDragDuringPress && translation.width * translation.width + translation.height * translation.height < 36) return step;
    didDragDuringPress = true;
    if (!draggingSection) {
        draggingSection = s;
        // Remembers how far from the tab's centre it was grabbed, so the tab does not jump to the
        // pointer. Grabbed 8 below its centre, it stays centred 8 above the pointer. This is taken
        // once, because the tab's index changes as it moves.
        grabOffsetY = startY - tabCenter(idx);
        step.beganDrag = true;
    }
    const int n = int(order.size());
    // The centre is kept between those of the first and last tab, so the target never lies outside
    // the list.
    draggedCenterY = std::clamp(locationY - grabOffsetY, tabCenter(0), tabCenter(std::max(n - 1, 0)));
    // Rounds to the nearest slot, so a tab moves once it is more than half way to the next one. A
    // centre 80 below the first tab's gives 80 / 39, about 2.05, so slot 2; from index 0 that is a
    // move by 2, and from index 2 a move by 0.
    const int target = int(std::round((draggedCenterY - tabCenter(0)) / 39));
    step.moveBy = target - idx;
    return step;
}

bool SettingsTabPress::ended(SettingsSection s) {
    // Worked out before the resets below, which clear the pressed section it compares with. A
    // press that passed the threshold is never a click, even if the tab ended where it began.
    const bool click = pressedSection == s && !didDragDuringPress;
    pressedSection.reset();
    draggingSection.reset();
    grabOffsetY = 0;
    return click;
}

void SettingsNavigationDock::moveTab(IslandViewModel& model, SettingsSection section, int offset, int screenCount,
                                     bool reduceMotion) {
    // The index is looked up in the order resolved for this number of screens, and the same count
    // goes to the model, so both speak of the same visible list. Moving the tab at index 2 up by
    // one asks for index 1.
    const auto order = model.settingsTabOrder->resolved(screenCount);
    const auto it = std::find(order.begin(), order.end(), section);
    if (it == order.end()) return;
    const int index = int(it - order.begin());
    const auto move = [&] { model.reorderSettingsTabs(section, index + offset, screenCount); };
    // Reduced motion makes the same change without the spring.
    if (reduceMotion) move();
    else ui::withAnimation(ui::Animation::spring(0.28, 0.86, 0), move);
}

void SettingsNavigationDock::resetTabOrder(IslandViewModel& model) {
    // The order is replaced with animations off, so the tabs take their places at once instead of
    // sliding past each other.
    ui::withTransaction(ui::Transaction { .disablesAnimations = true },
                        [&] { model.setSettingsTabOrder(SettingsTabOrder::decode({})); });
}

// Needs a presentation, while the model and dock state may be missing. Without a model the tabs
// show in the visible sections' own order and cannot be moved; without a dock state the collapsed
// width is used.
ui::View SettingsNavigationDock::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const double dockWidth = dockState ? dockState->width.get() : SettingsNavigationDockState::collapsedWidth;
    const auto open = presentation->settingsSection.get();
    const int screens = connectedDisplayCount.get();
    const auto order = model ? model->settingsTabOrder->resolved(screens) : visibleSettingsSections(screens);
    const bool isDefaultOrder = !model || model->settingsTabOrder->sections == defaultSettingsTabOrder();
    std::weak_ptr<IslandPresentation> weak = presentation;
    std::weak_ptr<IslandViewModel> weakModel = model;
    // Bindings, not copies of the states: a state copied while a view is built is adopted by that view.
    const auto pressState = press.binding();
    const auto tracking = isTrackingPress;
    SettingsNavigationDockState* state = dockState;
    const SettingsTabPress current = press.get();

    const auto select = [weak](SettingsSection s) {
        if (auto p = weak.lock()) p->settingsSection = s;
    };
    const auto moveBy = [weakModel, screens, reduceMotion](SettingsSection s, int offset) {
        if (auto m = weakModel.lock()) moveTab(*m, s, offset, screens, reduceMotion);
    };

    std::vector<ui::ForEach::Item> tabs;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const SettingsSection s = order[i];
        const bool first = i == 0;
        const bool last = i + 1 == order.size();
        const std::string title = settingsSectionTitle(s);
        ui::View row = IslandNavigationDockRow { .title = title,
                                                 .icon = ui::Image::system(settingsSectionSymbol(s)),
                                                 .isSelected = open == s,
                                                 .dockState = dockState,
                                                 .action = [select, s, pressState, tracking] {
                                                     // The row's own activation, while no press is followed.
                                                     if (!pressState.get().pressedSection && !tracking.get()) select(s);
                                                 },
                                                 .help = title + "\nDrag to reorder",
                                                 .spokenLabel = title };
        // The minimum distance is 0, so the gesture starts on the press itself and
        // SettingsTabPress decides between click and drag. Positions are measured in the column's
        // named space, which does not move with a tab as it is reordered.
        const auto drag = ui::DragGesture(0, ui::CoordinateSpace::named(coordinateSpaceName))
                              .updating(isTrackingPress, [](const ui::GestureValue&, bool& t) { t = true; })
                              .onChanged([pressState, weakModel, screens, f, state, moveBy, s](const ui::GestureValue& v) {
                                  auto m = weakModel.lock();
                                  // Resolved again on each change rather than taken from the order
                                  // the view was built with, because an earlier change in the same
                                  // drag may already have moved the tab.
                                  const auto resolved = m ? m->settingsTabOrder->resolved(screens) : visibleSettingsSections(screens);
                                  SettingsTabPress p = pressState.get();
                                  // The gesture reports scaled values, and dividing the scale out
                                  // keeps the threshold and slot size the same at every layout
                                  // scale.
                                  const auto step = p.changed(s, resolved, unscaled(v.startLocation.y, f), unscaled(v.location.y, f),
                                                              { unscaled(v.translation.width, f), unscaled(v.translation.height, f) });
                                  // Written only when something changed, so small movements below
                                  // the threshold do not cause needless redraws. It is stored
                                  // before the move below, so whatever the reorder sets off
                                  // already finds the current drag.
                                  if (!(p == pressState.get())) pressState.set(p);
                                  if (step.beganDrag && state) state->beginReordering();
                                  if (step.moveBy != 0) moveBy(s, step.moveBy);
                              })
                              .onEnded([pressState, state, select, s](const ui::GestureValue&) {
                                  SettingsTabPress p = pressState.get();
                                  const bool click = p.ended(s);
                                  pressState.set(p);
                                  // Cleared for clicks as well as drags, so the dock state cannot
                                  // stay in reordering after the pointer is released.
                                  if (state) state->isReordering = false;
                                  if (click) select(s);
                              });
        std::vector<ui::MenuEntry> menu;
        auto up = ui::MenuEntry::item("Move Up", [moveBy, s] { moveBy(s, -1); });
        up.disabled = first;
        auto down = ui::MenuEntry::item("Move Down", [moveBy, s] { moveBy(s, 1); });
        down.disabled = last;
        auto reset = ui::MenuEntry::item("Reset Tab Order", [weakModel] {
            if (auto m = weakModel.lock()) resetTabOrder(*m);
        });
        reset.disabled = isDefaultOrder;
        ui::MenuEntry divider;
        divider.kind = ui::MenuEntry::Kind::divider;
        menu = { up, down, divider, reset };
        // The real tab stays in the column, faded, to mark where it will land, while the copy
        // built below follows the pointer.
        row = row.opacity(current.draggingSection == s ? 0.3 : 1)
                  .highPriorityGesture(drag)
                  .accessibilityIdentifier(std::string(toRaw(s)))
                  .accessibilityHint("Drag to reorder, or use the Move Up and Move Down actions.");
        // Offered only where the move is possible, matching the disabled menu entries at either
        // end.
        if (!first) row = row.accessibilityAction("Move Up", [moveBy, s] { moveBy(s, -1); });
        if (!last) row = row.accessibilityAction("Move Down", [moveBy, s] { moveBy(s, 1); });
        // Identified by section, so a drag goes on while its tab moves.
        tabs.push_back({ std::size_t(s) + 1, row.contextMenu(menu) });
    }

    // Stays an empty view unless a tab is being dragged. The copy has no action, takes no hits and
    // is hidden from accessibility, so the real tab keeps the gesture and is not announced twice.
    ui::View ghost;
    if (current.draggingSection) {
        const SettingsSection s = *current.draggingSection;
        ghost = ui::View(IslandNavigationDockRow { .title = settingsSectionTitle(s),
                                                   .icon = ui::Image::system(settingsSectionSymbol(s)),
                                                   .isSelected = open == s,
                                                   .dockState = dockState,
                                                   .action = [] {} })
                    .background(ui::View(SteadyGlass { .cornerRadius = 10, .style = ui::GlassStyle::regular, .strength = 1 }))
                    .position(scaled(dockWidth / 2, f), scaled(current.draggedCenterY, f))
                    .allowsHitTesting(false)
                    .accessibilityHidden();
    }
    // The coordinate space and the overlay share the column's top left corner, so the dragged
    // centre can place the copy directly once it is scaled.
    ui::View column = ui::VStack(ui::HorizontalAlignment::leading, scaled(3, f), { ui::ForEach(std::move(tabs)) })
                          .padding(scaled(11, f))
                          .coordinateSpace(coordinateSpaceName)
                          .overlay(ghost, ui::Alignment::topLeading)
                          .onChange(isTrackingPress.get(), [pressState, state](const bool&, const bool& now) {
                              // Covers a cancelled gesture, which does not reach the end handler.
                              // The reset to a fresh value also clears the drag flag and the last
                              // centre, which ended() leaves as they are.
                              if (now) return;
                              // The gesture ended or was cancelled.
                              if (!(pressState.get() == SettingsTabPress {})) pressState.set(SettingsTabPress {});
                              if (state) state->isReordering = false;
                          });
    // Both heights are unscaled. The scroll view goes around the finished column, so the
    // coordinate space and the dragged copy scroll along with the tabs.
    if (SettingsTabPress::neededHeight(int(order.size())) > height)
        column = ui::ScrollView { .axes = ui::ScrollAxes::vertical, .content = column, .showsIndicators = true };

    const auto displays = connectedDisplayCount.binding();
    const ui::Shape outline = ui::RoundedRectangle(scaled(21, f), ui::CornerStyle::continuous);
    ui::View dock = column.frame(ui::size(scaled(dockWidth, f), scaled(height, f)))
                        .clipShape(outline)
                        .background(ui::View(DetachedIslandDockSurface { .outline = outline,
                                                                         .cornerRadius = 21,
                                                                         .renderedHeight = height,
                                                                         .backgroundProgress = model ? model->islandBackgroundOpacity() : 1,
                                                                         .usesCrownGradient = true,
                                                                         .falloffLength = height }))
                        .observe(*presentation)
                        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
                        .accessibilityLabel("Settings sections")
                        .onAppear([displays] { displays.set(settingsConnectedScreenCount()); })
                        .onDisappear([pressState, state] {
                            // The press is dropped and the dock state fully reset, so the dock
                            // does not come back with a half-finished drag.
                            pressState.set(SettingsTabPress {});
                            if (state) state->reset();
                        });
    if (model) dock = dock.observe(*model);
    if (dockState) dock = dock.observe(*dockState);
    return SettingsScreenChangeObserver { dock, [pressState, state, displays] {
                                             // A drag ends when the screens change; the tabs may change with them.
                                             pressState.set(SettingsTabPress {});
                                             if (state) state->isReordering = false;
                                             // Setting the count comes last, after the drag is
                                             // over, so the tabs are resolved for the new screens
                                             // with no press pointing at a section that may have
                                             // left the list.
                                             displays.set(settingsConnectedScreenCount());
                                         } };
}

}
