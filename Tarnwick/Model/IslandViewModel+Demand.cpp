// Service demand: which optional services run, and at which cadence, follows from what is shown.
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Glances/TeamsLocalService.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Model/ShownIslandHooks.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/BluetoothService.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"

namespace tarnwick {

namespace {
// Turns what is on screen into start, stop and cadence calls on the optional services. The crown's
// slots, the page layouts and the edge dock widgets are gathered into sets; syncServicesWithDemand
// then switches the services by them and leaves statistics and Teams to applySamplingDemand. That
// part can also be rerun alone through refreshSamplingDemand when just the sampling rate may have
// changed. The demand is worked out afresh on each run, so calls may be repeated in any order.
bool isStatisticsSlot(EarSlot slot) {
    return slot == EarSlot::cpu || slot == EarSlot::gpu || slot == EarSlot::memory || slot == EarSlot::network
        || slot == EarSlot::systemStats;
}

void addModules(std::set<GlanceModule>& into, const GlanceLayout& layout) {
    for (const auto& entry : GlanceLayout::allEntries(layout.pages)) into.insert(entry.module);
}

bool hasWidgets(const std::vector<IslandPageSection>& sections) {
    return std::find(sections.begin(), sections.end(), IslandPageSection::widgets) != sections.end();
}
}

std::set<EarSlot> IslandViewModel::earSlotsInUse() const {
    std::set<EarSlot> slots(crownLayout->left.begin(), crownLayout->left.end());
    slots.insert(crownLayout->right.begin(), crownLayout->right.end());
    return slots;
}

std::set<GlanceModule> IslandViewModel::glanceModulesInUse() const {
    std::set<GlanceModule> modules;
    // Without pages in the library the home layout alone decides; otherwise it would look as if no
    // widget were in use.
    if (pageLibrary->pages.empty()) {
        addModules(modules, glanceLayout);
        return modules;
    }
    for (const auto& page : pageLibrary->pages)
        if (hasWidgets(page.sections)) addModules(modules, glanceLayoutForPage(page.id));
    return modules;
}

// Dock widgets are translated into the modules that feed them, so their services run even when no
// page holds the matching widget.
std::set<GlanceModule> IslandViewModel::requiredGlanceModules() const {
    auto modules = glanceModulesInUse();
    if (edgeDockWidgets.contains(EdgeDockWidget::clipboard)) modules.insert(GlanceModule::clipboard);
    if (edgeDockWidgets.contains(EdgeDockWidget::home)) modules.insert(GlanceModule::homeKit);
    if (edgeDockWidgets.contains(EdgeDockWidget::systemActivity)) modules.insert(GlanceModule::vitals);
    return modules;
}

// Narrower than glanceModulesInUse: it covers pages that are expanded at this moment, and is empty
// while the system is dormant or the presentation hooks are not set.
std::set<GlanceModule> IslandViewModel::expandedGlanceModules() const {
    std::set<GlanceModule> modules;
    if (SystemActivity::shared().isDormant.get() || !islandPresentations || !ShownIslandHooks::expandedPage)
        return modules;
    for (const auto& p : islandPresentations()) {
        const auto expanded = p ? ShownIslandHooks::expandedPage(*p) : std::nullopt;
        if (!expanded) continue;
        const std::int64_t page = *expanded;
        if (hasWidgets(visibleSections(page, false))) addModules(modules, glanceLayoutForPage(page));
    }
    return modules;
}

void IslandViewModel::syncServicesWithDemand() {
    // The islands may have been rebuilt.
    watchIslandsForClock();
    // While practicing, the services stay as they are; the clock watch above is renewed
    // regardless.
    if (isPracticing()) return;
    const auto slots = earSlotsInUse();
    const auto required = requiredGlanceModules();
    applySamplingDemand(slots, required);

    auto& session = wifi->monitoring();
    if (slots.contains(EarSlot::wifi)) {
        // The immediate sample is taken just on the change from not needed to needed, so repeated
        // syncs with the slot in place do not sample again.
        if (!session.needsCrownStatus) {
            session.needsCrownStatus = true;
            if (session.sample) session.sample();
            session.updateTimers();
        }
    } else {
        session.needsCrownStatus = false;
        session.updateTimers();
    }

    if (slots.contains(EarSlot::bluetooth)) bluetooth->start();
    else bluetooth->stop();

    // The hook may be unset, which counts as no island.
    const bool islandShown = islandPresentations && !islandPresentations().empty();
    if (islandShown) {
        // With an island present, weather and calendar run whatever widgets are placed, while
        // reminders also need their module.
        weather->start();
        calendarGlance->start();
        if (required.contains(GlanceModule::reminders)) remindersGlance->start();
        else remindersGlance->stop();
    } else {
        // With no island, the dock's own widgets are the remaining reason to run weather or the
        // calendar.
        if (edgeDockWidgets.contains(EdgeDockWidget::weather)) weather->start();
        else weather->stop();
        if (edgeDockWidgets.contains(EdgeDockWidget::nextEvent)) calendarGlance->start();
        else calendarGlance->stop();
        remindersGlance->stop();
    }

    if (required.contains(GlanceModule::clipboard)) clipboard->start();
    else clipboard->stop();

    if (required.contains(GlanceModule::homeKit)) homeGlance->startHomeBridge();
    else homeGlance->stopHomeBridge();
}

void IslandViewModel::refreshSamplingDemand() {
    if (isPracticing()) return;
    applySamplingDemand(earSlotsInUse(), requiredGlanceModules());
}

void IslandViewModel::scheduleSamplingRefresh() {
    // Runs in a later turn of the main queue. The weak handle is tested first because the captured
    // this does not keep the model alive.
    MainQueue::shared().async([weak = lifetime(), this] {
        if (weak.lock()) refreshSamplingDemand();
    });
}

void IslandViewModel::applySamplingDemand(const std::set<EarSlot>& earSlots, const std::set<GlanceModule>& glanceModules) {
    const bool dormant = SystemActivity::shared().isDormant.get();
    const auto shownNow = expandedGlanceModules();

    using Cadence = SystemStatsService::Cadence;
    // The first matching case wins, and an empty value means stop. A cpu slot in the crown gives
    // full even if vitals is placed nowhere; vitals on a collapsed page with the dock hidden gives
    // background; dormancy overrides both.
    std::optional<Cadence> statistics;
    if (dormant) statistics = std::nullopt;
    else if (std::any_of(earSlots.begin(), earSlots.end(), isStatisticsSlot)) statistics = Cadence::full;
    else if (!glanceModules.contains(GlanceModule::vitals)) statistics = std::nullopt;
    else if (shownNow.contains(GlanceModule::vitals)) statistics = Cadence::full;
    else if (!edgeDockIsVisible) statistics = Cadence::background;
    else statistics = edgeDockWidgets.contains(EdgeDockWidget::systemActivity) ? Cadence::full : Cadence::background;
    if (statistics) systemStats->setCadence(*statistics, edgeDockActivityDetailIsOpen);
    else systemStats->stopSampling();

    const bool islandShown = islandPresentations && !islandPresentations().empty();
    // Teams needs an island as well as its module, and gets the full cadence while an expanded
    // page shows it.
    if (!dormant && islandShown && glanceModules.contains(GlanceModule::teams))
        teamsLocal->setCadence(shownNow.contains(GlanceModule::teams) ? TeamsLocalService::Cadence::full
                                                                      : TeamsLocalService::Cadence::background);
    else teamsLocal->stop();
}

}
