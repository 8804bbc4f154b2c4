/*
 * Serves contacts from a scripted in-memory store and lets reads be failed or held to expose
 * timing. Store and script live in one state object guarded by its lock; reads copy the contacts
 * out under that lock, then filter and call back without it. Held reads block the calling thread,
 * so the release has to come from another one. Editing contacts notifies nobody: observers hear of
 * a change when postChange is called.
 */
#include "Platform/Sim/SimContacts.hpp"

namespace tarnwick::platform::sim {

SimContacts::SimContacts(RunLoop& loop) : m_announcer(loop) {}

ContactsAuthorizationStatus SimContacts::authorizationStatus() const {
    std::lock_guard guard(m_state->lock);
    return m_state->status;
}

void SimContacts::requestAccess(std::function<void(bool granted, std::optional<Error> error)> completion) {
    double delay = 0;
    {
        std::lock_guard guard(m_state->lock);
        ++m_state->requests;
        delay = m_state->delay;
    }
    // The delay was fixed at the request, but the grant and error are read when the answer is due,
    // so a script changed in between takes effect. Capturing the state instead of this keeps the
    // answer independent of the object.
    m_announcer.after(delay, [state = m_state, completion = std::move(completion)] {
        bool granted = false;
        std::optional<Error> error;
        {
            std::lock_guard guard(state->lock);
            // An error overrides the grant: granted true with an error answers false and turns an
            // undetermined status into denied.
            granted = state->granted && !state->answerError;
            error = state->answerError;
            // A status that is already decided stays, whatever the answer says.
            if (state->status == ContactsAuthorizationStatus::notDetermined)
                state->status = granted ? ContactsAuthorizationStatus::authorized : ContactsAuthorizationStatus::denied;
        }
        if (completion) completion(granted, std::move(error));
    });
}

// The counter passed in picks both the number to raise and the holds that apply: held stops either
// kind of read, enumerationsHeld just enumerations.
Result<std::vector<ContactRecord>> SimContacts::read(State& state, int State::*counter) {
    std::unique_lock guard(state.lock);
    // Counted before the wait, so a test can see that a read has arrived while it is still held.
    ++(state.*counter);
    const bool enumerating = counter == &State::enumerations;
    // Waiting gives up the lock, so the script can change meanwhile; an error set during the hold
    // is the one returned.
    state.released.wait(guard, [&] { return !state.held && !(enumerating && state.enumerationsHeld); });
    if (state.readError) return *state.readError;
    return state.contacts;
}

Result<std::vector<ContactRecord>> SimContacts::unifiedContacts(const ContactPredicate& predicate,
                                                                const std::vector<ContactKey>& keys) const {
    auto all = read(*m_state, &State::targetedReads);
    if (!all) return all.error();
    std::vector<ContactRecord> out;
    for (const auto& record : *all)
        if (contactMatches(record, predicate)) out.push_back(keepingKeys(record, keys));
    return out;
}

Status SimContacts::enumerateContacts(const std::vector<ContactKey>& keys,
                                      const std::function<void(const ContactRecord&)>& each) const {
    auto all = read(*m_state, &State::enumerations);
    if (!all) return all.error();
    // Runs on the copy with the lock free, so the callback may call back into this object.
    for (const auto& record : *all) each(keepingKeys(record, keys));
    return {};
}

Cancellable SimContacts::observeChanges(std::function<void()> handler) {
    auto observer = std::make_shared<Observer>();
    observer->handler = std::move(handler);
    m_observers.push_back(observer);
    std::weak_ptr<int> alive = m_alive;
    return Cancellable([this, alive, weak = std::weak_ptr<Observer>(observer)] {
        auto o = weak.lock();
        // The token is checked before this is touched, making a late cancel harmless after the
        // object is gone.
        if (!o || !alive.lock()) return;
        // Marks the observer for a postChange already looping over its own copy of the list, which
        // erasing alone would not reach.
        o->alive = false;
        std::erase(m_observers, o);
    });
}

void SimContacts::setAuthorizationStatus(ContactsAuthorizationStatus status) {
    std::lock_guard guard(m_state->lock);
    m_state->status = status;
}

void SimContacts::answerRequests(bool granted, std::optional<Error> error, double delay) {
    std::lock_guard guard(m_state->lock);
    m_state->granted = granted;
    m_state->answerError = std::move(error);
    m_state->delay = delay;
}

int SimContacts::requestCount() const {
    std::lock_guard guard(m_state->lock);
    return m_state->requests;
}

std::string SimContacts::addContact(ContactRecord record) {
    std::lock_guard guard(m_state->lock);
    // A given identifier is kept, without a check for duplicates; the counter advances just when
    // one is made up.
    if (record.identifier.empty()) record.identifier = "sim-contact-" + std::to_string(m_state->nextIdentifier++);
    m_state->contacts.push_back(record);
    return record.identifier;
}

void SimContacts::removeAllContacts() {
    std::lock_guard guard(m_state->lock);
    m_state->contacts.clear();
}

void SimContacts::failReads(std::optional<Error> error) {
    std::lock_guard guard(m_state->lock);
    m_state->readError = std::move(error);
}

void SimContacts::holdReads() {
    std::lock_guard guard(m_state->lock);
    m_state->held = true;
}

void SimContacts::releaseReads() {
    {
        std::lock_guard guard(m_state->lock);
        m_state->held = false;
    }
    // Wakes every waiter, since both kinds share this condition; enumerations go back to waiting
    // if they are held separately.
    m_state->released.notify_all();
}

void SimContacts::holdEnumerations() {
    std::lock_guard guard(m_state->lock);
    m_state->enumerationsHeld = true;
}

void SimContacts::releaseEnumerations() {
    {
        std::lock_guard guard(m_state->lock);
        m_state->enumerationsHeld = false;
    }
    m_state->released.notify_all();
}

int SimContacts::targetedReadCount() const {
    std::lock_guard guard(m_state->lock);
    return m_state->targetedReads;
}

int SimContacts::enumerationCount() const {
    std::lock_guard guard(m_state->lock);
    return m_state->enumerations;
}

void SimContacts::postChange() {
    std::weak_ptr<int> alive = m_alive;
    m_announcer.later([this, alive] {
        if (!alive.lock()) return;
        // Iterates over a copy because a handler may add or cancel observers, which would
        // invalidate the loop.
        const auto observers = m_observers;
        for (const auto& o : observers)
            if (o->alive && o->handler) o->handler();
    });
}

int SimContacts::observerCount() const { return int(m_observers.size()); }

}
