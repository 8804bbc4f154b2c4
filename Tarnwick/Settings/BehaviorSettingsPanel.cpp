/*
 * Turns the state of the island model, the lock screen service, the battery monitor and the edge
 * dock manager into rows of settings. A body call reads the current values and picks the rows that
 * apply; the controls in those rows write back through bindings or call the manager directly.
 * Observing the source objects is what brings a written value back into view on the next pass, so
 * a row that depends on another switch appears or goes without extra code. The services arrive as
 * raw pointers that closures capture, so they must outlive the views built from them. Battery text
 * is worked out by static functions that take the time as an argument.
 */
#include "Tarnwick/Settings/BehaviorSettingsPanel.hpp"
#include "Tarnwick/Settings/FaceUnlockSettingsSection.hpp"

#include <cmath>
#include <cstdio>

#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PagesCore/PageResumeDuration.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/Settings/SettingsSegmentedControl.hpp"

namespace tarnwick {

namespace {

using Case = PhoneBatteryMonitor::State::Case;
using Connection = PhoneBatteryMonitor::Connection;

ui::View behaviorDivider() { return SettingsFlatDivider {}; }

// The label at either end of a slider, scaled by the layout factor. It is hidden from
// accessibility because the slider carries its own spoken label and value, and these words would
// be read as extra elements.
ui::View sliderSideLabel(const char* text, double f) {
    return ui::Text(ui::verbatim, text)
        .font(ui::Font::system(11 * f))
        .foregroundStyle(ui::ShapeStyle(ui::primary.opacity(0.62)))
        .lineLimit(1)
        .accessibilityHidden();
}

// +1 for up and the forward arrow, -1 for down and the backward arrow, 0 for any other key.
int arrowSteps(const ui::KeyPress& key, ui::LayoutDirection direction) {
    // Left and right swap meaning in a right-to-left layout, where the slider's high end is on the
    // left: there the left arrow gives +1. Up and down do not depend on direction.
    const bool rtl = direction == ui::LayoutDirection::rightToLeft;
    switch (key.keyCode) {
    case ui::keyCode::upArrow: return 1;
    case ui::keyCode::downArrow: return -1;
    case ui::keyCode::rightArrow: return rtl ? -1 : 1;
    case ui::keyCode::leftArrow: return rtl ? 1 : -1;
    default: return 0;
    }
}

// Puts the separator in front of each part once there is some text, so none leads or trails: "80%"
// and "charging" with " · " give "80% · charging". An empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

std::string connectionLabel(Connection c) { return std::string(PhoneBatteryMonitor::toRaw(c)); }

// A companion reading is named by its source, and its connection is not consulted. Other readings
// are named by how the device was connected.
std::string sourceLabel(const PhoneBatteryReading::Source& s) {
    return s.kind == PhoneBatteryReading::Source::Kind::companion ? "Companion" : connectionLabel(s.connection);
}

// The explanation that ends most detail texts; the argument is the device name from kindName and
// is used twice. A reading from the companion app must not get this text, since it says the app
// was not involved.
std::string whereFrom(const std::string& k) {
    return "Read straight from the " + k + ", without the companion app: over a cable, or over Wi-Fi once the " + k +
        " has been paired with this computer over a cable.";
}

// Adds the optional facts after the name and leaves out those that are absent: name "iPhone", 210
// cycles and health 91 give "iPhone, 210 charge cycles, 91% maximum capacity". There is no closing
// period, because callers add their own.
std::string details(const std::string& name, std::optional<int> cycles, std::optional<int> health) {
    std::string d = name;
    if (cycles) d += ", " + std::to_string(*cycles) + " charge cycles";
    if (health) d += ", " + std::to_string(*health) + "% maximum capacity";
    return d;
}

// The age limit for the monitor's own readings. An age of 899 is recent and 900 is not; a NaN age
// counts as old, and a reading stamped later than now has a negative age and counts as recent.
// Readings from the model use their source's window in freshDeviceReading instead.
bool readingIsRecent(const PhoneBatteryMonitor::Reading& r, Date now) {
    const double age = now.timeIntervalSince(r.readAt);
    return !std::isnan(age) && age < 900;
}

}

// MARK: Delay slider

double SettingsDelaySlider::snapped(double v, double lower, double upper, double stepSize) {
    // Clamping comes before rounding, so the result stays in range as long as both bounds are
    // multiples of the step, as they are for the sliders on this page.
    double c = v <= lower ? lower : v;
    c = upper < c ? upper : c;
    const double r = std::round(c / stepSize);
    // Dividing by the inverse avoids the error of multiplying by the step. With a step of 0.1,
    // nudging 0.7 up gives 0.7999999999999999, which rounds to 8 steps, and 8 / 10 is exactly the
    // double written 0.8. For 3 steps, 3 * 0.1 would give 0.30000000000000004 where 3 / 10 gives
    // 0.3.
    return r / (1 / stepSize);
}

std::string SettingsDelaySlider::formatted(double v, double stepSize) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, stepSize < 1 ? "%.1f" : "%.0f", v);
    return buffer;
}

std::string SettingsDelaySlider::spokenValue(double v, double stepSize) {
    // The exact comparison works for snapped values, because zero steps divide to exactly 0. A
    // stored 0.04 that has not been snapped would be spoken as "0.0 seconds".
    return v == 0 ? "Immediately" : formatted(v, stepSize) + " seconds";
}

ui::KeyPressResult SettingsDelaySlider::keyPress(const ui::KeyPress& key, ui::LayoutDirection direction) const {
    // Releases are ignored so that one press of an arrow does not count twice. Other phases go on
    // to the step below.
    if (key.phase == ui::KeyPress::Phase::up) return ui::KeyPressResult::ignored;
    const int n = arrowSteps(key, direction);
    // Keys that do not move the slider are reported as ignored, not handled, so this control does
    // not claim them.
    if (n == 0) return ui::KeyPressResult::ignored;
    nudge(n * stepSize);
    return ui::KeyPressResult::handled;
}

// Builds the slider and the text beside it. Drags, arrow keys and accessibility adjustments all
// end in snap, so the three inputs obey the same range and step.
ui::View SettingsDelaySlider::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto direction = env.get<ui::LayoutDirectionKey>();
    // The closures below can run after this call has returned, so they share a copy of the struct
    // instead of using this. The copy holds the binding, and get on it reads the value at the time
    // of the event, not the one drawn here.
    const auto self = std::make_shared<const SettingsDelaySlider>(*this);
    const double v = value.get();
    ui::Slider slider { .value = ui::Binding<double>([self] { return self->value.get(); }, [self](double x) { self->snap(x); }),
                        .minimum = lower,
                        .maximum = upper };
    slider.keyHandler = [self, direction](const ui::KeyPress& k) { return self->keyPress(k, direction); };
    const ui::View control = ui::View(slider)
                                 .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                                 .environment<ui::TintKey>(SettingsPalette::accent())
                                 .accessibilityLabel(spokenLabel)
                                 .accessibilityValue(spokenValue(v, stepSize))
                                 .accessibilityAdjustableAction([self](ui::AccessibilityAdjustmentDirection d) {
                                     // One step per adjustment, with the sign taken from increment
                                     // or decrement. Layout direction plays no part here, unlike
                                     // with the arrow keys.
                                     self->nudge(d == ui::AccessibilityAdjustmentDirection::increment ? self->stepSize : -self->stepSize);
                                 });
    // A custom label replaces the whole visible text, unit included; without one, 1.5 shows as
    // "1.5 s". The spoken value does not use the custom label and is still given in seconds.
    const std::string label = valueLabel ? valueLabel(v) : formatted(v, stepSize) + " s";
    const ui::View text = ui::Text(ui::verbatim, label)
                              .font(ui::Font::system(12.5 * f).monospacedDigit())
                              .foregroundStyle(ui::primary)
                              .frame(ui::width(36 * f), ui::Alignment::trailing)
                              .accessibilityHidden();
    // The total width is fixed so that sliders in different rows line up. At a factor of 1 the
    // text takes 36 and the gap 10 of the 218, which leaves 172 for the slider, and the fixed text
    // width with equal-width digits keeps it from moving as the value changes.
    return ui::HStack(ui::VerticalAlignment::center, 10 * f, { control, text }).frame(ui::width(218 * f));
}

// MARK: Dock size

double EdgeDockScaleControl::snapped(double v) { return EdgeAppDockManager::normalizedScale(v); }

// Rounds instead of truncating: 1.15 * 100 comes out just under 115 in binary, and a plain cast
// would show 114. The value is snapped first, so a size between two steps is shown as the step it
// belongs to.
long long EdgeDockScaleControl::percent(double v) { return std::llround(snapped(v) * 100); }

// Moves by n steps of 0.05, negative for smaller, and snaps the sum. If that gives back the
// current value, nothing is written and no change is announced.
void EdgeDockScaleControl::stepBy(int n) const {
    const double current = value.get();
    const double next = snapped(current + n * 0.05);
    if (next != current) value.set(next);
}

// Works as in the delay slider, except that it passes a count of steps and leaves the step size to
// stepBy.
ui::KeyPressResult EdgeDockScaleControl::keyPress(const ui::KeyPress& key, ui::LayoutDirection direction) const {
    if (key.phase == ui::KeyPress::Phase::up) return ui::KeyPressResult::ignored;
    const int n = arrowSteps(key, direction);
    if (n == 0) return ui::KeyPressResult::ignored;
    stepBy(n);
    return ui::KeyPressResult::handled;
}

ui::View EdgeDockScaleControl::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto direction = env.get<ui::LayoutDirectionKey>();
    const auto self = std::make_shared<const EdgeDockScaleControl>(*this);
    const double v = value.get();
    ui::Slider slider { .value = ui::Binding<double>([self] { return self->value.get(); },
                                                     [self](double x) {
                                                         // A drag reports many positions that fall on the
                                                         // same step. Writing just when the snapped value
                                                         // differs spares the manager a setScale call for
                                                         // each of them; the delay slider has no such check.
                                                         const double n = snapped(x);
                                                         if (n != self->value.get()) self->value.set(n);
                                                     }),
                        .minimum = 0.75,
                        .maximum = 1.25,
                        .onEditingChanged = [self](bool editing) {
                            // Calling an empty std::function throws, and the callback is optional,
                            // so it is tested first.
                            if (self->onEditingChanged) self->onEditingChanged(editing);
                        } };
    slider.keyHandler = [self, direction](const ui::KeyPress& k) { return self->keyPress(k, direction); };
    const ui::View control = ui::View(slider)
                                 .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                                 .environment<ui::TintKey>(SettingsPalette::accent())
                                 .accessibilityLabel("Dock size")
                                 .accessibilityValue(std::to_string(percent(v)) + " percent")
                                 .accessibilityAdjustableAction([self](ui::AccessibilityAdjustmentDirection d) {
                                     // Goes through stepBy, so an adjustment moves the size as far
                                     // as an arrow key does.
                                     self->stepBy(d == ui::AccessibilityAdjustmentDirection::increment ? 1 : -1);
                                 });
    return ui::HStack(ui::VerticalAlignment::center, 8 * f, { sliderSideLabel("Smaller", f), control, sliderSideLabel("Larger", f) })
        .help(std::to_string(percent(v)) + "%. Sizes every enabled screen-edge dock.");
}

// Hands the binding and the editing callback on to the control unchanged. The percentage comes
// from the control's own function, so the row, the tooltip and the spoken value show the same
// number.
ui::View EdgeDockScaleSettingsRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return SettingsCardRow {
        .title = "Dock size",
        .info = std::string("Scales icons, text, and widgets on every enabled screen edge. The docks appear briefly while you adjust the size."),
        .value = std::to_string(EdgeDockScaleControl::percent(value.get())) + "%",
        .trailing = ui::View(EdgeDockScaleControl { value, onEditingChanged }).frame(ui::width(265 * f)),
    };
}

// MARK: Edge dock settings

std::string EdgeDockPositionSettingsRow::edgeTitle(AppDockEdge edge) {
    // There is no default case, so a compiler can warn when an edge is added without a title. The
    // return after the switch serves values outside the enumeration and matches the struct's
    // default edge.
    switch (edge) {
    case AppDockEdge::left: return "Left";
    case AppDockEdge::right: return "Right";
    case AppDockEdge::bottom: return "Bottom";
    }
    return "Left";
}

// The contents picker stays in view but is disabled while this edge is off, so the stored choice
// can still be seen. The switch and the picker write through separate bindings, and turning an
// edge off here does not touch its contents.
ui::View EdgeDockPositionSettingsRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto name = [](const EdgeDockContents& c) {
        return std::string(c == EdgeDockContents::recentApps ? "Recent apps" : c == EdgeDockContents::widgets ? "Widgets" : "Both");
    };
    const ui::View picker =
        ui::View(SettingsSegmentedControl<EdgeDockContents>({ EdgeDockContents::recentApps, EdgeDockContents::widgets, EdgeDockContents::both },
                                                            name, contents, edgeTitle(edge) + " dock contents"))
            .disabled(!isEnabled.get());
    const ui::View toggle = SettingsSwitch { .isOn = isEnabled, .spokenLabel = std::string("Show the dock on the ") + edgeName(edge) + " edge" };
    return SettingsCardRow { .title = edgeTitle(edge), .trailing = ui::HStack(ui::VerticalAlignment::center, 12 * f, { picker, toggle }) };
}

std::string ScreenEdgeDockSettingsControls::widgetsValue(const EdgeAppDockManager& dock) {
    return std::to_string(dock.widgets->size()) + " enabled \u00b7 " + std::to_string(dock.pinnedWidgets->size()) + " pinned";
}

std::string ScreenEdgeDockSettingsControls::pinHelp(bool pinned, bool fits) {
    // Being pinned is tested first because a pinned widget can be removed whether or not there is
    // room. Room matters just for adding one.
    if (pinned) return "Remove from apps view";
    return fits ? "Keep beside recent apps" : "Not enough room beside recent apps";
}

// The master switch row is there whenever a manager is set; the rest depends on the dock being
// enabled. Observing the manager at the end makes the list follow changes to it, including those
// made by these rows.
ui::View ScreenEdgeDockSettingsControls::body(const ui::Environment& env) const {
    if (!dock) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The closures capture this pointer by value and not the struct, which may be gone by the time
    // a control is used.
    EdgeAppDockManager* d = dock;
    ui::Views rows;
    rows.push_back(SettingsCardRow {
        .title = "Screen edge dock",
        .info = std::string("Choose one or more screen edges, then choose what each dock shows. Each dock appears when you touch its edge "
                            "on any connected display."),
        .trailing = SettingsSwitch { .isOn = ui::Binding<bool>([d] { return d->isEnabled.get(); }, [d](bool v) { d->setDocksEnabled(v); }),
                                     .spokenLabel = "Show the screen edge dock" } });
    if (d->isEnabled.get()) {
        rows.push_back(behaviorDivider());
        for (const AppDockEdge edge : { AppDockEdge::left, AppDockEdge::right, AppDockEdge::bottom }) {
            rows.push_back(EdgeDockPositionSettingsRow {
                .edge = edge,
                .isEnabled = ui::Binding<bool>([d, edge] { return d->position(edge).isEnabled; }, [d, edge](bool v) { d->setEnabled(v, edge); }),
                .contents = ui::Binding<EdgeDockContents>([d, edge] { return d->position(edge).contents; },
                                                          [d, edge](EdgeDockContents c) { d->setContents(c, edge); }) });
            // Bottom is the last edge and gets its divider from the line after the loop. Without
            // the test there would be two in a row.
            if (edge != AppDockEdge::bottom) rows.push_back(behaviorDivider());
        }
        rows.push_back(behaviorDivider());
        // Two signals drive the on-screen preview: the start and end of a drag go to
        // setScalePreviewEditing, and a changed scale calls previewScale. The second also covers
        // arrow keys and accessibility steps, which do not come with a drag.
        rows.push_back(ui::View(EdgeDockScaleSettingsRow { .value = ui::Binding<double>([d] { return d->scale.get(); }, [d](double v) { d->setScale(v); }),
                                                           .onEditingChanged = [d](bool editing) { d->setScalePreviewEditing(editing); } })
                           .onChange(d->scale.get(), [d] { d->previewScale(); })
                           .onDisappear([d] {
                               // If the row goes away in the middle of a drag, the end of the drag
                               // may not be reported. The flag is then cleared here and the end of
                               // the preview scheduled; when no edit is under way there is nothing
                               // to finish.
                               if (!d->scalePreviewEditing) return;
                               d->scalePreviewEditing = false;
                               d->scheduleScalePreviewEnd();
                           }));
        rows.push_back(behaviorDivider());
        // The button captures this binding, not the struct, and reads the state again when
        // pressed, so each press flips the current value.
        const auto shows = showsDockWidgets.binding();
        rows.push_back(SettingsCardRow {
            .title = "Widgets",
            .info = std::string("Widget selection and pins are shared across positions. Widgets opens directly to your enabled widgets. Both "
                                "starts with recent apps and pinned widgets; use the chevron to show all widgets. Right-click or hold a "
                                "widget to arrange it."),
            .value = widgetsValue(*d),
            .trailing = settingsTextButton(shows.get() ? "Done" : "Customize", [shows] { shows.set(!shows.get()); }) });
        if (showsDockWidgets.get()) {
            // Walks the full arrangement and not just the enabled widgets, so that one that is
            // switched off keeps its row and can be switched on again. The order of the rows is
            // the order of the arrangement.
            for (const EdgeDockWidget widget : d->widgetArrangement.get()) {
                rows.push_back(behaviorDivider());
                const std::string title(dockWidgetTitle(widget));
                const auto& shown = d->widgets.get();
                const bool enabled = std::find(shown.begin(), shown.end(), widget) != shown.end();
                const bool pinned = d->pinnedWidgets->count(widget) > 0;
                ui::Views controls;
                // Pinning is offered for enabled widgets alone; a disabled one shows just its
                // switch.
                if (enabled) {
                    const bool fits = d->canPinWidget(widget);
                    const std::string buttonTitle = pinned ? "Unpin" : "Pin";
                    // The closure holds the pinned state that the button title was built from, so
                    // pressing "Pin" asks for pinned and "Unpin" for unpinned. The button is
                    // disabled when the widget is unpinned and does not fit; a pinned one can be
                    // released even with no room.
                    controls.push_back(settingsTextButton(buttonTitle, [d, widget, pinned] { d->setWidgetPinned(widget, !pinned); })
                                           .disabled(!pinned && !fits)
                                           .help(pinHelp(pinned, fits))
                                           .accessibilityLabel(buttonTitle + " " + title));
                }
                controls.push_back(SettingsSwitch {
                    .isOn = ui::Binding<bool>(
                        [d, widget] {
                            // The list is fetched again on each read because it can change after
                            // this row is built. The enabled value above is good for this pass
                            // only.
                            const auto& w = d->widgets.get();
                            return std::find(w.begin(), w.end(), widget) != w.end();
                        },
                        [d, widget](bool v) { d->setWidget(widget, v); }),
                    .spokenLabel = "Show " + title + " in the edge dock" });
                rows.push_back(ui::View(SettingsCardRow { .title = title,
                                                          .icon = std::string(dockWidgetSymbol(widget)),
                                                          .trailing = ui::HStack(ui::VerticalAlignment::center, 8 * f, std::move(controls)) })
                                   .padding(ui::Edge::leading, 18 * f));
            }
        }
    }
    return ui::VStack(ui::HorizontalAlignment::center, 0, std::move(rows)).observe(*d);
}

// MARK: Device batteries

std::optional<PhoneBatteryReading> BehaviorSettingsPanel::freshDeviceReading(const std::vector<PhoneBatteryReading>& readings, Kind kind,
                                                                             Date now) {
    // The first match in list order wins, not the newest, so the order of the input matters. Stale
    // readings are skipped rather than ending the search: an expired one can be followed by a
    // fresh one from another source with a different window.
    for (const auto& r : readings) {
        if (r.kind != kind) continue;
        const double age = now.timeIntervalSince(r.receivedAt);
        if (!std::isnan(age) && age < r.source.freshnessWindow()) return r;
    }
    return std::nullopt;
}

std::string BehaviorSettingsPanel::deviceBatteryValue(const std::optional<PhoneBatteryReading>& fresh, const PhoneBatteryMonitor::State& state,
                                                      Date now) {
    const auto parts = [](long long percent, bool charging, std::optional<int> health, std::string label) {
        std::vector<std::string> p { std::to_string(percent) + "%" };
        if (charging) p.push_back("charging");
        if (health) p.push_back("health " + std::to_string(*health) + "%");
        p.push_back(std::move(label));
        return joined(p, " \u00b7 ");
    };
    // A fresh reading from the model outranks whatever the monitor says, so the row can show a
    // charge while the monitor reports the device as untrusted or unavailable.
    if (fresh) {
        // The level is a fraction and is held to 0 through 1 before rounding: 0.804 gives 80, 1.2
        // gives 100 and -0.1 gives 0.
        const long long percent = fresh->level <= 0 ? 0 : std::llround(std::min(fresh->level, 1.0) * 100);
        return parts(percent, fresh->isCharging, fresh->healthPercent, sourceLabel(fresh->source));
    }
    switch (state.kind) {
    case Case::untrusted: return "Not trusted";
    case Case::unreadable: return "Can't read";
    case Case::reading:
        // A state of reading is not enough by itself. The stored reading may be absent or too old,
        // and both cases fall through to "Out of date".
        if (state.reading && readingIsRecent(*state.reading, now)) {
            const auto& r = *state.reading;
            return parts(std::llround(r.level * 100), r.isCharging, r.healthPercent, connectionLabel(r.connection));
        }
        return "Out of date";
    case Case::unavailable: return "Unavailable";
    case Case::searching: return "Not found";
    }
    return "Not found";
}

// Makes the same choices in the same order as deviceBatteryValue: fresh reading first, then the
// monitor's state with the same age test. The two must change together, or the row's explanation
// would contradict its value.
std::string BehaviorSettingsPanel::deviceBatteryDetail(const std::optional<PhoneBatteryReading>& fresh, const PhoneBatteryMonitor::State& state,
                                                       Kind kind, Date now) {
    const std::string k = kindName(kind);
    const std::string g = whereFrom(k);
    if (fresh) {
        // Without a reported device name the kind's name stands in, so the text still starts with
        // "iPhone" or "iPad".
        const std::string d = details(fresh->deviceName.value_or(k), fresh->cycleCount, fresh->healthPercent);
        if (fresh->source.kind == PhoneBatteryReading::Source::Kind::companion) return d + ". Reported by the companion app.";
        return d + ". " + g;
    }
    switch (state.kind) {
    case Case::untrusted: return "The " + k + " hasn\u2019t trusted this computer yet. Connect it with a cable, unlock it and tap Trust. " + g;
    case Case::unreadable: return "The " + k + " is in reach but didn\u2019t answer. Unlocking it usually helps. " + g;
    case Case::reading:
        if (state.reading && readingIsRecent(*state.reading, now)) {
            const auto& r = *state.reading;
            return details(r.name, r.cycleCount, r.healthPercent) + ". " + g;
        }
        return "The last " + k + " battery reading is out of date. " + g;
    case Case::unavailable: return "This computer is missing the device library that talks to iPhones and iPads.";
    case Case::searching: return "No " + k + " battery found. " + g;
    }
    return "No " + k + " battery found. " + g;
}

// Uses the model without testing it, so callers must have done so; body returns early when there
// is none.
ui::View BehaviorSettingsPanel::deviceBatteryRow(Kind kind, double f) const {
    const auto m = model;
    PhoneBatteryMonitor* monitor = phoneBattery;
    // The time is read once and passed to each function below, so the value and the explanation
    // cannot land on different sides of a freshness limit.
    const Date now = m->clock.now.get();
    // A missing monitor is treated as unavailable, which also disables the button below. A fresh
    // reading from the model is still shown in that case.
    const auto state = monitor ? monitor->stateFor(kind) : PhoneBatteryMonitor::State::unavailable();
    const auto fresh = freshDeviceReading(m->deviceBatteryReadings(), kind, now);
    const std::string k = kindName(kind);
    const ui::View check = settingsTextButton("Check Now", [monitor] {
                               if (monitor) monitor->refresh();
                           })
                               .disabled(state.kind == Case::unavailable)
                               .accessibilityHint("Reads the " + k + "'s battery again.");
    // Observing the clock lets a reading go out of date as time passes, even when no new battery
    // data arrives. The monitor is observed as well when there is one, so the result of a check
    // shows up.
    ui::View row = ui::View(SettingsCardRow { .title = k,
                                              .info = deviceBatteryDetail(fresh, state, kind, now),
                                              .value = deviceBatteryValue(fresh, state, now),
                                              .trailing = check })
                       .padding(ui::Edge::leading, 36 * f)
                       .observe(m->clock);
    if (monitor) row = row.observe(*monitor);
    return row;
}

// MARK: The page

std::string BehaviorSettingsPanel::widgetsWhileLockedInfo(bool spaceAvailable) {
    return spaceAvailable ? "Draws your glances over the lock screen. They never take a click or a keystroke \u2014 the password field "
                            "keeps every one."
                          : "This desktop doesn't offer the window server calls this needs.";
}

// Collects the rows of each section in a list, then wraps the lists in sections. The bindings
// refer to members of the model, which is why a missing model ends the call before any row is
// built.
ui::View BehaviorSettingsPanel::body(const ui::Environment& env) const {
    if (!model) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    IslandViewModel& vm = *model;

    ui::Views behavior;
    behavior.push_back(SettingsCardRow { .title = "Expand on hover",
                                         .info = std::string("Hover to open after the delay. When off, click to open."),
                                         .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(vm.compactIslandExpandsOnHover),
                                                                      .spokenLabel = "Expand compact island on hover" } });
    // The delay has no effect on opening by click, so its row is left out while hover is off. The
    // indent marks it as belonging to the switch above.
    if (vm.compactIslandExpandsOnHover.get()) {
        behavior.push_back(behaviorDivider());
        behavior.push_back(ui::View(SettingsCardRow { .title = "Expand delay",
                                                      .trailing = SettingsDelaySlider { ui::Binding<double>::to(vm.compactIslandExpandDelay),
                                                                                        "Expand delay while hovering", 0, 2, 0.1 } })
                               .padding(ui::Edge::leading, 18 * f));
    }
    behavior.push_back(behaviorDivider());
    behavior.push_back(SettingsCardRow { .title = "Collapse delay",
                                         .info = std::string("After the pointer leaves the island."),
                                         .trailing = SettingsDelaySlider { ui::Binding<double>::to(vm.compactIslandCollapseDelay),
                                                                           "Collapse delay after pointer leaves", 0, 3, 0.1 } });
    behavior.push_back(behaviorDivider());
    behavior.push_back(SettingsCardRow {
        .title = "Collapse after choosing a window",
        .trailing = ui::View(SettingsSwitch { .isOn = ui::Binding<bool>::to(vm.compactAfterWindowSelection),
                                              .spokenLabel = "Collapse after choosing a window" })
                        .help("Switch to compact mode after successfully selecting a window in Window activity.") });
    behavior.push_back(behaviorDivider());
    // The range is 0 to 120 in whole seconds, and the visible text comes from
    // pageResumeDurationLabel. The spoken value keeps the slider's own form: 90 is read as "90
    // seconds" and 0 as "Immediately".
    behavior.push_back(SettingsCardRow {
        .title = "Remember last page",
        .info = std::string("After the island collapses, reopen within this time to return to the page or Settings section you left. After "
                            "that, it opens the page marked as default. Set to 0 seconds to always open the default page."),
        .trailing = SettingsDelaySlider { ui::Binding<double>::to(vm.pageResumeDuration), "Remember last page after collapse", 0, 120, 1,
                                          [](double v) { return pageResumeDurationLabel(v); } } });
    behavior.push_back(behaviorDivider());
    behavior.push_back(SettingsCardRow {
        .title = "Show recent apps below the island",
        .info = std::string("A bar of your recent apps under the open island. When off, add Recent Apps to a page to keep them on the island."),
        .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(vm.showsRecentAppsDock), .spokenLabel = "Show recent apps below the island" } });
    behavior.push_back(behaviorDivider());
    behavior.push_back(SettingsCardRow { .title = "Show icon in the taskbar",
                                         .info = std::string("Tarnwick stays available from the island."),
                                         .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(vm.showsDockIcon),
                                                                      .spokenLabel = "Show icon in the taskbar" } });

    ui::Views lock;
    LockScreenWidgetService* widgets = lockScreenWidgets;
    // All lock screen rows need the service, since their bindings point at its members.
    if (widgets) {
        lock.push_back(SettingsCardRow {
            .title = "Widgets while locked",
            .info = widgetsWhileLockedInfo(lockScreenSpaceAvailable),
            .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(widgets->isEnabled),
                                         .enabled = lockScreenSpaceAvailable,
                                         .spokenLabel = "Show widgets on the lock screen" } });
        // The rows for single widgets follow the service's switch. The preview row comes after
        // this block, so the card can be tried out before the widgets are turned on.
        if (widgets->isEnabled.get()) {
            lock.push_back(behaviorDivider());
            lock.push_back(ui::View(SettingsCardRow {
                                        .title = "Battery",
                                        .info = std::string("This computer's charge, your iPhone and iPad, and any AirPods or other accessories "
                                                            "that are connected."),
                                        .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(widgets->showsBattery),
                                                                     .spokenLabel = "Show battery on the lock screen" } })
                               .padding(ui::Edge::leading, 18 * f));
            // Device rows are nested one level deeper, under the battery switch. Their indent of
            // 36 is set inside deviceBatteryRow, against 18 for the switch itself.
            if (widgets->showsBattery.get()) {
                lock.push_back(behaviorDivider());
                lock.push_back(deviceBatteryRow(Kind::iphone, f));
                lock.push_back(behaviorDivider());
                lock.push_back(deviceBatteryRow(Kind::ipad, f));
            }
            lock.push_back(behaviorDivider());
            lock.push_back(ui::View(SettingsCardRow {
                                        .title = "Face Unlock status",
                                        .info = std::string("Shows when Face Unlock is looking for you, and why it didn't unlock. Appears only "
                                                            "while Face Unlock is on."),
                                        .trailing = SettingsSwitch { .isOn = ui::Binding<bool>::to(widgets->showsFaceUnlockStatus),
                                                                     .spokenLabel = "Show Face Unlock status on the lock screen" } })
                               .padding(ui::Edge::leading, 18 * f));
        }
        lock.push_back(behaviorDivider());
        lock.push_back(SettingsCardRow {
            .title = "Preview",
            .info = std::string("Shows the card on the desktop for a few seconds, so it can be judged without locking the computer."),
            .trailing = settingsTextButton("Show", [widgets] { widgets->showPreview(LockScreenWidgetService::settingsPreviewSeconds); })
                            .accessibilityHint("Shows the lock screen card on the desktop briefly.") });
    }

    // The same fold state goes to each section of the page, so whoever supplies it controls them
    // together. Passing one in keeps this page's folds apart from the shared state.
    SettingsSectionDisclosure* folds = disclosure ? disclosure : &SettingsSectionDisclosure::shared();
    ui::Views page;
    page.push_back(SettingsFlatSection { .title = behaviorTitle,
                                         .icon = std::string("cursorarrow.motionlines"),
                                         .content = ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(behavior)),
                                         .disclosure = folds });
    ui::View lockSection = SettingsFlatSection { .title = lockScreenTitle,
                                                 .icon = std::string("lock"),
                                                 .content = ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(lock)),
                                                 .disclosure = folds };
    // The service is observed separately from the model, because its switches decide which rows
    // exist and observing the model alone would not be tied to them.
    if (widgets) lockSection = lockSection.observe(*widgets);
    page.push_back(lockSection);
    // The section receives a pointer to the clock inside the model, so the model has to live at
    // least as long as the section. Like the edge dock section after it, it is left out when its
    // service is not set.
    if (faceUnlock)
        page.push_back(FaceUnlockSettingsSection { .faceUnlock = faceUnlock,
                                                   .clock = &vm.clock,
                                                   .openSetup = openFaceUnlockSetup,
                                                   .renewAuthorization = renewFaceUnlockAuthorization,
                                                   .removeEverything = removeFaceUnlock,
                                                   .disclosure = folds });
    if (edgeDocks)
        page.push_back(SettingsFlatSection { .title = edgeDockTitle,
                                             .icon = std::string("dock.rectangle"),
                                             .content = ScreenEdgeDockSettingsControls { .dock = edgeDocks },
                                             .disclosure = folds });
    // Observing the model here covers the island rows, among them the expand delay that depends on
    // the hover switch.
    return ui::VStack(ui::HorizontalAlignment::leading, 28 * f, std::move(page))
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
        .observe(vm);
}

}
