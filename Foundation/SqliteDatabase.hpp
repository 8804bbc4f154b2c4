#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tarnwick {

inline constexpr const char* kSqliteErrorDomain = "tarnwick.sqlite";

// SQL written in the code. Values from outside reach a query only as bound parameters, never as text,
// so a statement can only be made from a literal.
// The text is read while compiling, so a buffer filled at run time (even a static one) does not compile.
class SqlLiteral {
public:
    template <std::size_t N> consteval SqlLiteral(const char (&s)[N]) : m_text(s) {
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (s[i] == '\0') throw "SQL text with a NUL inside";  // the rest would be dropped unseen
        if (s[N - 1] != '\0') throw "SQL text that does not end";
    }
    constexpr const char* text() const { return m_text; }

private:
    const char* const m_text;
};

enum class SqliteColumnType { integer, real, text, blob, null };

using SqliteValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, Bytes>;

class SqliteDatabase;

// A prepared statement. A statement that has stepped but not reached its end holds a read snapshot:
// read to the end or reset() soon, so the writer's log can be checkpointed.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& o) noexcept;
    SqliteStatement& operator=(SqliteStatement&& o) noexcept;
    ~SqliteStatement();

    // Parameters count from 1, as in the SQL ("?1", or "?" in order).
    Status bind(int index, const SqliteValue& value);
    Status bind(int index, std::int64_t value) { return bind(index, SqliteValue(value)); }
    Status bind(int index, int value) { return bind(index, SqliteValue(std::int64_t(value))); }
    Status bind(int index, double value) { return bind(index, SqliteValue(value)); }
    Status bind(int index, std::string_view value) { return bind(index, SqliteValue(std::string(value))); }
    Status bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    // ":name", "@name" or "$name" as written in the SQL.
    Status bind(std::string_view name, const SqliteValue& value);
    Status bindAll(const std::vector<SqliteValue>& values);

    // True with a row to read, false at the end (the statement is then reset and may run again).
    Result<bool> step();
    // Ends the current run; bindings stay.
    void reset();

    int columnCount() const;
    std::string columnName(int column) const;
    std::optional<int> columnIndex(std::string_view name) const;
    SqliteColumnType columnType(int column) const;
    bool isNull(int column) const { return columnType(column) == SqliteColumnType::null; }
    // These read any column with SQLite's conversions (NULL gives 0, "" or no bytes).
    std::int64_t int64(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    Bytes blob(int column) const;
    // The column as stored.
    SqliteValue value(int column) const;

private:
    friend class SqliteDatabase;
    struct Connection;
    SqliteStatement(std::shared_ptr<Connection> connection, sqlite3_stmt* statement)
        : m_connection(std::move(connection)), m_statement(statement) {}
    Error error(int code, std::string_view what) const;

    std::shared_ptr<Connection> m_connection;
    sqlite3_stmt* m_statement { nullptr };
};

// A read-only connection to a database that another process writes. It takes no lock that outlasts a
// read, creates nothing, and waits up to the busy timeout while the writer holds its lock.
class SqliteDatabase {
public:
    static Result<SqliteDatabase> openReadOnly(const std::filesystem::path& file, double busyTimeoutSeconds = 1.0);

    Result<SqliteStatement> prepare(SqlLiteral sql) const;
    // Runs the statement with its parameters and returns every row.
    Result<std::vector<std::vector<SqliteValue>>> fetchAll(SqlLiteral sql, const std::vector<SqliteValue>& parameters = {}) const;

    const std::filesystem::path& path() const { return m_path; }

private:
    SqliteDatabase(std::filesystem::path path, std::shared_ptr<SqliteStatement::Connection> c)
        : m_path(std::move(path)), m_connection(std::move(c)) {}
    std::filesystem::path m_path;
    std::shared_ptr<SqliteStatement::Connection> m_connection;
};

}
