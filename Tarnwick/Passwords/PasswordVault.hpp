#pragma once
#include <optional>
#include <string>

#include "Foundation/PlistValue.hpp"
#include "Foundation/Published.hpp"

namespace tarnwick {

class PasswordVault : public ObservableObject {
public:
    static constexpr const char* missingImportTokenMessage = "Passwords started an export but sent no import token.";

    static PasswordVault& shared();
    // True while the vault's unlock prompt is on screen.
    Published<bool> isAuthenticating { this, false };

    // Takes in the credentials another password manager exported to the vault, named by `token`; without a
    // token the vault says so. The import itself joins with the vault; until then a request is only counted.
    void importCredentials(const std::optional<PlistValue>& token);
    // What the vault last said about an import, for the island to show.
    Published<std::optional<std::string>> importMessage { this, std::nullopt };
    int importRequestCount() const { return m_importRequests; }

private:
    int m_importRequests { 0 };
};

}
