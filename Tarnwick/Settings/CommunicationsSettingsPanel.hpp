#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;
class MacNotificationTestService;
class NativeNotificationBannerSuppressor;
class SystemHUDSuppressor;

// The Integrations page. It draws nothing yet; its own issue fills it.
struct CommunicationsSettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    SystemHUDSuppressor* hudSuppressor { nullptr };
    NativeNotificationBannerSuppressor* bannerSuppressor { nullptr };
    MacNotificationTestService* notificationTests { nullptr };
    std::optional<std::string> testError {};
    ui::View body(const ui::Environment&) const { return ui::EmptyView(); }
    TARNWICK_VIEW_MODIFIERS
};

}
