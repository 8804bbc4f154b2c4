#pragma once
#include <memory>
#include <string>

#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/OwnerAuthentication.hpp"

namespace tarnwick::platform {

// The owner's password checked by PAM for the user running the app, under the service "tarnwick" (the
// system's "other" rules apply where no such file is installed). Each check runs on the class's serial
// queue; the password is handed to PAM only and wiped afterwards.
class LinuxPamAuthentication final : public OwnerAuthentication {
public:
    explicit LinuxPamAuthentication(RunLoop& loop = RunLoop::main(), std::string service = "tarnwick");
    void check(std::string password, std::function<void(Answer)> done) override;

    // The check itself, blocking: 0 when PAM accepted the password, else the PAM status.
    static int authenticate(const std::string& service, const std::string& user, const std::string& password);
    static std::string currentUserName();

private:
    RunLoop& m_loop;
    std::string m_service;
    std::shared_ptr<SerialQueue> m_queue;
};

}
