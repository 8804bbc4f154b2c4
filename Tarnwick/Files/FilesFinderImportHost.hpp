#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/Files/FilesFinderImportInbox.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

namespace tarnwick {

class DistributedNotificationCenter;
class FilesTrayStore;

constexpr const char* filesFinderReferenceRequestedNotification = "Tarnwick.FinderReferenceRequested";

// The application's half of a drop on the file manager collection: wakes on the extension's notice, takes the
// waiting requests one by one, pins each request's original in the tray and answers it. The inbox's file
// work runs on a queue of its own, so the main thread never waits for the extension's lock.
class FilesFinderImportHost : public std::enable_shared_from_this<FilesFinderImportHost> {
public:
    static constexpr const char* onlyLocalMessage = "Only local file and folder references can be pinned.";

    // What the host asks of the tray store.
    struct Store {
        std::function<Task<Result<std::optional<Uuid>>>(std::string key, std::string bookmarkDigest)> checkFinderImport;
        std::function<Task<Result<Uuid>>(FilesTrayEntry entry, std::string key, std::string bookmarkDigest)> addFinderImport;
        static Store of(std::shared_ptr<FilesTrayStore> store);
    };

    // `center` null: the default center.
    FilesFinderImportHost(std::shared_ptr<FilesFinderImportInbox> inbox, Store store,
                          DistributedNotificationCenter* center = nullptr);
    ~FilesFinderImportHost();

    // Takes the host lease, observes the wake-up notice and runs a first pass. Again after success: nothing.
    Task<Status> start();
    // Runs a pass, or asks the running one for one more cycle.
    Task<> processInbox();
    // A request's bookmark as a new tray entry (an alias file resolves to its target). Any thread.
    static Result<FilesTrayEntry> resolveBookmark(const Bytes& bookmark);

    const std::shared_ptr<FilesFinderImportInbox> inbox;
    bool isStarted() const { return m_observation.has_value(); }
    bool isProcessing() const { return m_processing; }
    // Listing cycles run so far.
    int cyclesRun() const { return m_cycles; }

private:
    Task<> handle(FilesFinderImportInbox::Request request);
    Task<> answerWithEntry(const FilesFinderImportInbox::Request& request, Uuid id);
    Task<> answerWithError(const FilesFinderImportInbox::Request& request, std::string error);

    Store m_store;
    DistributedNotificationCenter* m_center;
    std::optional<Cancellable> m_observation;
    bool m_starting { false };
    bool m_processing { false };
    bool m_needsAnotherPass { false };
    int m_cycles { 0 };
    std::shared_ptr<FilesFinderImportInbox::HostLease> m_lease;
    // Last, so that it drains while the rest still stands.
    std::shared_ptr<SerialQueue> m_queue;
};

}
