#include "Tarnwick/Passwords/PasswordVault.hpp"

namespace tarnwick {

PasswordVault& PasswordVault::shared() {
    static PasswordVault vault;
    return vault;
}

void PasswordVault::importCredentials(const std::optional<PlistValue>& token) {
    ++m_importRequests;
    // The token is a secret of the exporting app: it is never logged or kept here.
    importMessage = token ? std::nullopt : std::optional<std::string>(missingImportTokenMessage);
}

}
