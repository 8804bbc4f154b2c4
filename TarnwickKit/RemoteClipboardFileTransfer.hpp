#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Url.hpp"
#include "TarnwickKit/RemoteClipboard.hpp"

namespace tarnwick {

namespace platform {
class SecurityScopedAccess;
}

inline constexpr const char* kClipboardFilesErrorDomain = "HVClipboardFiles";

// What the phone hands its pasteboard for a received file.
struct RemoteClipboardItemProvider {
    std::string suggestedName;
    std::string typeIdentifier;
    std::filesystem::path file;
    bool operator==(const RemoteClipboardItemProvider&) const = default;
};

struct RemoteClipboardReceivedFile {
    std::filesystem::path url;
    std::optional<std::string> typeIdentifier;

    // None once the file is gone. The type is the header's when known, else the extension's, else data.
    std::optional<RemoteClipboardItemProvider> itemProvider() const;
    bool operator==(const RemoteClipboardReceivedFile&) const = default;
};

struct RemoteClipboardCopyResult {
    RemoteClipboardContent content;
    std::vector<RemoteClipboardReceivedFile> files;

    static RemoteClipboardCopyResult failure(std::string id, RemoteClipboardKind kind, std::string message) {
        return { RemoteClipboardContent::failure(std::move(id), kind, std::move(message)), {} };
    }
    const std::optional<std::string>& error() const { return content.error; }
    bool operator==(const RemoteClipboardCopyResult&) const = default;
};

// The Mac's side: up to 32 regular files, opened and vetted, read in pieces of at most 192 KiB.
class RemoteClipboardFileSource {
public:
    static Result<std::unique_ptr<RemoteClipboardFileSource>> make(std::string clipID, const std::vector<Url>& urls,
                                                                   platform::SecurityScopedAccess& access);
    ~RemoteClipboardFileSource();
    RemoteClipboardFileSource(const RemoteClipboardFileSource&) = delete;
    RemoteClipboardFileSource& operator=(const RemoteClipboardFileSource&) = delete;

    const RemoteClipboardFiles& manifest() const { return m_manifest; }
    // The next piece of that file, at most min(count, 196,608) bytes; empty at its end.
    Result<Bytes> read(std::size_t file, std::size_t count);

private:
    explicit RemoteClipboardFileSource(platform::SecurityScopedAccess& access) : m_access(access) {}
    void release();

    platform::SecurityScopedAccess& m_access;
    RemoteClipboardFiles m_manifest;
    std::vector<int> m_handles;
    std::vector<std::filesystem::path> m_scopedURLs;
};

// The phone's side: each transfer writes into a folder of its own under `root` (0700, files 0600) and is
// checked whole at the end. At most 4 run at once.
class RemoteClipboardFileReceiver {
public:
    static constexpr double retention = 86'400;

    explicit RemoteClipboardFileReceiver(std::filesystem::path directory, std::function<Date()> now = Date::now);
    ~RemoteClipboardFileReceiver();
    RemoteClipboardFileReceiver(const RemoteClipboardFileReceiver&) = delete;
    RemoteClipboardFileReceiver& operator=(const RemoteClipboardFileReceiver&) = delete;

    // None when the transfer started; otherwise the failure to report for the entry.
    std::optional<RemoteClipboardCopyResult> begin(const RemoteClipboardFiles& manifest);
    // None unless the chunk made its transfer fail.
    std::optional<RemoteClipboardCopyResult> append(const ShareChunk& chunk);
    // The finished copy or its failure; none for an id with no active transfer.
    std::optional<RemoteClipboardCopyResult> finish(const Uuid& id);
    void cancel(const std::string& clipID);
    void cancelAll();
    // Deletes the transfer folders (direct children of root) that hold these files.
    void discardReceived(const std::vector<RemoteClipboardReceivedFile>& files);

    const std::filesystem::path& root() const { return m_root; }
    std::size_t activeTransfers() const { return m_transfers.size(); }

private:
    struct FileState {
        ShareTransferHeader header;
        std::filesystem::path url;
        int handle { -1 };
        std::int64_t received { 0 };
        std::int64_t nextIndex { 0 };
    };
    struct Transfer {
        RemoteClipboardFiles manifest;
        std::filesystem::path directory;
        std::vector<FileState> files;
    };
    void pruneExpired();
    void discardTransfer(const Uuid& id);
    std::optional<RemoteClipboardCopyResult> failTransfer(const Uuid& id, std::string_view message);

    std::filesystem::path m_root;
    std::function<Date()> m_now;
    std::map<Uuid, Transfer> m_transfers;
};

}
