// The widget editor drawn through the Qt canvas in the dark island at layout factors 1 and 1.25: the inspector
// for a clock, a timer and a reminders widget, the option chips' popovers, the add picker for a partly filled
// page and its empty state, and the pane while editing; checked against reference pictures.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/GlancesViews/GlanceWidgetAddPicker.hpp"
#include "Tarnwick/GlancesViews/GlanceWidgetInspector.hpp"
#include "Tarnwick/GlancesViews/GlanceWidgetOptionChips.hpp"
#include "Tarnwick/GlancesViews/HomeWidgetPaneView.hpp"
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using Page = GlanceLayout::Page;

NotchGeometry editorPictureGeometry() {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    return NotchGeometry(&screen);
}

// A model and a presentation of their own, the home page (2) shown open, its widgets being edited.
struct EditorPictureCell {
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, editorPictureGeometry());

    EditorPictureCell(const std::vector<Page>& pages, std::optional<GlanceModule> selected, bool editing = true) {
        presentation->togglePin();
        presentation->expandedPage = IslandExpandedPage(2);
        model->setGlanceLayout(pages, 2);
        model->setWidgetsStacked(false, 2);
        if (editing) presentation->isEditingGlanceLayout = true;
        presentation->editingGlanceModule = selected;
    }
};

TEST(GlanceWidgetEditorPictures, InspectorChipsAddPickerAndPaneAtBothFactors) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    for (const double f : { 1.0, 1.25 }) {
        // Each model reads the list chosen in the last round otherwise.
        UserDefaults::standard().removeObject(RemindersGlanceService::listKey);
        const ui::Environment env = ui::Environment {}.with<IslandLayoutScaleKey>({ f, 2 }).with<ui::ColorSchemeKey>(ui::ColorScheme::dark);
        const auto plate = [&](ui::View v, double width) {
            return v.frame(ui::width(width * f)).padding(ui::Edge::all, 12 * f).background(ui::Color(0.07, 0.07, 0.08));
        };
        EditorPictureCell clock({ { { GlanceModule::clock, 2 }, { GlanceModule::weather, 1 } } }, GlanceModule::clock);
        EditorPictureCell timer({ { { GlanceModule::timer, 1 } } }, GlanceModule::timer);
        EditorPictureCell reminders({ { { GlanceModule::reminders, 3 } } }, GlanceModule::reminders);
        EditorPictureCell today({ { { GlanceModule::today, 1 }, { GlanceModule::battery, 2 } } }, GlanceModule::today);
        EditorPictureCell nothing({ { { GlanceModule::clock, 1 } } }, std::nullopt);
        auto& service = *reminders.model->remindersGlance;
        service.accessState = RemindersGlanceService::AccessState::authorized;
        service.lists = std::vector<RemindersGlanceService::ReminderList> { { "a", "Errands", "#FF9F0A" }, { "b", "Work", "#30D158" } };
        service.selectList("b");
        ShortcutIconStore shortcuts;

        test::PictureSheet sheet(loop);
        const auto inspector = [&](EditorPictureCell& c) {
            return plate(ui::View(GlanceWidgetInspector { .model = c.model, .presentation = c.presentation, .page = 2, .shortcutStore = &shortcuts })
                             .frame(ui::height(36 * f)),
                         640);
        };
        sheet.cell(inspector(clock), env, 0);
        sheet.cell(inspector(timer), env, 1);
        sheet.cell(inspector(reminders), env, 2);
        sheet.cell(inspector(today), env, 3);
        sheet.cell(inspector(nothing), env, 4);

        // The popovers' content, each on its own plate.
        const auto popover = [&](ui::View v) { return v.background(ui::Color(0.16, 0.16, 0.18)).padding(ui::Edge::all, 8 * f); };
        sheet.cell(popover(TimerPresetEditChip { .model = timer.model, .index = 2 }.popover()), env, 5);
        sheet.cell(popover(CalendarFaceChooserChip { .model = today.model }.popover(ui::Binding<bool>::constant(true))), env, 5);
        sheet.cell(popover(ReminderListChooserChip { .reminders = std::shared_ptr<RemindersGlanceService>(reminders.model, &service) }.popover()),
                   env, 5);
        auto emptyReminders = std::shared_ptr<RemindersGlanceService>(nothing.model, nothing.model->remindersGlance.get());
        sheet.cell(popover(ReminderListChooserChip { .reminders = emptyReminders }.popover()), env, 5);

        // The add picker for a partly filled page, and for a page that holds every kind.
        EditorPictureCell partly({ { { GlanceModule::clock, 1 }, { GlanceModule::weather, 1 }, { GlanceModule::timer, 1 } } }, std::nullopt, false);
        std::vector<GlanceEntry> all;
        for (GlanceModule m : addableGlanceModules()) all.push_back({ m, 1 });
        EditorPictureCell full(GlanceLayout::paginated(all), std::nullopt, false);
        sheet.cell(popover(GlanceWidgetAddPicker { .model = partly.model, .presentation = partly.presentation, .page = 2, .onAdd = [] {} }), env, 6);
        sheet.cell(popover(GlanceWidgetAddPicker { .model = full.model, .presentation = full.presentation, .page = 2, .onAdd = [] {} }), env, 6);

        // The pane while editing, at the height the home sections give it (the ledger plus 4 plus 70), with room
        // around it for the ledger's overhang in the dark island.
        EditorPictureCell pane({ { { GlanceModule::clock, 1 }, { GlanceModule::weather, 2 } }, { { GlanceModule::timer, 1 } } }, GlanceModule::weather);
        sheet.cell(ui::View(HomeWidgetPaneView { pane.model, pane.presentation, 2 })
                       .frame(ui::width(660 * f).height((150 + 16 + 4 + 70) * f), ui::Alignment::top)
                       .padding(ui::Edge::all, 36 * f)
                       .background(ui::Color(0.07, 0.07, 0.08)),
                   env, 7);
        // Stacked, with the empty page that editing offers as a drop zone: the ledger plus 4 plus 52.
        const std::vector<Page> stackedPages { { { GlanceModule::clock, 1 }, { GlanceModule::weather, 2 } }, {} };
        EditorPictureCell stacked(stackedPages, GlanceModule::clock);
        stacked.model->setWidgetsStacked(true, 2);
        const double stackedHeight = glanceLedgerHeight(stacked.model->glanceLayoutForPage(2).pages, true) + 4 + 52;
        sheet.cell(ui::View(HomeWidgetPaneView { stacked.model, stacked.presentation, 2 })
                       .frame(ui::width(660 * f).height(stackedHeight * f), ui::Alignment::top)
                       .padding(ui::Edge::all, 36 * f)
                       .background(ui::Color(0.07, 0.07, 0.08)),
                   env, 8);
        loop.runUntilIdle();
        loop.advance(2);
        loop.runUntilIdle();
        EXPECT_TRUE(sheet.write(std::string("glance-widget-editor-") + (f == 1 ? "1" : "1.25") + ".png"));
    }
    (void)UserDefaults::standard().synchronize();
}

}
}
