/*
 * Pins the originals named in waiting inbox requests and answers through reply files. After start
 * has the lease and the observer, each notice runs processInbox, which lists the requests and
 * passes them to handle one after another. There a request is checked against the store, resolved,
 * claimed on disk, added and answered, in that order. Inbox calls run on the host's serial queue
 * and are awaited, and the closures hold the inbox itself, not the host.
 */
#include "Tarnwick/Files/FilesFinderImportHost.hpp"

#include "Foundation/DistributedNotificationCenter.hpp"
#include "Foundation/Logger.hpp"
#include "Platform/Bookmarks.hpp"
#include "Platform/SecurityScopedAccess.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using Request = FilesFinderImportInbox::Request;

namespace {

const Logger importHostLog("com.tarnwick.files", "FinderImportHost");

// The description may name the user's files: kept private, with the domain and code beside it.
void logIntake(const Error& e) {
    importHostLog.error("Tarnwick file manager reference intake: {} ({} {})", e.localizedDescription(), publicValue(e.domain), e.code);
}

}

// The closures share ownership of the store, so it lives as long as the host that holds them.
FilesFinderImportHost::Store FilesFinderImportHost::Store::of(std::shared_ptr<FilesTrayStore> store) {
    Store s;
    s.checkFinderImport = [store](std::string key, std::string digest) {
        return store->checkFinderImport(std::move(key), std::move(digest));
    };
    s.addFinderImport = [store](FilesTrayEntry entry, std::string key, std::string digest) {
        return store->addFinderImport(std::move(entry), std::move(key), std::move(digest));
    };
    return s;
}

FilesFinderImportHost::FilesFinderImportHost(std::shared_ptr<FilesFinderImportInbox> inbox, Store store,
                                             DistributedNotificationCenter* center)
    : inbox(std::move(inbox)), m_store(std::move(store)), m_center(center),
      m_queue(std::make_shared<SerialQueue>("com.tarnwick.files.finder-imports")) {}

FilesFinderImportHost::~FilesFinderImportHost() = default;

Task<Status> FilesFinderImportHost::start() {
    // A second call during the first one's wait for the lease also returns success, though the
    // host is not started yet.
    if (m_observation || m_starting) co_return Status();
    // Holds the host alive across the await below.
    const auto self = shared_from_this();
    m_starting = true;
    auto leasing = onQueue(*m_queue, [box = inbox] { return box->acquireHostLease(); });
    auto lease = co_await leasing;
    m_starting = false;
    if (!lease) co_return Status(lease.error());
    DistributedNotificationCenter& center = m_center ? *m_center : DistributedNotificationCenter::defaultCenter();
    // The center keeps the closure for as long as it observes; a weak pointer lets the host go
    // away meanwhile.
    std::weak_ptr<FilesFinderImportHost> weak = self;
    auto observing = center.addObserver(filesFinderReferenceRequestedNotification, std::nullopt,
                                        [weak](const DistributedNotification&) {
                                            if (const auto host = weak.lock()) host->processInbox();
                                        });
    // The lease is still a local here, so returning releases it and the host does not pass for a
    // running one.
    if (!observing) co_return Status(observing.error());
    m_lease = std::move(*lease);
    m_observation = std::move(*observing);
    // The first pass answers what waited while the application was away.
    processInbox();
    co_return Status();
}

Task<> FilesFinderImportHost::processInbox() {
    m_needsAnotherPass = true;
    if (m_processing) co_return;
    const auto self = shared_from_this();
    m_processing = true;
    while (m_needsAnotherPass) {
        // Cleared before listing, not after. A notice that arrives during the listing or the
        // handling sets it again and gets one more cycle, so a request written after the listing
        // is not missed.
        m_needsAnotherPass = false;
        ++m_cycles;
        auto listing = onQueue(*m_queue, [box = inbox, now = Date::now()] { return box->pendingRequests(now); });
        const auto listed = co_await listing;
        if (!listed) {
            logIntake(listed.error());
            // This goes back to the loop condition: a failed listing is not repeated by itself but
            // waits for the next notice.
            continue;
        }
        for (const auto& request : *listed) {
            auto handling = handle(request);
            co_await handling;
        }
    }
    m_processing = false;
}

Task<> FilesFinderImportHost::handle(Request request) {
    const std::string digest = FilesFinderImportInbox::bookmarkDigest(request.bookmark);
    auto checking = m_store.checkFinderImport(request.key, digest);
    const auto found = co_await checking;
    if (!found) {
        auto answering = answerWithError(request, found.error().localizedDescription());
        co_await answering;
        co_return;
    }
    // The store already knows this key and digest, as when an earlier run saved the pin but ended
    // before its reply. The request is answered with the same entry and nothing is added twice.
    if (*found) {
        auto answering = answerWithEntry(request, **found);
        co_await answering;
        co_return;
    }
    // Resolving comes before the claim, so a bookmark that cannot be resolved is answered with an
    // error without being marked as committing.
    auto resolving = background([bookmark = request.bookmark] { return resolveBookmark(bookmark); });
    auto entry = co_await resolving;
    if (!entry) {
        auto answering = answerWithError(request, entry.error().localizedDescription());
        co_await answering;
        co_return;
    }
    // The claim is on disk before the store is changed. From then on neither expiry nor
    // discardExchange removes the request, so it cannot be withdrawn while its pin is being saved.
    auto claiming = onQueue(*m_queue, [box = inbox, request, now = Date::now()] { return box->markCommitting(request, now); });
    const auto claimed = co_await claiming;
    if (!claimed) {
        auto answering = answerWithError(request, claimed.error().localizedDescription());
        co_await answering;
        co_return;
    }
    // Gone, rewritten or expired before the claim: nothing to answer.
    if (!*claimed) co_return;
    auto adding = m_store.addFinderImport(std::move(*entry), request.key, digest);
    const auto added = co_await adding;
    if (!added) {
        auto answering = answerWithError(request, added.error().localizedDescription());
        co_await answering;
        co_return;
    }
    auto answering = answerWithEntry(request, *added);
    co_await answering;
}

// The request is taken by reference, which holds because handle awaits this call and keeps the
// request in its own frame.
Task<> FilesFinderImportHost::answerWithEntry(const Request& request, Uuid id) {
    auto writing = onQueue(*m_queue, [box = inbox, request, id] { return box->writeReply(request, id, std::nullopt); });
    const auto written = co_await writing;
    if (written.status) co_return;
    // The pin was saved and its reply stands: only the request file stayed behind, which is logged, never
    // answered over with an error.
    if (written.replyWritten) {
        logIntake(written.status.error());
        co_return;
    }
    // No reply reached the disk, so one more attempt is made, this time with the failure's text.
    // If that fails too, it is only logged.
    auto again = onQueue(*m_queue, [box = inbox, request, text = written.status.error().localizedDescription()] {
        return box->writeReply(request, std::nullopt, text);
    });
    const auto second = co_await again;
    if (!second.status) logIntake(second.status.error());
}

// An error is an answer too: writeReply removes the request file after it, so the next pass does
// not try the same request again.
Task<> FilesFinderImportHost::answerWithError(const Request& request, std::string error) {
    auto writing = onQueue(*m_queue, [box = inbox, request, error] { return box->writeReply(request, std::nullopt, error); });
    const auto written = co_await writing;
    if (!written.status) logIntake(written.status.error());
}

Result<FilesTrayEntry> FilesFinderImportHost::resolveBookmark(const Bytes& bookmark) {
    const FilesPlatform& platform = FilesPlatform::current();
    bool stale = false;
    const auto url = platform.bookmarks->resolve(bookmark, &stale);
    if (!url) return url.error();
    if (!url->is_absolute()) return FilesBackendError::message(onlyLocalMessage);
    const bool granted = platform.access->startAccessing(*url);
    const auto target = platform.bookmarks->resolveAliasFile(*url);
    Result<FilesTrayEntry> entry = target ? makeTrayEntry(*target, Uuid::random()) : Result<FilesTrayEntry>(target.error());
    // Access ends only after the alias has been followed and the entry made, and only if it was
    // granted, so that starts and stops stay balanced.
    if (granted) platform.access->stopAccessing(*url);
    return entry;
}

}
