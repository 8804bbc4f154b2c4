#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Tarnwick/Apps/LaunchpadApp.hpp"
#include "Tarnwick/Apps/LaunchpadFolder.hpp"

namespace tarnwick {

// One tile of the launchpad's top-level grid: an application or a folder.
class LaunchpadEntry {
public:
    LaunchpadEntry(LaunchpadApp app) : m_value(std::move(app)) {}
    LaunchpadEntry(LaunchpadFolder folder) : m_value(std::move(folder)) {}

    // "app:" and the path, or "folder:" and the upper-case UUID: how every view, drag and operation names it.
    std::string id() const;
    bool isFolder() const { return std::holds_alternative<LaunchpadFolder>(m_value); }
    const LaunchpadApp* app() const { return std::get_if<LaunchpadApp>(&m_value); }
    const LaunchpadFolder* folder() const { return std::get_if<LaunchpadFolder>(&m_value); }
    LaunchpadFolder* folder() { return std::get_if<LaunchpadFolder>(&m_value); }

    bool operator==(const LaunchpadEntry&) const = default;

private:
    std::variant<LaunchpadApp, LaunchpadFolder> m_value;
};

// The saved layout's JSON: an array of {"app":{"_0":{"url":…}}} and
// {"folder":{"_0":{"id":…,"name":…,"apps":[{"url":…}]}}}, compact. Decoding fails as a whole when any
// element fails; unknown members are ignored.
std::string encodeLaunchpadLayout(const std::vector<LaunchpadEntry>& entries);
std::optional<std::vector<LaunchpadEntry>> decodeLaunchpadLayout(const Bytes& data);

}
