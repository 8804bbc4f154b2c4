#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Task.hpp"

struct sqlite3;

namespace tarnwick::platform {
class ScriptRunner;
}

namespace tarnwick {

// Messages, as the system knows it.
inline constexpr const char* messagesBundleIdentifier = "com.apple.MobileSMS";

// Why a reply was not sent (or not seen leaving); its sentence is what the card shows under the draft.
struct MessagesSendError {
    enum class Kind {
        scriptFailed,
        emptyMessage,
        alreadySending,
        messagesUnavailable,
        automationDenied,
        chatUnavailable,
        cannotVerify,
        notConfirmed,
        sendFailed,
    };
    Kind kind { Kind::scriptFailed };
    // The sentence of a script failure.
    std::string message;

    MessagesSendError() = default;
    MessagesSendError(Kind k) : kind(k) {}
    static MessagesSendError scriptFailed(std::string message) {
        MessagesSendError error(Kind::scriptFailed);
        error.message = std::move(message);
        return error;
    }
    std::string description() const;
    bool operator==(const MessagesSendError& o) const {
        return kind == o.kind && (kind != Kind::scriptFailed || message == o.message);
    }
};
using MessagesSendResult = Result<void, MessagesSendError>;

enum class MessagesAutomationStatus { unknown, granted, denied, notDetermined, messagesNotRunning, unavailable };

// Line breaks of every kind as line feeds, trimmed at both ends.
std::string normalizedReplyText(std::string_view text);
// The value as one string literal of a script, whatever it holds.
std::string appleScriptStringLiteral(std::string_view value);
// The number in the last parentheses of a script error text.
std::optional<long long> appleScriptErrorNumber(std::string_view text);
// The error sentence without the script position before it and the number after it.
std::string appleScriptErrorMessage(std::string_view text);
// This process's environment without the library-injection variables.
std::map<std::string, std::string> scrubbedEnvironment();
// The script that sends `reply` to the chat with that identifier.
std::string messagesReplyScript(std::string_view reply, std::string_view chatGUID);
// What a reply script that ran to its end means, from its exit status and standard error.
MessagesSendResult messagesReplyScriptOutcome(int terminationStatus, std::string_view standardError);
// The consent check's answer as a status.
MessagesAutomationStatus messagesAutomationStatusOfAnswer(int answer);

// Finds a sent reply in the Messages database. Blocking: the send queue's.
class MessagesReplyDatabase {
public:
    static constexpr int busyTimeoutMs = 200;
    static constexpr int rowLimit = 64;

    struct Ticket {
        // The newest message row before the send.
        std::int64_t afterRowID { 0 };
        Date startedAt;
        std::string chatGUID;
        // The normalised reply.
        std::string text;
        bool operator==(const Ticket&) const = default;
    };
    enum class Observation { pending, sent, failed };

    explicit MessagesReplyDatabase(std::filesystem::path path) : m_path(std::move(path)) {}
    const std::filesystem::path& path() const { return m_path; }

    // The ticket of a send that starts now; none when the database cannot be read (the reply would be
    // unverifiable, so it is not sent).
    std::optional<Ticket> ticket(const std::string& chatGUID, const std::string& text, Date startedAt) const;
    // One confirmation check; a database that cannot be read counts as pending.
    Observation check(const Ticket& ticket) const;
    // None when the connection cannot answer.
    static std::optional<Observation> observe(sqlite3* connection, const Ticket& ticket);

private:
    std::filesystem::path m_path;
};

// Asks whether the island may script Messages, one check at a time, answering `unavailable` to a check
// that comes while one runs and to one that outlasts its timeout (on the loop's clock). A check that hangs
// keeps the probe busy until it returns.
class MessagesAutomationProbe {
public:
    MessagesAutomationProbe();
    Task<MessagesAutomationStatus> check(double timeout, std::function<MessagesAutomationStatus()> operation);
    bool isRunning() const;

private:
    struct Shared {
        mutable std::mutex lock;
        bool isRunning { false };
    };
    std::shared_ptr<Shared> m_shared;
    // Held by its own work as well, so a probe going away never waits for a hung check.
    std::shared_ptr<SerialQueue> m_queue;
};

// The permission check itself, blocking. When asking, a prompt that will show lowers the island until the
// check returns.
MessagesAutomationStatus messagesAutomationStatus(bool messagesRunning, platform::ScriptRunner* scripts,
                                                  bool askUserIfNeeded);

}
