#pragma once
#include <set>
#include <vector>

#include "Tarnwick/Glances/GlanceLayout.hpp"

namespace tarnwick {

// The sections of a page, in this declaration order.
enum class IslandPageSection { nowPlaying, actions, recents, widgets };

// One page of the library as far as the island's sizing reads it.
struct IslandPage {
    int id { 0 };
    std::vector<IslandPageSection> sections;
    bool widgetsStacked { false };
    GlanceLayout glanceLayout;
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

}
