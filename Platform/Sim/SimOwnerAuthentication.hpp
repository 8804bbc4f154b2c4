#pragma once
#include <deque>
#include <optional>
#include <string>

#include "Foundation/RunLoop.hpp"
#include "Platform/OwnerAuthentication.hpp"

namespace tarnwick::platform::sim {

// The owner's password is scripted ("owner password" unless a test says otherwise); answers come on a later
// turn of the loop, or wait while the test holds them.
class SimOwnerAuthentication final : public OwnerAuthentication {
public:
    explicit SimOwnerAuthentication(RunLoop& loop) : m_loop(loop) {}

    void check(std::string password, std::function<void(Answer)> done) override;

    void setAccountPassword(std::string password) { m_accountPassword = std::move(password); }
    // Every check answers this error code until cleared.
    void setError(std::optional<long> code) { m_error = code; }
    // Held answers wait until `release`.
    void setHolding(bool on) { m_holding = on; }
    void release();
    int checkCount() const { return m_checks; }

private:
    RunLoop& m_loop;
    std::string m_accountPassword { "owner password" };
    std::optional<long> m_error;
    bool m_holding { false };
    int m_checks { 0 };
    std::deque<std::function<void()>> m_held;
};

}
