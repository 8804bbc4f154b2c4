#include "Tarnwick/WindowShelf/WindowShelfAXReader.hpp"

#include <cmath>

#include "Foundation/Text.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {

using platform::AccessibilityElementRef;
using platform::AccessibilityValue;
namespace AXError = platform::AccessibilityError;

bool isAbsentCode(const AccessibilityValue& v) {
    return v.isNothing() && v.error && (*v.error == AXError::noValue || *v.error == AXError::attributeUnsupported);
}

// One attribute by the reader's rule: a value of the expected kind, absent, or a failed read.
struct ReadAttribute {
    std::optional<AccessibilityValue> value;  // none: absent
    bool failed { false };
};

ReadAttribute readByRule(platform::Accessibility& ax, const AccessibilityElementRef& element, const std::string& attribute,
                         const CancellationToken& token) {
    if (token.isCancelled()) return { std::nullopt, true };
    AccessibilityValue v = ax.attributeValue(element, attribute);
    if (isAbsentCode(v)) return {};
    if (v.isNothing()) return { std::nullopt, true };
    return { std::move(v), false };
}

// A text attribute, trimmed; `failed` for a read that failed or answered another type.
ReadAttribute readTextByRule(platform::Accessibility& ax, const AccessibilityElementRef& element, const std::string& attribute,
                             const CancellationToken& token) {
    ReadAttribute r = readByRule(ax, element, attribute, token);
    if (r.value && !r.value->text()) return { std::nullopt, true };
    return r;
}

std::string trimmedText(const ReadAttribute& r) {
    return r.value && r.value->text() ? text::trimmingWhitespaceAndNewlines(*r.value->text()) : std::string {};
}

}

platform::Accessibility* windowShelfAccessibility() {
    return platform::Services::isInstalled() ? platform::Services::current().accessibility.get() : nullptr;
}

bool windowShelfIsProcessTrusted() {
    return platform::Services::isInstalled() && platform::Services::current().permissions
        && platform::Services::current().permissions->isProcessTrusted();
}

std::optional<std::vector<AccessibilityElementRef>> WindowShelfAXWindowReader::readElementArrayAttribute(
    platform::Accessibility& ax, const std::string& attribute, const AccessibilityElementRef& element) {
    ax.setMessagingTimeout(element, messagingTimeout);
    const AccessibilityValue v = ax.attributeValue(element, attribute);
    if (const auto* list = v.elements()) {
        for (const auto& e : *list) ax.setMessagingTimeout(e, messagingTimeout);
        return *list;
    }
    if (v.isNothing() && v.error == AXError::noValue) return std::vector<AccessibilityElementRef> {};
    return std::nullopt;
}

AccessibilityElementRef WindowShelfAXWindowReader::readElementAttribute(platform::Accessibility& ax, const std::string& attribute,
                                                                       const AccessibilityElementRef& element) {
    ax.setMessagingTimeout(element, messagingTimeout);
    const AccessibilityValue v = ax.attributeValue(element, attribute);
    auto found = v.element();
    if (found) ax.setMessagingTimeout(found, messagingTimeout);
    return found;
}

std::optional<bool> WindowShelfAXWindowReader::readBoolAttribute(platform::Accessibility& ax, const std::string& attribute,
                                                                 const AccessibilityElementRef& element) {
    ax.setMessagingTimeout(element, messagingTimeout);
    return ax.attributeValue(element, attribute).boolean();
}

WindowShelfAXWindowReader::MetadataRead WindowShelfAXWindowReader::readWindowMetadata(platform::Accessibility& ax,
                                                                                      const AccessibilityElementRef& element,
                                                                                      const CancellationToken& token) {
    const MetadataRead notListed {}, failed { std::nullopt, true };
    const ReadAttribute role = readTextByRule(ax, element, "AXRole", token);
    if (role.failed) return failed;
    if (trimmedText(role) != "AXWindow") return notListed;
    const ReadAttribute subrole = readTextByRule(ax, element, "AXSubrole", token);
    if (subrole.failed) return failed;
    const std::string sub = trimmedText(subrole);
    if (!sub.empty() && sub != "AXStandardWindow" && sub != "AXDialog" && sub != "AXSystemDialog") return notListed;
    const ReadAttribute position = readByRule(ax, element, "AXPosition", token);
    if (position.failed) return failed;
    const ReadAttribute size = readByRule(ax, element, "AXSize", token);
    if (size.failed) return failed;
    if (!position.value || !size.value) return notListed;
    const auto point = position.value->point();
    const auto extent = size.value->size();
    if (!point || !extent) return failed;
    if (!std::isfinite(point->x) || !std::isfinite(point->y) || !std::isfinite(extent->width) || !std::isfinite(extent->height)) return failed;
    if (extent->width < 120 || extent->height < 80) return notListed;
    const ReadAttribute title = readTextByRule(ax, element, "AXTitle", token);
    if (title.failed) return failed;
    const ReadAttribute document = readTextByRule(ax, element, "AXDocument", token);
    if (document.failed) return failed;
    const ReadAttribute minimized = readByRule(ax, element, "AXMinimized", token);
    if (minimized.failed || (minimized.value && !minimized.value->boolean())) return failed;
    Metadata m;
    m.frame = Rect { *point, *extent };
    m.title = trimmedText(title);
    m.document = trimmedText(document);
    m.isMinimized = minimized.value && *minimized.value->boolean();
    return { m, false };
}

std::optional<std::pair<std::vector<WindowShelfCandidate>, bool>> WindowShelfAXWindowReader::readApplicationWindows(
    platform::Accessibility& ax, const platform::RunningApplication& application, const std::string& bundleIdentifier,
    const CancellationToken& token) {
    const auto app = ax.applicationElement(application.processIdentifier());
    if (!app) return std::nullopt;
    ax.setMessagingTimeout(app, messagingTimeout);
    const auto list = readElementArrayAttribute(ax, "AXWindows", app);
    if (!list) return std::nullopt;
    std::vector<WindowShelfCandidate> result;
    if (list->empty()) return std::pair { result, false };
    const auto mainWindow = readElementAttribute(ax, "AXMainWindow", app);
    std::set<std::uint32_t> taken;
    bool partial = false;
    const std::int32_t pid = application.processIdentifier();
    const std::optional<Date> launch = application.launchDate();
    std::string name = application.localizedName();
    if (name.empty()) name = bundleIdentifier;
    for (std::size_t index = 0; index < list->size(); ++index) {
        if (token.isCancelled()) return std::nullopt;
        const auto& element = (*list)[index];
        ax.setMessagingTimeout(element, messagingTimeout);
        bool duplicate = false;
        for (const auto& c : result) duplicate = duplicate || ax.isEqual(c.element, element);
        if (duplicate) continue;
        const MetadataRead read = readWindowMetadata(ax, element, token);
        if (read.failed) {
            partial = true;
            continue;
        }
        if (!read.metadata) continue;
        if (token.isCancelled()) return std::nullopt;
        std::optional<std::uint32_t> number;
        if (const auto answer = ax.windowNumber(element)) {
            if (const auto n = answer->number(); n && *n > 0 && *n <= double(UINT32_MAX)) {
                const auto value = std::uint32_t(*n);
                if (taken.contains(value)) continue;
                taken.insert(value);
                number = value;
            }
        }
        const int ordinal = int(result.size());
        const Metadata& m = *read.metadata;
        const std::string title = windowShelfDisplayTitle(m.title, m.document, ordinal + 1);
        if (token.isCancelled()) return std::nullopt;
        WindowShelfItem item;
        item.id = windowShelfIdentity(bundleIdentifier, pid, launch, number, int(index), m.frame);
        item.bundleIdentifier = bundleIdentifier;
        item.applicationName = name;
        item.processIdentifier = pid;
        item.launchDate = launch;
        item.ordinal = ordinal;
        item.title = title;
        item.accessibilityTitle = m.title;
        if (!m.document.empty()) item.document = m.document;
        item.frame = m.frame;
        item.isMinimized = m.isMinimized;
        item.isMain = mainWindow && ax.isEqual(mainWindow, element);
        item.windowID = number;
        result.push_back({ element, std::move(item) });
    }
    return std::pair { std::move(result), partial };
}

}
