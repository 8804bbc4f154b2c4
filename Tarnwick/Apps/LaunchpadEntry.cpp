/*
 * Names launchpad entries and converts a whole layout to and from its saved JSON. The write and
 * read helpers mirror each other, so a change to the record on one side needs the same change on
 * the other. Only paths, folder ids and folder names are stored; display names are not.
 */
#include "Tarnwick/Apps/LaunchpadEntry.hpp"

#include "Foundation/FileURL.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"

namespace tarnwick {

std::string LaunchpadEntry::id() const {
    if (const auto* f = folder()) return "folder:" + f->id.uuidString();
    // app() is not null here, as the variant holds one of exactly two types.
    return "app:" + app()->id();
}

namespace {

void writeLaunchpadAppRecord(JsonWriter& w, const LaunchpadApp& app) {
    w.beginObject().member("url", fileURLString(app.url)).endObject();
}

LaunchpadApp readLaunchpadAppRecord(const JsonReader& r) {
    r.requireObject();
    const JsonReader url = r["url"];
    auto path = pathFromFileURL(url.string());
    // This call must not return, since the next line dereferences path.
    if (!path) url.fail(DecodingError::Kind::dataCorrupted, "Invalid URL string.");
    return LaunchpadApp { *path };
}

LaunchpadEntry readLaunchpadEntry(const JsonReader& r) {
    // The index follows the order of this list, so 0 means an application and 1 a folder.
    const auto [index, payload] = r.singleCase({ "app", "folder" });
    const JsonReader record = payload["_0"];
    if (index == 0) return readLaunchpadAppRecord(record);
    record.requireObject();
    LaunchpadFolder folder;
    folder.id = record.get<Uuid>("id");
    folder.name = record.get<std::string>("name");
    // Elements are read as application records, which rules out a folder within a folder.
    for (const auto& element : record["apps"].elements()) folder.apps.push_back(readLaunchpadAppRecord(element));
    return folder;
}

}

std::string encodeLaunchpadLayout(const std::vector<LaunchpadEntry>& entries) {
    JsonWriter w;
    w.beginArray();
    for (const auto& entry : entries) {
        if (const auto* folder = entry.folder()) {
            w.beginObject().key("folder").beginObject().key("_0").beginObject();
            w.member("id", folder->id).member("name", folder->name).key("apps").beginArray();
            for (const auto& app : folder->apps) writeLaunchpadAppRecord(w, app);
            // Closes, from the inside out, the apps array, the folder's record, the object holding
            // "_0" and the entry.
            w.endArray().endObject().endObject().endObject();
        } else {
            w.beginObject().key("app").beginObject().key("_0");
            writeLaunchpadAppRecord(w, *entry.app());
            w.endObject().endObject();
        }
    }
    w.endArray();
    return w.text();
}

// An empty array decodes to an empty layout, which differs from the nullopt of a failed read.
std::optional<std::vector<LaunchpadEntry>> decodeLaunchpadLayout(const Bytes& data) {
    auto decoded = decodeJsonWith<std::vector<LaunchpadEntry>>(data, [](const JsonReader& root) {
        std::vector<LaunchpadEntry> entries;
        for (const auto& element : root.elements()) entries.push_back(readLaunchpadEntry(element));
        return entries;
    });
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

}
