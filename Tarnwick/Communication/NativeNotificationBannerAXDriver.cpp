/*
 * Walks another process's accessibility tree and pairs the banners it finds on screen with armed
 * notifications. snapshot searches the windows depth-first, tests visibility against the window
 * server's frames and has readContent gather a banner's texts; evaluate then reduces the result to
 * a single pair or a retry reason. revalidate repeats the tests on one element, so a result can be
 * confirmed after time has passed. The low-level readers set a messaging timeout before asking for
 * an attribute and keep a missing attribute apart from a failed read, a difference the callers
 * rely on.
 */
#include "Tarnwick/Communication/NativeNotificationBannerAXDriver.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {

// Indexed by the enum's numeric value in both directions, so the order here must follow
// NativeBannerScanRetryReason exactly: zeroVisibleBanners is 3 and gives "no visible ordinary
// banner". A reason inserted in one place only would shift the texts after it.
constexpr std::array<std::string_view, 12> kScanRetryRawValues {
    "scan cancelled",
    "Notification Center process unavailable",
    "Notification Center accessibility snapshot unavailable",
    "no visible ordinary banner",
    "multiple visible banners",
    "protected notification surface visible",
    "visible banner frame unavailable",
    "visible banner did not match an armed notification",
    "visible banner matched multiple armed notifications",
    "banner changed during revalidation",
    "suppression arm expired before cover",
    "history-preserving banner cover unavailable",
};

// These two codes mean the element answered but has nothing under that attribute. The readers
// treat this as an ordinary outcome, while other codes count as failures.
bool axMissingValue(std::optional<std::int32_t> error) {
    return error == platform::AccessibilityError::noValue || error == platform::AccessibilityError::attributeUnsupported;
}

// Without a deadline the answer is always false. A deadline equal to the current time already
// counts as passed.
bool axDeadlinePassed(const NativeNotificationBannerAXEnvironment& env, std::optional<Date> deadline) {
    return deadline && !(*deadline > env.now());
}

bool axCancelled(const NativeNotificationBannerAXEnvironment& env) { return env.isCancelled && env.isCancelled(); }

}

std::string_view rawValue(NativeBannerScanRetryReason reason) {
    return kScanRetryRawValues[static_cast<std::size_t>(reason)];
}

// The comparison is exact, case included; an unknown text gives nullopt.
std::optional<NativeBannerScanRetryReason> scanRetryReasonFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < kScanRetryRawValues.size(); ++i)
        if (kScanRetryRawValues[i] == raw) return static_cast<NativeBannerScanRetryReason>(i);
    return std::nullopt;
}

namespace NativeNotificationBannerAXDriver {

// The lower bound matters when the deadline passes between a caller's check and this call: the
// time left is then zero or negative, and 0.001 is used instead. With 0.05 s left the result is
// 0.05, with 3 s left it is callTimeout.
double clampedTimeout(const NativeNotificationBannerAXEnvironment& env, std::optional<Date> deadline) {
    if (!deadline) return callTimeout;
    return std::clamp(deadline->timeIntervalSince(env.now()), 0.001, callTimeout);
}

// Elements without a value mean failure, with a code if the service gave one and without a code if
// time ran out or the value is not a list of elements. missingAsEmpty decides whether an absent
// attribute is an empty list, as for the children of a leaf, or an error, as for an application's
// windows.
ElementsRead copyElements(const NativeNotificationBannerAXEnvironment& env, const std::string& attribute,
                          const Element& element, bool missingAsEmpty, std::optional<Date> deadline) {
    if (axDeadlinePassed(env, deadline)) return {};
    env.accessibility.setMessagingTimeout(element, clampedTimeout(env, deadline));
    const auto value = env.accessibility.attributeValue(element, attribute);
    if (value.isNothing() && value.error) {
        if (axMissingValue(value.error) && missingAsEmpty) return { std::vector<Element> {}, std::nullopt };
        return { std::nullopt, value.error };
    }
    const auto* elements = value.elements();
    if (!elements) return {};
    // The timeout is computed anew for each returned element, so it shrinks as the deadline nears.
    for (const auto& e : *elements) env.accessibility.setMessagingTimeout(e, clampedTimeout(env, deadline));
    return { *elements, std::nullopt };
}

// An absent attribute, or a value that is not text, gives an empty string with failed unset. Only
// a passed deadline or a real error sets failed, and the deadline case carries no code.
StringRead copyString(const NativeNotificationBannerAXEnvironment& env, const std::string& attribute,
                      const Element& element, std::optional<Date> deadline) {
    if (axDeadlinePassed(env, deadline)) return { {}, true, std::nullopt };
    env.accessibility.setMessagingTimeout(element, clampedTimeout(env, deadline));
    const auto value = env.accessibility.attributeValue(element, attribute);
    if (value.isNothing() && value.error) {
        if (axMissingValue(value.error)) return {};
        return { {}, true, value.error };
    }
    if (const auto* text = value.text()) return { *text };
    return {};
}

// Three outcomes must stay apart: a known true or false, no value with failed unset (absent or not
// Boolean), and failed. snapshot treats an absent AXHidden differently from an explicit false.
BoolRead copyBool(const NativeNotificationBannerAXEnvironment& env, const std::string& attribute,
                  const Element& element, std::optional<Date> deadline) {
    if (axDeadlinePassed(env, deadline)) return { std::nullopt, true, std::nullopt };
    env.accessibility.setMessagingTimeout(element, clampedTimeout(env, deadline));
    const auto value = env.accessibility.attributeValue(element, attribute);
    if (value.isNothing() && value.error) {
        if (axMissingValue(value.error)) return {};
        return { std::nullopt, true, value.error };
    }
    return { value.boolean() };
}

// Position and size are two separate requests, so the deadline is checked again between them.
// error is written only when the service reports one; it stays untouched when time runs out or a
// value has the wrong type.
std::optional<Rect> copyFrame(const NativeNotificationBannerAXEnvironment& env, const Element& element,
                              std::optional<std::int32_t>& error, std::optional<Date> deadline) {
    if (axDeadlinePassed(env, deadline)) return std::nullopt;
    env.accessibility.setMessagingTimeout(element, clampedTimeout(env, deadline));
    const auto position = env.accessibility.attributeValue(element, "AXPosition");
    if (position.error && position.isNothing()) {
        error = position.error;
        return std::nullopt;
    }
    if (axDeadlinePassed(env, deadline)) return std::nullopt;
    env.accessibility.setMessagingTimeout(element, clampedTimeout(env, deadline));
    const auto size = env.accessibility.attributeValue(element, "AXSize");
    if (size.error && size.isNothing()) {
        error = size.error;
        return std::nullopt;
    }
    const auto p = position.point();
    const auto s = size.size();
    if (!p || !s) return std::nullopt;
    return Rect(*p, *s);
}

std::optional<Rect> validFrame(const NativeNotificationBannerAXEnvironment& env, const Element& element,
                               std::optional<std::int32_t>& error, std::optional<Date> deadline) {
    const auto frame = copyFrame(env, element, error, deadline);
    if (!frame) return std::nullopt;
    // The size tests below would let an infinite width through and do not look at the origin, so
    // finiteness is checked for all four numbers first.
    const bool finite = std::isfinite(frame->minX()) && std::isfinite(frame->minY()) && std::isfinite(frame->width())
        && std::isfinite(frame->height());
    if (!finite || !(frame->width() > 0) || !(frame->height() > 0)) return std::nullopt;
    return frame;
}

// For callers that treat any missing frame alike and need no error code.
std::optional<Rect> validFrame(const NativeNotificationBannerAXEnvironment& env, const Element& element,
                               std::optional<Date> deadline) {
    std::optional<std::int32_t> dropped;
    return validFrame(env, element, dropped, deadline);
}

// nullopt means the window list could not be obtained, which snapshot reports as a failure. An
// empty vector means the process has no window that counts, and isVisible then answers false for
// any frame.
std::optional<std::vector<Rect>> windowFrames(const NativeNotificationBannerAXEnvironment& env,
                                              std::int32_t processIdentifier) {
    if (!env.windowList) return std::nullopt;
    const auto list = env.windowList();
    if (!list) return std::nullopt;
    std::vector<Rect> frames;
    for (const auto& window : *list) {
        // Nearly transparent windows are left out, since a banner inside one would otherwise pass
        // as visible.
        if (window.ownerPID != processIdentifier || !(window.alpha > 0.01)) continue;
        if (window.bounds.width() > 0 && window.bounds.height() > 0) frames.push_back(window.bounds);
    }
    return frames;
}

// At least 80 percent of the frame must lie within one single window; overlaps with several
// windows are not added up. A 340 by 80 frame has an area of 27200 and needs 21760 covered, so one
// that has slid in only halfway, with 13600, is not yet visible.
bool isVisible(const Rect& frame, const std::vector<Rect>& windows) {
    const double area = frame.width() * frame.height();
    if (!(area > 0) || windows.empty()) return false;
    return std::any_of(windows.begin(), windows.end(), [&](const Rect& w) {
        const Rect overlap = frame.intersection(w);
        return !overlap.isEmpty() && overlap.width() * overlap.height() >= 0.8 * area;
    });
}

// Each of the four values may differ by up to 3.0 inclusive, so left edges at 100 and 103 match
// while 100 and 103.5 do not. The relation does not chain: 100 matches 103 and 103 matches 106,
// but 100 does not match 106.
bool framesMatch(const Rect& a, const Rect& b) {
    return std::abs(a.minX() - b.minX()) <= 3.0 && std::abs(a.minY() - b.minY()) <= 3.0
        && std::abs(a.width() - b.width()) <= 3.0 && std::abs(a.height() - b.height()) <= 3.0;
}

// Joins the texts, lowercases them and compares whole words, so "callback" does not count as
// "call". Because the texts are joined first, a phrase may span two neighbouring ones: "Incoming"
// followed by "Call" is found. The order in which the caller passes the texts therefore matters.
bool isProtectedSurface(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += ' ';
        joined += texts[i];
    }
    joined = text::lowercased(joined);
    std::vector<std::string> words;
    std::string word;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(joined.size());
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past the code point and yields a negative value for ill-formed bytes.
        // Those bytes, like spaces and punctuation, end the current word; start keeps the
        // beginning of the byte range to copy.
        U8_NEXT(reinterpret_cast<const uint8_t*>(joined.data()), i, length, c);
        if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))) {
            word.append(joined, start, i - start);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));

    auto hasSequence = [&](std::initializer_list<std::string_view> sequence) {
        if (words.size() < sequence.size()) return false;
        for (std::size_t start = 0; start + sequence.size() <= words.size(); ++start)
            if (std::equal(sequence.begin(), sequence.end(), words.begin() + static_cast<std::ptrdiff_t>(start)))
                return true;
        return false;
    };
    // Unlike hasSequence, this ignores order and distance, so two separate button labels are
    // enough.
    auto hasBoth = [&](std::string_view a, std::string_view b) {
        return std::find(words.begin(), words.end(), a) != words.end()
            && std::find(words.begin(), words.end(), b) != words.end();
    };
    return hasSequence({ "facetime", "notification" }) || hasSequence({ "phone", "notification" })
        || hasSequence({ "incoming", "call" }) || hasSequence({ "answer", "as", "audio" })
        || hasSequence({ "live", "voicemail" }) || hasBoth("answer", "decline") || hasBoth("microphone", "end")
        || hasSequence({ "critical", "alert" });
}

// The result is all or nothing: a failed read, an overlong text, cancellation, a passed deadline
// or an exceeded limit discards what was gathered, so matching never works on partial text. A
// banner without any usable text gives nullopt as well.
std::optional<NativeNotificationBannerContent> readContent(const NativeNotificationBannerAXEnvironment& env,
                                                           const Element& banner, Date deadline) {
    const auto description = copyString(env, "AXDescription", banner, deadline);
    if (description.failed || text::graphemeCount(description.text) > textLimit) return std::nullopt;

    std::vector<std::string> rootTexts, applicationLabels, staticTexts, actionLabels;
    // An explicit stack replaces recursion. Children are pushed in reverse so they are popped in
    // their original order, which NativeNotificationBannerContent::matches needs because it
    // inspects the first and last static text.
    std::vector<std::pair<Element, int>> stack { { banner, 0 } };
    int visited = 0;
    while (!stack.empty()) {
        auto [element, depth] = std::move(stack.back());
        stack.pop_back();
        // The limit is tested before the element is counted, so 220 elements can be read and the
        // 221st ends the read.
        if (axCancelled(env) || axDeadlinePassed(env, deadline) || visited >= contentNodeLimit) return std::nullopt;
        const auto role = copyString(env, "AXRole", element, deadline);
        if (role.failed) return std::nullopt;
        ++visited;

        const bool isButton = role.text == "AXButton" || role.text == "AXMenuButton";
        std::vector<std::string>* into = nullptr;
        std::vector<std::string> attributes { "AXTitle", "AXDescription", "AXValue" };
        // The root's description is already held in its own field, so it is not collected again
        // here. Its title and value go to rootTexts, which serve only as a fallback.
        if (depth == 0) {
            attributes = { "AXTitle", "AXValue" };
            into = isButton ? &actionLabels : role.text == "AXImage" ? &applicationLabels : &rootTexts;
        } else if (isButton) {
            into = &actionLabels;
        } else if (role.text == "AXImage") {
            into = &applicationLabels;
        } else if (role.text == "AXStaticText" || role.text == "AXGenericElement") {
            into = &staticTexts;
        }
        if (into) {
            // Removes repeats within one element, such as an equal title and value. The same text
            // in two different elements is kept twice.
            std::vector<std::string> taken;
            for (const auto& attribute : attributes) {
                const auto read = copyString(env, attribute, element, deadline);
                if (read.failed || text::graphemeCount(read.text) > textLimit) return std::nullopt;
                auto trimmed = text::trimmingWhitespaceAndNewlines(read.text);
                if (trimmed.empty() || std::find(taken.begin(), taken.end(), trimmed) != taken.end()) continue;
                taken.push_back(trimmed);
                into->push_back(std::move(trimmed));
            }
        }
        // Nothing below a button is visited, which keeps its inner texts out of staticTexts.
        if (isButton) continue;
        const auto children = copyElements(env, "AXChildren", element, true, deadline);
        if (!children.elements) return std::nullopt;
        if (children.elements->empty()) continue;
        // The empty case was handled above, so a leaf at depth 14 is accepted while an element at
        // depth 14 that has children ends the read.
        if (depth > depthLimit) return std::nullopt;
        for (auto it = children.elements->rbegin(); it != children.elements->rend(); ++it)
            stack.emplace_back(*it, depth + 1);
    }
    // Texts found below the root take precedence; the root's own title and value count only when
    // there are none.
    if (staticTexts.empty()) staticTexts = std::move(rootTexts);
    if (axDeadlinePassed(env, deadline) || staticTexts.empty()) return std::nullopt;
    return NativeNotificationBannerContent { description.text, std::move(applicationLabels), std::move(staticTexts),
                                             std::move(actionLabels) };
}

// Any read error ends the walk with a failure rather than a shorter list, so an empty snapshot
// means that nothing suitable was found, not that something could not be read.
SnapshotResult snapshot(const NativeNotificationBannerAXEnvironment& env, std::int32_t processIdentifier,
                        Date deadline) {
    using Stage = NativeNotificationAXSnapshotFailure::Stage;
    int visited = 0;
    int depth = 0;
    std::optional<int> windowCount;
    // visited, depth and windowCount are captured by reference and so describe the moment of
    // failure. A passed deadline replaces the given stage: a subrole read that failed for lack of
    // time is reported as deadline, not as subrole.
    auto fail = [&](Stage stage, std::optional<std::int32_t> error = std::nullopt) -> SnapshotResult {
        if (axDeadlinePassed(env, deadline)) stage = Stage::deadline;
        return NativeNotificationAXSnapshotFailure { stage, error, visited, depth, windowCount };
    };
    if (axCancelled(env)) return fail(Stage::cancelled);
    if (axDeadlinePassed(env, deadline)) return fail(Stage::deadline);

    const auto application = env.accessibility.applicationElement(processIdentifier);
    if (!application) return fail(Stage::windows);
    env.accessibility.setMessagingTimeout(application, clampedTimeout(env, deadline));
    // An absent window attribute is an error here, so it cannot be mistaken for a process with
    // zero windows.
    const auto windows = copyElements(env, "AXWindows", application, false, deadline);
    if (!windows.elements) return fail(Stage::windows, windows.error);
    windowCount = static_cast<int>(windows.elements->size());
    Snapshot result;
    // No windows is a successful, empty result, which evaluate turns into zeroVisibleBanners.
    if (windows.elements->empty()) return result;
    // Read once and used for the whole walk, so all elements are judged against the same set of
    // windows.
    const auto frames = windowFrames(env, processIdentifier);
    if (!frames) return fail(Stage::windowBounds);

    std::vector<std::pair<Element, int>> stack;
    for (auto it = windows.elements->rbegin(); it != windows.elements->rend(); ++it) stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        auto [element, elementDepth] = std::move(stack.back());
        stack.pop_back();
        depth = elementDepth;
        if (axCancelled(env)) return fail(Stage::cancelled);
        if (axDeadlinePassed(env, deadline)) return fail(Stage::deadline);
        if (visited >= nodeLimit) return fail(Stage::nodeLimit);
        ++visited;
        const auto subrole = copyString(env, "AXSubrole", element, deadline);
        if (subrole.failed) return fail(Stage::subrole, subrole.error);

        // Banners and alerts are end points: every path through this block leaves the element
        // without pushing its children.
        if (subrole.text == "AXNotificationCenterBanner" || subrole.text == "AXNotificationCenterAlert") {
            const bool isBanner = subrole.text == "AXNotificationCenterBanner";
            const auto hidden = copyBool(env, "AXHidden", element, deadline);
            if (hidden.failed) return fail(Stage::hidden, hidden.error);
            if (hidden.value == true) continue;
            const auto frame = validFrame(env, element, deadline);
            if (!frame) {
                // Only an explicit "not hidden" makes a missing or unusable frame worth noting; if
                // AXHidden is absent, the element is passed over. A frame missing because time ran
                // out is caught by the next deadline check, in the loop or after it.
                if (hidden.value == false) {
                    if (isBanner) result.hasExplicitlyVisibleInvalidBanner = true;
                    else result.hasVisibleAlert = true;
                }
                continue;
            }
            if (!isVisible(*frame, *frames)) continue;
            // An alert's texts are not read, because the flag alone makes evaluate turn down the
            // whole snapshot.
            if (!isBanner) {
                result.hasVisibleAlert = true;
                continue;
            }
            auto content = readContent(env, element, deadline);
            // One unreadable visible banner fails the whole snapshot; skipping it could make an
            // ambiguous screen look like a single match.
            if (!content) return fail(Stage::bannerContent);
            env.accessibility.setMessagingTimeout(element, clampedTimeout(env, deadline));
            // The same banner can be reached by more than one path in the tree. Listed twice, it
            // would form two pairs with one arm, and evaluate would report ambiguousMatch.
            const bool duplicate = std::any_of(result.banners.begin(), result.banners.end(), [&](const ObservedBanner& b) {
                return framesMatch(b.frame, *frame) && b.content == *content;
            });
            if (!duplicate) result.banners.push_back({ element, *frame, std::move(*content) });
            continue;
        }

        const auto children = copyElements(env, "AXChildren", element, true, deadline);
        if (!children.elements) return fail(Stage::children, children.error);
        // As in readContent, a childless element just past the limit is fine, and only one with
        // children is a failure.
        if (elementDepth > depthLimit) {
            if (!children.elements->empty()) return fail(Stage::depthLimit);
            continue;
        }
        for (auto it = children.elements->rbegin(); it != children.elements->rend(); ++it)
            stack.emplace_back(*it, elementDepth + 1);
    }
    // Catches time that ran out during the last element, after the loop's own check.
    if (axDeadlinePassed(env, deadline)) return fail(Stage::deadline);
    return result;
}

// Succeeds only if exactly one pair of banner and arm exists. Two arms with the same text and one
// banner make two pairs and give ambiguousMatch. The other reasons are tried from most to least
// specific, so an invalid frame is reported only when no banner was listed.
MatchEvaluation evaluate(const NativeNotificationBannerAXEnvironment& env, const Snapshot& snapshot,
                         const std::vector<ArmedNativeNotification>& armed) {
    using R = NativeBannerScanRetryReason;
    if (snapshot.hasVisibleAlert) return { R::protectedSurfaceVisible };
    // Taken once, so all arms are judged at the same instant. An arm that expires exactly now no
    // longer counts.
    const Date now = env.now();
    std::vector<MatchEvaluation::Matched> pairs;
    for (const auto& banner : snapshot.banners) {
        // A protected banner forms no pair but stays in the snapshot, so if it is the only one the
        // reason is noSemanticMatch rather than zeroVisibleBanners.
        if (isProtectedSurface(banner.content.allTexts())) continue;
        for (const auto& arm : armed) {
            if (!(arm.expiresAt > now)) continue;
            if (banner.content.matches(arm.appName, arm.title, arm.body, arm.isFromIPhone)) pairs.push_back({ arm, banner });
        }
    }
    if (pairs.size() == 1) return { std::move(pairs.front()) };
    if (pairs.size() > 1) return { R::ambiguousMatch };
    if (!snapshot.banners.empty()) return { R::noSemanticMatch };
    if (snapshot.hasExplicitlyVisibleInvalidBanner) return { R::invalidBannerFrame };
    return { R::zeroVisibleBanners };
}

// Applies the same subrole, hidden, frame and visibility tests as snapshot and reads the window
// list afresh. It does not compare with the earlier observation; the returned frame and content
// are the new ones, for the caller to compare. Any failure, including a passed deadline, gives
// nullopt without a reason.
std::optional<ObservedBanner> revalidate(const NativeNotificationBannerAXEnvironment& env, const Element& element,
                                         std::int32_t processIdentifier, Date deadline) {
    if (axDeadlinePassed(env, deadline)) return std::nullopt;
    const auto subrole = copyString(env, "AXSubrole", element, deadline);
    if (subrole.failed || subrole.text != "AXNotificationCenterBanner") return std::nullopt;
    const auto hidden = copyBool(env, "AXHidden", element, deadline);
    if (hidden.failed || hidden.value == true) return std::nullopt;
    const auto frames = windowFrames(env, processIdentifier);
    if (!frames) return std::nullopt;
    const auto frame = validFrame(env, element, deadline);
    if (!frame || !isVisible(*frame, *frames)) return std::nullopt;
    auto content = readContent(env, element, deadline);
    if (!content || axDeadlinePassed(env, deadline)) return std::nullopt;
    env.accessibility.setMessagingTimeout(element, clampedTimeout(env, deadline));
    return ObservedBanner { element, *frame, std::move(*content) };
}

}

}
