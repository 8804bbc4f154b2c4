/*
 * Tracks one call at a time by repeated reads and publishes a snapshot whenever what is known of
 * it changes. poll() starts a background read, whose observation returns to applyObservation; that
 * picks ring, activate, noteMiss or ringLoss, and these update the call's fields and publish. Each
 * read carries the generation it was started under, so a result that stop() or a timeout has
 * overtaken is dropped. The timer runs only while a call or a call application gives reason to
 * look. Where a modem takes voice calls, it replaces the accessibility driver for both reading and
 * acting.
 */
#include "Tarnwick/Communication/CallService.hpp"

#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

#include "Foundation/CompletionAwaiter.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Text.hpp"
#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/ProcessList.hpp"
#include "Platform/ScreenCapture.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Platform/Telephony.hpp"
#include "Platform/TextRecognition.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Communication/CallTextRules.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"

namespace tarnwick {

namespace {

const Logger& callServiceActionsLog() {
    static const Logger log("com.tarnwick.calls", "Actions");
    return log;
}

// One queue for the whole process, so that button presses from several services cannot interleave
// unless a configuration brings its own queue.
SerialQueue& sharedCallActionQueue() {
    static SerialQueue queue("tarnwick.call.actions");
    return queue;
}

bool isCallApplication(const std::string& bundleID) {
    return bundleID == kFaceTimeBundleID || bundleID == kPhoneBundleID;
}

// An unknown state does not count as live, so such a call neither keeps the polling going nor gets
// hung up.
bool isLiveModemCall(const platform::VoiceCall& call) {
    return call.state != platform::VoiceCall::State::terminated && call.state != platform::VoiceCall::State::unknown;
}

// The observation a modem's calls give, in place of the accessibility scans.
CallAXObservation modemObservation(const std::vector<platform::VoiceCall>& calls) {
    using State = platform::VoiceCall::State;
    CallAXObservation o;
    for (const auto& call : calls) {
        // Only the first ringing call is reported. No banner frame is set for it, so a modem's
        // call never leads to text recognition.
        if (call.direction == platform::VoiceCall::Direction::incoming && call.state == State::ringingIn) {
            if (!o.bannerRinging)
                o.bannerRinging = CallPartyInfo { call.number, calltext::defaultSubtitle(CallSource::phone), CallSource::phone };
        } else if (call.state == State::active || call.state == State::held) {
            // A held call counts as active, which keeps its card up during the hold. Calls in the
            // remaining states, such as one still being dialled, add nothing to the observation.
            o.inCallWindow = true;
            o.activeSource = CallSource::phone;
            if (!o.activeCaller && !call.number.empty()) o.activeCaller = call.number;
        }
    }
    return o;
}

// Names the call an action is meant for, or nothing when no call fits. Accept and decline look
// only at incoming calls that ring; mute has no match.
std::optional<std::string> modemCallFor(const std::vector<platform::VoiceCall>& calls, CallActionKind kind) {
    using State = platform::VoiceCall::State;
    for (const auto& call : calls) {
        const bool ringing = call.direction == platform::VoiceCall::Direction::incoming && call.state == State::ringingIn;
        switch (kind) {
        case CallActionKind::accept:
        case CallActionKind::decline:
            if (ringing) return call.identifier;
            break;
        case CallActionKind::end:
            // A ringing call is passed over at first: with one call active and another waiting,
            // end hangs up the active one.
            if (isLiveModemCall(call) && !ringing) return call.identifier;
            break;
        case CallActionKind::mute: break;
        }
    }
    // Only when every live call is ringing does end fall back to the first of them.
    if (kind == CallActionKind::end)
        for (const auto& call : calls)
            if (isLiveModemCall(call)) return call.identifier;
    return std::nullopt;
}

}

// Wires the service to the installed platform services. The closures hold shared pointers by
// value, so what they use lives as long as they do. Without installed services the empty
// configuration is returned, and poll() then reports that accessibility is needed.
CallService::Configuration CallService::defaultConfiguration() {
    Configuration c;
    if (!platform::Services::isInstalled()) return c;
    auto& s = platform::Services::current();
    auto accessibility = s.accessibility;
    auto workspace = s.workspace;
    auto processList = s.processList;
    auto panels = s.panels;
    auto screens = s.screens;
    auto events = s.events;
    if (accessibility) {
        // The driver's functions run on the read task and the action queue; they keep their services alive.
        CallAXEnvironment env { .accessibility = *accessibility };
        // Nothing means that the windows cannot be listed, which differs from an empty list.
        env.windowList = [panels]() -> std::optional<std::vector<platform::WindowInfo>> {
            if (!panels) return std::nullopt;
            return panels->windowList();
        };
        env.lookUpProcess = [workspace](const std::string& bundleID) -> std::optional<std::int32_t> {
            if (!workspace) return std::nullopt;
            const auto apps = workspace->runningApplications(bundleID);
            if (apps.empty()) return std::nullopt;
            return apps.front()->processIdentifier();
        };
        env.processExists = [processList](std::int32_t pid) {
            // Signal 0 delivers nothing and only tests whether the process can be signalled.
            return processList ? processList->sendSignal(pid, 0) == 0 : ::kill(pid, 0) == 0;
        };
        env.screenFrames = [screens] {
            std::vector<Rect> frames;
            if (screens)
                for (const auto& screen : screens->screens()) frames.push_back(screen.frame);
            return frames;
        };
        // The pointer's global coordinates have their origin at the bottom left of the first screen.
        auto flipY = [screens](Point p) {
            const auto all = screens ? screens->screens() : std::vector<platform::Screen> {};
            return all.empty() ? p : Point { p.x, all.front().frame.maxY() - p.y };
        };
        env.pointerLocation = [events, flipY]() -> std::optional<Point> {
            if (!events) return std::nullopt;
            return flipY(events->mouseLocation());
        };
        // The mask looks at the two lowest button bits, the left and right buttons, and ignores
        // any others.
        env.mouseButtonDown = [events] { return events && (events->pressedMouseButtons() & 0b11) != 0; };
        env.postPointerEvent = [events, flipY](CallPointerEvent kind, Point at) {
            if (!events) return;
            platform::Event e;
            e.type = kind == CallPointerEvent::moved ? platform::EventType::mouseMoved
                : kind == CallPointerEvent::leftDown ? platform::EventType::leftMouseDown
                                                     : platform::EventType::leftMouseUp;
            // The driver gives points with a top-left origin, so they are turned back into the
            // event system's coordinates before posting.
            e.screenLocation = flipY(at);
            e.locationInWindow = e.screenLocation;
            events->post(e);
        };
        // This blocks the calling thread, which is one reason why the driver's work is kept on the
        // background read and the action queue.
        env.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
        auto driver = std::make_shared<CallAXDriver>(std::move(env));
        // The driver reads through the accessibility service, so it holds it for as long as it lives.
        c.driver = std::shared_ptr<CallAXOperations>(driver.get(), [driver, accessibility](CallAXOperations*) {});
    }
    auto permissions = s.permissions;
    // Trust is asked for anew on every poll, so a grant or a withdrawal takes effect without a
    // restart.
    c.isTrusted = [permissions] { return permissions && permissions->isProcessTrusted(); };
    c.screenCaptureAllowed = [permissions] { return permissions && permissions->preflightScreenCaptureAccess(); };
    auto capture = s.screenCapture;
    auto recognizer = s.textRecognizer;
    // The environment holds the capture service as a bare pointer. The shared pointer captured by
    // this closure keeps it alive, so the closure must outlast the recognition it starts.
    c.recognizeBanner = [capture, recognizer, permissions](Rect frame) {
        CallBannerOCR::Environment env;
        env.captureAllowed = [permissions] { return permissions && permissions->preflightScreenCaptureAccess(); };
        env.screenCapture = capture.get();
        env.recognizer = recognizer;
        return CallBannerOCR::recognize(std::move(env), frame);
    };
    // These two are bare pointers that the configuration does not own; the installed services must
    // keep them alive for as long as the call service uses them.
    c.workspace = workspace.get();
    c.telephony = s.telephony.get();
    return c;
}

CallService::CallService() : CallService(defaultConfiguration()) {}

CallService::CallService(Configuration configuration) : m_configuration(std::move(configuration)) {}

// Unlike stop(), this calls no callback. Closures already queued hold only a weak reference to
// m_alive, find it expired and return before touching the object.
CallService::~CallService() {
    m_timer.invalidate();
    m_readTask.cancel();
    m_displaySleepObserver.cancel();
    for (auto& token : m_appLifecycleObservers) token.cancel();
    m_telephonyObserver.cancel();
}

Date CallService::now() const { return Clock::date(); }

// Repeats are swallowed, so poll() can report its status each time. The value is stored before the
// callback, so a handler that calls back in sees the new status.
void CallService::setStatus(CallIntegrationStatus status) {
    if (m_lastStatus == status) return;
    m_lastStatus = status;
    if (onStatusChange) onStatusChange(status);
}

// Begins with stop(), so a second start leaves no doubled observers and drops the tracked call. A
// listener may therefore hear disabled before checking.
void CallService::start() {
    stop();
    ++m_generation;
    m_started = true;
    setStatus(CallIntegrationStatus::checking);
    if (m_configuration.driver) m_configuration.driver->resetCaches();
    std::weak_ptr<int> alive = m_alive;
    if (auto* workspace = m_configuration.workspace) {
        // Any launch or exit can make cached process data stale, so it is forgotten for every
        // application. That must come before updatePolling(), which may start a read at once. Only
        // the two call applications change whether polling is wanted.
        auto lifecycle = [this, alive](const platform::RunningApplicationRef& app) {
            if (!alive.lock() || !app) return;
            const auto bundleID = app->bundleIdentifier();
            if (!bundleID) return;
            if (m_configuration.driver) m_configuration.driver->forgetProcess(*bundleID);
            if (isCallApplication(*bundleID)) updatePolling();
        };
        m_appLifecycleObservers.push_back(workspace->didLaunchApplication.connect(lifecycle));
        m_appLifecycleObservers.push_back(workspace->didTerminateApplication.connect(lifecycle));
    }
    if (auto* telephony = m_configuration.telephony) {
        m_telephonyObserver = telephony->callsDidChange.connect([this, alive] {
            if (alive.lock()) updatePolling();
        });
    }
    const Published<bool>& asleep =
        m_configuration.displayAsleep ? *m_configuration.displayAsleep : SystemActivity::shared().isDisplayAsleep;
    m_isDisplayAsleep = asleep.get();
    // The last value is shared with the closure, so the observer can tell a real change from the
    // value it is handed on subscribing.
    auto last = std::make_shared<bool>(m_isDisplayAsleep);
    m_displaySleepObserver = asleep.sink([this, alive, last](const bool& value) {
        if (!alive.lock() || value == *last) return;  // the current value and repeats
        *last = value;
        // The change is applied on the main queue. The service can go away between queuing and
        // running, hence the second check.
        MainQueue::shared().async([this, alive, value] {
            if (alive.lock()) displaySleepChanged(value);
        });
    });
    // The timer is set only if there is something to watch, but one poll runs regardless, so that
    // the status moves on from checking.
    if (wantsPolling()) scheduleTimer();
    poll();
}

// Ends all watching and tells listeners that the call is gone. Raising the generation voids a read
// still under way. An action in flight is left to finish and still reports its result.
void CallService::stop() {
    ++m_generation;
    m_started = false;
    m_timer.invalidate();
    m_timer = {};
    m_pausedForDisplaySleep = false;
    m_displaySleepObserver.cancel();
    for (auto& token : m_appLifecycleObservers) token.cancel();
    m_appLifecycleObservers.clear();
    m_telephonyObserver.cancel();
    m_readTask.cancel();
    m_readTask = {};
    m_reading = false;
    // A call remembered from before the stop must not lend its id to one found after the next
    // start.
    m_readoptableCall.reset();
    clearCallState();
    publish(std::nullopt);
    setStatus(CallIntegrationStatus::disabled);
}

// Going to sleep is only noted here; the next poll() decides whether to pause, because a tracked
// call is followed even with the display off. Waking resumes polling only if poll() had paused it.
void CallService::displaySleepChanged(bool asleep) {
    m_isDisplayAsleep = asleep;
    if (!asleep && m_pausedForDisplaySleep) {
        m_pausedForDisplaySleep = false;
        if (wantsPolling()) scheduleTimer();
        poll();
    }
}

// Replaces any earlier timer, so there is never more than one. The common run loop mode lets it
// fire while a menu or a drag holds the loop, and each firing hops to the main queue before
// polling.
void CallService::scheduleTimer() {
    m_timer.invalidate();
    std::weak_ptr<int> alive = m_alive;
    m_timer = Timer::scheduled(pollInterval, true, pollTolerance,
                               [this, alive] {
                                   MainQueue::shared().async([this, alive] {
                                       if (alive.lock()) poll();
                                   });
                               },
                               RunLoopMode::common);
}

// A tracked or still published call always keeps the polling on, so its end gets noticed even
// after its application has quit. Otherwise a live modem call or a running call application is
// needed.
bool CallService::wantsPolling() const {
    if (m_phase || m_lastSnapshot) return true;
    if (auto* telephony = m_configuration.telephony) {
        const auto calls = telephony->calls();
        if (std::any_of(calls.begin(), calls.end(), isLiveModemCall)) return true;
    }
    if (auto* workspace = m_configuration.workspace) {
        for (const char* bundleID : { kFaceTimeBundleID, kPhoneBundleID })
            if (!workspace->runningApplications(bundleID).empty()) return true;
    }
    return false;
}

// Brings the timer in line with wantsPolling(). During a display-sleep pause it does nothing,
// since displaySleepChanged() owns the restart.
void CallService::updatePolling() {
    if (!m_started || m_pausedForDisplaySleep) return;
    const bool wanted = wantsPolling();
    if (wanted && !m_timer.isValid()) {
        // The first poll runs at once, so a call that made its application launch does not wait
        // out an interval.
        scheduleTimer();
        poll();
    } else if (!wanted && m_timer.isValid()) {
        m_timer.invalidate();
        m_timer = {};
    }
}

void CallService::poll() {
    // Only one read runs at a time, and a tick during it is skipped. A read that hangs past
    // readAbandonAfter is cancelled and its generation retired, so a late answer is ignored, and
    // this same tick starts a new one.
    if (m_reading) {
        if (now().timeIntervalSince(m_readingStartedAt) > readAbandonAfter) {
            m_readTask.cancel();
            m_readTask = {};
            m_reading = false;
            ++m_generation;
        } else {
            return;
        }
    }
    // With the display asleep and no call to follow, polling stops altogether until the display
    // wakes.
    if (m_isDisplayAsleep && !m_phase && !m_lastSnapshot) {
        m_timer.invalidate();
        m_timer = {};
        m_pausedForDisplaySleep = true;
        return;
    }
    // A modem's calls are read from the modem, which needs no accessibility trust.
    const bool modemAnswers = m_configuration.telephony && m_configuration.telephony->hasVoiceModem();
    if (!modemAnswers && (!m_configuration.isTrusted || !m_configuration.isTrusted())) {
        // Without trust nothing can be said of any call, so the card is withdrawn. The timer is
        // left as it is, so a running one picks up a later grant.
        setStatus(CallIntegrationStatus::needsAccessibility);
        clearCallState();
        publish(std::nullopt);
        return;
    }
    setStatus(CallIntegrationStatus::ready);
    m_reading = true;
    m_readingStartedAt = now();
    // The hints are copied now because the read runs on another thread and must not look at the
    // service's fields. A source is handed over only while a call is tracked.
    ReadHints hints { m_phase.has_value(), m_phase ? std::optional(m_source) : std::nullopt };
    m_readTask = runRead(this, m_alive, m_configuration.driver, m_configuration.telephony, hints, m_generation);
}

// Gathers one observation from the banner, the two applications and, if needed, their menus. It
// works only with the driver and its arguments. Cancellation is checked after each slow step, and
// a read that was cut short is marked degraded, so that what it failed to see is not taken for
// absent.
CallAXObservation CallService::readObservation(CallAXOperations& driver, ReadHints hints, const CancellationToken* cancel) {
    auto cancelled = [cancel] { return cancel && cancel->isCancelled(); };
    CallAXObservation o;
    if (const auto scan = driver.scanBanner(cancel); scan && scan->callBanner) {
        o.bannerFrame = scan->callBannerFrame;
        const CallPartyInfo party = calltext::interpretBannerTexts(scan->texts, scan->source);
        // A banner that offers end or mute but no answer belongs to a call already taken. Any
        // other call banner counts as ringing.
        if (!scan->answer && (scan->end || scan->mute)) {
            o.overlayActive = true;
            // The controls sit in the notification centre's banner, so that process becomes the
            // host whose mute menu is asked for below.
            o.activeHostBundleID = kNotificationCenterBundleID;
            o.activeCaller = party.caller;
            o.activeSubtitle = party.subtitle;
            o.activeMuted = scan->muted;
            o.activeSource = party.source;
            // Video is only ever confirmed here; a banner that does not show it proves nothing and
            // leaves the field unset.
            if (scan->isVideo) o.activeIsVideo = true;
        } else {
            o.bannerRinging = party;
        }
    }
    if (cancelled()) {
        o.degraded = true;
        return o;
    }
    driver.scanApp(kFaceTimeBundleID, true, o, cancel);
    if (cancelled()) {
        o.degraded = true;
        return o;
    }
    driver.scanApp(kPhoneBundleID, false, o, cancel);
    if (cancelled()) {
        o.degraded = true;
        return o;
    }
    // The menus are read only when something hints at a call or one is already tracked, which
    // spares an idle poll the extra work.
    if (o.overlayActive || o.inCallWindow || o.bannerRinging || o.inAppRinging || hints.callTracked) {
        CallMuteMenuState menu;
        if (o.activeHostBundleID) {
            menu = driver.muteMenuState(*o.activeHostBundleID, cancel);
        } else if (hints.trackedSource == CallSource::faceTime) {
            menu = driver.muteMenuState(kFaceTimeBundleID, cancel);
        } else if (hints.trackedSource == CallSource::phone) {
            menu = driver.muteMenuState(kPhoneBundleID, cancel);
        } else {
            // With no known host or source, FaceTime's menu is asked first, and the phone's only
            // if that one shows no active call.
            menu = driver.muteMenuState(kFaceTimeBundleID, cancel);
            if (!menu.active) menu = driver.muteMenuState(kPhoneBundleID, cancel);
        }
        o.menuActive = menu.active;
        // A mute state read from the banner or window wins over the menu's.
        if (!o.activeMuted) o.activeMuted = menu.muted;
    }
    if (cancelled()) o.degraded = true;
    return o;
}

Task<> CallService::runRead(CallService* service, std::weak_ptr<int> alive, std::shared_ptr<CallAXOperations> driver,
                            platform::Telephony* telephony, ReadHints hints, std::uint64_t generation) {
    // A modem that takes voice calls answers for the calls; its state is read here, on the main thread.
    std::optional<std::vector<platform::VoiceCall>> modemCalls;
    if (telephony && telephony->hasVoiceModem()) modemCalls = telephony->calls();
    // The closure takes copies, so it stays valid if the service is destroyed meanwhile. With
    // modem calls at hand the driver is not touched, and with neither source the observation is
    // empty, which reads as no call.
    auto reading = background([driver, hints, modemCalls](const CancellationToken& token) {
        if (modemCalls) return modemObservation(*modemCalls);
        if (!driver) return CallAXObservation {};
        return readObservation(*driver, hints, &token);
    });
    const CallAXObservation observation = co_await reading;
    // The liveness test must come first, since the generation can be read only from a service that
    // still exists.
    if (!alive.lock() || service->m_generation != generation) co_return;
    // The flag is lowered before the observation is applied, because applying it may call poll(),
    // which would turn back while a read counts as running.
    service->m_reading = false;
    service->m_readTask = {};
    service->applyObservation(observation);
}

// Turns one observation into exactly one step of the call's life. Ringing is weighed first, then
// signs of an active call, then what their absence means for the current phase.
void CallService::applyObservation(const CallAXObservation& o) {
    using Phase = CallSnapshot::Phase;
    std::optional<CallPartyInfo> ringing;
    if (o.bannerRinging && o.inAppRinging) {
        const auto& b = *o.bannerRinging;
        const auto& i = *o.inAppRinging;
        // The merge goes field by field and prefers the banner; the application's own window fills
        // in only where the banner has an unknown source, an implausible name or a generic
        // subtitle.
        CallPartyInfo merged;
        merged.source = b.source != CallSource::unknown ? b.source : i.source;
        merged.caller = calltext::isPlausibleCallerName(b.caller) ? b.caller
            : calltext::isPlausibleCallerName(i.caller)            ? i.caller
                                                                   : b.caller;
        merged.subtitle = !calltext::isGenericCallLabel(b.subtitle) ? b.subtitle
            : !calltext::isGenericCallLabel(i.subtitle)             ? i.subtitle
                                                                    : b.subtitle;
        ringing = merged;
    } else if (o.bannerRinging) {
        ringing = o.bannerRinging;
    } else if (o.inAppRinging) {
        ringing = o.inAppRinging;
    }

    const bool windowEvidence = o.overlayActive || o.inCallWindow;
    bool activeEvidence = false;
    bool ringSuppressed = false;
    bool degradedBranch = false;
    if (windowEvidence) {
        activeEvidence = true;
        // Call controls on screen silence a ring only if the call is already active: that ring is
        // then a second call and does not replace the first. While still ringing, the ring wins.
        ringSuppressed = true;
    } else if (o.menuActive && m_phase == Phase::active) {
        activeEvidence = true;
    } else {
        degradedBranch = o.degraded;
    }

    // In a complete read, absence counts: an active call records a miss and a ringing one starts
    // or continues its grace period.
    if (!degradedBranch) {
        if (ringing && !(ringSuppressed && m_phase == Phase::active)) ring(*ringing, o.bannerFrame);
        else if (activeEvidence) activate(o, ringing);
        else if (m_phase == Phase::active) noteMiss();
        else if (!m_phase) publish(std::nullopt);
        else ringLoss();
    } else {
        // A degraded read may report a ring but never counts as a miss, so a slow or cancelled
        // scan cannot end a call.
        if (ringing) ring(*ringing, o.bannerFrame);
        else if (!m_phase) publish(std::nullopt);
        else republish();
    }
    // This comes last, when the phase is settled, so that the timer can stop once the call has
    // ended and no call application is running.
    updatePolling();
}

void CallService::ring(const CallPartyInfo& party, const std::optional<Rect>& bannerFrame) {
    // A ring that was missed once and now returns counts as a new call, even within the grace
    // period: it gets a fresh id and keeps nothing of the earlier caller.
    if (m_ringLostAt && m_phase == CallSnapshot::Phase::ringing) clearCallState();
    m_ringLostAt.reset();
    m_activeMisses = 0;
    if (!m_callID) makeCallID();
    m_phase = CallSnapshot::Phase::ringing;
    if (party.source != CallSource::unknown) m_source = party.source;
    // Only a plausible name replaces the stored one, so a poorer reading does not wipe out a name
    // that was recognised earlier.
    if (calltext::isPlausibleCallerName(party.caller)) m_caller = party.caller;
    if (!party.subtitle.empty()) m_subtitle = party.subtitle;
    // The video flag is only raised here and stays up until the call state is cleared.
    if (text::lowercased(party.subtitle).find("video") != std::string::npos) m_isVideoCall = true;
    republish();
    // Recognition comes after publishing, so the card appears at once and gains the name later.
    requestBannerOCR(bannerFrame);
}

// Moves the call to active, or takes up one first seen when already answered. A call that rang
// keeps its id and its name, and new evidence mostly fills gaps.
void CallService::activate(const CallAXObservation& o, const std::optional<CallPartyInfo>& ringing) {
    m_ringLostAt.reset();
    m_activeMisses = 0;
    if (!m_callID) adoptActiveCall();
    m_phase = CallSnapshot::Phase::active;
    if (o.activeSource == CallSource::faceTime || o.activeSource == CallSource::phone) m_source = *o.activeSource;
    if (o.activeIsVideo) m_isVideoCall = true;
    // Video from an unknown source is taken to be FaceTime.
    if (m_isVideoCall && m_source == CallSource::unknown) m_source = CallSource::faceTime;
    if (!calltext::isPlausibleCallerName(m_caller) && o.activeCaller && calltext::isPlausibleCallerName(*o.activeCaller))
        m_caller = *o.activeCaller;
    // With no name at all, the ring's party is taken whole, even if its caption would not pass as
    // a name; republish() then substitutes a fallback.
    if (ringing && m_caller.empty()) {
        m_caller = ringing->caller;
        m_subtitle = ringing->subtitle;
        if (ringing->source != CallSource::unknown) m_source = ringing->source;
    }
    if (o.activeSubtitle && !calltext::isGenericCallLabel(*o.activeSubtitle)) m_subtitle = *o.activeSubtitle;
    // "Incoming call" no longer fits once the call is active.
    if (m_isVideoCall && (m_subtitle.empty() || m_subtitle == "Incoming call")) m_subtitle = "FaceTime Video";
    // A read that cannot tell the mute state keeps the last known one, so the microphone button
    // does not flicker.
    if (o.activeMuted) m_lastMuted = o.activeMuted;
    republish();
}

// An active call ends only after missesBeforeLoss misses in a row; ring() and activate() set the
// count back to zero. Were the limit 3, two misses would republish the call and the third would
// end it.
void CallService::noteMiss() {
    ++m_activeMisses;
    if (m_activeMisses < missesBeforeLoss) {
        republish();
        return;
    }
    // What identifies the call is saved before the fields are cleared, so adoptActiveCall() can
    // revive it if it shows up again soon.
    if (m_callID) m_readoptableCall = ReadoptableCall { *m_callID, m_caller, m_subtitle, m_source, m_isVideoCall, now() };
    clearCallState();
    publish(std::nullopt);
}

// A lost ring is judged by time, not by count: the first miss starts the clock, and only a later
// miss more than ringLossGrace after it withdraws the card.
void CallService::ringLoss() {
    if (!m_ringLostAt) {
        m_ringLostAt = now();
        republish();
        return;
    }
    if (now().timeIntervalSince(*m_ringLostAt) > ringLossGrace) {
        clearCallState();
        publish(std::nullopt);
    } else {
        republish();
    }
}

// Gives an active call without an id either the id of the call lost moments ago or a new one. With
// the old id, listeners see the same call go on instead of a second one.
void CallService::adoptActiveCall() {
    const auto readoptable = std::move(m_readoptableCall);
    // Moving from an optional leaves it engaged, so the reset is what makes the memory good for
    // one use only.
    m_readoptableCall.reset();
    if (readoptable && now().timeIntervalSince(readoptable->at) <= readoptionWindow) {
        m_callID = readoptable->callID;
        // What the service already holds goes before the remembered values.
        if (m_caller.empty()) m_caller = readoptable->caller;
        if (m_subtitle.empty()) m_subtitle = readoptable->subtitle;
        if (m_source == CallSource::unknown) m_source = readoptable->source;
        if (readoptable->isVideo) m_isVideoCall = true;
        return;
    }
    makeCallID();
}

// The serial keeps ids apart when two calls begin within the same second. A second call begun at
// 1000.7 seconds gets "call.2.1000". The time allowed for text recognition starts here too.
void CallService::makeCallID() {
    ++m_callSerial;
    const Date at = now();
    m_callID = "call." + std::to_string(m_callSerial) + "." + std::to_string(static_cast<long long>(std::trunc(at.secondsSince1970)));
    m_ocrWindowStartedAt = at;
}

// Builds the snapshot with fallbacks, so caller and subtitle are never left generic by accident.
// The fallbacks go only into the snapshot, not into the fields, so a better reading can still
// replace them later.
void CallService::republish() {
    if (!m_callID || !m_phase) return;
    CallSnapshot snapshot;
    snapshot.callID = *m_callID;
    snapshot.phase = *m_phase;
    snapshot.caller = calltext::isPlausibleCallerName(m_caller) ? m_caller : "Unknown caller";
    if (!calltext::isGenericCallLabel(m_subtitle)) snapshot.subtitle = m_subtitle;
    else if (m_isVideoCall) snapshot.subtitle = "FaceTime Video";
    else snapshot.subtitle = calltext::defaultSubtitle(m_source);
    snapshot.isVideo = m_isVideoCall;
    snapshot.isMuted = m_lastMuted;
    publish(snapshot);
}

// Equal snapshots are dropped, which lets every poll republish without waking the listeners. The
// new value is stored first, so a handler that calls back in does not get it twice.
void CallService::publish(const std::optional<CallSnapshot>& snapshot) {
    if (snapshot == m_lastSnapshot) return;
    m_lastSnapshot = snapshot;
    if (onCallChange) onCallChange(snapshot);
}

// Forgets the call without telling anyone; callers that end a call must publish nothing
// afterwards. The readoptable call is kept on purpose, as noteMiss() stores it just before.
void CallService::clearCallState() {
    m_callID.reset();
    m_phase.reset();
    m_caller.clear();
    m_subtitle.clear();
    m_source = CallSource::unknown;
    m_isVideoCall = false;
    m_lastMuted.reset();
    m_ringLostAt.reset();
    m_activeMisses = 0;
    m_ocrAttempts = 0;
    // The distant past lets the next call's first recognition run without waiting out the
    // one-second spacing.
    m_lastOCRAt = Date::distantPast();
    m_ocrWindowStartedAt.reset();
    // A recognition still running is thereby disowned: applyOCRResult() finds no matching id and
    // drops its result.
    m_ocrInFlightCallID.reset();
}

// Banner recognition

void CallService::requestBannerOCR(const std::optional<Rect>& frame) {
    // Recognition needs a banner frame and a call id, and only one may run at a time. It is
    // skipped once both name and subtitle are good.
    if (!frame || !m_callID || m_ocrInFlightCallID) return;
    if (calltext::isPlausibleCallerName(m_caller) && !calltext::isGenericCallLabel(m_subtitle)) return;
    const Date at = now();
    if (!m_ocrWindowStartedAt) m_ocrWindowStartedAt = at;
    if (at.timeIntervalSince(*m_ocrWindowStartedAt) > 20.0) return;
    // The count is tested before it is raised, so values 0 to 15 pass and a call gets at most 16
    // attempts. They also lie at least a second apart and within 20 seconds of the window's start.
    if (m_ocrAttempts > 15) return;
    if (at.timeIntervalSince(m_lastOCRAt) < 1.0) return;
    if (!m_configuration.screenCaptureAllowed || !m_configuration.screenCaptureAllowed()) return;
    if (!m_configuration.recognizeBanner) return;
    ++m_ocrAttempts;
    m_lastOCRAt = at;
    // This mark must be set before the recognition starts, since applyOCRResult() accepts only a
    // result that matches it.
    m_ocrInFlightCallID = m_callID;
    runRecognition(this, m_alive, m_configuration.recognizeBanner, *frame, *m_callID);
}

Task<> CallService::runRecognition(CallService* service, std::weak_ptr<int> alive,
                                   std::function<Task<std::optional<CallBannerOCRResult>>(Rect)> recognize, Rect frame,
                                   std::string callID) {
    // The function was passed by value, so the coroutine keeps it, and the services it captured,
    // alive until the result is in.
    auto recognizing = recognize(frame);
    const auto result = co_await recognizing;
    if (!alive.lock()) co_return;
    service->applyOCRResult(callID, result);
}

void CallService::applyOCRResult(const std::string& callID, const std::optional<CallBannerOCRResult>& r) {
    if (m_ocrInFlightCallID != callID) return;
    // The mark is lifted even when nothing was recognised, so that a later poll may try again.
    m_ocrInFlightCallID.reset();
    if (m_callID != callID || !r) return;
    // Recognised text fills only what is still missing; a plausible name or a specific subtitle
    // from accessibility stays.
    if (!calltext::isPlausibleCallerName(m_caller) && r->caller && calltext::isPlausibleCallerName(*r->caller))
        m_caller = *r->caller;
    if (calltext::isGenericCallLabel(m_subtitle) && r->subtitle && !r->subtitle->empty()) m_subtitle = *r->subtitle;
    if (m_source == CallSource::unknown && r->source) m_source = *r->source;
    if (r->isVideo) m_isVideoCall = true;
    republish();
}

// Actions

void CallService::accept() { queueAction(CallActionKind::accept); }
void CallService::decline() { queueAction(CallActionKind::decline); }
void CallService::toggleMute() { queueAction(CallActionKind::mute); }
void CallService::end() { queueAction(CallActionKind::end); }

// A press while another action runs is dropped, not queued, so a double click on mute cannot
// toggle twice.
void CallService::queueAction(CallActionKind kind) {
    if (m_actionInFlight) return;
    m_actionInFlight = true;
    SerialQueue* queue = m_configuration.actionQueue ? m_configuration.actionQueue : &sharedCallActionQueue();
    runActionTask(this, m_alive, queue, m_configuration.driver, m_configuration.telephony, kind);
}

Task<> CallService::runActionTask(CallService* service, std::weak_ptr<int> alive, SerialQueue* queue,
                                  std::shared_ptr<CallAXOperations> driver, platform::Telephony* telephony,
                                  CallActionKind kind) {
    // Stays false when there is neither a modem nor a driver, and also when the modem has no call
    // that fits the action.
    bool success = false;
    if (telephony && telephony->hasVoiceModem()) {
        // The modem answers on the main loop; mute has no modem counterpart.
        const auto identifier = modemCallFor(telephony->calls(), kind);
        if (identifier && kind != CallActionKind::mute) {
            const std::string id = *identifier;
            CompletionAwaiter<bool> answering([telephony, kind, id](std::function<void(bool)> done) {
                if (kind == CallActionKind::accept) telephony->accept(id, std::move(done));
                else telephony->hangUp(id, std::move(done));
            });
            success = co_await answering;
        }
    } else if (driver) {
        // Driver actions may block while they wait for the interface, so they run on the action
        // queue and this coroutine waits for the outcome.
        auto acting = onQueue(*queue, [driver, kind] { return runAction(*driver, nullptr, kind); });
        success = co_await acting;
    }
    if (!alive.lock()) co_return;
    // The flag is lowered before the callback, so the handler can start a further action straight
    // away.
    service->m_actionInFlight = false;
    if (service->onActionResult) service->onActionResult(kind, success);
}

// Works through the places where a control may be found, from the banner outward. Accept and
// decline are left to the driver's one search.
bool CallService::runAction(CallAXOperations& driver, platform::Telephony*, CallActionKind kind) {
    switch (kind) {
    case CallActionKind::accept: return driver.pressAnswerOrDecline(true);
    case CallActionKind::decline: return driver.pressAnswerOrDecline(false);
    case CallActionKind::mute: {
        // Mute is a toggle, so the first control found settles the matter, whether or not the
        // press succeeds: pressing a second one after it could undo the change.
        if (const auto banner = driver.scanBanner(); banner && banner->mute) return driver.pressElement(banner->mute);
        for (const char* bundleID : { kFaceTimeBundleID, kPhoneBundleID })
            if (const auto control = driver.findWindowMute(bundleID, true)) return driver.pressElement(control);
        for (const char* bundleID : { kFaceTimeBundleID, kPhoneBundleID })
            if (const auto item = driver.findMenuItem(bundleID, { "mute", "unmute" })) return driver.pressElement(item);
        if (driver.pressInAppControl(CallWindowControl::mute)) return true;
        for (const char* bundleID : { kFaceTimeBundleID, kPhoneBundleID })
            if (const auto control = driver.findWindowControl(bundleID, false, CallWindowControl::mute))
                return driver.pressElement(control);
        return false;
    }
    case CallActionKind::end: {
        // End, unlike mute, moves on to the next place after a failed press, since ending a call
        // twice does no harm.
        if (const auto banner = driver.scanBanner(); banner && banner->end && driver.pressElement(banner->end)) return true;
        for (const char* bundleID : { kFaceTimeBundleID, kPhoneBundleID })
            if (const auto control = driver.findWindowControl(bundleID, false, CallWindowControl::end))
                if (driver.pressElement(control)) return true;
        if (driver.revealEndOnBanner()) return true;
        if (driver.pressInAppControl(CallWindowControl::end)) return true;
        for (const char* bundleID : { kFaceTimeBundleID, kPhoneBundleID }) {
            if (const auto item = driver.findMenuItem(bundleID, { "end", "leave", "hang" })) {
                // Here the raw result code is wanted: 0 is success, and any other value is logged
                // before the other application's menu is tried.
                const std::int32_t code = driver.performPress(item);
                if (code == 0) return true;
                callServiceActionsLog().notice("Call control AXPress failed: error={}", publicValue(code));
            }
        }
        // Closing the call's window is the last resort, once no end control could be pressed.
        return driver.closeCallWindow();
    }
    }
    return false;
}

}
