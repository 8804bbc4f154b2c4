// The widget ledger drawn through the Qt canvas in the dark island at layout factors 1 and 1.25: stacked with
// the dock and recents rows, as a carousel with its footer, and while editing with a drag in progress and the
// page-direction chevron; written to the build folder and checked against reference pictures.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/GlancesViews/GlanceLedgerView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using Page = GlanceLayout::Page;

NotchGeometry ledgerPictureGeometry() {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    return NotchGeometry(&screen);
}

// One ledger of the home page (2), with a model and a presentation of its own.
struct LedgerPictureCell {
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, ledgerPictureGeometry());

    LedgerPictureCell(const std::vector<Page>& pages, bool stacked) {
        // Open, so the tiles have swooped in.
        presentation->togglePin();
        presentation->expandedPage = IslandExpandedPage(2);
        model->setGlanceLayout(pages, 2);
        model->setWidgetsStacked(stacked, 2);
    }
    GlanceLedgerView ledger(bool editing, bool rows) const {
        GlanceLedgerView v;
        v.model = model;
        v.presentation = presentation;
        v.page = 2;
        v.isEditing = editing;
        v.onBeginEditing = [] {};
        if (rows) {
            const auto plate = [](const char* title) {
                return ui::Text(title)
                    .font(ui::Font::system(12, ui::Weight::medium))
                    .foregroundStyle(ui::primary.opacity(0.7))
                    .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                    .background(ui::RoundedRectangle(14, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.08)));
            };
            v.stackedDock = plate("Action dock");
            v.stackedRecents = plate("Recent apps");
            v.stackedRecentsHeight = 56;
        }
        return v;
    }
};

TEST(GlanceLedgerPictures, StackedCarouselAndADragWithTheChevronAtBothFactors) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    const std::vector<Page> pages { { { GlanceModule::clock, 1 }, { GlanceModule::weather, 2 } },
                                    { { GlanceModule::timer, 1 }, { GlanceModule::battery, 1 }, { GlanceModule::vitals, 1 } } };
    for (const double f : { 1.0, 1.25 }) {
        LedgerPictureCell stacked(pages, true), carousel(pages, false), dragging(pages, false);
        stacked.model->homeDockStackRow = 1;
        stacked.model->homeRecentsStackRow = 5;
        const double width = 660;
        const ui::Environment env = ui::Environment {}.with<IslandLayoutScaleKey>({ f, 2 }).with<ui::ColorSchemeKey>(ui::ColorScheme::dark);
        // The island's dark plate behind each ledger, with room for the overhang and the footer below.
        const auto cell = [&](GlanceLedgerView v) {
            return ui::View(std::move(v))
                .frame(ui::width(width * f), ui::Alignment::top)
                .padding(EdgeInsets { 36 * f, 36 * f, 48 * f, 36 * f })
                .background(ui::Color(0.07, 0.07, 0.08));
        };
        test::PictureSheet sheet(loop);
        sheet.cell(cell(stacked.ledger(false, true)), env, 0);
        sheet.cell(cell(carousel.ledger(false, false)), env, 1);
        GlanceLedgerView held = dragging.ledger(true, false);
        const auto state = held.dragState.get();
        auto& drag = sheet.cell(cell(std::move(held)), env, 2);
        loop.runUntilIdle();
        loop.advance(2);
        loop.runUntilIdle();
        drag.root().update();
        // The weather widget lifted and carried right, a turn to the next page pending.
        const Rect weather = drag.frameOf(ui::testing::label("Weather"));
        ASSERT_TRUE(drag.down(weather.center()));
        drag.drag({ weather.midX() + 10 * f, weather.midY() });
        drag.drag({ weather.midX() + 60 * f, weather.midY() + 14 * f });
        ASSERT_EQ(state->draggingModule.get(), GlanceModule::weather);
        state->pendingPageDirection = 1;
        loop.advance(1);
        loop.runUntilIdle();
        EXPECT_TRUE(sheet.write(std::string("glance-ledger-") + (f == 1 ? "1" : "1.25") + ".png"));
    }
    (void)UserDefaults::standard().synchronize();
}

}
}
