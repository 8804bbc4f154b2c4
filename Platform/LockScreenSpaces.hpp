#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tarnwick::platform {

// The window server's private space functions that lift a window above the lock screen, each looked up by
// name. All of them are called on the main thread. A desktop without them answers false for every name.
class LockScreenSpaces {
public:
    virtual ~LockScreenSpaces() = default;

    // The window server's own names, in the order they are looked up.
    static constexpr std::string_view functionNames[] {
        "CGSMainConnectionID", "CGSSpaceCreate",    "CGSSpaceDestroy",           "CGSSpaceSetAbsoluteLevel", "CGSGetActiveSpace",
        "CGSAddWindowsToSpaces", "CGSRemoveWindowsFromSpaces", "CGSShowSpaces", "CGSHideSpaces",
    };

    virtual bool hasFunction(std::string_view name) const = 0;

    virtual std::int32_t mainConnectionID() = 0;
    // Without options; 0 when no space was made.
    virtual std::uint64_t spaceCreate(std::int32_t connection, std::int32_t flag) = 0;
    virtual void spaceDestroy(std::int32_t connection, std::uint64_t space) = 0;
    virtual void spaceSetAbsoluteLevel(std::int32_t connection, std::uint64_t space, std::int32_t level) = 0;
    virtual std::uint64_t getActiveSpace(std::int32_t connection) = 0;
    virtual void addWindowsToSpaces(std::int32_t connection, const std::vector<std::int64_t>& windows,
                                    const std::vector<std::uint64_t>& spaces) = 0;
    virtual void removeWindowsFromSpaces(std::int32_t connection, const std::vector<std::int64_t>& windows,
                                         const std::vector<std::uint64_t>& spaces) = 0;
    virtual void showSpaces(std::int32_t connection, const std::vector<std::uint64_t>& spaces) = 0;
    virtual void hideSpaces(std::int32_t connection, const std::vector<std::uint64_t>& spaces) = 0;

    // Installed beside the bundle: the desktop's at start, a test's Sim; none is a window server with no handle.
    static std::shared_ptr<LockScreenSpaces>& installed();
};

// No screen locker here lets another program's window show above it, and X11 has no spaces: no functions.
class UnavailableLockScreenSpaces final : public LockScreenSpaces {
public:
    bool hasFunction(std::string_view) const override { return false; }
    std::int32_t mainConnectionID() override { return 0; }
    std::uint64_t spaceCreate(std::int32_t, std::int32_t) override { return 0; }
    void spaceDestroy(std::int32_t, std::uint64_t) override {}
    void spaceSetAbsoluteLevel(std::int32_t, std::uint64_t, std::int32_t) override {}
    std::uint64_t getActiveSpace(std::int32_t) override { return 0; }
    void addWindowsToSpaces(std::int32_t, const std::vector<std::int64_t>&, const std::vector<std::uint64_t>&) override {}
    void removeWindowsFromSpaces(std::int32_t, const std::vector<std::int64_t>&, const std::vector<std::uint64_t>&) override {}
    void showSpaces(std::int32_t, const std::vector<std::uint64_t>&) override {}
    void hideSpaces(std::int32_t, const std::vector<std::uint64_t>&) override {}
};

}
