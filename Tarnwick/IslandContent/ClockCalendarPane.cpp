/*
 * Joins the clock, the month calendar and the event dots of the clock panel. ClockPanelBody
 * observes the calendar service and the clock and builds a ClockCalendarPane for the current time;
 * the pane works out the month to show, draws it and starts a load of the days with events. The
 * browsed month and the event days are its state, which the handlers and the load write through
 * bindings.
 */
#include "Tarnwick/IslandContent/ClockCalendarPane.hpp"

#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/ClockCalendarView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "UI/UI.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

// With no month browsed it follows now, so the view moves on by itself when a new month begins.
ClockCalendarMonth ClockCalendarPane::shownMonth(const Calendar& calendar) const {
    return ClockCalendarMonth(browsedMonth.get().value_or(now), calendar);
}

// This is the key of the load task: another month, calendar or service revision gives a different
// key and so a new load.
ClockCalendarPane::EventQuery ClockCalendarPane::query(const ClockCalendarMonth& month) const {
    return { month.interval, month.calendar, calendarService ? calendarService->calendarRevision.get() : 0 };
}

// The arguments are taken by value, so the coroutine has its own copies across the suspension.
Task<> ClockCalendarPane::loadEventDays(std::shared_ptr<CalendarGlanceService> service, EventQuery query,
                                        ui::Binding<std::set<Date>> eventDays) {
    // Cleared before the wait, so the old month's dots do not linger on the new one. Without a
    // service they stay empty.
    eventDays.set({});
    if (!service) co_return;
    auto loading = service->eventDays(query.interval, query.calendar);
    std::set<Date> days = co_await loading;
    // A newer query has taken over: its load owns the dots.
    if (currentTaskIsCancelled()) co_return;
    eventDays.set(std::move(days));
}

ui::View ClockCalendarPane::body(const ui::Environment& env) const {
    const Calendar calendar = env.get<ClockCalendarKey>();
    const ClockCalendarMonth month = shownMonth(calendar);
    const EventQuery q = query(month);
    // Handlers hold the state's bindings, never copies of the view.
    const auto browsed = browsedMonth.binding();
    const auto days = eventDays.binding();
    const auto service = calendarService;
    ui::View view = ClockCalendarView { time, weekday, dateText, now, month, eventDays.get(),
                                        [browsed, month] { browsed.set(month.monthStart(-1)); },
                                        [browsed, month] { browsed.set(month.monthStart(1)); },
                                        [browsed] { browsed.set(std::nullopt); } };
    return view
        .task(q, [service, days](const EventQuery& key) { return loadEventDays(service, key, days); })
        .onAppear([weak = std::weak_ptr<CalendarGlanceService>(service)] {
            if (auto s = weak.lock()) s->refresh(false);
        });
}

// The j in the template leaves the choice between 12 and 24 hours to the locale.
std::string ClockPanelBody::timeText(Date now, const std::string& locale) {
    return text::DateFormatter::withTemplate("jms", locale).string(now);
}

ui::View ClockPanelBody::body(const ui::Environment&) const {
    // Both pointers share ownership with model while pointing at something reached through it, so
    // holding either keeps the whole model alive.
    const auto service = std::shared_ptr<CalendarGlanceService>(model, model->calendarGlance.get());
    const auto clock = std::shared_ptr<IslandClock>(model, &model->clock);
    const std::weak_ptr<IslandViewModel> weak = model;
    // The two are nested so that a clock tick rebuilds just the inner view, while a change in the
    // calendar service rebuilds both.
    return Observing<CalendarGlanceService>(service, [service, clock, weak] {
        return ui::View(Observing<IslandClock>(clock, [service, clock, weak] {
            auto m = weak.lock();
            if (!m) return ui::View();
            const Date now = clock->now.get();
            return ui::View(ClockCalendarPane { service, now, timeText(now, m->clockLocale.get()), m->fullWeekdayText(), m->dateText() });
        }));
    });
}

}
