#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"

struct sqlite3;

namespace tarnwick {

// One read of the Messages database.
struct MessagesDatabasePoll {
    enum class Kind { failed, baseline, messages, inaccessible };
    Kind kind { Kind::inaccessible };
    // The sentence of a failure.
    std::string message;
    // The newest row of a baseline, or the row up to which the caller may advance.
    std::int64_t rowID { 0 };
    // New incoming messages in ascending row order.
    std::vector<MessageCommunicationState> messages;
    bool operator==(const MessagesDatabasePoll&) const = default;

    static MessagesDatabasePoll failed(std::string message) { return { Kind::failed, std::move(message), 0, {} }; }
    static MessagesDatabasePoll baseline(std::int64_t rowID) { return { Kind::baseline, {}, rowID, {} }; }
    static MessagesDatabasePoll messagesUpTo(std::int64_t newest, std::vector<MessageCommunicationState> list) {
        return { Kind::messages, {}, newest, std::move(list) };
    }
    static MessagesDatabasePoll inaccessible() { return { Kind::inaccessible, {}, 0, {} }; }
};

// Reads the Messages database read-only, one connection per read, and turns new incoming messages into
// message records. The change stamp lets a poll skip opening the database while neither the file nor its
// log changed. One read at a time (the service keeps one in flight); any thread.
class MessagesDatabaseReader {
public:
    static constexpr int rowLimit = 24;
    static constexpr int pollBusyTimeoutMs = 1000;

    // "Library/Messages/chat.db" in the home folder.
    static std::filesystem::path defaultDatabasePath();
    explicit MessagesDatabaseReader(std::filesystem::path databasePath = defaultDatabasePath());

    const std::filesystem::path& databasePath() const { return m_path; }
    MessagesDatabasePoll pollIfChanged(std::int64_t afterRowID, bool baselineOnly);
    MessagesDatabasePoll poll(std::int64_t afterRowID, bool baselineOnly);
    // How many times a poll opened the database (for tests).
    int openCount() const { return m_opens; }

    struct ChangeStamp {
        std::int64_t databaseSeconds { 0 }, databaseNanoseconds { 0 }, databaseSize { 0 };
        std::int64_t logSeconds { 0 }, logNanoseconds { 0 }, logSize { 0 };
        bool logMissing { false };
        bool force { false };
        bool operator==(const ChangeStamp&) const = default;
    };

private:
    std::filesystem::path m_path;
    ChangeStamp m_stamp;
    int m_opens { 0 };
    // Whether the last poll's message read stopped at the row limit.
    bool m_filledLimit { false };
};

// The newest row of the message table, or none.
std::optional<std::int64_t> readMaxRowID(sqlite3* connection);
// Unreadable for permission, cannot-open and authorisation errors, else failed with the database's text.
MessagesDatabasePoll messagesDatabaseError(sqlite3* connection);
// A stored message date: seconds since 2001 below 10,000,000,001 in magnitude, else nanoseconds.
Date messagesDate(std::int64_t stored);
// The text with U+FFFC and U+0000 removed, trimmed.
std::string cleanedMessageText(std::string_view text);

}
