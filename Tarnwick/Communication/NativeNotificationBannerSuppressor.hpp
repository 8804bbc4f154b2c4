#pragma once
#include <vector>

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
    const std::vector<StopOptions>& stops() const { return m_stops; }
    int observerRemovalCount() const { return m_observerRemovals; }

private:
    int m_refreshes { 0 };
    std::vector<StopOptions> m_stops;
    int m_observerRemovals { 0 };
};

}
