#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tarnwick/Apps/LaunchpadEntry.hpp"

namespace tarnwick {

class UserDefaults;

// The launchpad's two documents in the user defaults: the saved layout and the removed list. A stored
// value that does not read is kept aside under its key with ".unreadable-" and the UTC date before the
// first write over it, so no folder is lost to a bad read. Main thread only.
class LaunchpadLayoutStore {
public:
    static constexpr const char* layoutKey = "tarnwick.launchpad.layout.v1";
    static constexpr const char* removedKey = "tarnwick.launchpad.removed.v1";

    // None: the standard defaults.
    explicit LaunchpadLayoutStore(UserDefaults* defaults = nullptr);

    // None when nothing is stored or the stored value does not decode as a whole.
    std::optional<std::vector<LaunchpadEntry>> loadSavedLayout() const;
    void saveLayout(const std::vector<LaunchpadEntry>& entries);

    // The removed paths; empty for an absent value or one that is not an array of strings.
    std::set<std::string> removed() const;
    void addRemoved(const std::string& path);

    // The key a kept-aside value of `key` gets today: "<key>.unreadable-YYYY-MM-DD", with "-2", "-3", …
    // added when that one is taken.
    std::string asideKey(const std::string& key) const;

private:
    UserDefaults& defaults() const;
    void keepAside(const std::string& key);

    UserDefaults* m_defaults;
    bool m_layoutChecked { false };
    bool m_removedChecked { false };
};

}
