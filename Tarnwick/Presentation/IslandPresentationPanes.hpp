#pragma once
#include <memory>
#include <optional>

#include "Foundation/Published.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Presentation/IslandPresentationArea.hpp"

namespace tarnwick {

// The panes over the page: crown panels, notification centre, quick actions, window shelf, Files, Passwords.
struct IslandPresentationPanes : IslandPresentationArea {
    explicit IslandPresentationPanes(ObservableObject* owner) : IslandPresentationArea(owner) {}

    Published<std::optional<EarSlot>> activeCrownSlot { m_owner, std::nullopt };
    Published<std::optional<double>> wifiPanelHeight { m_owner, std::nullopt };
    Published<bool> isNotificationCenterOpen { m_owner, false };
    Published<std::optional<Tile>> activeQuickActionTile { m_owner, std::nullopt };
    Published<std::optional<Tile>> activeWindowShelfTile { m_owner, std::nullopt };
    // A pane was opened from a detached dock and the pointer has not reached the island yet.
    bool pendingDetachedDockPaneEntry { false };
    std::shared_ptr<FilesActivitySession> filesSession { std::make_shared<FilesActivitySession>() };
    Published<bool> isFilesOpen { m_owner, false };
    Published<bool> isFilesDragTargeted { m_owner, false };
    Published<bool> isPasswordsOpen { m_owner, false };
    bool filesWasCoveredByCommunication { false };
    Published<std::optional<double>> windowShelfFittedPaneWidth { m_owner, std::nullopt };
    Published<bool> isEditingQuickActions { m_owner, false };
};

}
