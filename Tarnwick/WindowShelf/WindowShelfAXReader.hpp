#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/SerialQueue.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/WindowShelf/WindowShelfRecords.hpp"

namespace tarnwick {

// Whether this process may read other applications through accessibility (never prompts).
bool windowShelfIsProcessTrusted();
// The installed accessibility service; none before a bundle is installed.
platform::Accessibility* windowShelfAccessibility();

// A listed window: its live element and the item read from it.
struct WindowShelfCandidate {
    platform::AccessibilityElementRef element;
    WindowShelfItem item;
};

// Reads other applications' windows through accessibility. Every call blocks for up to 0.25 s per message
// and runs off the main thread.
struct WindowShelfAXWindowReader {
    static constexpr double messagingTimeout = 0.25;

    struct Metadata {
        Rect frame;
        std::string title;
        std::string document;
        bool isMinimized { false };
    };
    enum class ReadError { unavailable };
    // Nothing: not a shelf window; an error: the window answered too unreliably to list.
    struct MetadataRead {
        std::optional<Metadata> metadata;
        bool failed { false };
    };

    static std::optional<std::vector<platform::AccessibilityElementRef>> readElementArrayAttribute(
        platform::Accessibility& ax, const std::string& attribute, const platform::AccessibilityElementRef& element);
    static platform::AccessibilityElementRef readElementAttribute(platform::Accessibility& ax, const std::string& attribute,
                                                                  const platform::AccessibilityElementRef& element);
    static std::optional<bool> readBoolAttribute(platform::Accessibility& ax, const std::string& attribute,
                                                 const platform::AccessibilityElementRef& element);
    static MetadataRead readWindowMetadata(platform::Accessibility& ax, const platform::AccessibilityElementRef& element,
                                           const CancellationToken& token);
    // The windows in accessibility order and whether some were unreadable; nothing when the list cannot be
    // read or the read was cancelled.
    static std::optional<std::pair<std::vector<WindowShelfCandidate>, bool>> readApplicationWindows(
        platform::Accessibility& ax, const platform::RunningApplication& application, const std::string& bundleIdentifier,
        const CancellationToken& token);
};

}
