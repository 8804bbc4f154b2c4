/*
 * Keeps the companion's records and settings in a key-value store. Larger records go through the
 * read and write templates as JSON, while the Mac's name, the pairing code and the relay settings
 * are plain strings. Reading never fails outwardly: a missing or undecodable record gives an
 * absent or empty value. Because of that, a write first copies aside any stored value it cannot
 * decode, so that replacing it does not lose it.
 */
#include "TarnwickKit/IslandCompanionStore.hpp"

#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"

namespace tarnwick {

namespace {
// The same dated name that kept-aside files get.
std::string utcStamp() {
    return text::DateFormatter::withPattern("yyyy-MM-dd'T'HHmmss'Z'", text::posixLocale, "UTC").string(Date::now());
}

// Has the signature that keepAsideUnreadable expects, so each record type can be tested by passing
// decodes<T>.
template <class T> bool decodes(const Bytes& data) { return decodeJson<T>(stringOf(data)).ok(); }

// Saves the catalog on leaving the scope, also when the scope is left by an exception.
struct WriteBack {
    IslandCompanionStore& store;
    CompanionXcodeCatalog& catalog;
    ~WriteBack() { store.setXcodeCatalog(catalog); }
};
}

// Falls back to the standard suite when the app group's suite cannot be opened, so callers get a
// store either way.
std::shared_ptr<CompanionDefaults> IslandCompanionStore::defaults() {
    auto suite = UserDefaults::suite(std::string(appGroupIdentifier));
    if (!suite) suite = UserDefaults::suite(UserDefaults::standardSuiteName);
    return std::make_shared<UserDefaultsCompanionDefaults>(std::move(suite));
}

template <class T> std::optional<T> IslandCompanionStore::read(std::string_view key) const {
    const auto data = m_store.data(std::string(key));
    if (!data) return std::nullopt;
    auto value = decodeJson<T>(stringOf(*data));
    if (!value) return std::nullopt;
    return std::move(value).value();
}

// Does nothing for a missing key or a readable value. A value that is present but not available as
// data counts as unreadable and is copied too. The stamp has a resolution of one second, so a name
// already taken gets -1, then -2, and so on, instead of being overwritten.
void IslandCompanionStore::keepAsideUnreadable(const std::string& key, bool (*readable)(const Bytes&)) {
    if (!m_store.hasValue(key)) return;
    if (const auto data = m_store.data(key); data && readable(*data)) return;
    const std::string base = key + ".unreadable-" + utcStamp();
    std::string target = base;
    for (int n = 1; m_store.hasValue(target); ++n) target = base + "-" + std::to_string(n);
    m_store.copyValue(key, target);
}

// Setting aside must come first, since the next step replaces or removes the old value. If
// encoding fails the key is removed, and a later read finds nothing rather than an outdated
// record.
template <class T> void IslandCompanionStore::write(std::string_view key, const T& value) {
    const std::string k(key);
    keepAsideUnreadable(k, decodes<T>);
    const auto json = encodeJson(value);
    if (json) m_store.setData(k, bytesOf(*json));
    else m_store.removeObject(k);
}

std::vector<BuildHistoryEntry> IslandCompanionStore::buildHistory() const {
    return read<std::vector<BuildHistoryEntry>>(RecordKey::buildHistory).value_or(std::vector<BuildHistoryEntry> {});
}

void IslandCompanionStore::setBuildHistory(const std::vector<BuildHistoryEntry>& history) {
    write(RecordKey::buildHistory, history);
}

std::optional<MacSnapshot> IslandCompanionStore::macSnapshot() const { return read<MacSnapshot>(RecordKey::macSnapshot); }

// Clearing also goes through keepAsideUnreadable, because removal would lose an undecodable
// snapshot just as an overwrite would.
void IslandCompanionStore::setMacSnapshot(const std::optional<MacSnapshot>& snapshot) {
    if (snapshot) return write(RecordKey::macSnapshot, *snapshot);
    const std::string key(RecordKey::macSnapshot);
    keepAsideUnreadable(key, decodes<MacSnapshot>);
    m_store.removeObject(key);
}

std::vector<CachedTile> IslandCompanionStore::cachedTiles() const {
    return read<std::vector<CachedTile>>(RecordKey::cachedTiles).value_or(std::vector<CachedTile> {});
}

void IslandCompanionStore::setCachedTiles(const std::vector<CachedTile>& tiles) { write(RecordKey::cachedTiles, tiles); }

std::optional<std::string> IslandCompanionStore::macName() const { return m_store.string(std::string(RecordKey::macName)); }

// An empty name is treated like an absent one and clears the key.
void IslandCompanionStore::setMacName(const std::optional<std::string>& name) {
    const std::string key(RecordKey::macName);
    if (!name || name->empty()) m_store.removeObject(key);
    else m_store.setString(key, *name);
}

CompanionXcodeCatalog IslandCompanionStore::xcodeCatalog() const {
    return read<CompanionXcodeCatalog>(RecordKey::xcodeCatalog).value_or(CompanionXcodeCatalog::empty());
}

void IslandCompanionStore::setXcodeCatalog(const CompanionXcodeCatalog& catalog) { write(RecordKey::xcodeCatalog, catalog); }

// writeBack is declared after catalog and so is destroyed first, while its reference is still
// valid. If change throws, the edits made up to then are still saved.
void IslandCompanionStore::modifyXcodeCatalog(const std::function<void(CompanionXcodeCatalog&)>& change) {
    CompanionXcodeCatalog catalog = xcodeCatalog();
    WriteBack writeBack { *this, catalog };
    change(catalog);
}

std::string IslandCompanionStore::pairingCode() const {
    return m_store.string(std::string(Key::pairingCode)).value_or(std::string {});
}

void IslandCompanionStore::setPairingCode(const std::string& code) { m_store.setString(std::string(Key::pairingCode), code); }

// Text that does not parse as a URL reads the same as no setting.
std::optional<Url> IslandCompanionStore::relayBaseURL() const {
    const auto text = m_store.string(std::string(Key::relayBaseURL));
    return text ? Url::parse(*text) : std::nullopt;
}

void IslandCompanionStore::setRelayBaseURL(const std::optional<Url>& url) {
    const std::string key(Key::relayBaseURL);
    if (url) m_store.setString(key, url->absoluteString());
    else m_store.removeObject(key);
}

// Normalises on reading as well as on writing, so a value that reached the store by another route
// gets the same check.
std::optional<std::string> IslandCompanionStore::relayAdmissionToken() const {
    return IslandRelayConfig::normalizedAdmissionToken(m_store.string(std::string(Key::relayAdmissionToken)));
}

void IslandCompanionStore::setRelayAdmissionToken(const std::optional<std::string>& token) {
    const std::string key(Key::relayAdmissionToken);
    if (const auto valid = IslandRelayConfig::normalizedAdmissionToken(token)) m_store.setString(key, *valid);
    else m_store.removeObject(key);
}

namespace {
// Two separate wrappers can sit on one UserDefaults object, so the addresses of the underlying
// objects are compared as well.
bool sameStore(CompanionDefaults& a, CompanionDefaults& b) {
    if (&a == &b) return true;
    auto* left = dynamic_cast<UserDefaultsCompanionDefaults*>(&a);
    auto* right = dynamic_cast<UserDefaultsCompanionDefaults*>(&b);
    return left && right && &left->userDefaults() == &right->userDefaults();
}
}

// Copies only non-empty strings whose key is not yet in the destination, so running it again does
// not overwrite newer settings. The source is left unchanged.
void IslandCompanionStore::migrate(CompanionDefaults& from, CompanionDefaults& into) {
    if (sameStore(from, into)) return;
    for (const std::string_view name : { Key::pairingCode, Key::relayBaseURL, Key::relayAdmissionToken }) {
        const std::string key(name);
        if (into.hasValue(key)) continue;
        if (const auto value = from.string(key); value && !value->empty()) into.setString(key, *value);
    }
}

// When defaults() has fallen back to the standard suite, both sides can be the same store, which
// migrate detects and skips.
void IslandCompanionStore::migrateFromStandardDefaults(CompanionDefaults& standard) { migrate(standard, *defaults()); }

}
