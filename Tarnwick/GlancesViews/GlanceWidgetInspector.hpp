#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;
class ShortcutIconStore;

// The editing bar under the ledger while a page's widgets are edited: the selected widget, its sizes, its
// options and Remove, or a hint when nothing on the page is selected. It keeps no state of its own.
struct GlanceWidgetInspector {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::int64_t page { 2 };
    ShortcutIconStore* shortcutStore { nullptr };  // none: the shared store

    bool isShownPage() const;
    std::optional<GlanceEntry> selectedEntry() const;
    // The selection and the carousel page that shows it.
    void selectModule(GlanceModule module) const;
    void resize(GlanceModule module, int span) const;
    void remove(GlanceModule module) const;
    // The entry after the module's first one, else the one before it; none for the only one or a stranger.
    static std::optional<GlanceModule> nextSelection(GlanceModule module, const std::vector<GlanceLayout::Page>& pages);
    static std::vector<int> spanOptions(GlanceModule module);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The parts of the row.
    ui::View hint(double factor) const;
    ui::View widgetLabel(GlanceModule module, double factor) const;
    ui::View sizeButton(const GlanceEntry& entry, int span, double factor, double displayScale) const;
    std::optional<ui::View> optionChips(const GlanceEntry& entry, double factor) const;
    ui::View removeButton(GlanceModule module, double factor) const;
};

// A span's width in words: "1 column wide", "3 columns wide".
std::string spanSizeLabel(int span);

}
