/*
 * Turns saved tray documents and folders into checked lists of entries, and makes bookmarks for
 * alias files. The decoder and encoder use the same two fields, but version and ids are tested
 * only on the way in. A folder listing gathers and sorts all paths before it builds any entry, and
 * a cancellation or read error replaces the whole result, so no caller gets half a list. Failures
 * travel back as Result values.
 */
#include "Tarnwick/Files/FilesCatalog.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>
#include <unicode/coll.h>
#include <unicode/stringpiece.h>

#include "Foundation/FileSystem.hpp"
#include "Platform/Bookmarks.hpp"
#include "Platform/SecurityScopedAccess.hpp"
#include "Tarnwick/Files/FilesJson.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace filesjson;

namespace {

// Finder-like order: letter case and accents below the base letters, digit runs by numeric value.
class NameOrder {
public:
    // A collator that cannot be created is dropped, and ascending() then falls back to plain byte
    // order, so sorting still works.
    NameOrder() {
        UErrorCode status = U_ZERO_ERROR;
        m_collator.reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) m_collator.reset();
        if (m_collator) {
            // At secondary strength accents still count but case does not: "Read.txt" and
            // "read.txt" compare equal. Numeric collation puts "file2" before "file10".
            m_collator->setStrength(icu::Collator::SECONDARY);
            m_collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        }
    }
    bool ascending(const std::string& a, const std::string& b) const {
        if (!m_collator) return a < b;
        UErrorCode status = U_ZERO_ERROR;
        return m_collator->compareUTF8(icu::StringPiece(a), icu::StringPiece(b), status) == UCOL_LESS;
    }

private:
    std::unique_ptr<icu::Collator> m_collator;
};

}

Result<FilesCatalog> decodeCatalog(const fs::path& url) {
    const auto bytes = files::readFile(url, UINT64_MAX);
    if (!bytes) return bytes.error();
    auto decoded = decodeDocument<FilesCatalog>(*bytes, [](const JsonReader& root) {
        FilesCatalog catalog;
        requireRecordObject(root);
        catalog.version = root.get<std::int64_t>("version");
        for (const auto& e : root["entries"].elements()) catalog.entries.push_back(readRecord<FilesTrayEntry>(e));
        return catalog;
    });
    if (!decoded) return decoded.error();
    FilesCatalog catalog = std::move(*decoded);
    std::set<Uuid> ids;
    for (const auto& e : catalog.entries) ids.insert(e.id);
    // A repeated id shrinks the set: two entries sharing one id give a set of 1 against 2 entries,
    // and the document is refused. An empty tray passes, 0 against 0.
    if (catalog.version != 1 || ids.size() != catalog.entries.size())
        return FilesBackendError::message(filesCatalogFormatMessage);
    return catalog;
}

std::string encodeCatalog(const FilesCatalog& catalog) {
    json j = json::object();
    j["version"] = catalog.version;
    j["entries"] = catalog.entries;
    return j.dump();
}

std::size_t FilesFolderListing::Key::hash() const {
    return std::hash<std::string>()(url.string()) * 31 + identity.hash();
}

Error filesCancellationError() {
    return Error("Swift.CancellationError", 1, "The operation couldn’t be completed. (Swift.CancellationError error 1.)");
}

Result<FilesFolderListing> listFolderContents(const fs::path& folder, const std::function<bool()>& isCancelled) {
    auto cancelled = [&] { return isCancelled && isCancelled(); };
    if (cancelled()) return filesCancellationError();
    std::vector<fs::path> urls;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(".")) continue;
        urls.push_back(it->path());
    }
    // A failure to open the folder or to step through it ends the loop, so this one check covers
    // both and drops the paths gathered so far.
    if (ec) return Error::posix(ec.value());
    static const NameOrder order;
    // Stability matters because names differing only in case compare equal; they keep the order in
    // which the directory gave them.
    std::stable_sort(urls.begin(), urls.end(), [](const fs::path& a, const fs::path& b) {
        return order.ascending(a.filename().string(), b.filename().string());
    });
    FilesFolderListing listing;
    for (const auto& url : urls) {
        if (cancelled()) return filesCancellationError();
        // Each listing gives its entries new random ids, so ids cannot match items between two
        // listings. An item that yields no entry is only counted, and the listing goes on.
        if (auto entry = makeListingEntry(url, Uuid::random())) listing.entries.push_back(std::move(*entry));
        else ++listing.unreadableCount;
    }
    return listing;
}

Result<Bytes> makeAliasBookmark(const FilesTrayEntry& entry) {
    auto refreshed = resolveTrayEntry(entry);
    if (!refreshed) return refreshed.error();
    auto& access = *FilesPlatform::current().access;
    const bool started = access.startAccessing(refreshed->url);
    // Ends the access on every return path, but only if it was really started. Declared after
    // `refreshed`, it is destroyed first, so its reference to the URL stays valid.
    struct Stop {
        platform::SecurityScopedAccess& access;
        const fs::path& url;
        bool started;
        ~Stop() { if (started) access.stopAccessing(url); }
    } stop { access, refreshed->url, started };
    auto bookmark = FilesPlatform::current().bookmarks->create(refreshed->url,
                                                                platform::Bookmarks::Creation::suitableForBookmarkFile);
    if (!bookmark) return bookmark.error();
    // The identity is read after the bookmark is made, and compared with the recorded one, so an
    // item replaced in the meantime gives an error instead of a bookmark to something else.
    const auto identity = currentIdentity(refreshed->url);
    if (!identity) return identity.error();
    if (!identity->isSameItem(entry.identity)) return FilesBackendError::changed(refreshed->url);
    return bookmark;
}

std::optional<FilesIdentity> identityAtDatePrecision(const FilesIdentity& identity) {
    if (identity.birthNanoseconds < 0 || identity.birthNanoseconds > 999'999'999) return std::nullopt;
    const double t = double(identity.birthNanoseconds) / 1e9 + double(identity.birthSeconds - 978'307'200);
    // Floor, not truncation, keeps the fraction positive before 2001: 978307199 s and 250000000 ns
    // give t = -0.75, whole = -1, and so the same seconds and nanoseconds again. For present-day
    // dates a double steps by about 119 ns, so the last digits of the nanoseconds may change.
    const double whole = std::floor(t);
    const double seconds = whole + 978'307'200.0;
    // The upper bound is 2^63 itself and is excluded, since casting it to a signed 64-bit integer
    // would overflow.
    if (!(seconds >= -9223372036854775808.0 && seconds < 9223372036854775808.0)) return std::nullopt;
    const double nanoseconds = (t - whole) * 1e9;
    FilesIdentity out = identity;
    out.birthSeconds = std::int64_t(std::trunc(seconds));
    out.birthNanoseconds = std::int64_t(std::trunc(nanoseconds));
    return out;
}

}
