// The PAM check in its module beside the executable, and the symbol LinuxPamAuthentication looks up.
#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

}

extern "C" __attribute__((visibility("default"))) int
tarnwickPamAuthenticate(const char* service, const char* user, const std::string* password) {
    using tarnwick::platform::answerWithPassword;
    struct pam_conv conversation { answerWithPassword, const_cast<std::string*>(password) };
    pam_handle_t* handle = nullptr;
    int status = ::pam_start(service, user, &conversation, &handle);
    if (status != PAM_SUCCESS) return status;
    status = ::pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS) status = ::pam_acct_mgmt(handle, PAM_SILENT);
    ::pam_end(handle, status);
    return status;
}
