#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/Communication/CallAXDriver.hpp"
#include "Tarnwick/Communication/CallBannerOCR.hpp"
#include "Tarnwick/Communication/CallRecords.hpp"
#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"
#include "Tarnwick/Communication/CommunicationIntegrationStatus.hpp"

namespace tarnwick {

namespace platform {
class Workspace;
class Telephony;
}

// Finds a ringing or running call, keeps one tracked call with a stable identifier, reports it to the view
// model and performs the four call actions. Main thread only: one read at a time runs in the background and
// is abandoned after 4 s; actions run one at a time on "tarnwick.call.actions". The 0.6 s poll runs only
// while a call can be seen: a call application runs, a modem reports a call, or a call is tracked or shown.
class CallService {
public:
    static constexpr double pollInterval = 0.6;
    static constexpr double pollTolerance = 0.1;
    static constexpr double readAbandonAfter = 4.0;
    static constexpr double ringLossGrace = 2.75;
    static constexpr int missesBeforeLoss = 5;
    static constexpr double readoptionWindow = 6.0;

    // The hints a read is given, copied when the poll starts it.
    struct ReadHints {
        bool callTracked { false };
        std::optional<CallSource> trackedSource;
    };

    struct Configuration {
        std::shared_ptr<CallAXOperations> driver;
        std::function<bool()> isTrusted;
        std::function<bool()> screenCaptureAllowed;
        std::function<Task<std::optional<CallBannerOCRResult>>(Rect)> recognizeBanner;
        // The display-asleep flag; SystemActivity's when none.
        const Published<bool>* displayAsleep { nullptr };
        // Application launches and exits, and which applications run; none follows nothing.
        platform::Workspace* workspace { nullptr };
        // The modems' voice calls; none where there is no telephony.
        platform::Telephony* telephony { nullptr };
        // "tarnwick.call.actions" unless a test gives its own.
        SerialQueue* actionQueue { nullptr };
    };
    // The platform services installed now.
    static Configuration defaultConfiguration();

    CallService();
    explicit CallService(Configuration configuration);
    ~CallService();
    CallService(const CallService&) = delete;
    CallService& operator=(const CallService&) = delete;

    std::function<void(CallIntegrationStatus)> onStatusChange;
    std::function<void(const std::optional<CallSnapshot>&)> onCallChange;
    std::function<void(CallActionKind, bool)> onActionResult;

    void start();
    void stop();
    void accept();
    void decline();
    void toggleMute();
    void end();

    // The read composition, on the read's thread.
    static CallAXObservation readObservation(CallAXOperations& driver, ReadHints hints, const CancellationToken* cancel);
    // One action's strategy, on the action queue.
    static bool runAction(CallAXOperations& driver, platform::Telephony* telephony, CallActionKind kind);

    bool isPolling() const { return m_timer.isValid(); }
    bool isReading() const { return m_reading; }
    bool isPausedForDisplaySleep() const { return m_pausedForDisplaySleep; }
    const std::optional<CallSnapshot>& lastSnapshot() const { return m_lastSnapshot; }

private:
    struct ReadoptableCall {
        std::string callID;
        std::string caller;
        std::string subtitle;
        CallSource source { CallSource::unknown };
        bool isVideo { false };
        Date at;
    };

    void scheduleTimer();
    void poll();
    void displaySleepChanged(bool asleep);
    void applyObservation(const CallAXObservation& observation);
    void ring(const CallPartyInfo& party, const std::optional<Rect>& bannerFrame);
    void activate(const CallAXObservation& observation, const std::optional<CallPartyInfo>& ringing);
    void noteMiss();
    void ringLoss();
    void adoptActiveCall();
    void makeCallID();
    void republish();
    void publish(const std::optional<CallSnapshot>& snapshot);
    void clearCallState();
    void setStatus(CallIntegrationStatus status);
    void requestBannerOCR(const std::optional<Rect>& frame);
    void applyOCRResult(const std::string& callID, const std::optional<CallBannerOCRResult>& result);
    void queueAction(CallActionKind kind);
    // Whether a call can be seen now, so the poll has something to watch.
    bool wantsPolling() const;
    void updatePolling();
    Date now() const;

    static Task<> runRead(CallService* service, std::weak_ptr<int> alive, std::shared_ptr<CallAXOperations> driver,
                          platform::Telephony* telephony, ReadHints hints, std::uint64_t generation);
    static Task<> runRecognition(CallService* service, std::weak_ptr<int> alive,
                                 std::function<Task<std::optional<CallBannerOCRResult>>(Rect)> recognize, Rect frame,
                                 std::string callID);
    static Task<> runActionTask(CallService* service, std::weak_ptr<int> alive, SerialQueue* queue,
                                std::shared_ptr<CallAXOperations> driver, platform::Telephony* telephony,
                                CallActionKind kind);

    Configuration m_configuration;
    Timer m_timer;
    bool m_reading { false };
    Date m_readingStartedAt { Date::distantPast() };
    Task<> m_readTask;
    std::uint64_t m_generation { 0 };
    std::optional<CallIntegrationStatus> m_lastStatus;
    std::optional<CallSnapshot> m_lastSnapshot;
    std::optional<std::string> m_callID;
    std::optional<CallSnapshot::Phase> m_phase;
    std::string m_caller;
    std::string m_subtitle;
    CallSource m_source { CallSource::unknown };
    bool m_isVideoCall { false };
    std::optional<bool> m_lastMuted;
    std::optional<Date> m_ringLostAt;
    int m_activeMisses { 0 };
    int m_callSerial { 0 };
    int m_ocrAttempts { 0 };
    Date m_lastOCRAt { Date::distantPast() };
    std::optional<Date> m_ocrWindowStartedAt;
    std::optional<std::string> m_ocrInFlightCallID;
    std::optional<ReadoptableCall> m_readoptableCall;
    bool m_isDisplayAsleep { false };
    bool m_pausedForDisplaySleep { false };
    Cancellable m_displaySleepObserver;
    std::vector<Cancellable> m_appLifecycleObservers;
    Cancellable m_telephonyObserver;
    bool m_actionInFlight { false };
    bool m_started { false };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
