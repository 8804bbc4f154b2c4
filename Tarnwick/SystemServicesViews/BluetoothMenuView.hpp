#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Tarnwick/SystemServices/BluetoothService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The Bluetooth panel: power, the paired devices or the nearby ones while pairing, the status of what
// runs, and the settings row. It shows the service's state and calls its operations; it keeps nothing.
struct BluetoothMenuView {
    BluetoothService* bluetooth { nullptr };
    std::function<void()> openSettings;
    std::function<void()> openPrivacySettings;
    std::function<void(double)> onHeightChange;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// One device line: its symbol on a disc, name, status word and progress, and an error line under it.
struct BluetoothDeviceRow {
    BluetoothDeviceInfo device {};
    std::optional<BluetoothService::ConnectionOperation> operation {};
    std::optional<std::string> error {};
    bool isEnabled { true };
    std::optional<std::string> actionLabel {};
    std::function<void()> onTap {};
    ui::State<bool> hovering { false };

    // The status word, the accessibility value and hint, and the tooltip verb.
    std::string statusText() const;
    std::string accessibilityValueText() const;
    std::string accessibilityHintText() const;
    std::string helpText() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// What a running pairing asks of the user: a PIN, a code to compare or to type on the device, or a wait.
struct BluetoothPairingPromptView {
    BluetoothDeviceInfo device {};
    BluetoothPairingPrompt prompt {};
    std::function<void()> cancel {};
    std::function<void(const std::string&)> submitPIN {};
    std::function<void(bool)> confirm {};
    ui::State<std::string> pin { std::string() };

    // "Pairing code " and the code's characters spaced.
    static std::string codeAccessibilityLabel(const std::string& code);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
