#pragma once
#include <cstdint>
#include <set>

#include "Foundation/Published.hpp"

namespace tarnwick {

class UserDefaults;

// Which displays get an island and how the islands of several displays behave together.
class DisplaySettings : public ObservableObject {
public:
    enum class ExpansionMode { independent, mirror };
    enum class PopupRouting { mainOnly, activeDisplay, allDisplays };

    static constexpr const char* disabledDisplaysKey = "tarnwick.displays.disabled.v1";

    // The one object of the application, over the standard defaults.
    static DisplaySettings& shared();
    explicit DisplaySettings(UserDefaults& defaults);

    Published<ExpansionMode> expansionMode { this, ExpansionMode::independent };
    // Displays the user switched off: they get no island.
    Published<std::set<std::uint32_t>> disabledDisplayIDs { this, {} };
    Published<PopupRouting> popupRouting { this, PopupRouting::mainOnly };

    // Writes the switched-off displays as an array of decimal strings.
    void saveDisabledDisplays();

private:
    UserDefaults& m_defaults;
};

}
