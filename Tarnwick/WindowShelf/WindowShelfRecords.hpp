#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

// One window of one running application instance, as the window shelf lists it.
struct WindowShelfItem {
    std::string id;  // stable identity, unique within one inventory
    std::string bundleIdentifier;
    std::string applicationName;
    std::int32_t processIdentifier { 0 };
    std::optional<Date> launchDate;
    int ordinal { 0 };  // position among the instance's accepted windows when first read
    std::string title;  // display title, never empty once read
    std::string accessibilityTitle;
    std::optional<std::string> document;
    Rect frame;  // global points, top-left origin
    bool isMinimized { false };
    bool isMain { false };
    std::optional<std::uint32_t> windowID;  // the window server's number

    // Texts compare under canonical equivalence.
    bool operator==(const WindowShelfItem& other) const;
};

// One capturable screen window as screen capture reports it.
struct WindowShelfThumbnailWindow {
    std::uint32_t windowID { 0 };
    std::int32_t processIdentifier { 0 };
    std::string title;
    Rect frame;
    bool operator==(const WindowShelfThumbnailWindow&) const = default;
};

enum class WindowShelfLoadState { idle, loading, ready, needsAccessibility, appNotRunning, noWindows, unavailable };
enum class WindowShelfRaiseResult { raised, needsAccessibility, stale, failed };
enum class WindowShelfCloseResult { requested, needsAccessibility, stale, unsupported, failed };
enum class WindowShelfApplicationActivationResult { activated, appNotRunning, failed };

struct WindowShelfNewWindowCommand {
    std::string bundleIdentifier;
    std::int32_t processIdentifier { 0 };
    Date launchDate;
    bool operator==(const WindowShelfNewWindowCommand&) const = default;
};

// What the New Window button may do: available with its command, unavailable with the reason shown, or a
// check still to answer.
struct WindowShelfNewWindowAvailability {
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct Unavailable {
        std::string reason;
        bool operator==(const Unavailable&) const = default;
    };
    std::variant<Checking, WindowShelfNewWindowCommand, Unavailable> value;

    static WindowShelfNewWindowAvailability checking() { return { Checking {} }; }
    static WindowShelfNewWindowAvailability available(WindowShelfNewWindowCommand c) { return { std::move(c) }; }
    static WindowShelfNewWindowAvailability unavailable(std::string reason) { return { Unavailable { std::move(reason) } }; }
    const WindowShelfNewWindowCommand* command() const { return std::get_if<WindowShelfNewWindowCommand>(&value); }
    const std::string* unavailableReason() const {
        const auto* u = std::get_if<Unavailable>(&value);
        return u ? &u->reason : nullptr;
    }
    bool isChecking() const { return std::holds_alternative<Checking>(value); }
    bool operator==(const WindowShelfNewWindowAvailability&) const = default;
};

enum class WindowShelfNewWindowResult { requested, needsAccessibility, appNotRunning, unavailable, failed, uncertain };
enum class WindowShelfAppOpenAction { launch, reopen };

// A change of one service's window inventory, sent to the others.
struct WindowShelfInventoryChange {
    enum class Reason { structure, activation };
    Uuid sourceID;
    std::string bundleIdentifier;
    Reason reason { Reason::structure };
    bool operator==(const WindowShelfInventoryChange&) const = default;
};

// The windows of one bundle identifier's instances; partial when some window or instance was unreadable.
struct WindowShelfInventoryResult {
    enum class Kind { windows, appNotRunning, unavailable };
    Kind kind { Kind::unavailable };
    std::vector<WindowShelfItem> items;
    bool isPartial { false };

    static WindowShelfInventoryResult windows(std::vector<WindowShelfItem> items, bool isPartial) {
        return { Kind::windows, std::move(items), isPartial };
    }
    static WindowShelfInventoryResult appNotRunning() { return { Kind::appNotRunning, {}, false }; }
    static WindowShelfInventoryResult unavailable() { return { Kind::unavailable, {}, false }; }
    bool operator==(const WindowShelfInventoryResult&) const = default;
};

// Several applications read in one pass.
struct WindowShelfBatchInventoryResult {
    std::vector<WindowShelfItem> windows;
    std::map<std::string, int> counts;  // 0 for one not running; none for one unreadable
    std::set<std::string> unavailableBundleIdentifiers;  // unreadable or partial
    bool operator==(const WindowShelfBatchInventoryResult&) const = default;
};

// The service's view of one running application instance.
class WindowShelfRunningApplication {
public:
    virtual ~WindowShelfRunningApplication() = default;
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual std::int32_t processIdentifier() const = 0;
    virtual platform::ActivationPolicy activationPolicy() const = 0;
    virtual bool isTerminated() const = 0;
    virtual bool terminate() = 0;
};
using WindowShelfRunningApplicationRef = std::shared_ptr<WindowShelfRunningApplication>;

// The platform's running application, forwarded.
class WindowShelfPlatformApplication final : public WindowShelfRunningApplication {
public:
    explicit WindowShelfPlatformApplication(platform::RunningApplicationRef app) : m_app(std::move(app)) {}
    std::optional<std::string> bundleIdentifier() const override { return m_app->bundleIdentifier(); }
    std::int32_t processIdentifier() const override { return m_app->processIdentifier(); }
    platform::ActivationPolicy activationPolicy() const override { return m_app->activationPolicy(); }
    bool isTerminated() const override { return m_app->isTerminated(); }
    bool terminate() override { return m_app->terminate(); }

private:
    platform::RunningApplicationRef m_app;
};

// What a blocking read may know of the workspace, taken on the main thread before it starts: the running
// applications, this application's own bundle identifier and process, and the accessibility trust.
struct WindowShelfReadContext {
    std::vector<platform::RunningApplicationRef> running;
    std::optional<std::string> ownBundleIdentifier;
    std::int32_t ownProcessIdentifier { 0 };
    bool isTrusted { false };
};

// Text equality under canonical equivalence.
bool windowShelfSameText(const std::string& a, const std::string& b);
// Both frames within 4 points on minimum x, minimum y, width and height.
bool windowShelfFramesAgree(const Rect& a, const Rect& b);
// Same bundle identifier, process and launch date (two absent dates are equal).
bool windowShelfSameInstance(const WindowShelfItem& a, const WindowShelfItem& b);
// The same-window test with `a` as the reference.
bool windowShelfSameWindow(const WindowShelfItem& a, const WindowShelfItem& b);

// The display title from the accessibility title, the document and the 1-based number.
std::string windowShelfDisplayTitle(const std::string& title, const std::string& document, int number);
// A title made only from the number: no accessibility title and no usable document.
bool windowShelfTitleIsNumbered(const std::string& title, const std::optional<std::string>& document);
// The identity text: B|P|L|window|N when the number is known, else B|P|L|I|X|Y|W|H.
std::string windowShelfIdentity(const std::string& bundleIdentifier, std::int32_t processIdentifier,
                                const std::optional<Date>& launchDate, std::optional<std::uint32_t> windowNumber,
                                int listIndex, const Rect& frame);
// A launch date as the shortest decimal that reads back, always with a fractional part.
std::string windowShelfLaunchText(const std::optional<Date>& launchDate);

// Merges a fresh reading into the current list: a matched window keeps its id and ordinal (and a numbered
// title), unmatched windows of a preserved application stay, new windows are appended.
std::vector<WindowShelfItem> reconcileWindowItems(const std::vector<WindowShelfItem>& current,
                                                  const std::vector<WindowShelfItem>& fresh,
                                                  const std::set<std::string>& preserving);

// Item id → window number of the capturable window it shows.
std::map<std::string, std::uint32_t> thumbnailWindowNumbers(const std::vector<WindowShelfItem>& items,
                                                            const std::vector<WindowShelfThumbnailWindow>& windows);

}
