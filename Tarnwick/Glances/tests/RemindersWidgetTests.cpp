// The reminders widget against the real service: the access prompt, the forms and counts, the segment bar,
// the quick composer with its focus rule and failed add, the equality, and the service's report of an add.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "Platform/Sim/SimEventStore.hpp"
#include "Platform/Sim/SimPermissions.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/RemindersWidget.hpp"
#include "Tarnwick/Glances/tests/ContentWidgetFixture.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;
using test::ContentWidgets;

// Puts reminder data straight into the model's real service, lays the widget out through the
// inherited fixture and reads the result back from the view tree. The constructor gives the
// simulated store full access and a default list, so an add typed in the composer can travel
// through the service into that store. The widget and the tests share the service's state, chiefly
// the due list, the access state and the composing flag; after changing it a test refreshes the
// view before looking again. The last test builds its own loop, machine and service, because it
// has to start without a list.
struct RemindersWidgets : ContentWidgets {
    // The base class is constructed first, so model already exists when this reference is bound.
    // The model owns the service and has to outlive every use of it.
    RemindersGlanceService& service = *model->remindersGlance;
    using Reminder = RemindersGlanceService::Reminder;

    RemindersWidgets() {
        sim.eventStore.addCalendar(platform::EventEntityType::reminder, { "HOME", "Home", std::nullopt });
        sim.eventStore.setDefaultReminderList("HOME");
        sim.eventStore.setAuthorizationStatus(platform::EventEntityType::reminder, platform::EventAuthorizationStatus::fullAccess);
        // Set by hand beside the store's status, so the tests do not depend on when the service
        // itself picks up the change.
        service.accessState = RemindersGlanceService::AccessState::authorized;
    }
    Reminder reminder(std::string title, std::optional<double> dueIn, bool hasTime = true) const {
        Reminder r;
        // The title doubles as the id, so reminders in one list need different titles to stay
        // distinct.
        r.id = title;
        r.title = std::move(title);
        r.listTitle = "Home";
        r.colorHex = "#0A84FF";
        // The offset is in seconds from the model's clock, not the system's; a negative one makes
        // the reminder overdue and nullopt leaves it without a due date.
        if (dueIn) r.due = model->clock.now.get().addingTimeInterval(*dueIn);
        r.hasDueTime = hasTime;
        return r;
    }
    void due(std::vector<Reminder> list, std::int64_t completed = 0) {
        // The size is read before the list is moved away below; the other order would count a
        // moved-from vector.
        service.dueTodayCount = std::int64_t(list.size());
        service.completedTodayCount = completed;
        service.dueToday = std::move(list);
    }
};

TEST_F(RemindersWidgets, TheAccessPromptAsksOrOpensTheSettings) {
    service.accessState = RemindersGlanceService::AccessState::denied;
    for (const int span : { 1, 2, 3 }) {
        auto view = widget(GlanceModule::reminders, span);
        EXPECT_TRUE(view->find(text("Reminders access needed")));
        EXPECT_TRUE(view->find(text("Open Settings")));
    }
    auto view = widget(GlanceModule::reminders, 2);
    view->click({ 140, 70 });
    loop.runUntilIdle();
    // Exactly one pane: the click opened the settings once, and laying out the three earlier views
    // opened nothing.
    EXPECT_EQ(sim.permissions.openedPanes().size(), 1u);
    service.accessState = RemindersGlanceService::AccessState::notDetermined;
    refresh(*view);
    EXPECT_TRUE(view->find(text("Grant access")));
}

TEST_F(RemindersWidgets, TheOneColumnFormCountsOverdueFirstAndShowsTwoRows) {
    // Two of the four offsets are negative, hence "2 OVERDUE". "Later" is the second row and
    // "Soon" the third, so finding one and not the other pins the limit of two rows.
    due({ reminder("Late", -3600), reminder("Later", -60), reminder("Soon", 3600), reminder("Tonight", 7200) });
    auto view = widget(GlanceModule::reminders, 1);
    EXPECT_TRUE(view->find(text("2 OVERDUE")));
    EXPECT_TRUE(view->find(text("Later")));
    EXPECT_FALSE(view->find(text("Soon")));
    due({ reminder("Soon", 3600), reminder("Tonight", 7200) });
    refresh(*view);
    EXPECT_TRUE(view->find(text("2 LEFT")));
    due({});
    service.tomorrowFirst = reminder("Dentist", 86400);
    refresh(*view);
    EXPECT_TRUE(view->find(text("All clear")));
    EXPECT_TRUE(view->find(text("TOMORROW \u2014 DENTIST")));
}

TEST_F(RemindersWidgets, TheSegmentBar) {
    // The bar has one segment per reminder, but at least one and at most five. Above five the
    // share is scaled: 7 done of 10 is 3.5 of 5 segments and fills 4, and 1 of 7 is about 0.7 and
    // fills 1.
    const struct {
        std::int64_t completed, due;
        int count, filled;
    } cases[] = { { 0, 0, 1, 0 }, { 1, 2, 3, 1 }, { 7, 3, 5, 4 }, { 1, 6, 5, 1 }, { 5, 0, 5, 5 } };
    for (const auto& c : cases) {
        const auto s = RemindersWidget::segments(c.completed, c.due);
        EXPECT_EQ(s.count, c.count) << c.completed << "/" << c.due;
        EXPECT_EQ(s.filled, c.filled) << c.completed << "/" << c.due;
    }
    EXPECT_DOUBLE_EQ(RemindersWidget::ringLineWidth(1, 2), 1.5);
    // 1.5 points times 1.25 is 1.875, which is 3.75 pixels at scale 2; four whole pixels make 2
    // points.
    EXPECT_DOUBLE_EQ(RemindersWidget::ringLineWidth(1.25, 2), 2);
}

TEST_F(RemindersWidgets, TheComposerAddsForTodayAndClosesEverywhere) {
    due({ reminder("A", 3600), reminder("B", 3700), reminder("C", 3800), reminder("D", 3900), reminder("E", 4000) });
    auto view = widget(GlanceModule::reminders, 2);
    EXPECT_TRUE(view->find(text("C")));
    ASSERT_TRUE(view->click(label("New reminder")));
    refresh(*view);
    EXPECT_TRUE(service.isComposing.get());
    EXPECT_FALSE(view->find(text("C"))) << "the composer takes a row";
    // No expanded island hosts this view, so the field does not take the focus by itself and has
    // to be clicked before typing.
    ASSERT_TRUE(view->click(text("New reminder for today")));
    view->type("  Water the plants  ");
    // Key code 36 is Return, which submits the draft.
    view->key(36, "\r");
    refresh(*view);
    // The condition stays false, so the loop runs for the full 0.15 seconds and the add can finish
    // before the store is read.
    loop.runUntil([] { return false; }, 0.15);
    refresh(*view);
    const auto stored = sim.eventStore.reminders();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].title, "Water the plants");
    EXPECT_FALSE(service.isComposing.get());
    EXPECT_TRUE(view->find(symbol("plus")));
}

TEST_F(RemindersWidgets, AFailedAddKeepsTheDraftAndSaysWhy) {
    auto view = widget(GlanceModule::reminders, 3);
    service.isComposing = true;
    refresh(*view);
    ASSERT_TRUE(view->click(text("New reminder for today")));
    view->type("Call mum");
    // Armed before Return is pressed, so that the submit is the save that fails.
    sim.eventStore.failSaves(Error("EventStore", 2, "The disk is full."));
    view->key(36, "\r");
    loop.runUntil([] { return false; }, 0.15);
    refresh(*view);
    EXPECT_TRUE(service.isComposing.get()) << "the composer stays open";
    EXPECT_TRUE(view->find(text("Call mum"))) << "with the typed text";
    const std::string said = "Couldn't add \u201CCall mum\u201D: The disk is full.";
    ASSERT_TRUE(view->find(text(said)));
    EXPECT_EQ(view->get(text(said)).color(), std::optional<ui::Color>(glanceRed));
    view->type("!");
    refresh(*view);
    EXPECT_FALSE(view->find(text(said))) << "until the draft changes";

    service.isComposing = false;  // as the island controller does when no island is expanded
    // This refresh between the two assignments lets the widget see the closed state. Without it
    // the flag would go from true to true as far as the view can tell, and the draft would not be
    // dropped.
    refresh(*view);
    service.isComposing = true;
    refresh(*view);
    EXPECT_FALSE(view->find(text("Call mum!"))) << "a closed composer keeps no draft";
}

TEST_F(RemindersWidgets, TheFieldIsFocusedOnlyInAnExpandedIslandPanel) {
    for (const bool expanded : { false, true }) {
        std::shared_ptr<platform::Panel> panel = sim.panels.makePanel({});
        // The hook is static and captures this pass's locals by reference, so it is valid only
        // within the pass. The next pass replaces it, and it is cleared after the loop so that
        // later tests do not reach a dead panel.
        RemindersWidget::isExpandedIslandPanel = [&](const platform::Panel& p) { return expanded && &p == panel.get(); };
        service.isComposing = false;
        auto view = widget(GlanceModule::reminders, 2);
        // The panel is attached before composing starts, because the focus rule asks about the
        // host panel when the field appears.
        view->root().setHostPanel(panel);
        refresh(*view);
        service.isComposing = true;
        refresh(*view);
        loop.advance(0.25);
        refresh(*view);
        view->type("x");
        refresh(*view);
        // Nothing was clicked, so the typed letter shows up only if the field took the focus
        // itself.
        EXPECT_EQ(view->find(text("x")).has_value(), expanded) << (expanded ? "expanded" : "not an expanded island");
    }
    RemindersWidget::isExpandedIslandPanel = nullptr;
}

TEST_F(RemindersWidgets, EqualityFollowsTheDayAndTheOverdueStates) {
    const Calendar calendar = Calendar::current();
    const Date now = model->clock.now.get();
    due({ reminder("At nine", 60) });
    // The aliasing constructor points at the service but shares ownership of the model, which
    // keeps the service's owner alive.
    const std::shared_ptr<RemindersGlanceService> s(model, &service);
    const RemindersWidget before { s, 2, now, calendar };
    // The reminder is due in 60 seconds: 30 seconds on it is still pending and the widgets are
    // equal, 61 seconds on it is overdue and they differ.
    EXPECT_TRUE(before == (RemindersWidget { s, 2, now.addingTimeInterval(30), calendar }));
    EXPECT_FALSE(before == (RemindersWidget { s, 2, now.addingTimeInterval(61), calendar })) << "it turns overdue";
    EXPECT_FALSE(before == (RemindersWidget { s, 3, now, calendar }));
    EXPECT_FALSE(before == (RemindersWidget { s, 2, calendar.startOfDay(now).addingTimeInterval(86400 + 10), calendar })) << "another day";
}

TEST(RemindersServiceReport, AddingReportsWhetherItAdded) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    sim.eventStore.setAuthorizationStatus(platform::EventEntityType::reminder, platform::EventAuthorizationStatus::fullAccess);
    RemindersGlanceService service;
    service.accessState = RemindersGlanceService::AccessState::authorized;
    std::vector<bool> told;
    service.addReminder("Nowhere", [&](bool added) { told.push_back(added); });
    // Checked without running the loop, so a missing list has to be reported before addReminder
    // returns.
    EXPECT_EQ(told, std::vector<bool> { false }) << "no list to add to";
    sim.eventStore.addCalendar(platform::EventEntityType::reminder, { "HOME", "Home", std::nullopt });
    sim.eventStore.setDefaultReminderList("HOME");
    service.addReminder("Milk", [&](bool added) { told.push_back(added); });
    loop.runUntil([] { return false; }, 0.15);
    // Comparing the whole vector also shows that each call reported exactly once.
    EXPECT_EQ(told, (std::vector<bool> { false, true }));
}

}
}
