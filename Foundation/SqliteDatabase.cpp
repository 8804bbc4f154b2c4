/*
 * Opens an SQLite file read-only and runs queries whose values arrive as bound parameters.
 * openReadOnly makes one shared Connection, prepare compiles a statement that keeps a reference to
 * it, and step moves from row to row while the column readers copy values out of the current one.
 * fetchAll joins these up: prepare, bindAll, then step until the end. SQLite failures come back as
 * an Error with its code and message, so results need checking before the next call.
 */
#include "Foundation/SqliteDatabase.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

namespace tarnwick {

// Closes the handle when the last database or statement sharing it goes, so a statement stays
// usable after its SqliteDatabase is destroyed. Closing a null handle does nothing.
struct SqliteStatement::Connection {
    sqlite3* db { nullptr };
    ~Connection() { sqlite3_close_v2(db); }
};

namespace {

// The detail text belongs to the connection's latest call, so this has to run before anything else
// uses the handle. With no handle, only the generic text for the code is available.
Error sqliteError(sqlite3* db, int code, std::string_view what) {
    std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return Error(kSqliteErrorDomain, code, std::string(what) + ": " + detail);
}

// A path as a "file:" URI: everything but unreserved characters and "/" is percent-encoded, so "?", "#"
// and "%" in a folder name stay part of the path.
std::string fileUri(const std::filesystem::path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : file.native()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // High four bits first, then the low four: "?" is 0x3F, so hex[3] and hex[15] give
            // "%3F".
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    // Appended after the encoding, so this "?" is the only bare one and starts the URI's query:
    // "/a b.db" becomes "file:/a%20b.db?mode=ro".
    return uri + "?mode=ro";
}

}

SqliteStatement::SqliteStatement(SqliteStatement&& o) noexcept
    : m_connection(std::move(o.m_connection)), m_statement(std::exchange(o.m_statement, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& o) noexcept {
    if (this != &o) {
        // Finalized before the connection is replaced below, because that reference may be the
        // last one and close the handle.
        if (m_statement) sqlite3_finalize(m_statement);
        m_statement = std::exchange(o.m_statement, nullptr);
        m_connection = std::move(o.m_connection);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    if (m_statement) sqlite3_finalize(m_statement);
}

Error SqliteStatement::error(int code, std::string_view what) const { return sqliteError(m_connection->db, code, what); }

Status SqliteStatement::bind(int index, const SqliteValue& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(m_statement, index);
    } else if (auto* i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(m_statement, index, *i);
    } else if (auto* d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(m_statement, index, *d);
    } else if (auto* s = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's value may
        // go away before the statement runs.
        rc = sqlite3_bind_text64(m_statement, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (auto* b = std::get_if<Bytes>(&value)) {
        // A null pointer would bind NULL; an empty blob must stay a blob.
        static const std::uint8_t empty = 0;
        rc = sqlite3_bind_blob64(m_statement, index, b->empty() ? &empty : b->data(), b->size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return error(rc, "The query parameter " + std::to_string(index) + " could not be set");
    return {};
}

Status SqliteStatement::bind(std::string_view name, const SqliteValue& value) {
    // Gives 0 for an unknown name, which is free to mean that because parameters count from 1.
    const int index = sqlite3_bind_parameter_index(m_statement, std::string(name).c_str());
    if (index == 0)
        return Error(kSqliteErrorDomain, SQLITE_RANGE, "The query has no parameter named " + std::string(name) + ".");
    return bind(index, value);
}

Status SqliteStatement::bindAll(const std::vector<SqliteValue>& values) {
    // SQLite reports the highest parameter number, not how many appear: a query using only ?1 and
    // ?3 needs three values.
    if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(m_statement))
        return Error(kSqliteErrorDomain, SQLITE_RANGE, "The query was given the wrong number of parameters.");
    for (std::size_t i = 0; i < values.size(); ++i)
        if (auto s = bind(static_cast<int>(i + 1), values[i]); !s) return s;
    return {};
}

Result<bool> SqliteStatement::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    // Reset either way, so the read snapshot ends with the run.
    sqlite3_reset(m_statement);
    if (rc == SQLITE_DONE) return false;
    // Resetting after a failed step reports the same failure again, so the connection's message
    // still fits rc here.
    return error(rc, "The database could not be read");
}

void SqliteStatement::reset() { sqlite3_reset(m_statement); }

int SqliteStatement::columnCount() const { return sqlite3_column_count(m_statement); }

std::string SqliteStatement::columnName(int column) const {
    const char* name = sqlite3_column_name(m_statement, column);
    return name ? name : "";
}

std::optional<int> SqliteStatement::columnIndex(std::string_view name) const {
    // The match is case-sensitive, and when two columns share a name the first one wins.
    for (int i = 0, n = columnCount(); i < n; ++i)
        if (columnName(i) == name) return i;
    return std::nullopt;
}

SqliteColumnType SqliteStatement::columnType(int column) const {
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER: return SqliteColumnType::integer;
    case SQLITE_FLOAT: return SqliteColumnType::real;
    case SQLITE_TEXT: return SqliteColumnType::text;
    case SQLITE_BLOB: return SqliteColumnType::blob;
    default: return SqliteColumnType::null;
    }
}

std::int64_t SqliteStatement::int64(int column) const { return sqlite3_column_int64(m_statement, column); }
double SqliteStatement::real(int column) const { return sqlite3_column_double(m_statement, column); }

std::string SqliteStatement::text(int column) const {
    const auto* p = sqlite3_column_text(m_statement, column);
    // Asked after the text call, which may convert the value to UTF-8 and so change its length.
    // Using the length also keeps NUL bytes inside the text.
    const int n = sqlite3_column_bytes(m_statement, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

Bytes SqliteStatement::blob(int column) const {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, column));
    const int n = sqlite3_column_bytes(m_statement, column);
    // A zero-length blob also comes back as a null pointer, so it reads the same as NULL here;
    // value() tells them apart by type.
    return p ? Bytes(p, p + n) : Bytes();
}

SqliteValue SqliteStatement::value(int column) const {
    // The type is read before the value, since SQLite leaves it undefined once a read has
    // converted the column.
    switch (columnType(column)) {
    case SqliteColumnType::integer: return int64(column);
    case SqliteColumnType::real: return real(column);
    case SqliteColumnType::text: return text(column);
    case SqliteColumnType::blob: return blob(column);
    case SqliteColumnType::null: break;
    }
    return nullptr;
}

Result<SqliteDatabase> SqliteDatabase::openReadOnly(const std::filesystem::path& file, double busyTimeoutSeconds) {
    auto connection = std::make_shared<SqliteStatement::Connection>();
    const int rc = sqlite3_open_v2(fileUri(std::filesystem::absolute(file)).c_str(), &connection->db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // A failed open usually still yields a handle, which supplies the message and is closed when
    // connection goes out of scope.
    if (rc != SQLITE_OK) return sqliteError(connection->db, rc, "The database " + file.string() + " could not be opened");
    sqlite3_extended_result_codes(connection->db, 1);
    // Negative, infinite and NaN timeouts all become 0, which means no waiting at all; the default
    // 1.0 becomes 1000 ms.
    const double ms = std::isfinite(busyTimeoutSeconds) ? std::max(0.0, busyTimeoutSeconds) * 1000 : 0;
    // The cap of one hour keeps the conversion to int in range: 7200 seconds gives 7200000 ms and
    // is cut to 3600000.
    sqlite3_busy_timeout(connection->db, static_cast<int>(std::min(ms, 3600e3)));
    return SqliteDatabase(file, std::move(connection));
}

Result<SqliteStatement> SqliteDatabase::prepare(SqlLiteral sql) const {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_connection->db, sql.text(), -1, &statement, &tail);
    if (rc != SQLITE_OK) return sqliteError(m_connection->db, rc, "The query could not be prepared");
    // Wrapped at once, so each return below finalizes the statement. It is null when the text
    // holds only spaces or comments.
    SqliteStatement prepared(m_connection, statement);
    if (!statement) return Error(kSqliteErrorDomain, SQLITE_MISUSE, "The query is empty.");
    // One statement per call: a second one would silently never run.
    sqlite3_stmt* second = nullptr;
    // A tail of only spaces or comments compiles to no statement and is accepted. A tail that
    // compiles to one, or fails to compile, is refused below.
    if (tail && *tail && sqlite3_prepare_v2(m_connection->db, tail, -1, &second, nullptr) == SQLITE_OK && !second)
        return prepared;
    sqlite3_finalize(second);
    if (tail && *tail) return Error(kSqliteErrorDomain, SQLITE_MISUSE, "The query holds more than one statement.");
    return prepared;
}

Result<std::vector<std::vector<SqliteValue>>> SqliteDatabase::fetchAll(SqlLiteral sql,
                                                                       const std::vector<SqliteValue>& parameters) const {
    auto statement = prepare(sql);
    if (!statement) return statement.error();
    if (auto bound = statement->bindAll(parameters); !bound) return bound.error();
    std::vector<std::vector<SqliteValue>> rows;
    for (;;) {
        auto more = statement->step();
        // Rows gathered so far are dropped, so a caller gets the full result or an error, never a
        // part.
        if (!more) return more.error();
        if (!*more) return rows;
        auto& row = rows.emplace_back();
        for (int c = 0, n = statement->columnCount(); c < n; ++c) row.push_back(statement->value(c));
    }
}

}
