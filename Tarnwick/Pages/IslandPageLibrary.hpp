#pragma once
#include <set>
#include <string>
#include <vector>

#include "Tarnwick/Glances/GlanceLayout.hpp"

namespace tarnwick {

// The sections of a page, in this declaration order.
enum class IslandPageSection { nowPlaying, actions, recents, widgets };

template <> struct RawCases<IslandPageSection> {
    static constexpr std::string_view typeName = "IslandPageSection";
    static constexpr std::array values {
        std::pair { IslandPageSection::nowPlaying, std::string_view("nowPlaying") },
        std::pair { IslandPageSection::actions, std::string_view("actions") },
        std::pair { IslandPageSection::recents, std::string_view("recents") },
        std::pair { IslandPageSection::widgets, std::string_view("widgets") },
    };
};

// One page of the library. Ids 0, 1 and 2 are the built-in actions, apps ("Menu") and home pages.
struct IslandPage {
    int id { 0 };
    std::string name;
    std::string symbol;
    std::vector<IslandPageSection> sections;
    GlanceLayout widgetLayout;
    bool widgetsStacked { false };

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("id", self.id);
        field("name", self.name);
        field("symbol", self.symbol);
        field("sections", self.sections);
        field("widgetLayout", self.widgetLayout);
        field("widgetsStacked", self.widgetsStacked);
    }
    bool operator==(const IslandPage&) const = default;
};

struct IslandPageLibrary {
    std::vector<IslandPage> pages;
    int defaultPageID { 0 };
    int nextPageID { 0 };
    std::set<int> deletedBuiltInPageIDs;
    bool hasExplicitPageSections { false };

    const IslandPage* page(int id) const {
        for (const auto& p : pages)
            if (p.id == id) return &p;
        return nullptr;
    }
    bool operator==(const IslandPageLibrary&) const = default;
};

// All five keys, an empty "deletedBuiltInPageIDs" included.
void toJson(JsonWriter& w, const IslandPageLibrary& library);

}
