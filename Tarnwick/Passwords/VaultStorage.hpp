#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Foundation/Result.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Keychain.hpp"
#include "Tarnwick/Passwords/VaultKeychain.hpp"
#include "Tarnwick/Passwords/VaultRecords.hpp"

namespace tarnwick {

// The passwords an unlock checked, for the one load that asked; wiped when let go.
struct VaultPasswords {
    std::string current;
    // The earlier login password, when the user gave it to open a copy sealed under it.
    std::optional<std::string> earlier;
    ~VaultPasswords();
};

// What a load found, and the vault key that saves use while the vault stays open (none on a store that
// needs no seal of ours).
struct VaultOpened {
    std::optional<VaultSnapshot> snapshot;
    std::shared_ptr<VaultSealKey> key;
};

// The one worker on which every keychain access of the vault runs, one operation at a time. Each operation
// runs on the worker and hands its result to the main loop. On a store that other programs of the user can
// read, what is stored is sealed under the vault key (see `VaultSealKey`).
class VaultStorage {
public:
    // The installed bundle's keychain is taken at each call; a test may hand its own.
    explicit VaultStorage(std::shared_ptr<platform::Keychain> keychain = nullptr);
    static VaultStorage& shared();

    using Change = std::function<Result<int>(VaultSnapshot&)>;

    // Whether saves need the vault key (and so the owner's password first).
    bool seals() const;

    void load(std::shared_ptr<const VaultPasswords> passwords, std::function<void(Result<VaultOpened>)> done);
    void exists(std::function<void(bool)> done);
    void save(VaultSnapshot snapshot, std::shared_ptr<VaultSealKey> key, std::function<void(Status)> done);
    void modify(std::shared_ptr<VaultSealKey> key, Change change,
                std::function<void(Result<std::pair<VaultSnapshot, int>>)> done);
    // Deletes both copies; answers the first status that is neither success, not found nor a missing
    // entitlement (0 when none), and its description.
    void erase(std::function<void(std::int32_t status, std::string description)> done);
    // Merges imported items into the stored snapshot and saves it, in one step. On a sealing store without
    // a key in memory, `passwords` opens (or first makes) the seal; the key used comes back with the result.
    void storeImport(std::vector<VaultItem> items, std::string exporterName, Date importedAt,
                     std::shared_ptr<VaultSealKey> key, std::shared_ptr<const VaultPasswords> passwords,
                     std::function<void(Result<VaultOpened>)> done);
    // Runs a step of the caller's own on the worker.
    void perform(std::function<void(platform::Keychain&)> work);

    // The synchronous steps, as the worker runs them.
    static Result<VaultOpened> loadNow(platform::Keychain& keychain, const VaultPasswords* passwords);
    static Result<std::optional<VaultSnapshot>> readNow(platform::Keychain& keychain, const VaultSealKey* key);
    static Status saveNow(platform::Keychain& keychain, const VaultSnapshot& snapshot, const VaultSealKey* key);

    // Waits for the queued work (tests).
    bool drain(double timeoutSeconds = 10.0) { return m_queue.drain(timeoutSeconds); }

private:
    std::shared_ptr<platform::Keychain> keychain() const;
    template <class R> void run(std::function<R(platform::Keychain&)> work, std::function<void(R)> done);

    std::shared_ptr<platform::Keychain> m_keychain;
    SerialQueue m_queue { "tarnwick.vault.storage" };
};

}
