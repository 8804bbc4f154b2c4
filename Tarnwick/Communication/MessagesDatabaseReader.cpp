#include "Tarnwick/Communication/MessagesDatabaseReader.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>

#include "Foundation/Paths.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/Communication/MessagesAttributedBodyDecoder.hpp"

namespace tarnwick {

namespace {

// The limit, 24, is written at the statement's end.
constexpr const char* messagesIncomingStatement =
    "SELECT\n"
    "    m.ROWID,\n"
    "    m.guid,\n"
    "    c.guid,\n"
    "    COALESCE(NULLIF(h.id, ''), NULLIF(c.display_name, ''), 'Messages'),\n"
    "    COALESCE(m.text, ''),\n"
    "    m.attributedBody,\n"
    "    COALESCE(NULLIF(c.service_name, ''), NULLIF(m.service, ''), 'Messages'),\n"
    "    COALESCE((\n"
    "        SELECT CASE\n"
    "            WHEN a.is_sticker = 1 THEN 'Sticker'\n"
    "            WHEN LOWER(IFNULL(a.mime_type, '')) LIKE 'image/%' THEN 'Photo'\n"
    "            WHEN LOWER(IFNULL(a.mime_type, '')) LIKE 'video/%' THEN 'Video'\n"
    "            WHEN LOWER(IFNULL(a.mime_type, '')) LIKE 'audio/%' THEN 'Audio message'\n"
    "            ELSE 'Attachment'\n"
    "        END\n"
    "        FROM message_attachment_join AS maj\n"
    "        JOIN attachment AS a ON a.ROWID = maj.attachment_id\n"
    "        WHERE maj.message_id = m.ROWID\n"
    "        ORDER BY a.is_sticker DESC, a.ROWID ASC\n"
    "        LIMIT 1\n"
    "    ), ''),\n"
    "    m.date\n"
    "FROM message AS m\n"
    "LEFT JOIN chat AS c ON c.ROWID = (\n"
    "    SELECT cmj.chat_id\n"
    "    FROM chat_message_join AS cmj\n"
    "    WHERE cmj.message_id = m.ROWID\n"
    "    ORDER BY cmj.chat_id DESC\n"
    "    LIMIT 1\n"
    ")\n"
    "LEFT JOIN handle AS h ON h.ROWID = m.handle_id\n"
    "WHERE m.ROWID > ?\n"
    "  AND m.ROWID <= ?\n"
    "  AND m.is_from_me = 0\n"
    "  AND m.item_type = 0\n"
    "  AND m.is_system_message = 0\n"
    "  AND m.is_empty = 0\n"
    "  AND IFNULL(m.date_retracted, 0) = 0\n"
    "ORDER BY m.ROWID ASC\n"
    "LIMIT 24";
static_assert(MessagesDatabaseReader::rowLimit == 24);

std::string messagesColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), std::size_t(sqlite3_column_bytes(statement, column)));
}

// Closes the connection on every path.
struct MessagesConnection {
    sqlite3* db { nullptr };
    ~MessagesConnection() {
        if (db) sqlite3_close_v2(db);
    }
};

struct MessagesFileStatus {
    std::int64_t seconds { 0 }, nanoseconds { 0 }, size { 0 };
};

std::optional<MessagesFileStatus> messagesLinkStatus(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return MessagesFileStatus { std::int64_t(info.st_mtim.tv_sec), std::int64_t(info.st_mtim.tv_nsec), std::int64_t(info.st_size) };
}

}

std::filesystem::path MessagesDatabaseReader::defaultDatabasePath() {
    static const std::filesystem::path path = Paths::home() / "Library/Messages/chat.db";
    return path;
}

MessagesDatabaseReader::MessagesDatabaseReader(std::filesystem::path databasePath) : m_path(std::move(databasePath)) {}

std::optional<std::int64_t> readMaxRowID(sqlite3* connection) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT IFNULL(MAX(ROWID), 0) FROM message", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    std::optional<std::int64_t> newest;
    if (sqlite3_step(statement) == SQLITE_ROW) newest = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return newest;
}

MessagesDatabasePoll messagesDatabaseError(sqlite3* connection) {
    const int code = sqlite3_errcode(connection) & 0xFF;
    if (code == SQLITE_PERM || code == SQLITE_CANTOPEN || code == SQLITE_AUTH) return MessagesDatabasePoll::inaccessible();
    const char* text = sqlite3_errmsg(connection);
    return MessagesDatabasePoll::failed(std::string("Messages access failed: ") +
                                        (text && *text ? text : "Unknown database error"));
}

Date messagesDate(std::int64_t stored) {
    const double magnitude = std::abs(double(stored));
    const double seconds = magnitude < 10000000001.0 ? double(stored) : double(stored) / 1e9;
    return Date::fromTimeIntervalSinceReferenceDate(seconds);
}

std::string cleanedMessageText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    constexpr std::string_view objectReplacement = "\xEF\xBF\xBC";
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 3) == objectReplacement) {
            i += 3;
        } else {
            if (text[i] != '\0') out += text[i];
            ++i;
        }
    }
    return text::trimmingWhitespaceAndNewlines(out);
}

MessagesDatabasePoll MessagesDatabaseReader::poll(std::int64_t afterRowID, bool baselineOnly) {
    m_filledLimit = false;
    MessagesConnection connection;
    ++m_opens;
    const int rc = sqlite3_open_v2(m_path.c_str(), &connection.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK || !connection.db) return MessagesDatabasePoll::inaccessible();
    sqlite3_busy_timeout(connection.db, pollBusyTimeoutMs);
    const auto newest = readMaxRowID(connection.db);
    if (!newest) return messagesDatabaseError(connection.db);
    if (baselineOnly) return MessagesDatabasePoll::baseline(*newest);
    if (afterRowID >= *newest) return MessagesDatabasePoll::messagesUpTo(*newest, {});

    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.db, messagesIncomingStatement, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return messagesDatabaseError(connection.db);
    }
    sqlite3_bind_int64(statement, 1, afterRowID);
    sqlite3_bind_int64(statement, 2, *newest);
    std::int64_t cursor = afterRowID;
    std::vector<MessageCommunicationState> list;
    int rows = 0, step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        ++rows;
        const std::int64_t rowID = sqlite3_column_int64(statement, 0);
        cursor = std::max(cursor, rowID);
        std::optional<std::string> decoded;
        if (sqlite3_column_type(statement, 5) == SQLITE_BLOB) {
            const void* blob = sqlite3_column_blob(statement, 5);
            const int bytes = sqlite3_column_bytes(statement, 5);
            if (blob && bytes >= 0)
                decoded = MessagesAttributedBodyDecoder(std::string_view(static_cast<const char*>(blob), std::size_t(bytes))).decode();
        }
        const std::string text = messagesColumnText(statement, 4);
        std::string body = cleanedMessageText(!text.empty() ? text : decoded.value_or(std::string()));
        if (body.empty()) body = messagesColumnText(statement, 7);
        if (body.empty()) continue;
        MessageCommunicationState message;
        message.rowID = rowID;
        message.messageGUID = messagesColumnText(statement, 1);
        message.chatGUID = messagesColumnText(statement, 2);
        message.sender = messagesColumnText(statement, 3);
        message.body = std::move(body);
        message.service = messagesColumnText(statement, 6);
        message.receivedAt = messagesDate(sqlite3_column_int64(statement, 8));
        list.push_back(std::move(message));
    }
    const int code = sqlite3_errcode(connection.db) & 0xFF;
    if (step == SQLITE_DONE || code == SQLITE_OK || code == SQLITE_DONE || !list.empty()) {
        sqlite3_finalize(statement);
        m_filledLimit = rows >= rowLimit;
        return MessagesDatabasePoll::messagesUpTo(cursor, std::move(list));
    }
    auto error = messagesDatabaseError(connection.db);
    sqlite3_finalize(statement);
    return error;
}

MessagesDatabasePoll MessagesDatabaseReader::pollIfChanged(std::int64_t afterRowID, bool baselineOnly) {
    const auto database = messagesLinkStatus(m_path);
    std::optional<MessagesFileStatus> log;
    if (database) {
        std::filesystem::path logPath = m_path;
        logPath += "-wal";
        log = messagesLinkStatus(logPath);
        const bool changed = baselineOnly || m_stamp.force || database->seconds != m_stamp.databaseSeconds ||
                             database->nanoseconds != m_stamp.databaseNanoseconds || database->size != m_stamp.databaseSize ||
                             (!log) != m_stamp.logMissing ||
                             (log && (log->seconds != m_stamp.logSeconds || log->nanoseconds != m_stamp.logNanoseconds ||
                                      log->size != m_stamp.logSize));
        if (!changed) return MessagesDatabasePoll::messagesUpTo(afterRowID, {});
    }
    MessagesDatabasePoll result = poll(afterRowID, baselineOnly);
    if (result.kind == MessagesDatabasePoll::Kind::baseline || result.kind == MessagesDatabasePoll::Kind::messages) {
        ChangeStamp stamp;
        if (database) {
            stamp.databaseSeconds = database->seconds;
            stamp.databaseNanoseconds = database->nanoseconds;
            stamp.databaseSize = database->size;
        }
        if (log) {
            stamp.logSeconds = log->seconds;
            stamp.logNanoseconds = log->nanoseconds;
            stamp.logSize = log->size;
        }
        stamp.logMissing = database && !log;
        // A read that stopped at its row limit reads on at the next poll, changed or not.
        stamp.force = !database || m_filledLimit;
        m_stamp = stamp;
    } else {
        m_stamp = ChangeStamp {};
        m_stamp.force = true;
    }
    return result;
}

}
