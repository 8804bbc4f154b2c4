#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Date.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Clipboard/Clip.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class ClipboardHistoryService;

// The clipboard history: nothing copied yet; span 1 a list of every clip; wider, the newest clip's card
// beside a strip of the earlier ones. Copy again, remove and clear act on the history.
struct ClipboardWidget {
    std::shared_ptr<ClipboardHistoryService> clipboard;
    int span { 1 };
    Date now;
    ui::State<std::optional<Uuid>> hoveredID { std::nullopt };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // Equal while the span, the service and every clip's age label stay: a clock tick redraws only when a
    // label changes. The list itself reaches the widget through its observation of the service.
    bool operator==(const ClipboardWidget& other) const;

    struct WideMetrics {
        double card { 0 }, available { 0 }, tileWidth { 0 }, tileHeight { 0 };
        int tiles { 3 };
    };
    // The wide form's lengths for a tile `width` × `height` unscaled points.
    static WideMetrics wideMetrics(double width, double height, int span);

    static std::string sourceLabel(const Clip& clip);
    std::string ageLabel(const Clip& clip) const;
    static std::string kindSymbol(const Clip& clip);
    static ui::Truncation previewTruncation(const Clip& clip);

    // The actions. The hovered tile is reached through a binding: a copy of the state taken into a control's
    // closure would be bound again to that control's own place.
    using HoveredBinding = ui::Binding<std::optional<Uuid>>;
    static void copyAgain(ClipboardHistoryService& service, const HoveredBinding& hovered, const Clip& clip, bool reduceMotion);
    static std::optional<ui::Animation> copyAgainAnimation(const ClipboardHistoryService& service, const Clip& clip, bool reduceMotion);
    static void setHovered(const HoveredBinding& hovered, bool hovering, const Clip& clip);
    std::vector<ui::MenuEntry> clipMenuItems(const Clip& clip, bool reduceMotion) const;
    ui::View kindGlyph(const Clip& clip, ui::Color tint, double size, const ui::Environment& env) const;
    ui::View rowBadge(const Clip& clip, bool isNewest, const ui::Environment& env) const;
    ui::View clipPreview(const Clip& clip, int lineLimit, int captionLineLimit, double fontSize, double thumbnailHeight,
                         const ui::Environment& env) const;
    ui::View clipRow(const Clip& clip, bool isNewest, const ui::Environment& env) const;
    ui::View historyTile(const Clip& clip, const ui::Environment& env) const;
    ui::View latestClipCard(const Clip& clip, const ui::Environment& env) const;
    // The empty, compact or wide form for the list as it is now.
    ui::View form(const ui::Environment& env) const;
};

}
