/*
 * Draws the Reminders glance at three widths and carries out what its controls do. `body` picks a
 * layout from the access state and span, and the layouts read lists, counts and the composing flag
 * from the shared service. The draft, its error, the focus and the hovered ring are the view's own
 * state, which closures reach through `Handles`. Opening the composer sets the service's flag,
 * which puts `composerRow` on top of the list; submitting, cancelling or an outside change of that
 * flag must end with the draft, focus and error cleared.
 */
#include "Tarnwick/Glances/RemindersWidget.hpp"

#include <algorithm>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Foundation/Url.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Glances/ContentWidgetHelpers.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "UI/PlainTextField.hpp"
#include "UI/TextEditing.hpp"

namespace tarnwick {

namespace {

// Draws nothing itself; it exists so that the window it sits in can be asked for later. It lets
// clicks pass, so that lying behind the composer row it does not take them from the field.
class RemindersProbeView final : public ui::PlatformView {
public:
    bool takesClicks() const override { return false; }
};

// The invisible view behind the composer row through which the composer finds its panel.
ui::View remindersComposerWindowReader(const std::shared_ptr<RemindersComposerWindowProbe>& probe) {
    ui::PlatformViewHost host;
    host.make = [probe](const std::shared_ptr<void>&) -> std::shared_ptr<ui::PlatformView> {
        // The host owns the view through the returned pointer and the probe only watches it, so
        // once the row is gone the probe's `lock()` yields null and no focus is attempted.
        auto view = std::make_shared<RemindersProbeView>();
        probe->view = view;
        return view;
    };
    host.update = [probe](ui::PlatformView& view, const ui::Environment&) {
        if (probe->view.lock().get() != &view) probe->view.reset();
    };
    return ui::View(host).allowsHitTesting(false);
}

}

// The service is compared by pointer, so by the last line both sides share one due list and only
// the two instants can differ in effect. A null service counts as an empty list. Hover, draft,
// focus, error and probe take no part: a change in them does not make two widgets unequal.
bool RemindersWidget::operator==(const RemindersWidget& other) const {
    if (span != other.span || reminders != other.reminders || !(labelCalendar == other.labelCalendar)) return false;
    return reminderStatesMatch(reminders ? reminders->dueToday.get() : std::vector<Reminder> {}, now, other.now, labelCalendar);
}

// Gathers what a control's closure needs to outlive this call of `body`. The probe is handed over
// as the same shared object that `composerRow` gives to its background reader; with a separate
// one, `focusComposerIfExpanded` would never find the window.
RemindersWidget::Handles RemindersWidget::handles() const {
    return { reminders, hoveredRingID.binding(), draft.binding(), composerFocused.binding(), composerError.binding(), composerWindowProbe.get() };
}

bool RemindersWidget::isOverdue(const Reminder& reminder) const { return reminderIsOverdue(reminder, now, labelCalendar); }

// Counts over the whole due list and not just the visible rows, so the number can be higher than
// the red rows on show.
int RemindersWidget::overdueCount() const {
    const auto& due = reminders->dueToday.get();
    return int(std::ranges::count_if(due, [&](const Reminder& r) { return isOverdue(r); }));
}

// The composer row takes the place of the third reminder, which keeps the list at three rows
// either way. The list is copied before it is cut, so the service's own list stays whole for the
// counts.
std::vector<RemindersWidget::Reminder> RemindersWidget::visibleReminders() const {
    auto due = reminders->dueToday.get();
    const std::size_t shown = reminders->isComposing.get() ? 2 : 3;
    if (due.size() > shown) due.resize(shown);
    return due;
}

// The chosen list's title, or the general word when no single list is selected.
std::string RemindersWidget::headerTitle() const {
    const auto list = reminders->selectedList();
    return list ? text::uppercased(list->title) : std::string("REMINDERS");
}

// One segment per reminder up to five; beyond that the bar shows a proportion. With 3 completed
// and 4 due the total is 7, the count is 5 and 5 * 3 / 7 = 2.14 fills 2. Halves round up, so 1 of
// 10 gives 0.5 and fills one. A total of zero returns one unfilled segment, which avoids the
// division and still leaves a bar to draw.
RemindersWidget::Segments RemindersWidget::segments(std::int64_t completed, std::int64_t due) {
    const std::int64_t total = completed + due;
    if (total <= 0) return { 1, 0 };
    const int count = int(std::min<std::int64_t>(total, 5));
    return { count, int(roundHalfAwayFromZero(double(count) * double(completed) / double(total))) };
}

// Empty without a due date, which callers take as "show nothing". On the day of `now` it gives the
// time, or "Today" when the reminder has no time; on any other day it gives month and day, so
// something overdue since yesterday shows its date. The day test and the formatters share
// `labelCalendar`, so the text cannot name a different day from the one tested.
std::string RemindersWidget::dueText(const Reminder& reminder) const {
    if (!reminder.due) return {};
    if (labelCalendar.isDateInSameDay(*reminder.due, now)) {
        if (!reminder.hasDueTime) return "Today";
        return text::DateFormatter::withStyles(DateStyle::none, DateStyle::shortStyle, labelCalendar.locale(), labelCalendar.timeZone())
            .string(*reminder.due);
    }
    return text::DateFormatter::withTemplate("MMMd", labelCalendar.locale(), labelCalendar.timeZone()).string(*reminder.due);
}

// Shared by the completion ring and the composer's dashed circle, so that both strokes come out
// equally thick at a given scale.
double RemindersWidget::ringLineWidth(double factor, double displayScale) { return glancePixelSnappedLineWidth(1.5, factor, displayScale); }

// Only the denied state leads to the privacy settings; whatever other state shows the prompt leads
// to a request for access.
void RemindersWidget::Handles::accessAction() const {
    if (reminders->accessState.get() == RemindersGlanceService::AccessState::denied) reminders->openPrivacySettings();
    else reminders->requestAccess();
}

// Used by the context menu. If the composer is already open nothing is written, so a half-typed
// draft survives choosing the menu item again.
void RemindersWidget::Handles::startComposing() const {
    if (!reminders->isComposing.get()) reminders->isComposing = true;
}

// Closing goes through `closeComposer` and does not merely flip the flag, so the draft and a shown
// error go with it.
void RemindersWidget::Handles::toggleComposer() const {
    if (reminders->isComposing.get()) closeComposer();
    else reminders->isComposing = true;
}

// Safe to call when already closed: the flag is written only if it is set. Turning it off also
// reaches `composingChanged` through the list's `onChange`, which clears the same states a second
// time without further effect.
void RemindersWidget::Handles::closeComposer() const {
    draft.set(std::string());
    composerFocused.set(false);
    composerError.set(std::nullopt);
    if (reminders->isComposing.get()) reminders->isComposing = false;
}

// A draft of nothing but spaces or line breaks counts as a cancel: it closes the composer and adds
// nothing. Otherwise the composer stays open until the service answers.
void RemindersWidget::Handles::submitComposer() const {
    const std::string title = text::trimmingWhitespaceAndNewlines(draft.get());
    if (title.empty()) return closeComposer();
    // A failed add keeps the draft and says why under the field, so the typed text is never lost.
    const Handles self = *this;
    const std::weak_ptr<RemindersGlanceService> weak = reminders;
    // The answer may come after this call has returned, so the closure carries its own copy of the
    // handles. Success closes the composer; failure leaves flag and draft alone and sets only the
    // message.
    reminders->addReminder(title, [self, weak](bool added) {
        const auto service = weak.lock();
        if (!service) return;
        if (added) return self.closeComposer();
        // The service's own message is preferred; the fixed sentence stands in when it left none,
        // so a failure always shows something.
        self.composerError.set(service->lastError.get().value_or("Couldn't add the reminder."));
    });
}

// The flag lives in the service and can be turned off without `closeComposer`. This clears the
// view's side in that case, so the next opening does not start with an old draft or error. Turning
// on needs nothing here.
void RemindersWidget::Handles::composingChanged(bool composing) const {
    if (composing) return;
    draft.set(std::string());
    composerFocused.set(false);
    composerError.set(std::nullopt);
}

// Takes the keyboard focus only if the composer is open, its row sits in a window and the
// installed hook says that this window shows an expanded island. Any missing link, including a
// hook that is not set, leaves the focus as it was. It can be called repeatedly, as each call
// looks everything up afresh.
void RemindersWidget::Handles::focusComposerIfExpanded() const {
    if (!reminders->isComposing.get()) return;
    const auto view = probe ? probe->view.lock() : nullptr;
    const auto window = view ? view->window() : nullptr;
    if (!window || !isExpandedIslandPanel || !isExpandedIslandPanel(*window)) return;
    composerFocused.set(true);
}

// Moving between rings may report entering B before leaving A. The id is then already B's, so A's
// late exit must not clear it; only the ring still recorded as hovered may.
void RemindersWidget::Handles::setRingHovered(bool hovering, const Reminder& reminder) const {
    ui::withAnimation(ui::Animation::easeOut(0.12), [&] {
        if (hovering) hoveredRingID.set(reminder.id);
        else if (hoveredRingID.get() == reminder.id) hoveredRingID.set(std::nullopt);
    });
}

// The first item works through the handles, as the menu may be used after this call has returned.
// The second does nothing when there is no workspace, and the result of opening is dropped on
// purpose.
std::vector<ui::MenuEntry> RemindersWidget::menuItems() const {
    const Handles self = handles();
    return {
        ui::MenuEntry::item("New Reminder for Today\u2026", [self] { self.startComposing(); }),
        ui::MenuEntry::item("Open Reminders", [] {
            if (auto* w = platform::workspace()) (void)w->open(Url::fileUrl(RemindersGlanceService::remindersApplication, true).absoluteString());
        }),
    };
}

// `denied` shapes the prompt from the same state that `accessAction` branches on, so what the
// prompt shows and what its button does go together.
ui::View RemindersWidget::accessPrompt(const ui::Environment& env) const {
    const bool denied = reminders->accessState.get() == RemindersGlanceService::AccessState::denied;
    const Handles self = handles();
    return glanceAccessPrompt("checklist", "Reminders", "Reminders access needed", denied, [self] { self.accessAction(); }, env);
}

// A ring in the list's colour, or red once overdue, that completes the reminder when pressed.
// `diameter` is unscaled: callers pass 14 or 16 and scaling happens here.
ui::View RemindersWidget::completionRing(const Reminder& reminder, double diameter, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const ui::Color colour = isOverdue(reminder) ? glanceRed : ui::Color(colorFromHex(reminder.colorHex));
    const bool hovered = hoveredRingID.get() == reminder.id;
    const double d = glanceScaled(diameter, pt);
    platform::StrokeStyle stroke;
    stroke.lineWidth = ringLineWidth(pt.factor, pt.displayScale);
    // The inner dot is always in the tree and only its opacity changes, so hovering can fade it
    // and does not shift the layout. At diameter 14 it is 14 - 2 * 3.5 = 7 wide. The negative
    // inset widens the clickable circle by 3 on every side, to 20, without taking more room in the
    // row.
    const ui::View label = ui::ZStack({
                               ui::Circle().strokeBorder(colour, stroke),
                               ui::Circle().fill(colour).padding(glanceScaled(3.5, pt)).opacity(hovered ? 1 : 0),
                           })
                               .frame(ui::size(d, d))
                               .contentShape(ui::Circle().inset(-glanceScaled(3, pt)));
    const Handles self = handles();
    // The closures keep the service and a copy of the reminder, not the view, so the press acts on
    // the reminder that was drawn even if the list has changed since.
    const std::shared_ptr<RemindersGlanceService> service = reminders;
    return ui::View(GlanceWidgetButton { label, [service, reminder] { service->complete(reminder); } })
        .onHover([self, reminder](bool hovering) { self.setRingHovered(hovering, reminder); })
        .help("Mark \u201C" + reminder.title + "\u201D completed")
        .accessibilityLabel("Complete " + reminder.title);
}

// The text part of a row; pressing it opens the reminder, while the ring beside it completes it.
// An empty `caption` drops the second line, and without `captionColor` the caption uses the
// tertiary ink.
ui::View RemindersWidget::reminderLabel(const Reminder& reminder, double titleSize, int lineLimit, const std::string& caption,
                                        std::optional<ui::Color> captionColor, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    ui::Views lines { ui::Text(reminder.title)
                          .font(glanceFont(titleSize, ui::Weight::medium, pt))
                          .tracking(glanceScaled(-0.15, pt))
                          .foregroundStyle(glancePrimaryInk(scheme))
                          .lineLimit(lineLimit)
                          .truncation(ui::Truncation::tail)
                          .fixedSize(false, true) };
    if (!caption.empty()) lines.push_back(MicroLabel { caption, 9, ui::Weight::regular, 0.6, captionColor.value_or(glanceTertiaryInk(scheme)) });
    // Stretching to the full width and giving the shape a rectangle makes the blank space after a
    // short title clickable too.
    const ui::View label = ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(1, pt), std::move(lines))
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                               .contentShape(ui::Rectangle());
    const std::shared_ptr<RemindersGlanceService> service = reminders;
    return ui::View(GlanceWidgetButton { label, [service, reminder] { service->openReminder(reminder); } })
        .help("Show in Reminders")
        .accessibilityLabel(reminder.title + ", " + dueText(reminder));
}

// The row of the narrow layout: with no room for a separate due column, the due text becomes the
// caption and the title may wrap to two lines. An undated reminder has an empty caption and so no
// second line.
ui::View RemindersWidget::compactRow(const Reminder& reminder, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    return ui::HStack(ui::VerticalAlignment::top, glanceScaled(8, pt), {
               completionRing(reminder, 14, env).padding(ui::Edge::top, glanceScaled(0.5, pt)),
               reminderLabel(reminder, 11, 2, text::uppercased(dueText(reminder)), isOverdue(reminder) ? glanceRed : glanceTertiaryInk(scheme), env),
           })
        .frame(ui::minHeight(glanceScaled(38, pt)).maxHeight(glanceScaled(46, pt)), ui::Alignment::leading);
}

// With no list chosen the rows can come from several lists, so each carries its list's name as a
// caption and a slightly smaller title. With one chosen, the header already names it and the
// caption is left out.
ui::View RemindersWidget::listRow(const Reminder& reminder, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool listChosen = reminders->selectedList().has_value();
    ui::Views parts {
        completionRing(reminder, 16, env),
        reminderLabel(reminder, listChosen ? 13 : 12.5, 1, listChosen ? std::string() : text::uppercased(reminder.listTitle), std::nullopt, env),
    };
    if (const std::string due = dueText(reminder); !due.empty()) {
        // Overdue wins over the rest; after that a due time gets the strong ink, and a bare
        // "Today" or date the faint one.
        const ui::Color ink = isOverdue(reminder) ? glanceRed : reminder.hasDueTime ? glancePrimaryInk(scheme) : glanceTertiaryInk(scheme);
        parts.push_back(ui::Text(due).font(glanceFont(12, ui::Weight::medium, pt).monospacedDigit()).foregroundStyle(ink).lineLimit(1));
    }
    // The identity follows the reminder and not its position, so when one above it is completed
    // the rows below remain themselves.
    return ui::HStack(ui::VerticalAlignment::center, glanceScaled(9, pt), std::move(parts))
        .frame(ui::minHeight(glanceScaled(30, pt)).maxHeight(glanceScaled(38, pt)), ui::Alignment::center)
        .id(reminder.id);
}

// Icon, tooltip and accessibility label follow the one flag that `toggleComposer` reads, so the
// button always names what the press will do.
ui::View RemindersWidget::composerToggle(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool composing = reminders->isComposing.get();
    const ui::View label = ui::Image::system(composing ? "xmark" : "plus")
                               .font(glanceFont(8.5, ui::Weight::bold, pt))
                               .foregroundStyle(glanceSecondaryInk(scheme))
                               .frame(ui::size(glanceScaled(17, pt), glanceScaled(17, pt)))
                               .background(ui::Circle().fill(ui::primary.opacity(0.08)))
                               .contentShape(ui::Circle());
    const Handles self = handles();
    return ui::View(GlanceWidgetButton { label, [self] { self.toggleComposer(); } })
        .help(composing ? "Cancel" : "New reminder for today")
        .accessibilityLabel(composing ? "Cancel new reminder" : "New reminder");
}

// The field with its dashed circle and cancel button, and the message of a failed add below.
// Return submits; escape, the exit command and the cross all end in `closeComposer`, so each way
// out clears the same states.
ui::View RemindersWidget::composerRow(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const Handles self = handles();
    platform::StrokeStyle dashed;
    dashed.lineWidth = ringLineWidth(pt.factor, pt.displayScale);
    dashed.dash = { glanceScaled(2.5, pt), glanceScaled(2.2, pt) };
    const auto draftState = self.draft;
    const auto errorState = self.composerError;
    const auto focusState = self.composerFocused;
    ui::TextField field { "New reminder for today",
                          ui::Binding<std::string>([draftState] { return draftState.get(); },
                                                   [draftState, errorState](std::string text) {
                                                       // Only a real change of the text clears the error. A
                                                       // field that writes back the same text, for example
                                                       // on losing focus, would otherwise wipe the message
                                                       // before it was read.
                                                       if (text != draftState.get()) errorState.set(std::nullopt);
                                                       draftState.set(std::move(text));
                                                   }) };
    field.onSubmit = [self] { self.submitComposer(); };
    field.onEscape = [self] { self.closeComposer(); };
    field.focus = ui::FocusBinding { [focusState] { return focusState.get(); }, [focusState](bool on) { focusState.set(on); } };
    const ui::View cancel = ui::Image::system("xmark")
                                .font(glanceFont(8, ui::Weight::bold, pt))
                                .foregroundStyle(glanceTertiaryInk(scheme))
                                .frame(ui::size(glanceScaled(16, pt), glanceScaled(16, pt)))
                                .contentShape(ui::Rectangle());
    const double side = glanceScaled(16, pt);
    // The reader sits in the background, where it adds nothing to the row's size but is in the
    // same window as the field. That window is what the focus attempts look up.
    const ui::View row = ui::HStack(ui::VerticalAlignment::center, glanceScaled(9, pt), {
                             ui::Circle().strokeBorder(glanceSecondaryInk(scheme).opacity(0.8), dashed).frame(ui::size(side, side)),
                             ui::View(field)
                                 .environment<ui::PlainTextFieldKey>(true)
                                 .font(glanceFont(12.5, ui::Weight::medium, pt))
                                 .foregroundStyle(glancePrimaryInk(scheme)),
                             ui::View(GlanceWidgetButton { cancel, [self] { self.closeComposer(); } }).help("Cancel"),
                         })
                             .frame(ui::minHeight(glanceScaled(30, pt)).maxHeight(glanceScaled(38, pt)), ui::Alignment::center)
                             .background(remindersComposerWindowReader(composerWindowProbe.get()))
                             .onExitCommand([self] { self.closeComposer(); })
                             .onAppear([self] {
                                 // Tried at once and again after 0.2 seconds. The later attempt
                                 // checks the flag and the window again, so a composer closed
                                 // meanwhile does not take the focus. `detach` lets it run without
                                 // anyone holding the timer.
                                 self.focusComposerIfExpanded();
                                 // The panel may not hold the row yet on its first layout.
                                 MainQueue::shared().after(0.2, [self] { self.focusComposerIfExpanded(); }).detach();
                             });
    const auto& error = composerError.get();
    if (!error) return row;
    // The message is indented by 25, the circle's 16 plus the gap of 9, so it starts exactly under
    // the field's text.
    return ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(2, pt), {
        row,
        ui::View(MicroLabel { *error, 9, ui::Weight::regular, 0.6, glanceRed }).padding(ui::Edge::leading, glanceScaled(25, pt)),
    });
}

// The list shared by the two wider layouts. The "nothing due" line appears only if there are no
// reminders and the composer is closed; an open composer over an empty list shows its row alone.
ui::View RemindersWidget::reminderList(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool composing = reminders->isComposing.get();
    const auto visible = visibleReminders();
    const Handles self = handles();
    ui::View list;
    if (visible.empty() && !composing) {
        list = ui::View(MicroLabel { "NOTHING DUE TODAY", 10, ui::Weight::regular, 1.0, glanceSecondaryInk(scheme) }).frame(ui::height(glanceScaled(30, pt)));
    } else {
        ui::Views rows;
        // The composer goes first, so it keeps its place whatever reminders follow.
        if (composing) rows.push_back(composerRow(env));
        for (const auto& r : visible) rows.push_back(listRow(r, env));
        list = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(2, pt), std::move(rows)).layoutPriority(1);
    }
    // Attached to the list and not to the composer row, because the row is already gone when the
    // flag turns off and could not react to it.
    return list.onChange(composing, [self](const bool&, const bool& now) { self.composingChanged(now); });
}

// Names only tomorrow's first reminder, and is an empty view when there is none.
ui::View RemindersWidget::tomorrowFooter(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const auto& first = reminders->tomorrowFirst.get();
    if (!first) return ui::View();
    return ui::View(MicroLabel { "TOMORROW \u2014 " + text::uppercased(first->title), 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) })
        .padding(ui::Edge::top, glanceScaled(6, pt));
}

// The narrowest layout has neither composer nor context menu. It shows up to two reminders, or
// "All clear" with tomorrow's first one.
ui::View RemindersWidget::oneColumn(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const auto& due = reminders->dueToday.get();
    const int overdue = overdueCount();
    const std::int64_t left = reminders->dueTodayCount.get();
    ui::Views header { MicroLabel { headerTitle(), 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) }, ui::Spacer(glanceScaled(6, pt)) };
    // There is room for one count, so overdue takes precedence: 3 left with 1 of them overdue
    // reads "1 OVERDUE". With neither, the header holds the title alone.
    if (overdue >= 1) header.push_back(ui::View(MicroLabel { std::to_string(overdue) + " OVERDUE", 9, ui::Weight::medium, 0.6, glanceRed }).layoutPriority(1));
    else if (left >= 1) header.push_back(ui::View(MicroLabel { std::to_string(left) + " LEFT", 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) }).layoutPriority(1));
    ui::Views column { ui::HStack(ui::VerticalAlignment::center, std::move(header)) };
    if (!due.empty()) {
        ui::Views rows;
        // Reads the due list directly and not `visibleReminders`, whose limit depends on the
        // composer that this layout does not show.
        for (std::size_t i = 0; i < due.size() && i < 2; ++i) rows.push_back(compactRow(due[i], env));
        column.push_back(ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(rows)).padding(ui::Edge::top, glanceScaled(6, pt)).layoutPriority(1));
        column.push_back(ui::Spacer(0));
    } else {
        const auto& first = reminders->tomorrowFirst.get();
        // This spacer and the one after the text share the spare height, which centres the text;
        // the branch with rows has only one below and so stays at the top.
        column.push_back(ui::Spacer(0));
        column.push_back(ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(3, pt), {
            ui::Text("All clear").font(glanceFont(15, ui::Weight::semibold, pt)).foregroundStyle(glancePrimaryInk(scheme)),
            MicroLabel { first ? "TOMORROW \u2014 " + text::uppercased(first->title) : std::string("NOTHING DUE TODAY"), 9, ui::Weight::regular, 0.6,
                         glanceSecondaryInk(scheme) },
        }));
        column.push_back(ui::Spacer(0));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column))
        .padding(ui::Edge::horizontal, glanceScaled(12, pt))
        .padding(ui::Edge::vertical, glanceScaled(13, pt))
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
}

ui::View RemindersWidget::twoColumns(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const int overdue = overdueCount();
    ui::Views counts { MicroLabel { std::to_string(reminders->dueTodayCount.get()) + " TODAY", 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) } };
    if (overdue >= 1) {
        counts.push_back(MicroLabel { " \u00B7 ", 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) });
        counts.push_back(MicroLabel { std::to_string(overdue) + " OVERDUE", 9, ui::Weight::medium, 0.6, glanceRed });
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 0, {
               ui::HStack(ui::VerticalAlignment::center, glanceScaled(8, pt), {
                   MicroLabel { headerTitle(), 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
                   ui::Spacer(glanceScaled(8, pt)),
                   ui::HStack(ui::VerticalAlignment::center, 0, std::move(counts)),
                   composerToggle(env),
               }),
               reminderList(env).padding(ui::Edge::top, glanceScaled(6, pt)),
               ui::Spacer(0),
               tomorrowFooter(env),
           })
        .padding(ui::Edge::horizontal, glanceScaled(13, pt))
        .padding(ui::Edge::vertical, glanceScaled(13, pt))
        .contextMenu(menuItems())
        .background(contentSecondaryClickRegion());
}

// A fixed summary column 78 wide, a hairline and the same list as in the middle layout. The chosen
// list's name stands in the summary, so the list's own header just says "TODAY".
ui::View RemindersWidget::threeColumns(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const int overdue = overdueCount();
    const std::int64_t done = reminders->completedTodayCount.get();
    const std::int64_t left = reminders->dueTodayCount.get();
    // Bar and caption use the same two counts. With 3 done and 4 left the caption reads "3 OF 7
    // DONE" over five segments, two of them green.
    const Segments seg = segments(done, left);
    ui::Views bar;
    // Each segment may grow without limit, so they divide the column's width evenly whether there
    // is one or five.
    for (int i = 0; i < seg.count; ++i)
        bar.push_back(ui::Capsule(ui::CornerStyle::continuous)
                          .fill(i < seg.filled ? glanceGreen : glanceSystemPrimary(scheme).opacity(0.14))
                          .frame(ui::maxWidth(ui::infinity).height(glanceScaled(3, pt))));
    ui::Views summary {
        MicroLabel { headerTitle(), 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
        ui::Spacer(glanceScaled(6, pt)),
        HeroNumeral { std::to_string(left), 40, glancePrimaryInk(scheme) },
        ui::View(MicroLabel { "LEFT TODAY", 9, ui::Weight::medium, 1.2, glanceSecondaryInk(scheme) }).padding(ui::Edge::top, glanceScaled(3, pt)),
        ui::Spacer(glanceScaled(6, pt)),
        ui::HStack(ui::VerticalAlignment::center, glanceScaled(2, pt), std::move(bar)),
        ui::View(MicroLabel { std::to_string(done) + " OF " + std::to_string(done + left) + " DONE", 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) })
            .padding(ui::Edge::top, glanceScaled(8, pt)),
    };
    if (overdue >= 1)
        summary.push_back(ui::View(MicroLabel { std::to_string(overdue) + " OVERDUE", 9, ui::Weight::medium, 0.6, glanceRed }).padding(ui::Edge::top, glanceScaled(4, pt)));
    return ui::HStack(ui::VerticalAlignment::top, glanceScaled(12, pt), {
               ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(summary)).frame(ui::width(glanceScaled(78, pt)), ui::Alignment::leading),
               ui::Rectangle().fill(glanceSystemPrimary(scheme).opacity(0.07)).frame(ui::width(glanceScaled(1, pt))),
               ui::VStack(ui::HorizontalAlignment::leading, 0, {
                   ui::HStack(ui::VerticalAlignment::center, glanceScaled(8, pt), {
                       MicroLabel { "TODAY", 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
                       ui::Spacer(glanceScaled(8, pt)),
                       composerToggle(env),
                   }),
                   reminderList(env).padding(ui::Edge::top, glanceScaled(6, pt)),
                   ui::Spacer(0),
                   tomorrowFooter(env),
               }),
           })
        .padding(glanceScaled(14, pt))
        .contextMenu(menuItems())
        .background(contentSecondaryClickRegion());
}

// Access is tested before the span, so at every width anything short of authorized shows the
// prompt and no reminder data. Any span other than 1 or 2 gets the widest layout. Observing the
// service is what redraws the widget when its lists, counts or flags change.
ui::View RemindersWidget::body(const ui::Environment& env) const {
    ui::View content;
    if (reminders->accessState.get() != RemindersGlanceService::AccessState::authorized) content = accessPrompt(env);
    else if (span == 1) content = oneColumn(env);
    else if (span == 2) content = twoColumns(env);
    else content = threeColumns(env);
    return content.observe(*reminders);
}

}
