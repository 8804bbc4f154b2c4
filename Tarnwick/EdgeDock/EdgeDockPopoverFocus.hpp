#pragma once
#include <memory>
#include <optional>
#include <string>

#include "UI/UI.hpp"

namespace tarnwick {

namespace platform {
class Panel;
}

// Which control of a detail holds the keyboard focus (its label), shared by the detail's focusable controls;
// the detail puts it in the environment.
struct EdgeDockDetailFocusKey {
    using Value = std::optional<ui::Binding<std::optional<std::string>>>;
    static Value defaultValue() { return std::nullopt; }
};

// Sits invisibly behind a detail. Opened with the pointer, it clears the key focus of the popover's panel on
// the main-queue turn after it arrives in that panel, so no control starts out focused; opened from the
// keyboard, it leaves the focus alone. The choice is made once, when the view is first built.
struct EdgeDockPopoverFocus {
    bool openedWithKeyboard { false };

    class FocusView {
    public:
        explicit FocusView(bool clearInitialFocus) : m_clearInitialFocus(clearInitialFocus) {}
        bool clearInitialFocus() const { return m_clearInitialFocus; }
        // The view arrived in `window` (none when it was removed); `clear` drops the panel's key focus.
        static void movedToWindow(const std::shared_ptr<FocusView>& view, std::weak_ptr<platform::Panel> window, MainQueue* main,
                                  std::function<void()> clear);

    private:
        bool m_clearInitialFocus;
        std::weak_ptr<platform::Panel> m_window;
    };

    // Filled on the first build and kept with this place; filling it changes nothing that is drawn.
    ui::State<std::shared_ptr<std::shared_ptr<FocusView>>> view { std::make_shared<std::shared_ptr<FocusView>>() };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
