#pragma once
#include <filesystem>

namespace tarnwick::platform {

// Access grants that a sandbox ties to user-chosen files.
class SecurityScopedAccess {
public:
    virtual ~SecurityScopedAccess() = default;
    // True when access was started and must be stopped again.
    virtual bool startAccessing(const std::filesystem::path& url) = 0;
    virtual void stopAccessing(const std::filesystem::path& url) = 0;
};

}
