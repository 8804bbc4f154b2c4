// The system widgets' controls against a real view model on the Sim machine: each calls its one operation,
// and none acts while the widget page is edited.
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Glances/GlanceWidgetView.hpp"
#include "Tarnwick/Glances/TimerGlanceWidget.hpp"
#include "Tarnwick/Glances/WeatherGlanceWidget.hpp"
#include "Tarnwick/Island/CompactDisplayLayout.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;

// Drives the system widgets through clicks on a laid out view and then checks the view model, or
// the command it calls, for the effect. The machine, the loop and the model are made afresh for
// each test, and the views of one test share that model. Every click is followed by a run of the
// loop until idle, since an action may finish there, and the view is updated before a control that
// appeared meanwhile is looked up.
struct WidgetActions : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();

    // Writes pending defaults out while the members are still alive, as they are destroyed only
    // after this body has run.
    ~WidgetActions() override { (void)UserDefaults::standard().synchronize(); }
    std::unique_ptr<LaidOutView> laidOut(GlanceModule module, int span, bool editing = false) {
        const double width = span == 1 ? 140 : 292;
        // The editing wrapper is applied in both modes, so an edited and a live widget differ only
        // in the flag. The layout scale is factor 1 on a display of scale 2.
        auto out = std::make_unique<LaidOutView>(glanceWidgetEditingFace(ui::View(GlanceWidgetView { module, span, model }).frame(ui::size(width, 140)), editing),
                                                 ui::ProposedSize { width, 140 },
                                                 ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }), nullptr, &loop.main());
        loop.runUntilIdle();
        return out;
    }
};

TEST_F(WidgetActions, ATimerPresetStartsThatCountdownAndCancelEndsIt) {
    auto view = laidOut(GlanceModule::timer, 1);
    ASSERT_TRUE(view->click(text("25m")));
    loop.runUntilIdle();
    const auto timer = model->primaryTimerActivity();
    ASSERT_TRUE(timer);
    // 25 minutes times 60 gives 1500 seconds.
    EXPECT_EQ(timer->totalDuration, 1500);
    // The cancel button belongs to the running state, so the tree has to be rebuilt before it can
    // be clicked.
    view->root().update();
    ASSERT_TRUE(view->click(label("Cancel timer")));
    loop.runUntilIdle();
    EXPECT_FALSE(model->primaryTimerActivity());
}

TEST_F(WidgetActions, NothingActsWhileThePageIsEdited) {
    auto timer = laidOut(GlanceModule::timer, 1, true);
    // The click's result is ignored on purpose; what counts is that the model has no timer
    // afterwards.
    timer->click(text("25m"));
    loop.runUntilIdle();
    EXPECT_FALSE(model->primaryTimerActivity());

    // The starting value is remembered rather than assumed, so the test holds whether or not the
    // output begins muted.
    const bool muted = model->isMuted.get();
    auto volume = laidOut(GlanceModule::volume, 1, true);
    volume->click({ 125, 15 });
    loop.runUntilIdle();
    EXPECT_EQ(model->isMuted.get(), muted);
}

TEST_F(WidgetActions, TheWeatherStatusTapAsksForAccessOnlyWhileUndecided) {
    int opened = 0;
    model->islandCommands.openWeatherSettings = [&] { ++opened; };
    // Manual mode needs no location permission, so the tap leads to the weather settings instead
    // of an access request.
    model->weather->locationMode = WeatherGlanceService::LocationMode::manual;
    auto view = laidOut(GlanceModule::weather, 1);
    ASSERT_FALSE(WeatherWidget::needsLocationPermission(*model->weather));
    EXPECT_TRUE(view->find(text(WeatherWidget::statusText(*model->weather))));
    view->click({ 70, 70 });
    loop.runUntilIdle();
    EXPECT_EQ(opened, 1);
}

TEST_F(WidgetActions, TheSpanChoosesTheFormAndTheTvRemoteTakesNoSpace) {
    EXPECT_TRUE(laidOut(GlanceModule::volume, 1)->find(text("VOLUME")));
    EXPECT_FALSE(laidOut(GlanceModule::volume, 2)->find(text("VOLUME")));
    // An empty clock locale falls back to en_US here, so that the sample matches a label the clock
    // draws.
    const std::string sixHours = CompactIslandReadoutLayout::hourLabelSamples(model->clockLocale.get().empty() ? "en_US" : model->clockLocale.get())[1];
    EXPECT_TRUE(laidOut(GlanceModule::clock, 2)->find(text(sixHours))) << sixHours;
    EXPECT_FALSE(laidOut(GlanceModule::clock, 1)->find(text(sixHours)));
    // Built without the helper, whose fixed frame would hide the widget's own size of zero.
    LaidOutView remote(GlanceWidgetView { GlanceModule::tvRemote, 1, model }, {}, {}, nullptr, &loop.main());
    EXPECT_EQ(remote.size(), (Size { 0, 0 }));
}

}
}
