#pragma once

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

private:
    int m_refreshes { 0 };
};

}
