#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/Communication/CallRecords.hpp"

namespace tarnwick {

inline constexpr const char* kFaceTimeBundleID = "com.apple.FaceTime";
inline constexpr const char* kPhoneBundleID = "com.apple.mobilephone";
inline constexpr const char* kNotificationCenterBundleID = "com.apple.notificationcenterui";

// What one accessibility read of the call applications found; every field starts empty or false.
struct CallAXObservation {
    std::optional<CallPartyInfo> bannerRinging;
    std::optional<Rect> bannerFrame;
    std::optional<CallPartyInfo> inAppRinging;
    bool overlayActive { false };
    bool inCallWindow { false };
    bool menuActive { false };
    std::optional<std::string> activeCaller;
    std::optional<std::string> activeSubtitle;
    std::optional<bool> activeMuted;
    std::optional<CallSource> activeSource;
    bool activeIsVideo { false };
    std::optional<std::string> activeHostBundleID;
    // The read was cut short or an application did not answer: not the absence of a call.
    bool degraded { false };
    bool operator==(const CallAXObservation&) const = default;
};

// Which control of a call window an in-app press looks for.
enum class CallWindowControl { end, mute };

// A synthesised pointer event.
enum class CallPointerEvent { moved, leftDown, leftUp };

struct CallMuteMenuState {
    bool active { false };
    std::optional<bool> muted;
    bool operator==(const CallMuteMenuState&) const = default;
};

// One call banner of the notification process.
struct CallBannerScan {
    platform::AccessibilityElementRef callBanner;
    std::optional<Rect> callBannerFrame;
    platform::AccessibilityElementRef answer;
    platform::AccessibilityElementRef decline;
    platform::AccessibilityElementRef end;
    platform::AccessibilityElementRef mute;
    std::optional<bool> muted;
    std::vector<std::string> texts;
    bool isVideo { false };
    CallSource source { CallSource::unknown };
};

// The operations the call service needs of the driver: the reads and the control presses. A test stands
// in for them with a script.
class CallAXOperations {
public:
    using Element = platform::AccessibilityElementRef;
    virtual ~CallAXOperations() = default;

    virtual std::optional<CallBannerScan> scanBanner(const CancellationToken* cancel = nullptr) = 0;
    virtual void scanApp(const std::string& bundleID, bool isFaceTime, CallAXObservation& observation,
                         const CancellationToken* cancel = nullptr) = 0;
    virtual CallMuteMenuState muteMenuState(const std::string& bundleID, const CancellationToken* cancel = nullptr) = 0;
    virtual void resetCaches() = 0;
    virtual void forgetProcess(const std::string& bundleID) = 0;

    virtual bool pressAnswerOrDecline(bool accept) = 0;
    virtual bool pressElement(const Element& element) = 0;
    // The press's error code (0 on success), unlogged.
    virtual std::int32_t performPress(const Element& element) = 0;
    virtual Element findWindowMute(const std::string& bundleID, bool requireCall) = 0;
    virtual Element findWindowControl(const std::string& bundleID, bool requireCall, CallWindowControl control) = 0;
    virtual Element findMenuItem(const std::string& bundleID, const std::set<std::string>& words) = 0;
    virtual bool pressInAppControl(CallWindowControl control) = 0;
    virtual bool revealEndOnBanner() = 0;
    virtual bool closeCallWindow() = 0;
};

// What the driver reads and drives through. Every function may be called from the read task and the
// action queue at once.
struct CallAXEnvironment {
    platform::Accessibility& accessibility;
    // The window server's on-screen list; none when unreadable.
    std::function<std::optional<std::vector<platform::WindowInfo>>()> windowList;
    // The first running application with the bundle identifier, asked of the workspace.
    std::function<std::optional<std::int32_t>(const std::string&)> lookUpProcess;
    // The null-signal check.
    std::function<bool(std::int32_t)> processExists;
    // The screens' frames in the platform's global coordinates (origin at the bottom left of the first).
    std::function<std::vector<Rect>()> screenFrames;
    // The pointer in accessibility space (top-left origin): its location (none when unreadable), whether the
    // left or right button is down, and posting.
    std::function<std::optional<Point>()> pointerLocation;
    std::function<bool()> mouseButtonDown;
    std::function<void(CallPointerEvent, Point)> postPointerEvent;
    // Blocks the calling thread; tests advance a clock of theirs instead.
    std::function<void(double)> sleep;
    std::function<Date()> now = [] { return Date::now(); };
};

// A value behind a lock: every read and write holds it.
template <class T> class CallAXLockedBox {
public:
    template <class F> auto with(F&& fn) {
        std::lock_guard guard(m_lock);
        return fn(m_value);
    }

private:
    std::mutex m_lock;
    T m_value {};
};

// Reads the notification banners and the call applications' windows through accessibility, and presses
// their controls. Synchronous and blocking: never called on the main thread.
class CallAXDriver final : public CallAXOperations {
public:
    static constexpr double messagingTimeout = 0.25;

    struct ControlScan {
        Element answer;
        bool answerIsExact { false };
        Element decline;
        bool declineIsExact { false };
        Element end;
        Element mute;
        std::optional<bool> muted;
        bool hasInCallTile { false };
        std::optional<std::string> callerName;
        int controlCount { 0 };
        bool isVideoCall { false };
    };
    struct Labels {
        std::vector<std::string> texts;
        std::string title;
        std::string identifier;
    };
    struct CachedProcess {
        std::optional<std::int32_t> pid;
        Date checkedAt;
    };
    struct CachedMuteMenuItem {
        std::int32_t pid { 0 };
        Element element;
    };
    struct ProcessCache {
        int generation { 0 };
        std::map<std::string, CachedProcess> table;
    };

    explicit CallAXDriver(CallAXEnvironment env) : m_env(std::move(env)) {}

    std::optional<CallBannerScan> scanBanner(const CancellationToken* cancel = nullptr) override;
    void scanApp(const std::string& bundleID, bool isFaceTime, CallAXObservation& observation,
                 const CancellationToken* cancel = nullptr) override;
    CallMuteMenuState muteMenuState(const std::string& bundleID, const CancellationToken* cancel = nullptr) override;
    void resetCaches() override;
    void forgetProcess(const std::string& bundleID) override;

    bool pressAnswerOrDecline(bool accept) override;
    bool pressElement(const Element& element) override;
    std::int32_t performPress(const Element& element) override;
    Element findWindowMute(const std::string& bundleID, bool requireCall) override;
    Element findWindowControl(const std::string& bundleID, bool requireCall, CallWindowControl control) override;
    Element findMenuItem(const std::string& bundleID, const std::set<std::string>& words) override;
    bool pressInAppControl(CallWindowControl control) override;
    bool revealEndOnBanner() override;
    bool closeCallWindow() override;

    // Building blocks.
    std::optional<std::int32_t> runningProcessID(const std::string& bundleID);
    Element applicationElement(std::int32_t pid);
    std::string axRole(const Element& element);
    std::vector<Element> axElements(const Element& element, const std::string& attribute);
    Labels axLabels(const Element& element);
    std::optional<Rect> axFrame(const Element& element);
    bool isPointOnScreen(Point point);
    std::optional<bool> muteStateOfControl(const Element& element, const std::set<std::string>& words);
    void scanControls(const Element& element, int depth, int maxDepth, const std::set<std::string>& skipRoles,
                      ControlScan& scan, std::optional<Rect> windowFrame);
    bool pressAppAnswerOrDecline(bool accept);
    std::optional<Point> bannerClickPoint(CallActionKind kind, const Rect& frame);
    Element findFaceTimeCallWindow();
    Element findRevealWindow();

    static std::vector<std::string> splitWords(std::string_view text);
    static std::set<std::string> wordSet(const std::vector<std::string>& texts);
    static bool isControlOfKind(CallActionKind kind, const std::string& role, const std::vector<std::string>& texts);
    static std::vector<Point> bannerProbePoints(const Rect& frame);
    static const std::set<std::string>& bannerSkipRoles();
    static const std::set<std::string>& appSkipRoles();

    // The cache generation, for tests of a reset racing a lookup.
    int cacheGeneration();
    std::optional<CachedMuteMenuItem> cachedMuteMenuItem(const std::string& bundleID);

private:
    std::string readString(const Element& element, const std::string& attribute);
    std::optional<bool> readBool(const Element& element, const std::string& attribute);
    std::optional<double> readNumber(const Element& element, const std::string& attribute);
    void collectBannerTexts(const Element& element, int depth, int maxDepth, std::vector<std::string>& texts);
    void collectStaticTexts(const Element& element, int depth, int maxDepth, std::vector<std::string>& texts);
    void collectBanners(const Element& element, int depth, std::vector<Element>& banners);
    void classifyControl(const Element& element, const std::string& role, ControlScan& scan,
                         std::optional<Rect> windowFrame);
    ControlScan scanWindow(const Element& window, int maxDepth, const std::set<std::string>& skipRoles);
    std::optional<CallMuteMenuState> menuItemMuteState(const Element& item);
    Element searchMuteMenuItem(std::int32_t pid, CallMuteMenuState& state);
    // Pointer helpers.
    std::optional<Point> savePointer();
    void movePointer(Point point);
    void clickAt(Point point);
    void restorePointer(const std::optional<Point>& saved);
    bool buttonDown();
    bool isCancelled() const;
    void logPressFailure(std::int32_t code);

    CallAXEnvironment m_env;
    CallAXLockedBox<ProcessCache> m_processCacheBox;
    CallAXLockedBox<std::map<std::string, CachedMuteMenuItem>> m_muteMenuCacheBox;
};

}
