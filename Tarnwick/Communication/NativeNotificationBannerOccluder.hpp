#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Foundation/BootClockTimer.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/ScreenCapture.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

// Covers one system banner with a still picture of what lies behind it, in a panel just below the
// shielding level that swallows the mouse. Main thread only. Frames given to it are in the window server's
// space (origin top left of the main display, y down); panels are placed in screen space (y up).
class NativeNotificationBannerOccluder {
public:
    struct Services {
        platform::Panels& panels;
        const platform::Screens& screens;
        platform::ScreenCapture& screenCapture;
        const platform::Permissions& permissions;
        const platform::Workspace& workspace;
    };
    explicit NativeNotificationBannerOccluder(Services services) : m_services(services) {}
    NativeNotificationBannerOccluder(const NativeNotificationBannerOccluder&) = delete;
    NativeNotificationBannerOccluder& operator=(const NativeNotificationBannerOccluder&) = delete;
    ~NativeNotificationBannerOccluder();

    struct CoverID {
        Uuid rawValue;
        auto operator<=>(const CoverID&) const = default;
    };

    static constexpr const char* notificationCenterBundleIdentifier = "com.apple.notificationcenterui";

    // Installs one cover over `quartzFrame` grown by `margin`, for `lifetime` seconds on the clock that counts
    // sleep; nothing when any step fails, when a newer request over the same spot or removeAll came in
    // between, or when `finalCheck` answers false.
    Task<std::optional<CoverID>> cover(std::int32_t notificationCenterPID, std::function<Task<bool>()> finalCheck,
                                       Rect quartzFrame, double lifetime, double margin);
    void removeCover(const CoverID& id);
    void removeAll();

    // The intersection's area over the smaller area; the same spot from 0.65 on.
    static double overlapRatio(const Rect& a, const Rect& b);
    static bool isSameSpot(const Rect& a, const Rect& b);

    std::size_t pendingCount() const { return m_pending.size(); }
    std::size_t coverCount() const { return m_covers.size(); }
    std::shared_ptr<platform::Panel> panel(const CoverID& id) const;
    std::optional<Rect> coveredFrame(const CoverID& id) const;

    struct Backdrop {
        platform::Bitmap image;
        Rect quartzFrame;
        Rect appKitFrame;
    };

private:
    struct PendingRequest {
        Rect quartzFrame;
        std::uint64_t generation { 0 };
    };
    struct Cover {
        Rect quartzFrame;
        std::shared_ptr<platform::Panel> panel;
        std::unique_ptr<BootClockTimer> dismissal;
    };
    Task<std::optional<Backdrop>> captureBackdrop(std::int32_t notificationCenterPID, Rect grown);
    std::shared_ptr<platform::Panel> makeCoverPanel(const Backdrop& backdrop);
    static void endCover(Cover& cover);

    Services m_services;
    std::uint64_t m_generation { 0 };
    std::map<CoverID, PendingRequest> m_pending;
    std::map<CoverID, Cover> m_covers;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
