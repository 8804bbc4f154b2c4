#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/SerialQueue.hpp"
#include "Platform/FileProviderDomains.hpp"
#include "Platform/FileProviderExtension.hpp"

// The file manager location on this desktop: a registered domain is a FUSE mount in a private runtime folder,
// whose requests (on the mount's own threads, never the main thread) call the domain's extension as the
// system would: a folder listing is the enumeration, a read opens the fetched alias's original, a file or
// link made in the root is a creation, and renames, changes and removals are the extension's to refuse.
namespace tarnwick::platform::desktop {

class FuseMount;

class FuseFileProviderHost final : public FileProviderDomains, public std::enable_shared_from_this<FuseFileProviderHost> {
public:
    static constexpr const char* unavailableMessage =
        "This computer can’t show the file manager location: FUSE is not available.";
    static constexpr const char* busyMessage = "Another file manager location is already shown.";

    struct Environment {
        // The folder of the mounts ("Files") and of the extension's staging; empty: "$XDG_RUNTIME_DIR/Tarnwick".
        std::filesystem::path runtimeFolder;
        // Makes the extension that serves a domain.
        std::function<std::shared_ptr<FileProviderExtension>(const FileProviderDomain&, std::shared_ptr<FileProviderManager>)>
            extension;
    };

    explicit FuseFileProviderHost(Environment environment);
    ~FuseFileProviderHost() override;

    // "/dev/fuse" usable and "fusermount3" on the path.
    static bool fuseIsAvailable();
    static std::filesystem::path defaultRuntimeFolder();
    // The errno a failure of the extension answers a request with.
    static int errnoFor(const Error& error);

    bool canServeDomains() const override { return fuseIsAvailable(); }
    Task<Result<std::vector<FileProviderDomain>>> domains() override;
    Task<Status> addDomain(FileProviderDomain domain) override;
    Task<Status> removeDomain(FileProviderDomain domain) override;
    std::shared_ptr<FileProviderManager> managerForDomain(const FileProviderDomain& domain) override;

    // Blocking forms, off the main thread (the queue's work, tests, quitting).
    Status mountDomain(const FileProviderDomain& domain);
    Status unmountDomain(const FileProviderDomain& domain);
    // Unmounts everything; at quit.
    void shutdown();

    std::filesystem::path mountPoint() const { return m_runtimeFolder / "Files"; }
    std::filesystem::path stagingFolder() const { return m_runtimeFolder / "FilesStaging"; }
    // Threads that served the mounts' requests so far.
    std::set<std::thread::id> requestThreads() const;

private:
    Environment m_env;
    std::filesystem::path m_runtimeFolder;
    mutable std::mutex m_lock;
    std::map<std::string, std::shared_ptr<FuseMount>> m_mounts;
    std::vector<FileProviderDomain> m_registered;
    std::shared_ptr<SerialQueue> m_queue { std::make_shared<SerialQueue>("Tarnwick.FuseFileProviderHost") };
};

}
