/*
 * Keeps keychain items in a map keyed by store, service and account, and answers with status codes
 * as a keychain would. Each of the five item operations locks the mutex, lets scripted log the
 * call and possibly impose a status, and only then touches the items. The scripting and inspection
 * methods take the same lock but bypass the log and the imposed statuses, so a test can arrange
 * and examine items without disturbing what it measures.
 */
#include "Platform/Sim/SimKeychain.hpp"

namespace tarnwick::platform::sim {

// The caller must hold m_mutex, as this does not lock. The call is logged before any status is
// looked up, so failed calls count too.
std::optional<std::int32_t> SimKeychain::scripted(KeychainStore store, Call call) {
    m_calls.emplace_back(store, call);
    // A status for the whole store outranks one for a single call. Zero means nothing is imposed,
    // so setting zero restores normal behaviour.
    if (auto s = m_storeStatuses.find(store); s != m_storeStatuses.end() && s->second != 0) return s->second;
    if (auto s = m_statuses.find({ store, call }); s != m_statuses.end() && s->second != 0) return s->second;
    return std::nullopt;
}

KeychainCopyResult SimKeychain::copyData(KeychainStore store, const std::string& service, const std::string& account) {
    std::lock_guard lock(m_mutex);
    if (auto s = scripted(store, Call::copy)) return { *s, std::nullopt };
    auto it = m_items.find({ store, service, account });
    if (it == m_items.end()) return { keychainStatus::itemNotFound, std::nullopt };
    // Reports success with no data, imitating an item whose content is not bytes. A missing item
    // has already been answered above, and probe is unaffected.
    if (m_nonData) return { keychainStatus::success, std::nullopt };
    return { keychainStatus::success, it->second.data };
}

std::int32_t SimKeychain::probe(KeychainStore store, const std::string& service, const std::string& account) {
    std::lock_guard lock(m_mutex);
    if (auto s = scripted(store, Call::probe)) return *s;
    return m_items.contains({ store, service, account }) ? keychainStatus::success : keychainStatus::itemNotFound;
}

std::int32_t SimKeychain::update(KeychainStore store, const std::string& service, const std::string& account,
                                 const Bytes& data, bool whenUnlockedThisDeviceOnly) {
    std::lock_guard lock(m_mutex);
    if (auto s = scripted(store, Call::update)) return *s;
    auto it = m_items.find({ store, service, account });
    if (it == m_items.end()) return keychainStatus::itemNotFound;
    it->second.data = data;
    // The flag is only ever raised here: updating with false leaves an item's existing restriction
    // in place. The label is kept as well.
    if (whenUnlockedThisDeviceOnly) it->second.whenUnlockedThisDeviceOnly = true;
    return keychainStatus::success;
}

std::int32_t SimKeychain::add(KeychainStore store, const std::string& service, const std::string& account,
                              const Bytes& data, bool whenUnlockedThisDeviceOnly, const std::string& label) {
    std::lock_guard lock(m_mutex);
    if (auto s = scripted(store, Call::add)) return *s;
    Key key { store, service, account };
    // An existing item is left unchanged; replacing its data takes update.
    if (m_items.contains(key)) return -25299;  // duplicate item
    m_items[key] = Item { data, label, whenUnlockedThisDeviceOnly };
    return keychainStatus::success;
}

std::int32_t SimKeychain::remove(KeychainStore store, const std::string& service, const std::string& account) {
    std::lock_guard lock(m_mutex);
    if (auto s = scripted(store, Call::remove)) return *s;
    // erase returns the number of items removed, 0 or 1, which tells a missing item from a removed
    // one.
    return m_items.erase({ store, service, account }) ? keychainStatus::success : keychainStatus::itemNotFound;
}

bool SimKeychain::itemsReadableByOtherPrograms() const {
    std::lock_guard lock(m_mutex);
    return m_readableByOthers;
}

void SimKeychain::setStatus(KeychainStore store, Call call, std::int32_t status) {
    std::lock_guard lock(m_mutex);
    m_statuses[{ store, call }] = status;
}

void SimKeychain::setStoreStatus(KeychainStore store, std::int32_t status) {
    std::lock_guard lock(m_mutex);
    m_storeStatuses[store] = status;
}

void SimKeychain::setCopyAnswersNonData(bool on) {
    std::lock_guard lock(m_mutex);
    m_nonData = on;
}

void SimKeychain::setItemsReadableByOtherPrograms(bool on) {
    std::lock_guard lock(m_mutex);
    m_readableByOthers = on;
}

// Creates or overwrites the item outright, even in a store scripted to fail.
void SimKeychain::put(KeychainStore store, const std::string& service, const std::string& account, Item item) {
    std::lock_guard lock(m_mutex);
    m_items[{ store, service, account }] = std::move(item);
}

// Returns a copy, so the caller can keep it after the lock is gone and later changes do not show
// in it.
std::optional<SimKeychain::Item> SimKeychain::item(KeychainStore store, const std::string& service,
                                                   const std::string& account) const {
    std::lock_guard lock(m_mutex);
    auto it = m_items.find({ store, service, account });
    if (it == m_items.end()) return std::nullopt;
    return it->second;
}

std::vector<std::pair<KeychainStore, SimKeychain::Call>> SimKeychain::calls() const {
    std::lock_guard lock(m_mutex);
    // Copied while locked, giving a snapshot in call order that other threads' later calls do not
    // alter.
    return m_calls;
}

int SimKeychain::callCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_calls.size());
}

}
