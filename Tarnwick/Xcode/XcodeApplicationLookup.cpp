/*
 * Picks one copy of Xcode to talk to or to script. A running copy comes first, then the installed
 * copies that exist outside the Trash. Copies are ranked by the version in their Info.plist, and a
 * tie goes to the one not named as a beta. Other bundle identifiers go straight to the workspace.
 * No answer is kept, so each call asks the workspace and reads the plists again.
 */
#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"

#include <system_error>

#include "Foundation/FileSystem.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/Text.hpp"
#include "Platform/LinuxTrash.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Null while no services are installed or when they hold no workspace, so callers must test the
// result.
platform::Workspace* lookupWorkspace() {
    return platform::Services::isInstalled() ? platform::Services::current().workspace.get() : nullptr;
}

// Judged by the last path component alone, in any case: "Xcode-beta.app" is a beta,
// "Beta/Xcode.app" is not.
bool isBetaCopy(const std::optional<fs::path>& url) {
    return url && text::lowercased(url->filename().string()).find("beta") != std::string::npos;
}

// Whether `candidate` replaces `best`: a higher version, or the same one where the best is a beta and the
// candidate is not.
bool isBetterXcodeCopy(const std::optional<fs::path>& best, const std::optional<fs::path>& candidate) {
    const int order = compareNumericVersions(bundleShortVersion(best), bundleShortVersion(candidate));
    if (order < 0) return true;
    return order == 0 && isBetaCopy(best) && !isBetaCopy(candidate);
}

}

XcodeApplicationLookup& XcodeApplicationLookup::shared() {
    static auto* lookup = [] {
        auto* l = new XcodeApplicationLookup;
        // The workspace is looked up at each call, not captured, so a lookup made before the
        // services are installed still works afterwards.
        l->installedCopies = [](const std::string& bundleIdentifier) {
            std::vector<fs::path> copies;
            if (auto* workspace = lookupWorkspace())
                if (auto url = workspace->urlForApplication(bundleIdentifier)) copies.push_back(*url);
            return copies;
        };
        static platform::LinuxTrash trash;
        l->trash = &trash;
        return l;
    }();
    return *lookup;
}

int compareNumericVersions(std::string_view a, std::string_view b) {
    // Plain ASCII test, so the locale cannot change the order.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            std::string_view ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
            while (ra.size() > 1 && ra.front() == '0') ra.remove_prefix(1);
            while (rb.size() > 1 && rb.front() == '0') rb.remove_prefix(1);
            // With leading zeros gone, the longer run is the larger number. "15.10" against "15.9"
            // ties on 15, then finds two digits against one and returns 1. Comparing text also
            // means a very long run cannot overflow.
            if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
            if (const int c = ra.compare(rb); c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is the start of the other, and the longer one ranks higher: "15" is below "15.0".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string bundleShortVersion(const std::optional<fs::path>& bundleURL) {
    if (!bundleURL) return "0";
    const auto data = files::readFile(*bundleURL / "Contents" / "Info.plist", 4u << 20);
    if (!data) return "0";
    const auto plist = PropertyList::read(*data);
    if (!plist) return "0";
    const auto* info = plist->dictionary();
    if (!info) return "0";
    const auto it = info->find("CFBundleShortVersionString");
    if (it == info->end() || !it->second.string()) return "0";
    return *it->second.string();
}

platform::RunningApplicationRef runningXcodeApplication() {
    auto* workspace = lookupWorkspace();
    if (!workspace) return nullptr;
    const auto running = workspace->runningApplications(xcodeBundleIdentifier);
    if (running.empty()) return nullptr;
    // An active copy wins whatever its version.
    for (const auto& app : running)
        if (app->isActive()) return app;
    // The first copy stays unless a later one is strictly better, so full ties keep the
    // workspace's order.
    auto best = running.front();
    for (std::size_t i = 1; i < running.size(); ++i)
        if (isBetterXcodeCopy(best->bundleURL(), running[i]->bundleURL())) best = running[i];
    return best;
}

std::optional<fs::path> preferredXcodeURL() {
    if (const auto running = runningXcodeApplication())
        if (auto url = running->bundleURL()) return url;
    const auto& lookup = XcodeApplicationLookup::shared();
    std::vector<fs::path> copies;
    for (const auto& url : lookup.installedCopies ? lookup.installedCopies(xcodeBundleIdentifier) : std::vector<fs::path> {}) {
        // With an error code, exists() answers false instead of throwing when the path cannot be
        // examined.
        std::error_code ec;
        if (lookup.trash && lookup.trash->isInTrash(url)) continue;
        if (!fs::exists(url, ec)) continue;
        copies.push_back(url);
    }
    if (copies.empty()) return std::nullopt;
    std::optional<fs::path> best = copies.front();
    for (std::size_t i = 1; i < copies.size(); ++i)
        if (isBetterXcodeCopy(best, copies[i])) best = copies[i];
    return best;
}

std::optional<fs::path> applicationURL(const std::string& bundleIdentifier) {
    if (bundleIdentifier == xcodeBundleIdentifier) return preferredXcodeURL();
    auto* workspace = lookupWorkspace();
    return workspace ? workspace->urlForApplication(bundleIdentifier) : std::nullopt;
}

}
