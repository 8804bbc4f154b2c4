/*
 * Builds the small buttons that open a widget's options, and the popovers behind them for
 * shortcuts, timer lengths, the calendar face and the reminders list. A chip's body draws the
 * button and ties it to a flag in the chip's own view state, which opens the popover. The popover
 * reads the current choice from the model or the reminders service and writes a pick straight back
 * there, keeping no copy to confirm later. Because the content observes its source, a pick shows
 * up as a moved checkmark. Handlers hold the model or service weakly and do nothing once it is
 * gone.
 */
#include "Tarnwick/GlancesViews/GlanceWidgetOptionChips.hpp"

#include <algorithm>

#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/ActionCard.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"

namespace tarnwick {

// Lays out one row from leading to trailing edge: checkmark, optional icon, title, and a spacer.
// The chosen state shows in three ways: the checkmark, a heavier title and the glass behind the
// row.
ui::View GlanceChoiceRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::Font titleFont = ui::Font::system(12 * f, chosen ? ui::Weight::medium : ui::Weight::regular);
    ui::Views items;
    // The checkmark keeps its column when hidden, so titles line up whether or not they are chosen.
    items.push_back(ui::Image::system("checkmark")
                        .font(ui::Font::system(9 * f, ui::Weight::bold))
                        .foregroundStyle(islandAccent())
                        .opacity(chosen ? 1 : 0)
                        .frame(ui::width(12 * f)));
    // A row without an icon gets no empty slot for it, so its title starts further left than in
    // rows that have one.
    if (icon) items.push_back(*icon);
    const ui::View titleText = ui::Text(ui::verbatim, title).font(titleFont).lineLimit(1);
    // The detail line needs the column: when `titleInColumn` is false, a detail that was passed in
    // is not drawn.
    if (titleInColumn) {
        ui::Views column { titleText };
        if (detail) column.push_back(ui::Text(ui::verbatim, *detail).font(ui::Font::system(10 * f)).foregroundStyle(ui::secondary).lineLimit(1));
        items.push_back(ui::VStack(ui::HorizontalAlignment::leading, 1 * f, std::move(column)));
    } else {
        items.push_back(titleText);
    }
    // The spacer takes up the remaining width, which keeps the content at the leading edge. The
    // content shape below covers that empty part too, so the whole row takes clicks.
    items.push_back(ui::Spacer(0));
    const ui::RoundedRectangle shape(7 * f, ui::CornerStyle::continuous);
    ui::View label = ui::HStack(ui::VerticalAlignment::center, 8 * f, std::move(items))
                         .padding(EdgeInsets { 5 * f, 7 * f, 5 * f, 7 * f })
                         .contentShape(shape)
                         .accessibilityLabel(title)
                         .accessibilityValue(accessibilityValueText);
    // The accessibility facts sit inside the button, where they win over the button's own.
    if (marksSelected) label = label.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
    ui::View row = ui::View(ui::Button(label, action));
    row = row.environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
    if (chosen) row = row.background(SteadyGlass { .cornerRadius = 7, .isInteractive = true });
    return row;
}

// Shared by the chips that show only a symbol. The caller owns the flag and passes it as a
// binding; the button only sets it to true, and the popover receives the same binding. Any code
// that is to close the popover needs that binding as well, as the calendar chooser does.
ui::View glanceOptionChip(const std::string& symbol, const std::string& help, const std::string& accessibility, bool bordered,
                          ui::Binding<bool> isPresented, ui::View popover, double f, double displayScale) {
    const ui::RoundedRectangle shape(8 * f, ui::CornerStyle::continuous);
    ui::View label = ui::HStack(ui::VerticalAlignment::center, 5 * f,
                                { ui::Image::system(symbol).font(ui::Font::system(12 * f, ui::Weight::bold)) })
                         .fixedSize()
                         .foregroundStyle(ui::primary.opacity(0.78))
                         .padding(ui::Edge::horizontal, 9 * f)
                         .frame(ui::height(26 * f));
    // A zero line width draws the thinnest line the canvas draws: one device pixel.
    if (bordered) label = label.overlay(shape.strokeBorder(ui::primary.opacity(0.12), 1 / std::max(1.0, displayScale)));
    label = label.contentShape(shape).accessibilityLabel(accessibility);
    const auto present = isPresented;
    return ui::View(ui::Button(label, [present] { present.set(true); }))
        .help(help)
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .popover(isPresented, ui::ArrowEdge::bottom, std::move(popover));
}

namespace {
// The popover's content built again in every update of the popover's own root, so it follows the models.
// The chip is captured without its view state, which a copy made while building would rebind.
template <class Chip> ui::View glanceChipLivePopover(Chip chip) {
    // The builder owns its copy of the chip, so the shared pointers inside it keep the model or
    // service alive for as long as the popover's content exists. The scale arrives as an argument
    // on each build, so sizes follow it.
    return IslandScaled { [chip](const IslandLayoutScale& s) { return chip.popoverContent(s.factor); } };
}
}

// ---- Shortcuts ----

ShortcutIconStore& ShortcutChooserChip::shortcuts() const { return store ? *store : ShortcutIconStore::shared(); }

ui::View ShortcutChooserChip::popover() const { return glanceChipLivePopover(ShortcutChooserChip { .model = model, .store = store }); }

// Lists every shortcut the store knows and checks those the widget shows. The store supplies the
// names and icons, the model holds the chosen names, and both are observed because either can
// change while the popover is open.
ui::View ShortcutChooserChip::popoverContent(double f) const {
    ShortcutIconStore& s = shortcuts();
    const auto chosenNames = model->shortcutWidgetNames.get();
    ui::Views rows;
    for (const ShortcutInfo& info : s.shortcuts.get()) {
        // The name is the shortcut's key throughout: it decides the checkmark, finds the icon, is
        // what gets toggled and serves as the row's id.
        const std::string name = info.name;
        const bool chosen = std::ranges::find(chosenNames, name) != chosenNames.end();
        std::optional<ui::View> icon;
        // The store may have no bitmap for a shortcut; the row is then built without an icon.
        if (auto bitmap = s.icon(name))
            icon = ui::View(ui::Image(*bitmap).resizable().interpolation(ui::Interpolation::high)).frame(ui::size(20 * f, 20 * f));
        // The row's action must not keep the model alive, so it holds a weak pointer and locks it
        // on each click.
        std::weak_ptr<IslandViewModel> weak = model;
        rows.push_back(ui::View(GlanceChoiceRow { .chosen = chosen,
                                                  .icon = icon,
                                                  .title = name,
                                                  .titleInColumn = false,
                                                  .accessibilityValueText = chosen ? "Shown" : "Hidden",
                                                  .action = [weak, name] {
                                                      // The toggle adds or removes this one name and
                                                      // leaves the popover open, so several shortcuts can
                                                      // be switched one after another.
                                                      if (auto m = weak.lock()) m->toggleShortcutWidgetName(name);
                                                  } })
                           .id(name));
    }
    // The store is held by plain pointer here and in the chip, so a store passed in must outlive
    // the popover.
    ShortcutIconStore* loader = &s;
    const ui::View list = ui::VStack(ui::HorizontalAlignment::leading, 2 * f, std::move(rows)).padding(ui::Edge::all, 8 * f);
    return ui::View(ui::ScrollView { .content = list, .showsIndicators = true })
        .frame(ui::size(250 * f, 300 * f))
        .onAppear([loader] { loader->loadIfNeeded(); })
        .observe(*model)
        .observe(s);
}

ui::View ShortcutChooserChip::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    // This is the one symbol chip drawn with a border; the calendar and reminders chips pass
    // false.
    return glanceOptionChip("slider.horizontal.3", "Choose which shortcuts the widget shows", "Choose shortcuts", true, isChoosing.binding(),
                            popover(), scale.factor, scale.displayScale);
}

// ---- Timer presets ----

std::int64_t TimerPresetEditChip::minutes() const {
    const auto& presets = model->timerPresets.get();
    // There can be fewer presets than chips. With the presets 10, 15 and 25, index 1 gives 15,
    // while index 3 is past the end and gives 5.
    return index < presets.size() ? presets[index] : 5;
}

std::string TimerPresetEditChip::accessibilityText() const {
    // The index counts from zero and the spoken text from one: index 0 at 25 minutes reads "Timer
    // preset 1, 25 minutes".
    return "Timer preset " + std::to_string(index + 1) + ", " + std::to_string(minutes()) + " minutes";
}

// The binding stores no value: each read fetches the preset from the model and each write goes to
// the model at once. It may outlive the chip, so it captures the index by value and the model
// weakly.
ui::Binding<std::int64_t> TimerPresetEditChip::minutesBinding() const {
    std::weak_ptr<IslandViewModel> weak = model;
    const std::size_t at = index;
    return ui::Binding<std::int64_t>(
        [weak, at] {
            auto m = weak.lock();
            // A temporary chip is made just to reuse its lookup, so the stepper and the chip's
            // label agree on the fallback. Without a model the answer is the same 5.
            return m ? TimerPresetEditChip { .model = m, .index = at }.minutes() : std::int64_t(5);
        },
        [weak, at](std::int64_t v) {
            // The value is passed on as it comes; the limits of 1 and 120 are given to the
            // stepper, not checked here.
            if (auto m = weak.lock()) m->setTimerPreset(at, v);
        });
}

ui::View TimerPresetEditChip::popover() const { return glanceChipLivePopover(TimerPresetEditChip { .model = model, .index = index }); }

// Observing the model makes the stepper follow the preset, which is read through the binding and
// not kept in this view.
ui::View TimerPresetEditChip::popoverContent(double f) const {
    return ui::View(DurationStepper { .minutes = minutesBinding(), .lowerBound = 1, .upperBound = 120 })
        .padding(ui::Edge::all, 12 * f)
        .observe(*model);
}

ui::View TimerPresetEditChip::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const ui::RoundedRectangle shape(8 * f, ui::CornerStyle::continuous);
    // Digits of equal width keep the chip from changing size between values such as 15m and 25m;
    // only a change in the number of digits does that.
    const ui::View label = ui::Text(std::to_string(minutes()) + "m")
                               .font(ui::Font::system(10 * f, ui::Weight::semibold).monospacedDigit())
                               .fixedSize()
                               .foregroundStyle(ui::primary.opacity(0.78))
                               .padding(ui::Edge::horizontal, 8 * f)
                               .frame(ui::height(26 * f))
                               .background(shape.fill(ui::primary.opacity(0.08)))
                               .overlay(shape.strokeBorder(ui::primary.opacity(0.12), glancePixelSnappedLineWidth(0.7, f, scale.displayScale)))
                               .contentShape(shape)
                               .accessibilityLabel(accessibilityText())
                               .accessibilityHint("Opens a stepper to change the length");
    const auto editing = isEditingValue.binding();
    // The chip draws its own label and border instead of using the shared symbol chip, because it
    // shows the length itself.
    return ui::View(ui::Button(label, [editing] { editing.set(true); }))
        .help("Edit this preset's length")
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .popover(isEditingValue.binding(), ui::ArrowEdge::bottom, popover());
}

// ---- Calendar face ----

void CalendarFaceChooserChip::choose(IslandViewModel& model, CalendarCompactFace face, const ui::Binding<bool>& isChoosing) {
    // Picking the face already in use writes nothing to the model, yet the popover closes either
    // way.
    if (model.calendarCompactFace.get() != face) model.calendarCompactFace = face;
    isChoosing.set(false);
}

// Unlike the other chips' popovers, this one takes the chip's flag as an argument. The chip built
// inside has fresh view state of its own, so without the passed binding a pick could not close the
// popover that is open.
ui::View CalendarFaceChooserChip::popover(ui::Binding<bool> isChoosing) const {
    const auto m = model;
    return IslandScaled { [m, isChoosing](const IslandLayoutScale& s) { return CalendarFaceChooserChip { .model = m }.popoverContent(s.factor, isChoosing); } };
}

ui::View CalendarFaceChooserChip::popoverContent(double f, ui::Binding<bool> isChoosing) const {
    struct FaceRow {
        CalendarCompactFace face;
        const char* symbol;
        const char* title;
        const char* detail;
    };
    // The order of this table is the order of the rows. A new face needs an entry here before it
    // can be picked.
    const FaceRow faces[] = { { CalendarCompactFace::day, "calendar.day.timeline.left", "Day", "Today's date and what's next" },
                              { CalendarCompactFace::month, "calendar", "Month", "The month, with today marked" } };
    std::weak_ptr<IslandViewModel> weak = model;
    ui::Views rows;
    for (const FaceRow& r : faces) {
        const bool chosen = model->calendarCompactFace.get() == r.face;
        // Copied out of the table, because the action runs long after this local array is gone.
        const CalendarCompactFace face = r.face;
        rows.push_back(GlanceChoiceRow { .chosen = chosen,
                                         .icon = ui::Image::system(r.symbol)
                                                     .font(ui::Font::system(12 * f, ui::Weight::medium))
                                                     .foregroundStyle(ui::secondary)
                                                     .frame(ui::width(18 * f)),
                                         .title = r.title,
                                         .detail = std::string(r.detail),
                                         .accessibilityValueText = chosen ? "Shown" : "Hidden",
                                         .marksSelected = chosen,
                                         .action = [weak, face, isChoosing] {
                                             // Once the model is gone, the click neither changes
                                             // the face nor closes the popover.
                                             if (auto m = weak.lock()) choose(*m, face, isChoosing);
                                         } });
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 2 * f, std::move(rows))
        .padding(ui::Edge::all, 8 * f)
        .frame(ui::width(230 * f))
        .observe(*model);
}

ui::View CalendarFaceChooserChip::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    // The button and the popover's content get bindings to the same state, so the pick that clears
    // the flag closes the popover the button opened.
    return glanceOptionChip("slider.horizontal.3", "Choose which face the widget shows at one column", "Choose calendar face", false,
                            isChoosing.binding(), popover(isChoosing.binding()), scale.factor, scale.displayScale);
}

// ---- Reminders list ----

ui::View ReminderListChooserChip::popover() const { return glanceChipLivePopover(ReminderListChooserChip { .reminders = reminders }); }

// Shows "All Lists" first and then one row for each list the service reports. It scrolls inside a
// fixed size, so a long set of lists does not make the popover grow.
ui::View ReminderListChooserChip::popoverContent(double f) const {
    using AccessState = RemindersGlanceService::AccessState;
    // The selection is optional: no identifier means that all lists are shown, not that nothing is
    // chosen.
    const auto& selected = reminders->listIdentifier.get();
    // When the inspector supplies the service, its pointer shares the model's ownership, so this
    // weak pointer expires together with the model.
    std::weak_ptr<RemindersGlanceService> weak = reminders;
    // Makes a click handler for one choice. Each handler carries its own copy of the identifier,
    // so it does not depend on the loop variable below; passing none selects all lists.
    const auto pick = [weak](std::optional<std::string> id) {
        return [weak, id] {
            if (auto r = weak.lock()) r->selectList(id);
        };
    };
    ui::Views rows;
    const bool allChosen = !selected.has_value();
    rows.push_back(GlanceChoiceRow { .chosen = allChosen,
                                     .icon = ui::Image::system("tray.full")
                                                 .font(ui::Font::system(9 * f, ui::Weight::semibold))
                                                 .foregroundStyle(ui::secondary)
                                                 .frame(ui::width(9 * f)),
                                     .title = "All Lists",
                                     .titleInColumn = false,
                                     .accessibilityValueText = allChosen ? "Selected" : "Not selected",
                                     .action = pick(std::nullopt) });
    for (const auto& list : reminders->lists.get()) {
        // An empty selection equals no identifier, so no list is checked while "All Lists" is. If
        // the stored identifier belongs to a list that is not among those reported, no row is
        // checked at all.
        const bool chosen = selected == list.id;
        rows.push_back(ui::View(GlanceChoiceRow { .chosen = chosen,
                                                  .icon = ui::View(ui::Circle().fill(ui::Color(colorFromHex(list.colorHex)))).frame(ui::size(9 * f, 9 * f)),
                                                  .title = list.title,
                                                  .titleInColumn = false,
                                                  .accessibilityValueText = chosen ? "Selected" : "Not selected",
                                                  .action = pick(list.id) })
                           .id(list.id));
    }
    // With no lists, a line under "All Lists" tells why. Only the authorized state reads as "No
    // lists yet"; every other access state asks for access.
    if (reminders->lists.get().empty()) {
        const bool authorized = reminders->accessState.get() == AccessState::authorized;
        rows.push_back(ui::Text(authorized ? "No lists yet" : "Reminders access needed")
                           .font(ui::Font::system(12 * f))
                           .foregroundStyle(ui::secondary)
                           .padding(ui::Edge::all, 8 * f));
    }
    const ui::View list = ui::VStack(ui::HorizontalAlignment::leading, 2 * f, std::move(rows)).padding(ui::Edge::all, 8 * f);
    return ui::View(ui::ScrollView { .content = list, .showsIndicators = true }).frame(ui::size(230 * f, 260 * f)).observe(*reminders);
}

ui::View ReminderListChooserChip::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    // Rows here have no binding to the flag, so a pick leaves the popover open, unlike in the
    // calendar chooser.
    return glanceOptionChip("list.bullet", "Choose which list the widget shows", "Choose a Reminders list", false, isChoosing.binding(),
                            popover(), scale.factor, scale.displayScale);
}

}
