/*
 * Turns the crown layout and the readout settings of the model into a pane of menus, and turns the
 * picks made there back into model changes. body() lays out the title, the mode picker and Done,
 * then asks slotCatalog() for the rows and has cell() build the slots in them. A cell reads its
 * wording, checks and dimming from the model while it is being built, so what it shows is a
 * snapshot of that moment. Menu actions write straight to the model, and because body() observes
 * the model, the change comes back as a newly built pane. Callbacks hold weak pointers and do
 * nothing once their target is gone.
 */
#include "Tarnwick/IslandContent/CrownEditorPane.hpp"

#include <algorithm>

#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "UI/SelfContained.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// Indexed by the numeric value of CrownDateFormat, so the order has to follow the enum: dayAndDate
// is 1 and gives "Day + Date". A format added to the enum needs a name at the same place here, or
// the lookup reads past the end.
constexpr const char* formatNames[] = { "Date", "Day + Date", "Day of Week", "Date + Time" };

// The cast to unsigned char comes first because std::tolower is undefined for negative values
// other than EOF, which a plain char can hold for non-ASCII bytes.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

ui::MenuEntry entry(std::string title, bool checked, std::function<void()> action) {
    // The menu draws its own mark beside a checked item; a check mark symbol as well would show two.
    auto e = ui::MenuEntry::item(std::move(title), std::move(action));
    e.checked = checked;
    return e;
}
}

// Slots outside the fixed rows come from the lanes themselves, so such a slot is listed while it
// is placed and leaves the pane when it is turned off. The fixed ones stay listed either way,
// which is how they can be turned on again.
std::vector<std::vector<EarSlot>> CrownEditorPane::slotCatalog(const std::vector<EarSlot>& left,
                                                               const std::vector<EarSlot>& right) {
    // The first slot of a pair lands under the "Readouts" heading and the second under "Controls",
    // since body() sets the cells of a row out in this order.
    std::vector<std::vector<EarSlot>> rows {
        { EarSlot::time, EarSlot::notifications }, { EarSlot::date, EarSlot::wifi },
        { EarSlot::battery, EarSlot::bluetooth }, { EarSlot::weather, EarSlot::windows },
        { EarSlot::timer, EarSlot::pin },
    };
    const auto fixed = [&](EarSlot s) {
        // The 5 is the number of fixed rows above and has to change with them. If it were larger
        // than the number of rows, the search would run past the end.
        return std::any_of(rows.begin(), rows.begin() + 5, [&](const auto& row) {
            return std::find(row.begin(), row.end(), s) != row.end();
        });
    };
    // Collected left lane first, then right, in lane order. With left { time, battery, cpu } and
    // an empty right lane, time and battery are already in fixed rows, so cpu alone is kept.
    std::vector<EarSlot> kept;
    for (const auto* lane : { &left, &right })
        for (EarSlot s : *lane)
            if (!fixed(s)) kept.push_back(s);
    // Takes the kept slots two at a time: three of them give a row of two and a row of one. The
    // check on i + 1 guards the odd last slot, and body() fills the gap beside it.
    for (std::size_t i = 0; i < kept.size(); i += 2)
        rows.push_back(i + 1 < kept.size() ? std::vector { kept[i], kept[i + 1] } : std::vector { kept[i] });
    return rows;
}


// Serves both as the explanation of each picker option and as the help of the whole picker, where
// it describes the current mode.
std::string CrownEditorPane::modeHelp(CrownReadoutMode mode) {
    switch (mode) {
    case CrownReadoutMode::automatic: return "Show readouts when they fit; use icons when space is limited.";
    case CrownReadoutMode::icons: return "Always show icons in the header.";
    case CrownReadoutMode::text: return "Show text wherever a readout is available. Icon-only controls keep their icons.";
    }
    // Reached only by a value that is none of the enumerators. Leaving out a default case lets
    // compilers warn when a new mode has no text.
    return {};
}

// Has to cover the same slots as optionsEntries() and the condition in cell(), because the summary
// becomes the accessibility value and the help of the options button.
std::string CrownEditorPane::optionsSummary(EarSlot slot) const {
    switch (slot) {
    case EarSlot::time: return model->crownClockShowsSeconds.get() ? "Seconds shown" : "Seconds hidden";
    case EarSlot::date: return formatNames[static_cast<std::size_t>(model->crownDateFormat.get())];
    case EarSlot::battery:
        // Lowercased because the word follows "Percentage" here, giving "Percentage inside", while
        // the menu uses the capitalised form as a title.
        return "Percentage " + lower(model->crownBatteryPercentagePlacement.get() == IslandBatteryPercentagePlacement::inside
                                         ? "Inside" : "Beside");
    default: return {};
    }
}

std::string CrownEditorPane::placementWord(EarSlot slot) const {
    const auto lane = model->crownLayout->position(slot);
    // The empty case is tested first, so the position is dereferenced only when the slot is on a
    // lane.
    return !lane ? "Off" : *lane == EarPosition::left ? "Left" : "Right";
}

// The checks and the disabled state are fixed when the entries are built. The actions capture the
// slot, the lane and a weak model pointer by value, and not the reference to the layout, because
// they run after this method has returned.
std::vector<ui::MenuEntry> CrownEditorPane::placementEntries(EarSlot slot) const {
    const CrownLayout& layout = model->crownLayout.get();
    const auto weak = std::weak_ptr<IslandViewModel>(model);
    std::vector<ui::MenuEntry> entries;
    entries.push_back(entry("Off", !layout.position(slot), [weak, slot] {
        if (const auto m = weak.lock()) m->removeCrownSlot(slot);
    }));
    entries.push_back(ui::MenuEntry::divider());
    for (const EarPosition lane : { EarPosition::left, EarPosition::right }) {
        const auto& slots = laneOf(layout, lane);
        const bool here = std::ranges::find(slots, slot) != slots.end();
        // A lane at capacity does not count as full for a slot that is already on it. That slot
        // sees "Left" checked and enabled, while a slot from elsewhere sees "Left (full)"
        // disabled.
        const bool full = !here && slots.size() >= CrownLayout::laneCapacity;
        const std::string name = lane == EarPosition::left ? "Left" : "Right";
        auto e = entry(full ? name + " (full)" : name, here, [weak, slot, lane, here] {
            // Picking the lane the slot is already on returns before the model is touched, so the
            // layout stays as it is.
            if (here) return;
            if (const auto m = weak.lock()) m->placeCrownSlot(slot, lane, std::nullopt);
        });
        e.disabled = full;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<ui::MenuEntry> CrownEditorPane::optionsEntries(EarSlot slot) const {
    const auto weak = std::weak_ptr<IslandViewModel>(model);
    std::vector<ui::MenuEntry> entries;
    switch (slot) {
    case EarSlot::time: {
        const bool on = model->crownClockShowsSeconds.get();
        // The action stores the opposite of the value seen while building; it does not flip
        // whatever the model holds at the time. Running the same entry twice therefore writes the
        // same value twice, and the next change needs entries built after the first one.
        entries.push_back(entry("Show Seconds", on, [weak, on] {
            if (const auto m = weak.lock()) m->crownClockShowsSeconds = !on;
        }));
        break;
    }
    case EarSlot::date:
        // The menu order is that of the RawCases table, while the name is looked up by enum value,
        // so reordering the table moves the entries without mixing up their names.
        for (const auto& [format, raw] : RawCases<CrownDateFormat>::values) {
            // The sample is made from the model's current clock time and its seconds setting, with
            // the format of this entry in place of the chosen one, so the formats can be compared
            // before picking.
            const std::string sample = crownClockText(model->clock.now.get(), {}, {}, model->crownClockShowsSeconds.get(), format);
            const std::string title = std::string(formatNames[static_cast<std::size_t>(format)]) + " \u2014 " + sample;
            entries.push_back(entry(title, model->crownDateFormat.get() == format, [weak, format] {
                if (const auto m = weak.lock()) m->crownDateFormat = format;
            }));
        }
        break;
    case EarSlot::battery:
        for (const auto placement : { IslandBatteryPercentagePlacement::inside, IslandBatteryPercentagePlacement::beside }) {
            const char* title = placement == IslandBatteryPercentagePlacement::inside ? "Inside" : "Beside";
            entries.push_back(entry(title, model->crownBatteryPercentagePlacement.get() == placement, [weak, placement] {
                if (const auto m = weak.lock()) m->crownBatteryPercentagePlacement = placement;
            }));
        }
        break;
    default: break;
    }
    return entries;
}

// All fixed sizes are multiplied by the layout scale, so the cell keeps its proportions at any
// island scale. A slot that is turned off is drawn fainter but keeps its working menus.
ui::View CrownEditorPane::cell(EarSlot slot, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool placed = model->crownLayout->position(slot).has_value();
    const std::string name(title(slot));
    ui::Views row {
        ui::Image::system(std::string(systemImage(slot)))
            .font(ui::Font::system(12 * f, ui::Weight::medium))
            .foregroundStyle(ui::primary.opacity(placed ? 0.75 : 0.5))
            .frame(ui::width(17 * f))
            .accessibilityHidden(true),
        ui::Text(name).font(ui::Font::system(12 * f)).foregroundStyle(ui::primary.opacity(placed ? 0.9 : 0.65)).lineLimit(1),
        ui::Spacer(4 * f),
    };
    // These are the slots for which optionsEntries() returns something. A slot that gains options
    // there must be added here too, or its menu is never shown.
    if (slot == EarSlot::time || slot == EarSlot::date || slot == EarSlot::battery) {
        const std::string summary = optionsSummary(slot);
        // Kept in a variable so that the date's button can be wrapped before it joins the row. The
        // pointer given to that wrapper shares ownership with the model while pointing at its
        // clock member, so the clock cannot outlive its owner's memory.
        ui::View options = ui::Image::system("slider.horizontal.3")
                               .font(ui::Font::system(11 * f, ui::Weight::medium))
                               .foregroundStyle(ui::primary.opacity(0.6))
                               .frame(ui::size(28 * f, 32 * f))
                               .contentShape(ui::Rectangle())
                               .pullDownMenu(optionsEntries(slot))
                               .accessibilityLabel(name + " display options")
                               .accessibilityValue(summary)
                               .help(name + " display: " + summary);
        // The date samples follow the clock.
        if (slot == EarSlot::date)
            options = Observing<IslandClock>(std::shared_ptr<IslandClock>(model, &model->clock), [options] { return options; });
        row.push_back(options.frame(ui::width(28 * f)));
    }
    const std::string word = placementWord(slot);
    const auto tint = ui::primary.opacity(placed ? 0.8 : 0.45);
    // The menu's area is 56 wide and sits at the trailing end of a 64 wide frame, both times the
    // scale. The word is aligned to the trailing side, so "Off", "Left" and "Right" end at the
    // same place beside the chevron.
    row.push_back(ui::HStack(5 * f, {
                      ui::Text(word).font(ui::Font::system(11 * f, ui::Weight::medium))
                          .frame(ui::maxWidth(ui::infinity), ui::Alignment::trailing),
                      ui::Image::system("chevron.down").font(ui::Font::system(8 * f, ui::Weight::semibold)),
                  })
                      .foregroundStyle(tint)
                      .frame(ui::size(56 * f, 32 * f))
                      .contentShape(ui::Rectangle())
                      .pullDownMenu(placementEntries(slot))
                      .accessibilityLabel(name + " placement")
                      .accessibilityValue(word)
                      .help("Place " + name + " on the left, right, or turn it off")
                      .frame(ui::width(64 * f), ui::Alignment::trailing));
    // No minimum of its own, so the two cells of a row share it evenly whether or not one has options.
    return ui::HStack(8 * f, std::move(row))
        .padding(ui::Edge::horizontal, 6 * f)
        .frame(ui::minWidth(0).maxWidth(ui::infinity).height(32 * f))
        .id(std::string(toRaw(slot)));
}

ui::View CrownEditorPane::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto weakModel = std::weak_ptr<IslandViewModel>(model);
    const auto weakPresentation = std::weak_ptr<IslandPresentation>(presentation);
    std::vector<ui::PickerOption> modes;
    for (const auto& [mode, raw] : RawCases<CrownReadoutMode>::values)
        modes.push_back({ std::string(raw), mode == CrownReadoutMode::automatic ? "Auto" : mode == CrownReadoutMode::icons ? "Icons" : "Text", {}, modeHelp(mode) });
    // The picker works with strings, so the mode travels as its raw name. If the model is gone,
    // reading falls back to automatic.
    const ui::Binding<std::string> modeBinding(
        [weakModel] { const auto m = weakModel.lock(); return std::string(toRaw(m ? m->crownReadoutMode.get() : CrownReadoutMode::automatic)); },
        [weakModel](std::string raw) {
            const auto m = weakModel.lock();
            // Writes only when the model is alive and the string names a known mode; any other
            // string leaves the setting unchanged.
            if (const auto mode = fromRaw<CrownReadoutMode>(raw); m && mode) m->crownReadoutMode = *mode;
        });
    const auto header = ui::HStack(12 * f, {
        ui::VStack(ui::HorizontalAlignment::leading, 3 * f, {
            ui::Text("Header widgets").font(ui::Font::system(14 * f, ui::Weight::semibold)).foregroundStyle(ui::primary.opacity(0.9)),
            ui::Text("Drag items above to reorder.").font(ui::Font::system(11 * f)).foregroundStyle(ui::primary.opacity(0.55)),
        }),
        ui::Spacer(),
        ui::View(ui::Picker { "Header display", modeBinding, modes, ui::PickerStyle::segmented })
            .labelsHidden()
            .environment<ui::ControlSizeKey>(ui::ControlSize::small)
            .frame(ui::width(156 * f))
            .accessibilityLabel("Header display")
            .help(modeHelp(model->crownReadoutMode.get())),
        ui::View(ui::Button(ui::Text("Done"), [weakPresentation] {
            // Clearing the lane is all that Done has to do: picks were written to the model as
            // they were made, so there is nothing left to commit.
            if (const auto p = weakPresentation.lock()) p->crownEditorLane = std::nullopt;
        }))
            .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle())
            .fixedSize()
            .accessibilityLabel("Done editing header widgets")
            .help("Done editing header widgets"),
    }).frame(ui::height(36 * f));

    // Uses the same flexible width and side padding as a cell, and its row the same spacing of 24,
    // so that the headings line up with the columns below.
    const auto columnHeader = [&](const char* name) {
        return ui::Text(name)
            .font(ui::Font::system(11 * f, ui::Weight::medium))
            .foregroundStyle(ui::primary.opacity(0.5))
            .frame(ui::maxWidth(ui::infinity).height(16 * f), ui::Alignment::leading)
            .padding(ui::Edge::horizontal, 6 * f);
    };
    ui::Views grid { ui::HStack(24 * f, { columnHeader("Readouts"), columnHeader("Controls") }) };
    const auto& layout = model->crownLayout.get();
    const auto rows = slotCatalog(layout.left, layout.right);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ui::Views cells;
        for (EarSlot slot : rows[i]) cells.push_back(cell(slot, env));
        // A cell grows to any width it is given, so a lone one would stretch over both columns.
        // The clear filler takes the other half, and its height of 0 leaves the row's height to
        // the real cell.
        if (cells.size() == 1) cells.push_back(ui::View(ui::Color::clear).frame(ui::minWidth(0).maxWidth(ui::infinity).height(0)));
        grid.push_back(ui::HStack(24 * f, std::move(cells)).id(i));
    }
    return ui::selfContained(
        ui::VStack(ui::HorizontalAlignment::leading, 14 * f, { header, ui::VStack(ui::HorizontalAlignment::leading, 6 * f, std::move(grid)) })
            .padding(ui::Edge::horizontal, 12 * f)
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
            .observe(*model)
            .observe(*presentation)
            .observe(model->clock));
}

}
