#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Foundation/Bytes.hpp"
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
