#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Accessibility.hpp"

namespace tarnwick::platform::sim {

// The lock and the hold that a machine's recorded elements share.
struct SimAccessibilityShared {
    std::mutex lock;
    std::condition_variable released;
    bool held { false };
};

// A recorded element: its attributes in the order its names list them, each answering a value, or nothing
// because the read fails or times out. Tests build the trees; readings walk them on other threads, so
// every access goes through the owner's lock.
class SimAccessibilityElement final : public AccessibilityElement {
public:
    explicit SimAccessibilityElement(std::shared_ptr<SimAccessibilityShared> shared) : m_shared(std::move(shared)) {}

    SimAccessibilityElement& set(const std::string& attribute, AccessibilityValue value);
    SimAccessibilityElement& text(const std::string& attribute, std::string value) { return set(attribute, { std::move(value) }); }
    // A new element as the attribute's value ("AXExtrasMenuBar").
    std::shared_ptr<SimAccessibilityElement> element(const std::string& attribute);
    // A new element at the end of a list attribute ("AXChildren", "AXWindows").
    std::shared_ptr<SimAccessibilityElement> child(const std::string& attribute = "AXChildren");
    // An element already made, added at the end of the list as well.
    SimAccessibilityElement& adopt(const std::shared_ptr<SimAccessibilityElement>& element,
                                   const std::string& attribute = "AXChildren");
    SimAccessibilityElement& flag(const std::string& attribute, bool value) { return set(attribute, { value }); }
    // The read answers the code (a general failure unless given).
    SimAccessibilityElement& failing(const std::string& attribute,
                                     std::int32_t code = AccessibilityError::failure);
    // The read answers that the application did not reply in time.
    SimAccessibilityElement& timingOut(const std::string& attribute);
    // Reading the attribute takes this long on the clock the owner charges.
    SimAccessibilityElement& taking(const std::string& attribute, double seconds);
    SimAccessibilityElement& namesUnreadable();
    // Setting the attribute answers the code (0: stored as the new value).
    SimAccessibilityElement& settable(const std::string& attribute, std::int32_t code = 0);
    // Performing the action answers the code; listed in the action names.
    SimAccessibilityElement& action(const std::string& name, std::int32_t code = 0);
    SimAccessibilityElement& actionNamesUnreadable();
    // The window number the accessor answers: a number, or an error code.
    SimAccessibilityElement& windowNumber(std::uint32_t number);
    SimAccessibilityElement& windowNumberFailing(std::int32_t code);

    // What was set and performed on the element, in order ("AXMain", "AXRaise").
    std::vector<std::string> requests() const;

    // What a reader last set; none if never.
    std::optional<double> messagingTimeout() const;

    // What performing an action answers on an element that lists no actions (0 unless scripted; one that
    // lists actions refuses the others as unsupported), and the actions performed so far.
    SimAccessibilityElement& answeringActions(std::int32_t code);
    std::vector<std::string> performedActions() const;
    // The process the element belongs to: its application's, passed down to the elements made under it.
    std::optional<std::int32_t> owner() const;

private:
    friend class SimAccessibility;
    enum class Outcome { value, fails, timesOut };
    struct Entry {
        std::string name;
        Outcome outcome { Outcome::value };
        AccessibilityValue value;
        std::int32_t code { AccessibilityError::failure };
        double duration { 0 };
    };
    Entry& entry(const std::string& attribute);

    std::shared_ptr<SimAccessibilityShared> m_shared;
    std::vector<Entry> m_attributes;
    std::map<std::string, std::int32_t> m_settable;
    std::vector<std::pair<std::string, std::int32_t>> m_actions;
    bool m_actionNamesUnreadable { false };
    std::optional<std::uint32_t> m_windowNumber;
    std::int32_t m_windowNumberCode { AccessibilityError::failure };
    std::vector<std::string> m_requests;
    bool m_namesUnreadable { false };
    std::optional<double> m_timeout;
    std::optional<std::int32_t> m_owner;
    std::int32_t m_actionCode { 0 };
    std::vector<std::string> m_performed;
};

// Element trees recorded per process. With nothing recorded no element answers, as on a machine where no
// other application can be read.
class SimAccessibility final : public Accessibility {
public:
    SimAccessibility() : m_shared(std::make_shared<SimAccessibilityShared>()) {}
    ~SimAccessibility() override;

    AccessibilityElementRef applicationElement(std::int32_t processIdentifier) override;
    void setMessagingTimeout(const AccessibilityElementRef& element, double seconds) override;
    AccessibilityValue attributeValue(const AccessibilityElementRef& element, const std::string& attribute) override;
    std::optional<std::vector<std::string>> attributeNames(const AccessibilityElementRef& element) override;
    AccessibilityValue attributeValueCount(const AccessibilityElementRef& element, const std::string& attribute) override;
    AccessibilityValue attributeValues(const AccessibilityElementRef& element, const std::string& attribute, long index,
                                       long maximum) override;
    std::int32_t setAttributeValue(const AccessibilityElementRef& element, const std::string& attribute,
                                   const AccessibilityValue& value) override;
    std::int32_t performAction(const AccessibilityElementRef& element, const std::string& action) override;
    std::optional<std::vector<std::string>> actionNames(const AccessibilityElementRef& element) override;
    std::optional<AccessibilityValue> windowNumber(const AccessibilityElementRef& element) override;

    // Without the window-number accessor every window goes without a number.
    void setHasWindowNumberAccessor(bool has);
    AccessibilityElementRef elementAtPosition(Point point) override;
    std::optional<std::int32_t> processIdentifier(const AccessibilityElementRef& element) override;

    // Scripting. The application's recorded tree, made empty on first use.
    std::shared_ptr<SimAccessibilityElement> application(std::int32_t processIdentifier);
    void forget(std::int32_t processIdentifier);
    // The hit test answers the element for points inside the area; later areas lie on top. clearPlacements
    // empties the screen.
    void place(Rect area, std::shared_ptr<SimAccessibilityElement> element);
    void clearPlacements();
    int hitTests() const;
    // While held, attribute reads wait on their threads, so a reading stays in flight.
    void holdReads();
    void releaseReads();

    // Each read's scripted duration goes to this hook (a test's virtual clock); reads of attributes without
    // one take `defaultReadDuration`. Called on the reading thread, outside the lock.
    void chargeReadTimeTo(std::function<void(double)> charge, double defaultReadDuration = 0);
    int reads() const;

    // How often an application's element was asked for; reads that timed out.
    int applicationRequests(std::int32_t processIdentifier) const;
    int timedOutReads() const;

private:
    std::shared_ptr<SimAccessibilityShared> m_shared;
    std::map<std::int32_t, std::shared_ptr<SimAccessibilityElement>> m_applications;
    std::map<std::int32_t, int> m_requests;
    std::vector<std::pair<Rect, std::shared_ptr<SimAccessibilityElement>>> m_placements;
    int m_hitTests { 0 };
    int m_timedOut { 0 };
    int m_reads { 0 };
    bool m_hasWindowNumberAccessor { true };
    std::function<void(double)> m_charge;
    double m_defaultDuration { 0 };
};

}
