#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "Tarnwick/Presentation/IslandPresentationArea.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"

namespace tarnwick {

// The settings shown inside the island: the section, its measured heights and a sample pop-up over it.
struct IslandPresentationSettingsPane : IslandPresentationArea {
    // A sample pop-up shown from the settings while the settings stay open.
    struct SettingsAccessoryPreviewContext {
        Uuid requestID;
        // The settings pane steps aside while the sample shows (set from the island's showsPopups).
        bool suspendsSettings { false };
        std::optional<std::string> accessoryID;
        bool isPending { true };
        bool operator==(const SettingsAccessoryPreviewContext&) const = default;
    };

    explicit IslandPresentationSettingsPane(ObservableObject* owner) : IslandPresentationArea(owner) {}

    SettingsNavigationDockState settingsNavigationDock;
    FaceUnlockSetupFlowModel faceUnlockSetup;
    Published<std::optional<SettingsSection>> settingsSection { m_owner, std::nullopt };
    Published<std::optional<double>> settingsContentHeight { m_owner, std::nullopt };
    std::map<SettingsSection, double> settingsContentHeights;
    std::uint64_t settingsContentMeasurementRevision { 0 };
    Published<std::optional<SettingsAccessoryPreviewContext>> settingsAccessoryPreview { m_owner, std::nullopt };
    bool settingsReturnsFromPreview { false };
};

}
