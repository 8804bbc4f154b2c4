#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/Xcode/XcodeAutomation.hpp"

namespace tarnwick {

// The workspace, scheme and run destination the Xcode actions use, with a snapshot of what Xcode offers.
struct IslandViewModelXcode : IslandViewModelArea {
    using XcodeContext = tarnwick::XcodeContext;
    using XcodeSchemeAction = tarnwick::XcodeSchemeAction;

    explicit IslandViewModelXcode(ObservableObject* model) : IslandViewModelArea(model) {}

    Published<std::vector<std::string>> xcodeWorkspaces { m_model, {} };
    // Absent: Xcode's active workspace. Every assignment runs selectedXcodeWorkspaceChanged.
    Published<std::optional<std::string>> selectedXcodeWorkspace { m_model, std::nullopt };
    Published<std::optional<std::string>> xcodeContextWorkspace { m_model, std::nullopt };
    Published<std::optional<std::string>> xcodeContextScheme { m_model, std::nullopt };
    Published<std::vector<std::string>> xcodeSchemes { m_model, {} };
    Published<std::optional<std::string>> activeXcodeScheme { m_model, std::nullopt };
    Published<std::vector<std::string>> xcodeRunDestinations { m_model, {} };
    Published<bool> isXcodeRunDestinationsRefreshing { m_model, false };
    // Grows with every refresh and selection; a refresh carrying an older value is dropped.
    int xcodeContextRefreshID { 0 };
    XcodeActionGate xcodeActionGate;
};

}
