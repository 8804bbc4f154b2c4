#include "Tarnwick/Communication/MessagesService.hpp"

#include <mutex>

#include "Tarnwick/Communication/ContactNameResolver.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"

namespace tarnwick {

MessagesService::Configuration MessagesService::defaultConfiguration() {
    // One reader for the process: its change stamp is shared by every read, one at a time.
    static const auto reader = std::make_shared<MessagesDatabaseReader>();
    static std::mutex readLock;
    Configuration c;
    c.read = [](std::int64_t after, bool baselineOnly) {
        std::lock_guard guard(readLock);
        return reader->pollIfChanged(after, baselineOnly);
    };
    c.isAvailable = [] {
        std::error_code ec;
        return std::filesystem::is_directory(reader->databasePath().parent_path(), ec);
    };
    return c;
}

MessagesService::MessagesService() : MessagesService(defaultConfiguration()) {}

MessagesService::MessagesService(Configuration configuration) : m_configuration(std::move(configuration)) {}

MessagesService::~MessagesService() {
    m_timer.invalidate();
    m_displaySleepObserver.cancel();
}

void MessagesService::setStatus(const MessagesIntegrationStatus& status) {
    if (m_lastStatus && *m_lastStatus == status) return;
    m_lastStatus = status;
    if (onStatusChange) onStatusChange(status);
}

void MessagesService::start() {
    stop();
    ++m_generation;
    if (m_configuration.isAvailable && !m_configuration.isAvailable()) {
        // No Messages here: nothing to poll, and no permission to ask for. Each start says so again, as
        // the switch has just reported checking.
        m_lastStatus.reset();
        setStatus(MessagesIntegrationStatus::failed(unavailableMessage));
        return;
    }
    setStatus(MessagesIntegrationStatus::checking);
    if (m_configuration.warmsUpContacts) ContactNameResolver::startWarmUp(ContactNameResolver::shared());
    const Published<bool>& asleep =
        m_configuration.displayAsleep ? *m_configuration.displayAsleep : SystemActivity::shared().isDisplayAsleep;
    const bool current = asleep.get();
    scheduleTimer(current);
    std::weak_ptr<int> alive = m_alive;
    auto last = std::make_shared<bool>(current);
    m_displaySleepObserver = asleep.sink([this, alive, last](const bool& value) {
        if (!alive.lock() || value == *last) return;  // the current value and repeats
        *last = value;
        handleDisplaySleepChange(value);
    });
    pollNow();
}

void MessagesService::stop() {
    ++m_generation;
    m_timer.invalidate();
    m_timer = {};
    m_displaySleepObserver.cancel();
    m_lastSeenRowID.reset();
    m_pollInFlight = false;
    m_consecutiveInaccessiblePolls = 0;
    m_deniedTickCounter = 0;
    if (!m_lastStatus || !(*m_lastStatus == MessagesIntegrationStatus(MessagesIntegrationStatus::disabled))) {
        m_lastStatus = MessagesIntegrationStatus::disabled;
        if (onStatusChange) onStatusChange(MessagesIntegrationStatus::disabled);
    }
}

void MessagesService::scheduleTimer(bool displayAsleep) {
    m_timer.invalidate();
    std::weak_ptr<int> alive = m_alive;
    m_timer = Timer::scheduled(displayAsleep ? asleepPollInterval : pollInterval, true,
                               displayAsleep ? asleepPollTolerance : pollTolerance,
                               [this, alive] {
                                   MainQueue::shared().async([this, alive] {
                                       if (alive.lock()) pollNow();
                                   });
                               },
                               RunLoopMode::common);
}

void MessagesService::handleDisplaySleepChange(bool asleep) {
    if (!m_timer.isValid()) return;
    scheduleTimer(asleep);
    if (!asleep) pollNow();
}

void MessagesService::pollNow() {
    if (m_pollInFlight) return;
    if (m_consecutiveInaccessiblePolls >= inaccessiblePollsBeforeAsking) {
        ++m_deniedTickCounter;
        if (m_deniedTickCounter % 5 != 0) return;
    }
    m_pollInFlight = true;
    runPoll(this, m_alive, m_configuration.read, m_lastSeenRowID.value_or(0), !m_lastSeenRowID.has_value(),
            m_generation);
}

Task<> MessagesService::runPoll(MessagesService* service, std::weak_ptr<int> alive, Read read, std::int64_t afterRowID,
                                bool baselineOnly, std::uint64_t generation) {
    auto reading = background([read, afterRowID, baselineOnly] { return read(afterRowID, baselineOnly); });
    auto result = co_await reading;
    if (!alive.lock()) co_return;
    service->apply(generation, std::move(result));
}

void MessagesService::apply(std::uint64_t generation, MessagesDatabasePoll result) {
    if (generation != m_generation) return;  // a stop or start came in between
    m_pollInFlight = false;
    switch (result.kind) {
    case MessagesDatabasePoll::Kind::baseline:
        m_consecutiveInaccessiblePolls = 0;
        m_deniedTickCounter = 0;
        m_lastSeenRowID = result.rowID;
        setStatus(MessagesIntegrationStatus::ready);
        break;
    case MessagesDatabasePoll::Kind::messages: {
        m_consecutiveInaccessiblePolls = 0;
        m_deniedTickCounter = 0;
        const std::int64_t seen = m_lastSeenRowID.value_or(0);
        // A newest row below what was seen means the history was deleted or replaced: a new baseline, so
        // later messages that reuse the old row numbers are not skipped.
        m_lastSeenRowID = result.rowID < seen ? result.rowID : std::max(seen, result.rowID);
        setStatus(MessagesIntegrationStatus::ready);
        const std::weak_ptr<int> alive = m_alive;
        for (const auto& message : result.messages) {
            if (!alive.lock() || generation != m_generation) return;
            if (onIncomingMessage) onIncomingMessage(message);
        }
        break;
    }
    case MessagesDatabasePoll::Kind::inaccessible:
        ++m_consecutiveInaccessiblePolls;
        if (m_consecutiveInaccessiblePolls >= inaccessiblePollsBeforeAsking)
            setStatus(MessagesIntegrationStatus::needsFullDiskAccess);
        break;
    case MessagesDatabasePoll::Kind::failed:
        m_consecutiveInaccessiblePolls = 0;
        m_deniedTickCounter = 0;
        setStatus(MessagesIntegrationStatus::failed(result.message));
        break;
    }
}

}
