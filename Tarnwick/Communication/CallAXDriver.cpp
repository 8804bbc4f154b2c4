#include "Tarnwick/Communication/CallAXDriver.hpp"

#include <algorithm>

#include "Foundation/Logger.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/Communication/CallTextRules.hpp"
#include "Tarnwick/Communication/UnicodeScalars.hpp"

namespace tarnwick {

namespace {

// The read's cancellation, set for the length of one read entry on its thread.
thread_local const CancellationToken* tlsCallReadCancel = nullptr;

struct CallReadCancelScope {
    const CancellationToken* previous;
    explicit CallReadCancelScope(const CancellationToken* cancel) : previous(tlsCallReadCancel) {
        tlsCallReadCancel = cancel;
    }
    ~CallReadCancelScope() { tlsCallReadCancel = previous; }
};

const std::set<std::string> kAnswerExactLabels { "answer", "accept" };
const std::set<std::string> kAnswerWords { "answer", "accept", "join" };
const std::set<std::string> kDeclineExactLabels { "decline" };
const std::set<std::string> kDeclineWords { "decline", "ignore" };
const std::set<std::string> kEndWords { "end", "leave", "hang" };
const std::set<std::string> kMuteWords { "mute", "unmute", "microphone" };
const std::set<std::string> kExcludedControlWords { "message", "voicemail" };
const std::set<std::string> kMuteMenuWords { "mute", "unmute" };
const std::set<std::string> kInCallTileIdentifiers { "LocalParticipantView", "ParticipantGridView" };
const std::set<std::string> kCallerNameUIWords {
    "live", "photo", "portrait", "rotate", "camera", "microphone", "more", "end", "mute", "unmute", "video",
    "call", "facetime", "message", "answer", "decline", "accept", "fullscreen", "your", "take", "voicemail",
    "keypad", "speaker", "add", "hold", "effects", "reactions", "share", "screen", "sidebar", "info", "back",
};

bool callWordsMeet(const std::set<std::string>& words, const std::set<std::string>& table) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return table.count(w) > 0; });
}

bool callTextHas(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string callFirstLabel(const std::vector<std::string>& texts) {
    return texts.empty() ? std::string() : text::lowercased(text::trimmingWhitespaceAndNewlines(texts.front()));
}

bool isCallControlRole(const std::string& role) {
    return role == "AXButton" || role == "AXPopUpButton" || role == "AXCheckBox";
}

const Logger& callActionsLog() {
    static const Logger log("com.tarnwick.calls", "Actions");
    return log;
}

}

// Helpers

bool CallAXDriver::isCancelled() const { return tlsCallReadCancel && tlsCallReadCancel->isCancelled(); }

const std::set<std::string>& CallAXDriver::bannerSkipRoles() {
    static const std::set<std::string> roles { "AXWebArea", "AXTextArea", "AXMenuBar" };
    return roles;
}

const std::set<std::string>& CallAXDriver::appSkipRoles() {
    static const std::set<std::string> roles { "AXWebArea", "AXTextArea", "AXMenuBar", "AXScrollArea",
                                               "AXTable", "AXOutline", "AXList" };
    return roles;
}

std::optional<std::int32_t> CallAXDriver::runningProcessID(const std::string& bundleID) {
    const Date now = m_env.now();
    const auto [generation, cached] = m_processCacheBox.with([&](ProcessCache& cache) {
        const auto it = cache.table.find(bundleID);
        return std::pair(cache.generation, it == cache.table.end() ? std::optional<CachedProcess>() : it->second);
    });
    if (cached) {
        if (cached->pid) {
            if (m_env.processExists && m_env.processExists(*cached->pid)) return cached->pid;
        } else if (bundleID != kNotificationCenterBundleID && now.timeIntervalSince(cached->checkedAt) < 2.0) {
            return std::nullopt;
        }
    }
    std::optional<std::int32_t> pid = m_env.lookUpProcess ? m_env.lookUpProcess(bundleID) : std::nullopt;
    if (pid && *pid < 1) pid.reset();
    m_processCacheBox.with([&](ProcessCache& cache) {
        if (cache.generation == generation) cache.table[bundleID] = CachedProcess { pid, now };
        return 0;
    });
    return pid;
}

void CallAXDriver::resetCaches() {
    m_processCacheBox.with([](ProcessCache& cache) {
        ++cache.generation;
        cache.table.clear();
        return 0;
    });
    m_muteMenuCacheBox.with([](auto& table) {
        table.clear();
        return 0;
    });
}

void CallAXDriver::forgetProcess(const std::string& bundleID) {
    if (bundleID != kNotificationCenterBundleID && bundleID != kFaceTimeBundleID && bundleID != kPhoneBundleID) return;
    m_processCacheBox.with([&](ProcessCache& cache) {
        ++cache.generation;
        cache.table.erase(bundleID);
        return 0;
    });
}

int CallAXDriver::cacheGeneration() {
    return m_processCacheBox.with([](ProcessCache& cache) { return cache.generation; });
}

std::optional<CallAXDriver::CachedMuteMenuItem> CallAXDriver::cachedMuteMenuItem(const std::string& bundleID) {
    return m_muteMenuCacheBox.with([&](auto& table) {
        const auto it = table.find(bundleID);
        return it == table.end() ? std::optional<CachedMuteMenuItem>() : std::optional(it->second);
    });
}

CallAXDriver::Element CallAXDriver::applicationElement(std::int32_t pid) {
    auto app = m_env.accessibility.applicationElement(pid);
    if (app) m_env.accessibility.setMessagingTimeout(app, messagingTimeout);
    return app;
}

std::string CallAXDriver::readString(const Element& element, const std::string& attribute) {
    if (!element) return {};
    const auto value = m_env.accessibility.attributeValue(element, attribute);
    const auto* t = value.text();
    return t ? *t : std::string();
}

std::optional<bool> CallAXDriver::readBool(const Element& element, const std::string& attribute) {
    if (!element) return std::nullopt;
    const auto value = m_env.accessibility.attributeValue(element, attribute);
    if (auto b = value.boolean()) return b;
    if (auto n = value.number()) return *n != 0;
    return std::nullopt;
}

std::optional<double> CallAXDriver::readNumber(const Element& element, const std::string& attribute) {
    if (!element) return std::nullopt;
    const auto value = m_env.accessibility.attributeValue(element, attribute);
    if (auto n = value.number()) return n;
    if (auto b = value.boolean()) return *b ? 1.0 : 0.0;
    return std::nullopt;
}

std::string CallAXDriver::axRole(const Element& element) { return readString(element, "AXRole"); }

std::vector<CallAXDriver::Element> CallAXDriver::axElements(const Element& element, const std::string& attribute) {
    if (!element) return {};
    const auto value = m_env.accessibility.attributeValue(element, attribute);
    const auto* list = value.elements();
    if (!list) return {};
    for (const auto& e : *list) m_env.accessibility.setMessagingTimeout(e, messagingTimeout);
    return *list;
}

CallAXDriver::Labels CallAXDriver::axLabels(const Element& element) {
    Labels labels;
    labels.title = readString(element, "AXTitle");
    const std::string description = readString(element, "AXDescription");
    labels.identifier = readString(element, "AXIdentifier");
    const std::string value = readString(element, "AXValue");
    if (!labels.title.empty()) labels.texts.push_back(labels.title);
    if (!description.empty()) labels.texts.push_back(description);
    if (!labels.identifier.empty()) labels.texts.push_back(labels.identifier);
    if (!value.empty() && text::graphemeCount(value) < 40) labels.texts.push_back(value);
    return labels;
}

std::vector<std::string> CallAXDriver::splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const UChar32 c = scalars::next(text, i);
        if (scalars::isLetter(c) || (U_GET_GC_MASK(c) & U_GC_N_MASK)) {
            word.append(text.substr(start, i - start));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::set<std::string> CallAXDriver::wordSet(const std::vector<std::string>& texts) {
    std::set<std::string> words;
    for (const auto& t : texts)
        for (auto& w : splitWords(text::lowercased(t))) words.insert(std::move(w));
    return words;
}

std::optional<Rect> CallAXDriver::axFrame(const Element& element) {
    if (!element) return std::nullopt;
    const auto position = m_env.accessibility.attributeValue(element, "AXPosition").point();
    const auto size = m_env.accessibility.attributeValue(element, "AXSize").size();
    if (!position || !size) return std::nullopt;
    return Rect(*position, *size);
}

bool CallAXDriver::isPointOnScreen(Point point) {
    if (!m_env.screenFrames) return false;
    const auto frames = m_env.screenFrames();
    if (frames.empty()) return false;
    // Screen frames have their origin at the bottom left; the point is in accessibility space.
    const Point flipped { point.x, frames.front().maxY() - point.y };
    return std::any_of(frames.begin(), frames.end(), [&](const Rect& r) { return r.contains(flipped); });
}

std::optional<bool> CallAXDriver::muteStateOfControl(const Element& element, const std::set<std::string>& words) {
    if (words.count("unmute")) return true;
    if (words.count("microphone")) {
        const auto n = readNumber(element, "AXValue");
        if (!n) return std::nullopt;
        return *n == 0;
    }
    if (const auto n = readNumber(element, "AXValue")) return *n != 0;
    if (words.count("mute")) return false;
    return std::nullopt;
}

// Control walk

void CallAXDriver::scanControls(const Element& element, int depth, int maxDepth,
                                const std::set<std::string>& skipRoles, ControlScan& scan,
                                std::optional<Rect> windowFrame) {
    if (isCancelled() || depth > maxDepth || !element) return;
    const std::string role = axRole(element);
    if (skipRoles.count(role)) return;
    if (isCallControlRole(role) || role == "AXGenericElement") classifyControl(element, role, scan, windowFrame);
    for (const auto& child : axElements(element, "AXChildren"))
        scanControls(child, depth + 1, maxDepth, skipRoles, scan, windowFrame);
}

void CallAXDriver::classifyControl(const Element& element, const std::string& role, ControlScan& scan,
                                   std::optional<Rect> windowFrame) {
    const bool generic = role == "AXGenericElement";
    if (!generic) ++scan.controlCount;
    const Labels labels = axLabels(element);
    const std::string first = callFirstLabel(labels.texts);
    const std::set<std::string> words = wordSet(labels.texts);
    const bool excluded = callWordsMeet(words, kExcludedControlWords);

    if (kInCallTileIdentifiers.count(labels.identifier)) {
        scan.hasInCallTile = true;
        if (callTextHas(text::lowercased(readString(element, "AXDescription")), "video")) scan.isVideoCall = true;
    }
    if (first.rfind("your video", 0) == 0) {
        scan.hasInCallTile = true;
        scan.isVideoCall = true;
    }
    if (!excluded && !generic) {
        if (kAnswerExactLabels.count(first)) {
            scan.answer = element;
            scan.answerIsExact = true;
        } else if (!scan.answerIsExact && !scan.answer && callWordsMeet(words, kAnswerWords)) {
            scan.answer = element;
        }
        if (kDeclineExactLabels.count(first)) {
            scan.decline = element;
            scan.declineIsExact = true;
        } else if (!scan.declineIsExact && !scan.decline && callWordsMeet(words, kDeclineWords)) {
            scan.decline = element;
        }
        if (!scan.end && (first == "end" || callWordsMeet(words, kEndWords))) scan.end = element;
    }
    if (!generic && !scan.mute && callWordsMeet(words, kMuteWords)) {
        scan.mute = element;
        scan.muted = muteStateOfControl(element, words);
    }
    if (!scan.callerName && windowFrame && !labels.texts.empty()) {
        const auto frame = axFrame(element);
        const std::string& candidate = labels.texts.front();
        if (frame && frame->height() <= 44 && frame->width() >= 60 && frame->width() <= 300
            && frame->minY() - windowFrame->minY() <= 60 && text::graphemeCount(candidate) >= 3
            && !callWordsMeet(words, kCallerNameUIWords)
            && calltext::containsLetter(text::trimmingWhitespaceAndNewlines(candidate))) {
            const auto party = calltext::interpretBannerTexts({ candidate }, CallSource::unknown);
            if (calltext::isPlausibleCallerName(party.caller)) scan.callerName = party.caller;
        }
    }
}

CallAXDriver::ControlScan CallAXDriver::scanWindow(const Element& window, int maxDepth,
                                                   const std::set<std::string>& skipRoles) {
    ControlScan scan;
    scanControls(window, 0, maxDepth, skipRoles, scan, axFrame(window));
    return scan;
}

// Banner texts

void CallAXDriver::collectBannerTexts(const Element& element, int depth, int maxDepth,
                                      std::vector<std::string>& texts) {
    if (isCancelled() || depth > maxDepth || !element) return;
    const std::string role = axRole(element);
    if (role == "AXWebArea" || role == "AXTextArea") return;
    if (role == "AXStaticText") {
        const std::string value = readString(element, "AXValue");
        if (!value.empty() && text::graphemeCount(value) < 120) texts.push_back(value);
    } else if (role == "AXGenericElement" || role == "AXImage") {
        if (readString(element, "AXIdentifier") == "AvatarView") return;
        const std::string description = readString(element, "AXDescription");
        if (!description.empty() && text::graphemeCount(description) < 120) texts.push_back(description);
    }
    for (const auto& child : axElements(element, "AXChildren")) collectBannerTexts(child, depth + 1, maxDepth, texts);
}

void CallAXDriver::collectStaticTexts(const Element& element, int depth, int maxDepth,
                                      std::vector<std::string>& texts) {
    if (isCancelled() || depth > maxDepth || !element) return;
    const std::string role = axRole(element);
    if (role == "AXWebArea" || role == "AXTextArea") return;
    if (role == "AXStaticText") {
        const std::string value = readString(element, "AXValue");
        if (!value.empty() && text::graphemeCount(value) < 120) texts.push_back(value);
    }
    for (const auto& child : axElements(element, "AXChildren")) collectStaticTexts(child, depth + 1, maxDepth, texts);
}

void CallAXDriver::collectBanners(const Element& element, int depth, std::vector<Element>& banners) {
    if (isCancelled() || depth >= 8 || !element) return;
    const std::string subrole = readString(element, "AXSubrole");
    if (subrole == "AXNotificationCenterBanner" || subrole == "AXNotificationCenterAlert") {
        banners.push_back(element);
        return;
    }
    for (const auto& child : axElements(element, "AXChildren")) collectBanners(child, depth + 1, banners);
}

// Reads

std::optional<CallBannerScan> CallAXDriver::scanBanner(const CancellationToken* cancel) {
    CallReadCancelScope scope(cancel);
    const auto pid = runningProcessID(kNotificationCenterBundleID);
    if (!pid) return std::nullopt;
    const auto windows = m_env.windowList ? m_env.windowList() : std::nullopt;
    if (!windows) return std::nullopt;
    const bool visible = std::any_of(windows->begin(), windows->end(), [&](const platform::WindowInfo& w) {
        return w.ownerPID == *pid && w.alpha > 0.01 && w.bounds.width() > 1 && w.bounds.height() > 1;
    });
    if (!visible) return std::nullopt;
    const auto again = runningProcessID(kNotificationCenterBundleID);
    if (!again) return std::nullopt;
    const auto app = applicationElement(*again);
    if (!app) return std::nullopt;

    std::vector<Element> banners;
    for (const auto& window : axElements(app, "AXWindows")) collectBanners(window, 0, banners);

    std::optional<CallBannerScan> best;
    auto rank = [](const CallBannerScan& b) {
        if (b.answer || b.decline) return 2;
        if (b.end || b.mute) return 1;
        return 0;
    };
    for (const auto& banner : banners) {
        if (isCancelled()) break;
        const std::string description = text::lowercased(readString(banner, "AXDescription"));
        if (!callTextHas(description, "facetime notification") && !callTextHas(description, "phone notification")
            && !callTextHas(description, "incoming call"))
            continue;
        ControlScan scan;
        scanControls(banner, 0, 10, bannerSkipRoles(), scan, std::nullopt);
        CallBannerScan found;
        found.callBanner = banner;
        found.callBannerFrame = axFrame(banner);
        collectBannerTexts(banner, 0, 10, found.texts);
        const bool hasCallControl = scan.answer || scan.decline || scan.end || scan.mute;
        if (!hasCallControl && (scan.controlCount > 0 || calltext::isEndedCallBanner(found.texts))) continue;
        found.answer = scan.answer;
        found.decline = scan.decline;
        found.end = scan.end;
        found.mute = scan.mute;
        found.muted = scan.muted;
        found.isVideo = std::any_of(found.texts.begin(), found.texts.end(),
                                    [](const std::string& t) { return callTextHas(text::lowercased(t), "video"); });
        found.source = calltext::callSourceFromTexts(found.texts);
        if (!best || (rank(*best) < 2 && rank(found) > rank(*best))) best = std::move(found);
    }
    return best;
}

void CallAXDriver::scanApp(const std::string& bundleID, bool isFaceTime, CallAXObservation& observation,
                           const CancellationToken* cancel) {
    CallReadCancelScope scope(cancel);
    const auto pid = runningProcessID(bundleID);
    if (!pid) return;
    const auto app = applicationElement(*pid);
    if (!app) {
        observation.degraded = true;
        return;
    }
    const auto role = m_env.accessibility.attributeValue(app, "AXRole");
    if (role.isNothing() && role.error && *role.error != platform::AccessibilityError::noValue
        && *role.error != platform::AccessibilityError::attributeUnsupported) {
        observation.degraded = true;
        return;
    }
    const CallSource source = isFaceTime ? CallSource::faceTime : CallSource::phone;
    for (const auto& window : axElements(app, "AXWindows")) {
        if (isCancelled()) {
            observation.degraded = true;
            return;
        }
        const ControlScan scan = scanWindow(window, 12, appSkipRoles());
        if (scan.answer && scan.decline) {
            std::vector<std::string> texts;
            collectStaticTexts(window, 0, 10, texts);
            observation.inAppRinging = calltext::interpretBannerTexts(texts, source);
        }
        if (scan.end) {
            observation.overlayActive = true;
            if (isFaceTime && scan.isVideoCall) observation.activeIsVideo = true;
        }
        if (scan.hasInCallTile) {
            observation.inCallWindow = true;
            if (scan.isVideoCall) observation.activeIsVideo = true;
        }
        if (scan.end || scan.hasInCallTile) {
            if (scan.muted) {
                observation.activeMuted = scan.muted;
                observation.activeHostBundleID = bundleID;
                observation.activeSource = source;
            } else if (!observation.activeHostBundleID) {
                observation.activeHostBundleID = bundleID;
                observation.activeSource = source;
            }
            if (scan.callerName) observation.activeCaller = scan.callerName;
        }
    }
    if (isCancelled()) observation.degraded = true;
}

std::optional<CallMuteMenuState> CallAXDriver::menuItemMuteState(const Element& item) {
    const auto value = m_env.accessibility.attributeValue(item, "AXTitle");
    const auto* title = value.text();
    if (!title) return std::nullopt;
    const auto words = wordSet({ *title });
    if (!callWordsMeet(words, kMuteMenuWords)) return std::nullopt;
    return CallMuteMenuState { readBool(item, "AXEnabled").value_or(false), words.count("unmute") > 0 };
}

CallAXDriver::Element CallAXDriver::searchMuteMenuItem(std::int32_t pid, CallMuteMenuState& state) {
    state = {};
    const auto app = applicationElement(pid);
    if (!app) return nullptr;
    const auto bar = m_env.accessibility.attributeValue(app, "AXMenuBar").element();
    if (!bar) return nullptr;
    for (const auto& barItem : axElements(bar, "AXChildren")) {
        if (isCancelled()) return nullptr;
        for (const auto& menu : axElements(barItem, "AXChildren")) {
            if (isCancelled()) return nullptr;
            for (const auto& item : axElements(menu, "AXChildren")) {
                const auto labels = axLabels(item);
                const auto words = wordSet(labels.texts);
                if (!callWordsMeet(words, kMuteMenuWords)) continue;
                state.active = readBool(item, "AXEnabled").value_or(false);
                state.muted = words.count("unmute") > 0;
                const auto titleWords = wordSet({ labels.title });
                const bool cacheable = callWordsMeet(titleWords, kMuteMenuWords)
                    && (titleWords.count("unmute") > 0) == (words.count("unmute") > 0);
                return cacheable ? item : nullptr;
            }
        }
    }
    return nullptr;
}

CallMuteMenuState CallAXDriver::muteMenuState(const std::string& bundleID, const CancellationToken* cancel) {
    CallReadCancelScope scope(cancel);
    const auto pid = runningProcessID(bundleID);
    if (!pid) {
        m_muteMenuCacheBox.with([&](auto& table) { return table.erase(bundleID); });
        return {};
    }
    if (const auto cached = cachedMuteMenuItem(bundleID); cached && cached->pid == *pid) {
        if (const auto state = menuItemMuteState(cached->element)) return *state;
    }
    CallMuteMenuState state;
    const auto item = searchMuteMenuItem(*pid, state);
    if (isCancelled()) return {};
    m_muteMenuCacheBox.with([&](auto& table) {
        if (item) table[bundleID] = CachedMuteMenuItem { *pid, item };
        else table.erase(bundleID);
        return 0;
    });
    return state;
}

// Control actions

void CallAXDriver::logPressFailure(std::int32_t code) {
    callActionsLog().notice("Call control AXPress failed: error={}", publicValue(code));
}

std::int32_t CallAXDriver::performPress(const Element& element) {
    if (!element) return platform::AccessibilityError::invalidElement;
    return m_env.accessibility.performAction(element, "AXPress");
}

bool CallAXDriver::pressElement(const Element& element) {
    const std::int32_t code = performPress(element);
    if (code != 0) logPressFailure(code);
    return code == 0;
}

bool CallAXDriver::buttonDown() { return m_env.mouseButtonDown && m_env.mouseButtonDown(); }

std::optional<Point> CallAXDriver::savePointer() {
    return m_env.pointerLocation ? m_env.pointerLocation() : std::nullopt;
}

void CallAXDriver::movePointer(Point point) {
    if (m_env.postPointerEvent) m_env.postPointerEvent(CallPointerEvent::moved, point);
}

void CallAXDriver::clickAt(Point point) {
    if (!m_env.postPointerEvent) return;
    m_env.postPointerEvent(CallPointerEvent::leftDown, point);
    if (m_env.sleep) m_env.sleep(0.07);
    m_env.postPointerEvent(CallPointerEvent::leftUp, point);
}

void CallAXDriver::restorePointer(const std::optional<Point>& saved) {
    if (saved) movePointer(*saved);
}

std::vector<Point> CallAXDriver::bannerProbePoints(const Rect& frame) {
    std::vector<Point> points;
    for (int m = 47; m <= 287; m += 20) points.push_back({ frame.maxX() - m, frame.maxY() - 47 });
    return points;
}

bool CallAXDriver::isControlOfKind(CallActionKind kind, const std::string& role, const std::vector<std::string>& texts) {
    if (!isCallControlRole(role)) return false;
    const auto words = wordSet(texts);
    if (callWordsMeet(words, kExcludedControlWords)) return false;
    const std::string first = callFirstLabel(texts);
    switch (kind) {
    case CallActionKind::accept: return kAnswerExactLabels.count(first) || callWordsMeet(words, kAnswerWords);
    case CallActionKind::decline: return kDeclineExactLabels.count(first) || callWordsMeet(words, kDeclineWords);
    case CallActionKind::mute: return callWordsMeet(words, kMuteWords);
    case CallActionKind::end: return callWordsMeet(words, kEndWords);
    }
    return false;
}

std::optional<Point> CallAXDriver::bannerClickPoint(CallActionKind kind, const Rect& frame) {
    if (frame.height() < 100) return std::nullopt;
    // Only the banner's own process may be clicked, so a synthesised click never presses another
    // application's button that happens to lie under the banner.
    const auto centerPID = runningProcessID(kNotificationCenterBundleID);
    if (!centerPID) return std::nullopt;
    for (const Point& point : bannerProbePoints(frame)) {
        const Point rounded { double(float(point.x)), double(float(point.y)) };
        const auto element = m_env.accessibility.elementAtPosition(rounded);
        if (!element) continue;
        m_env.accessibility.setMessagingTimeout(element, messagingTimeout);
        const auto owner = m_env.accessibility.processIdentifier(element);
        if (!owner || *owner != *centerPID) continue;
        if (isControlOfKind(kind, axRole(element), axLabels(element).texts)) return point;
    }
    return std::nullopt;
}

bool CallAXDriver::pressAppAnswerOrDecline(bool accept) {
    for (const char* bundleID : { kFaceTimeBundleID, kPhoneBundleID }) {
        const auto pid = runningProcessID(bundleID);
        if (!pid) continue;
        for (const auto& window : axElements(applicationElement(*pid), "AXWindows")) {
            const ControlScan scan = scanWindow(window, 12, appSkipRoles());
            const Element& wanted = accept ? scan.answer : scan.decline;
            if (wanted) return pressElement(wanted);
        }
    }
    return false;
}

bool CallAXDriver::pressAnswerOrDecline(bool accept) {
    auto wanted = [accept](const CallBannerScan& b) { return accept ? b.answer : b.decline; };
    const auto banner = scanBanner();
    if (!banner) return pressAppAnswerOrDecline(accept);
    if (const auto control = wanted(*banner)) return pressElement(control);
    if (!banner->callBannerFrame || buttonDown()) return pressAppAnswerOrDecline(accept);
    const Rect firstFrame = *banner->callBannerFrame;
    const auto saved = savePointer();

    movePointer(firstFrame.center());
    if (m_env.sleep) m_env.sleep(0.23);
    if (const auto again = scanBanner(); again && wanted(*again)) {
        const bool pressed = pressElement(wanted(*again));
        restorePointer(saved);
        return pressed;
    }
    auto currentFrame = [&] {
        const auto scan = scanBanner();
        return scan && scan->callBannerFrame ? *scan->callBannerFrame : firstFrame;
    };
    const Rect corner = currentFrame();
    movePointer({ corner.maxX() - 47, corner.maxY() - 47 });
    if (m_env.sleep) m_env.sleep(0.23);
    if (const auto again = scanBanner(); again && wanted(*again)) {
        const bool pressed = pressElement(wanted(*again));
        restorePointer(saved);
        return pressed;
    }
    const auto point = bannerClickPoint(accept ? CallActionKind::accept : CallActionKind::decline, currentFrame());
    if (!point) {
        const bool result = pressAppAnswerOrDecline(accept);
        restorePointer(saved);
        return result;
    }
    clickAt(*point);
    restorePointer(saved);
    return true;
}

CallAXDriver::Element CallAXDriver::findWindowControl(const std::string& bundleID, bool requireCall,
                                                      CallWindowControl control) {
    const auto pid = runningProcessID(bundleID);
    if (!pid) return nullptr;
    for (const auto& window : axElements(applicationElement(*pid), "AXWindows")) {
        const ControlScan scan = scanWindow(window, 12, appSkipRoles());
        if (requireCall && !scan.end && !scan.hasInCallTile) continue;
        const Element& found = control == CallWindowControl::end ? scan.end : scan.mute;
        if (found) return found;
    }
    return nullptr;
}

CallAXDriver::Element CallAXDriver::findWindowMute(const std::string& bundleID, bool requireCall) {
    return findWindowControl(bundleID, requireCall, CallWindowControl::mute);
}

CallAXDriver::Element CallAXDriver::findFaceTimeCallWindow() {
    const auto pid = runningProcessID(kFaceTimeBundleID);
    if (!pid) return nullptr;
    for (const auto& window : axElements(applicationElement(*pid), "AXWindows")) {
        if (readBool(window, "AXMinimized").value_or(false)) continue;
        const ControlScan scan = scanWindow(window, 12, appSkipRoles());
        if (scan.hasInCallTile || scan.end) return window;
    }
    return nullptr;
}

CallAXDriver::Element CallAXDriver::findRevealWindow() {
    if (auto window = findFaceTimeCallWindow()) return window;
    const auto pid = runningProcessID(kFaceTimeBundleID);
    if (!pid) return nullptr;
    Element best;
    double bestArea = 0;
    for (const auto& window : axElements(applicationElement(*pid), "AXWindows")) {
        if (readBool(window, "AXMinimized").value_or(false)) continue;
        const auto frame = axFrame(window);
        if (!frame || !(frame->width() > 260) || !(frame->height() > 180) || !isPointOnScreen(frame->center())) continue;
        const double area = frame->width() * frame->height();
        if (!best || area > bestArea) {
            best = window;
            bestArea = area;
        }
    }
    return best;
}

bool CallAXDriver::pressInAppControl(CallWindowControl control) {
    if (buttonDown()) return false;
    const auto window = findRevealWindow();
    if (!window) return false;
    const auto frame = axFrame(window);
    if (!frame) return false;
    const Point hover { frame->midX(), frame->maxY() - 60 };
    if (!isPointOnScreen(hover)) return false;
    const auto saved = savePointer();
    movePointer(hover);
    if (m_env.sleep) m_env.sleep(0.3);
    for (const char* bundleID : { kFaceTimeBundleID, kPhoneBundleID }) {
        if (const auto found = findWindowControl(bundleID, false, control)) {
            if (pressElement(found)) {
                restorePointer(saved);
                return true;
            }
        }
    }
    restorePointer(saved);
    return false;
}

bool CallAXDriver::revealEndOnBanner() {
    if (buttonDown()) return false;
    const auto banner = scanBanner();
    if (!banner || banner->answer || banner->decline || !banner->callBannerFrame) return false;
    const Point center = banner->callBannerFrame->center();
    if (!isPointOnScreen(center)) return false;
    const auto saved = savePointer();
    movePointer(center);
    if (m_env.sleep) m_env.sleep(0.23);
    const auto again = scanBanner();
    if (!again || again->answer || again->decline || !again->callBannerFrame) {
        restorePointer(saved);
        return false;
    }
    if (again->end && pressElement(again->end)) {
        restorePointer(saved);
        return true;
    }
    const auto point = bannerClickPoint(CallActionKind::end, *again->callBannerFrame);
    if (!point) {
        restorePointer(saved);
        return false;
    }
    clickAt(*point);
    restorePointer(saved);
    return true;
}

CallAXDriver::Element CallAXDriver::findMenuItem(const std::string& bundleID, const std::set<std::string>& words) {
    const auto pid = runningProcessID(bundleID);
    if (!pid) return nullptr;
    const auto app = applicationElement(*pid);
    if (!app) return nullptr;
    const auto bar = m_env.accessibility.attributeValue(app, "AXMenuBar").element();
    if (!bar) return nullptr;
    for (const auto& barItem : axElements(bar, "AXChildren"))
        for (const auto& menu : axElements(barItem, "AXChildren"))
            for (const auto& item : axElements(menu, "AXChildren")) {
                if (!callWordsMeet(wordSet(axLabels(item).texts), words)) continue;
                if (readBool(item, "AXEnabled") == true) return item;
            }
    return nullptr;
}

bool CallAXDriver::closeCallWindow() {
    const auto window = findFaceTimeCallWindow();
    if (!window) return false;
    const auto close = m_env.accessibility.attributeValue(window, "AXCloseButton").element();
    if (!close) return false;
    return pressElement(close);
}

}
