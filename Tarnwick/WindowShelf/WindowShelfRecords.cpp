#include "Tarnwick/WindowShelf/WindowShelfRecords.hpp"

#include <charconv>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"
#include "Tarnwick/WindowShelf/WindowShelfAXDriver.hpp"

namespace tarnwick {

namespace {

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && !b;
    return windowShelfSameText(*a, *b);
}

// The name without its extension; a leading dot is no extension.
std::string removingRecordPathExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string documentDisplayName(const std::string& document) {
    if (const auto url = Url::parse(document)) {
        const std::string last = url->lastPathComponent();
        if (!last.empty() && last != "/") return removingRecordPathExtension(last);
    }
    std::string path = document;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "/") return {};
    return removingRecordPathExtension(last);
}

long long roundedHalfAway(double v) { return static_cast<long long>(std::round(v)); }

bool passesThumbnailTest(const WindowShelfItem& x, const WindowShelfThumbnailWindow& w) {
    if (w.processIdentifier != x.processIdentifier || !windowShelfFramesAgree(x.frame, w.frame)) return false;
    const std::string title = text::trimmingWhitespaceAndNewlines(w.title);
    return title.empty() || x.accessibilityTitle.empty() || windowShelfSameText(title, x.accessibilityTitle);
}

}

bool windowShelfSameText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    return text::normalized(a, text::NormalizationForm::nfc) == text::normalized(b, text::NormalizationForm::nfc);
}

bool WindowShelfItem::operator==(const WindowShelfItem& o) const {
    return windowShelfSameText(id, o.id) && windowShelfSameText(bundleIdentifier, o.bundleIdentifier)
        && windowShelfSameText(applicationName, o.applicationName) && processIdentifier == o.processIdentifier
        && launchDate == o.launchDate && ordinal == o.ordinal && windowShelfSameText(title, o.title)
        && windowShelfSameText(accessibilityTitle, o.accessibilityTitle) && sameOptionalText(document, o.document)
        && frame == o.frame && isMinimized == o.isMinimized && isMain == o.isMain && windowID == o.windowID;
}

bool windowShelfFramesAgree(const Rect& a, const Rect& b) {
    return std::abs(a.minX() - b.minX()) <= 4.0 && std::abs(a.minY() - b.minY()) <= 4.0
        && std::abs(a.width() - b.width()) <= 4.0 && std::abs(a.height() - b.height()) <= 4.0;
}

bool windowShelfSameInstance(const WindowShelfItem& a, const WindowShelfItem& b) {
    return windowShelfSameText(a.bundleIdentifier, b.bundleIdentifier) && a.processIdentifier == b.processIdentifier
        && a.launchDate == b.launchDate;
}

bool windowShelfSameWindow(const WindowShelfItem& a, const WindowShelfItem& b) {
    if (!windowShelfSameInstance(a, b)) return false;
    if (a.windowID || b.windowID) return a.windowID && b.windowID && *a.windowID == *b.windowID;
    return windowShelfSameText(a.accessibilityTitle, b.accessibilityTitle) && sameOptionalText(a.document, b.document)
        && windowShelfFramesAgree(a.frame, b.frame);
}

std::string windowShelfDisplayTitle(const std::string& title, const std::string& document, int number) {
    if (!title.empty()) return title;
    if (!document.empty()) {
        std::string name = documentDisplayName(document);
        if (!name.empty()) return name;
    }
    return "Window " + std::to_string(number);
}

bool windowShelfTitleIsNumbered(const std::string& title, const std::optional<std::string>& document) {
    return title.empty() && (!document || document->empty() || documentDisplayName(*document).empty());
}

std::string windowShelfLaunchText(const std::optional<Date>& launchDate) {
    if (!launchDate) return "unknown";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, launchDate->secondsSince1970, std::chars_format::fixed).ptr;
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string windowShelfIdentity(const std::string& bundleIdentifier, std::int32_t processIdentifier,
                                const std::optional<Date>& launchDate, std::optional<std::uint32_t> windowNumber,
                                int listIndex, const Rect& frame) {
    std::string id = bundleIdentifier + "|" + std::to_string(processIdentifier) + "|" + windowShelfLaunchText(launchDate);
    if (windowNumber) return id + "|window|" + std::to_string(*windowNumber);
    return id + "|" + std::to_string(listIndex) + "|" + std::to_string(roundedHalfAway(frame.minX())) + "|"
        + std::to_string(roundedHalfAway(frame.minY())) + "|" + std::to_string(roundedHalfAway(frame.width())) + "|"
        + std::to_string(roundedHalfAway(frame.height()));
}

std::optional<std::size_t> WindowShelfAXDriver::matchIndex(const WindowShelfItem& target, const std::vector<WindowShelfItem>& fresh,
                                                           bool requiresFrameMatch) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        if (windowShelfSameInstance(target, fresh[i])) candidates.push_back(i);
    if (target.windowID) {
        std::optional<std::size_t> found;
        int hits = 0;
        for (const auto i : candidates)
            if (fresh[i].windowID == target.windowID) {
                found = i;
                ++hits;
            }
        return hits == 1 ? found : std::nullopt;
    }
    std::vector<std::size_t> named, framed;
    for (const auto i : candidates)
        if (windowShelfSameText(fresh[i].accessibilityTitle, target.accessibilityTitle) && sameOptionalText(fresh[i].document, target.document))
            named.push_back(i);
    for (const auto i : named)
        if (windowShelfFramesAgree(target.frame, fresh[i].frame)) framed.push_back(i);
    if (framed.size() == 1) return framed.front();
    if (requiresFrameMatch) return std::nullopt;
    if (named.size() == 1) return named.front();
    return std::nullopt;
}

std::vector<WindowShelfItem> reconcileWindowItems(const std::vector<WindowShelfItem>& current,
                                                  const std::vector<WindowShelfItem>& fresh,
                                                  const std::set<std::string>& preserving) {
    std::vector<bool> used(fresh.size(), false);
    std::vector<WindowShelfItem> result;
    for (const auto& k : current) {
        std::optional<std::size_t> match;
        int matches = 0;
        for (std::size_t i = 0; i < fresh.size(); ++i)
            if (!used[i] && windowShelfSameWindow(k, fresh[i])) {
                match = i;
                ++matches;
            }
        if (matches == 1) {
            int claims = 0;
            for (const auto& d : current)
                if (windowShelfSameWindow(d, fresh[*match])) ++claims;
            if (claims == 1) {
                WindowShelfItem merged = fresh[*match];
                merged.id = k.id;
                merged.ordinal = k.ordinal;
                // A numbered title follows the kept ordinal, not the fresh position.
                if (windowShelfTitleIsNumbered(merged.accessibilityTitle, merged.document))
                    merged.title = windowShelfDisplayTitle({}, {}, merged.ordinal + 1);
                result.push_back(std::move(merged));
                used[*match] = true;
                continue;
            }
        }
        if (preserving.contains(k.bundleIdentifier)) result.push_back(k);
    }
    for (std::size_t i = 0; i < fresh.size(); ++i)
        if (!used[i]) result.push_back(fresh[i]);
    return result;
}

std::map<std::string, std::uint32_t> thumbnailWindowNumbers(const std::vector<WindowShelfItem>& items,
                                                            const std::vector<WindowShelfThumbnailWindow>& windows) {
    std::vector<const WindowShelfThumbnailWindow*> eligible;
    for (const auto& w : windows)
        if (w.frame.width() >= 120 && w.frame.height() >= 80) eligible.push_back(&w);
    std::set<std::uint32_t> usedNumbers;
    std::map<std::string, std::uint32_t> result;
    for (const auto& item : items) {
        if (!item.windowID) continue;
        const WindowShelfThumbnailWindow* found = nullptr;
        int hits = 0;
        for (const auto* w : eligible)
            if (w->windowID == *item.windowID && w->processIdentifier == item.processIdentifier) {
                found = w;
                ++hits;
            }
        if (hits == 1 && !usedNumbers.contains(found->windowID)) {
            result[item.id] = found->windowID;
            usedNumbers.insert(found->windowID);
        }
    }
    for (const auto& x : items) {
        if (x.windowID) continue;
        const WindowShelfThumbnailWindow* found = nullptr;
        int hits = 0;
        for (const auto* w : eligible)
            if (!usedNumbers.contains(w->windowID) && passesThumbnailTest(x, *w)) {
                found = w;
                ++hits;
            }
        if (hits != 1) continue;
        int claims = 0;
        for (const auto& other : items)
            if (!other.windowID && passesThumbnailTest(other, *found)) ++claims;
        if (claims == 1) {
            result[x.id] = found->windowID;
            usedNumbers.insert(found->windowID);
        }
    }
    return result;
}

}
