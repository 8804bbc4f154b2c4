/*
 * Builds test input for two kinds of notification store: an SQLite database filled row by row, and
 * property lists laid out as keyed archives. The database builder opens its connection and creates
 * both tables in its constructor, and takes rows until it is closed. On the archive side, fixtures
 * become ArchivedValue trees, KeyedArchiveWriter flattens a tree into one object table whose
 * entries refer to each other by index, and writeArchiveFile puts the bytes on disk. Catalog and
 * per-folder archives share one root.
 */
#include "Tests/Support/NotificationFixtures.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

namespace tarnwick::test {

// The path must not already hold these tables: SQLite opens an existing database as it is, and
// CREATE TABLE then fails and throws.
NotificationDatabaseBuilder::NotificationDatabaseBuilder(const std::filesystem::path& file, bool withPresented)
    : m_path(file), m_withPresented(withPresented) {
    if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK) throw std::runtime_error("cannot create " + file.string());
    execute("CREATE TABLE app (app_id INTEGER PRIMARY KEY, identifier TEXT)");
    // The columns chosen here have to agree with the INSERT that addRecord picks from the same
    // flag.
    execute(withPresented
                ? "CREATE TABLE record (rec_id INTEGER PRIMARY KEY, app_id INTEGER, data BLOB, delivered_date REAL, presented INTEGER)"
                : "CREATE TABLE record (rec_id INTEGER PRIMARY KEY, app_id INTEGER, data BLOB, delivered_date REAL)");
}

NotificationDatabaseBuilder::~NotificationDatabaseBuilder() { close(); }

void NotificationDatabaseBuilder::close() {
    // Clearing the pointer afterwards makes a second call do nothing, so a test can close early
    // and the destructor still runs.
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
}

void NotificationDatabaseBuilder::execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied first, because the message is SQLite's memory and is gone after sqlite3_free.
        const std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + text);
    }
}

// Identifiers count up from 1, and a failed insert still uses one up. A row added through execute
// with the same app_id makes the insert break the primary key and throw.
std::int64_t NotificationDatabaseBuilder::addApp(const std::optional<std::string>& identifier) {
    const std::int64_t id = m_nextApp++;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(m_db, "INSERT INTO app (app_id, identifier) VALUES (?, ?)", -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, id);
    if (identifier) sqlite3_bind_text(s, 2, identifier->c_str(), int(identifier->size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(s, 2);
    const int rc = sqlite3_step(s);
    // Finalized before the result is checked, so a failed insert leaves no open statement to keep
    // sqlite3_close from closing the connection.
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw std::runtime_error("cannot add an app");
    return id;
}

// A repeated rowID throws, because rec_id is the primary key. No foreign key ties appID to the app
// table, so a record may name an application that has no row.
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

namespace tarnwick::test {

// Index 0 is taken by "$null", so a reference to 0 means no object and the first object added gets
// 1.
KeyedArchiveWriter::KeyedArchiveWriter() { m_objects.push_back(PlistValue("$null")); }

// The identifier is the object's position, so removing or reordering entries through objects()
// breaks references already handed out.
PlistUid KeyedArchiveWriter::add(PlistValue object) {
    m_objects.push_back(std::move(object));
    return PlistUid { m_objects.size() - 1 };
}

// One description per class name and writer: two dates, for example, refer to the same NSDate
// entry.
PlistUid KeyedArchiveWriter::classOf(const std::string& name) {
    if (const auto it = m_classes.find(name); it != m_classes.end()) return it->second;
    const PlistUid uid = add(PlistValue::Dictionary { { "$classname", name },
                                                      { "$classes", PlistValue::Array { name, "NSObject" } } });
    m_classes.emplace(name, uid);
    return uid;
}

PlistUid KeyedArchiveWriter::instance(const std::string& className, PlistValue::Dictionary fields) {
    const PlistUid cls = classOf(className);
    // Replaces a "$class" the caller may have put among the fields.
    fields["$class"] = cls;
    return add(std::move(fields));
}

// Children are added before the object that refers to them. In a new writer, an array holding just
// "a" gives "a" index 1, the NSArray class 2 and the array itself 3, which is the identifier
// returned.
PlistUid KeyedArchiveWriter::encode(const ArchivedValue& value) {
    using K = ArchivedValue::Kind;
    switch (value.kind()) {
    case K::placeholder: return instance(value.placeholder()->className);
    case K::boolean: return add(*value.boolean());
    case K::integer: return add(*value.integer());
    case K::real: return add(*value.real());
    case K::string: return add(*value.string());
    case K::data: return instance("NSData", { { "NS.data", *value.data() } });
    case K::date: return instance("NSDate", { { "NS.time", value.date()->timeIntervalSinceReferenceDate() } });
    case K::array: {
        PlistValue::Array references;
        for (const auto& element : *value.array()) references.push_back(encode(element));
        return instance("NSArray", { { "NS.objects", references } });
    }
    case K::dictionary: {
        PlistValue::Array keys, values;
        for (const auto& [key, member] : *value.dictionary()) {
            // Keys and values are parallel lists, so both must grow in the same pass. Equal keys
            // or strings elsewhere get entries of their own.
            keys.push_back(add(key));
            values.push_back(encode(member));
        }
        return instance("NSMutableDictionary", { { "NS.keys", keys }, { "NS.objects", values } });
    }
    }
    return PlistUid { 0 };
}

Bytes KeyedArchiveWriter::finish(std::optional<PlistUid> root, PropertyListFormat format) const {
    PlistValue::Dictionary top;
    // Without a root "$top" stays empty, which gives a well-formed property list that names no
    // object to decode.
    if (root) top["root"] = *root;
    const PlistValue archive = PlistValue::Dictionary {
        { "$archiver", "NSKeyedArchiver" }, { "$version", 100000 }, { "$top", top }, { "$objects", m_objects } };
    auto bytes = PropertyList::write(archive, format);
    if (!bytes) throw std::runtime_error("keyed archive fixture: " + bytes.error().message);
    return *bytes;
}

Bytes KeyedArchiveWriter::archive(const ArchivedValue& root) {
    KeyedArchiveWriter writer;
    const PlistUid uid = writer.encode(root);
    return writer.finish(uid);
}

ArchivedValue ArchivedNotificationFixture::toValue() const {
    // The extra entries go in first, so a named field that is set replaces one with the same key.
    // An empty text or unset optional writes nothing and leaves the extra entry standing.
    ArchivedValue::Dictionary d = extra;
    if (createdSinceReferenceDate)
        d.insert_or_assign("AppNotificationCreationDate", Date::fromTimeIntervalSinceReferenceDate(*createdSinceReferenceDate));
    const auto text = [&](const char* key, const std::string& value) {
        if (!value.empty()) d.insert_or_assign(key, value);
    };
    text("AppNotificationIdentifier", identifier);
    text("AppNotificationTitle", title);
    text("AppNotificationSubtitle", subtitle);
    text("AppNotificationMessage", message);
    if (shouldPresentAlert) d.insert_or_assign("ShouldPresentAlert", *shouldPresentAlert);
    if (revision) d.insert_or_assign("RevisionNumber", PlistInteger { *revision });
    return d;
}

void writeArchiveFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // Written beside and renamed, as the system replaces its archives.
    const auto temporary = path.string() + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + temporary);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closed before the rename, so the buffered bytes are flushed by the time the file takes its
    // final name.
    std::fclose(file);
    std::filesystem::rename(temporary, path);
    // A fresh modification time for every write: the file clock's ticks are coarser than a test's writes.
    static long writes = 0;
    // Braced initialisers run left to right, so access and modification time get the same second.
    // The first write in the process gets 1'700'000'001 and the second 1'700'000'002, whatever
    // their paths.
    const timespec times[2] = { { 1'700'000'000 + ++writes, 0 }, { 1'700'000'000 + writes, 0 } };
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void writeNotificationCatalog(const std::filesystem::path& root, const std::map<std::string, std::string>& catalog) {
    ArchivedValue::Dictionary d;
    for (const auto& [bundle, folder] : catalog) d.emplace(bundle, folder);
    writeArchiveFile(root / "Library.plist", KeyedArchiveWriter::archive(d));
}

void writeDeliveredNotifications(const std::filesystem::path& root, const std::string& folder,
                                 const std::vector<ArchivedNotificationFixture>& notifications) {
    ArchivedValue::Array entries;
    for (const auto& n : notifications) entries.push_back(n.toValue());
    writeArchiveFile(root / folder / "DeliveredNotifications.plist", KeyedArchiveWriter::archive(entries));
}

}
