/*
 * Compares, hashes and serialises tray entries and the identities that tell which disk item they
 * mean. Equality of identities rests on volume, inode and birth time, and their hash is built from
 * the same parts. The JSON writers and readers mirror each other key by key, so a key changed on
 * one side must change on the other. Enum values pass through the two text tables in both
 * directions.
 */
#include "Tarnwick/Files/FilesTrayEntry.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

#include "Foundation/TypeIdentifier.hpp"
#include "Tarnwick/Files/FilesJson.hpp"

namespace tarnwick {

using nlohmann::json;
using namespace filesjson;

namespace {

// The shifted seed makes the result depend on order, so swapping the texts of name and parentName
// normally gives another hash.
void combine(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

// toRaw and filesEntryKindFromRaw both search this table, and its texts go into stored JSON:
// renaming one makes records that hold the old text unreadable, and a kind left out here would be
// written as empty text.
constexpr std::array<std::pair<FilesEntryKind, std::string_view>, 4> entryKindTexts { {
    { FilesEntryKind::file, "file" },
    { FilesEntryKind::folder, "folder" },
    { FilesEntryKind::package, "package" },
    { FilesEntryKind::symbolicLink, "symbolicLink" },
} };

constexpr std::array<std::pair<FilesAvailability, std::string_view>, 6> availabilityTexts { {
    { FilesAvailability::available, "available" },
    { FilesAvailability::cloudOnly, "cloudOnly" },
    { FilesAvailability::missing, "missing" },
    { FilesAvailability::unavailable, "unavailable" },
    { FilesAvailability::needsAccess, "needsAccess" },
    { FilesAvailability::changed, "changed" },
} };

}

// A UUID on only one side never matches, even with equal device numbers. With UUID A on both,
// devices 5 and 9 still count as one volume; without UUIDs they differ.
bool FilesIdentity::isSameItem(const FilesIdentity& o) const {
    if (volumeUUID) {
        if (!o.volumeUUID || *volumeUUID != *o.volumeUUID) return false;
    } else if (o.volumeUUID || device != o.device) {
        return false;
    }
    // File systems can give a deleted item's inode number to a new one, so the birth time has to
    // match as well.
    return inode == o.inode && birthSeconds == o.birthSeconds && birthNanoseconds == o.birthNanoseconds;
}

std::string FilesIdentity::volumeKey() const {
    return volumeUUID ? "uuid:" + *volumeUUID : "device:" + std::to_string(device);
}

// Leaves out continuity, and the device when there is a UUID, because isSameItem ignores them too;
// adding either would give equal identities different hashes.
std::size_t FilesIdentity::hash() const {
    std::size_t seed = std::hash<std::string>()(volumeKey());
    combine(seed, std::hash<std::uint64_t>()(inode));
    combine(seed, std::hash<std::int64_t>()(birthSeconds));
    combine(seed, std::hash<std::int64_t>()(birthNanoseconds));
    return seed;
}

std::string_view toRaw(FilesEntryKind kind) {
    for (const auto& [k, t] : entryKindTexts) if (k == kind) return t;
    return {};
}

std::optional<FilesEntryKind> filesEntryKindFromRaw(std::string_view text) {
    for (const auto& [k, t] : entryKindTexts) if (t == text) return k;
    return std::nullopt;
}

std::string_view toRaw(FilesAvailability availability) {
    for (const auto& [a, t] : availabilityTexts) if (a == availability) return t;
    return {};
}

std::optional<FilesAvailability> filesAvailabilityFromRaw(std::string_view text) {
    for (const auto& [a, t] : availabilityTexts) if (t == text) return a;
    return std::nullopt;
}

std::size_t FilesTrayEntry::hash() const {
    std::size_t seed = std::hash<Uuid>()(id);
    combine(seed, std::hash<std::string>()(url.string()));
    combine(seed, std::hash<std::string>()(name));
    combine(seed, std::hash<std::string>()(parentName));
    combine(seed, std::size_t(kind));
    // The constants 1, 2 and 3 are mixed in for absent optionals; a present value with the same
    // hash only causes a collision, which equality settles.
    combine(seed, byteCount ? std::hash<std::int64_t>()(*byteCount) : 1);
    combine(seed, modifiedAt ? std::hash<double>()(modifiedAt->secondsSince1970) : 2);
    combine(seed, std::size_t(availability));
    combine(seed, availabilityDetail ? std::hash<std::string>()(*availabilityDetail) : 3);
    combine(seed, std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bookmarkData.data()),
                                                                 bookmarkData.size())));
    combine(seed, identity.hash());
    return seed;
}

// The kind is tested first, so a folder, package or link named scan.pdf gives false.
bool FilesTrayEntry::isImageOrPDF() const {
    return kind == FilesEntryKind::file && isImageOrPdfFileName(url.filename());
}

void to_json(json& j, const FilesIdentity::Continuity& c) {
    j = json::object();
    putOptional(j, "documentID", c.documentID);
    putOptional(j, "addedSeconds", c.addedSeconds);
    putOptional(j, "addedNanoseconds", c.addedNanoseconds);
}

void fromJson(const JsonReader& r, FilesIdentity::Continuity& c) {
    r.requireObject();
    c.documentID = r.getIfPresent<std::uint32_t>("documentID");
    c.addedSeconds = r.getIfPresent<std::int64_t>("addedSeconds");
    c.addedNanoseconds = r.getIfPresent<std::int64_t>("addedNanoseconds");
}

// nlohmann::json finds to_json and from_json by argument-dependent lookup, so they must stay in
// the namespace of their type.
void from_json(const json& j, FilesIdentity::Continuity& c) { readRecord(j, c); }

void to_json(json& j, const FilesIdentity& i) {
    j = json::object();
    j["device"] = i.device;
    j["inode"] = i.inode;
    j["birthSeconds"] = i.birthSeconds;
    j["birthNanoseconds"] = i.birthNanoseconds;
    putOptionalText(j, "volumeUUID", i.volumeUUID);
    if (i.continuity) j["continuity"] = *i.continuity;
}

// Device, inode and birth time are required, as isSameItem compares them; volumeUUID and
// continuity may be missing.
void fromJson(const JsonReader& r, FilesIdentity& i) {
    r.requireObject();
    i.device = r.get<std::uint64_t>("device");
    i.inode = r.get<std::uint64_t>("inode");
    i.birthSeconds = r.get<std::int64_t>("birthSeconds");
    i.birthNanoseconds = r.get<std::int64_t>("birthNanoseconds");
    i.volumeUUID = getOptionalText(r, "volumeUUID");
    i.continuity = r.getIfPresent<FilesIdentity::Continuity>("continuity");
}

void from_json(const json& j, FilesIdentity& i) { readRecord(j, i); }

void to_json(json& j, const FilesTrayEntry& e) {
    j = json::object();
    j["id"] = e.id.uuidString();
    putURL(j, "url", e.url);
    putText(j, "name", e.name);
    putText(j, "parentName", e.parentName);
    // Kind and availability are written as table texts, so the JSON doesn't depend on the enums'
    // numeric values.
    j["kind"] = toRaw(e.kind);
    putOptional(j, "byteCount", e.byteCount);
    if (e.modifiedAt) putDate(j, "modifiedAt", *e.modifiedAt);
    j["availability"] = toRaw(e.availability);
    putOptionalText(j, "availabilityDetail", e.availabilityDetail);
    j["bookmarkData"] = base64::encode(e.bookmarkData);
    j["identity"] = e.identity;
}

void fromJson(const JsonReader& r, FilesTrayEntry& e) {
    r.requireObject();
    e.id = r.get<Uuid>("id");
    e.url = fileURL(r["url"]);
    e.name = getText(r, "name");
    e.parentName = getText(r, "parentName");
    e.kind = r["kind"].rawValue<FilesEntryKind>(filesEntryKindFromRaw, "FilesEntryKind");
    e.byteCount = r.getIfPresent<std::int64_t>("byteCount");
    e.modifiedAt = r.getIfPresent<Date>("modifiedAt");
    e.availability = r["availability"].rawValue<FilesAvailability>(filesAvailabilityFromRaw, "FilesAvailability");
    e.availabilityDetail = getOptionalText(r, "availabilityDetail");
    e.bookmarkData = r.get<Bytes>("bookmarkData");
    e.identity = r.get<FilesIdentity>("identity");
}

void from_json(const json& j, FilesTrayEntry& e) { readRecord(j, e); }

}
