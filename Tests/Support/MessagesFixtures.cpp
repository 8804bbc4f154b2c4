/*
 * Builds test input for code that reads a Messages database: attributed-string blobs written byte
 * by byte, and an SQLite file with the tables to hold them. The blob writer numbers strings and
 * objects as it goes, so the order of its calls decides the bytes. The database builder creates
 * its schema on construction, and each add method returns or links row identifiers: add handles,
 * chats and messages first, then join them by those identifiers. SQL failures in these steps are
 * thrown as std::runtime_error.
 */
#include "Tests/Support/MessagesFixtures.hpp"

#include <sqlite3.h>

#include <stdexcept>

namespace tarnwick::testing {

namespace {

// Appends to `out` and keeps two separate tables, one of strings and one of objects and classes.
// An entry met again is written as its index minus 110, so index 0 becomes the byte 0x92.
class TypedStreamWriter {
public:
    // One byte holds -110 to 127; the bytes below that range serve as tags, such as 0x81, 0x82 and
    // 0x84. Larger values follow a tag in little-endian order: 1000 becomes 81 E8 03. The
    // four-byte form carries the low 32 bits only.
    void integer(std::int64_t v) {
        if (v >= -110 && v <= 127) {
            out += char(std::int8_t(v));
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            out += char(0x81);
            out += char(v & 0xFF);
            out += char((v >> 8) & 0xFF);
        } else {
            out += char(0x82);
            for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
        }
    }
    // The first use writes 0x84, the length and the bytes; later uses write the index alone. "@"
    // is the first string of a blob, so it is 84 01 40 once and 0x92 after that.
    void sharedString(const std::string& s) {
        for (std::size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == s) return integer(std::int64_t(i) - 110);
        strings.push_back(s);
        out += char(0x84);
        integer(std::int64_t(s.size()));
        out += s;
    }
    // Classes from the class to its root; `knownRoot` is the reference of a root class read before.
    void classChain(const std::vector<std::pair<std::string, int>>& chain, std::optional<std::int64_t> knownRoot) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            if (i + 1 == chain.size() && knownRoot) {
                // A reference replaces the last class and ends the chain without the 0x85. In an
                // immutable blob the first object is 0, NSAttributedString 1 and NSObject 2, so
                // the byte is 2 - 110 = -108, or 0x94.
                integer(*knownRoot - 110);
                return;
            }
            out += char(0x84);
            sharedString(chain[i].first);
            integer(chain[i].second);
            // Each class written in full takes the next number; one written as a reference takes
            // none.
            const std::int64_t reference = references++;
            if (chain[i].first == "NSObject") rootReference = reference;
        }
        out += char(0x85);
    }
    void object(const std::vector<std::pair<std::string, int>>& chain, bool rootByReference) {
        sharedString("@");
        out += char(0x84);
        // The object takes its number before its classes do, which the references written later
        // depend on.
        ++references;
        // If no NSObject was written yet, rootReference is empty and the chain is written in full
        // even when a reference was asked for.
        classChain(chain, rootByReference ? rootReference : std::nullopt);
    }

    std::string out;
    std::vector<std::string> strings;
    std::int64_t references { 0 };
    std::optional<std::int64_t> rootReference;
};

}

// Writes a header, the attributed string object and, nested in it, the string object with its
// text. The attributed string has to come first, since classByReference points back to its
// NSObject.
std::string typedStreamAttributedString(std::string_view text, const TypedStreamOptions& options) {
    TypedStreamWriter w;
    w.out += char(4);
    // The length of "streamtyped", written as a plain byte outside the string table.
    w.out += char(11);
    w.out += "streamtyped";
    w.integer(1000);
    if (options.mutableClasses)
        w.object({ { "NSMutableAttributedString", 0 }, { "NSAttributedString", 0 }, { "NSObject", 0 } }, false);
    else
        w.object({ { "NSAttributedString", 0 }, { "NSObject", 0 } }, false);
    if (options.mutableClasses)
        w.object({ { "NSMutableString", 1 }, { "NSString", 1 }, { "NSObject", 0 } }, options.classByReference);
    else
        w.object({ { "NSString", 1 }, { "NSObject", 0 } }, options.classByReference);
    w.sharedString("+");
    // Counts bytes, not characters: "é" in UTF-8 is 2.
    w.integer(std::int64_t(text.size()));
    w.out += text;
    w.out += char(0x86);
    if (options.trailingAttributes) {
        w.sharedString("iI");
        w.integer(1);
        w.integer(std::int64_t(text.size()));
        w.out += char(0x92);
        w.out += char(0x86);
    }
    return w.out;
}

// Creates missing parent directories first, because SQLite creates the file but not its directory.
MessagesDatabaseBuilder::MessagesDatabaseBuilder(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK) throw std::runtime_error("cannot create the database");
    // Write-ahead logging lets a reader on another connection go on reading while the builder
    // writes.
    execute("PRAGMA journal_mode=WAL");
    execute("CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT)");
    execute("CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT, display_name TEXT, service_name TEXT)");
    execute("CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT, text TEXT, attributedBody BLOB,"
            " service TEXT, handle_id INTEGER DEFAULT 0, date INTEGER, is_from_me INTEGER DEFAULT 0,"
            " item_type INTEGER DEFAULT 0, is_system_message INTEGER DEFAULT 0, is_empty INTEGER DEFAULT 0,"
            " date_retracted INTEGER DEFAULT 0, is_sent INTEGER DEFAULT 0, is_delivered INTEGER DEFAULT 0,"
            " error INTEGER DEFAULT 0)");
    execute("CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER)");
    execute("CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, mime_type TEXT, is_sticker INTEGER DEFAULT 0)");
    execute("CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER)");
}

// SQLite refuses to close a connection with unfinalized statements; the ones used here are locals
// of the add methods and are gone by then.
MessagesDatabaseBuilder::~MessagesDatabaseBuilder() { sqlite3_close(m_db); }

// Runs every statement in `sql`, separated by semicolons, and stops at the first that fails.
void MessagesDatabaseBuilder::execute(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before the free, as the buffer is SQLite's; it may be null when memory ran out.
        const std::string text = message ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error("fixture SQL failed: " + text);
    }
}

namespace {
// A prepared statement that finalizes itself, also when run throws. Parameter positions count from
// 1.
struct Statement {
    sqlite3_stmt* s { nullptr };
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(s); }
    void text(int i, const std::optional<std::string>& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. That is needed because a
        // std::string argument becomes a temporary optional, gone before run. No value binds NULL,
        // while an empty string stays an empty string.
        if (v) sqlite3_bind_text(s, i, v->data(), int(v->size()), SQLITE_TRANSIENT);
        else sqlite3_bind_null(s, i);
    }
    void blob(int i, const std::optional<std::string>& v) {
        if (v) sqlite3_bind_blob(s, i, v->data(), int(v->size()), SQLITE_TRANSIENT);
        else sqlite3_bind_null(s, i);
    }
    void integer(int i, std::int64_t v) { sqlite3_bind_int64(s, i, v); }
    void run(sqlite3* db) {
        // An INSERT ends in SQLITE_DONE; a statement that yields a row would be taken as a
        // failure.
        if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    }
};
}

std::int64_t MessagesDatabaseBuilder::addHandle(const std::string& id) {
    Statement st(m_db, "INSERT INTO handle (id) VALUES (?)");
    st.text(1, id);
    st.run(m_db);
    // The identifier of the connection's latest insert, so it must be read before another row is
    // added.
    return sqlite3_last_insert_rowid(m_db);
}

std::int64_t MessagesDatabaseBuilder::addChat(const std::string& guid, const std::string& displayName,
                                              const std::string& serviceName) {
    Statement st(m_db, "INSERT INTO chat (guid, display_name, service_name) VALUES (?, ?, ?)");
    st.text(1, guid);
    st.text(2, displayName);
    st.text(3, serviceName);
    st.run(m_db);
    return sqlite3_last_insert_rowid(m_db);
}

// Adds the row alone; join puts it in a chat. The default handle 0 matches no generated handle
// row, as those start at 1.
std::int64_t MessagesDatabaseBuilder::addMessage(const Message& m, std::optional<std::int64_t> rowID) {
    Statement st(m_db, "INSERT INTO message (ROWID, guid, text, attributedBody, service, handle_id, date, is_from_me,"
                       " item_type, is_system_message, is_empty, date_retracted, is_sent, is_delivered, error)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (rowID) st.integer(1, *rowID);
    else sqlite3_bind_null(st.s, 1);
    st.text(2, m.guid);
    st.text(3, m.text);
    st.blob(4, m.attributedBody);
    st.text(5, m.service);
    st.integer(6, m.handle);
    st.integer(7, m.date);
    st.integer(8, m.isFromMe);
    st.integer(9, m.itemType);
    st.integer(10, m.isSystemMessage);
    st.integer(11, m.isEmpty);
    st.integer(12, m.dateRetracted);
    st.integer(13, m.isSent);
    st.integer(14, m.isDelivered);
    st.integer(15, m.error);
    st.run(m_db);
    return sqlite3_last_insert_rowid(m_db);
}

// The table declares no keys, so neither identifier is checked, and joining the same pair twice
// makes two rows.
void MessagesDatabaseBuilder::join(std::int64_t chat, std::int64_t message) {
    Statement st(m_db, "INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, ?)");
    st.integer(1, chat);
    st.integer(2, message);
    st.run(m_db);
}

void MessagesDatabaseBuilder::addAttachment(std::int64_t message, const std::string& mimeType, bool isSticker) {
    Statement st(m_db, "INSERT INTO attachment (mime_type, is_sticker) VALUES (?, ?)");
    st.text(1, mimeType);
    st.integer(2, isSticker);
    st.run(m_db);
    // Taken before the link is inserted, which would replace the latest row identifier with its
    // own.
    const auto attachment = sqlite3_last_insert_rowid(m_db);
    Statement link(m_db, "INSERT INTO message_attachment_join (message_id, attachment_id) VALUES (?, ?)");
    link.integer(1, message);
    link.integer(2, attachment);
    link.run(m_db);
}

// Chats, handles, attachments and their links stay. AUTOINCREMENT does not hand out old
// identifiers again, so a later message gets a new one unless the caller passes rowID.
void MessagesDatabaseBuilder::deleteAllMessages() { execute("DELETE FROM message; DELETE FROM chat_message_join"); }

}
