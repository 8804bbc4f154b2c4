/*
 * Draws the shortcuts settings page and the recorder buttons that capture key combos. Starting a
 * recorder stops any other, suspends the global hot keys and installs a local key monitor, which
 * passes key events to recorderKey until a combo is stored, cleared or cancelled. One process-wide
 * record holds the active recorder's token, so just one records at a time and only that one may
 * resume the hot keys. Every way out goes through stopRecorder, which undoes the monitor, the view
 * state and the suspension together.
 */
#include "Tarnwick/Settings/ShortcutsSettingsPanel.hpp"

#include <cmath>

#include "Platform/Event.hpp"
#include "Platform/Events.hpp"
#include "Platform/Services.hpp"
#include "Platform/Sounds.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Model/GlobalHotKeyCenter.hpp"
#include "Tarnwick/Model/IslandShortcutStore.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"

namespace tarnwick {

namespace {

// The recording recorder, if any: its token and how to stop it without resuming the hot keys.
struct ActiveShortcutRecording {
    // 0 means that no recorder is recording.
    std::uint64_t token { 0 };
    std::function<void()> stopQuietly;
    // Starts at 1 so that the first token differs from the 0 that marks an idle recorder.
    std::uint64_t nextToken { 1 };
};
// Shared by all recorders, so one can stop another whose view it knows nothing about.
ActiveShortcutRecording& activeShortcutRecording() {
    static ActiveShortcutRecording active;
    return active;
}

// A recorder's own state, reachable from its handlers.
struct RecorderHandles {
    ui::Binding<bool> recording;
    ui::Binding<std::string> held;
    ui::Binding<std::optional<std::string>> refusal;
    // Shared rather than copied, so every handler sees the same monitor and token.
    std::shared_ptr<ShortcutRecorderButton::Live> live;
};

// A null center means the shared one.
GlobalHotKeyCenter& recorderHotKeys(GlobalHotKeyCenter* given) { return given ? *given : GlobalHotKeyCenter::shared(); }

void recorderBeep() {
    if (platform::Services::isInstalled() && platform::Services::current().sounds)
        platform::Services::current().sounds->play(ShortcutRecorderButton::beepSound);
}

// Removes the monitor first, then clears the state; resumes the hot keys when `resume` and this recorder
// was the one recording.
void stopRecorder(const RecorderHandles& h, GlobalHotKeyCenter& center, bool resume) {
    // Moving the monitor out empties the shared slot before it is cancelled, so a repeated stop
    // finds nothing left to cancel.
    if (auto m = std::move(h.live->monitor)) m->cancel();
    if (h.recording.get()) h.recording.set(false);
    if (!h.held.get().empty()) h.held.set({});
    if (h.refusal.get()) h.refusal.set(std::nullopt);
    auto& active = activeShortcutRecording();
    // An idle recorder has token 0, and so does the record when nobody records. Without the first
    // test those two would match, and stopping an idle recorder could resume hot keys.
    const bool wasActive = h.live->token != 0 && active.token == h.live->token;
    h.live->token = 0;
    if (!wasActive) return;
    active.token = 0;
    active.stopQuietly = nullptr;
    // Not done when another recorder is taking over, since that one needs the hot keys to stay
    // suspended.
    if (resume && center.isSuspended()) center.setSuspended(false);
}

struct RecorderContext {
    RecorderHandles handles;
    std::string actionID;
    IslandShortcutStore* store;
    GlobalHotKeyCenter* center;
    std::optional<LaunchpadShortcut> launchpad;
};

// Handles one key event of a recording. Modifier changes update the label, a bare cancelling or
// clearing key ends the recording, and any other key press is tried as a combo. A refused combo
// leaves the recording running, so the user can try again at once.
void recorderKey(const RecorderContext& c, const platform::Event& e) {
    // Flags outside the mask are dropped, so they cannot make a bare key look modified.
    const std::uint64_t m = e.modifierFlags & IslandKeyCombo::recordedFlagsMask;
    GlobalHotKeyCenter& center = recorderHotKeys(c.center);
    // A modifier key's own press or release (the desktop reports it as a key without a virtual code).
    if (e.type == platform::EventType::flagsChanged || e.keyCode == ShortcutRecorderButton::noKeyCode) {
        // The refusal has to go first, because labelText prefers it to the held symbols.
        c.handles.refusal.set(std::nullopt);
        c.handles.held.set(IslandKeyCombo { 0, m }.modifierSymbols());
        return;
    }
    if (e.type != platform::EventType::keyDown) return;
    // Cancelling and clearing work only without modifiers. With one held, the same keys go on to
    // the combo checks below.
    if (m == 0) {
        if (e.keyCode == 53) {
            stopRecorder(c.handles, center, true);
            return;
        }
        if (IslandKeyCombo::clearingKeyCodes().contains(e.keyCode)) {
            // Clearing removes the entry and saves; cancelling, just above, leaves the stored
            // combo alone.
            c.store->combos.modify([&](auto& combos) { combos.erase(c.actionID); });
            c.store->save();
            stopRecorder(c.handles, center, true);
            return;
        }
    }
    const IslandKeyCombo combo { e.keyCode, m };
    if (!combo.isGlobalShortcut()) {
        // With no modifier the bare-key message applies; with modifiers that still do not make a
        // global shortcut, the shift-only one.
        c.handles.refusal.set(std::string(m == 0 ? ShortcutRecorderButton::bareKeyRefusal : ShortcutRecorderButton::shiftOnlyRefusal));
        recorderBeep();
        return;
    }
    // Both the key and the modifiers must match, and the modifiers are compared in the form the
    // Launchpad shortcut is stored in.
    if (c.launchpad && e.keyCode == c.launchpad->keyCode && combo.carbonModifiers() == c.launchpad->carbonModifiers) {
        c.handles.refusal.set(c.launchpad->displayText() + " opens Launchpad");
        recorderBeep();
        return;
    }
    // The combo is stored before the recording stops, so the new value is in place by the time the
    // hot keys resume.
    c.store->setCombo(combo, c.actionID);
    stopRecorder(c.handles, center, true);
}

// The order matters: the other recorder is stopped while its token is still the active one, and
// only then does this recorder claim the record.
void startRecorder(const RecorderContext& c) {
    GlobalHotKeyCenter& center = recorderHotKeys(c.center);
    auto& active = activeShortcutRecording();
    // Another recorder stops first, its monitor removed, the hot keys left suspended for this one.
    if (active.token != 0 && active.token != c.handles.live->token && active.stopQuietly) {
        // Called through a copy because stopping clears active.stopQuietly, which would destroy
        // the function while it runs.
        const auto stopOther = active.stopQuietly;
        stopOther();
    }
    c.handles.recording.set(true);
    c.handles.held.set({});
    c.handles.refusal.set(std::nullopt);
    // After a takeover the hot keys are still suspended, so this step is skipped.
    if (!center.isSuspended()) center.setSuspended(true);
    // Each recording gets a new number. If recorder A holds 1 and B then starts with 2, A's token
    // has been reset to 0, and stopping A again leaves B's suspension alone.
    c.handles.live->token = active.nextToken++;
    active.token = c.handles.live->token;
    const RecorderHandles handles = c.handles;
    GlobalHotKeyCenter* centerPtr = &center;
    // Used when another recorder takes over. It keeps a plain pointer to the center, which must
    // outlive the recording.
    active.stopQuietly = [handles, centerPtr] { stopRecorder(handles, *centerPtr, false); };
    if (!platform::Services::isInstalled() || !platform::Services::current().events) return;
    // The monitor outlives this call, so it keeps its own copy of the context. Returning no event
    // keeps a recorded key from also acting in the window.
    const RecorderContext context = c;
    c.handles.live->monitor = std::make_shared<Cancellable>(platform::Services::current().events->addLocalMonitorForEvents(
        platform::maskOf(platform::EventType::keyDown, platform::EventType::keyUp, platform::EventType::flagsChanged),
        [context](const platform::Event& e) -> std::optional<platform::Event> {
            // Other key releases go on; only a modifier key's release changes the held symbols.
            if (e.type == platform::EventType::keyUp && e.keyCode != ShortcutRecorderButton::noKeyCode) return e;
            recorderKey(context, e);
            return std::nullopt;
        }));
}

// The stroke width: the given width at factor 1, else whole device pixels (at least one).
double recorderStroke(double w, const IslandLayoutScale& s) {
    // At factor 1.5 and display scale 2, a width of 0.7 is 2.1 pixels, rounded to 2, so 1 point.
    // The lower bound of one pixel keeps a thin border visible at small factors.
    if (s.factor == 1) return w;
    const double r = std::round(s.factor * w * s.displayScale);
    return std::max(1.0, r) / s.displayScale;
}

}

// A stored combo that fails the test a typed one must pass is shown as none, though it stays in
// the store.
std::optional<IslandKeyCombo> ShortcutRecorderButton::shownCombo(const IslandShortcutStore& store, const std::string& actionID) {
    auto combo = store.combo(actionID);
    if (combo && !combo->isGlobalShortcut()) return std::nullopt;
    return combo;
}

// While recording, a refusal comes before the held modifiers, and those before the prompt.
// Otherwise the text is the combo, or "Record" without one.
std::string ShortcutRecorderButton::labelText(const std::optional<IslandKeyCombo>& combo, bool recording, const std::string& held,
                                              const std::optional<std::string>& refusal) {
    if (!recording) return combo ? combo->modifierSymbols() + combo->keyName() : "Record";
    if (refusal) return *refusal;
    if (!held.empty()) return held;
    return "Type shortcut\u2026";
}

bool ShortcutRecorderButton::anyRecording() { return activeShortcutRecording().token != 0; }

namespace {
// Collects bindings rather than values, so handlers made from an earlier view still read and write
// the current state.
RecorderHandles recorderHandles(const ShortcutRecorderButton& r) {
    return { r.isRecording.binding(), r.heldModifiers.binding(), r.refusal.binding(), r.live.get() };
}
}

void ShortcutRecorderButton::start() const {
    // Needs a store, since a finished or cleared combo is written to it.
    startRecorder({ recorderHandles(*this), actionID, store, hotKeys, launchpad });
}

// A stop from outside resumes the hot keys, but only if this recorder is the active one.
void ShortcutRecorderButton::stop() const { stopRecorder(recorderHandles(*this), recorderHotKeys(hotKeys), true); }

ui::View ShortcutRecorderButton::body(const ui::Environment& env) const {
    if (!store) return ui::EmptyView();
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const bool recording = isRecording.get();
    const auto combo = shownCombo(*store, actionID);
    const RecorderContext context { recorderHandles(*this), actionID, store, hotKeys, launchpad };
    GlobalHotKeyCenter* center = hotKeys;

    ui::Views items;
    // The clear button shows only beside a stored combo at rest. During a recording the clearing
    // keys do that job.
    if (combo && !recording) {
        // Copied for the button's handler, which runs after this body has returned.
        IslandShortcutStore* s = store;
        const std::string id = actionID;
        const ui::View mark = ui::Image::system("xmark.circle.fill")
                                  .font(settingsFont(12, ui::Weight::semibold, f))
                                  .foregroundStyle(ui::primary.opacity(0.82));
        items.push_back(ui::View(ui::Button(mark,
                                            [s, id] {
                                                s->combos.modify([&](auto& combos) { combos.erase(id); });
                                                s->save();
                                            }))
                            .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                            .accessibilityLabel("Clear shortcut for " + spokenLabel));
    }
    const bool rounded = combo && !recording;
    const ui::Font font = ui::Font::system(scaled(12.5, f), ui::Weight::medium, rounded ? ui::FontDesign::rounded : ui::FontDesign::standard);
    const ui::Color accent = SettingsPalette::accent();
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const ui::Color neutral = dark ? ui::Color::white.opacity(0.085) : ui::Color::black.opacity(0.10);
    const double radius = scaled(6, f);
    const ui::View label = ui::Text(labelText(combo, recording, heldModifiers.get(), refusal.get()))
                               .font(font)
                               .foregroundStyle(recording ? ui::ShapeStyle(accent) : ui::ShapeStyle(ui::primary))
                               .lineLimit(1)
                               .padding(ui::Edge::horizontal, scaled(11, f))
                               .frame(ui::minWidth(scaled(108, f)).height(scaled(27, f)), ui::Alignment::center)
                               .background(SteadyGlass { .cornerRadius = 6, .isInteractive = true })
                               .background(ui::RoundedRectangle(radius, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.065)))
                               .overlay(ui::RoundedRectangle(radius, ui::CornerStyle::continuous)
                                            .stroke(recording ? accent.opacity(0.85) : neutral, recorderStroke(recording ? 1.0 : 0.7, scale))
                                            .allowsHitTesting(false))
                               .contentShape(ui::RoundedRectangle(radius, ui::CornerStyle::continuous));
    items.push_back(ui::View(ui::Button(label,
                                        [context, center] {
                                            // The state is read at the moment of the press, not
                                            // when the button was built.
                                            if (context.handles.recording.get()) stopRecorder(context.handles, recorderHotKeys(center), true);
                                            else startRecorder(context);
                                        }))
                        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                        .accessibilityLabel(spokenLabel)
                        .accessibilityValue(combo ? combo->spokenDescription() : "None")
                        .accessibilityHint(recording ? "Press the keys to use, Escape to cancel, Delete to clear." : "Records a keyboard shortcut."));
    // A recorder that leaves the screen in mid-recording must stop, or the monitor would go on
    // taking keys and the hot keys would stay suspended. Observing the store redraws the label
    // when a combo is changed elsewhere.
    const RecorderHandles handles = context.handles;
    return ui::HStack(ui::VerticalAlignment::center, scaled(6, f), std::move(items))
        .onDisappear([handles, center] {
            if (handles.recording.get() || handles.live->monitor) stopRecorder(handles, recorderHotKeys(center), true);
        })
        .observe(*store);
}

// MARK: The page

std::vector<IslandShortcutAction> ShortcutsSettingsPanel::pageActions(const IslandViewModel& model) {
    std::vector<IslandShortcutAction> actions;
    for (const std::int64_t id : model.pageIDs()) {
        // An id without a page record still gets a row, titled from the id. Id 1 becomes "Recent",
        // and an unlisted id such as 7 becomes "Widgets"; both take the default symbol.
        const auto page = model.page(id);
        std::string title;
        if (page) title = page->name;
        else title = id == 2 ? "Home" : id == 1 ? "Recent" : id == 0 ? "Actions" : "Widgets";
        actions.push_back({ IslandShortcutAction::Kind::openPage(id), title, page ? page->symbol : "square.grid.2x2",
                            "Opens the island straight to the " + title + " page." });
    }
    return actions;
}

ui::View ShortcutsSettingsPanel::body(const ui::Environment& env) const {
    if (!shortcutStore) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    SettingsSectionDisclosure* folds = disclosure ? disclosure : &SettingsSectionDisclosure::shared();
    // Without a given Launchpad shortcut the current one is looked up on each build, and all
    // recorders of the page get the same value.
    const std::optional<LaunchpadShortcut> lp = launchpad ? launchpad : std::optional(LaunchpadHotKey::shared().current());
    const auto rowsOf = [&](const std::vector<IslandShortcutAction>& actions) {
        ui::Views rows;
        std::size_t i = 0;
        for (const auto& a : actions) {
            // Dividers go between rows, not around them: three actions give three rows and two
            // dividers.
            if (i++ > 0) rows.push_back(SettingsFlatDivider {});
            // The row is identified by its action, not its position, so a recorder's state stays
            // with its action when the list of pages changes.
            rows.push_back(ui::View(SettingsCardRow {
                                        .title = a.title,
                                        .icon = a.systemImage,
                                        .info = a.detail,
                                        .trailing = ShortcutRecorderButton { .actionID = a.id(),
                                                                             .spokenLabel = "Shortcut for " + a.title,
                                                                             .store = shortcutStore,
                                                                             .hotKeys = hotKeys,
                                                                             .launchpad = lp } })
                               .id(a.id()));
        }
        return ui::View(ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(rows)));
    };
    // Without a model the list is empty, and the placeholder row takes its place.
    std::vector<IslandShortcutAction> pages = model ? pageActions(*model) : std::vector<IslandShortcutAction> {};
    ui::View pageRows = pages.empty() ? ui::View(SettingsCardRow { .title = "No pages yet",
                                                                   .info = std::string("Pages you add to the island appear here, each with "
                                                                                       "its own shortcut.") })
                                      : rowsOf(pages);
    // The three sections share one disclosure, so unfolding one folds the others. It tells them
    // apart by title, so titles must differ.
    ui::View page = ui::VStack(ui::HorizontalAlignment::leading, scaled(28, f),
                               { SettingsFlatSection { .title = "Island",
                                                       .icon = std::string("command"),
                                                       .content = rowsOf(IslandShortcutAction::islandActions()),
                                                       .disclosure = folds },
                                 SettingsFlatSection { .title = "Activities",
                                                       .icon = std::string("square.grid.2x2"),
                                                       .content = rowsOf(IslandShortcutAction::activityActions()),
                                                       .disclosure = folds },
                                 SettingsFlatSection { .title = "Pages", .icon = std::string("square.stack"), .content = pageRows, .disclosure = folds },
                                 ui::Text(note)
                                     .font(settingsFont(11, ui::Weight::regular, f))
                                     .foregroundStyle(ui::primary.opacity(0.82))
                                     .fixedSize(false, true) })
                        .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
    // Observing the model rebuilds the rows when its pages change.
    if (model) page = page.observe(*model);
    return page;
}

}
