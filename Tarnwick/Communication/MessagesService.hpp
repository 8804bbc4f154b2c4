#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/CommunicationIntegrationStatus.hpp"
#include "Tarnwick/Communication/MessagesDatabaseReader.hpp"

namespace tarnwick {

struct MessagesIntegrationSource;
using MessagesIntegrationStatus = DatabaseIntegrationStatus<MessagesIntegrationSource>;

// The Messages integration: polls the Messages database for new incoming messages (every 1.2 s, 5 s while
// the displays sleep, every fifth tick while the database stays unreadable) and reports its health. Main
// thread only; one read at a time runs in the background, and a result of an earlier start is dropped.
// Where the Messages folder does not exist, start reports that Messages is not available and polls nothing.
class MessagesService {
public:
    static constexpr double pollInterval = 1.2;
    static constexpr double pollTolerance = 0.2;
    static constexpr double asleepPollInterval = 5.0;
    static constexpr double asleepPollTolerance = 0.5;
    static constexpr int inaccessiblePollsBeforeAsking = 5;
    static constexpr const char* unavailableMessage = "Messages isn't available on this computer.";

    // One blocking read, on a background thread: the row after which to read, and whether only the baseline
    // is wanted.
    using Read = std::function<MessagesDatabasePoll(std::int64_t afterRowID, bool baselineOnly)>;
    struct Configuration {
        Read read;
        // Whether Messages keeps its folder on this computer.
        std::function<bool()> isAvailable;
        // The display-asleep flag; SystemActivity's when none.
        const Published<bool>* displayAsleep { nullptr };
        // Start warms up the shared contact resolver.
        bool warmsUpContacts { true };
    };
    // The home folder's Messages database.
    static Configuration defaultConfiguration();

    MessagesService();
    explicit MessagesService(Configuration configuration);
    ~MessagesService();
    MessagesService(const MessagesService&) = delete;
    MessagesService& operator=(const MessagesService&) = delete;

    std::function<void(MessagesIntegrationStatus)> onStatusChange;
    std::function<void(const MessageCommunicationState&)> onIncomingMessage;

    void start();
    void stop();

    bool isPollInFlight() const { return m_pollInFlight; }
    bool isPolling() const { return m_timer.isValid(); }
    double currentPollInterval() const { return m_timer.isValid() ? m_timer.interval() : 0; }

private:
    void scheduleTimer(bool displayAsleep);
    void handleDisplaySleepChange(bool asleep);
    void pollNow();
    void apply(std::uint64_t generation, MessagesDatabasePoll result);
    void setStatus(const MessagesIntegrationStatus& status);
    static Task<> runPoll(MessagesService* service, std::weak_ptr<int> alive, Read read, std::int64_t afterRowID,
                          bool baselineOnly, std::uint64_t generation);

    Configuration m_configuration;
    Timer m_timer;
    Cancellable m_displaySleepObserver;
    std::optional<std::int64_t> m_lastSeenRowID;
    bool m_pollInFlight { false };
    std::uint64_t m_generation { 0 };
    int m_consecutiveInaccessiblePolls { 0 };
    int m_deniedTickCounter { 0 };
    std::optional<MessagesIntegrationStatus> m_lastStatus;
    bool m_replyInFlight { false };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
