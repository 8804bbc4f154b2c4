/*
 * Builds the editing row for the selected widget and carries out its resize and remove clicks. The
 * selection lives in the presentation and the layout in the model; the body joins the two into one
 * entry and draws every part from it, or draws a hint when there is none. An edit changes the
 * layout first and settles the selection and the carousel page afterwards, because both depend on
 * where widgets end up. Selecting, resizing and removing do nothing while another page is
 * expanded.
 */
#include "Tarnwick/GlancesViews/GlanceWidgetInspector.hpp"

#include <algorithm>

#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/GlancesViews/GlanceWidgetOptionChips.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsHeaderViews.hpp"

namespace tarnwick {

namespace {
// Resizing and removing share this spring, which has the same values as the one the add picker
// uses.
ui::Animation inspectorEditAnimation() { return ui::Animation::spring(0.3, 0.84, 0); }

ui::View inspectorDivider(double f) { return ui::View(ui::Rectangle().fill(ui::primary.opacity(0.4))).frame(ui::size(1 * f, 20 * f)); }
}

std::string spanSizeLabel(int span) {
    // Spans outside 1 to 3 read as the nearest end: 0 gives "1 column wide" and 5 gives "3 columns
    // wide".
    const int n = std::clamp(span, 1, 3);
    return std::to_string(n) + (n == 1 ? " column" : " columns") + " wide";
}

// The presentation holds one selection and one carousel page for whichever page is expanded, so an
// inspector built for another page must not act on them.
bool GlanceWidgetInspector::isShownPage() const { return presentation->expandedPage->rawValue == page; }

std::optional<GlanceEntry> GlanceWidgetInspector::selectedEntry() const {
    if (!isShownPage()) return std::nullopt;
    const auto selected = presentation->editingGlanceModule.get();
    if (!selected) return std::nullopt;
    for (const GlanceEntry& e : GlanceLayout::allEntries(model->glanceLayoutForPage(page).pages))
        if (e.module == *selected) return e;
    // The selection can name a module this page's layout does not hold. That counts as no
    // selection, and the body shows the hint.
    return std::nullopt;
}

// Does not check that the page holds the module: for one that is absent the selection is still
// set, and only the carousel stays put.
void GlanceWidgetInspector::selectModule(GlanceModule module) const {
    if (!isShownPage()) return;
    presentation->editingGlanceModule = module;
    const auto p = GlanceLayout::pageIndex(module, model->glanceLayoutForPage(page).pages);
    if (p && *p != presentation->glanceCarouselPage.get()) presentation->glanceCarouselPage = *p;
}

void GlanceWidgetInspector::resize(GlanceModule module, int span) const {
    if (!isShownPage()) return;
    ui::withAnimation(inspectorEditAnimation(), [&] {
        // The new pages are worked out from the current layout at the moment of the click, not
        // from the entry the button was drawn with.
        model->setGlanceLayout(GlanceLayout::resizing(module, span, model->glanceLayoutForPage(page).pages), page);
    });
    // The resize may have carried the widget to another page: the selection and the carousel follow it.
    selectModule(module);
}

// Order runs across the flattened carousel pages, so the neighbour may sit on another one. With
// weather, today and timer, removing today gives timer, and removing timer gives today.
std::optional<GlanceModule> GlanceWidgetInspector::nextSelection(GlanceModule module, const std::vector<GlanceLayout::Page>& pages) {
    const auto entries = GlanceLayout::allEntries(pages);
    const auto it = std::ranges::find_if(entries, [module](const GlanceEntry& e) { return e.module == module; });
    // This also guards the step back below: with at least two entries, a last entry has one before
    // it.
    if (it == entries.end() || entries.size() == 1) return std::nullopt;
    if (it + 1 != entries.end()) return (it + 1)->module;
    return (it - 1)->module;
}

void GlanceWidgetInspector::remove(GlanceModule module) const {
    if (!isShownPage()) return;
    // The neighbour must be found before the toggle, because afterwards the module has no place in
    // the list to count from.
    const auto next = nextSelection(module, model->glanceLayoutForPage(page).pages);
    // The toggle removes only a module that the page holds, so callers must pass one that is
    // there. The body does, since its button is built from an entry just found in the layout.
    ui::withAnimation(inspectorEditAnimation(), [&] { model->toggleGlanceModule(module, page); });
    presentation->syncEditingGlanceModule(next);
    // The carousel page is looked up in the layout after the removal, so it is the page where the
    // neighbour sits now. With no neighbour the carousel is left alone.
    if (next) selectModule(*next);
}

std::vector<int> GlanceWidgetInspector::spanOptions(GlanceModule module) {
    std::vector<int> spans;
    // Clamping 3 gives the widest span the module allows, up to 3. A module limited to 2 columns
    // gets the options 1 and 2.
    for (int s = 1; s <= clampedSpan(module, 3); ++s) spans.push_back(s);
    return spans;
}

ui::View GlanceWidgetInspector::hint(double f) const {
    return ui::HStack(7 * f, {
                              ui::Image::system("hand.tap").font(ui::Font::system(11 * f, ui::Weight::semibold)),
                              ui::Text("Select a widget to edit"),
                          })
        .font(ui::Font::system(11 * f, ui::Weight::medium))
        .foregroundStyle(ui::primary.opacity(0.5))
        .frame(ui::maxWidth(ui::infinity));
}

// The label keeps its natural width, so a tight row does not cut the title short.
ui::View GlanceWidgetInspector::widgetLabel(GlanceModule module, double f) const {
    return ui::HStack(5 * f, {
                                 ui::Image::system(std::string(systemImage(module)))
                                     .font(ui::Font::system(12 * f, ui::Weight::semibold))
                                     .frame(ui::width(18 * f)),
                                 ui::Text(ui::verbatim, std::string(moduleTitle(module))).font(ui::Font::system(12 * f, ui::Weight::medium)).lineLimit(1),
                             })
        .foregroundStyle(ui::primary.opacity(0.86))
        .fixedSize(true, false)
        .padding(ui::Edge::trailing, 3 * f);
}

ui::View GlanceWidgetInspector::sizeButton(const GlanceEntry& entry, int span, double f, double displayScale) const {
    // The stored span is clamped before comparing, so one wider than the module allows still marks
    // a button: a stored 3 with a limit of 2 marks the 2.
    const bool selected = clampedSpan(entry.module, entry.span) == span;
    const ui::RoundedRectangle shape(8 * f, ui::CornerStyle::continuous);
    const ui::View label = ui::Text(ui::verbatim, GlanceLayout::cellCountLabel(span))
                               .font(ui::Font::system(11 * f, ui::Weight::semibold))
                               .foregroundStyle(ui::primary.opacity(selected ? 0.94 : 0.45))
                               .frame(ui::size(27 * f, 26 * f))
                               .background(shape.fill(ui::primary.opacity(selected ? 0.15 : 0)))
                               .overlay(shape.strokeBorder(ui::primary.opacity(selected ? 0.2 : 0), glancePixelSnappedLineWidth(0.7, f, displayScale)))
                               .contentShape(shape);
    // The handler keeps a copy of the inspector and of the module, because the entry is only a
    // reference and may be gone by the time of the click.
    const GlanceWidgetInspector self = *this;
    const GlanceModule module = entry.module;
    // The accessibility facts sit inside the button, where they win over the button's own.
    ui::View described = label.accessibilityLabel(spanSizeLabel(span));
    if (selected) described = described.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
    return ui::View(ui::Button(described, [self, module, span] { self.resize(module, span); }))
        .help("Make " + std::string(moduleTitle(module)) + " " + spanSizeLabel(span))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain()).padding(ui::Edge::leading, 1.5 * f).id(std::size_t(span));
}

std::optional<ui::View> GlanceWidgetInspector::optionChips(const GlanceEntry& entry, double f) const {
    // With no chips the body leaves out their divider as well.
    if (model->isPracticing()) return std::nullopt;
    switch (entry.module) {
    case GlanceModule::weather: return ui::View(WeatherSettingsChip { model, presentation });
    case GlanceModule::today:
        // The choice of face applies at one column only, so a wider calendar widget has no chip.
        if (clampedSpan(entry.module, entry.span) != 1) return std::nullopt;
        return ui::View(CalendarFaceChooserChip { .model = model });
    case GlanceModule::timer: {
        ui::Views chips;
        // Each chip edits the preset at its own position, 0 to 3. The id ties a chip's view state,
        // such as its open popover, to that position.
        for (std::size_t i = 0; i < 4; ++i) chips.push_back(ui::View(TimerPresetEditChip { .model = model, .index = i }).id(i));
        return ui::View(ui::HStack(4 * f, std::move(chips)));
    }
    // A null store is passed on as it is; the chip then falls back to the shared one.
    case GlanceModule::shortcuts: return ui::View(ShortcutChooserChip { .model = model, .store = shortcutStore });
    case GlanceModule::reminders:
        // This pointer leads to the reminders service but shares ownership of the model, so
        // holding it keeps the model, and the service with it, alive.
        return ui::View(ReminderListChooserChip { .reminders = std::shared_ptr<RemindersGlanceService>(model, model->remindersGlance.get()) });
    default: return std::nullopt;
    }
}

ui::View GlanceWidgetInspector::removeButton(GlanceModule module, double f) const {
    // The visible label says only "Remove"; the tooltip and the accessibility label also name the
    // widget.
    const std::string text = "Remove " + std::string(moduleTitle(module));
    const ui::View label = ui::HStack(5 * f, {
                                                 ui::Image::system("trash").font(ui::Font::system(12 * f, ui::Weight::bold)),
                                                 ui::Text("Remove").font(ui::Font::system(12 * f, ui::Weight::medium)),
                                             })
                               .foregroundStyle(ui::Color::red.opacity(0.88))
                               .padding(ui::Edge::horizontal, 2 * f)
                               .frame(ui::height(26 * f))
                               .contentShape(ui::Rectangle());
    const GlanceWidgetInspector self = *this;
    return ui::View(ui::Button(label.accessibilityLabel(text), [self, module] { self.remove(module); }))
        .help(text)
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .padding(ui::Edge::leading, 3 * f);
}

ui::View GlanceWidgetInspector::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    ui::View content;
    // The entry is looked up once per build, so the name, sizes, chips and Remove button all
    // describe the same widget.
    if (const auto entry = selectedEntry()) {
        ui::Views sizes { ui::Text("Size").font(ui::Font::system(12 * f, ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.7)) };
        for (const int span : spanOptions(entry->module)) sizes.push_back(sizeButton(*entry, span, f, scale.displayScale));
        ui::Views row { widgetLabel(entry->module, f), inspectorDivider(f),
                        ui::View(ui::HStack(9 * f, std::move(sizes))).padding(ui::Edge::horizontal, 3 * f) };
        // The divider comes only with the chips, so a widget without options never shows two
        // dividers side by side.
        if (auto chips = optionChips(*entry, f)) {
            row.push_back(inspectorDivider(f));
            row.push_back(*chips);
        }
        row.push_back(inspectorDivider(f));
        row.push_back(removeButton(entry->module, f));
        content = ui::HStack(ui::VerticalAlignment::center, 8 * f, std::move(row));
    } else {
        content = hint(f);
    }
    return content.padding(ui::Edge::horizontal, 15 * f)
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
        .observe(*model)
        .observe(*presentation);
}

}
