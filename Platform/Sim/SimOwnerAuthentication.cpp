#include "Platform/Sim/SimOwnerAuthentication.hpp"

namespace tarnwick::platform::sim {

void SimOwnerAuthentication::check(std::string password, std::function<void(Answer)> done) {
    ++m_checks;
    Answer answer = [&]() -> Answer {
        if (m_error) return Error(ownerAuthenticationError::domain, *m_error, "Authentication failed.");
        if (password != m_accountPassword || password.empty())
            return Error(ownerAuthenticationError::domain, ownerAuthenticationError::failed,
                         "The password is not correct.");
        return std::shared_ptr<const AuthenticationContext>(std::make_shared<AuthenticationContext>(password));
    }();
    wipeText(password);
    auto deliver = [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); };
    if (m_holding) m_held.push_back(std::move(deliver));
    else m_loop.post(std::move(deliver));
}

void SimOwnerAuthentication::release() {
    while (!m_held.empty()) {
        m_loop.post(std::move(m_held.front()));
        m_held.pop_front();
    }
}

}
