/*
 * Answers accessibility queries from element trees that a test scripts in memory. The builder
 * methods on an element store values, error codes and durations, and the SimAccessibility queries
 * look these up while counting or logging what was asked. An element and those made under it share
 * one mutex and one hold flag with the object they came from. That mutex is not recursive, so a
 * method must not call another locking method while it has the lock. Attribute reads, attribute
 * name listings, sets and actions wait while a hold is on; the other queries do not.
 */
#include "Platform/Sim/SimAccessibility.hpp"

#include <algorithm>

namespace tarnwick::platform::sim {

// Finds the attribute's entry or appends an empty one, which keeps the names in the order they
// were first scripted. The caller must hold the lock, and the reference lasts only until another
// entry is added.
SimAccessibilityElement::Entry& SimAccessibilityElement::entry(const std::string& attribute) {
    auto it = std::find_if(m_attributes.begin(), m_attributes.end(), [&](const Entry& e) { return e.name == attribute; });
    if (it != m_attributes.end()) return *it;
    m_attributes.push_back({ attribute, Outcome::value, {} });
    return m_attributes.back();
}

SimAccessibilityElement& SimAccessibilityElement::set(const std::string& attribute, AccessibilityValue value) {
    std::lock_guard lock(m_shared->lock);
    Entry& e = entry(attribute);
    // Overrides an earlier scripted failure or timeout, but leaves the entry's duration as it was.
    e.outcome = Outcome::value;
    e.value = std::move(value);
    return *this;
}

std::shared_ptr<SimAccessibilityElement> SimAccessibilityElement::element(const std::string& attribute) {
    auto made = std::make_shared<SimAccessibilityElement>(m_shared);
    made->m_owner = m_owner;
    set(attribute, { AccessibilityElementRef(made) });
    return made;
}

// Takes no lock itself, because adopt locks the same mutex.
std::shared_ptr<SimAccessibilityElement> SimAccessibilityElement::child(const std::string& attribute) {
    auto made = std::make_shared<SimAccessibilityElement>(m_shared);
    made->m_owner = m_owner;
    adopt(made, attribute);
    return made;
}

SimAccessibilityElement& SimAccessibilityElement::adopt(const std::shared_ptr<SimAccessibilityElement>& element,
                                                        const std::string& attribute) {
    std::lock_guard lock(m_shared->lock);
    Entry& e = entry(attribute);
    // An attribute that holds anything but a list is replaced by an empty list; otherwise the
    // std::get below would throw. The adopted element keeps the owner it already has.
    if (!e.value.elements()) e.value = { std::vector<AccessibilityElementRef> {} };
    e.outcome = Outcome::value;
    std::get<std::vector<AccessibilityElementRef>>(e.value.value).push_back(element);
    return *this;
}

SimAccessibilityElement& SimAccessibilityElement::failing(const std::string& attribute, std::int32_t code) {
    std::lock_guard lock(m_shared->lock);
    Entry& e = entry(attribute);
    e.outcome = Outcome::fails;
    e.code = code;
    return *this;
}

// Changes only the duration, so it combines with a value, failure or timeout. On an attribute not
// scripted before it creates an entry, which then shows up in the attribute names.
SimAccessibilityElement& SimAccessibilityElement::taking(const std::string& attribute, double seconds) {
    std::lock_guard lock(m_shared->lock);
    entry(attribute).duration = seconds;
    return *this;
}

SimAccessibilityElement& SimAccessibilityElement::timingOut(const std::string& attribute) {
    std::lock_guard lock(m_shared->lock);
    entry(attribute).outcome = Outcome::timesOut;
    return *this;
}

SimAccessibilityElement& SimAccessibilityElement::namesUnreadable() {
    std::lock_guard lock(m_shared->lock);
    m_namesUnreadable = true;
    return *this;
}

// The timeout is only recorded for tests to check; reads do not consult it.
std::optional<double> SimAccessibilityElement::messagingTimeout() const {
    std::lock_guard lock(m_shared->lock);
    return m_timeout;
}

SimAccessibilityElement& SimAccessibilityElement::answeringActions(std::int32_t code) {
    std::lock_guard lock(m_shared->lock);
    m_actionCode = code;
    return *this;
}

std::vector<std::string> SimAccessibilityElement::performedActions() const {
    std::lock_guard lock(m_shared->lock);
    return m_performed;
}

std::optional<std::int32_t> SimAccessibilityElement::owner() const {
    std::lock_guard lock(m_shared->lock);
    return m_owner;
}

// Lifts any hold, since threads waiting on it would otherwise stay blocked.
SimAccessibility::~SimAccessibility() { releaseReads(); }

AccessibilityElementRef SimAccessibility::elementAtPosition(Point point) {
    std::lock_guard lock(m_shared->lock);
    ++m_hitTests;
    // Walks from the newest placement to the oldest, so where two areas overlap the one placed
    // last answers. A miss still counts as a hit test.
    for (auto it = m_placements.rbegin(); it != m_placements.rend(); ++it)
        if (it->first.contains(point)) return it->second;
    return nullptr;
}

std::optional<std::int32_t> SimAccessibility::processIdentifier(const AccessibilityElementRef& element) {
    // The cast gives null both for a null element and for one of another class, so either ends
    // here without an owner.
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    if (!e) return std::nullopt;
    std::lock_guard lock(m_shared->lock);
    return e->m_owner;
}

void SimAccessibility::place(Rect area, std::shared_ptr<SimAccessibilityElement> element) {
    std::lock_guard lock(m_shared->lock);
    m_placements.emplace_back(area, std::move(element));
}

void SimAccessibility::clearPlacements() {
    std::lock_guard lock(m_shared->lock);
    m_placements.clear();
}

int SimAccessibility::hitTests() const {
    std::lock_guard lock(m_shared->lock);
    return m_hitTests;
}

AccessibilityElementRef SimAccessibility::applicationElement(std::int32_t processIdentifier) {
    std::lock_guard lock(m_shared->lock);
    // Counted before the lookup, so requests for processes with no recorded tree are included.
    ++m_requests[processIdentifier];
    const auto it = m_applications.find(processIdentifier);
    return it == m_applications.end() ? nullptr : it->second;
}

void SimAccessibility::setMessagingTimeout(const AccessibilityElementRef& element, double seconds) {
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    if (!e) return;
    std::lock_guard lock(m_shared->lock);
    e->m_timeout = seconds;
}

AccessibilityValue SimAccessibility::attributeValue(const AccessibilityElementRef& element, const std::string& attribute) {
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    if (!e) return {};
    std::unique_lock lock(m_shared->lock);
    // Waiting gives up the lock, so a test can still script elements and release the hold. The
    // read is counted only once it gets past this point.
    m_shared->released.wait(lock, [&] { return !m_shared->held; });
    ++m_reads;
    AccessibilityValue answer = AccessibilityValue::failed(AccessibilityError::attributeUnsupported);
    // The default applies to attributes without a duration above zero and to those not scripted at
    // all: with a default of 0.1, an attribute taking 0.5 charges 0.5 and the others 0.1.
    double duration = m_defaultDuration;
    for (const auto& entry : e->m_attributes) {
        if (entry.name != attribute) continue;
        if (entry.duration > 0) duration = entry.duration;
        switch (entry.outcome) {
        case SimAccessibilityElement::Outcome::value: answer = entry.value; break;
        case SimAccessibilityElement::Outcome::fails: answer = AccessibilityValue::failed(entry.code); break;
        case SimAccessibilityElement::Outcome::timesOut:
            ++m_timedOut;
            answer = AccessibilityValue::failed(AccessibilityError::cannotComplete);
            break;
        }
        // The breaks above leave only the switch; this one ends the search at the matching entry.
        break;
    }
    // The hook is copied under the lock and called after unlocking, so it can call back into this
    // object, for example reads(), without a deadlock.
    const auto charge = m_charge;
    lock.unlock();
    if (charge && duration > 0) charge(duration);
    return answer;
}

// An empty function turns charging off.
void SimAccessibility::chargeReadTimeTo(std::function<void(double)> charge, double defaultReadDuration) {
    std::lock_guard lock(m_shared->lock);
    m_charge = std::move(charge);
    m_defaultDuration = defaultReadDuration;
}

// Includes reads made through attributeValueCount and attributeValues, but not name listings.
int SimAccessibility::reads() const {
    std::lock_guard lock(m_shared->lock);
    return m_reads;
}

std::optional<std::vector<std::string>> SimAccessibility::attributeNames(const AccessibilityElementRef& element) {
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    if (!e) return std::nullopt;
    std::unique_lock lock(m_shared->lock);
    m_shared->released.wait(lock, [&] { return !m_shared->held; });
    // Unreadable names give nullopt, whereas an element with no attributes gives an empty list.
    // Attributes scripted to fail or time out are listed too.
    if (e->m_namesUnreadable) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& entry : e->m_attributes) names.push_back(entry.name);
    return names;
}

std::shared_ptr<SimAccessibilityElement> SimAccessibility::application(std::int32_t processIdentifier) {
    std::lock_guard lock(m_shared->lock);
    auto& app = m_applications[processIdentifier];
    if (!app) {
        app = std::make_shared<SimAccessibilityElement>(m_shared);
        app->m_owner = processIdentifier;
    }
    return app;
}

// Drops only the map's reference: elements held elsewhere live on, the request count stays, and a
// later application() call starts a new empty tree.
void SimAccessibility::forget(std::int32_t processIdentifier) {
    std::lock_guard lock(m_shared->lock);
    m_applications.erase(processIdentifier);
}

void SimAccessibility::holdReads() {
    std::lock_guard lock(m_shared->lock);
    m_shared->held = true;
}

void SimAccessibility::releaseReads() {
    {
        // The flag changes under the lock so that a reader cannot miss the wake-up between testing
        // it and going to sleep.
        std::lock_guard lock(m_shared->lock);
        m_shared->held = false;
    }
    // Several readers may be waiting on the one condition, so all are woken.
    m_shared->released.notify_all();
}

int SimAccessibility::applicationRequests(std::int32_t processIdentifier) const {
    std::lock_guard lock(m_shared->lock);
    const auto it = m_requests.find(processIdentifier);
    return it == m_requests.end() ? 0 : it->second;
}

int SimAccessibility::timedOutReads() const {
    std::lock_guard lock(m_shared->lock);
    return m_timedOut;
}

}

namespace tarnwick::platform::sim {

// An attribute never passed here refuses to be set, even if it has a readable value. Calling again
// replaces the code.
SimAccessibilityElement& SimAccessibilityElement::settable(const std::string& attribute, std::int32_t code) {
    std::lock_guard lock(m_shared->lock);
    m_settable[attribute] = code;
    return *this;
}

// Repeating a name lists it twice, and the first code is the one performAction answers.
SimAccessibilityElement& SimAccessibilityElement::action(const std::string& name, std::int32_t code) {
    std::lock_guard lock(m_shared->lock);
    m_actions.emplace_back(name, code);
    return *this;
}

SimAccessibilityElement& SimAccessibilityElement::actionNamesUnreadable() {
    std::lock_guard lock(m_shared->lock);
    m_actionNamesUnreadable = true;
    return *this;
}

SimAccessibilityElement& SimAccessibilityElement::windowNumber(std::uint32_t number) {
    std::lock_guard lock(m_shared->lock);
    m_windowNumber = number;
    return *this;
}

SimAccessibilityElement& SimAccessibilityElement::windowNumberFailing(std::int32_t code) {
    std::lock_guard lock(m_shared->lock);
    // The accessor looks for a number first, so an old one has to go before the code can be
    // answered.
    m_windowNumber.reset();
    m_windowNumberCode = code;
    return *this;
}

std::vector<std::string> SimAccessibilityElement::requests() const {
    std::lock_guard lock(m_shared->lock);
    return m_requests;
}

// Goes through attributeValue, so counting waits for a hold, is charged and counts as a read like
// any other. A value that is neither a list nor nothing is an illegal argument.
AccessibilityValue SimAccessibility::attributeValueCount(const AccessibilityElementRef& element, const std::string& attribute) {
    AccessibilityValue all = attributeValue(element, attribute);
    if (const auto* list = all.elements()) return { double(list->size()) };
    if (all.isNothing()) return all;
    return AccessibilityValue::failed(AccessibilityError::illegalArgument);
}

AccessibilityValue SimAccessibility::attributeValues(const AccessibilityElementRef& element, const std::string& attribute, long index,
                                                     long maximum) {
    AccessibilityValue all = attributeValue(element, attribute);
    const auto* list = all.elements();
    if (!list) return all.isNothing() ? all : AccessibilityValue::failed(AccessibilityError::illegalArgument);
    std::vector<AccessibilityElementRef> range;
    // Cuts the range to what exists: of 5 elements, index 3 with maximum 4 gives the last two. A
    // negative index starts at 0 without shortening the maximum, and an index past the end gives
    // an empty list.
    for (long i = std::max(0L, index); i < long(list->size()) && long(range.size()) < maximum; ++i) range.push_back((*list)[std::size_t(i)]);
    return { std::move(range) };
}

std::int32_t SimAccessibility::setAttributeValue(const AccessibilityElementRef& element, const std::string& attribute,
                                                 const AccessibilityValue& value) {
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    if (!e) return AccessibilityError::invalidElement;
    std::unique_lock lock(m_shared->lock);
    m_shared->released.wait(lock, [&] { return !m_shared->held; });
    // Logged before the outcome is known, so refused sets appear in requests() as well.
    e->m_requests.push_back(attribute);
    const auto it = e->m_settable.find(attribute);
    const std::int32_t code = it == e->m_settable.end() ? AccessibilityError::attributeUnsupported : it->second;
    // Only code 0 stores the value, replacing any scripted failure or timeout; an attribute new to
    // the element joins the end of its names. Other codes leave the element's attributes
    // unchanged.
    if (code == 0) {
        SimAccessibilityElement::Entry& entry = e->entry(attribute);
        entry.outcome = SimAccessibilityElement::Outcome::value;
        entry.value = value;
    }
    const auto charge = m_charge;
    // A set is charged the default duration, not the one scripted for reading the attribute.
    const double duration = m_defaultDuration;
    lock.unlock();
    if (charge && duration > 0) charge(duration);
    return code;
}

std::int32_t SimAccessibility::performAction(const AccessibilityElementRef& element, const std::string& action) {
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    if (!e) return AccessibilityError::invalidElement;
    std::unique_lock lock(m_shared->lock);
    m_shared->released.wait(lock, [&] { return !m_shared->held; });
    e->m_requests.push_back(action);
    // Refused actions are logged here too, so the list shows what was attempted rather than what
    // succeeded.
    e->m_performed.push_back(action);
    for (const auto& [name, code] : e->m_actions)
        if (name == action) return code;
    // Once an element lists actions, an unlisted one is unsupported; the code from
    // answeringActions counts only while the list is empty.
    return e->m_actions.empty() ? e->m_actionCode : AccessibilityError::actionUnsupported;
}

std::optional<std::vector<std::string>> SimAccessibility::actionNames(const AccessibilityElementRef& element) {
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    if (!e) return std::nullopt;
    std::lock_guard lock(m_shared->lock);
    // Nullopt means the names could not be read; an element without actions gives an empty list.
    if (e->m_actionNamesUnreadable) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& [name, _] : e->m_actions) names.push_back(name);
    return names;
}

std::optional<AccessibilityValue> SimAccessibility::windowNumber(const AccessibilityElementRef& element) {
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    std::lock_guard lock(m_shared->lock);
    // Tested before the element, so without the accessor even an invalid element gives nullopt
    // rather than an error.
    if (!m_hasWindowNumberAccessor) return std::nullopt;
    if (!e) return AccessibilityValue::failed(AccessibilityError::invalidElement);
    // A double holds every 32-bit number exactly, so the window number survives the conversion.
    if (e->m_windowNumber) return AccessibilityValue { double(*e->m_windowNumber) };
    return AccessibilityValue::failed(e->m_windowNumberCode);
}

void SimAccessibility::setHasWindowNumberAccessor(bool has) {
    std::lock_guard lock(m_shared->lock);
    m_hasWindowNumberAccessor = has;
}

}
