/*
 * Reads Xcode's task progress from the text in its toolbar through the accessibility interface and
 * reports changes through onUpdate. A repeating timer on the main run loop asks for reads, the
 * walk through the elements runs on a serial queue, and its answer is posted back to the main
 * loop. One read is pending at a time, and a generation number raised by stop discards answers
 * that belong to an earlier start. No count is a result too and is reported as nullopt.
 */
#include "Tarnwick/Xcode/XcodeActivityReader.hpp"

#include <charconv>
#include <set>

#include "Foundation/Regex.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Text.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"

namespace tarnwick {

namespace {

// Editors and navigators: never searched, so a read touches only the window chrome.
const std::set<std::string>& skippedToolbarRoles() {
    static const std::set<std::string> roles { "AXScrollArea", "AXTextArea", "AXWebArea", "AXOutline", "AXList", "AXTable" };
    return roles;
}

// Null if the pattern could not be compiled, in which case no count is ever found.
const Regex* taskCountPattern() {
    static const auto pattern = Regex::make(R"((\d+)\s*/\s*(\d+))");
    return pattern ? &*pattern : nullptr;
}

// An element without a readable role gives an empty string, which matches no skipped role, so its
// children are still searched.
std::string toolbarRole(platform::Accessibility& ax, const platform::AccessibilityElementRef& element) {
    const auto value = ax.attributeValue(element, "AXRole");
    return value.text() ? *value.text() : std::string();
}

std::vector<platform::AccessibilityElementRef> toolbarChildren(platform::Accessibility& ax,
                                                               const platform::AccessibilityElementRef& element) {
    const auto value = ax.attributeValue(element, "AXChildren");
    std::vector<platform::AccessibilityElementRef> children;
    if (const auto* list = value.elements()) children = *list;
    // The timeout is set before a child is first queried, so that an unresponsive application
    // cannot hold up the walk for long at any one element.
    for (const auto& child : children)
        if (child) ax.setMessagingTimeout(child, XcodeActivityReader::messagingTimeout);
    return children;
}

// Searches depth first and returns the first match. The start element has depth 0 and maxDepth
// itself is still visited.
platform::AccessibilityElementRef findToolbarElement(platform::Accessibility& ax, const std::string& role,
                                                     const platform::AccessibilityElementRef& element, int depth) {
    if (!element || depth > XcodeActivityReader::maxDepth) return nullptr;
    const std::string own = toolbarRole(ax, element);
    // Tested before the skipped roles, so an element of the wanted role is found whichever role
    // that is.
    if (own == role) return element;
    if (skippedToolbarRoles().contains(own)) return nullptr;
    for (const auto& child : toolbarChildren(ax, element))
        if (auto found = findToolbarElement(ax, role, child, depth + 1)) return found;
    return nullptr;
}

void collectToolbarTexts(platform::Accessibility& ax, const platform::AccessibilityElementRef& element, int depth,
                         std::vector<std::string>& into) {
    if (!element || depth > XcodeActivityReader::maxDepth) return;
    const std::string role = toolbarRole(ax, element);
    if (skippedToolbarRoles().contains(role)) return;
    if (role == "AXStaticText") {
        const auto value = ax.attributeValue(element, "AXValue");
        if (const auto* text = value.text()) {
            // Length is counted in visible characters, not bytes. Empty and overlong texts are
            // dropped, as a task count is short.
            const auto length = text::graphemeCount(*text);
            if (length >= 1 && length <= XcodeActivityReader::longestText) into.push_back(*text);
        }
    }
    for (const auto& child : toolbarChildren(ax, element)) collectToolbarTexts(ax, child, depth + 1, into);
}

std::optional<std::int64_t> decimalNumber(const std::string& digits) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Fails on an empty string and on a number too large for 64 bits, and requires that all
    // characters were used.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}

// The queue is serial, so a read begun after a restart waits for an older walk instead of running
// beside it.
XcodeActivityReader::XcodeActivityReader() : m_queue(std::make_unique<SerialQueue>("Tarnwick.XcodeActivityReader")) {}

XcodeActivityReader::~XcodeActivityReader() {
    // Expired before the wait below, so an answer posted by the last walk does not touch the
    // reader.
    m_alive.reset();
    m_timer.invalidate();
    // Waits for a walk under way; its answer finds the reader gone.
    m_queue.reset();
}

// Returns the first plausible pair in the order of the texts. "Build 12 / 340" gives 12 of 340.
std::optional<BuildTaskCount> XcodeActivityReader::parseTaskCount(const std::vector<std::string>& texts) {
    const Regex* pattern = taskCountPattern();
    if (!pattern) return std::nullopt;
    for (const auto& text : texts) {
        const auto match = pattern->firstMatch(text);
        if (!match) continue;
        const auto completed = decimalNumber(match->group(text, 1).value_or(""));
        const auto total = decimalNumber(match->group(text, 2).value_or(""));
        // Rejects pairs that cannot be progress, such as 0/0 or 5/3, and moves on to the next
        // text. A finished 3/3 is accepted.
        if (!completed || !total || !(*total > 0 && *total >= *completed)) continue;
        return BuildTaskCount { *completed, *total };
    }
    return std::nullopt;
}

std::optional<BuildTaskCount> XcodeActivityReader::readToolbarTaskCount(platform::Accessibility& ax, std::int32_t pid) {
    const auto app = ax.applicationElement(pid);
    if (!app) return std::nullopt;
    ax.setMessagingTimeout(app, messagingTimeout);
    auto root = findToolbarElement(ax, "AXToolbar", app, 0);
    // Without a toolbar the whole application is searched, within the same depth limit and skipped
    // roles.
    if (!root) root = app;
    std::vector<std::string> texts;
    collectToolbarTexts(ax, root, 0, texts);
    return parseTaskCount(texts);
}

void XcodeActivityReader::start() {
    // Makes a repeated start a clean restart: older answers are outdated and the listener is told
    // there is no count yet.
    stop();
    // The common modes keep the timer firing while the main loop tracks events, such as an open
    // menu.
    m_timer = Timer::scheduled(period, true, tolerance, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock()) tick();
    }, RunLoopMode::common);
    // Reads at once, so the first count does not wait for a full period.
    if (!m_reading) {
        m_reading = true;
        performRead(m_generation);
    }
}

// Can be called when nothing is running, and still reports nullopt synchronously, so a listener
// must expect a call from within stop and start.
void XcodeActivityReader::stop() {
    ++m_generation;
    m_timer.invalidate();
    // A walk may still be running on the queue, but its answer is now outdated and must not block
    // the next start.
    m_reading = false;
    // Forgotten so that a restart reports its first count even if it equals the last one.
    m_lastKey.reset();
    if (onUpdate) onUpdate(std::nullopt);
}

void XcodeActivityReader::tick() {
    // Skips this tick while a walk is pending, so slow reads do not pile up on the queue.
    if (m_reading) return;
    m_reading = true;
    performRead(m_generation);
}

// Looks up the services and the process on the calling thread and leaves the slow walk to the
// queue. If either is missing, the read still completes with no count, which also clears
// m_reading.
void XcodeActivityReader::performRead(int generation) {
    std::shared_ptr<platform::Accessibility> ax;
    std::optional<std::int32_t> pid;
    if (platform::Services::isInstalled()) {
        auto& services = platform::Services::current();
        // Without the permission the walk is never made.
        if (services.permissions && services.permissions->isProcessTrusted()) ax = services.accessibility;
        if (ax)
            if (const auto xcode = runningXcodeApplication()) pid = xcode->processIdentifier();
    }
    RunLoop* loop = &RunLoop::main();
    // The shared pointer is copied into the job, which keeps the accessibility object alive for
    // the whole walk.
    m_queue->async([this, loop, ax, pid, generation, alive = std::weak_ptr<int>(m_alive)] {
        const auto count = ax && pid ? readToolbarTaskCount(*ax, *pid) : std::nullopt;
        RunLoop::postIfAlive(loop, [this, alive, generation, count] {
            // An outdated answer leaves m_reading alone: stop has already cleared it, and a newer
            // read may have set it again.
            if (!alive.lock() || generation != m_generation || !m_timer.isValid()) return;
            m_reading = false;
            // The word "nil" gives a missing count a key of its own. An unset m_lastKey differs
            // from it, so the first answer after a start is reported even when there is no count.
            const std::string key = count ? std::to_string(count->completed) + "/" + std::to_string(count->total) : "nil";
            if (m_lastKey == key) return;
            m_lastKey = key;
            if (onUpdate) onUpdate(count);
        });
    });
}

}
