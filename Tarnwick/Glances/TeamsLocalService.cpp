/*
 * Polls the local machine for the state of Teams and publishes it as observable values. Setting a
 * cadence starts a repeating timer; each tick gathers the running applications and the permission
 * state on the calling thread, reads accessibility elements in the background into a snapshot, and
 * applies that snapshot to the service. Presence comes from the texts of menu bar items, or from a
 * pixel probe when they name none, and the unread count comes from the Dock. The stored task keeps
 * readings from overlapping, the generation number discards results from before a stop, and the
 * weak token guards callbacks against a destroyed service.
 */
#include "Tarnwick/Glances/TeamsLocalService.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "Foundation/Text.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {

using platform::Accessibility;
using platform::AccessibilityElementRef;
using Presence = TeamsLocalService::Presence;

// Seconds. Each interval is handed to the timer together with the tolerance that follows it.
constexpr double fullInterval = 8.0;
constexpr double fullTolerance = 2.0;
constexpr double backgroundInterval = 60.0;
constexpr double backgroundTolerance = 10.0;
// Entering `full` reads at once only when the last reading started at least this long ago.
constexpr double staleReadingAge = 8.0;
// Reads of another process can block; none waits longer than this.
constexpr double messagingTimeout = 0.25;

// Kept in lower case because it is compared with a lower-cased bundle identifier.
constexpr std::string_view teamsBundlePrefix = "com.microsoft.teams";
constexpr std::string_view dockBundleIdentifier = "com.apple.dock";

// Read in both directions by toRaw and presenceFromRaw, so each presence and each text may appear
// only once. The match is exact, including case.
constexpr std::array<std::pair<Presence, std::string_view>, 9> presenceRaws { {
    { Presence::available, "Available" },
    { Presence::busy, "Busy" },
    { Presence::doNotDisturb, "Do not disturb" },
    { Presence::away, "Away" },
    { Presence::beRightBack, "Be right back" },
    { Presence::offline, "Offline" },
    { Presence::inAMeeting, "In a meeting" },
    { Presence::inACall, "In a call" },
    { Presence::presenting, "Presenting" },
} };

// The order decides: an earlier key wins over a later one in the same text.
constexpr std::array<std::pair<std::string_view, Presence>, 9> presenceKeys { {
    { "do not disturb", Presence::doNotDisturb },
    { "be right back", Presence::beRightBack },
    { "in a meeting", Presence::inAMeeting },
    { "in a call", Presence::inACall },
    { "presenting", Presence::presenting },
    { "available", Presence::available },
    { "busy", Presence::busy },
    { "away", Presence::away },
    { "offline", Presence::offline },
} };

// Tried in this order on each element; the first text that names a presence ends the search.
constexpr std::array<std::string_view, 4> presenceAttributes { "AXDescription", "AXTitle", "AXHelp", "AXValue" };

// The keys are ASCII, and no other letter lower-cases into ASCII in a way that could complete one.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned because tolower is undefined for negative values, which bytes
    // outside ASCII can be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// A bundle without an accessibility service reads nothing.
class NoAccessibility final : public Accessibility {
public:
    // The null element makes menuBarExtraElements and readDockBadge give up at once, so a reading
    // through this class finds no items and no badge.
    AccessibilityElementRef applicationElement(std::int32_t) override { return nullptr; }
    void setMessagingTimeout(const AccessibilityElementRef&, double) override {}
    platform::AccessibilityValue attributeValue(const AccessibilityElementRef&, const std::string&) override { return {}; }
    std::optional<std::vector<std::string>> attributeNames(const AccessibilityElementRef&) override { return std::nullopt; }
};

// Returns a copy, since the list is reached through a local value. An element without children
// gives an empty list.
std::vector<AccessibilityElementRef> childrenOf(Accessibility& ax, const AccessibilityElementRef& element) {
    const auto value = ax.attributeValue(element, "AXChildren");
    const auto* list = value.elements();
    return list ? *list : std::vector<AccessibilityElementRef> {};
}

}

std::string_view TeamsLocalService::toRaw(Presence presence) {
    for (const auto& [p, raw] : presenceRaws)
        if (p == presence) return raw;
    return {};
}

std::optional<Presence> TeamsLocalService::presenceFromRaw(std::string_view raw) {
    for (const auto& [p, r] : presenceRaws)
        if (r == raw) return p;
    return std::nullopt;
}

TeamsLocalService::TeamsLocalService() = default;

TeamsLocalService::~TeamsLocalService() {
    // The timer and the reading are stopped here. A pixel probe has no handle to cancel and relies
    // on the weak token instead.
    if (m_pollTimer) m_pollTimer->invalidate();
    if (m_sampleTask) m_sampleTask->cancel();
}

void TeamsLocalService::setCadence(Cadence cadence) {
    // No timer means polling is stopped, so this call starts it, with a reading at once instead of
    // after a whole interval.
    if (!m_pollTimer) {
        m_cadence = cadence;
        sample();
        schedulePollTimer();
        return;
    }
    // Repeating the current cadence must not restart the timer, or frequent calls could keep
    // pushing the next reading back.
    if (cadence == m_cadence) return;
    m_cadence = cadence;
    schedulePollTimer();
    // Going to the background never reads at once. Going to full does so only after a gap: 30
    // seconds after the last reading it samples now, while 3 seconds after it the new timer's
    // first tick is awaited.
    if (cadence == Cadence::full && Clock::uptime() - m_lastSampleAt >= staleReadingAge) sample();
}

void TeamsLocalService::stop() {
    if (m_pollTimer) m_pollTimer->invalidate();
    m_pollTimer.reset();
    // Raised so that a reading begun before the stop no longer matches in applySnapshot. The
    // published values stay as they were.
    ++m_sampleGeneration;
    if (m_sampleTask) m_sampleTask->cancel();
    // Clearing the handle lets a later setCadence start a new reading even if the cancelled one
    // has not finished yet.
    m_sampleTask.reset();
}

std::optional<TeamsLocalService::Cadence> TeamsLocalService::cadence() const {
    // The timer is what marks the service as active; m_cadence keeps its last value after a stop
    // and would mislead on its own.
    if (!m_pollTimer) return std::nullopt;
    return m_cadence;
}

void TeamsLocalService::schedulePollTimer() {
    // The old timer goes first, so two timers never poll side by side.
    if (m_pollTimer) m_pollTimer->invalidate();
    const bool full = m_cadence == Cadence::full;
    m_pollTimer = Timer::scheduled(full ? fullInterval : backgroundInterval, true, full ? fullTolerance : backgroundTolerance,
                                   [weak = std::weak_ptr<char>(m_alive), this] {
                                       if (weak.lock()) sample();
                                   });
}

void TeamsLocalService::sample() {
    // A slow reading makes later ticks pass without effect. applySnapshot clears the handle when
    // the result is in, and stop clears it too. A skipped tick does not touch the time of the last
    // reading.
    if (m_sampleTask) return;
    m_lastSampleAt = Clock::uptime();
    if (!platform::Services::isInstalled()) return;
    auto& services = platform::Services::current();
    std::vector<Application> running;
    if (services.workspace)
        for (const auto& app : services.workspace->runningApplications())
            running.push_back({ app->processIdentifier(), app->bundleIdentifier(), app->localizedName() });
    // Our permissions are main-thread objects too.
    const bool trusted = services.permissions && services.permissions->isProcessTrusted();
    // Everything the background work needs is passed by value. A dump is requested until one has
    // been reported as written, so diagnostics are not rewritten on every poll.
    m_sampleTask = read(m_alive, this, services.accessibility, std::move(running), trusted, !m_wroteDiagnostics, Date::now(),
                        m_sampleGeneration);
}

Task<> TeamsLocalService::read(std::weak_ptr<char> alive, TeamsLocalService* service, std::shared_ptr<Accessibility> ax,
                               std::vector<Application> running, bool trusted, bool wantsDump, Date now, std::uint64_t generation) {
    auto reading = background([ax, running, trusted, wantsDump, now] {
        NoAccessibility none;
        return readLocalSnapshot(ax ? *ax : none, running, trusted, wantsDump, now);
    });
    const LocalSnapshot snapshot = co_await reading;
    // Both checks come before the raw pointer is used: the service may have been stopped or
    // destroyed during the wait.
    if (currentTaskIsCancelled() || !alive.lock()) co_return;
    service->applySnapshot(snapshot, generation);
}

TeamsLocalService::LocalSnapshot TeamsLocalService::readLocalSnapshot(Accessibility& ax, const std::vector<Application>& running,
                                                                      bool trusted, bool wantsDump, Date now) {
    LocalSnapshot snapshot;
    // The default snapshot stands for a Teams that is not running. It leaves accessibilityBlocked
    // unset, so applySnapshot keeps the last known value.
    if (!runningTeamsApplication(running)) return snapshot;
    snapshot.isRunning = true;
    snapshot.accessibilityBlocked = !trusted;
    // Without access no element is read, and only the running and blocked states are reported.
    if (!trusted) return snapshot;

    // This match is wider than the one above: any application whose identifier starts with the
    // Teams prefix is searched, as its status item may belong to another process than the main
    // one.
    const auto teams = teamsLikeApplications(running);
    std::vector<std::vector<AccessibilityElementRef>> lists;
    for (const auto& app : teams) {
        lists.push_back(menuBarExtraElements(ax, app.processIdentifier));
        // The first application that names a presence ends the search. The dump and the probe are
        // then not needed.
        if (const auto found = presenceFromElements(ax, lists.back())) {
            snapshot.presence = found;
            snapshot.unreadBadge = readDockBadge(ax, running, trusted);
            return snapshot;
        }
    }
    snapshot.unreadBadge = readDockBadge(ax, running, trusted);
    if (wantsDump) writeAccessibilityDump(ax, teams, snapshot.unreadBadge, now);
    snapshot.statusItemFrame = findStatusItemFrame(ax, lists);
    // Set even when no frame was found; startPixelProbe then clears the presence instead of
    // leaving an old one.
    snapshot.needsPixelProbe = true;
    snapshot.wroteDiagnostics = wantsDump;
    return snapshot;
}

void TeamsLocalService::applySnapshot(const LocalSnapshot& snapshot, std::uint64_t generation) {
    // Tested before the handle is reset, because after a stop and a restart m_sampleTask may
    // already hold a newer reading.
    if (generation != m_sampleGeneration) return;
    m_sampleTask.reset();
    assignIfChanged(isRunning, snapshot.isRunning);
    if (snapshot.accessibilityBlocked) assignIfChanged(accessibilityBlocked, *snapshot.accessibilityBlocked);
    assignIfChanged(unreadBadge, snapshot.unreadBadge);
    if (snapshot.wroteDiagnostics) m_wroteDiagnostics = true;
    // An unset value also passes this test, as an empty optional differs from true.
    if (snapshot.isRunning && snapshot.accessibilityBlocked != true) {
        // While a probe is running the previous presence stays visible; the probe replaces or
        // clears it when it finishes.
        if (snapshot.presence) assignPresence(snapshot.presence);
        else if (snapshot.needsPixelProbe) startPixelProbe(snapshot.statusItemFrame);
    } else {
        assignPresence(std::nullopt);
    }
}

void TeamsLocalService::assignPresence(std::optional<Presence> value) { assignIfChanged(presence, value); }

platform::RunningApplicationRef TeamsLocalService::runningTeamsApplication() {
    if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return nullptr;
    const auto& workspace = *platform::Services::current().workspace;
    // The order of the identifiers decides when several are running, not the order in which the
    // workspace lists them.
    for (const auto identifier : teamsBundleIdentifiers) {
        const auto found = workspace.runningApplications(std::string(identifier));
        if (!found.empty()) return found.front();
    }
    return nullptr;
}

std::optional<TeamsLocalService::Application> TeamsLocalService::runningTeamsApplication(const std::vector<Application>& running) {
    // Same priority as the lookup above, but on the list gathered by sample, so the background
    // reading needs no workspace. An application without an identifier never matches.
    for (const auto identifier : teamsBundleIdentifiers)
        for (const auto& app : running)
            if (app.bundleIdentifier == identifier) return app;
    return std::nullopt;
}

std::vector<TeamsLocalService::Application> TeamsLocalService::teamsLikeApplications(const std::vector<Application>& running) {
    std::vector<Application> out;
    for (const auto& app : running)
        if (app.bundleIdentifier && asciiLowercased(*app.bundleIdentifier).starts_with(teamsBundlePrefix)) out.push_back(app);
    return out;
}

// Goes from the application to its extras menu bar and flattens the result: each item is followed
// by its direct children, and deeper levels are not visited. A missing step gives an empty list.
std::vector<AccessibilityElementRef> TeamsLocalService::menuBarExtraElements(Accessibility& ax, std::int32_t processIdentifier) {
    const auto application = ax.applicationElement(processIdentifier);
    if (!application) return {};
    // Set before the first attribute is read, so that an unresponsive process cannot hold up the
    // reading for long.
    ax.setMessagingTimeout(application, messagingTimeout);
    const auto bar = ax.attributeValue(application, "AXExtrasMenuBar").element();
    if (!bar) return {};
    ax.setMessagingTimeout(bar, messagingTimeout);
    const auto items = ax.attributeValue(bar, "AXChildren");
    if (!items.elements()) return {};
    std::vector<AccessibilityElementRef> out;
    for (const auto& item : *items.elements()) {
        out.push_back(item);
        for (auto& child : childrenOf(ax, item)) out.push_back(std::move(child));
    }
    return out;
}

std::optional<Presence> TeamsLocalService::presenceFromElements(Accessibility& ax, const std::vector<AccessibilityElementRef>& elements) {
    for (const auto& element : elements)
        for (const auto attribute : presenceAttributes) {
            const auto value = ax.attributeValue(element, std::string(attribute));
            if (const auto* text = value.text())
                if (const auto found = parseTeamsPresence(*text)) return found;
        }
    return std::nullopt;
}

std::optional<Presence> TeamsLocalService::parseTeamsPresence(std::string_view text) {
    const std::string lowered = asciiLowercased(text);
    // The key may stand anywhere in the text, and the table's order settles texts with several:
    // "Available, in a call" gives inACall, since that key is tried before "available".
    for (const auto& [key, presence] : presenceKeys)
        if (lowered.find(key) != std::string::npos) return presence;
    return std::nullopt;
}

// Walks from the Dock's process to its lists and on to their tiles, looking for a title that
// contains "Teams" in any case.
std::optional<std::string> TeamsLocalService::readDockBadge(Accessibility& ax, const std::vector<Application>& running, bool trusted) {
    if (!trusted) return std::nullopt;
    const auto dock = std::find_if(running.begin(), running.end(), [](const Application& a) { return a.bundleIdentifier == dockBundleIdentifier; });
    if (dock == running.end()) return std::nullopt;
    const auto application = ax.applicationElement(dock->processIdentifier);
    if (!application) return std::nullopt;
    ax.setMessagingTimeout(application, messagingTimeout);
    for (const auto& list : childrenOf(ax, application)) {
        ax.setMessagingTimeout(list, messagingTimeout);
        for (const auto& tile : childrenOf(ax, list)) {
            ax.setMessagingTimeout(tile, messagingTimeout);
            const auto title = ax.attributeValue(tile, "AXTitle");
            if (!title.text() || !text::localizedCaseInsensitiveContains(*title.text(), "Teams")) continue;
            const auto label = ax.attributeValue(tile, "AXStatusLabel");
            if (label.text() && !label.text()->empty()) return *label.text();
            // The first matching tile decides. Without a label it means no badge, and later tiles
            // are not examined.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}
