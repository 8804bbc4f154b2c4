#include "Tarnwick/Communication/NotificationApplicationNames.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Foundation/Text.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

namespace {

std::vector<std::string> splitDroppingEmpty(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == separator) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

bool hasUppercaseLetter(const std::string& word) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(word.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(word.data()), i, length, c);
        if (c >= 0 && u_isUUppercase(c)) return true;
    }
    return false;
}

std::string capitalisingFirst(const std::string& word) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(word.size());
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(word.data()), i, length, c);
    if (c < 0) return word;
    const UChar32 upper = u_toupper(c);
    char buffer[U8_MAX_LENGTH];
    std::int32_t written = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), written, U8_MAX_LENGTH, upper, error);
    if (error) return word;
    return std::string(buffer, static_cast<std::size_t>(written)) + word.substr(static_cast<std::size_t>(i));
}

std::string nameFromIdentifier(const std::string& bundleIdentifier) {
    const auto pieces = splitDroppingEmpty(bundleIdentifier, '.');
    std::string last = pieces.empty() ? bundleIdentifier : pieces.back();
    for (char& c : last)
        if (c == '-' || c == '_') c = ' ';
    auto words = splitDroppingEmpty(last, ' ');
    if (!words.empty() && text::lowercased(words.back()) == "ios") words.pop_back();
    // A lone "ios" leaves no word: the piece itself is shown rather than nothing.
    if (words.empty()) return last;
    std::string name;
    for (const auto& word : words) {
        if (!name.empty()) name += ' ';
        name += hasUppercaseLetter(word) ? word : capitalisingFirst(word);
    }
    return name;
}

}

std::string withoutSystemCenterPrefix(std::string bundleIdentifier) {
    const std::string prefix = kSystemCenterPrefix;
    for (auto at = bundleIdentifier.find(prefix); at != std::string::npos; at = bundleIdentifier.find(prefix))
        bundleIdentifier.erase(at, prefix.size());
    return bundleIdentifier;
}

bool isCallApplicationIdentifier(const std::string& bundleIdentifier) {
    const std::string lower = text::lowercased(bundleIdentifier);
    return lower == "com.apple.mobilephone" || lower.find("facetime") != std::string::npos;
}

std::string applicationDisplayName(const platform::Workspace* workspace, const std::string& bundleIdentifier) {
    if (workspace) {
        if (const auto url = workspace->urlForApplication(bundleIdentifier)) {
            std::string name = workspace->applicationDisplayName(*url);
            if (!name.empty()) return name;
            return url->stem().string();
        }
    }
    const std::string lower = text::lowercased(bundleIdentifier);
    if (lower == "com.apple.mobilesms") return "Messages";
    if (lower == "com.apple.mobilephone") return "Phone";
    return nameFromIdentifier(bundleIdentifier);
}

bool isLiveCatalogApplication(const std::string& bundleIdentifier) {
    if (bundleIdentifier.rfind(kSystemCenterPrefix, 0) == 0) return false;
    return !isCallApplicationIdentifier(withoutSystemCenterPrefix(bundleIdentifier));
}

std::vector<NativeNotificationLiveApplication> liveApplicationCatalog(const platform::Workspace* workspace,
                                                                      const std::set<std::string>& known,
                                                                      const std::string& ownBundleIdentifier) {
    std::set<std::string> identifiers = known;
    if (workspace)
        for (const auto& application : workspace->runningApplications())
            if (auto id = application ? application->bundleIdentifier() : std::nullopt) identifiers.insert(*id);
    identifiers.insert(ownBundleIdentifier.empty() ? std::string("HV.Tarnwick") : ownBundleIdentifier);
    std::vector<NativeNotificationLiveApplication> catalog;
    for (const auto& id : identifiers)
        if (isLiveCatalogApplication(id)) catalog.push_back({ id, applicationDisplayName(workspace, id) });
    return catalog;
}

}
