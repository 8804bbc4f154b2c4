#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Uuid.hpp"

// The request-and-reply folder between the file manager extension and the application: the extension writes
// a request holding an alias's bookmark, the application answers with a reply. Built into both deliverables,
// so it uses nothing of the application beyond the Files records.
namespace tarnwick {

class FilesFinderImportInbox {
public:
    static constexpr const char* invalidKeyMessage = "Invalid file manager request identifier.";
    static constexpr const char* unsupportedRecordMessage = "The file manager request is not a supported bookmark record.";
    static constexpr const char* intakeStartingMessage = "File manager reference intake is starting. Try again.";
    static constexpr const char* invalidBookmarkMessage = "The file manager alias has invalid bookmark data.";
    static constexpr const char* differentOriginalMessage = "This file manager request already refers to a different original.";
    static constexpr const char* aliasChangedMessage = "The file manager alias changed while its pin was being saved.";
    static constexpr std::size_t recordByteLimit = 2097152;
    static constexpr std::size_t bookmarkByteLimit = 1048576;
    static constexpr double requestLifetime = 15;

    struct Request {
        std::string key;
        Bytes bookmark;
        Date expiresAt;
        bool committing { false };
        bool operator==(const Request&) const = default;
    };
    struct Reply {
        std::string bookmarkDigest;
        std::optional<Uuid> entryID;
        std::optional<std::string> error;
        bool operator==(const Reply&) const = default;
    };
    // The shared lock on "host.lock" while the application's import host runs; closing drops it.
    class HostLease {
    public:
        explicit HostLease(int descriptor) : descriptor(descriptor) {}
        ~HostLease();
        HostLease(const HostLease&) = delete;
        HostLease& operator=(const HostLease&) = delete;
        const int descriptor;
    };
    // What writeReply did: a failure after the reply was written leaves that reply standing.
    struct ReplyOutcome {
        Status status;
        bool replyWritten { false };
    };

    explicit FilesFinderImportInbox(std::filesystem::path directory) : directory(std::move(directory)) {}
    // "FinderImports" beside the shared catalog.
    static std::filesystem::path folderIn(const std::filesystem::path& catalogDirectory) {
        return catalogDirectory / "FinderImports";
    }

    const std::filesystem::path directory;

    // Blocks while another process holds "inbox.lock"; call it off the main thread.
    Status withInboxLock(const std::function<Status()>& body);
    static bool isValidKey(const std::string& key);
    Result<std::filesystem::path> fileURL(const std::string& key, const std::string& pathExtension) const;
    std::filesystem::path inboxLockURL() const { return directory / "inbox.lock"; }
    std::filesystem::path hostLockURL() const { return directory / "host.lock"; }

    // Without the inbox lock: the caller holds it.
    Result<std::optional<Request>> readRequest(const std::string& key) const;
    Result<std::optional<Reply>> readReplyRecord(const std::string& key) const;

    // The application's side.
    Result<std::shared_ptr<HostLease>> acquireHostLease();
    // The waiting requests, expired ones removed. A request file that is misnamed, refused or undecodable is
    // logged and left in place; the others are still listed.
    Result<std::vector<Request>> pendingRequests(Date now);
    Result<bool> markCommitting(const Request& request, Date now);
    ReplyOutcome writeReply(const Request& request, std::optional<Uuid> entryID, std::optional<std::string> error);

    // The extension's side.
    static std::string requestKey(const std::string& itemIdentifier);
    Result<bool> isHostRunning();
    // Checks the bookmark, then writes the request (or keeps the one already there).
    Status submit(const std::string& key, const Bytes& bookmark, Date now);
    // The reply once there is one; a reply handed back is removed from the folder.
    Result<std::optional<Reply>> readReply(const std::string& key);
    // True when a request not yet being committed was removed.
    Result<bool> discardExchange(const std::string& key);

    static std::string bookmarkDigest(const Bytes& bookmark);
    static Result<std::string> encodeRequest(const Request& request);
    static Result<std::string> encodeReply(const Reply& reply);

private:
    Status writeRequest(const std::string& key, const Bytes& bookmark, Date now);
    std::mutex m_lock;
};

}
