/*
 * Opens the menu-bar extra's panel by finding its status item through accessibility and clicking
 * it with synthetic mouse events, and opens the full application when that does not work. The
 * entry point runs on the caller's thread and picks the route; the click itself runs on a serial
 * worker queue, because it sleeps and polls. The worker reaches the system through a set of
 * injected effects, whose window and pointer calls hop to the main thread. Coordinates in the
 * click code have y pointing down and are flipped just before an event is posted.
 */
#include "Tarnwick/PasswordsViews/PasswordsMenuBarExtra.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "Foundation/Logger.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Events.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/Passwords/PasswordsLogFile.hpp"

namespace tarnwick {

namespace {
constexpr const char* kExtraBundleID = "com.apple.Passwords.MenuBarExtra";
constexpr const char* kPasswordsBundleID = "com.apple.Passwords";
constexpr double kPanelMinimumHeight = 60;
std::atomic<bool> s_accessibilityPromptShown { false };

using platform::AccessibilityElementRef;

// Gives nothing unless both values are readable and the size is positive. The negated comparisons
// also turn away NaN, which a plain "<= 0" test would let through.
std::optional<Rect> itemFrame(platform::Accessibility& ax, const AccessibilityElementRef& item) {
    const auto position = ax.attributeValue(item, "AXPosition").point();
    const auto size = ax.attributeValue(item, "AXSize").size();
    if (!position || !size || !(size->width > 0) || !(size->height > 0)) return std::nullopt;
    return Rect(*position, *size);
}

// Walks from the application to its extras bar and then to the bar's children. The first child
// with the menu bar item role wins; if none has it, the first child is used. The timeouts bound
// how long an unresponsive application can hold up the worker.
AccessibilityElementRef statusItem(platform::Accessibility& ax, std::int32_t pid) {
    const auto app = ax.applicationElement(pid);
    if (!app) return nullptr;
    ax.setMessagingTimeout(app, 1.0);
    const auto bar = ax.attributeValue(app, "AXExtrasMenuBar").element();
    if (!bar) return nullptr;
    ax.setMessagingTimeout(bar, 1.0);
    const auto children = ax.attributeValue(bar, "AXChildren");
    const auto* list = children.elements();
    if (!list || list->empty()) return nullptr;
    for (const auto& child : *list) {
        ax.setMessagingTimeout(child, 2.0);
        const auto role = ax.attributeValue(child, "AXRole");
        if (role.text() && *role.text() == "AXMenuBarItem") return child;
    }
    return list->front();
}

// Recognises the menu bar by shape: on the menu layer, touching the top edge, 20 to 60 high and at
// least 60% of the display's width. On a display 1440 wide that means 864 or more, so a 1440 by 24
// window at y 0 matches. A result of none is what the click code takes as a hidden bar.
std::optional<Rect> menuBarFrame(const PasswordsMenuBarExtraEffects& e) {
    const double minimumWidth = 0.6 * e.mainDisplayBounds.width();
    for (const auto& w : e.windowList()) {
        const Rect& b = w.bounds;
        if (w.isOnscreen && w.layer == platform::WindowLevel::mainMenu && b.minY() == 0 && b.width() >= minimumWidth
            && b.height() >= 20 && b.height() <= 60)
            return b;
    }
    return std::nullopt;
}

std::vector<Rect> framesOf(const PasswordsMenuBarExtraEffects& e, std::int32_t pid) {
    std::vector<Rect> out;
    for (const auto& w : e.windowList())
        if (w.isOnscreen && w.ownerPID == pid) out.push_back(w.bounds);
    return out;
}

// Tells a panel from the status item's own small window by height: a 38 by 24 window does not
// count, and neither does one exactly 60 high.
bool panelShows(const std::vector<Rect>& frames) {
    for (const auto& f : frames)
        if (f.height() > kPanelMinimumHeight) return true;
    return false;
}

// From the window server's space to global screen coordinates (bottom left, y up).
platform::Event mouseEvent(const PasswordsMenuBarExtraEffects& e, platform::EventType type, Point at, double dy = 0) {
    // On a display 900 high, a y of 12 from the top becomes 888 from the bottom. The deltas are
    // passed on unflipped, so upward movement stays negative.
    auto event = platform::Event::mouse(type, Point(at.x, e.mainDisplayBounds.maxY() - at.y));
    event.deltaX = 0;
    event.deltaY = dy;
    return event;
}

// Moves to the point first, then presses and releases there, with short pauses so the three events
// do not arrive as one burst.
void postClick(const PasswordsMenuBarExtraEffects& e, Point at) {
    e.post(mouseEvent(e, platform::EventType::mouseMoved, at));
    e.sleep(0.040);
    e.post(mouseEvent(e, platform::EventType::leftMouseDown, at));
    e.sleep(0.070);
    e.post(mouseEvent(e, platform::EventType::leftMouseUp, at));
}

// Imitates a hand pushing against the top edge: five steps upward from y 40 to 8, then repeated
// moves at y 0 until the bar appears in the window list. The timeout starts after the approach, so
// the first 80 ms or so are not counted in it.
bool revealMenuBar(const PasswordsMenuBarExtraEffects& e, double x, double timeout) {
    for (double y : { 40.0, 32.0, 24.0, 16.0, 8.0 }) {
        e.post(mouseEvent(e, platform::EventType::mouseMoved, Point(x, y), -4));
        e.sleep(0.016);
    }
    const double deadline = e.now() + timeout;
    while (e.now() < deadline) {
        e.post(mouseEvent(e, platform::EventType::mouseMoved, Point(x, 0), -6));
        e.sleep(0.016);
        if (menuBarFrame(e)) return true;
    }
    return false;
}

// Runs `read` on the main thread and waits for it, at most two seconds; `fallback` when it does not come.
template <class T> T onMain(std::function<T()> read, T fallback) {
    // Shared with the queued block, so a read that comes after the wait has given up still has a
    // valid promise to fulfil.
    auto promise = std::make_shared<std::promise<T>>();
    auto result = promise->get_future();
    MainQueue::shared().async([promise, read = std::move(read)] { promise->set_value(read()); });
    // Call this from a worker only: on the main thread it would block the very queue it waits for
    // until the two seconds had passed.
    if (result.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return fallback;
    return result.get();
}

// The platform's effects for the worker: accessibility reads there; the window list, the pointer and
// posting go through the main thread, which owns the window system's connection.
PasswordsMenuBarExtraEffects platformEffects() {
    auto& services = platform::services();
    PasswordsMenuBarExtraEffects e;
    // A borrowed pointer, unlike the panels and events captured below; the services must keep the
    // object alive while the worker uses it.
    e.accessibility = services.accessibility.get();
    auto panels = services.panels;
    auto events = services.events;
    e.windowList = [panels] {
        return onMain<std::vector<platform::WindowInfo>>([panels] { return panels->windowList(); }, {});
    };
    if (const auto main = services.screens->mainScreen()) e.mainDisplayBounds = Rect(0, 0, main->frame.width(), main->frame.height());
    const double height = e.mainDisplayBounds.height();
    // Converts to y down, the inverse of the flip made when posting: 888 on a display 900 high
    // gives 12. A read that times out gives none, and the pointer is then not put back.
    e.pointer = [events, height] {
        const auto p = onMain<std::optional<Point>>([events] { return std::optional(events->mouseLocation()); }, std::nullopt);
        return p ? std::optional(Point(p->x, height - p->y)) : std::nullopt;
    };
    // Returns without waiting for the main thread, unlike the two reads above.
    e.post = [events](const platform::Event& event) { MainQueue::shared().async([events, event] { events->post(event); }); };
    e.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    // A steady clock keeps the polling deadlines right when the wall clock is changed.
    e.now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    return e;
}

// One serial queue for all clicks, so two quick requests cannot mix their pointer movements. It is
// deliberately not destroyed, which keeps it usable while other statics are torn down at exit.
SerialQueue& clickQueue() {
    static auto* queue = new SerialQueue("com.tarnwick.passwords.menuBarExtra");
    return *queue;
}
}

void passwordsTileLog(const std::string& message) {
    static const Logger logger("Tarnwick", "PasswordsMenuBarExtra");
    logger.notice("{}", publicValue(message));
    PasswordsLogFile::tile().append(message);
}

void openPasswordsApplication() {
    auto* workspace = platform::workspace();
    auto url = workspace ? workspace->urlForApplication(kPasswordsBundleID) : std::nullopt;
    if (!url) {
        passwordsTileLog("Passwords.app is not installed");
        return;
    }
    workspace->openApplication(*url, platform::OpenConfiguration {});
}

bool passwordsAccessibilityPromptShown() { return s_accessibilityPromptShown; }

std::string describeFrame(const Rect& f) {
    // Cuts toward zero instead of rounding: 1180.9 prints as 1180 and -0.5 as 0.
    const auto whole = [](double v) { return std::to_string(static_cast<long long>(std::trunc(v))); };
    return whole(f.minX()) + "," + whole(f.minY()) + " " + whole(f.width()) + "x" + whole(f.height());
}

std::string describeFrames(const std::vector<Rect>& frames) {
    if (frames.empty()) return "none";
    std::string out;
    for (const auto& f : frames) out += (out.empty() ? "" : "; ") + describeFrame(f);
    return out;
}

// Returns true on each path that ends without a panel, before or after the click. False means the
// panel opened, or that it was already up and the click toggled it; opening the application then
// would work against the user's click.
bool clickPasswordsStatusItem(std::int32_t pid, const PasswordsMenuBarExtraEffects& e) {
    auto& ax = *e.accessibility;
    const auto item = statusItem(ax, pid);
    if (!item) {
        e.log("status item not found in the extra's menu bar");
        return true;
    }
    auto frame = itemFrame(ax, item);
    if (!frame) {
        e.log("status item has no frame");
        return true;
    }
    // Taken before the reveal, which already moves the pointer.
    const auto saved = e.pointer();
    const auto restore = [&] {
        if (!saved) return;
        e.sleep(0.060);
        e.post(mouseEvent(e, platform::EventType::mouseMoved, *saved));
    };
    // Also decides when the pointer goes back. With a visible bar that happens right after the
    // click; with a hidden one the pointer stays at the top when the panel opens, since leaving
    // the edge can let the bar slide away.
    const bool hidden = !menuBarFrame(e);
    if (hidden) {
        if (!revealMenuBar(e, frame->midX(), 2.5)) {
            e.log("menu bar never came in; falling back to the app");
            restore();
            return true;
        }
        // Gives the bar time to finish sliding in, then reads the item's frame again, as its
        // position while hidden may differ. If the second read fails, the first frame is kept.
        e.sleep(0.150);
        if (const auto again = itemFrame(ax, item)) frame = again;
        e.log("revealed the auto-hidden menu bar");
    }
    const Point centre { frame->midX(), frame->midY() };
    const auto bar = menuBarFrame(e);
    // The last check before clicking: an item whose centre lies outside the bar would send the
    // click to whatever else is at that point.
    if (!bar || !bar->contains(centre)) {
        e.log("status item " + describeFrame(*frame) + " is not on the menu bar; not clicking");
        restore();
        return true;
    }
    // Has to be read before the click; afterwards a panel that had just opened would pass for one
    // that was already up.
    const bool panelWasUp = panelShows(framesOf(e, pid));
    postClick(e, centre);
    if (!hidden) restore();
    if (panelWasUp) {
        e.log("panel was up; the click toggled it");
        return false;
    }
    const double deadline = e.now() + 1.0;
    // Looks at least once, then about every 50 ms for one second, so a panel that opens at once is
    // reported without delay.
    do {
        if (panelShows(framesOf(e, pid))) {
            e.log("panel opened via click at " + std::to_string(static_cast<long long>(std::trunc(centre.x))) + ","
                  + std::to_string(static_cast<long long>(std::trunc(centre.y))));
            return false;
        }
        e.sleep(0.05);
    } while (e.now() < deadline);
    e.log("no panel after the click; extra windows on screen: " + describeFrames(framesOf(e, pid)));
    if (hidden) restore();
    return true;
}

// Chooses among three routes: no running extra opens the application, a trusted process clicks on
// the worker queue, and an untrusted one opens the application after asking for trust on the first
// such call.
void openPasswordsMenuBarExtra() {
    auto* workspace = platform::workspace();
    platform::RunningApplicationRef extra;
    if (workspace)
        for (const auto& app : workspace->runningApplications(kExtraBundleID))
            if (app && !app->isTerminated()) {
                extra = app;
                break;
            }
    if (!extra) {
        passwordsTileLog("extra not running; opening Passwords.app");
        openPasswordsApplication();
        return;
    }
    auto permissions = platform::services().permissions;
    if (permissions && permissions->isProcessTrusted()) {
        const std::int32_t pid = extra->processIdentifier();
        auto effects = platformEffects();
        // The effects are moved into the block because this function returns before the click is
        // done. Opening the application goes back to the main thread.
        clickQueue().async([pid, effects = std::move(effects)] {
            if (clickPasswordsStatusItem(pid, effects)) MainQueue::shared().async([] { openPasswordsApplication(); });
        });
        return;
    }
    // The exchange returns the previous value, so even with simultaneous calls a single one gets
    // through to the prompt.
    if (!s_accessibilityPromptShown.exchange(true) && permissions && !permissions->isProcessTrusted()) {
        // Held weakly so that waiting for the answer does not prolong the object's life; once it
        // is gone, the check reports no trust.
        std::weak_ptr<platform::Permissions> weak = permissions;
        SystemPromptYield::yield([weak] {
            auto p = weak.lock();
            return p && p->isProcessTrusted();
        });
        permissions->isProcessTrustedWithOptions(true);
    }
    passwordsTileLog("no Accessibility trust; opening Passwords.app");
    openPasswordsApplication();
}

}
