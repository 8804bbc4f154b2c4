#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Contacts.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

// An address book in memory, scripted by tests. With nothing scripted access is not determined, the book
// is empty, and a request is answered "not granted" (the status turns to denied).
class SimContacts final : public Contacts {
public:
    explicit SimContacts(RunLoop& loop);

    ContactsAuthorizationStatus authorizationStatus() const override;
    void requestAccess(std::function<void(bool granted, std::optional<Error> error)> completion) override;
    Result<std::vector<ContactRecord>> unifiedContacts(const ContactPredicate& predicate,
                                                       const std::vector<ContactKey>& keys) const override;
    Status enumerateContacts(const std::vector<ContactKey>& keys,
                             const std::function<void(const ContactRecord&)>& each) const override;
    Cancellable observeChanges(std::function<void()> handler) override;

    // Scripting.
    void setAuthorizationStatus(ContactsAuthorizationStatus status);
    // What the next requests answer, `delay` seconds later (the user reading the prompt): granted turns a
    // status that is not determined to authorized, else to denied.
    void answerRequests(bool granted, std::optional<Error> error = std::nullopt, double delay = 0);
    int requestCount() const;
    // Returns the identifier (made up when the record has none).
    std::string addContact(ContactRecord record);
    void removeAllContacts();
    // Reads fail with this error until cleared.
    void failReads(std::optional<Error> error);
    // Reads wait (on their own threads) while held; released, they all go on.
    void holdReads();
    void releaseReads();
    // The same for enumerations alone, so targeted reads go on while an index build waits.
    void holdEnumerations();
    void releaseEnumerations();
    // Reads that have started, held or not: targeted reads and enumerations apart.
    int targetedReadCount() const;
    int enumerationCount() const;
    // Posts a store-changed notice to every observer on the next turn.
    void postChange();
    int observerCount() const;

private:
    struct Observer {
        std::function<void()> handler;
        bool alive { true };
    };
    struct State {
        mutable std::mutex lock;
        std::condition_variable released;
        bool held { false };
        bool enumerationsHeld { false };
        int targetedReads { 0 };
        int enumerations { 0 };
        int requests { 0 };
        ContactsAuthorizationStatus status { ContactsAuthorizationStatus::notDetermined };
        bool granted { false };
        std::optional<Error> answerError;
        double delay { 0 };
        std::optional<Error> readError;
        std::vector<ContactRecord> contacts;
        int nextIdentifier { 1 };
    };
    // Counts the read, waits while held, then gives the book or the scripted error.
    static Result<std::vector<ContactRecord>> read(State& state, int State::*counter);

    SimAnnouncer m_announcer;
    std::shared_ptr<State> m_state { std::make_shared<State>() };
    std::vector<std::shared_ptr<Observer>> m_observers;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
