// Every widget sample of the catalog and both showcase rows, each framed at its tile size on a glance surface,
// in both schemes and at layout factors 1 and 1.25, drawn through the Qt canvas and checked against references.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemo.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using Entry = GlanceWidgetDemoEntry;

void drawSampleSheet(const std::vector<std::vector<Entry>>& rows, const std::string& name) {
    VirtualRunLoop loop;
    for (const auto scheme : { ui::ColorScheme::dark, ui::ColorScheme::light }) {
        for (const double f : { 1.0, 1.25 }) {
            test::PictureSheet sheet(loop, scheme == ui::ColorScheme::dark ? platform::Color { 0.05, 0.05, 0.06, 1 } : platform::Color { 0.9, 0.9, 0.92, 1 });
            const ui::Environment env = ui::Environment {}
                                            .with<IslandLayoutScaleKey>({ f, 2 })
                                            .with<ui::ColorSchemeKey>(scheme)
                                            .with<GlassEffectEnabledEnvironmentKey>(false)
                                            .with<ui::LocaleKey>("en_US");
            for (std::size_t r = 0; r < rows.size(); ++r)
                for (const auto& e : rows[r]) {
                    const Size tile = glanceTileSize(e.span);
                    const double radius = e.span == 1 ? 14 : 16;
                    sheet.cell(GlanceSurface { ui::View(GlanceWidgetDemoView { e.module, e.span, e.face }).frame(ui::size(tile.width * f, tile.height * f)),
                                               radius, false, 0.82, false },
                               env, int(r));
                }
            const std::string file = name + "-" + (scheme == ui::ColorScheme::dark ? "dark" : "light") + (f == 1 ? "-1x" : "-1.25x") + ".png";
            EXPECT_TRUE(sheet.write(file));
        }
    }
}

// Rows of at most `width` points of tiles.
std::vector<std::vector<Entry>> wrapped(const std::vector<Entry>& all, double width) {
    std::vector<std::vector<Entry>> rows(1);
    double used = 0;
    for (const auto& e : all) {
        const double w = glanceTileSize(e.span).width + 12;
        if (used + w > width && !rows.back().empty()) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(e);
        used += w;
    }
    return rows;
}

TEST(WidgetSamplePictures, TheWholeCatalog) {
    auto all = Entry::catalog();
    // The kinds the catalog leaves out but the grid and the introductions may still draw.
    all.push_back({ GlanceModule::homeKit, 1 });
    all.push_back({ GlanceModule::homeKit, 2 });
    all.push_back({ GlanceModule::homeKit, 3 });
    all.push_back({ GlanceModule::nextMeeting, 1 });
    all.push_back({ GlanceModule::timer, 3, Entry::Face::runningTimer });
    drawSampleSheet(wrapped(all, 1300), "widget-samples");
}

TEST(WidgetSamplePictures, BothShowcaseRows) {
    // Each showcase row starts a line of its own.
    std::vector<std::vector<Entry>> lines;
    for (const auto& row : Entry::showcaseRows())
        for (auto& line : wrapped(row, 2000)) lines.push_back(std::move(line));
    drawSampleSheet(lines, "widget-showcase");
}

}
}
