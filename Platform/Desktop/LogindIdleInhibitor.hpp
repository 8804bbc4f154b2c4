#pragma once
#include <map>
#include <memory>

#include "Foundation/Cancellable.hpp"
#include "Platform/IdleInhibitor.hpp"

namespace tarnwick::platform::desktop {

// logind's idle inhibitor on the system bus: a hold is the descriptor logind hands out, kept open until it
// is released. Without logind no hold is made.
class LogindIdleInhibitor final : public IdleInhibitor {
public:
    LogindIdleInhibitor();
    ~LogindIdleInhibitor() override;

    void inhibit(const std::string& who, const std::string& why, Completion completion) override;
    void release(std::uint32_t hold) override;

private:
    struct Held;
    std::map<std::uint32_t, std::unique_ptr<Held>> m_held;
    std::map<std::uint32_t, Cancellable> m_calls;
    std::uint32_t m_next { 1 };
};

}
