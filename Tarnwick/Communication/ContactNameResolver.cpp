/*
 * Finds the name and photo behind a number, an address or a name in the platform's contact store.
 * resolve() goes from cheap to costly: cached answers and known misses, then access, a store query
 * per identity, and last an index of all contacts. Store reads run in background tasks, and their
 * results enter the shared caches after the await. A key leading to differing contacts is marked
 * ambiguous and no longer answered from the cache. invalidate() drops all this when the store
 * reports a change, and a generation number keeps older index builds from being installed.
 */
#include "Tarnwick/Communication/ContactNameResolver.hpp"

#include <algorithm>

#include "Foundation/CompletionAwaiter.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Text.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

using platform::ContactKey;
using platform::ContactPredicate;
using platform::ContactRecord;
using platform::ContactsAuthorizationStatus;
namespace handles = contacthandles;

namespace contactresolution {

// Both the queries and the index build request these fields. Code that reads a further field of a
// record must add it here.
const std::vector<ContactKey>& contactKeysToFetch() {
    static const std::vector<ContactKey> keys { ContactKey::fullName,       ContactKey::nickname,
                                                ContactKey::organizationName, ContactKey::phoneNumbers,
                                                ContactKey::emailAddresses, ContactKey::thumbnailImageData };
    return keys;
}

std::optional<std::string> contactDisplayName(const ContactRecord& contact) {
    // Order of preference: a card without a person's name falls back to its nickname, then its
    // organization. A field of white space counts as empty.
    for (const std::string* field : { &contact.fullName, &contact.nickname, &contact.organizationName }) {
        std::string t = text::trimmingWhitespaceAndNewlines(*field);
        if (!t.empty()) return t;
    }
    return std::nullopt;
}

// Both sides go through the same key functions, and one shared key is enough: a card with "+1 555
// 010 0123" has the identity "5550100123" through its ten-digit key.
bool contactHasIdentity(const ContactRecord& contact, const handles::Identity& identity) {
    std::set<std::string> keys;
    if (identity.kind == handles::Identity::Kind::phone) {
        for (const auto& number : contact.phoneNumbers)
            for (auto& key : handles::phoneKeys(number)) keys.insert(std::move(key));
    } else {
        for (const auto& address : contact.emailAddresses) keys.insert(handles::emailKey(address));
    }
    const auto wanted = handles::identityKeys(identity);
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& k) { return keys.contains(k); });
}

// Whole names are compared, so "Ann" does not match a card "Ann Lee" unless that is its nickname
// or organization. These two are tried even when the full name is the one displayed.
bool contactMatchesName(const ContactRecord& contact, std::string_view name) {
    const std::string target = handles::normalizedName(name);
    std::vector<std::string> candidates;
    if (auto display = contactDisplayName(contact)) candidates.push_back(std::move(*display));
    candidates.push_back(contact.nickname);
    candidates.push_back(contact.organizationName);
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const std::string& c) { return handles::normalizedName(c) == target; });
}

ContactNameResolver::ContactIndex buildContactIndex(const std::vector<ContactRecord>& contacts) {
    ContactNameResolver::ContactIndex index;
    for (const ContactRecord& contact : contacts) {
        const auto name = contactDisplayName(contact);
        // A card with nothing to display is left out and so does not make a key ambiguous here,
        // unlike in matchContacts().
        if (!name) continue;
        const ResolvedContact value { *name, contact.thumbnailImageData };
        // The first card to use a key fills it. An equal name and photo leave it as it is; a
        // different one empties it for good, so Ann and Bo sharing a number yield no answer for
        // it.
        auto note = [&](const std::string& key) {
            const auto it = index.find(key);
            if (it == index.end()) index.emplace(key, ContactNameResolver::IndexedContact { false, value });
            else if (it->second.ambiguous || !(it->second.value == value)) it->second = { true, {} };
        };
        for (const auto& number : contact.phoneNumbers)
            for (const auto& key : handles::phoneKeys(number)) note(key);
        for (const auto& address : contact.emailAddresses) note(handles::emailKey(address));
    }
    return index;
}

}

using namespace contactresolution;

namespace {

ContactNameResolver::AccessStatus contactsAccessFromSystem(ContactsAuthorizationStatus status) {
    using A = ContactNameResolver::AccessStatus;
    switch (status) {
    case ContactsAuthorizationStatus::notDetermined: return A::notDetermined;
    case ContactsAuthorizationStatus::restricted: return A::restricted;
    case ContactsAuthorizationStatus::denied: return A::denied;
    case ContactsAuthorizationStatus::authorized: return A::allowed;
    case ContactsAuthorizationStatus::limited: return A::limited;
    case ContactsAuthorizationStatus::unknown: break;
    }
    // Reached for the unknown status and for any value outside the list, so neither counts as
    // granted.
    return A::failed;
}

bool isContactsAccessGranted(ContactNameResolver::AccessStatus s) {
    return s == ContactNameResolver::AccessStatus::allowed || s == ContactNameResolver::AccessStatus::limited;
}

Task<bool> askForContactsAccess(std::shared_ptr<platform::Contacts> store) {
    if (!store) co_return false;
    CompletionAwaiter<bool> asking([store](std::function<void(bool)> done) {
        store->requestAccess([done = std::move(done)](bool granted, std::optional<Error> error) {
            // An error counts as a refusal, even if it arrives together with a grant.
            done(granted && !error);
        });
    });
    const bool granted = co_await asking;
    co_return granted;
}

Task<std::shared_ptr<const ContactNameResolver::ContactIndex>> buildIndexInBackground(
    std::shared_ptr<platform::Contacts> store) {
    // Only the store is captured, so the build does not touch the resolver from the background.
    auto building = background([store]() -> std::shared_ptr<const ContactNameResolver::ContactIndex> {
        if (!store) return nullptr;
        std::vector<ContactRecord> contacts;
        const Status status =
            store->enumerateContacts(contactKeysToFetch(), [&](const ContactRecord& c) { contacts.push_back(c); });
        // Contacts gathered before a failure are thrown away: an index of some of them could show
        // a shared number as belonging to one person.
        if (!status) return nullptr;
        return std::make_shared<const ContactNameResolver::ContactIndex>(buildContactIndex(contacts));
    });
    auto index = co_await building;
    co_return index;
}

Task<> warmUpWhileAlive(std::weak_ptr<ContactNameResolver> weak) {
    // The strong reference lives in the coroutine's frame and keeps the resolver alive until the
    // warm-up ends.
    const auto resolver = weak.lock();
    if (!resolver) co_return;
    auto warming = resolver->warmUp();
    co_await warming;
}

}

// The store is looked up once, on the first call. The services must be installed by then, or the
// shared resolver is built without a store.
std::shared_ptr<ContactNameResolver> ContactNameResolver::shared() {
    static const std::shared_ptr<ContactNameResolver> instance = std::make_shared<ContactNameResolver>(
        platform::Services::isInstalled() ? platform::services().contacts : nullptr);
    return instance;
}

ContactNameResolver::ContactNameResolver(std::shared_ptr<platform::Contacts> store)
    : accessStatus(this, AccessStatus::notDetermined), m_store(std::move(store)) {
    accessStatus = systemStatus();
    if (m_store) {
        std::weak_ptr<int> alive = m_alive;
        m_contactsDidChangeObserver = m_store->observeChanges([this, alive] {
            // The callback touches the resolver only on the main queue. It may be gone by the time
            // the block runs, and this would then dangle, so the weak token is tested first.
            MainQueue::shared().async([this, alive] {
                if (alive.lock()) invalidate();
            });
        });
    }
}

ContactNameResolver::~ContactNameResolver() {
    m_contactsDidChangeObserver.cancel();
    if (m_contactIndexTask) m_contactIndexTask->cancel();
}

void ContactNameResolver::startWarmUp(std::weak_ptr<ContactNameResolver> resolver) {
    warmUpWhileAlive(std::move(resolver));
}

// Without a store the answer stays notDetermined. requestAccess() then runs its full course,
// askForContactsAccess() answers false, and the result is a refusal.
ContactNameResolver::AccessStatus ContactNameResolver::systemStatus() const {
    return m_store ? contactsAccessFromSystem(m_store->authorizationStatus()) : AccessStatus::notDetermined;
}

// Once the system has an answer, that answer is returned without a prompt. Otherwise the first
// caller asks, and callers arriving meanwhile wait for the same request.
Task<bool> ContactNameResolver::requestAccess() {
    const AccessStatus system = systemStatus();
    if (system != AccessStatus::notDetermined) {
        accessStatus = system;
        co_return isContactsAccessGranted(system);
    }
    if (m_accessTask) {
        // Copied out of the member, because the caller that asked resets m_accessTask when it is
        // done.
        const Task<bool> shared = *m_accessTask;
        const bool granted = co_await shared;
        co_return granted;
    }
    accessStatus = AccessStatus::requesting;
    const Uuid request = SystemPromptYield::yield([] { return false; });
    const Task<bool> asking = askForContactsAccess(m_store);
    // Stored before the await, so that a caller arriving during the suspension finds it and does
    // not open a second request.
    m_accessTask = asking;
    co_await asking;  // the flag decides nothing: the store's status does
    m_accessTask.reset();
    accessStatus = systemStatus();
    // Finishes the yield begun above by its id. A return added between the two would skip this.
    MainQueue::shared().async([request] { SystemPromptYield::finishFromAnyContext(request); });
    co_return isContactsAccessGranted(accessStatus.get());
}

// With access granted, loading the index also fills the cache, so later lookups of indexed keys
// need no store query.
Task<> ContactNameResolver::warmUp() {
    auto asking = requestAccess();
    const bool granted = co_await asking;
    if (!granted) co_return;
    auto loading = loadContactIndex();
    co_await loading;
}

Task<std::shared_ptr<const ContactNameResolver::ContactIndex>> ContactNameResolver::loadContactIndex() {
    if (m_contactIndex) co_return m_contactIndex;
    // Remembered before any await. If it is 3 here and invalidate() makes it 4 during the build,
    // the finished index describes older contacts and is dropped.
    const std::uint64_t generation = m_contactIndexGeneration;
    if (m_contactIndexTask) {
        const auto running = *m_contactIndexTask;
        auto index = co_await running;
        // A caller that only waited installs nothing.
        if (!index || m_contactIndexGeneration != generation) co_return nullptr;
        co_return index;
    }
    const auto building = buildIndexInBackground(m_store);
    m_contactIndexTask = building;
    // Tells builds apart, which the generation does not do for the task slot: if build 1 is
    // invalidated and build 2 has started, build 1 finds 2 here and leaves the newer task in
    // place.
    const std::uint64_t number = ++m_contactIndexTaskNumber;
    auto index = co_await building;
    // An invalidation may have cleared this build and started another meanwhile.
    if (m_contactIndexTaskNumber == number) m_contactIndexTask.reset();
    if (!index || m_contactIndexGeneration != generation) co_return nullptr;
    // Kept only on success, so after a failed build the next call tries again.
    m_contactIndex = index;
    primeCache(*index);
    co_return index;
}

void ContactNameResolver::primeCache(const ContactIndex& index) {
    for (const auto& [key, entry] : index) {
        if (entry.ambiguous) {
            m_resolvedCache.erase(key);
            m_ambiguousKeys.insert(key);
            continue;
        }
        // A store query may know more than the index: a second card without any name makes a key
        // ambiguous there but is missing from the index. The stricter finding stands.
        if (m_ambiguousKeys.contains(key)) continue;
        const auto it = m_resolvedCache.find(key);
        // A cached answer that differs from the index is not replaced; the key becomes ambiguous
        // instead.
        if (it != m_resolvedCache.end() && !(it->second == entry.value)) {
            m_resolvedCache.erase(it);
            m_ambiguousKeys.insert(key);
        } else {
            m_resolvedCache[key] = entry.value;
        }
    }
}

// Everything derived from the contacts goes together, misses included, since a new card may now
// match one. An access request under way is left alone.
void ContactNameResolver::invalidate() {
    m_resolvedCache.clear();
    m_ambiguousKeys.clear();
    m_misses.clear();
    if (m_contactIndexTask) m_contactIndexTask->cancel();
    m_contactIndexTask.reset();
    // Cancelling may come too late for a build that is nearly done; the new generation makes
    // loadContactIndex() drop its result.
    ++m_contactIndexGeneration;
    m_contactIndex.reset();
    accessStatus = systemStatus();
}

// Keeps a key either in the cache or among the ambiguous ones, not in both. If a key held Ann and
// Bo arrives, Ann is erased and the key marked; whatever comes next is turned away by the first
// test.
void ContactNameResolver::cacheContact(const ResolvedContact& value, const std::string& key) {
    if (m_ambiguousKeys.contains(key)) return;
    const auto it = m_resolvedCache.find(key);
    if (it != m_resolvedCache.end() && !(it->second == value)) {
        m_resolvedCache.erase(it);
        m_ambiguousKeys.insert(key);
        return;
    }
    m_resolvedCache[key] = value;
}

void ContactNameResolver::cacheContactKeys(const ResolvedContact& value, const ContactRecord& contact) {
    for (const auto& number : contact.phoneNumbers) {
        const auto keys = handles::phoneKeys(number);
        // Just the primary key: "+1 555 010 0123" is stored under its eleven digits. resolve()
        // adds the keys of the form it was asked for.
        if (!keys.empty()) cacheContact(value, keys.front());
    }
    for (const auto& address : contact.emailAddresses) cacheContact(value, handles::emailKey(address));
}

void ContactNameResolver::markAmbiguous(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        m_resolvedCache.erase(key);
        m_ambiguousKeys.insert(key);
    }
}

ContactNameResolver::ContactMatch ContactNameResolver::matchContacts(const std::vector<ContactRecord>& contacts,
                                                                     const Identity& identity) {
    std::vector<const ContactRecord*> kept;
    for (const auto& c : contacts)
        if (contactHasIdentity(c, identity)) kept.push_back(&c);
    ContactMatch match;
    if (kept.empty()) return match;
    // Set ahead of the tests, so several cards, or a single one without a name to show, both end
    // as ambiguous.
    match.kind = ContactMatch::Kind::ambiguous;
    if (kept.size() > 1) return match;
    const auto name = contactDisplayName(*kept.front());
    if (!name) return match;
    match.kind = ContactMatch::Kind::unique;
    match.contact = *kept.front();
    match.value = { *name, kept.front()->thumbnailImageData };
    return match;
}

Task<std::optional<std::vector<ContactRecord>>> ContactNameResolver::fetchContacts(ContactPredicate predicate) {
    auto reading = background([store = m_store, predicate]() -> std::optional<std::vector<ContactRecord>> {
        if (!store) return std::nullopt;
        auto contacts = store->unifiedContacts(predicate, contactKeysToFetch());
        if (!contacts) return std::nullopt;
        return std::move(*contacts);
    });
    auto contacts = co_await reading;
    // None means the read failed, whereas an empty list means nobody matched. Callers stop on a
    // failure without recording a miss, so a later call asks again.
    if (!contacts) accessStatus = AccessStatus::failed;
    co_return contacts;
}

// The handle is taken by value, as a reference could dangle once the coroutine is suspended.
Task<std::optional<ResolvedContact>> ContactNameResolver::resolve(std::string handle, bool allowsTextSearch) {
    const auto ids = handles::identities(handle, allowsTextSearch);
    if (ids.empty()) {
        if (!allowsTextSearch) co_return std::nullopt;
        auto byName = resolveByName(handle);
        auto found = co_await byName;
        co_return found;
    }
    // The keys of all identities are looked up before any query, so a cached number answers even
    // when an uncached address stands before it.
    for (const auto& identity : ids)
        for (const auto& key : handles::identityKeys(identity)) {
            if (m_ambiguousKeys.contains(key)) continue;
            if (const auto it = m_resolvedCache.find(key); it != m_resolvedCache.end()) co_return it->second;
        }
    std::string missKey;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) missKey += '|';
        const auto keys = handles::identityKeys(ids[i]);
        if (!keys.empty()) missKey += keys.front();
    }
    // Tested before access is requested, so a known miss causes no prompt. A refusal is not
    // recorded as a miss.
    if (m_misses.contains(missKey)) co_return std::nullopt;
    auto asking = requestAccess();
    const bool granted = co_await asking;
    if (!granted) co_return std::nullopt;

    for (const auto& identity : ids) {
        const ContactPredicate predicate = identity.kind == Identity::Kind::phone
                                               ? ContactPredicate::matchingPhoneNumber(identity.text)
                                               : ContactPredicate::matchingEmailAddress(identity.text);
        auto fetching = fetchContacts(predicate);
        const auto contacts = co_await fetching;
        if (!contacts) co_return std::nullopt;
        const ContactMatch match = matchContacts(*contacts, identity);
        if (match.kind == ContactMatch::Kind::unique) {
            cacheContactKeys(match.value, match.contact);
            for (const auto& key : handles::identityKeys(identity)) cacheContact(match.value, key);
            co_return match.value;
        }
        // An ambiguous identity does not end the search; the next one may still be unique.
        if (match.kind == ContactMatch::Kind::ambiguous) markAmbiguous(handles::identityKeys(identity));
    }

    // Reached when no query gave a unique card. The index compares by our own keys over all cards
    // and may find one the store's matching passed over.
    auto loading = loadContactIndex();
    const auto index = co_await loading;
    if (!index) {
        accessStatus = AccessStatus::failed;
        co_return std::nullopt;
    }
    for (const auto& identity : ids)
        for (const auto& key : handles::identityKeys(identity)) {
            const auto it = index->find(key);
            if (it == index->end()) continue;
            if (!it->second.ambiguous) {
                cacheContact(it->second.value, key);
                co_return it->second.value;
            }
            m_resolvedCache.erase(key);
            m_ambiguousKeys.insert(key);
        }
    // Ambiguous outcomes end here too, so the same handle is not queried again until invalidate()
    // clears the misses.
    m_misses.insert(missKey);
    co_return std::nullopt;
}

Task<std::optional<ResolvedContact>> ContactNameResolver::resolveByName(std::string text) {
    const auto name = handles::nameCandidate(text);
    if (!name) co_return std::nullopt;
    // The prefix keeps names apart from the "phone:" and "email:" keys in the same cache. Accents
    // are kept in the key, so "Zoë" and "Zoe" are cached separately though they match the same
    // cards.
    const std::string key = "name:" + text::lowercased(*name);
    if (const auto it = m_resolvedCache.find(key); it != m_resolvedCache.end()) co_return it->second;
    if (m_misses.contains(key)) co_return std::nullopt;
    auto asking = requestAccess();
    const bool granted = co_await asking;
    if (!granted) co_return std::nullopt;
    auto fetching = fetchContacts(ContactPredicate::matchingName(*name));
    const auto contacts = co_await fetching;
    if (!contacts) co_return std::nullopt;
    std::vector<const ContactRecord*> kept;
    for (const auto& c : *contacts)
        if (contactMatchesName(c, *name)) kept.push_back(&c);
    // Two cards of the same name give no answer, even if they are equal. The name is then recorded
    // as a miss, not as ambiguous.
    if (kept.size() == 1) {
        if (const auto display = contactDisplayName(*kept.front())) {
            const ResolvedContact value { *display, kept.front()->thumbnailImageData };
            cacheContact(value, key);
            cacheContactKeys(value, *kept.front());
            co_return value;
        }
    }
    m_misses.insert(key);
    co_return std::nullopt;
}

}
