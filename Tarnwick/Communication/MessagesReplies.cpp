#include "Tarnwick/Communication/MessagesReplies.hpp"

#include <sqlite3.h>

#include <charconv>

#include "Foundation/CompletionAwaiter.hpp"
#include "Foundation/Process.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Text.hpp"
#include "Platform/ScriptRunner.hpp"
#include "Tarnwick/Communication/MessagesAttributedBodyDecoder.hpp"
#include "Tarnwick/Communication/MessagesDatabaseReader.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

namespace {

// Every line break as a line feed: CR LF, then CR, U+2028 and U+2029.
std::string replyLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += '\n';
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

constexpr const char* replyObservationStatement =
    "SELECT m.text, m.attributedBody, m.date, m.is_sent, m.is_delivered,\n"
    "       m.error, m.guid\n"
    "FROM message AS m\n"
    "WHERE m.ROWID > ?\n"
    "  AND m.is_from_me = 1\n"
    "  AND m.item_type = 0\n"
    "  AND m.is_system_message = 0\n"
    "  AND EXISTS (\n"
    "      SELECT 1 FROM chat_message_join AS cmj\n"
    "      JOIN chat AS c ON c.ROWID = cmj.chat_id\n"
    "      WHERE cmj.message_id = m.ROWID AND c.guid = ?\n"
    "  )\n"
    "ORDER BY m.ROWID ASC\n"
    "LIMIT 64";

// One read-only connection, closed on every path.
struct ReplyDatabaseConnection {
    sqlite3* db { nullptr };
    explicit ReplyDatabaseConnection(const std::filesystem::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            if (db) sqlite3_close_v2(db);
            db = nullptr;
            return;
        }
        sqlite3_busy_timeout(db, MessagesReplyDatabase::busyTimeoutMs);
    }
    ~ReplyDatabaseConnection() {
        if (db) sqlite3_close_v2(db);
    }
};

std::string replyColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), std::size_t(sqlite3_column_bytes(statement, column)));
}

struct ReplyStatement {
    sqlite3_stmt* statement { nullptr };
    ~ReplyStatement() { sqlite3_finalize(statement); }
};

}

std::string MessagesSendError::description() const {
    switch (kind) {
    case Kind::scriptFailed: return message;
    case Kind::emptyMessage: return "Type a reply first.";
    case Kind::alreadySending: return "Another reply is still sending. Check Messages before trying again.";
    case Kind::messagesUnavailable: return "Messages couldn’t open. Open Messages and try again.";
    case Kind::automationDenied: return "Allow Tarnwick to control Messages in the system’s privacy settings.";
    case Kind::chatUnavailable: return "That Messages conversation is no longer available.";
    case Kind::cannotVerify: return "Couldn’t check Messages. Your reply wasn’t sent. Check that Tarnwick may read the Messages folder.";
    case Kind::notConfirmed: return "Send not confirmed. Check Messages before trying again.";
    case Kind::sendFailed: return "Messages reported a send failure. Your draft has been kept.";
    }
    return message;
}

std::string normalizedReplyText(std::string_view text) { return text::trimmingWhitespaceAndNewlines(replyLineFeeds(text)); }

std::string appleScriptStringLiteral(std::string_view value) {
    const std::string lines = replyLineFeeds(value);
    std::string out = "\"";
    out.reserve(lines.size() + 2);
    for (const char c : lines) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    out += '"';
    return out;
}

std::optional<long long> appleScriptErrorNumber(std::string_view text) {
    const std::size_t open = text.rfind('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = text.find(')', open + 1);
    if (close == std::string_view::npos || close == open + 1) return std::nullopt;
    std::string_view inside = text.substr(open + 1, close - open - 1);
    if (inside.front() == '+') inside.remove_prefix(1);
    if (inside.empty() || inside.front() == '+') return std::nullopt;
    long long number = 0;
    const auto [end, error] = std::from_chars(inside.data(), inside.data() + inside.size(), number);
    if (error != std::errc() || end != inside.data() + inside.size()) return std::nullopt;
    return number;
}

std::string appleScriptErrorMessage(std::string_view text) {
    std::string rest = text::trimmingWhitespaceAndNewlines(text);
    if (rest.empty()) return "Messages couldn’t send the reply.";
    constexpr std::string_view marker = "execution error: ";
    if (const auto at = rest.find(marker); at != std::string::npos) rest = rest.substr(at + marker.size());
    if (const auto at = rest.rfind(" ("); at != std::string::npos) rest = rest.substr(0, at);
    return rest;
}

std::map<std::string, std::string> scrubbedEnvironment() {
    ProcessEnvironment environment;
    for (const char* name : { "DYLD_INSERT_LIBRARIES", "__XPC_DYLD_INSERT_LIBRARIES", "LD_PRELOAD" })
        environment.unset(name);
    std::map<std::string, std::string> variables;
    for (const std::string& entry : environment.entries()) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return variables;
}

std::string messagesReplyScript(std::string_view reply, std::string_view chatGUID) {
    std::string script;
    script += "tell application id \"com.apple.MobileSMS\"\n";
    script += "    with timeout of 10 seconds\n";
    script += "        repeat with attemptIndex from 1 to 20\n";
    script += "            try\n";
    script += "                set targetChat to first chat whose id is " + appleScriptStringLiteral(chatGUID) + "\n";
    script += "                exit repeat\n";
    script += "            on error errMsg number errNum\n";
    script += "                if errNum is not -1728 or attemptIndex is 20 then error errMsg number errNum\n";
    script += "                delay 0.25\n";
    script += "            end try\n";
    script += "        end repeat\n";
    script += "        send " + appleScriptStringLiteral(reply) + " to targetChat\n";
    script += "    end timeout\n";
    script += "end tell";
    return script;
}

MessagesSendResult messagesReplyScriptOutcome(int terminationStatus, std::string_view standardError) {
    if (terminationStatus == 0) return {};
    const std::string_view text = text::isValidUtf8(standardError) ? standardError : std::string_view();
    switch (appleScriptErrorNumber(text).value_or(0)) {
    case -1712: return MessagesSendError(MessagesSendError::Kind::notConfirmed);  // timed out: it may still have sent
    case -1728: return MessagesSendError(MessagesSendError::Kind::chatUnavailable);
    case -1743: return MessagesSendError(MessagesSendError::Kind::automationDenied);
    default: return MessagesSendError::scriptFailed(appleScriptErrorMessage(text));
    }
}

MessagesAutomationStatus messagesAutomationStatusOfAnswer(int answer) {
    switch (answer) {
    case platform::ScriptRunner::consentGranted: return MessagesAutomationStatus::granted;
    case platform::ScriptRunner::consentWouldRequireAsking: return MessagesAutomationStatus::notDetermined;
    case platform::ScriptRunner::consentDenied: return MessagesAutomationStatus::denied;
    case platform::ScriptRunner::targetNotRunning: return MessagesAutomationStatus::messagesNotRunning;
    default: return MessagesAutomationStatus::unavailable;
    }
}

std::optional<MessagesReplyDatabase::Ticket> MessagesReplyDatabase::ticket(const std::string& chatGUID, const std::string& text,
                                                                           Date startedAt) const {
    ReplyDatabaseConnection connection(m_path);
    if (!connection.db) return std::nullopt;
    const auto newest = readMaxRowID(connection.db);
    if (!newest) return std::nullopt;
    return Ticket { *newest, startedAt, chatGUID, text };
}

MessagesReplyDatabase::Observation MessagesReplyDatabase::check(const Ticket& ticket) const {
    ReplyDatabaseConnection connection(m_path);
    if (!connection.db) return Observation::pending;
    return observe(connection.db, ticket).value_or(Observation::pending);
}

std::optional<MessagesReplyDatabase::Observation> MessagesReplyDatabase::observe(sqlite3* connection, const Ticket& ticket) {
    static_assert(rowLimit == 64);  // written at the statement's end
    ReplyStatement s;
    if (sqlite3_prepare_v2(connection, replyObservationStatement, -1, &s.statement, nullptr) != SQLITE_OK) return std::nullopt;
    if (sqlite3_bind_int64(s.statement, 1, ticket.afterRowID) != SQLITE_OK ||
        sqlite3_bind_text(s.statement, 2, ticket.chatGUID.data(), int(ticket.chatGUID.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        return std::nullopt;
    const double earliest = ticket.startedAt.secondsSince1970 - 1.0;
    int candidates = 0;
    Observation found = Observation::pending;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(s.statement)) == SQLITE_ROW) {
        std::string text = replyColumnText(s.statement, 0);
        if (text.empty() && sqlite3_column_type(s.statement, 1) == SQLITE_BLOB) {
            const void* blob = sqlite3_column_blob(s.statement, 1);
            const int bytes = sqlite3_column_bytes(s.statement, 1);
            if (blob && bytes > 0)
                text = MessagesAttributedBodyDecoder(std::string_view(static_cast<const char*>(blob), std::size_t(bytes)))
                           .decode()
                           .value_or(std::string());
        }
        const Date date = messagesDate(sqlite3_column_int64(s.statement, 2));
        if (normalizedReplyText(text) != ticket.text || date.secondsSince1970 < earliest || replyColumnText(s.statement, 6).empty())
            continue;
        ++candidates;
        if (sqlite3_column_int64(s.statement, 5) != 0) found = Observation::failed;
        else if (sqlite3_column_int64(s.statement, 3) == 1 || sqlite3_column_int64(s.statement, 4) == 1) found = Observation::sent;
        else found = Observation::pending;
    }
    if (step != SQLITE_DONE) return std::nullopt;
    // The same text sent twice since the start cannot be told apart, so it is never confirmed.
    return candidates == 1 ? found : Observation::pending;
}

MessagesAutomationProbe::MessagesAutomationProbe()
    : m_shared(std::make_shared<Shared>()), m_queue(std::make_shared<SerialQueue>("tarnwick.messages.permission")) {}

bool MessagesAutomationProbe::isRunning() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->isRunning;
}

namespace {

// The first of several answers goes to the one waiting caller; the others are dropped. Any thread.
template <class T> class MessagesFirstAnswer {
public:
    explicit MessagesFirstAnswer(std::function<void(T)> done) : m_done(std::move(done)) {}
    void deliver(T value) {
        std::function<void(T)> done;
        {
            std::lock_guard guard(m_lock);
            done = std::exchange(m_done, nullptr);
        }
        if (done) done(std::move(value));
    }

private:
    std::mutex m_lock;
    std::function<void(T)> m_done;
};

Task<MessagesAutomationStatus> messagesProbeAnswered(MessagesAutomationStatus status) { co_return status; }

Task<MessagesAutomationStatus> messagesProbeWait(std::shared_ptr<SerialQueue> queue, std::function<void()> clearRunning,
                                                 double timeout, std::function<MessagesAutomationStatus()> operation) {
    CompletionAwaiter<MessagesAutomationStatus> checking(
        [queue, clearRunning, timeout, operation](std::function<void(MessagesAutomationStatus)> done) {
            auto first = std::make_shared<MessagesFirstAnswer<MessagesAutomationStatus>>(std::move(done));
            MainQueue::shared().after(timeout, [first] { first->deliver(MessagesAutomationStatus::unavailable); }).detach();
            queue->async([queue, clearRunning, operation, first] {
                const MessagesAutomationStatus status = operation();
                clearRunning();
                first->deliver(status);
            });
        });
    const MessagesAutomationStatus status = co_await checking;
    co_return status;
}

}

Task<MessagesAutomationStatus> MessagesAutomationProbe::check(double timeout, std::function<MessagesAutomationStatus()> operation) {
    {
        std::lock_guard guard(m_shared->lock);
        if (m_shared->isRunning) return messagesProbeAnswered(MessagesAutomationStatus::unavailable);
        m_shared->isRunning = true;
    }
    // Busy until the operation itself returns, even after its caller was answered by the timeout.
    std::function<void()> clearRunning = [shared = m_shared] {
        std::lock_guard guard(shared->lock);
        shared->isRunning = false;
    };
    return messagesProbeWait(m_queue, std::move(clearRunning), timeout, std::move(operation));
}

MessagesAutomationStatus messagesAutomationStatus(bool messagesRunning, platform::ScriptRunner* scripts, bool askUserIfNeeded) {
    if (!messagesRunning || !scripts) return MessagesAutomationStatus::messagesNotRunning;
    std::optional<Uuid> yieldRequest;
    if (askUserIfNeeded && scripts->checkConsent(messagesBundleIdentifier, false) == platform::ScriptRunner::consentWouldRequireAsking)
        yieldRequest = SystemPromptYield::yield([] { return false; });  // a prompt is coming: step aside
    const int answer = scripts->checkConsent(messagesBundleIdentifier, askUserIfNeeded);
    if (yieldRequest) MainQueue::shared().async([id = *yieldRequest] { SystemPromptYield::finishFromAnyContext(id); });
    return messagesAutomationStatusOfAnswer(answer);
}

}
