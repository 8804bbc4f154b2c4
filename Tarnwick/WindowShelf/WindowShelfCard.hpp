#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Bitmap.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/WindowShelf/WindowShelfRecords.hpp"
#include "Tarnwick/WindowShelf/WindowShelfThumbnail.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// A window's title as two lines: what it shows (a document, a page) and what it belongs to.
std::pair<std::string, std::string> windowShelfTitleParts(const WindowShelfItem& item, const std::string& applicationName);
// The parts either side of the rightmost " — ", " – " or " - ", trimmed; none unless both have text.
std::optional<std::pair<std::string, std::string>> windowShelfSplitTitle(const std::string& title);
bool windowShelfLooksLikeFileName(const std::string& text);
std::optional<std::string> windowShelfDocumentDisplayName(const std::optional<std::string>& document);

// One window of the shelf: its thumbnail (else its app's icon), name and subtitle, the "Current" and app
// badges, and a close button that shows under the pointer.
struct WindowShelfCard {
    WindowShelfItem window;
    int displayIndex { 1 };
    int totalCount { 1 };
    std::optional<Tile> tile;
    std::optional<platform::Bitmap> applicationIcon;
    std::optional<WindowShelfThumbnail> thumbnail;
    bool isCurrent { false };
    bool isActivating { false };
    bool isClosing { false };
    bool isInteractionDisabled { false };
    double cardWidth { 177 };  // unscaled
    ui::Binding<std::optional<std::string>> focus { ui::Binding<std::optional<std::string>>::constant(std::nullopt) };
    std::function<void()> onActivate;
    std::function<void()> onClose;
    ui::State<bool> isCardHovered { false };
    ui::State<bool> isCloseButtonHovered { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    std::string subtitleText() const;
    std::string accessibilityLabelText() const;
    std::string accessibilityValueText() const;
};

// The card's hit and hover area: its rectangle and the close button's square over its top-leading corner.
ui::Shape windowShelfCardHoverShape(double scale);

}
