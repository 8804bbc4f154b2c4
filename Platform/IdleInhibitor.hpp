#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarnwick::platform {

// Holds the machine off idle sleep while work the user asked for runs.
class IdleInhibitor {
public:
    using Completion = std::function<void(std::optional<std::uint32_t> hold)>;
    virtual ~IdleInhibitor() = default;

    // Asks for a hold on behalf of `who`, saying `why`. The completion runs once on the main queue with the
    // hold's number, or none when no hold could be made.
    virtual void inhibit(const std::string& who, const std::string& why, Completion completion) = 0;
    // Ends a hold; an unknown number is ignored.
    virtual void release(std::uint32_t hold) = 0;
};

}
