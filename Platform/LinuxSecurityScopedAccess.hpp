#pragma once
#include "Platform/SecurityScopedAccess.hpp"

namespace tarnwick::platform {

// A Linux desktop has no sandbox grants: file permissions alone decide, so nothing is ever started.
class LinuxSecurityScopedAccess final : public SecurityScopedAccess {
public:
    bool startAccessing(const std::filesystem::path&) override { return false; }
    void stopAccessing(const std::filesystem::path&) override {}
};

}
