#include "Tarnwick/Communication/NativeNotificationLiveIntake.hpp"

#include <algorithm>
#include <array>

#include "Foundation/Regex.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Communication/NotificationDatabaseReader.hpp"

namespace tarnwick {

namespace {

constexpr std::array<std::string_view, 8> kLiveRejectionRawValues {
    "unknownApplication", "ambiguousApplication", "insufficientText", "ambiguousTextLayout",
    "redactedContent",    "protectedApplication", "mirroredOrigin",   "appearanceLimit",
};

const Regex& liveTimeLabelPattern() {
    static const Regex pattern =
        Regex::make("^\\d+\\s?(s|m|h|d|sec|secs|min|mins|hr|hrs|second|seconds|minute|minutes|hour|hours|day|days)( ago)?$")
            .value();
    return pattern;
}

const Regex& liveMirroredOriginPattern() {
    static const Regex pattern = Regex::make("^from (an? |your )?iphone$").value();
    return pattern;
}

bool isProtectedLiveBundle(const std::string& bundleIdentifier) {
    const std::string lower = text::lowercased(bundleIdentifier);
    return lower == "com.apple.mobilephone" || lower.find("facetime") != std::string::npos;
}

std::vector<std::string> splitAtCommas(const std::string& key) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto comma = key.find(',', start);
        pieces.push_back(text::trimmingWhitespaceAndNewlines(key.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return pieces;
}

bool namesMirroredOrigin(const std::string& key) {
    for (const auto& piece : splitAtCommas(key)) {
        if (piece == "iphone" || piece == "iphone notification" || piece == "mirrored iphone notification") return true;
        if (liveMirroredOriginPattern().isMatchedIn(piece)) return true;
    }
    return false;
}

bool labelNamesKey(const std::vector<std::string>& labels, const std::string& key) {
    for (const std::string& variant : { key, key + " notification", key + " notifications" }) {
        for (const auto& label : labels) {
            if (label == variant) return true;
            if (label.size() > variant.size() && label.compare(0, variant.size(), variant) == 0
                && label[variant.size()] == ',')
                return true;
        }
    }
    return false;
}

}

std::string_view rawValue(NativeNotificationLiveRejection rejection) {
    return kLiveRejectionRawValues[static_cast<std::size_t>(rejection)];
}

std::string NativeNotificationLiveIntake::keyText(std::string_view input) {
    return text::folding(collapseWhitespace(input), text::caseInsensitive | text::diacriticInsensitive, text::posixLocale);
}

bool NativeNotificationLiveIntake::isTimeLabel(const std::string& key) {
    return key == "now" || key == "just now" || key == "today" || key == "yesterday"
        || liveTimeLabelPattern().isMatchedIn(key);
}

std::optional<NativeNotificationLiveCandidate>
NativeNotificationLiveIntake::evaluate(const NativeNotificationLiveSnapshot& snapshot,
                                       const std::vector<NativeNotificationLiveApplication>& applications, Date now) {
    lastRejection.reset();
    if (snapshot.kind != NativeNotificationLiveSnapshot::Kind::complete) return std::nullopt;
    if (applications != applicationCatalog) {
        applicationCatalog = applications;
        ++catalogRevision;
    }
    if (!snapshot.banner) {
        needsBaseline = false;
        seenContent.clear();
        rejectedIdentities.clear();
        return std::nullopt;
    }
    const NativeNotificationLiveBanner& banner = *snapshot.banner;
    auto reject = [this](NativeNotificationLiveRejection reason) -> std::optional<NativeNotificationLiveCandidate> {
        lastRejection = reason;
        return std::nullopt;
    };

    std::vector<std::string> texts;
    for (const auto& t : banner.staticTexts) {
        auto collapsed = collapseWhitespace(t);
        if (!collapsed.empty()) texts.push_back(std::move(collapsed));
    }
    bool foundTimeLabel = false;
    if (!texts.empty() && isTimeLabel(keyText(texts.back()))) {
        texts.pop_back();
        foundTimeLabel = true;
    }

    const auto comma = banner.rootDescription.find(',');
    std::vector<std::string> labelKeys;
    for (const auto& label : banner.applicationLabels) labelKeys.push_back(keyText(label));
    std::vector<std::string> sortedLabelKeys = labelKeys;
    std::sort(sortedLabelKeys.begin(), sortedLabelKeys.end());
    std::string contentKey = keyText(banner.rootDescription.substr(0, comma));
    for (const auto& part : sortedLabelKeys) contentKey += '\x1f' + part;
    for (const auto& part : texts) contentKey += '\x1f' + part;

    if (seenContent.size() >= appearanceLimit && !seenContent.count(contentKey))
        return reject(NativeNotificationLiveRejection::appearanceLimit);
    const bool isNew = seenContent.insert(contentKey).second;
    if (needsBaseline) {
        needsBaseline = false;
        return std::nullopt;
    }
    const auto rejected = rejectedIdentities.find(contentKey);
    const bool retry = rejected != rejectedIdentities.end() && rejected->second.catalogRevision != catalogRevision;
    if (!isNew && !retry) return std::nullopt;
    const Date firstSeen = rejected != rejectedIdentities.end() ? rejected->second.observedAt : now;
    if (rejected != rejectedIdentities.end()) rejectedIdentities.erase(rejected);

    std::vector<std::string> labels { keyText(banner.rootDescription) };
    labels.insert(labels.end(), labelKeys.begin(), labelKeys.end());
    for (const auto& label : labels)
        if (namesMirroredOrigin(label)) return reject(NativeNotificationLiveRejection::mirroredOrigin);

    std::vector<const NativeNotificationLiveApplication*> matches;
    std::set<std::string> ids;
    for (const auto& application : applications) {
        const std::string nameKey = keyText(application.name);
        if (nameKey.empty() || application.bundleIdentifier.empty()) continue;
        if (labelNamesKey(labels, nameKey) || labelNamesKey(labels, keyText(application.bundleIdentifier))) {
            matches.push_back(&application);
            ids.insert(text::lowercased(application.bundleIdentifier));
        }
    }
    if (ids.size() != 1) {
        rejectedIdentities[contentKey] = { catalogRevision, firstSeen };
        return reject(ids.empty() ? NativeNotificationLiveRejection::unknownApplication
                                  : NativeNotificationLiveRejection::ambiguousApplication);
    }
    const NativeNotificationLiveApplication& application = *matches.front();
    if (isProtectedLiveBundle(application.bundleIdentifier))
        return reject(NativeNotificationLiveRejection::protectedApplication);

    bool layoutRecognised = foundTimeLabel;
    if (!texts.empty()) {
        const std::string first = keyText(texts.front());
        const bool isName = std::any_of(matches.begin(), matches.end(), [&](const auto* m) { return keyText(m->name) == first; });
        if (isName) {
            texts.erase(texts.begin());
            layoutRecognised = true;
        }
    }
    if (layoutRecognised && texts.size() <= 1) return reject(NativeNotificationLiveRejection::ambiguousTextLayout);
    if (texts.empty() || texts.front().empty()) return reject(NativeNotificationLiveRejection::insufficientText);
    const std::string titleKey = keyText(texts.front());
    if (titleKey == "notification" || titleKey == "new notification" || titleKey == "notifications")
        return reject(NativeNotificationLiveRejection::redactedContent);

    NativeNotificationLiveCandidate candidate;
    candidate.appearanceID = Uuid::random().uuidString();
    candidate.bundleIdentifier = application.bundleIdentifier;
    candidate.appName = application.name;
    candidate.title = texts.front();
    for (std::size_t i = 1; i < texts.size(); ++i) candidate.body += (i > 1 ? " \u2014 " : "") + texts[i];
    candidate.observedAt = firstSeen;
    return candidate;
}

}
