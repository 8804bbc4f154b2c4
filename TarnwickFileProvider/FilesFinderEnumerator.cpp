/*
 * Answers listing and change requests from a catalog snapshot read anew for each one, with the
 * asynchronous methods queueing listPage, listChanges and currentAnchor on the executor. A page
 * token works only against the catalog revision it was made from, while a sync anchor may lag
 * behind and selects the newer records and tombstones. Token data that is too long or does not
 * decode is answered as expired, just like a stale token.
 */
#include "TarnwickFileProvider/FilesFinderEnumerator.hpp"

#include <algorithm>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/Text.hpp"
#include "TarnwickFileProvider/FilesFinderProviderItem.hpp"

namespace tarnwick {

namespace {

template <class Token> Result<Bytes> encodeFinderToken(const Token& token) {
    auto text = encodeJson(token);
    if (!text) return text.error();
    return bytesOf(*text);
}

template <class Token> std::optional<Token> decodeFinderToken(const Bytes& data) {
    if (data.size() > FilesFinderEnumerator::tokenByteLimit) return std::nullopt;
    auto decoded = decodeJson<Token>(data);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

}

FilesFinderEnumerator::~FilesFinderEnumerator() {
    // The queued bodies read this object: none may outlive it.
    executor->invalidate();
    // The wait is skipped when the destructor itself runs on the executor, since a body waiting
    // for its own queue to empty would never finish.
    if (!executor->isCurrent()) executor->drain();
}

// Other container names are matched against record ids, so such an enumerator shows only the
// record it was made for, or nothing once that record is gone.
bool FilesFinderEnumerator::showsEveryRecord() const {
    return container == platform::fileProviderRootContainer || container == platform::fileProviderWorkingSetContainer;
}

std::vector<FilesFinderRecord> FilesFinderEnumerator::visibleRecords(const FilesReferenceSnapshot& snapshot) const {
    if (showsEveryRecord()) return snapshot.finderRecords;
    std::vector<FilesFinderRecord> shown;
    for (const auto& record : snapshot.finderRecords)
        if (record.id == container) shown.push_back(record);
    return shown;
}

// Date order puts the higher revision first, then falls back to the name and the id. The id
// tie-break matters because page offsets index a list that is sorted again on each call, and
// std::sort promises no order for records that compare equal.
bool FilesFinderEnumerator::precedes(const FilesFinderRecord& a, const FilesFinderRecord& b, bool byName) {
    if (!byName && a.revision != b.revision) return a.revision > b.revision;
    const int names = text::localizedStandardCompare(a.displayName, b.displayName);
    if (names != 0) return names < 0;
    return a.id < b.id;
}

Result<platform::FileProviderPage> FilesFinderEnumerator::listPage(const Bytes& page) const {
    const auto snapshot = store->readSnapshot();
    if (!snapshot) return snapshot.error();
    bool byName = true;
    std::int64_t offset = 0;
    if (page == platform::fileProviderInitialPageSortedByName()) {
        byName = true;
    } else if (page == platform::fileProviderInitialPageSortedByDate()) {
        byName = false;
    } else {
        const auto token = decodeFinderToken<FilesFinderPageToken>(page);
        // The offset has a meaning only for the same container and catalog state, so a mismatch
        // expires the page instead of skipping or repeating rows.
        if (!token || token->generation != snapshot->generation || token->revision != snapshot->revision ||
            token->container != container || token->offset < 0)
            return expiredPageError();
        byName = token->byName;
        offset = token->offset;
    }
    auto records = visibleRecords(*snapshot);
    std::sort(records.begin(), records.end(),
              [byName](const FilesFinderRecord& a, const FilesFinderRecord& b) { return precedes(a, b, byName); });
    // An offset equal to the record count passes and gives an empty page; only one beyond it is
    // refused.
    if (std::uint64_t(offset) > records.size()) return expiredPageError();
    platform::FileProviderPage out;
    const std::size_t start = std::size_t(offset);
    const std::size_t end = std::min(records.size(), start + pageSize);
    for (std::size_t i = start; i < end; ++i)
        out.items.push_back(FilesFinderProviderItem::ofRecord(records[i], snapshot->generation));
    // With 250 records and a page size of 100 the pages start at 0, 100 and 200, and the last has
    // no token because 300 is not below 250. Exactly 200 records end with the second page, without
    // an empty third.
    if (start + pageSize < records.size()) {
        auto next = encodeFinderToken(FilesFinderPageToken { snapshot->generation, snapshot->revision, container,
                                                             std::int64_t(start + pageSize), byName });
        if (!next) return next.error();
        out.nextPage = std::move(*next);
    }
    return out;
}

Result<platform::FileProviderChanges> FilesFinderEnumerator::listChanges(const Bytes& anchor) const {
    const auto snapshot = store->readSnapshot();
    if (!snapshot) return snapshot.error();
    const auto token = decodeFinderToken<FilesFinderSyncToken>(anchor);
    // Unlike in a page token, an older revision is accepted here; one ahead of the snapshot
    // expires.
    if (!token || token->generation != snapshot->generation || token->revision > snapshot->revision)
        return expiredPageError();
    std::vector<FilesFinderRecord> updated;
    for (const auto& record : visibleRecords(*snapshot))
        if (record.revision > token->revision) updated.push_back(record);
    std::vector<FilesFinderTombstone> deleted;
    for (const auto& tombstone : snapshot->tombstones)
        if (tombstone.revision > token->revision && (showsEveryRecord() || tombstone.id == container))
            deleted.push_back(tombstone);
    std::vector<std::uint64_t> revisions;
    for (const auto& r : updated) revisions.push_back(r.revision);
    for (const auto& t : deleted) revisions.push_back(t.revision);
    std::sort(revisions.begin(), revisions.end());
    // Limits a batch to about 100 changes without splitting a revision. If revisions 1 to 250 each
    // hold one change since anchor 0, the cut-off is the hundredth, 100, and later calls end at
    // 200 and 250. Changes sharing the cut-off revision go out together, even past 100, because
    // the next call takes only revisions above the anchor and would miss the rest.
    const std::uint64_t cutOff = revisions.size() > 100 ? revisions[99] : snapshot->revision;
    const bool moreComing = !revisions.empty() && revisions.back() > cutOff;
    const std::uint64_t newRevision = moreComing ? cutOff : snapshot->revision;
    platform::FileProviderChanges changes;
    for (const auto& r : updated)
        if (r.revision <= newRevision) changes.updatedItems.push_back(FilesFinderProviderItem::ofRecord(r, snapshot->generation));
    for (const auto& t : deleted)
        if (t.revision <= newRevision) changes.deletedIdentifiers.push_back(t.id);
    auto next = encodeFinderToken(FilesFinderSyncToken { snapshot->generation, newRevision });
    if (!next) return next.error();
    changes.anchor = std::move(*next);
    changes.moreComing = moreComing;
    return changes;
}

Result<Bytes> FilesFinderEnumerator::currentAnchor() const {
    const auto snapshot = store->readSnapshot();
    if (!snapshot) return snapshot.error();
    return encodeFinderToken(FilesFinderSyncToken { snapshot->generation, snapshot->revision });
}

std::shared_ptr<platform::FileProviderProgress> FilesFinderEnumerator::enumerateItems(
    Bytes page, std::function<void(Result<platform::FileProviderPage>)> done) {
    return executor->submit<platform::FileProviderPage>(
        [this, page = std::move(page)](platform::FileProviderProgress&) { return listPage(page); },
        [done = std::move(done)](Result<platform::FileProviderPage> result) {
            if (!result) done(finderProviderError(result.error()));
            else done(std::move(result));
        });
}

std::shared_ptr<platform::FileProviderProgress> FilesFinderEnumerator::enumerateChanges(
    Bytes anchor, std::function<void(Result<platform::FileProviderChanges>)> done) {
    return executor->submit<platform::FileProviderChanges>(
        [this, anchor = std::move(anchor)](platform::FileProviderProgress&) { return listChanges(anchor); },
        [done = std::move(done)](Result<platform::FileProviderChanges> result) {
            if (!result) done(finderProviderError(result.error()));
            else done(std::move(result));
        });
}

std::shared_ptr<platform::FileProviderProgress> FilesFinderEnumerator::currentSyncAnchor(
    std::function<void(std::optional<Bytes>)> done) {
    return executor->submit<Bytes>([this](platform::FileProviderProgress&) { return currentAnchor(); },
                                   [done = std::move(done)](Result<Bytes> result) {
                                       // The callback has no place for an error, so a failed
                                       // snapshot read becomes a missing anchor.
                                       if (!result) done(std::nullopt);
                                       else done(std::move(*result));
                                   });
}

}
