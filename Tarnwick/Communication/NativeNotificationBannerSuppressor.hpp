#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/Communication/CommunicationActivity.hpp"

namespace tarnwick {

// Covers the system's own notification banners while some island can show pop-ups. This holds what the
// island window sets; the covering itself joins with the notification capture.
class NativeNotificationBannerSuppressor {
public:
    static NativeNotificationBannerSuppressor& shared();

    bool popupPresentationAvailable { false };
    // False while the islands are taken off screen.
    bool islandVisible { true };
    bool started { false };
    bool integrationReady { false };

    // Re-evaluates whether to scan, after one of the conditions changed.
    void refreshScanning() { ++m_refreshes; }
    int refreshCount() const { return m_refreshes; }

    struct StopOptions {
        bool clearArmedNotifications { false };
        bool forgetNotificationCenter { false };
        bool operator==(const StopOptions&) const = default;
    };
    // Ends every cover and scan; what it clears besides is asked for.
    void stop(StopOptions options) { m_stops.push_back(options); }
    void removeObservers() { ++m_observerRemovals; }
    // The system's banner of this notification is no longer covered: its armed entries and a pending cover
    // go. Until the covering joins, the suppressor records the identifiers it was asked to release.
    void disarm(const std::string& stateID) { m_disarmed.push_back(stateID); }
    const std::vector<std::string>& disarmed() const { return m_disarmed; }
    // The system's banner of this notification is to be covered once it shows; recorded likewise until the
    // covering joins.
    void arm(const AppNotificationState& notification) { m_armed.push_back(notification.id()); }
    const std::vector<std::string>& armed() const { return m_armed; }
    const std::vector<StopOptions>& stops() const { return m_stops; }
    int observerRemovalCount() const { return m_observerRemovals; }

private:
    int m_refreshes { 0 };
    std::vector<StopOptions> m_stops;
    int m_observerRemovals { 0 };
    std::vector<std::string> m_disarmed;
    std::vector<std::string> m_armed;
};

}
