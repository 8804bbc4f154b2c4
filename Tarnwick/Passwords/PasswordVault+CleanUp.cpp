/*
 * Removes older copies of passwords from the stored vault, or erases the stored vault as a whole.
 * Both operations refuse a busy or practice vault, raise the saving flag, hand the work to
 * storage() and finish in its callback. That callback first checks that the vault still exists,
 * then compares m_revision with the value noted at the start, so a late result does not overwrite
 * newer state.
 */
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Passwords/VaultKeychain.hpp"
#include "Tarnwick/Passwords/VaultStorage.hpp"

namespace tarnwick {

void PasswordVault::cleanUp(const Uuid& reviewID, VaultImportCleanupAction scope, std::function<void(bool)> done) {
    auto finish = [done = std::move(done)](bool cleaned) {
        if (done) done(cleaned);
    };
    if (!isUnlocked.get() || isBusy() || isPracticeVault()) {
        finish(false);
        return;
    }
    const Uuid revision = m_revision;
    setSavingChanges(true);
    lastError = std::nullopt;
    noteActivity();
    std::weak_ptr<bool> alive = m_alive;
    // Works on the snapshot that storage() passes in and does not capture this, so the vault's own
    // fields stay untouched here. The number it returns arrives below as r->second.
    auto change = [reviewID, scope = std::move(scope)](VaultSnapshot& snapshot) -> Result<int> {
        auto removed = tarnwick::cleanUp(snapshot, reviewID, scope);
        if (!removed) return makeError(removed.error());
        return *removed;
    };
    storage().modify(m_sealKey, std::move(change),
                     [this, alive, revision, finish = std::move(finish)](Result<std::pair<VaultSnapshot, int>> r) {
                         if (!alive.lock()) return;
                         if (!r) {
                             lastError = "Couldn't clean up passwords: " + r.error().localizedDescription();
                             setSavingChanges(false);
                             finish(false);
                             return;
                         }
                         // The removal has succeeded in storage by now. If the vault was locked or
                         // changed meanwhile, only the display is skipped, and done still gets
                         // true.
                         if (m_revision == revision && isUnlocked.get()) {
                             apply(r->first);
                             const int count = r->second;
                             showSummary("Removed " + std::to_string(count) + " older " +
                                         (count == 1 ? "copy" : "copies") + " from the Island");
                         }
                         setSavingChanges(false);
                         finish(true);
                     });
}

void PasswordVault::removeStoredCopy() {
    if (isBusy() || isPracticeVault()) return;
    lock();
    // Read after lock(), so that a new revision set by locking would not make the comparison in
    // the callback fail.
    const Uuid revision = m_revision;
    setSavingChanges(true);
    std::weak_ptr<bool> alive = m_alive;
    storage().erase([this, alive, revision](std::int32_t status, std::string description) {
        if (!alive.lock()) return;
        // A copy that could not be removed is still there: saying otherwise would lose track of it.
        if (status != 0) {
            lastError = "Couldn't remove the island's copy: " + description;
            setSavingChanges(false);
            log("vault erase failed: " + description);
            return;
        }
        if (m_revision == revision) {
            hasStoredVault = false;
            importedAt = std::nullopt;
            exporterName = std::nullopt;
        }
        setSavingChanges(false);
        log("vault erased");
    });
}

}
