/*
 * Holds one flag or optional for each editing mode, together with the target or draft that the
 * mode works on. Nothing here keeps the modes exclusive or clears a target when its flag drops;
 * the presentation's methods have to do both. The published members announce through the owner,
 * and the page under widget editing is a plain member.
 */
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/Presentation/IslandPresentationArea.hpp"
#include "Tarnwick/Presentation/IslandPresentationTypes.hpp"

namespace tarnwick {

// The editing modes of the open island: sections, widgets, home actions, the docks and the page editor.
struct IslandPresentationEditing : IslandPresentationArea {
    explicit IslandPresentationEditing(ObservableObject* owner) : IslandPresentationArea(owner) {}

    Published<bool> isResizingCombinedMenu { m_owner, false };
    // Does not count against allowsPaging, unlike home action editing or the page editor, so the
    // shown page may change while sections are being arranged.
    Published<bool> isArrangingSections { m_owner, false };
    // This island's identity as a widget editor, handed to the view model.
    const Uuid glanceEditorID { Uuid::random() };
    // Separate from expandedPage, since paging stays allowed during widget editing and the two can
    // differ. Changing it alone announces nothing.
    IslandExpandedPage editingGlancePage { 2 };
    Published<bool> isEditingGlanceLayout { m_owner, false };
    Published<std::optional<GlanceModule>> editingGlanceModule { m_owner, std::nullopt };
    Published<bool> isWeatherSettingsPopoverOpen { m_owner, false };
    Published<bool> isEditingHomeActions { m_owner, false };
    Published<std::optional<Uuid>> editingHomeActionTileID { m_owner, std::nullopt };
    Published<bool> isEditingPages { m_owner, false };
    Published<bool> isEditingActionDock { m_owner, false };
    Published<std::optional<Uuid>> editingActionDockTileID { m_owner, std::nullopt };
    Published<std::optional<IslandExpandedPage>> editingPage { m_owner, std::nullopt };
    Published<bool> isConfirmingPageDeletion { m_owner, false };
    Published<std::optional<std::string>> pageEditorDraftSymbol { m_owner, std::nullopt };
    // Null means there is no draft, while an empty list is a draft without sections, so test the
    // optional before testing for emptiness.
    Published<std::optional<std::vector<IslandPageSection>>> pageEditorDraftSections { m_owner, std::nullopt };
    Published<bool> isPageEditorOpen { m_owner, false };
    Published<std::optional<EarPosition>> crownEditorLane { m_owner, std::nullopt };
};

}
