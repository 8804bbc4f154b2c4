// The replies and the permission check of the Messages service.
#include <mutex>

#include "Foundation/CompletionAwaiter.hpp"
#include "Platform/ProcessRunner.hpp"
#include "Platform/ScriptRunner.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Communication/MessagesService.hpp"

namespace tarnwick {

namespace {

// Every send body runs here, one at a time, for the process.
SerialQueue& messagesSendQueue() {
    static SerialQueue queue("tarnwick.messages.send");
    return queue;
}

// The first answer of a reply step wins; what else it holds (the running child, its guard) goes with it.
template <class T> struct MessagesReplyStep {
    std::function<void(T)> done;
    Cancellable job;
    void deliver(T value) {
        auto fn = std::exchange(done, nullptr);
        job = {};
        if (fn) fn(std::move(value));
    }
};

Task<MessagesSendResult> messagesSendAnswered(MessagesSendResult result) { co_return result; }

// Whether Messages runs, or could be launched (in the background) within the wait.
Task<bool> ensureMessagesRunning(std::shared_ptr<platform::Workspace> workspace) {
    if (!workspace) co_return false;
    if (!workspace->runningApplications(messagesBundleIdentifier).empty()) co_return true;
    const auto location = workspace->urlForApplication(messagesBundleIdentifier);
    if (!location) co_return false;
    CompletionAwaiter<bool> opening([workspace, location = *location](std::function<void(bool)> done) {
        auto step = std::make_shared<MessagesReplyStep<bool>>();
        step->done = std::move(done);
        platform::OpenConfiguration configuration;
        configuration.activates = false;
        workspace->openApplication(location, configuration, [step](Result<platform::RunningApplicationRef> opened) {
            step->deliver(opened.ok() && opened.value());
        });
        MainQueue::shared().after(MessagesService::launchWait, [step] { step->deliver(false); }).detach();
    });
    const bool running = co_await opening;
    co_return running;
}

MessagesSendResult messagesReplyRunOutcome(const Result<platform::ProcessOutput>& ran) {
    if (!ran.ok()) {
        // A script that timed out may still have sent: the confirmation decides.
        if (ran.error().code == long(platform::ProcessErrorCode::timedOut))
            return MessagesSendError(MessagesSendError::Kind::notConfirmed);
        return MessagesSendError::scriptFailed("Messages couldn’t start the reply.");
    }
    const auto& error = ran.value().standardError;
    return messagesReplyScriptOutcome(ran.value().terminationStatus,
                                      std::string_view(reinterpret_cast<const char*>(error.data()), error.size()));
}

Task<MessagesSendResult> runReplyScript(std::shared_ptr<platform::ProcessRunner> runner, std::shared_ptr<platform::Workspace> workspace,
                                        std::filesystem::path tool, std::string reply, std::string chatGUID) {
    auto launching = ensureMessagesRunning(workspace);
    const bool running = co_await launching;
    if (!running) co_return MessagesSendError(MessagesSendError::Kind::messagesUnavailable);
    if (!runner) co_return MessagesSendError::scriptFailed("Messages couldn’t start the reply.");

    platform::ProcessRequest request(tool, { "-e", messagesReplyScript(reply, chatGUID) });
    request.environment = scrubbedEnvironment();
    request.timeout = MessagesService::replyScriptWait;
    request.terminationGrace = MessagesService::replyScriptGrace;
    // Both pipes are read while it runs, so a chatty child never stalls; only standard error is kept.
    request.discardsStandardOutput = true;
    CompletionAwaiter<MessagesSendResult> scripting([runner, request](std::function<void(MessagesSendResult)> done) {
        auto step = std::make_shared<MessagesReplyStep<MessagesSendResult>>();
        step->done = std::move(done);
        step->job = runner->run(request, [step](Result<platform::ProcessOutput> ran) { step->deliver(messagesReplyRunOutcome(ran)); });
        // A child that even the kill did not end within a second: stop waiting and look in the database.
        MainQueue::shared()
            .after(MessagesService::replyScriptWait + 2 * MessagesService::replyScriptGrace,
                   [step] { step->deliver(MessagesSendError(MessagesSendError::Kind::notConfirmed)); })
            .detach();
    });
    const MessagesSendResult result = co_await scripting;
    co_return result;
}

Task<MessagesSendResult> performMessagesSend(MessagesService::Configuration configuration, std::string text, std::string chatGUID) {
    const std::string reply = normalizedReplyText(text);
    if (reply.empty()) co_return MessagesSendError(MessagesSendError::Kind::emptyMessage);
    if (chatGUID.empty()) co_return MessagesSendError(MessagesSendError::Kind::chatUnavailable);
    const Date startedAt = Date::now();
    const MessagesReplyDatabase database(configuration.databasePath.empty() ? MessagesDatabaseReader::defaultDatabasePath()
                                                                            : configuration.databasePath);
    auto ticketing = onQueue(messagesSendQueue(), [database, chatGUID, reply, startedAt] { return database.ticket(chatGUID, reply, startedAt); });
    const std::optional<MessagesReplyDatabase::Ticket> ticket = co_await ticketing;
    // Without the database its arrival could not be seen, so nothing is sent.
    if (!ticket) co_return MessagesSendError(MessagesSendError::Kind::cannotVerify);

    auto scripting = runReplyScript(configuration.processes, configuration.workspace, configuration.replyTool, reply, chatGUID);
    const MessagesSendResult scripted = co_await scripting;
    if (!scripted.ok() && scripted.error().kind != MessagesSendError::Kind::notConfirmed) co_return scripted;

    for (int check = 1; check <= MessagesService::confirmationChecks; ++check) {
        auto checking = onQueue(messagesSendQueue(), [database, ticket] { return database.check(*ticket); });
        const MessagesReplyDatabase::Observation seen = co_await checking;
        if (configuration.onConfirmationCheck) configuration.onConfirmationCheck();
        if (seen == MessagesReplyDatabase::Observation::sent) co_return MessagesSendResult();
        if (seen == MessagesReplyDatabase::Observation::failed) co_return MessagesSendError(MessagesSendError::Kind::sendFailed);
        if (check == MessagesService::confirmationChecks) break;
        const bool slept = co_await sleep(MessagesService::confirmationInterval);
        (void)slept;  // a send cannot be cancelled
    }
    co_return MessagesSendError(MessagesSendError::Kind::notConfirmed);
}

}

Task<MessagesSendResult> MessagesService::sendReply(std::string text, std::string chatGUID) {
    // Without Messages on this computer nothing can send it: say so, and touch nothing.
    if (m_configuration.isAvailable && !m_configuration.isAvailable())
        return messagesSendAnswered(MessagesSendError::scriptFailed(unavailableReplyMessage));
    if (m_replyInFlight) return messagesSendAnswered(MessagesSendError(MessagesSendError::Kind::alreadySending));
    m_replyInFlight = true;
    Configuration configuration = m_configuration;
    if (platform::Services::isInstalled()) {
        auto& services = platform::Services::current();
        if (!configuration.processes) configuration.processes = services.processes;
        if (!configuration.workspace) configuration.workspace = services.workspace;
    }
    return runSend(this, m_alive, std::move(configuration), std::move(text), std::move(chatGUID));
}

Task<MessagesSendResult> MessagesService::runSend(MessagesService* service, std::weak_ptr<int> alive, Configuration configuration,
                                                  std::string text, std::string chatGUID) {
    auto sending = performMessagesSend(std::move(configuration), std::move(text), std::move(chatGUID));
    const MessagesSendResult result = co_await sending;
    if (alive.lock()) service->m_replyInFlight = false;
    co_return result;
}

Task<MessagesAutomationStatus> MessagesService::automationStatus() { return checkAutomation(false, automationStatusTimeout); }

Task<MessagesAutomationStatus> MessagesService::requestAutomationAccess() { return checkAutomation(true, automationRequestTimeout); }

Task<MessagesAutomationStatus> MessagesService::checkAutomation(bool askUserIfNeeded, double timeout) {
    auto scripts = m_configuration.scriptRunner;
    auto workspace = m_configuration.workspace;
    if (platform::Services::isInstalled()) {
        if (!scripts) scripts = platform::Services::current().scriptRunner;
        if (!workspace) workspace = platform::Services::current().workspace;
    }
    // The running applications are read here, on the main thread, and the answer goes with the check.
    const bool running = workspace && !workspace->runningApplications(messagesBundleIdentifier).empty();
    return m_automationProbe.check(timeout, [scripts, running, askUserIfNeeded] {
        return messagesAutomationStatus(running, scripts.get(), askUserIfNeeded);
    });
}

}
