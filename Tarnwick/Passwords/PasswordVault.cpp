/*
 * Holds the unlocked vault's visible state and clears it on lock, on idle timeout or when a
 * summary line expires. The revision is renewed by lock(), so an answer that was still on its way
 * can tell that it belongs to an earlier session. Callbacks that may outlive the vault carry a
 * weak reference to m_alive and test it before touching any member. A practice vault takes shorter
 * paths: its stored state is known at once and locking stops no icon loads.
 */
#include "Tarnwick/Passwords/PasswordVault.hpp"

#include <algorithm>

#include "Foundation/Logger.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/Passwords/PasswordsLogFile.hpp"
#include "Tarnwick/Passwords/VaultKeychain.hpp"
#include "Tarnwick/Passwords/VaultStorage.hpp"

namespace tarnwick {

namespace {

std::vector<VaultItem> practiceVaultItems(const std::vector<PasswordVault::PracticeItem>& practice) {
    std::vector<VaultItem> items;
    for (std::size_t i = 0; i < practice.size(); ++i) {
        VaultItem item;
        // IDs come from the position, counted from 1, so two identical sample logins still get
        // distinct IDs, "practice-1" and "practice-2".
        item.id = "practice-" + std::to_string(i + 1);
        item.title = practice[i].title;
        item.username = practice[i].username;
        item.password = practice[i].password;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

PasswordVault::PasswordVault() = default;

PasswordVault::PasswordVault(std::vector<PracticeItem> practiceItems)
    : m_practiceItems(practiceVaultItems(practiceItems)) {}

PasswordVault::~PasswordVault() {
    if (m_sealKey) m_sealKey->wipe();
}

PasswordVault& PasswordVault::shared() {
    static PasswordVault vault;
    return vault;
}

VaultStorage& PasswordVault::storage() const { return m_storage ? *m_storage : VaultStorage::shared(); }

std::vector<VaultItem> PasswordVault::olderCopies() const {
    std::vector<VaultItem> out;
    const auto& review = importReview.get();
    if (!review) return out;
    for (const auto& item : items.get())
        if (review->missingItemIDs.contains(item.id)) out.push_back(item);
    return out;
}

std::vector<VaultItem> PasswordVault::filteredItems(std::string_view query) const {
    const std::string needle = text::lowercased(text::trimmingWhitespaceAndNewlines(query));
    // A blank query, or one of spaces alone, returns the whole list. Otherwise the lowercased
    // needle is compared with searchText() exactly as that returns it.
    if (needle.empty()) return items.get();
    std::vector<VaultItem> out;
    for (const auto& item : items.get())
        if (item.searchText().find(needle) != std::string::npos) out.push_back(item);
    return out;
}

// Codes under six characters stay whole. With an odd length the second half is longer: "123456"
// becomes "123 456" and "1234567" becomes "123 4567".
std::string PasswordVault::groupedCode(std::string_view code) {
    if (code.size() < 6) return std::string(code);
    const std::size_t half = code.size() / 2;
    return std::string(code.substr(0, half)) + " " + std::string(code.substr(half));
}

void PasswordVault::lock() {
    // Renewed before anything is cleared, so a storage answer started earlier no longer matches
    // and can't write its result.
    m_revision = Uuid::random();
    m_lockTimer.cancel();
    if (!isPracticeVault() && m_cancelIconLoads) m_cancelIconLoads();
    // The vault key goes with the shown items; the next save needs the owner's password again.
    if (m_sealKey) {
        // The key is shared, so dropping this reference alone could leave it intact in another
        // holder's hands.
        m_sealKey->wipe();
        m_sealKey.reset();
    }
    if (isUnlocked.get()) isUnlocked = false;
    if (!items->empty()) items = std::vector<VaultItem> {};
    if (importReview.get()) importReview = std::nullopt;
    if (!duplicateItemIDs->empty()) duplicateItemIDs = std::set<std::string> {};
    m_summaryTimer.cancel();
    if (importSummary.get()) importSummary = std::nullopt;
}

void PasswordVault::noteActivity() {
    if (!isUnlocked.get()) return;
    std::weak_ptr<bool> alive = m_alive;
    m_lockTimer.start(idleLockInterval, [this, alive] {
        if (alive.lock()) lock();
    });
}

void PasswordVault::refreshStoredState() { refreshStoredState({}); }

void PasswordVault::refreshStoredState(std::function<void()> done) {
    if (isPracticeVault()) {
        hasStoredVault = true;
        if (done) done();
        return;
    }
    const Uuid revision = m_revision;
    std::weak_ptr<bool> alive = m_alive;
    storage().exists([this, alive, revision, done = std::move(done)](bool exists) {
        if (!alive.lock()) return;
        // A stale revision blocks the write to hasStoredVault, yet `done` still runs, so a caller
        // waiting on it isn't left hanging.
        if (m_revision == revision && hasStoredVault.get() != exists) hasStoredVault = exists;
        if (done) done();
    });
}

void PasswordVault::recomputeKeepsActionsOpen() {
    const bool keep = isSavingChanges.get() || !m_actionMenuHosts.empty();
    if (keepsActionsOpen.get() != keep) keepsActionsOpen = keep;
}

void PasswordVault::setSavingChanges(bool on) {
    isSavingChanges = on;
    recomputeKeepsActionsOpen();
}

void PasswordVault::setActionMenu(bool open, const Uuid& host) {
    // Hosts form a set: opening the same menu twice needs one close, and closing one menu leaves
    // the pane held while another host is still listed.
    if (open) m_actionMenuHosts.insert(host);
    else m_actionMenuHosts.erase(host);
    recomputeKeepsActionsOpen();
    noteActivity();
}

void PasswordVault::apply(const VaultSnapshot& snapshot) {
    std::vector<VaultItem> sorted = snapshot.items;
    sortByTitle(sorted);
    items = std::move(sorted);
    importedAt = snapshot.importedAt;
    exporterName = snapshot.exporterName;
    importReview = snapshot.importReview;
    // The namespace is spelled out because the member of the same name hides the free function
    // here.
    duplicateItemIDs = tarnwick::duplicateItemIDs(snapshot);
}

void PasswordVault::showSummary(std::string text) {
    // Without this, a line shown at 0 s would also clear one shown at 3 s after only two seconds.
    m_summaryTimer.cancel();
    importSummary = std::move(text);
    std::weak_ptr<bool> alive = m_alive;
    m_summaryTimer.start(summaryDuration, [this, alive] {
        if (alive.lock()) importSummary = std::nullopt;
    });
}

void PasswordVault::log(const std::string& message) {
    static const Logger logger("Tarnwick", "PasswordVault");
    logger.notice("{}", publicValue(message));
    PasswordsLogFile::vault().append(message);
}

}
