#include <gtest/gtest.h>

#include "Platform/Sim/SimWorkspace.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/Island/RunningAppsMonitor.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Text.hpp"

namespace tarnwick {
namespace {

using platform::sim::AppSpec;
using Change = platform::RunningApplicationsChange;

class RunningApps : public platform::test::SimFixture {
protected:
    std::shared_ptr<RunningAppsMonitor> monitor() {
        auto m = std::make_shared<RunningAppsMonitor>([this](const std::set<std::string>& ids) { reports.push_back(ids); });
        return m;
    }
    // A started monitor with the editor running, and no report yet.
    std::shared_ptr<RunningAppsMonitor> startedWithEditor(std::shared_ptr<platform::sim::SimRunningApplication>* editor = nullptr) {
        auto m = monitor();
        m->start();
        auto app = sim.workspace.launch(AppSpec::named("Editor", "org.example.editor"));
        loop.runUntilIdle();
        reports.clear();
        if (editor) *editor = app;
        return m;
    }
    std::vector<std::set<std::string>> reports;
};

TEST_F(RunningApps, ReportsTheStartSetOnceAndASecondStartDoesNothing) {
    sim.workspace.launch(AppSpec::named("Editor", "org.example.editor"));
    loop.runUntilIdle();
    auto m = monitor();
    m->start();
    m->start();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].contains("org.example.editor"));
}

TEST_F(RunningApps, InstancesOfOneApplicationCountOnceUntilTheLastQuits) {
    auto m = monitor();
    m->start();
    reports.clear();
    const auto first = sim.workspace.launch(AppSpec::named("Editor", "org.example.editor"));
    loop.runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    const auto second = sim.workspace.launch(AppSpec::named("Editor", "org.example.editor"));
    loop.runUntilIdle();
    EXPECT_EQ(reports.size(), 1u) << "a second instance changes nothing";
    EXPECT_EQ(m->bundleIDsByPID.size(), reports[0].size() + 1);
    sim.workspace.quit(first->processIdentifier());
    loop.runUntilIdle();
    EXPECT_EQ(reports.size(), 1u) << "one instance still runs";
    sim.workspace.quit(second->processIdentifier());
    loop.runUntilIdle();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].contains("org.example.editor"));
}

TEST_F(RunningApps, ChangesApplyByKind) {
    std::shared_ptr<platform::sim::SimRunningApplication> editor;
    auto m = startedWithEditor(&editor);

    // A process that starts without an identifier takes the place of what was left under its pid.
    AppSpec nameless = AppSpec::named("Tool", "x");
    nameless.bundleIdentifier.reset();
    nameless.processIdentifier = editor->processIdentifier();
    auto tool = std::make_shared<platform::sim::SimRunningApplication>(sim.workspace, nameless, editor->processIdentifier(),
                                                                       std::nullopt);
    m->apply({ Change::Kind::insertion, {}, { tool } });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].contains("org.example.editor"));

    // A removal whose pids have no entry reports nothing.
    m->apply({ Change::Kind::removal, { tool }, {} });
    EXPECT_EQ(reports.size(), 1u);

    // Any other kind, and a list-less insertion, rebuild from the workspace.
    m->apply({ Change::Kind::replacement, {}, {} });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[1].contains("org.example.editor"));
    m->apply({ Change::Kind::insertion, {}, {} });
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(RunningApps, AChangeFromAnotherThreadIsAppliedOnTheMainQueue) {
    std::shared_ptr<platform::sim::SimRunningApplication> editor;
    auto m = startedWithEditor(&editor);
    std::thread([&] { m->handleChange({ Change::Kind::removal, { editor }, {} }); }).join();
    EXPECT_TRUE(reports.empty()) << "not applied off the main thread";
    loop.runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
}

struct Counter : ObservableObject {
    Published<int> value { this, 0 };
};

TEST_F(RunningApps, ObservingRedrawsItsContentWhenTheServiceChanges) {
    auto counter = std::make_shared<Counter>();
    int builds = 0;
    ui::View view = Observing<Counter>(counter, [counter, &builds] {
        ++builds;
        return ui::View(ui::Text("Count " + std::to_string(counter->value.get())));
    });
    ui::testing::LaidOutView laid(view, {}, {}, nullptr, &loop.main());
    EXPECT_TRUE(laid.find(ui::testing::text("Count 0")));
    const Size before = laid.size();
    counter->value = 3;
    loop.runUntilIdle();
    EXPECT_TRUE(laid.find(ui::testing::text("Count 3"))) << "redrawn though the enclosing view observes nothing";
    EXPECT_FALSE(laid.find(ui::testing::text("Count 0")));
    EXPECT_EQ(laid.size(), before) << "nothing added around the content";
    EXPECT_GE(builds, 2);
}

}
}
