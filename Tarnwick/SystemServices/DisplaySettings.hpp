#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"

namespace tarnwick {

class UserDefaults;

// Which displays get an island and how the islands of several displays behave together. Every assignment
// of a setting writes its key at once, an equal value too.
class DisplaySettings : public ObservableObject {
public:
    enum class ExpansionMode { independent, mirror };
    enum class PopupRouting { mainOnly, activeDisplay, allDisplays };

    static constexpr const char* disabledDisplaysKey = "tarnwick.displays.disabled.v1";
    static constexpr const char* expansionModeKey = "tarnwick.displays.expansionMode.v1";
    static constexpr const char* popupRoutingKey = "tarnwick.displays.popupRouting.v1";

    // The one object of the application, over the standard defaults.
    static DisplaySettings& shared();
    explicit DisplaySettings(UserDefaults& defaults);

    Published<ExpansionMode> expansionMode { this, ExpansionMode::independent };
    // Displays the user switched off: they get no island.
    Published<std::set<std::uint32_t>> disabledDisplayIDs { this, {} };
    Published<PopupRouting> popupRouting { this, PopupRouting::mainOnly };

    // Switches one display's island on or off; the set is assigned back, so it is saved.
    void setDisplayEnabled(bool enabled, std::uint32_t displayID);
    // The connected displays that are not switched off, in their order; when that leaves none, the main
    // display (else the first connected one), so an island always shows.
    std::vector<std::uint32_t> enabledDisplays(const std::vector<std::uint32_t>& connected, std::uint32_t mainDisplayID) const;
    // Writes the switched-off displays as an array of decimal strings.
    void saveDisabledDisplays();

    static std::string toRaw(ExpansionMode mode);
    static std::string toRaw(PopupRouting routing);

private:
    std::set<std::uint32_t> loadDisabledDisplays() const;
    ExpansionMode loadExpansionMode() const;
    PopupRouting loadPopupRouting() const;
    UserDefaults& m_defaults;
};

}
