#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Foundation/Result.hpp"

namespace tarnwick::platform {

// The checked password, for the one operation that asked; wiped when let go.
class AuthenticationContext {
public:
    explicit AuthenticationContext(std::string password) : m_password(std::move(password)) {}
    ~AuthenticationContext();
    AuthenticationContext(const AuthenticationContext&) = delete;
    AuthenticationContext& operator=(const AuthenticationContext&) = delete;
    const std::string& password() const { return m_password; }

private:
    std::string m_password;
};

namespace ownerAuthenticationError {
inline constexpr long failed = -1;
inline constexpr long userCancel = -2;
inline constexpr long systemCancel = -4;
inline constexpr long appCancel = -9;
inline constexpr const char* domain = "tarnwick.ownerAuthentication";
}

// Checks the account password of the user running the app. The check runs off the main thread; the answer
// comes back on the main loop: a context, or an error of `ownerAuthenticationError` (−1 when the password
// is refused).
class OwnerAuthentication {
public:
    using Answer = Result<std::shared_ptr<const AuthenticationContext>>;
    virtual ~OwnerAuthentication() = default;
    virtual void check(std::string password, std::function<void(Answer)> done) = 0;
};

// Wipes a text's bytes in a way the compiler keeps, then empties it.
void wipeText(std::string& text);

}
