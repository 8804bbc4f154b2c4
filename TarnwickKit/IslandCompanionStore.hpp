#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Url.hpp"
#include "TarnwickKit/CompanionDefaults.hpp"
#include "TarnwickKit/CompanionRecords.hpp"
#include "TarnwickKit/CompanionXcodeCatalog.hpp"

namespace tarnwick {

// The companion's records in its shared defaults store. Every access goes to the store; nothing is cached.
// A stored record that does not decode reads as the default, and is copied aside under
// "<key>.unreadable-<UTC date>" before a write replaces or removes it.
class IslandCompanionStore {
public:
    static constexpr std::string_view appGroupIdentifier = "group.HV.TarnwickPhone";

    struct RecordKey {
        static constexpr std::string_view buildHistory = "hv.buildHistory";
        static constexpr std::string_view macSnapshot = "hv.macSnapshot";
        static constexpr std::string_view cachedTiles = "hv.cachedTiles";
        static constexpr std::string_view macName = "hv.macName";
        static constexpr std::string_view xcodeCatalog = "hv.xcodeCatalog";
    };

    // The pairing, stored as plain strings.
    struct Key {
        static constexpr std::string_view pairingCode = "hv.pairingCode";
        static constexpr std::string_view relayBaseURL = "hv.relayBaseURL";
        static constexpr std::string_view relayAdmissionToken = "hv.relayAdmissionToken";
    };

    // The app group's suite, or the standard store when the suite cannot be opened. The suite is one store
    // per process (and per home folder); this hands out a view of it.
    static std::shared_ptr<CompanionDefaults> defaults();
    // The records in `defaults()`.
    static IslandCompanionStore shared() { return IslandCompanionStore(defaults()); }

    explicit IslandCompanionStore(CompanionDefaults& store) : m_store(store) {}
    explicit IslandCompanionStore(std::shared_ptr<CompanionDefaults> store) : m_owned(std::move(store)), m_store(*m_owned) {}

    std::vector<BuildHistoryEntry> buildHistory() const;
    void setBuildHistory(const std::vector<BuildHistoryEntry>& history);

    std::optional<MacSnapshot> macSnapshot() const;
    // Nothing removes the key.
    void setMacSnapshot(const std::optional<MacSnapshot>& snapshot);

    std::vector<CachedTile> cachedTiles() const;
    void setCachedTiles(const std::vector<CachedTile>& tiles);

    // Plain text; nothing or the empty text removes the key.
    std::optional<std::string> macName() const;
    void setMacName(const std::optional<std::string>& name);

    CompanionXcodeCatalog xcodeCatalog() const;
    void setXcodeCatalog(const CompanionXcodeCatalog& catalog);
    // Reads, lets `change` edit, and writes back (also when `change` leaves by an exception).
    void modifyXcodeCatalog(const std::function<void(CompanionXcodeCatalog&)>& change);

    // Stored as given (the link client normalises it); the empty text when none is stored.
    std::string pairingCode() const;
    void setPairingCode(const std::string& code);
    // None when nothing is stored or the text is no URL; none removes the key.
    std::optional<Url> relayBaseURL() const;
    void setRelayBaseURL(const std::optional<Url>& url);
    // Only a valid token (64 hexadecimal digits) reads or is stored; anything else removes the key.
    std::optional<std::string> relayAdmissionToken() const;
    void setRelayAdmissionToken(const std::optional<std::string>& token);

    // Copies the pairing keys the target lacks from the source, unchanged, skipping empty strings. The
    // source is not touched and nothing already in the target is overwritten.
    static void migrate(CompanionDefaults& from, CompanionDefaults& into);
    // From the app's standard store into `defaults()`.
    static void migrateFromStandardDefaults(CompanionDefaults& standard);

    CompanionDefaults& store() const { return m_store; }

private:
    template <class T> std::optional<T> read(std::string_view key) const;
    template <class T> void write(std::string_view key, const T& value);
    void keepAsideUnreadable(const std::string& key, bool (*decodes)(const Bytes&));

    std::shared_ptr<CompanionDefaults> m_owned;
    CompanionDefaults& m_store;
};

}
