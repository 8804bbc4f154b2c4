// The widget faces of every kind in their three shapes and both schemes, a few placeholder values, and the
// rail in the middle of a reorder, drawn through the Qt canvas and checked against a reference picture.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetEditTile.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetRail.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

ui::Environment widgetPictureEnv(bool dark, double factor = 1) {
    ui::Environment e;
    e.set<ui::ColorSchemeKey>(dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
    e.set<IslandLayoutScaleKey>({ factor, 2 });
    return e;
}

ui::View widgetPictureFace(EdgeDockWidget widget, EdgeDockWidgetValue value, bool vertical, bool collapsed) {
    EdgeDockWidgetFace face;
    face.widget = widget;
    face.value = std::move(value);
    face.isVertical = vertical;
    face.isCollapsed = collapsed;
    return ui::View(face).padding(6);
}

TEST(EdgeDockWidgetPictures, FacesOfEveryKindTheirPlaceholdersAndTheRailMidReorder) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    const auto light = platform::Color { 0.9, 0.9, 0.92, 1 };
    int row = 0;
    test::PictureSheet sheet(loop);
    // Rows 0 to 3: the samples in the dark scheme, then the light one; wide, square and collapsed faces.
    for (const bool dark : { true, false }) {
        for (const bool vertical : { false, true }) {
            for (const auto widget : allDockWidgets()) {
                sheet.cell(widgetPictureFace(widget, EdgeDockWidgetValue::sample(widget), vertical, false)
                               .background(dark ? ui::Color(0, 0, 0, 0) : ui::Color(light)),
                           widgetPictureEnv(dark), row);
            }
            for (const auto widget : allDockWidgets())
                sheet.cell(widgetPictureFace(widget, EdgeDockWidgetValue::sample(widget), vertical, true)
                               .background(dark ? ui::Color(0, 0, 0, 0) : ui::Color(light)),
                           widgetPictureEnv(dark), row);
            ++row;
        }
    }
    // Row 4: placeholders and alerts from the factories: no calendar access, nothing copied, not sampled yet,
    // no folder, a desktop on AC, no location, Home not connected, a ringing timer, a low phone.
    IslandViewModel model;
    model.battery = BatterySnapshot { 0, false, std::nullopt, false, true };
    model.homeGlance->state = HomeGlanceService::State::helperMissing;
    std::vector<EdgeDockWidgetValue> placeholders;
    for (const auto widget : allDockWidgets()) placeholders.push_back(EdgeDockWidgetValue::make(widget, model, nullptr, {}));
    model.timerRinging = true;
    const auto ringing = EdgeDockWidgetValue::timer(model);
    auto widgets = allDockWidgets();
    for (std::size_t i = 0; i < widgets.size(); ++i)
        sheet.cell(widgetPictureFace(widgets[i], placeholders[i], false, false), widgetPictureEnv(true), row);
    sheet.cell(widgetPictureFace(EdgeDockWidget::timer, ringing, false, false), widgetPictureEnv(true), row);
    sheet.cell(widgetPictureFace(EdgeDockWidget::timer, ringing, false, true), widgetPictureEnv(true), row);
    model.battery = BatterySnapshot { 12, false, 25, true, false };
    sheet.cell(widgetPictureFace(EdgeDockWidget::deviceBatteries, EdgeDockWidgetValue::deviceBatteries(model, {}), false, false),
               widgetPictureEnv(true), row);
    ++row;
    // Row 5: the bottom rail at 1.25 with its second widget held halfway to the third slot.
    EdgeDockWidgetRail rail;
    const std::vector<EdgeDockWidget> order { EdgeDockWidget::nowPlaying, EdgeDockWidget::clipboard, EdgeDockWidget::timer };
    rail.widgets = ui::Binding<std::vector<EdgeDockWidget>>::constant(order);
    rail.length = 3 * 148 + 16;
    rail.content = [](EdgeDockWidget w, const EdgeDockWidgetDragInteraction& interaction) {
        EdgeDockWidgetFace face;
        face.widget = w;
        face.value = EdgeDockWidgetValue::sample(w);
        face.isArranging = true;
        face.dragInteraction = interaction;
        return ui::View(face);
    };
    const double f = 1.25;
    rail.reorder.get()->setInputs({ order, {}, false, rail.length, true, false, false, f });
    rail.reorder.get()->changed(EdgeDockWidget::clipboard, { 200 * f, 20 * f }, { 200 * f, 20 * f });
    rail.reorder.get()->changed(EdgeDockWidget::clipboard, { 200 * f, 20 * f }, { 290 * f, 24 * f });
    ASSERT_EQ(rail.reorder.get()->displayedOrder(), (std::vector { EdgeDockWidget::nowPlaying, EdgeDockWidget::timer, EdgeDockWidget::clipboard }));
    sheet.cell(ui::View(rail).background(ui::Color(1, 1, 1, 0.04)), widgetPictureEnv(true, f), row);
    ++row;
    // Rows 6 and 7: the compact faces the samples do not show, dark then light: a thermostat, a device on and
    // off, a lock, a scene, presets, a running and a paused countdown, the chime, a link, a colour, a file and
    // an image clip, a download in progress and a finished one that is not recent, two battery rings.
    const auto variant = [](EdgeDockWidget w, EdgeDockFace face, std::string title, std::optional<std::string> context = std::nullopt) {
        auto v = EdgeDockWidgetValue::sample(w);
        v.face = std::move(face);
        v.title = std::move(title);
        v.compactTitle = v.title;
        v.presence = EdgeDockWidgetPresence::live;
        v.context = std::move(context);
        return std::pair { w, v };
    };
    auto ring = EdgeDockWidgetValue::sample(EdgeDockWidget::deviceBatteries);
    ring.readouts = { { "mac", std::nullopt, "laptopcomputer", "82%", 0.82, std::nullopt, std::nullopt, true, "Computer" },
                      { "phone", std::nullopt, "iphone", "12%", 0.12, EdgeDockColor::red(), std::nullopt, false, "Phone" } };
    const std::vector<std::pair<EdgeDockWidget, EdgeDockWidgetValue>> variants {
        variant(EdgeDockWidget::home, EdgeDockFace::Thermostat { "21°", "Heating", EdgeDockColor::orange() }, "19°"),
        variant(EdgeDockWidget::home, EdgeDockFace::Device { EdgeDockFaceAction::make(EdgeDockFaceAction::Kind::toggleDevice), true }, "Desk Lamp", "On"),
        variant(EdgeDockWidget::home, EdgeDockFace::Device { EdgeDockFaceAction::make(EdgeDockFaceAction::Kind::toggleDevice), false }, "Desk Lamp", "Off"),
        variant(EdgeDockWidget::home, EdgeDockFace::Device { EdgeDockFaceAction::make(EdgeDockFaceAction::Kind::lockDevice), false }, "Front Door", "Unlocked"),
        variant(EdgeDockWidget::home, EdgeDockFace::Scene {}, "Good Night"),
        variant(EdgeDockWidget::timer, EdgeDockFace::TimerPresets { { 5, 25, 90 } }, "Ready to start"),
        variant(EdgeDockWidget::timer, EdgeDockFace::Countdown { "Ends 10:30", false, 0.66 }, "4:12"),
        variant(EdgeDockWidget::timer, EdgeDockFace::Countdown { "Ends 10:30", true, 0.3 }, "1:05"),
        variant(EdgeDockWidget::timer, EdgeDockFace::Chime {}, "Time’s up"),
        variant(EdgeDockWidget::clipboard, EdgeDockFace::Clip { { EdgeDockClipKind::Link { true } } }, "example.org/a/long/path", "Link · Browser"),
        variant(EdgeDockWidget::clipboard, EdgeDockFace::Clip { { EdgeDockClipKind::Colour { EdgeDockColor::fixedColor(platform::Color::rgb(0.2, 0.6, 0.9)) } } }, "#3399E6"),
        variant(EdgeDockWidget::clipboard, EdgeDockFace::Clip { { EdgeDockClipKind::File { true } } }, "Quarterly report final.pdf"),
        variant(EdgeDockWidget::clipboard, EdgeDockFace::Clip { { EdgeDockClipKind::Image {} } }, "Screenshot"),
        variant(EdgeDockWidget::downloads, EdgeDockFace::Download { true, false }, "Installer-with-a-long-name.tar.gz", "12 MB received"),
        variant(EdgeDockWidget::downloads, EdgeDockFace::Download { false, false }, "Beach.png"),
        std::pair { EdgeDockWidget::deviceBatteries, ring },
    };
    for (const bool dark : { true, false }) {
        for (const auto& [w, v] : variants)
            sheet.cell(widgetPictureFace(w, v, false, false).background(dark ? ui::Color(0, 0, 0, 0) : ui::Color(light)), widgetPictureEnv(dark), row);
        ++row;
    }
    // Row 8: the edit tiles on both docks and schemes, then selected, hovered-like and idle faces without glass.
    for (const bool dark : { true, false }) {
        for (const bool vertical : { false, true }) {
            sheet.cell(ui::View(EdgeDockWidgetEditTile { "plus", "Add a widget", vertical, false, [] {} }).padding(6)
                           .background(dark ? ui::Color(0, 0, 0, 0) : ui::Color(light)), widgetPictureEnv(dark), row);
            sheet.cell(ui::View(EdgeDockWidgetEditTile { "checkmark", "Done", vertical, true, [] {} }).padding(6)
                           .background(dark ? ui::Color(0, 0, 0, 0) : ui::Color(light)), widgetPictureEnv(dark), row);
        }
    }
    for (const bool dark : { true, false }) {
        auto env = widgetPictureEnv(dark);
        env.set<GlassEffectEnabledEnvironmentKey>(false);
        EdgeDockWidgetFace selected;
        selected.widget = EdgeDockWidget::weather;
        selected.value = EdgeDockWidgetValue::sample(EdgeDockWidget::weather);
        selected.isSelected = true;
        sheet.cell(ui::View(selected).padding(6).background(dark ? ui::Color(0, 0, 0, 0) : ui::Color(light)), env, row);
        sheet.cell(widgetPictureFace(EdgeDockWidget::clipboard, EdgeDockWidgetValue::sample(EdgeDockWidget::clipboard), false, false)
                       .background(dark ? ui::Color(0, 0, 0, 0) : ui::Color(light)), env, row);
    }
    EXPECT_TRUE(sheet.write("edge-dock-widgets.png"));
}

}
}
