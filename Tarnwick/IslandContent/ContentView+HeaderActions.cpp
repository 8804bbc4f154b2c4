// The header's action buttons (Done, Add Widget, Add Page, Quit App, the two-step clear-all and the quick-action
// edit toggle), the header timer button, and the readout buttons of the lanes.
#include "Foundation/Task.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/GlancesViews/GlanceWidgetAddPicker.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/CrownReadoutLayout.hpp"
#include "Tarnwick/IslandContent/EarLaneChrome.hpp"
#include "Tarnwick/IslandContent/EarSlotView.hpp"
#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// How long the Clear button stays armed after its first press. armOrClearNotifications starts the
// wait, and when it runs out the button goes back to its plain state, so a second press that comes
// later only arms it again.
constexpr double disarmDelay = 4;
// The launcher's tile never opens a window shelf.

// Header buttons keep their one-line width; the lane around them gives way.
ui::View headerButton(ui::View label, std::function<void()> action, const std::string& help, const std::string& accessibilityLabel) {
    // The label is held to one line and the button to its ideal width, but its height stays
    // flexible. The spoken label is passed apart from the help text because the two can differ, as
    // for Done, whose help names what is being finished.
    return ui::Button(ui::View(std::move(label)).lineLimit(1), std::move(action))
        .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle())
        .fixedSize(true, false)
        .accessibilityLabel(accessibilityLabel)
        .help(help);
}

// Takes the view by value as a shared pointer, so the coroutine holds its own reference while it
// is suspended and can still reach the armed flag afterwards.
Task<void> disarmAfterDelay(std::shared_ptr<const ContentView> view) {
    const bool slept = co_await sleep(disarmDelay);
    // A wait that did not run to its end, as after pending->cancel(), must leave the flag alone.
    // Otherwise a cancelled timer could disarm a button that has just been armed again.
    if (!slept) co_return;
    ui::withAnimation(ui::Animation::defaultAnimation(), [&] { view->armedToClearNotifications.set(false); });
}

}

ui::View ContentView::headerDoneButton(const std::string& help, std::function<void()> action) const {
    return headerButton(islandFont(ui::Text("Done"), headerTitleFont()), std::move(action), help, "Done");
}

ui::View ContentView::addButtonLabel() const {
    const double f = presentation->effectiveScale();
    return ui::HStack(5 * f, { islandFont(ui::Image::system("plus"), headerSymbolFont()), islandFont(ui::Text("Add"), headerTitleFont()) });
}

// The page id is read when the popover is built, so the picker adds to the page expanded at that
// time. Adding a widget closes the popover by writing false through the same binding that
// addWidgetButton sets to true.
ui::View ContentView::widgetPickerPopover() const {
    const auto showing = showingGlanceWidgetPicker.binding();
    return GlanceWidgetAddPicker { .model = model,
                                   .presentation = presentation,
                                   .page = presentation->expandedPage->rawValue,
                                   .onAdd = [showing] { showing.set(false); } };
}

// The popover hangs on the button itself, so the button must stay in the header for as long as the
// picker is showing. finishArrangingSections closes the picker first for that reason.
ui::View ContentView::addWidgetButton() const {
    const auto showing = showingGlanceWidgetPicker.binding();
    return headerButton(addButtonLabel(), [showing] { showing.set(true); }, "Add a widget", "Add Widget")
        .popover(showingGlanceWidgetPicker.binding(), ui::ArrowEdge::top, widgetPickerPopover());
}

ui::View ContentView::addPageButton() const {
    // The action holds the presentation weakly, so a button that is still around does not keep it
    // alive. A press after it is gone does nothing.
    std::weak_ptr<IslandPresentation> weak = presentation;
    return headerButton(addButtonLabel(), [weak] {
        if (auto p = weak.lock()) p->openPageEditor(std::nullopt, false);
    }, "Add a page", "Add Page");
}

ui::View ContentView::widgetEditingActions() const {
    const double f = presentation->effectiveScale();
    // The action runs long after this const method has returned, so it captures a shared copy of
    // the view rather than this.
    const auto self = sharedCopy();
    return ui::HStack(5 * f, { addWidgetButton(), headerDoneButton("Finish arranging sections", [self] { self->finishArrangingSections(); }) });
}

ui::View ContentView::pageEditingActions() const {
    const double f = presentation->effectiveScale();
    std::weak_ptr<IslandPresentation> weak = presentation;
    return ui::HStack(5 * f, { addPageButton(), headerDoneButton("Finish rearranging pages", [weak] {
                                   if (auto p = weak.lock()) p->endPageEditing();
                               }) });
}

ui::View ContentView::windowShelfHeaderActions() const { return quitAppButton(); }

ui::View ContentView::quitAppButton() const {
    const auto& tile = presentation->activeWindowShelfTile.get();
    // Quitting needs an app to aim at: without a tile, with a tile of another kind, or with an
    // empty payload there is no button at all. An app that can't be quit just now still gets one,
    // but disabled.
    if (!tile || tile->action.kind != TileAction::Kind::openApp || tile->action.payload.empty()) return ui::View();
    // The id and the help text are copied into strings of their own. tile is a reference into the
    // presentation's state, which may have changed by the time the button is pressed.
    const std::string bundleID = tile->action.payload;
    const std::string help = "Quit " + tile->label;
    // One shelf object answers whether the app can be quit, carries out the quit and is observed,
    // so the disabled state is worked out again when the shelf reports a change.
    auto shelf = windowShelf.get();
    return headerButton(islandFont(ui::Text("Quit App"), headerTitleFont()), [shelf, bundleID] { shelf->quitApplication(bundleID); }, help, help)
        .disabled(!shelf->canQuitApplication(bundleID))
        .observe(*shelf);
}

void ContentView::finishArrangingSections() const {
    // The picker closes before editing ends, because ending it takes away the header context that
    // holds the Add button and its popover. This also serves the plain arrange context, where the
    // flag is normally false and nothing is written.
    if (showingGlanceWidgetPicker.get()) showingGlanceWidgetPicker.set(false);
    presentation->endWidgetAndSectionEditing();
}

// Both values are reset together. Leaving the tile id behind would let the next editing session
// start with a tile already chosen.
void ContentView::finishEditingHomeActions() const {
    presentation->isEditingHomeActions = false;
    presentation->editingHomeActionTileID = std::nullopt;
}

// Practice notifications, when present, replace the real history and are not added to it. An empty
// practice list still counts as present: with 0 practice entries and 5 in the history the result
// is 0, and the Clear button is hidden.
int ContentView::headerNotificationCount() const {
    const auto& practice = model->practiceNotifications.get();
    return int(practice ? practice->size() : model->notificationHistory->size());
}

// A change in the count disarms the button, so a confirmation holds only for the number the user
// saw. If it is armed at 3 and a fourth notification arrives, the next press arms it again instead
// of clearing. The reactions sit on the stack, not on the button, so they remain when the count
// reaches 0 and the button is gone. Disappearing disarms too, which also stops the running timer.
ui::View ContentView::notificationHeaderActions() const {
    const auto self = sharedCopy();
    return ui::HStack({ clearNotificationsButton(headerNotificationCount()) })
        .onChange(headerNotificationCount(), [self](const int&, const int&) { self->disarmClearNotifications(); })
        .onDisappear([self] { self->disarmClearNotifications(); })
        .observe(*model);
}

ui::View ContentView::clearNotificationsLabel() const {
    const bool armed = armedToClearNotifications.get();
    const ui::ShapeStyle color = armed ? ui::ShapeStyle(islandAlertRed(inheritedColorScheme())) : ui::ShapeStyle(ui::primary.opacity(0.85));
    return islandFont(ui::Text(armed ? "Clear All?" : "Clear"), headerTitleFont()).lineLimit(1).foregroundStyle(color);
}

ui::View ContentView::clearNotificationsButton(int count) const {
    // An empty list offers nothing to clear, so the button is left out rather than disabled.
    if (count < 1) return ui::View();
    const bool armed = armedToClearNotifications.get();
    const auto self = sharedCopy();
    // The action is the same in both states. armOrClearNotifications reads the flag at the time of
    // the press, so the texts built here never decide what a press does.
    return headerButton(clearNotificationsLabel(), [self] { self->armOrClearNotifications(); },
                        armed ? "Click again to remove all notifications" : "Clear all notifications",
                        armed ? "Confirm removing " + std::to_string(count) + " notifications" : "Clear all notifications")
        .animation(std::optional(ui::Animation::spring(0.26, 0.86)), armed);
}

// The first press arms, the second clears. Only a press that finds the flag already set reaches
// the model.
void ContentView::armOrClearNotifications() const {
    if (armedToClearNotifications.get()) {
        model->clearNotificationHistory();
        // Disarming right after the clear cancels the timer as well, so nothing is left waiting
        // for a confirmation that has already been given.
        disarmClearNotifications();
        return;
    }
    armedToClearNotifications.set(true);
    // A timer left from an earlier arming is cancelled before its handle is replaced. Two running
    // timers would let the older one end the new armed period too early.
    if (const auto& pending = disarmClearTask.get()) pending->cancel();
    disarmClearTask.set(disarmAfterDelay(sharedCopy()));
}

// Can be called at any time and repeatedly: with no timer and the flag down it does nothing. That
// matters because a clear can reach it twice, once directly and once through the count's change
// reaction.
void ContentView::disarmClearNotifications() const {
    if (const auto& pending = disarmClearTask.get()) {
        // Cancel comes before the store, since pending refers to the stored handle and is no
        // longer usable once nullopt replaces it.
        pending->cancel();
        disarmClearTask.set(std::nullopt);
    }
    if (armedToClearNotifications.get()) armedToClearNotifications.set(false);
}

ui::View ContentView::quickActionEditLabel() const {
    const double f = presentation->effectiveScale();
    // While editing, the word takes its own width. The pencil is framed to 16 * f, so its button
    // keeps one width whatever the glyph measures.
    if (presentation->isEditingQuickActions.get()) return islandFont(ui::Text("Done"), headerTitleFont());
    return islandFont(ui::Image::system("square.and.pencil"), headerSymbolFont()).frame(ui::width(16 * f));
}

ui::View ContentView::quickActionEditToggle() const {
    const std::string help = presentation->isEditingQuickActions.get() ? "Done" : "Choose which buttons appear";
    const auto self = sharedCopy();
    return headerButton(quickActionEditLabel(), [self] { self->toggleQuickActionEditing(); }, help, help);
}

void ContentView::toggleQuickActionEditing() const {
    IslandPresentation& p = *presentation;
    // The flag is flipped before the policy update, so the update runs against the new editing
    // state and not the one being left.
    p.isEditingQuickActions = !p.isEditingQuickActions.get();
    p.updateHeaderCommunicationPolicy(model->communicationActivity.get(), true);
}

// Ringing is tested first, matching the order in headerTimerButton. With no timer the result is an
// empty string, which the chip may meet if the timer ends just before it redraws.
std::string ContentView::headerTimerAccessibilityLabel() const {
    if (model->timerRinging.get()) return "Dismiss timer";
    const auto timer = model->primaryTimerActivity();
    if (!timer) return {};
    return "Timer, " + timerRemainingText(*timer, model->clock.now.get()) + " remaining. Shows the timer widget.";
}

ui::View ContentView::headerTimerButton() const {
    const double f = presentation->effectiveScale();
    // The mode picks the parts: text drops the symbol, icons drops the words, and any other mode
    // shows both. The ringing form keeps its small cross in every mode, so icons mode shows the
    // timer symbol and the cross.
    const CrownReadoutMode mode = model->crownReadoutMode.get();
    const ui::View symbol = ui::Image::system("timer").font(ui::Font::system(13 * f, ui::Weight::semibold)).foregroundStyle(islandTimerAmber());
    const auto self = sharedCopy();
    if (model->timerRinging.get()) {
        ui::Views members;
        if (mode != CrownReadoutMode::text) members.push_back(symbol);
        if (mode != CrownReadoutMode::icons)
            members.push_back(ui::Text("Done").font(ui::Font::system(13 * f, ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.9)));
        members.push_back(ui::Image::system("xmark").font(ui::Font::system(8 * f, ui::Weight::bold)).foregroundStyle(ui::primary.opacity(0.5)));
        return ui::HStack(6 * f, std::move(members))
            .padding(ui::Edge::horizontal, 7 * f)
            .frame(ui::minHeight(34 * f))
            .contentShape(ui::Rectangle())
            .onTapGesture(1, [self] { self->dismissFinishedTimer(); })
            .accessibilityElement()
            .accessibilityLabel("Dismiss timer")
            .help("Dismiss timer")
            .accessibilityAddTraits(ui::AccessibilityTraits::isButton())
            .observe(*model);
    }
    // The empty view still observes the model. Without that, nothing here would redraw when a
    // timer starts, and the chip would not appear.
    if (!model->primaryTimerActivity()) return ui::View().observe(*model);
    // This pointer shares ownership with model but points at its clock member. The clock is no
    // separate heap object, and holding the pointer keeps the whole model alive.
    const auto clock = std::shared_ptr<IslandClock>(model, &model->clock);
    std::weak_ptr<IslandPresentation> weak = presentation;
    // Only this chip follows the clock's tick, and only while it shows.
    return Observing<IslandClock>(clock, [self, f, mode, symbol, weak] {
               // The timer is looked up again on each redraw, not captured, because it can change
               // or end between ticks. If it is gone, the text is empty until the model's own
               // change removes the chip.
               const auto timer = self->model->primaryTimerActivity();
               const std::string remaining = timer ? timerRemainingText(*timer, self->model->clock.now.get()) : "";
               ui::Views members;
               if (mode != CrownReadoutMode::text) members.push_back(symbol);
               if (mode != CrownReadoutMode::icons)
                   members.push_back(ui::Text(remaining)
                                         .font(ui::Font::system(13 * f, ui::Weight::medium).monospacedDigit())
                                         .foregroundStyle(ui::primary.opacity(0.85)));
               return ui::HStack(6 * f, std::move(members))
                   .padding(ui::Edge::horizontal, 7 * f)
                   .frame(ui::minHeight(34 * f))
                   .contentShape(ui::Rectangle())
                   .onTapGesture(1, [weak] {
                       if (auto p = weak.lock()) p->toggleCrownSlot(EarSlot::timer);
                   })
                   .accessibilityElement()
                   .accessibilityLabel(self->headerTimerAccessibilityLabel())
                   .help("Show the timer widget")
                   .accessibilityAddTraits(ui::AccessibilityTraits::isButton());
           })
        .observe(*model);
}

// Decides whether a slot's button is drawn as open. Pin has no panel, so it is never open here and
// shows its state through isPinned in EarSlotView. Windows and notifications have state of their
// own; the other slots compare with the active crown slot, which matches nothing when it is empty.
bool ContentView::isEarSlotOpen(EarSlot slot) const {
    const IslandPresentation& p = *presentation;
    switch (slot) {
    case EarSlot::pin: return false;
    case EarSlot::windows: return p.activeWindowShelfTile->has_value();
    case EarSlot::notifications: return p.isNotificationCenterOpen.get();
    default: return p.activeCrownSlot.get() == slot;
    }
}

std::string ContentView::earSlotHelp(EarSlot slot) const {
    if (slot == EarSlot::notifications) return "Open Notification Center";
    // Has to agree with earSlotTapped, where a tap on a ringing timer silences it instead of
    // opening the panel.
    if (slot == EarSlot::timer && model->timerRinging.get()) return "Dismiss timer";
    if (slot == EarSlot::date) return model->crownDateText() + " — click to open date and time";
    return "Open " + std::string(title(slot));
}

// A fixed width keeps icons from being squeezed, while text must be able to give way. In text mode
// every slot is flexible. In the other modes only the date drawn as text is: date with the icon
// fallback gives true, date without it gives false.
bool ContentView::earSlotButtonHasFixedWidth(EarSlot slot, bool usesIconFallback) const {
    if (model->crownReadoutMode.get() == CrownReadoutMode::text) return false;
    return !(slot == EarSlot::date && !usesIconFallback);
}

// The long press is recognised beside the button's own tap, so one hold can end in both:
// earSlotLongPressed when it has lasted long enough, then earSlotTapped on release. The second
// call relies on crownEditorEntrySlot to know that it must do nothing.
ui::View ContentView::earSlotButton(EarSlot slot, bool usesIconFallback) const {
    const auto self = sharedCopy();
    return ui::Button(EarSlotView { .model = model,
                                    .slot = slot,
                                    .style = EarSlotStyle::compact,
                                    .alignment = ui::Alignment::center,
                                    .scale = 1.0,
                                    .isPinned = presentation->isPinned.get(),
                                    .usesIconFallback = usesIconFallback },
                      [self, slot] { self->earSlotTapped(slot); })
        .environment<ui::ButtonStyleKey>(EarLaneButtonStyle(isEarSlotOpen(slot)))
        .fixedSize(earSlotButtonHasFixedWidth(slot, usesIconFallback), true)
        // The time keeps its whole width first; the readouts beside it share what is left.
        .layoutPriority(slot == EarSlot::time ? 1 : 0)
        .simultaneousGesture(ui::LongPressGesture(0.45, 10).onEnded([self, slot] { self->earSlotLongPressed(slot); }))
        .help(earSlotHelp(slot));
}

void ContentView::earSlotTapped(EarSlot slot) const {
    if (crownEditorEntrySlot.get() == slot) {
        // The release of the long press that just opened the editor.
        crownEditorEntrySlot.set(std::nullopt);
        // Only the slot that was held is skipped, and only once, as the mark is removed before
        // returning. Going on would open the slot's panel over the editor that the hold has just
        // opened.
        return;
    }
    IslandPresentation& p = *presentation;
    switch (slot) {
    case EarSlot::notifications: p.openNotificationCenter(); return;
    case EarSlot::windows: {
        const auto tile = RecentAppsService::shared().currentAppTile();
        // Windows can be listed only for a running app with a bundle id, and the launcher is left
        // out, so in the other cases the tap has no effect.
        if (!tile || tile->action.kind != TileAction::Kind::openApp || tile->action.payload == launcherBundleIdentifier) return;
        // The shelf opens first and its windows are loaded afterwards, both from the same tile, so
        // the pane and the list belong to one app.
        p.openWindowShelf(*tile);
        windowShelf.get()->loadWindows(tile->action.payload);
        return;
    }
    case EarSlot::timer:
        // The ringing state is read at the tap, not when the button was built. The return keeps a
        // tap that stops the sound from also opening the timer panel.
        if (model->timerRinging.get()) {
            model->stopTimerRinging();
            return;
        }
        p.toggleCrownSlot(slot);
        return;
    case EarSlot::pin: p.togglePin(); return;
    default: p.toggleCrownSlot(slot); return;
    }
}

void ContentView::earSlotLongPressed(EarSlot slot) const {
    // The mark must be in place before the finger lifts, since the release arrives as an ordinary
    // tap on this slot.
    crownEditorEntrySlot.set(slot);
    // Opens the lane that holds the slot. A slot the layout does not place, for which position
    // gives no value, falls back to the left lane.
    presentation->openCrownEditorLane(model->crownLayout->position(slot).value_or(EarPosition::left));
}

}
