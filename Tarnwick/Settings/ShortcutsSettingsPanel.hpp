#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Tarnwick/Apps/LaunchpadHotKey.hpp"
#include "Tarnwick/Model/IslandKeyCombo.hpp"
#include "Tarnwick/Model/IslandShortcutAction.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class GlobalHotKeyCenter;
class IslandShortcutStore;
class IslandViewModel;
class SettingsSectionDisclosure;
namespace platform {
struct Event;
}

// Shows, records and clears one action's global shortcut. While it records, its local key monitor takes
// every key press of the application and the global hot keys are suspended. One recorder records at a
// time: starting one stops any other first.
struct ShortcutRecorderButton {
    std::string actionID;
    std::string spokenLabel;
    IslandShortcutStore* store { nullptr };
    // The shared centre unless given.
    GlobalHotKeyCenter* hotKeys { nullptr };
    // The launchpad's shortcut, which may not be recorded again here.
    std::optional<LaunchpadShortcut> launchpad {};
    ui::State<bool> isRecording { false };
    ui::State<std::string> heldModifiers {};
    ui::State<std::optional<std::string>> refusal { std::nullopt };
    // Which recording is this recorder's (0: none) and the key monitor it installed, shared by its handlers.
    struct Live {
        std::uint64_t token { 0 };
        std::shared_ptr<Cancellable> monitor;
    };
    ui::State<std::shared_ptr<Live>> live { std::make_shared<Live>() };

    static constexpr const char* bareKeyRefusal = "Add \u2318, \u2325, \u2303 or \u21E7";
    static constexpr const char* shiftOnlyRefusal = "Add \u2318, \u2325 or \u2303";
    static constexpr const char* beepSound = "bell";
    // The key code of a key without a virtual code, as the desktop reports a modifier key's own press.
    static constexpr std::uint16_t noKeyCode = 0xffff;

    // The combo the row shows: the stored one, unless it could not be held as a global hot key.
    static std::optional<IslandKeyCombo> shownCombo(const IslandShortcutStore& store, const std::string& actionID);
    // The label: the combo, "Record", or while recording the refusal, the held modifiers or "Type shortcut…".
    static std::string labelText(const std::optional<IslandKeyCombo>& combo, bool recording, const std::string& held,
                                 const std::optional<std::string>& refusal);
    // Whether some recorder is recording now.
    static bool anyRecording();

    void start() const;
    void stop() const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The Shortcuts page: a recorder for each island action, activity and page.
struct ShortcutsSettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    IslandShortcutStore* shortcutStore { nullptr };
    GlobalHotKeyCenter* hotKeys { nullptr };
    // The launchpad's hot key; the shared one unless given.
    std::optional<LaunchpadShortcut> launchpad {};
    SettingsSectionDisclosure* disclosure { nullptr };

    static constexpr const char* note = "Shortcuts work in any app. Recording a combo another row already uses moves it here. Escape "
                                        "cancels a recording; Delete clears one.";
    // One action per page, in the model's order.
    static std::vector<IslandShortcutAction> pageActions(const IslandViewModel& model);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
