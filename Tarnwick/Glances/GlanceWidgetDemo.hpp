#pragma once
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/JsonEnum.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// One fixed, lifeless sample of a widget kind at a span, as the setup flow, the feature introductions and a
// practice grid show it.
struct GlanceWidgetDemoEntry {
    enum class Face { standard, calendarMonth, runningTimer };

    GlanceModule module { GlanceModule::clock };
    int span { 1 };
    Face face { Face::standard };

    bool operator==(const GlanceWidgetDemoEntry&) const = default;

    // Every sample the showcase may draw, built once.
    static const std::vector<GlanceWidgetDemoEntry>& catalog();
    // The two rows of the showcase, built once; entries repeat within a row.
    static const std::vector<std::vector<GlanceWidgetDemoEntry>>& showcaseRows();
    // The modules interleaved narrow and wide; every module must have a span-1 entry in the catalog.
    static std::vector<GlanceWidgetDemoEntry> showcaseRow(const std::vector<GlanceModule>& modules);
    // The hash of module, span and face, fed in that order.
    std::size_t hash() const;
};

template <> struct RawCases<GlanceWidgetDemoEntry::Face> {
    static constexpr std::string_view typeName = "GlanceWidgetDemoEntry.Face";
    static constexpr std::array values {
        std::pair { GlanceWidgetDemoEntry::Face::standard, std::string_view("standard") },
        std::pair { GlanceWidgetDemoEntry::Face::calendarMonth, std::string_view("calendarMonth") },
        std::pair { GlanceWidgetDemoEntry::Face::runningTimer, std::string_view("runningTimer") },
    };
};

// A sample's tile in unscaled points: 150-point cells with 12-point gaps, by the span code alone.
Size glanceTileSize(int span);

// The sample of a module at a span: its fixed content, no clicks, hidden from accessibility. Draws no tile
// background; the caller frames it at its tile size and puts it on a surface.
struct GlanceWidgetDemoView {
    GlanceModule module { GlanceModule::clock };
    int span { 1 };
    GlanceWidgetDemoEntry::Face face { GlanceWidgetDemoEntry::Face::standard };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}

template <> struct std::hash<tarnwick::GlanceWidgetDemoEntry> {
    std::size_t operator()(const tarnwick::GlanceWidgetDemoEntry& e) const { return e.hash(); }
};
