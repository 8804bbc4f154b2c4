#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/KeyedArchive.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/PropertyList.hpp"

struct sqlite3;

namespace tarnwick::test {

// The notification daemon's database as its reader reads it: the tables `app` and `record`, with or without
// the `presented` column of newer schemas. Rows are written at once; the file stays open until `close`.
class NotificationDatabaseBuilder {
public:
    explicit NotificationDatabaseBuilder(const std::filesystem::path& file, bool withPresented = true);
    ~NotificationDatabaseBuilder();
    NotificationDatabaseBuilder(const NotificationDatabaseBuilder&) = delete;
    NotificationDatabaseBuilder& operator=(const NotificationDatabaseBuilder&) = delete;

    // An application row; no identifier writes NULL.
    std::int64_t addApp(const std::optional<std::string>& identifier);
    // A record; `deliveredDate` in seconds since 2001, none for NULL; `presented` is ignored without its column.
    void addRecord(std::int64_t rowID, std::int64_t appID, const std::optional<Bytes>& payload,
                   std::optional<double> deliveredDate, std::optional<int> presented = 1);
    void execute(const std::string& sql);
    void close();
    bool hasPresentedColumn() const { return m_withPresented; }
    const std::filesystem::path& path() const { return m_path; }

    // A payload: a top-level dictionary whose "req" holds `request`.
    static Bytes requestPayload(PlistValue::Dictionary request, PropertyListFormat format = PropertyListFormat::binary);

private:
    std::filesystem::path m_path;
    bool m_withPresented;
    sqlite3* m_db { nullptr };
    std::int64_t m_nextApp { 1 };
};

}


namespace tarnwick::test {

// A small keyed-archive encoder: plain values become the objects and classes an archiver writes, and tests
// that need a hostile archive edit the objects directly.
class KeyedArchiveWriter {
public:
    KeyedArchiveWriter();

    PlistUid add(PlistValue object);
    // An object of the named class with the given fields (references or values).
    PlistUid instance(const std::string& className, PlistValue::Dictionary fields = {});
    PlistUid encode(const ArchivedValue& value);
    PlistValue::Array& objects() { return m_objects; }

    Bytes finish(std::optional<PlistUid> root, PropertyListFormat format = PropertyListFormat::binary) const;
    static Bytes archive(const ArchivedValue& root);

private:
    PlistUid classOf(const std::string& name);
    PlistValue::Array m_objects;
    std::map<std::string, PlistUid> m_classes;
};

// One delivered notification as a mirrored phone's archive stores it.
struct ArchivedNotificationFixture {
    std::optional<double> createdSinceReferenceDate;
    std::string identifier;
    std::string title;
    std::string subtitle;
    std::string message;
    std::optional<bool> shouldPresentAlert;
    std::optional<std::int64_t> revision;
    ArchivedValue::Dictionary extra;
    ArchivedValue toValue() const;
};

// A mirrored phone's archive folder: the catalog and one archive per application, written as keyed archives.
void writeArchiveFile(const std::filesystem::path& path, const Bytes& bytes);
void writeNotificationCatalog(const std::filesystem::path& root, const std::map<std::string, std::string>& catalog);
void writeDeliveredNotifications(const std::filesystem::path& root, const std::string& folder,
                                 const std::vector<ArchivedNotificationFixture>& notifications);

}
