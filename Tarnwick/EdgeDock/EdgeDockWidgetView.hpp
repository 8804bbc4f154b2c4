#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "Foundation/Date.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDragItem.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetRail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetValue.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;
class DockDownloadsService;

// One widget of a dock's rail: computes its value, draws it with the widget face, keeps it current by
// observing exactly the services the value reads, carries the face's actions out on the view model and
// its services, offers the newest clip or the finished download for dragging, and opens the widget's
// detail beside the dock. A sample shows the kind's sample value and acts on nothing.
struct EdgeDockWidgetView {
    EdgeDockWidget widget { EdgeDockWidget::timer };
    IslandViewModel* model { nullptr };
    DockDownloadsService* downloads { nullptr };
    AppDockEdge edge { AppDockEdge::bottom };
    std::function<void(EarSlot)> openPanel;
    std::function<void()> openWeatherSettings;
    std::vector<EdgeDockBatteryEntry> accessories;
    bool isSample { false };
    bool isCollapsed { false };
    bool isArranging { false };
    std::function<void()> onHold;
    ui::Binding<std::optional<EdgeDockWidget>> detail { ui::Binding<std::optional<EdgeDockWidget>>::constant(std::nullopt) };
    std::optional<EdgeDockWidgetDragInteraction> dragInteraction;
    // The file-type icons of downloads and file clips; none: no icons.
    EdgeDockFileIcon fileIcon;
    ui::State<Date> dismissedAt { Date::distantPast() };
    ui::State<bool> openedWithKeyboard { false };

    // Seconds after the system dismissed the popover during which a click does not open it again.
    static constexpr double reopenGuard = 0.3;

    EdgeDockWidgetValue value() const;
    // A click or a key press on the face: opens, closes or switches the dock's one detail.
    void open(bool fromKeyboard) const;
    void open() const;
    // The system dismissed the popover.
    void popoverDismissed() const;
    void perform(const EdgeDockFaceAction& action) const;
    // The meeting link the join action opens: the upcoming event's, from 10 minutes before its start.
    std::optional<Url> joinURL() const;
    // What dragging the face's content offers; none while collapsed, for a sample and for other kinds.
    std::optional<std::function<EdgeDockDragItem()>> dragItem() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
