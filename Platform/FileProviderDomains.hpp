#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Result.hpp"
#include "Foundation/Task.hpp"

// The system side of a file manager collection served by an extension: the domains an application has
// registered and, for each, a manager that tells the extension to enumerate again and says where the
// collection appears. Linux has no such framework; the desktop serves a domain through a FUSE mount.
namespace tarnwick::platform {

inline constexpr const char* fileProviderRootContainer = "NSFileProviderRootContainerItemIdentifier";
inline constexpr const char* fileProviderWorkingSetContainer = "NSFileProviderWorkingSetContainerItemIdentifier";
inline constexpr const char* fileProviderErrorDomain = "NSFileProviderErrorDomain";

struct FileProviderDomain {
    std::string identifier;
    std::string displayName;
    bool userEnabled { true };
    bool operator==(const FileProviderDomain&) const = default;
};

class FileProviderManager {
public:
    virtual ~FileProviderManager() = default;
    // Asks the extension to enumerate the container again.
    virtual Task<Status> signalEnumerator(std::string containerIdentifier) = 0;
    // Where the item appears to the user.
    virtual Task<Result<std::filesystem::path>> userVisibleURL(std::string itemIdentifier) = 0;
    // A private folder of the domain for the extension's staging.
    virtual std::filesystem::path temporaryDirectory() = 0;
};

class FileProviderDomains {
public:
    virtual ~FileProviderDomains() = default;
    // Whether this machine can serve a domain at all.
    virtual bool canServeDomains() const = 0;
    virtual Task<Result<std::vector<FileProviderDomain>>> domains() = 0;
    virtual Task<Status> addDomain(FileProviderDomain domain) = 0;
    virtual Task<Status> removeDomain(FileProviderDomain domain) = 0;
    // None when the domain is unknown.
    virtual std::shared_ptr<FileProviderManager> managerForDomain(const FileProviderDomain& domain) = 0;

    // The process's, installed by the backend; null where none is.
    static std::shared_ptr<FileProviderDomains>& installed();
};

}
