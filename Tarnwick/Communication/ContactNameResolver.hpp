#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Contacts.hpp"
#include "Tarnwick/Communication/ContactHandles.hpp"

namespace tarnwick {

// A person's name and picture as the address book has them.
struct ResolvedContact {
    // Never empty; trimmed.
    std::string displayName;
    // Exactly as the store gives it.
    std::optional<Bytes> imageData;
    bool operator==(const ResolvedContact&) const = default;
};

// The one resolver of contact names and pictures for message senders, notification senders and callers.
// Main thread only; store reads run on background threads. Answers, conflicting keys and misses are kept
// until the store reports a change; the index of every contact is built only when a lookup needs it.
class ContactNameResolver : public ObservableObject {
public:
    enum class AccessStatus { notDetermined, requesting, allowed, limited, denied, restricted, failed };

    // Created on first use with the installed address books.
    static std::shared_ptr<ContactNameResolver> shared();
    explicit ContactNameResolver(std::shared_ptr<platform::Contacts> store);
    ~ContactNameResolver();
    ContactNameResolver(const ContactNameResolver&) = delete;
    ContactNameResolver& operator=(const ContactNameResolver&) = delete;

    // Told of every assignment, also one that keeps the value.
    Published<AccessStatus> accessStatus;

    // One request is shared by every caller while it runs; the island steps aside meanwhile.
    Task<bool> requestAccess();
    // The contact a handle stands for. `allowsTextSearch` finds addresses and numbers anywhere in the text
    // and falls back to a lookup by name.
    Task<std::optional<ResolvedContact>> resolve(std::string handle, bool allowsTextSearch);
    // Access, then the index when access is granted; errors ignored.
    Task<> warmUp();
    // A task that runs warmUp while the resolver exists.
    static void startWarmUp(std::weak_ptr<ContactNameResolver> resolver);

    bool hasContactIndex() const { return m_contactIndex != nullptr; }
    std::uint64_t contactIndexGeneration() const { return m_contactIndexGeneration; }

    struct IndexedContact {
        // Contacts with different values carry the key.
        bool ambiguous { false };
        ResolvedContact value;
        bool operator==(const IndexedContact&) const = default;
    };
    using ContactIndex = std::unordered_map<std::string, IndexedContact>;

private:
    using Identity = contacthandles::Identity;
    struct ContactMatch {
        enum class Kind { none, unique, ambiguous } kind { Kind::none };
        platform::ContactRecord contact;
        ResolvedContact value;
    };

    AccessStatus systemStatus() const;
    Task<std::shared_ptr<const ContactIndex>> loadContactIndex();
    void primeCache(const ContactIndex& index);
    void invalidate();
    Task<std::optional<ResolvedContact>> resolveByName(std::string text);
    // None when the read failed, which marks the access as failed.
    Task<std::optional<std::vector<platform::ContactRecord>>> fetchContacts(platform::ContactPredicate predicate);
    static ContactMatch matchContacts(const std::vector<platform::ContactRecord>& contacts, const Identity& identity);
    void cacheContact(const ResolvedContact& value, const std::string& key);
    void cacheContactKeys(const ResolvedContact& value, const platform::ContactRecord& contact);
    void markAmbiguous(const std::vector<std::string>& keys);

    std::shared_ptr<platform::Contacts> m_store;
    std::unordered_map<std::string, ResolvedContact> m_resolvedCache;
    std::set<std::string> m_ambiguousKeys;
    std::set<std::string> m_misses;
    std::shared_ptr<const ContactIndex> m_contactIndex;
    std::optional<Task<std::shared_ptr<const ContactIndex>>> m_contactIndexTask;
    std::uint64_t m_contactIndexTaskNumber { 0 };
    std::uint64_t m_contactIndexGeneration { 0 };
    std::optional<Task<bool>> m_accessTask;
    Cancellable m_contactsDidChangeObserver;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

// Pure helpers of the resolver, on any thread.
namespace contactresolution {
// The full name trimmed, else the nickname, else the organisation; none when all are empty.
std::optional<std::string> contactDisplayName(const platform::ContactRecord& contact);
bool contactHasIdentity(const platform::ContactRecord& contact, const contacthandles::Identity& identity);
bool contactMatchesName(const platform::ContactRecord& contact, std::string_view name);
// The index over every contact: a key carried by contacts of different values is ambiguous.
ContactNameResolver::ContactIndex buildContactIndex(const std::vector<platform::ContactRecord>& contacts);
const std::vector<platform::ContactKey>& contactKeysToFetch();
}

}
