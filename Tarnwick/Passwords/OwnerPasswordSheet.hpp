#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Tarnwick/Passwords/OwnerPasswordPrompt.hpp"

namespace tarnwick {

// The owner prompt the island shows as a sheet over the Passwords pane: one request at a time; the typed
// password goes to the check that asked and nowhere else.
class OwnerPasswordSheet final : public ObservableObject, public OwnerPasswordPrompt {
public:
    static const std::shared_ptr<OwnerPasswordSheet>& shared();

    // The request on screen; none while nothing asks.
    Published<std::optional<Request>> pending { this, std::nullopt };

    // A second request ends the first as cancelled.
    void ask(const Request& request, std::function<void(std::optional<std::string> password)> answer) override;
    // Hands the password to the asking check and closes the sheet; the caller's copy is wiped.
    void submit(std::string& password);
    // Ends the request as the owner's cancel.
    void cancel();

private:
    std::function<void(std::optional<std::string>)> m_answer;
};

}
