/*
 * Serves the host's item requests from catalog snapshots. New references go through the import
 * inbox to a running host, which replies under the same key, while modifications and deletions are
 * only checked and then refused or answered with the current item. The methods that take a
 * callback queue a body and map its error with finderProviderError. Creations have their own
 * executor, and a catalog that failed to open is remembered so that later requests return its
 * error.
 */
#include "TarnwickFileProvider/FilesFinderProvider.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "Foundation/DistributedNotificationCenter.hpp"
#include "Foundation/TypeIdentifier.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/LinuxBookmarks.hpp"
#include "Tarnwick/Files/FilesFingerprint.hpp"
#include "TarnwickFileProvider/FilesFinderEnumerator.hpp"
#include "TarnwickFileProvider/FilesFinderProviderItem.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using platform::FileProviderItem;
using platform::FileProviderProgress;

namespace {

constexpr const char* finderReferenceRequestedName = "Tarnwick.FinderReferenceRequested";

Date systemNowForProvider() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromTimeIntervalSince1970(std::chrono::duration<double>(since).count());
}

// A completion that hands the host only mapped errors.
template <class Value> std::function<void(Result<Value>)> finderMappedCompletion(std::function<void(Result<Value>)> done) {
    return [done = std::move(done)](Result<Value> result) {
        if (!result) done(finderProviderError(result.error()));
        else done(std::move(result));
    };
}

}

// Without an installed domain service the manager stays unset, and temporaryDirectory then fails
// the fetches and creations that need a folder.
FilesFinderProvider::Environment FilesFinderProvider::Environment::standard(const platform::FileProviderDomain& domain) {
    Environment env;
    env.openCatalog = [] { return FilesReferenceCatalog::make(); };
    if (const auto& domains = platform::FileProviderDomains::installed()) env.manager = domains->managerForDomain(domain);
    env.notifyHost = [] { (void)DistributedNotificationCenter::defaultCenter().post(finderReferenceRequestedName); };
    // The bookmarks, clock and pause are the provider's own defaults.
    return env;
}

std::shared_ptr<FilesFinderProvider> FilesFinderProvider::make(Environment environment) {
    return std::make_shared<FilesFinderProvider>(std::move(environment));
}

// The initialiser of m_storeResult calls through m_env, so m_env must stay declared before it in
// the class: members are built in declaration order, whatever the order written here. A failed
// open does not stop construction. Hooks left empty get defaults before a body can use them.
FilesFinderProvider::FilesFinderProvider(Environment environment)
    : m_env(std::move(environment)),
      m_storeResult(m_env.openCatalog ? m_env.openCatalog()
                                      : Result<std::shared_ptr<FilesReferenceCatalog>>(FilesReferenceCatalog::make())) {
    if (!m_env.bookmarks) m_env.bookmarks = std::make_shared<platform::LinuxBookmarks>();
    if (!m_env.now) m_env.now = systemNowForProvider;
    if (!m_env.pause) m_env.pause = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

FilesFinderProvider::~FilesFinderProvider() {
    // The queued bodies read this object: none may outlive it.
    invalidate();
    // Both executors have been invalidated before either is waited for. One that is running this
    // destructor is not drained, as it would wait for itself.
    if (!executor->isCurrent()) executor->drain(60);
    if (!importExecutor->isCurrent()) importExecutor->drain(60);
}

void FilesFinderProvider::invalidate() {
    executor->invalidate();
    importExecutor->invalidate();
}

Result<fs::path> FilesFinderProvider::temporaryDirectory() const {
    if (!m_env.manager) return permissionDeniedError(unavailableMessage);
    return m_env.manager->temporaryDirectory();
}

// Opens the catalog again on each call, apart from m_storeResult, and uses only its directory to
// place the inbox.
Result<std::shared_ptr<FilesFinderImportInbox>> FilesFinderProvider::importInbox() const {
    auto catalog = m_env.openCatalog ? m_env.openCatalog() : FilesReferenceCatalog::make();
    if (!catalog) return catalog.error();
    return std::make_shared<FilesFinderImportInbox>(FilesFinderImportInbox::folderIn((*catalog)->directory));
}

Result<FilesReferenceSnapshot> FilesFinderProvider::snapshot() const {
    if (!m_storeResult) return m_storeResult.error();
    return (*m_storeResult)->readSnapshot();
}

// Takes the snapshot from the caller, so that a check and the item returned come from the same
// catalog state. Only the root is special here; other identifiers, the working set and trash
// included, are looked up as record ids.
Result<FileProviderItem> FilesFinderProvider::lookupItem(const std::string& identifier, const FilesReferenceSnapshot& snapshot) {
    if (identifier == platform::fileProviderRootContainer) return FilesFinderProviderItem::rootOf(snapshot);
    for (const auto& record : snapshot.finderRecords)
        if (record.id == identifier) return FilesFinderProviderItem::ofRecord(record, snapshot.generation);
    return noSuchItemError(identifier);
}

Result<std::shared_ptr<platform::FileProviderEnumerator>> FilesFinderProvider::enumerator(const std::string& container) {
    if (!m_storeResult) return m_storeResult.error();
    const bool fixed = container == platform::fileProviderRootContainer ||
                       container == platform::fileProviderWorkingSetContainer ||
                       container == platform::fileProviderTrashContainer;
    if (!fixed) {
        const auto read = (*m_storeResult)->readSnapshot();
        if (!read) return read.error();
        bool found = false;
        for (const auto& record : read->finderRecords) found = found || record.id == container;
        if (!found) return noSuchItemError(container);
    }
    // Each enumerator gets an executor of its own, so invalidating or destroying it leaves the
    // provider's queues running.
    return std::shared_ptr<platform::FileProviderEnumerator>(
        std::make_shared<FilesFinderEnumerator>(*m_storeResult, container, FilesFinderProviderExecutor::make(), 100));
}

std::shared_ptr<FileProviderProgress> FilesFinderProvider::item(const std::string& identifier,
                                                                std::function<void(Result<FileProviderItem>)> done) {
    return executor->submit<FileProviderItem>(
        [this, identifier](FileProviderProgress&) -> Result<FileProviderItem> {
            const auto read = snapshot();
            if (!read) return read.error();
            return lookupItem(identifier, *read);
        },
        finderMappedCompletion(std::move(done)));
}

// Writes the record's stored bookmark as an alias file under a random name in the temporary folder
// and returns the path with the matching item. On success the file is left in place for whoever
// receives the result.
Result<platform::FileProviderFetched> FilesFinderProvider::materializeReference(
    const std::string& identifier, const std::optional<platform::FileProviderItemVersion>& version, FileProviderProgress& progress) {
    const auto read = snapshot();
    if (!read) return read.error();
    const FilesFinderRecord* record = nullptr;
    for (const auto& r : read->finderRecords)
        if (!record && r.id == identifier) record = &r;
    if (!record) return noSuchItemError(identifier);
    auto current = FilesFinderProviderItem::ofRecord(*record, read->generation);
    // A request without a version accepts whatever is current. One that names a version is refused
    // if the record no longer matches it.
    if (version && !FilesFinderProviderItem::matchesVersion(current, *version)) return versionNoLongerAvailableError();
    if (record->aliasBookmarkData.empty()) return cannotSynchronizeError(locateOriginalMessage);
    if (progress.isCancelled()) return finderUserCancelledError();
    const auto folder = temporaryDirectory();
    if (!folder) return folder.error();
    const fs::path file = *folder / (std::string(fetchedFilePrefix) + Uuid::random().uuidString());
    const Status written = m_env.bookmarks->writeAliasFile(file, record->aliasBookmarkData);
    if (written && !progress.isCancelled()) return platform::FileProviderFetched { file, std::move(current) };
    // Reached after a failed write or a cancellation during it, so the file may be partial, or
    // complete but unwanted. A write error is reported ahead of the cancellation.
    std::error_code ignored;
    fs::remove(file, ignored);
    if (!written) return written.error();
    return finderUserCancelledError();
}

std::shared_ptr<FileProviderProgress> FilesFinderProvider::fetchContents(
    const std::string& identifier, std::optional<platform::FileProviderItemVersion> version,
    std::function<void(Result<platform::FileProviderFetched>)> done) {
    return executor->submit<platform::FileProviderFetched>(
        [this, identifier, version](FileProviderProgress& progress) { return materializeReference(identifier, version, progress); },
        finderMappedCompletion(std::move(done)));
}

// Works in stages: answer from earlier imports, check the template, turn the upload into a
// bookmark, look for an earlier import again, then submit and poll for the reply. An empty
// optional is a success meaning that no earlier import is known, and comes only from the
// mayAlreadyExist branch.
Result<std::optional<FileProviderItem>> FilesFinderProvider::createPinnedReference(
    const platform::FileProviderItemTemplate& itemTemplate, std::uint32_t fields, const std::optional<fs::path>& contents,
    std::uint32_t options, FileProviderProgress& progress) {
    using Created = std::optional<FileProviderItem>;
    // The key is made from the template's identifier, so a retried creation with the same
    // identifier finds the import or reply of the first attempt.
    const std::string key = FilesFinderImportInbox::requestKey(itemTemplate.identifier);
    if (!m_storeResult) return m_storeResult.error();
    const auto& catalog = *m_storeResult;
    // Reads a new snapshot because the entry was added after the earlier ones were taken.
    const auto lookupReceipt = [&](const Uuid& entryID) -> Result<Created> {
        const auto again = catalog->readSnapshot();
        if (!again) return again.error();
        auto found = lookupItem(entryID.uuidString(), *again);
        if (!found) return found.error();
        return Created(std::move(*found));
    };
    if ((options & platform::fileProviderCreateOption::mayAlreadyExist) && !contents) {
        const auto read = catalog->readSnapshot();
        if (!read) return read.error();
        if (read->finderImports)
            if (const auto it = read->finderImports->find(key); it != read->finderImports->end()) {
                auto found = lookupItem(it->second.entryID.uuidString(), *read);
                if (!found) return found.error();
                return Created(std::move(*found));
            }
        return Created();
    }
    if (itemTemplate.parentIdentifier != platform::fileProviderRootContainer) return cannotSynchronizeError(makeAliasMessage);
    if (itemTemplate.contentType != TypeIdentifier::aliasFile().identifier() || !(fields & platform::fileProviderField::contents))
        return cannotSynchronizeError(makeAliasMessage);
    if (!contents) return cannotSynchronizeError(makeAliasMessage);
    FilesAliasUploadStaging staging;
    staging.afterFirstCheck = m_env.afterUploadCheck;
    auto bookmark = staging.stage(*contents, [this] { return temporaryDirectory(); }, *m_env.bookmarks);
    if (!bookmark) return bookmark.error();
    if (progress.isCancelled()) return finderUserCancelledError();
    const std::string digest = FilesFinderImportInbox::bookmarkDigest(*bookmark);
    {
        // Looks for the key again now that the digest is known. The same key and digest return the
        // existing item, so a retry adds no duplicate; the same key with another digest is
        // refused, since one identifier would then stand for two originals.
        const auto read = catalog->readSnapshot();
        if (!read) return read.error();
        if (read->finderImports)
            if (const auto it = read->finderImports->find(key); it != read->finderImports->end()) {
                if (it->second.bookmarkDigest != digest) return permissionDeniedError(differentOriginalMessage);
                auto found = lookupItem(it->second.entryID.uuidString(), *read);
                if (!found) return found.error();
                return Created(std::move(*found));
            }
    }
    auto opened = importInbox();
    if (!opened) return opened.error();
    const auto& inbox = *opened;
    const auto running = inbox->isHostRunning();
    if (!running) return running.error();
    // Checked before submitting, so that a request is not put in the inbox when no host is there
    // to answer it.
    if (!*running) return cannotSynchronizeError(openTarnwickMessage);
    // The request must be in the inbox before the notification goes out, or a host that reacts at
    // once would find nothing. Without a notifyHost hook only the signal is skipped, and the
    // polling still runs.
    if (const Status submitted = inbox->submit(key, *bookmark, m_env.now()); !submitted) return submitted.error();
    if (m_env.notifyHost) m_env.notifyHost();
    const Date deadline = m_env.now().addingTimeInterval(replyDeadline);
    while (m_env.now() < deadline) {
        // The reply is read before cancellation is looked at, so an import that has already been
        // answered is reported as such even if it was cancelled meanwhile.
        const auto reply = inbox->readReply(key);
        if (!reply) return reply.error();
        if (*reply) {
            const auto& answer = **reply;
            // The reply is found by key only, so its digest must match the submitted bookmark
            // before its entry is accepted.
            if (answer.bookmarkDigest != digest) return permissionDeniedError(referenceChangedMessage);
            if (answer.entryID) return lookupReceipt(*answer.entryID);
            return cannotSynchronizeError(answer.error.value_or(couldNotSaveMessage));
        }
        if (progress.isCancelled()) {
            const auto withdrawn = inbox->discardExchange(key);
            if (!withdrawn) return withdrawn.error();
            // If discardExchange answers false the loop keeps polling, and the request ends with
            // the reply or at the deadline instead of reporting a cancellation that did not take
            // hold.
            if (*withdrawn) return finderUserCancelledError();
        }
        m_env.pause(replyPollInterval);
    }
    const auto withdrawn = inbox->discardExchange(key);
    if (!withdrawn) return withdrawn.error();
    return cannotSynchronizeError(keepRunningMessage);
}

std::shared_ptr<FileProviderProgress> FilesFinderProvider::createItem(
    platform::FileProviderItemTemplate itemTemplate, std::uint32_t fields, std::optional<fs::path> contents,
    std::uint32_t options, std::function<void(Result<platform::FileProviderCreated>)> done) {
    // The polling for a reply can hold this queue until the deadline; on the shared executor it
    // would delay lookups and fetches.
    return importExecutor->submit<std::optional<FileProviderItem>>(
        [this, itemTemplate = std::move(itemTemplate), fields, contents = std::move(contents), options](FileProviderProgress& progress) {
            return createPinnedReference(itemTemplate, fields, contents, options, progress);
        },
        [done = std::move(done), fields](Result<std::optional<FileProviderItem>> result) {
            if (!result) {
                done(finderProviderError(result.error()));
                return;
            }
            // Set exactly when an item came back, and read before result is moved from.
            const bool fetch = result->has_value();
            done(platform::FileProviderCreated { std::move(*result), 0, fetch });
            (void)fields;
        });
}

// Writes nothing: it returns the current item if the request amounts to no change. A filename
// field holding the name the item already has passes, as does a parent field naming the root,
// while contents or a different name are refused. Other changed fields are not looked at, so they
// succeed with the item as it stands.
Result<FileProviderItem> FilesFinderProvider::resolveModification(const platform::FileProviderItemTemplate& itemTemplate,
                                                                  std::uint32_t changedFields,
                                                                  const std::optional<fs::path>& contents) {
    const auto read = snapshot();
    if (!read) return read.error();
    auto current = lookupItem(itemTemplate.identifier, *read);
    if (!current) return current.error();
    if (contents || (changedFields & platform::fileProviderField::contents)) return permissionDeniedError(manageInTarnwickMessage);
    if ((changedFields & platform::fileProviderField::filename) && itemTemplate.filename != current->filename)
        return permissionDeniedError(manageInTarnwickMessage);
    if ((changedFields & platform::fileProviderField::parentIdentifier) &&
        itemTemplate.parentIdentifier != platform::fileProviderRootContainer)
        return permissionDeniedError(manageInTarnwickMessage);
    return current;
}

std::shared_ptr<FileProviderProgress> FilesFinderProvider::modifyItem(
    platform::FileProviderItemTemplate itemTemplate, platform::FileProviderItemVersion baseVersion, std::uint32_t changedFields,
    std::optional<fs::path> contents, std::function<void(Result<platform::FileProviderModified>)> done) {
    return executor->submit<FileProviderItem>(
        [this, itemTemplate = std::move(itemTemplate), changedFields, contents = std::move(contents)](FileProviderProgress&) {
            return resolveModification(itemTemplate, changedFields, contents);
        },
        [done = std::move(done), changedFields, baseVersion = std::move(baseVersion)](Result<FileProviderItem> result) {
            if (!result) {
                done(finderProviderError(result.error()));
                return;
            }
            // True when the catalog's item has moved on from the version the change was based on.
            const bool fetch = !FilesFinderProviderItem::matchesVersion(*result, baseVersion);
            done(platform::FileProviderModified { std::move(*result), changedFields, fetch });
        });
}

// No branch deletes anything. An unknown identifier gets the lookup error, and a known one a
// rejection built from its current item.
Status FilesFinderProvider::rejectDeletion(const std::string& identifier) {
    const auto read = snapshot();
    if (!read) return read.error();
    const auto current = lookupItem(identifier, *read);
    if (!current) return current.error();
    return rejectedDeletionError(*current);
}

std::shared_ptr<FileProviderProgress> FilesFinderProvider::deleteItem(const std::string& identifier,
                                                                      std::function<void(Status)> done) {
    // The executor delivers a Result with a value, so a bool stands in for plain success and is
    // not read afterwards.
    return executor->submit<bool>(
        [this, identifier](FileProviderProgress&) -> Result<bool> {
            const Status rejected = rejectDeletion(identifier);
            if (!rejected) return rejected.error();
            return true;
        },
        [done = std::move(done)](Result<bool> result) {
            if (!result) done(finderProviderError(result.error()));
            else done(Status());
        });
}

}
