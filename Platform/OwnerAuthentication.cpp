#include "Platform/OwnerAuthentication.hpp"

#include "Foundation/Crypto.hpp"

namespace tarnwick::platform {

void wipeText(std::string& text) {
    crypto::wipe(text.data(), text.size());
    text.clear();
    text.shrink_to_fit();
}

AuthenticationContext::~AuthenticationContext() { wipeText(m_password); }

}
