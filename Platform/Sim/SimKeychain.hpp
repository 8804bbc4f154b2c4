#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Keychain.hpp"

namespace tarnwick::platform::sim {

// Both stores in memory, with statuses a test can script per store and call. Safe from any thread.
class SimKeychain final : public Keychain {
public:
    enum class Call { copy, probe, update, add, remove };

    struct Item {
        Bytes data;
        std::string label;
        bool whenUnlockedThisDeviceOnly { false };
        bool operator==(const Item&) const = default;
    };

    KeychainCopyResult copyData(KeychainStore store, const std::string& service, const std::string& account) override;
    std::int32_t probe(KeychainStore store, const std::string& service, const std::string& account) override;
    std::int32_t update(KeychainStore store, const std::string& service, const std::string& account,
                        const Bytes& data, bool whenUnlockedThisDeviceOnly) override;
    std::int32_t add(KeychainStore store, const std::string& service, const std::string& account, const Bytes& data,
                     bool whenUnlockedThisDeviceOnly, const std::string& label) override;
    std::int32_t remove(KeychainStore store, const std::string& service, const std::string& account) override;
    bool canRequireUserPresence() const override { return m_userPresence; }
    bool itemsReadableByOtherPrograms() const override;

    // Scripting. A scripted status answers every such call on that store (0 clears it) without touching
    // the item; a whole store can answer one status for everything.
    void setStatus(KeychainStore store, Call call, std::int32_t status);
    void setStoreStatus(KeychainStore store, std::int32_t status);
    // A copy that finds the item answers an object that is not data.
    void setCopyAnswersNonData(bool on);
    void setItemsReadableByOtherPrograms(bool on);
    // Whether the store answers that it can guard an item by presence (it does unless told).
    void setCanRequireUserPresence(bool on) { m_userPresence = on; }
    void put(KeychainStore store, const std::string& service, const std::string& account, Item item);

    std::optional<Item> item(KeychainStore store, const std::string& service, const std::string& account) const;
    // Every call made, in order, with its store.
    std::vector<std::pair<KeychainStore, Call>> calls() const;
    int callCount() const;

private:
    using Key = std::tuple<KeychainStore, std::string, std::string>;
    std::optional<std::int32_t> scripted(KeychainStore store, Call call);

    mutable std::mutex m_mutex;
    std::map<Key, Item> m_items;
    std::map<std::pair<KeychainStore, Call>, std::int32_t> m_statuses;
    std::map<KeychainStore, std::int32_t> m_storeStatuses;
    std::vector<std::pair<KeychainStore, Call>> m_calls;
    bool m_nonData { false };
    bool m_readableByOthers { false };
    std::atomic<bool> m_userPresence { true };
};

}
