#pragma once
#include <memory>

#include "Platform/Panels.hpp"

namespace tarnwick {

class IslandPresentation;

// One display's island window: borderless, clear, non-activating, at the shielding level over the menu bar,
// on every Space and beside full-screen windows, never main and key only while the island asks for typing.
// It holds no island logic; the controller fills, sizes and places it.
class IslandPanel {
public:
    // Made through the installed platform's panels.
    IslandPanel();
    explicit IslandPanel(platform::Panels& panels);
    ~IslandPanel();
    IslandPanel(const IslandPanel&) = delete;
    IslandPanel& operator=(const IslandPanel&) = delete;

    // Read once and shared by every panel and every Part that sets a panel's level.
    static int shieldingLevel();
    // Joins all Spaces, stays put, skips window cycling, shows beside full-screen windows (raw 337).
    static constexpr unsigned islandCollectionBehavior = platform::collectionBehavior::canJoinAllSpaces
        | platform::collectionBehavior::stationary | platform::collectionBehavior::ignoresCycle
        | platform::collectionBehavior::fullScreenAuxiliary;

    platform::Panel& window() const { return *m_window; }
    const std::shared_ptr<platform::Panel>& windowRef() const { return m_window; }

    bool allowsKey() const { return m_allowsKey; }
    void setAllowsKey(bool allows);
    // Whether the open island shows a pane or popover that takes typing, as last decided: the panel takes
    // the keyboard when this turns true.
    bool opensTypingPane() const { return m_opensTypingPane; }
    void setOpensTypingPane(bool opens) { m_opensTypingPane = opens; }
    // Whether the panel took the keyboard as a pane opened and the user has not clicked or typed in it since:
    // such a panel does not hold the island open.
    bool keyboardUntouched() const { return m_keyboardUntouched; }
    void setKeyboardUntouched(bool untouched) { m_keyboardUntouched = untouched; }

    // The island shown here; never kept alive by the panel.
    std::weak_ptr<IslandPresentation> presentation;

    // The island panel that owns `window`, or none for any other window.
    static IslandPanel* of(const platform::Panel& window);

private:
    std::shared_ptr<platform::Panel> m_window;
    bool m_allowsKey { false };
    bool m_opensTypingPane { false };
    bool m_keyboardUntouched { false };
    Cancellable m_input;
};

}
