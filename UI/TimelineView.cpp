#include "UI/TimelineView.hpp"

#include <cmath>

#include "UI/Animator.hpp"
#include "UI/Element.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace detail {

// Asks the root for an update `delay` seconds from now on the run loop's clock.
void updateAfter(BuildContext& ctx, double delay) {
    Animator* animator = ctx.tree.core->animator.get();
    if (!animator) return;
    std::weak_ptr<RootCore> weak = ctx.tree.core;
    animator->wakeAt(animator->now() + delay, [weak] {
        if (auto core = weak.lock()) {
            core->clockWoke = true;
            if (core->invalidate) core->invalidate();
        }
    });
}

}

namespace {

class TimelineNode final : public ViewNode {
public:
    TimelineNode(TimelineSchedule schedule, std::function<View(const TimelineContext&)> content)
        : m_schedule(schedule), m_content(std::move(content)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        // A paused timeline does not move: what holds it may be kept with the moment it was built at.
        if (!m_schedule.paused) ++ctx.tree.rebuiltEachUpdate;
        Animator* animator = ctx.tree.core->animator.get();
        const Date now = animator ? animator->date() : Date::now();
        Date entry = now;
        double untilNext = m_schedule.interval;
        if (m_schedule.kind == TimelineSchedule::Kind::periodic && m_schedule.interval > 0) {
            const double elapsed = now.secondsSince1970 - m_schedule.start.secondsSince1970;
            // Before the start the first entry shows; entries fall on whole intervals after it.
            const double k = elapsed <= 0 ? 0 : std::floor(elapsed / m_schedule.interval + 1e-9);
            entry = Date { m_schedule.start.secondsSince1970 + k * m_schedule.interval };
            untilNext = entry.secondsSince1970 + m_schedule.interval - now.secondsSince1970;
            if (elapsed < 0) untilNext = -elapsed + m_schedule.interval;
        }
        if (!m_schedule.paused) updateAfter(ctx, std::max(untilNext, 1e-3));
        BuildContext inner = ctx.child(1);
        out.push_back(buildOne(inner, m_content(TimelineContext { entry })));
    }

private:
    TimelineSchedule m_schedule;
    std::function<View(const TimelineContext&)> m_content;
};

}

TimelineView::TimelineView(TimelineSchedule schedule, std::function<View(const TimelineContext&)> content)
    : View(std::make_shared<const TimelineNode>(schedule, std::move(content))) {}

}
