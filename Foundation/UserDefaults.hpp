#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/PlistValue.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick {

// Settings of one suite, kept as an XML property list at Paths::userDefaults(suite) (0600, folder 0700).
// The file is read when the suite is first used in the process. The changes of one main-loop turn make one
// save, written off the main thread (at once without a main loop, and on synchronize() and destruction,
// which also wait for a save under way). A save reads the file again under a lock beside it and writes
// ours over what is there, so keys another process changed meanwhile are kept, and this store sees them.
// A file that cannot be read is moved aside beside itself with a dated name and the suite starts empty.
//
// Reads follow the platform's rules for a value of another kind than asked for; `boolForKey` and
// `doubleForKey` carry the suffix because `bool` and `double` are C++ keywords.
class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    static constexpr const char* standardSuiteName = "com.tarnwick.Tarnwick";
    // Posted on NotificationCenter::defaultCenter() with the store as object after every change.
    static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";

    // The application's own suite. Follows HOME: a new home (a new test) gets a fresh store.
    static UserDefaults& standard();
    // The one store of a named suite in this process; nullptr when the name cannot be a file name.
    static std::shared_ptr<UserDefaults> suite(const std::string& name);

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The stored value, else the registered default, else nullopt.
    std::optional<PlistValue> object(const std::string& key) const;
    // The Boolean value of the key: a Boolean as it is; a number is true when non-zero; a string is true when,
    // after leading white space and zeros, it starts with "Y", "y", "T", "t" or a digit 1-9; else false.
    bool boolForKey(const std::string& key) const;
    // A real truncated toward zero (not finite or out of range: 0), a Boolean as 0 or 1, a string by its
    // leading integer; else 0.
    std::int64_t integer(const std::string& key) const;
    // A number or Boolean as it is, a string by its leading number; else 0.
    double doubleForKey(const std::string& key) const;
    // A string, or a number's text (a Boolean's is "1" or "0"); else nullopt.
    std::optional<std::string> string(const std::string& key) const;
    // Only an array whose members are all strings.
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    std::optional<PlistValue::Array> array(const std::string& key) const;
    std::optional<PlistValue::Dictionary> dictionary(const std::string& key) const;
    std::optional<Bytes> data(const std::string& key) const;

    void set(const std::string& key, PlistValue value);
    void removeObject(const std::string& key);
    // Fallbacks for keys with no stored value; kept in memory only.
    void registerDefaults(const PlistValue::Dictionary& defaults);
    // Every stored value (registered defaults not included).
    PlistValue::Dictionary dictionaryRepresentation() const;

    // Saves pending changes now.
    Status synchronize();

    const std::string& suiteName() const { return m_suite; }
    const std::filesystem::path& path() const { return m_path; }

private:
    UserDefaults(std::string suite, std::filesystem::path path);
    void load();
    void changed(const std::string& key, std::optional<PlistValue> value);
    Status save();

    const std::string m_suite;
    const std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    std::mutex m_saveMutex;  // held through a whole save: one at a time, and synchronize() waits for it
    PlistValue::Dictionary m_values;
    PlistValue::Dictionary m_registered;
    // What this process changed since its last save: a value, or nullopt for a removal.
    std::map<std::string, std::optional<PlistValue>> m_pending;
    bool m_saveScheduled { false };
    bool m_retired { false };  // never saves: its home went away, or an unreadable file could not be kept
};

}
