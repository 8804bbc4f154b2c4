#include "Platform/Sim/SimAccessibility.hpp"

#include <algorithm>

namespace tarnwick::platform::sim {

SimAccessibilityElement::Entry& SimAccessibilityElement::entry(const std::string& attribute) {
    auto it = std::find_if(m_attributes.begin(), m_attributes.end(), [&](const Entry& e) { return e.name == attribute; });
    if (it != m_attributes.end()) return *it;
    m_attributes.push_back({ attribute, Outcome::value, {} });
    return m_attributes.back();
}

SimAccessibilityElement& SimAccessibilityElement::set(const std::string& attribute, AccessibilityValue value) {
    std::lock_guard lock(m_shared->lock);
    Entry& e = entry(attribute);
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
    return m_actions;
}

std::optional<std::int32_t> SimAccessibilityElement::owner() const {
    std::lock_guard lock(m_shared->lock);
    return m_owner;
}

SimAccessibility::~SimAccessibility() { releaseReads(); }

AccessibilityElementRef SimAccessibility::elementAtPosition(Point point) {
    std::lock_guard lock(m_shared->lock);
    ++m_hitTests;
    for (auto it = m_placements.rbegin(); it != m_placements.rend(); ++it)
        if (it->first.contains(point)) return it->second;
    return nullptr;
}

std::optional<std::int32_t> SimAccessibility::processIdentifier(const AccessibilityElementRef& element) {
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    if (!e) return std::nullopt;
    std::lock_guard lock(m_shared->lock);
    return e->m_owner;
}

std::int32_t SimAccessibility::performAction(const AccessibilityElementRef& element, const std::string& action) {
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    if (!e) return AccessibilityError::invalidElement;
    std::lock_guard lock(m_shared->lock);
    e->m_actions.push_back(action);
    return e->m_actionCode;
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
    m_shared->released.wait(lock, [&] { return !m_shared->held; });
    ++m_reads;
    AccessibilityValue answer = AccessibilityValue::failed(AccessibilityError::attributeUnsupported);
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
        break;
    }
    const auto charge = m_charge;
    lock.unlock();
    if (charge && duration > 0) charge(duration);
    return answer;
}

void SimAccessibility::chargeReadTimeTo(std::function<void(double)> charge, double defaultReadDuration) {
    std::lock_guard lock(m_shared->lock);
    m_charge = std::move(charge);
    m_defaultDuration = defaultReadDuration;
}

int SimAccessibility::reads() const {
    std::lock_guard lock(m_shared->lock);
    return m_reads;
}

std::optional<std::vector<std::string>> SimAccessibility::attributeNames(const AccessibilityElementRef& element) {
    auto* e = dynamic_cast<SimAccessibilityElement*>(element.get());
    if (!e) return std::nullopt;
    std::unique_lock lock(m_shared->lock);
    m_shared->released.wait(lock, [&] { return !m_shared->held; });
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
        std::lock_guard lock(m_shared->lock);
        m_shared->held = false;
    }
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
