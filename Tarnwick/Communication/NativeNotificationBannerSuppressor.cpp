#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"

namespace tarnwick {

NativeNotificationBannerSuppressor& NativeNotificationBannerSuppressor::shared() {
    static NativeNotificationBannerSuppressor suppressor;
    return suppressor;
}

std::optional<std::string> nativeNotificationStateID(const CommunicationActivity& activity) {
    if (const auto* notification = std::get_if<AppNotificationState>(&activity)) return notification->stateID();
    return std::nullopt;
}

std::optional<std::string> nativeBannerStateIDToDisarm(const std::optional<CommunicationActivity>& previous,
                                                       const std::optional<CommunicationActivity>& next) {
    const auto before = previous ? nativeNotificationStateID(*previous) : std::nullopt;
    if (!before) return std::nullopt;
    const auto after = next ? nativeNotificationStateID(*next) : std::nullopt;
    if (after == before) return std::nullopt;
    return before;
}

}
