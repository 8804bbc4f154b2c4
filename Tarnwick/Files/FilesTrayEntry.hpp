#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

// Which item on disk an entry means, independently of its path.
struct FilesIdentity {
    // Marks the file system keeps for an item; none of them take part in identity.
    struct Continuity {
        std::optional<std::uint32_t> documentID;
        std::optional<std::int64_t> addedSeconds;
        std::optional<std::int64_t> addedNanoseconds;
        bool operator==(const Continuity&) const = default;
    };

    std::uint64_t device { 0 };
    std::uint64_t inode { 0 };
    std::int64_t birthSeconds { 0 };
    std::int64_t birthNanoseconds { 0 };
    std::optional<std::string> volumeUUID;
    std::optional<Continuity> continuity;

    // One volume (by UUID when there is one, else by device), one inode, one birth time.
    bool isSameItem(const FilesIdentity& other) const;
    bool operator==(const FilesIdentity& other) const { return isSameItem(other); }
    // "uuid:<volume UUID>" or "device:<decimal device>", the volume half of the hash.
    std::string volumeKey() const;
    std::size_t hash() const;
};

enum class FilesEntryKind { file, folder, package, symbolicLink };
std::string_view toRaw(FilesEntryKind kind);
std::optional<FilesEntryKind> filesEntryKindFromRaw(std::string_view text);

// The order of the cases is stored and ranked on (the first two are usable).
enum class FilesAvailability { available, cloudOnly, missing, unavailable, needsAccess, changed };
std::string_view toRaw(FilesAvailability availability);
std::optional<FilesAvailability> filesAvailabilityFromRaw(std::string_view text);

// One item pinned to the tray or listed from a browsed folder.
struct FilesTrayEntry {
    Uuid id;
    std::filesystem::path url;
    std::string name;
    std::string parentName;
    FilesEntryKind kind { FilesEntryKind::file };
    std::optional<std::int64_t> byteCount;
    std::optional<Date> modifiedAt;
    FilesAvailability availability { FilesAvailability::available };
    std::optional<std::string> availabilityDetail;
    Bytes bookmarkData;
    FilesIdentity identity;

    bool operator==(const FilesTrayEntry&) const = default;
    std::size_t hash() const;
    // A file whose extension names an image or a PDF document.
    bool isImageOrPDF() const;
};

class JsonReader;

void fromJson(const JsonReader& r, FilesIdentity::Continuity& c);
void fromJson(const JsonReader& r, FilesIdentity& identity);
void fromJson(const JsonReader& r, FilesTrayEntry& entry);
void to_json(nlohmann::json& j, const FilesIdentity::Continuity& c);
void from_json(const nlohmann::json& j, FilesIdentity::Continuity& c);
void to_json(nlohmann::json& j, const FilesIdentity& identity);
void from_json(const nlohmann::json& j, FilesIdentity& identity);
void to_json(nlohmann::json& j, const FilesTrayEntry& entry);
void from_json(const nlohmann::json& j, FilesTrayEntry& entry);

}

template <> struct std::hash<tarnwick::FilesIdentity> {
    std::size_t operator()(const tarnwick::FilesIdentity& i) const noexcept { return i.hash(); }
};
template <> struct std::hash<tarnwick::FilesTrayEntry> {
    std::size_t operator()(const tarnwick::FilesTrayEntry& e) const noexcept { return e.hash(); }
};
