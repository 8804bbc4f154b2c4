#include "Platform/LinuxPamAuthentication.hpp"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Foundation/Crypto.hpp"

namespace tarnwick::platform {

namespace {

// Answers PAM's one hidden prompt with the password; any other prompt gets nothing.
int answerWithPassword(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!replies) return PAM_BUF_ERR;
    const auto* password = static_cast<const std::string*>(data);
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
            replies[i].resp = ::strdup(password->c_str());
            if (!replies[i].resp) {
                for (int j = 0; j < i; ++j)
                    if (replies[j].resp) {
                        crypto::wipe(replies[j].resp, std::strlen(replies[j].resp));
                        std::free(replies[j].resp);
                    }
                std::free(replies);
                return PAM_BUF_ERR;
            }
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

}  // namespace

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
    struct pam_conv conversation { answerWithPassword, const_cast<std::string*>(&password) };
    pam_handle_t* handle = nullptr;
    int status = ::pam_start(service.c_str(), user.c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS) return status;
    status = ::pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS) status = ::pam_acct_mgmt(handle, PAM_SILENT);
    ::pam_end(handle, status);
    return status;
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
