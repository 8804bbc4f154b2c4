/*
 * Takes credentials exported by another app, through a token or from a file, turns them into vault
 * items and saves them. importCredentials() and importFile() both start with beginImport(), which
 * sets a new revision and raises isImporting. Both then convert the data and pass it to
 * storeImportedItems(), which gets the owner's password first if there is no key yet, and on to
 * saveImport(). The flag is lowered by importFailed() or at the end of saveImport(), and until
 * then another import is refused.
 */
#include "Foundation/SerialQueue.hpp"
#include "Platform/CredentialImport.hpp"
#include "Platform/LinuxCredentialImport.hpp"
#include "Platform/OwnerAuthentication.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Passwords/VaultKeychain.hpp"
#include "Tarnwick/Passwords/VaultStorage.hpp"

namespace tarnwick {

namespace {

namespace ex = platform::exported;

// Joins several lambdas into one visitor for std::visit, and the guide below lets their types be
// deduced. A credential type that no lambda accepts is then a compile error.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// A missing value, a value that is not text and text that is no valid identifier all give none, so
// the caller has one case to handle.
std::optional<Uuid> importToken(const std::optional<PlistValue>& value) {
    if (!value || !value->string()) return std::nullopt;
    return Uuid::parse(*value->string());
}

std::string describeReceived(const std::optional<PlistValue>& value) {
    if (!value) return "nil";
    if (value->string()) return "Optional(<text>)";
    return "Optional(<value>)";
}

// A serial queue, so files are read one after another and away from the calling thread. It is
// created on first use and never deleted, so it stays valid until the process ends.
SerialQueue& importFileReader() {
    static auto* queue = new SerialQueue("tarnwick.passwords.import-file");
    return *queue;
}

}  // namespace

// Folds all credentials of one exported entry into a single item. The first user name and password
// that are not empty win, and so does the first kind decided. A login followed by a credit card
// thus keeps the login's name, password and kind, and the card adds only its expiry date to the
// notes.
VaultItem vaultItemFromExport(const ex::Item& source, const std::string& exporterIdentifier, const Bytes& accountID) {
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<VaultTOTP> totp;
    bool passkey = false;
    std::vector<std::string> notes;
    std::optional<VaultItem::Kind> kind;
    auto takeUser = [&](const std::string& v) {
        if (!username && !v.empty()) username = v;
    };
    auto takePassword = [&](const std::string& v) {
        if (!password && !v.empty()) password = v;
    };
    auto decide = [&](VaultItem::Kind k) {
        if (!kind) kind = k;
    };
    for (const auto& credential : source.credentials) {
        std::visit(Overloaded {
            [&](const ex::BasicAuthentication& c) { takeUser(c.userName); takePassword(c.password); decide(VaultItem::Kind::password); },
            [&](const ex::Passkey& c) { takeUser(c.userName); passkey = true; },
            [&](const ex::Totp& c) {
                VaultTOTP code;
                code.secret = c.secret;
                code.period = c.period;
                code.digits = c.digits;
                // Any other algorithm name, an unknown one included, counts as sha1.
                code.algorithm = c.algorithm == "sha256"   ? VaultTOTP::Algorithm::sha256
                                 : c.algorithm == "sha512" ? VaultTOTP::Algorithm::sha512
                                                           : VaultTOTP::Algorithm::sha1;
                if (!c.issuer.empty()) code.issuer = c.issuer;
                if (!c.userName.empty()) code.account = c.userName;
                // The last code wins here, unlike the user name and password. Its user name goes
                // to the code's account and does not fill the item's own.
                totp = std::move(code);
            },
            [&](const ex::WiFi& c) { takeUser(c.ssid); takePassword(c.passphrase); decide(VaultItem::Kind::wifi); },
            [&](const ex::CreditCard& c) {
                takeUser(c.fullName);
                takePassword(c.number);
                if (!c.expiryDate.empty()) notes.push_back("Expires " + c.expiryDate);
                decide(VaultItem::Kind::card);
            },
            [&](const ex::ApiKey& c) { takeUser(c.userName); takePassword(c.key); decide(VaultItem::Kind::apiKey); },
            [&](const ex::GeneratedPassword& c) { takePassword(c.password); },
            [&](const ex::Note& c) {
                if (!c.content.empty()) notes.push_back(c.content);
            },
            [&](const ex::CustomFields& c) {
                for (const auto& field : c.fields) {
                    // Notes hold readable text, so a concealed field is left out altogether, label
                    // included.
                    if (field.concealed || field.value.empty()) continue;
                    notes.push_back(field.label ? *field.label + ": " + field.value : field.value);
                }
            },
            [&](const ex::SshKey& c) {
                // Records only the type and the comment; the key itself is not carried over.
                notes.push_back("SSH key (" + c.keyType + ")" + (c.keyComment.empty() ? "" : " · " + c.keyComment));
            },
            [&](const ex::Unknown&) {},
        }, credential);
    }
    VaultItem item;
    // Derived from the exporter, the account and the entry's own id, not from its content, so a
    // new title or password does not change what the id is made from.
    item.id = VaultItem::exchangeID(exporterIdentifier, accountID, source.id);
    std::optional<std::string> firstHost;
    if (source.urls && !source.urls->empty())
        if (auto url = Url::parse(source.urls->front())) firstHost = url->host();
    item.title = !source.title.empty() ? source.title : firstHost ? *firstHost : username ? *username : "Untitled";
    if (!source.subtitle.empty()) item.subtitle = source.subtitle;
    item.username = username;
    item.password = password;
    if (source.urls) item.urls = *source.urls;
    item.totp = totp;
    if (!notes.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < notes.size(); ++i) joined += (i ? "\n" : "") + notes[i];
        item.notes = std::move(joined);
    }
    item.hasPasskey = passkey;
    item.favorite = source.favorite;
    item.created = source.created;
    item.modified = source.lastModified;
    item.tags = source.tags;
    // Logins, Wi-Fi, cards and API keys have decided the kind in the loop, whatever else the entry
    // holds. Otherwise a code goes before a passkey and a passkey before notes. An SSH key alone
    // ends as a note because it adds a line there, and a generated password alone ends as other.
    item.kind = kind ? *kind
                : totp    ? VaultItem::Kind::code
                : passkey ? VaultItem::Kind::passkey
                : !notes.empty() ? VaultItem::Kind::note
                                 : VaultItem::Kind::other;
    item.importOrigin = VaultImportOrigin { exporterIdentifier, accountID };
    return item;
}

std::vector<VaultItem> vaultItemsFromExport(const ex::Data& data) {
    std::vector<VaultItem> items;
    for (const auto& account : data.accounts)
        for (const auto& item : account.items)
            items.push_back(vaultItemFromExport(item, data.exporterRelyingPartyIdentifier, account.id));
    return items;
}

void PasswordVault::setCredentialImport(std::shared_ptr<platform::CredentialImport> import) {
    m_credentialImport = std::move(import);
}

// Returns the new revision, which the import carries along to its end, or none if it may not
// start. Setting it also outdates work in progress: an unlock that is still loading finds a
// different revision and drops its result.
std::optional<Uuid> PasswordVault::beginImport() {
    if (isImporting.get() || isPracticeVault()) return std::nullopt;
    m_revision = Uuid::random();
    isImporting = true;
    lastError = std::nullopt;
    if (m_openPasswords) m_openPasswords();
    log("import started");
    return m_revision;
}

void PasswordVault::importCredentials(const std::optional<PlistValue>& value) {
    ++m_importRequests;
    const auto token = importToken(value);
    // Returns before beginImport(), so the revision and isImporting stay as they are and an import
    // already running can go on.
    if (!token) {
        // The received value is described by its kind only: a token is a secret of the exporting app.
        lastError = missingImportTokenMessage;
        importMessage = std::string(missingImportTokenMessage);
        log("credential exchange activity without a token: " + describeReceived(value));
        if (m_openPasswords) m_openPasswords();
        return;
    }
    importMessage = std::nullopt;
    const auto revision = beginImport();
    if (!revision) return;
    // isImporting is already raised at this point, so the exit goes through importFailed(); a
    // plain return would block later imports.
    if (!m_credentialImport) {
        importFailed("This computer can't receive exports from Passwords.");
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_credentialImport->importCredentials(*token, [this, alive, revision = *revision](Result<ex::Data> data) {
        if (!alive.lock()) return;
        if (!data) {
            importFailed(data.error().localizedDescription());
            return;
        }
        storeImportedItems(revision, vaultItemsFromExport(*data), data->exporterDisplayName);
    });
}

void PasswordVault::importFile(const std::filesystem::path& file) {
    const auto revision = beginImport();
    if (!revision) return;
    std::weak_ptr<bool> alive = m_alive;
    const RunLoop* loop = &RunLoop::main();
    // Only the reading happens on the queue. The result is posted back to the main loop, and the
    // vault is touched there, after the check that it still exists. The data is held by a shared
    // pointer, so it passes between the two steps without a copy.
    importFileReader().async([this, alive, file, loop, revision = *revision] {
        auto data = std::make_shared<Result<ex::Data>>(platform::readCredentialExportFile(file));
        RunLoop::postIfAlive(loop, [this, alive, data, revision] {
            if (!alive.lock()) return;
            if (!*data) {
                importFailed(data->error().localizedDescription());
                return;
            }
            storeImportedItems(revision, vaultItemsFromExport(**data), (*data)->exporterDisplayName);
        });
    });
}

// Lowers isImporting so that the import can be tried again. What is known about the stored vault,
// such as importedAt, keeps its value.
void PasswordVault::importFailed(const std::string& description) {
    lastError = "Import failed: " + description;
    log("import failed: " + description);
    isImporting = false;
}

// With sealing storage and no key in memory, the owner is asked and the password checked before
// saveImport() runs. In the other cases it runs at once, without passwords.
void PasswordVault::storeImportedItems(const Uuid& revision, std::vector<VaultItem> items, std::string exporter) {
    if (storage().seals() && !m_sealKey) {
        // The new vault key must be wrapped under the owner's password before anything is saved.
        askOwner({ "add the imported passwords to the island", std::nullopt },
                 [this, revision, items = std::move(items), exporter = std::move(exporter)](
                     std::optional<std::string> password) mutable {
                     // The vault's existence needs no check in these two callbacks, because
                     // askOwner() and verifyOwner() drop the answer once it is gone.
                     if (!password) {
                         importFailed("Your password is needed to keep the imported passwords.");
                         return;
                     }
                     verifyOwner(std::move(*password), [this, revision, items = std::move(items),
                                                        exporter = std::move(exporter)](
                                                           std::optional<std::string> checked) mutable {
                         if (!checked) {
                             importFailed("Your password is needed to keep the imported passwords.");
                             return;
                         }
                         auto passwords = std::make_shared<VaultPasswords>();
                         passwords->current = std::move(*checked);
                         saveImport(revision, std::move(items), std::move(exporter), std::move(passwords));
                     });
                 });
        return;
    }
    saveImport(revision, std::move(items), std::move(exporter), nullptr);
}

void PasswordVault::saveImport(const Uuid& revision, std::vector<VaultItem> items, std::string exporter,
                               std::shared_ptr<const VaultPasswords> passwords) {
    // Counted now because the items are moved into storage below, and the log still needs the
    // number.
    const std::size_t count = items.size();
    std::weak_ptr<bool> alive = m_alive;
    storage().storeImport(std::move(items), exporter, Date::now(), m_sealKey, std::move(passwords),
                          [this, alive, revision, count, name = exporter](Result<VaultOpened> saved) {
        if (!alive.lock()) return;
        if (!saved) {
            importFailed(saved.error().localizedDescription());
            return;
        }
        const VaultSnapshot& snapshot = *saved->snapshot;
        // These fields describe the stored copy, so they are updated even if the revision has
        // changed. Only the key, the items and the unlocked state depend on it.
        hasStoredVault = true;
        importedAt = snapshot.importedAt;
        this->exporterName = snapshot.exporterName;
        if (m_revision == revision) {
            m_sealKey = saved->key;
            apply(snapshot);
            isUnlocked = true;
            std::string summary = "Updated from " + name;
            // The note about older items appears only with a review: two missing ids add "2 older
            // items kept" to the summary.
            if (snapshot.importReview)
                summary += " · " + std::to_string(snapshot.importReview->missingItemIDs.size()) + " older items kept";
            showSummary(std::move(summary));
            noteActivity();
        } else if (saved->key) {
            // The vault has moved on since the import began, so it does not open and the returned
            // key is wiped instead of kept. The items stay stored.
            saved->key->wipe();
        }
        log("imported " + std::to_string(count) + " items from " + name + "; vault now holds " +
            std::to_string(snapshot.items.size()));
        isImporting = false;
    });
}

}
