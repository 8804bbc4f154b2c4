#include "Tests/Support/NotificationFixtures.hpp"

#include <sqlite3.h>

#include <stdexcept>

namespace tarnwick::test {

NotificationDatabaseBuilder::NotificationDatabaseBuilder(const std::filesystem::path& file, bool withPresented)
    : m_path(file), m_withPresented(withPresented) {
    if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK) throw std::runtime_error("cannot create " + file.string());
    execute("CREATE TABLE app (app_id INTEGER PRIMARY KEY, identifier TEXT)");
    execute(withPresented
                ? "CREATE TABLE record (rec_id INTEGER PRIMARY KEY, app_id INTEGER, data BLOB, delivered_date REAL, presented INTEGER)"
                : "CREATE TABLE record (rec_id INTEGER PRIMARY KEY, app_id INTEGER, data BLOB, delivered_date REAL)");
}

NotificationDatabaseBuilder::~NotificationDatabaseBuilder() { close(); }

void NotificationDatabaseBuilder::close() {
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
}

void NotificationDatabaseBuilder::execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + text);
    }
}

std::int64_t NotificationDatabaseBuilder::addApp(const std::optional<std::string>& identifier) {
    const std::int64_t id = m_nextApp++;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(m_db, "INSERT INTO app (app_id, identifier) VALUES (?, ?)", -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, id);
    if (identifier) sqlite3_bind_text(s, 2, identifier->c_str(), int(identifier->size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(s, 2);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw std::runtime_error("cannot add an app");
    return id;
}

void NotificationDatabaseBuilder::addRecord(std::int64_t rowID, std::int64_t appID, const std::optional<Bytes>& payload,
                                            std::optional<double> deliveredDate, std::optional<int> presented) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(m_db,
                       m_withPresented
                           ? "INSERT INTO record (rec_id, app_id, data, delivered_date, presented) VALUES (?, ?, ?, ?, ?)"
                           : "INSERT INTO record (rec_id, app_id, data, delivered_date) VALUES (?, ?, ?, ?)",
                       -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, rowID);
    sqlite3_bind_int64(s, 2, appID);
    if (payload) sqlite3_bind_blob(s, 3, payload->data(), int(payload->size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(s, 3);
    if (deliveredDate) sqlite3_bind_double(s, 4, *deliveredDate);
    else sqlite3_bind_null(s, 4);
    if (m_withPresented) {
        if (presented) sqlite3_bind_int(s, 5, *presented);
        else sqlite3_bind_null(s, 5);
    }
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw std::runtime_error("cannot add a record");
}

Bytes NotificationDatabaseBuilder::requestPayload(PlistValue::Dictionary request, PropertyListFormat format) {
    PlistValue::Dictionary top { { "req", PlistValue(std::move(request)) } };
    return *PropertyList::write(PlistValue(std::move(top)), format);
}

}
