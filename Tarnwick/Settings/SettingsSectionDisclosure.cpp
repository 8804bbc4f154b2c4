/*
 * Keeps at most one settings section unfolded, named by its title, and unfolds one when the
 * pointer rests on its title. Hover reports enter through hoverChanged, which tests them against
 * the last fold change, the last scroll and the pointer's travel, then starts a delayed task. That
 * task tests again before it unfolds anything. Clicks and direct calls drop the waiting task and
 * record the time and pointer position that the hover tests compare with.
 */
#include <cmath>

#include "Foundation/RunLoop.hpp"
#include "Platform/Events.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "UI/Animation.hpp"
#include "UI/Transaction.hpp"

namespace tarnwick {

SettingsSectionDisclosure& SettingsSectionDisclosure::shared() {
    static auto* disclosure = new SettingsSectionDisclosure;  // never released
    return *disclosure;
}

// The scroll handler and the delayed task hold the m_self cell weakly, not this object. Clearing
// the cell first lets one that has already locked it see null.
SettingsSectionDisclosure::~SettingsSectionDisclosure() {
    *m_self = nullptr;
    if (pendingHover) pendingHover->cancel();
}

double SettingsSectionDisclosure::now() { return Clock::uptime(); }

std::optional<Point> SettingsSectionDisclosure::pointer() {
    if (!platform::Services::isInstalled() || !platform::Services::current().events) return std::nullopt;
    return platform::Services::current().events->mouseLocation();
}

void SettingsSectionDisclosure::recordChange() {
    pointerAtLastChange = pointer();
    lastChangeAt = now();
}

void SettingsSectionDisclosure::toggle(const std::string& title) {
    if (expandedTitle.get() == title) expandedTitle = std::nullopt;
    else expandedTitle = title;
}

void SettingsSectionDisclosure::toggleAnimated(const std::string& title) {
    // A hover task still waiting could otherwise unfold a section right after the click folded it.
    cancelPendingHover();
    ui::withAnimation(ui::Animation::easeInOut(animationDuration), [&] { toggle(title); });
    recordChange();
}

void SettingsSectionDisclosure::expand(const std::string& title) {
    cancelPendingHover();
    // Forgetting the hovered title makes the next hover report count as a fresh entry.
    // toggleAnimated keeps it, so a pointer still resting on a clicked title does not start
    // another unfold.
    hoveredTitle.reset();
    if (expandedTitle.get() != title) expandedTitle = title;
    recordChange();
}

void SettingsSectionDisclosure::collapseAll() {
    cancelPendingHover();
    hoveredTitle.reset();
    if (expandedTitle.get()) expandedTitle = std::nullopt;
    recordChange();
}

void SettingsSectionDisclosure::cancelPendingHover() {
    if (pendingHover) pendingHover->cancel();
    pendingHover.reset();
    pendingTitle.reset();
}

void SettingsSectionDisclosure::stopScrollMonitor() { m_scrollMonitor.cancel(); }

void SettingsSectionDisclosure::hoverChanged(const std::string& title, bool isHovering) {
    if (!m_scrollMonitor.isActive() && platform::Services::isInstalled() && platform::Services::current().events) {
        std::weak_ptr<SettingsSectionDisclosure*> weak = m_self;
        m_scrollMonitor = platform::Services::current().events->addLocalMonitorForEvents(
            platform::maskOf(platform::EventType::scrollWheel), [weak](const platform::Event& e) {
                if (const auto held = weak.lock(); held && *held) (*held)->lastScrollAt = now();
                return std::optional(e);
            });
    }
    if (!isHovering) {
        // The exit from one title may arrive after the entry into the next, so an exit clears only
        // what belongs to its own title.
        if (hoveredTitle == title) hoveredTitle.reset();
        if (pendingTitle == title) cancelPendingHover();
        return;
    }
    if (hoveredTitle == title) return;
    hoveredTitle = title;
    cancelPendingHover();
    const double t = now();
    // A gap exactly equal to a guard still blocks the hover.
    if (!(t - lastChangeAt > changeGuard) || !(t - lastScrollAt > scrollGuard)) return;
    // When folding moves a title under a resting pointer, that is no hover. The test is skipped if
    // either position is unknown.
    if (pointerAtLastChange) {
        const auto p = pointer();
        if (p && std::hypot(p->x - pointerAtLastChange->x, p->y - pointerAtLastChange->y) <= pointerGuard) return;
    }
    if (expandedTitle.get() == title) return;
    pendingTitle = title;
    pendingHover = openAfterHover(m_self, title);
}

Task<void> SettingsSectionDisclosure::openAfterHover(std::weak_ptr<SettingsSectionDisclosure*> weak, std::string title) {
    const bool slept = co_await sleep(hoverDelay);
    if (!slept) co_return;
    // The object may have been destroyed during the sleep.
    const auto held = weak.lock();
    if (!held || !*held) co_return;
    SettingsSectionDisclosure* self = *held;
    self->pendingHover.reset();
    self->pendingTitle.reset();
    // The pointer may have moved on, or a scroll begun, while the task slept.
    if (self->hoveredTitle != title || !(now() - self->lastScrollAt > scrollGuard)) co_return;
    ui::withAnimation(ui::Animation::easeInOut(animationDuration), [&] { self->expandedTitle = title; });
    self->recordChange();
}

}
