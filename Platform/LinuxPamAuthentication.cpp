#include "Platform/LinuxPamAuthentication.hpp"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <vector>

#include "Foundation/ModuleBesideExecutable.hpp"

namespace tarnwick::platform {

LinuxPamAuthentication::LinuxPamAuthentication(RunLoop& loop, std::string service)
    : m_loop(loop), m_service(std::move(service)), m_queue(std::make_shared<SerialQueue>("tarnwick.pam")) {}

std::string LinuxPamAuthentication::currentUserName() {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    return {};
}

int LinuxPamAuthentication::authenticate(const std::string& service, const std::string& user,
                                         const std::string& password) {
    if (user.empty()) return PAM_USER_UNKNOWN;
    using Authenticate = int (*)(const char*, const char*, const std::string*);
    // Looked up once: a module that is not there stays missing for the run, and says so once.
    static const auto entry = reinterpret_cast<Authenticate>(moduleEntryOrLogged("tarnwick-pam.so", "tarnwickPamAuthenticate", "Authentication"));
    return entry ? entry(service.c_str(), user.c_str(), &password) : PAM_SYSTEM_ERR;
}

void LinuxPamAuthentication::check(std::string password, std::function<void(Answer)> done) {
    const RunLoop* loop = &m_loop;
    m_queue->async([service = m_service, password = std::move(password), done = std::move(done), loop]() mutable {
        const int status = password.empty() ? PAM_AUTH_ERR : authenticate(service, currentUserName(), password);
        auto answer = std::make_shared<Answer>(
            status == PAM_SUCCESS
                ? Answer(std::shared_ptr<const AuthenticationContext>(std::make_shared<AuthenticationContext>(password)))
                : Answer(Error(ownerAuthenticationError::domain, ownerAuthenticationError::failed,
                               "Your login password was not accepted.")));
        wipeText(password);
        RunLoop::postIfAlive(loop, [done = std::move(done), answer] { done(std::move(*answer)); });
    });
}

}
