#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;

// The Wi-Fi readout's panel: power, the networks in range with the current one first, joins, the password
// prompt and one status line, in the Wi-Fi menu's frame. While it shows it is one of the scan owners.
struct WiFiPanelBody {
    std::shared_ptr<IslandViewModel> model;
    std::function<void(double)> onHeightChange;
    ui::State<std::optional<WiFiNetwork>> passwordPromptNetwork { std::nullopt };
    ui::State<Uuid> scanOwnerID { Uuid::random() };
    ui::State<bool> showsOtherNetworks { false };

    // What the list area shows when no prompt is up; the first that applies wins.
    enum class Content { off, locationDenied, locationUndetermined, networks, noNetworks, looking };
    static Content content(const WiFiService& wifi);

    static constexpr const char* settingsPane = "com.apple.wifi-settings-extension";
    static constexpr const char* locationPane = "com.apple.preference.security?Privacy_LocationServices";

    // The current network first, then the stronger signal, then the name with numbers by value.
    static std::vector<WiFiNetwork> sortedNetworks(std::vector<WiFiNetwork> networks, const std::optional<std::string>& current);
    // The sorted networks split into the known (the current one included) and the others.
    static std::pair<std::vector<WiFiNetwork>, std::vector<WiFiNetwork>> groups(const WiFiService& wifi);
    // The status line: the join error, else the scan error, else none; none while the prompt shows.
    std::optional<std::string> statusMessage() const;

    // A row's tap. Runs on the main loop and is not cancelled when the panel closes.
    void join(const WiFiNetwork& network) const;
    // The prompt's Join and Cancel.
    void joinWithPassword(const std::string& password) const;
    void cancelPrompt() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    using PromptBinding = ui::Binding<std::optional<WiFiNetwork>>;
    // The handlers work on the bindings of the state, never on copies of the view.
    static void join(const std::shared_ptr<IslandViewModel>& model, const WiFiNetwork& network, const PromptBinding& prompt);
    static void joinWithPassword(const std::shared_ptr<IslandViewModel>& model, const std::string& password, const PromptBinding& prompt);
    static void cancelPrompt(const std::shared_ptr<IslandViewModel>& model, const PromptBinding& prompt);
    WiFiService& wifi() const;
    ui::View networkContent(const ui::Environment& env) const;
    ui::View locationMessage(const std::string& symbol, const std::string& title, const std::string& subtitle,
                             std::function<void()> action, const ui::Environment& env) const;
};

}
