#include "Tarnwick/EdgeDock/EdgeDockViewModelLink.hpp"

#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/EdgeDock/EdgeDockBatteryEntry.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

namespace {

class IslandViewModelDockLink final : public EdgeDockModelLink {
public:
    explicit IslandViewModelDockLink(IslandViewModel& model) : m_model(model) {}

    EdgeDockServiceDemand edgeDockDemand() const override { return { m_model.edgeDockWidgets, m_model.edgeDockIsVisible }; }
    void setEdgeDockDemand(const EdgeDockServiceDemand& demand) override {
        m_model.edgeDockWidgets = demand.widgets;
        m_model.edgeDockIsVisible = demand.isVisible;
        m_model.syncServicesWithDemand();
    }
    bool isDormant() const override { return SystemActivity::shared().isDormant.get(); }
    Cancellable observeDormancy(std::function<void(bool)> changed) override {
        auto last = std::make_shared<bool>(SystemActivity::shared().isDormant.get());
        return SystemActivity::shared().isDormant.sink([last, changed = std::move(changed)](const bool& dormant) {
            if (dormant == *last) return;
            *last = dormant;
            changed(dormant);
        });
    }
    Cancellable observePresenceSources(std::function<void()> changed) override {
        auto shared = std::make_shared<std::function<void()>>(std::move(changed));
        const auto relay = [shared] { (*shared)(); };
        std::vector<Cancellable> all;
        all.push_back(m_model.objectWillChange.connect(relay));
        if (m_model.weather) all.push_back(m_model.weather->objectWillChange.connect(relay));
        if (m_model.calendarGlance) all.push_back(m_model.calendarGlance->objectWillChange.connect(relay));
        if (m_model.clipboard) all.push_back(m_model.clipboard->objectWillChange.connect(relay));
        return Cancellable([all = std::make_shared<std::vector<Cancellable>>(std::move(all))] { all->clear(); });
    }
    // The faces' values join with the widget rail; until then every widget in view counts as steady.
    EdgeDockWidgetPresence presence(EdgeDockWidget, const std::vector<EdgeDockBatteryEntry>&) const override {
        return EdgeDockWidgetPresence::steady;
    }

private:
    IslandViewModel& m_model;
};

}

std::shared_ptr<EdgeDockModelLink> makeEdgeDockViewModelLink(IslandViewModel& model) {
    return std::make_shared<IslandViewModelDockLink>(model);
}

}
