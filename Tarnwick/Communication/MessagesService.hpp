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
#include "Tarnwick/Communication/MessagesReplies.hpp"

namespace tarnwick::platform {
class ProcessRunner;
class ScriptRunner;
class Workspace;
}

namespace tarnwick {

struct MessagesIntegrationSource;
using MessagesIntegrationStatus = DatabaseIntegrationStatus<MessagesIntegrationSource>;

// The Messages integration: polls the Messages database for new incoming messages (every 1.2 s, 5 s while
// the displays sleep, every fifth tick while the database stays unreadable) and reports its health. Main
// thread only; one read at a time runs in the background, and a result of an earlier start is dropped.
// Where the Messages folder does not exist, start reports that Messages is not available and polls nothing.
// Replies go through a script run in a child process and count as sent once they show in the database.
class MessagesService {
public:
    static constexpr double pollInterval = 1.2;
    static constexpr double pollTolerance = 0.2;
    static constexpr double asleepPollInterval = 5.0;
    static constexpr double asleepPollTolerance = 0.5;
    static constexpr int inaccessiblePollsBeforeAsking = 5;
    static constexpr const char* unavailableMessage = "Messages isn't available on this computer.";
    // What a reply's card says where there is no Messages.
    static constexpr const char* unavailableReplyMessage = "Messages isn’t available on this computer, so your reply wasn’t sent.";
    // Replies: the wait for Messages to launch, for the script (then its termination grace and the wait
    // after the kill), and the confirmation checks in the database.
    static constexpr double launchWait = 10.0;
    static constexpr double replyScriptWait = 12.0;
    static constexpr double replyScriptGrace = 1.0;
    static constexpr int confirmationChecks = 48;
    static constexpr double confirmationInterval = 0.25;
    // The permission check without and with the system's prompt.
    static constexpr double automationStatusTimeout = 4.0;
    static constexpr double automationRequestTimeout = 60.0;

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
        // Replies: the database they are confirmed in (the reader's when empty), the tool that runs the
        // reply script, and the services (the installed ones when none).
        std::filesystem::path databasePath;
        std::filesystem::path replyTool { "/usr/bin/osascript" };
        std::shared_ptr<platform::ProcessRunner> processes;
        std::shared_ptr<platform::Workspace> workspace;
        std::shared_ptr<platform::ScriptRunner> scriptRunner;
        // Told on the main thread after each confirmation read of a reply (for tests).
        std::function<void()> onConfirmationCheck;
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

    // Sends a typed reply to the chat; one at a time. Succeeds once the reply shows in the database as sent.
    Task<MessagesSendResult> sendReply(std::string text, std::string chatGUID);
    // Whether the island may script Messages, without asking the user (4 s at most).
    Task<MessagesAutomationStatus> automationStatus();
    // The same, showing the system's prompt when it has to (60 s at most).
    Task<MessagesAutomationStatus> requestAutomationAccess();
    bool isReplyInFlight() const { return m_replyInFlight; }
    bool isCheckingAutomation() const { return m_automationProbe.isRunning(); }

    bool isPollInFlight() const { return m_pollInFlight; }
    bool isPolling() const { return m_timer.isValid(); }
    double currentPollInterval() const { return m_timer.isValid() ? m_timer.interval() : 0; }

private:
    void scheduleTimer(bool displayAsleep);
    void handleDisplaySleepChange(bool asleep);
    void pollNow();
    void apply(std::uint64_t generation, MessagesDatabasePoll result);
    void setStatus(const MessagesIntegrationStatus& status);
    Task<MessagesAutomationStatus> checkAutomation(bool askUserIfNeeded, double timeout);
    static Task<MessagesSendResult> runSend(MessagesService* service, std::weak_ptr<int> alive, Configuration configuration,
                                            std::string text, std::string chatGUID);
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
    MessagesAutomationProbe m_automationProbe;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
