#include "Tarnwick/Files/FilesTrayEntry.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

#include "Tarnwick/Files/FilesJson.hpp"

namespace tarnwick {

using nlohmann::json;
using namespace filesjson;

namespace {

void combine(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

constexpr std::array<std::pair<FilesEntryKind, std::string_view>, 4> kindTexts { {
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

// The data types this platform's type registry knows as images or PDF documents, by extension.
constexpr std::array<std::string_view, 24> imageExtensions { "png", "jpg", "jpeg", "jpe", "gif", "bmp", "tif", "tiff",
    "heic", "heif", "webp", "ico", "icns", "svg", "psd", "tga", "exr", "hdr", "jp2", "avif", "dng", "cr2", "nef", "raw" };

}

bool FilesIdentity::isSameItem(const FilesIdentity& o) const {
    if (volumeUUID) {
        if (!o.volumeUUID || *volumeUUID != *o.volumeUUID) return false;
    } else if (o.volumeUUID || device != o.device) {
        return false;
    }
    return inode == o.inode && birthSeconds == o.birthSeconds && birthNanoseconds == o.birthNanoseconds;
}

std::string FilesIdentity::volumeKey() const {
    return volumeUUID ? "uuid:" + *volumeUUID : "device:" + std::to_string(device);
}

std::size_t FilesIdentity::hash() const {
    std::size_t seed = std::hash<std::string>()(volumeKey());
    combine(seed, std::hash<std::uint64_t>()(inode));
    combine(seed, std::hash<std::int64_t>()(birthSeconds));
    combine(seed, std::hash<std::int64_t>()(birthNanoseconds));
    return seed;
}

std::string_view toRaw(FilesEntryKind kind) {
    for (const auto& [k, t] : kindTexts) if (k == kind) return t;
    return {};
}

std::optional<FilesEntryKind> filesEntryKindFromRaw(std::string_view text) {
    for (const auto& [k, t] : kindTexts) if (t == text) return k;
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
    combine(seed, byteCount ? std::hash<std::int64_t>()(*byteCount) : 1);
    combine(seed, modifiedAt ? std::hash<double>()(modifiedAt->secondsSince1970) : 2);
    combine(seed, std::size_t(availability));
    combine(seed, availabilityDetail ? std::hash<std::string>()(*availabilityDetail) : 3);
    combine(seed, std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bookmarkData.data()),
                                                                 bookmarkData.size())));
    combine(seed, identity.hash());
    return seed;
}

bool FilesTrayEntry::isImageOrPDF() const {
    if (kind != FilesEntryKind::file) return false;
    std::string ext = url.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "pdf") return true;
    return std::find(imageExtensions.begin(), imageExtensions.end(), ext) != imageExtensions.end();
}

void to_json(json& j, const FilesIdentity::Continuity& c) {
    j = json::object();
    putOptional(j, "documentID", c.documentID);
    putOptional(j, "addedSeconds", c.addedSeconds);
    putOptional(j, "addedNanoseconds", c.addedNanoseconds);
}

void from_json(const json& j, FilesIdentity::Continuity& c) {
    if (!j.is_object()) throw DecodingError(DecodingError::Kind::dataCorrupted, "continuity: not an object");
    c.documentID = optionalValue<std::uint32_t>(j, "documentID", [](const json& v, const char* k) {
        const auto u = asUInt64(v, k);
        if (u > UINT32_MAX) throw DecodingError(DecodingError::Kind::dataCorrupted, "documentID out of range");
        return std::uint32_t(u);
    });
    c.addedSeconds = optionalValue<std::int64_t>(j, "addedSeconds", asInt64);
    c.addedNanoseconds = optionalValue<std::int64_t>(j, "addedNanoseconds", asInt64);
}

void to_json(json& j, const FilesIdentity& i) {
    j = json::object();
    j["device"] = i.device;
    j["inode"] = i.inode;
    j["birthSeconds"] = i.birthSeconds;
    j["birthNanoseconds"] = i.birthNanoseconds;
    putOptional(j, "volumeUUID", i.volumeUUID);
    if (i.continuity) j["continuity"] = *i.continuity;
}

void from_json(const json& j, FilesIdentity& i) {
    i.device = asUInt64(required(j, "device"), "device");
    i.inode = asUInt64(required(j, "inode"), "inode");
    i.birthSeconds = asInt64(required(j, "birthSeconds"), "birthSeconds");
    i.birthNanoseconds = asInt64(required(j, "birthNanoseconds"), "birthNanoseconds");
    i.volumeUUID = optionalValue<std::string>(j, "volumeUUID", asString);
    i.continuity.reset();
    if (const auto* c = optional(j, "continuity")) i.continuity = c->get<FilesIdentity::Continuity>();
}

void to_json(json& j, const FilesTrayEntry& e) {
    j = json::object();
    j["id"] = e.id.uuidString();
    putURL(j, "url", e.url);
    j["name"] = e.name;
    j["parentName"] = e.parentName;
    j["kind"] = toRaw(e.kind);
    putOptional(j, "byteCount", e.byteCount);
    if (e.modifiedAt) putDate(j, "modifiedAt", *e.modifiedAt);
    j["availability"] = toRaw(e.availability);
    putOptional(j, "availabilityDetail", e.availabilityDetail);
    j["bookmarkData"] = base64::encode(e.bookmarkData);
    j["identity"] = e.identity;
}

void from_json(const json& j, FilesTrayEntry& e) {
    e.id = asUuid(required(j, "id"), "id");
    e.url = asURL(required(j, "url"), "url");
    e.name = asString(required(j, "name"), "name");
    e.parentName = asString(required(j, "parentName"), "parentName");
    const auto kind = filesEntryKindFromRaw(asString(required(j, "kind"), "kind"));
    if (!kind) throw DecodingError(DecodingError::Kind::dataCorrupted, "kind: unknown value");
    e.kind = *kind;
    e.byteCount = optionalValue<std::int64_t>(j, "byteCount", asInt64);
    e.modifiedAt = optionalValue<Date>(j, "modifiedAt", asDate);
    const auto availability = filesAvailabilityFromRaw(asString(required(j, "availability"), "availability"));
    if (!availability) throw DecodingError(DecodingError::Kind::dataCorrupted, "availability: unknown value");
    e.availability = *availability;
    e.availabilityDetail = optionalValue<std::string>(j, "availabilityDetail", asString);
    e.bookmarkData = asBytes(required(j, "bookmarkData"), "bookmarkData");
    e.identity = required(j, "identity").get<FilesIdentity>();
}

}
