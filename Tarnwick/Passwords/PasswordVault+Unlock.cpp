/*
 * Opens the vault: unlock() gets a password through askOwner(), has it checked by verifyOwner()
 * and passes it to finishUnlock(), which loads the stored copy and takes over its items and key.
 * If the copy is sealed with an earlier login password, finishUnlock() asks for that one and runs
 * a second time with both. isAuthenticating stays raised along this path, so a new way out has to
 * lower it too. A practice vault skips the password and opens after a short delay.
 */
#include "Platform/OwnerAuthentication.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Passwords/VaultKeychain.hpp"
#include "Tarnwick/Passwords/VaultStorage.hpp"

namespace tarnwick {

namespace {

// Tells a cancel from a real failure, so that it leaves no error message. The domain is compared
// too, since the same code number can mean something else in another domain.
bool isSilentCancel(const Error& error) {
    namespace e = platform::ownerAuthenticationError;
    return error.domain == e::domain &&
           (error.code == e::userCancel || error.code == e::systemCancel || error.code == e::appCancel);
}

}  // namespace

void PasswordVault::askOwner(OwnerPasswordPrompt::Request request,
                             std::function<void(std::optional<std::string>)> answer) {
    // Without a sheet to ask in, the request ends as the owner's cancel would.
    if (!m_prompt) {
        answer(std::nullopt);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // The wrapper lets callers use this in their callbacks without a check of their own: once the
    // vault is gone, the password is wiped and the callback is not run.
    m_prompt->ask(request, [alive, answer = std::move(answer)](std::optional<std::string> password) mutable {
        if (!alive.lock()) {
            if (password) platform::wipeText(*password);
            return;
        }
        answer(std::move(password));
    });
}

// Passes on the checked password, or none if the check fails, is cancelled or has no service to
// run it. The reason for a failure is left in lastError.
void PasswordVault::verifyOwner(std::string password, std::function<void(std::optional<std::string>)> done) {
    auto auth = platform::Services::isInstalled() ? platform::services().ownerAuthentication : nullptr;
    if (!auth) {
        platform::wipeText(password);
        done(std::nullopt);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    auth->check(std::move(password), [this, alive, done = std::move(done)](platform::OwnerAuthentication::Answer a) {
        if (!alive.lock()) return;
        if (a) {
            done((*a)->password());
            return;
        }
        if (!isSilentCancel(a.error())) {
            lastError = a.error().localizedDescription();
            log("unlock failed: " + a.error().localizedDescription());
        }
        done(std::nullopt);
    });
}

void PasswordVault::unlock() {
    if (isUnlocked.get() || isBusy()) return;
    if (isPracticeVault()) {
        isAuthenticating = true;
        std::weak_ptr<bool> alive = m_alive;
        m_practiceUnlockTimer.start(practiceUnlockDelay, [this, alive] {
            if (!alive.lock()) return;
            isAuthenticating = false;
            // A copy is sorted, so the practice items themselves keep their order.
            std::vector<VaultItem> sorted = *m_practiceItems;
            sortByTitle(sorted);
            items = std::move(sorted);
            isUnlocked = true;
            noteActivity();
        });
        return;
    }
    // Noted before the owner is asked, so a change while the sheet is open or the copy is loading
    // is noticed at the end.
    const Uuid revision = m_revision;
    isAuthenticating = true;
    lastError = std::nullopt;
    askOwner({ unlockReason, std::nullopt }, [this, revision](std::optional<std::string> password) {
        if (!password) {
            isAuthenticating = false;
            return;
        }
        verifyOwner(std::move(*password), [this, revision](std::optional<std::string> checked) {
            if (!checked) {
                isAuthenticating = false;
                return;
            }
            finishUnlock(revision, std::move(*checked), std::nullopt);
        });
    });
}

void PasswordVault::finishUnlock(const Uuid& revision, std::string password, std::optional<std::string> earlier) {
    auto passwords = std::make_shared<VaultPasswords>();
    passwords->current = std::move(password);
    passwords->earlier = std::move(earlier);
    // Marks the second round. Without it, a wrong earlier password would bring up the same
    // question again and again.
    const bool triedEarlier = passwords->earlier.has_value();
    std::weak_ptr<bool> alive = m_alive;
    storage().load(passwords, [this, alive, revision, passwords, triedEarlier](Result<VaultOpened> loaded) {
        if (!alive.lock()) return;
        if (!loaded) {
            if (loaded.error() == makeError(VaultSealError::otherPassword)) {
                if (triedEarlier) {
                    lastError = sealedWithEarlierPasswordError;
                    log("unlock failed: the earlier login password did not open the island's copy");
                    isAuthenticating = false;
                    return;
                }
                // The login password checked but does not open the copy: it changed since the copy was sealed.
                std::string current = passwords->current;
                askOwner({ unlockReason, std::string(earlierPasswordMessage) },
                         [this, revision, current = std::move(current)](std::optional<std::string> old) mutable {
                             if (!old) {
                                 platform::wipeText(current);
                                 lastError = sealedWithEarlierPasswordError;
                                 isAuthenticating = false;
                                 return;
                             }
                             // The password that passed the check stays the current one, and the
                             // one just typed goes along as the earlier one.
                             finishUnlock(revision, std::move(current), std::move(old));
                         });
                return;
            }
            const std::string description = loaded.error().localizedDescription();
            lastError = "Couldn't read the vault: " + description;
            log("keychain load failed: " + description);
            isAuthenticating = false;
            return;
        }
        // The vault changed while the copy was loading, so nothing is shown and the loaded key is
        // wiped.
        if (m_revision != revision) {
            if (loaded->key) loaded->key->wipe();
            isAuthenticating = false;
            return;
        }
        // Having no stored copy is not an error: the vault opens empty and hasStoredVault becomes
        // false.
        apply(loaded->snapshot.value_or(VaultSnapshot {}));
        hasStoredVault = loaded->snapshot.has_value();
        m_sealKey = loaded->key;
        isUnlocked = true;
        noteActivity();
        log("unlocked with " + std::to_string(items->size()) + " items");
        isAuthenticating = false;
    });
}

}
