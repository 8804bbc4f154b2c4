#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Uuid.hpp"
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

// The symbol of a page that has none of its own.
inline constexpr const char* islandPageFallbackSymbol = "square.grid.2x2";

// One page of the library. Ids 0, 1 and 2 are the built-in actions, apps ("Menu") and home pages.
struct IslandPage {
    std::int64_t id { 0 };
    std::string name;
    std::string symbol;
    std::vector<IslandPageSection> sections;
    GlanceLayout widgetLayout;
    bool widgetsStacked { false };

    // Trimmed name (at most 48 characters, "Untitled Page" when empty) and symbol ("square.grid.2x2" when
    // empty), the sections cleaned, the widget layout normalised.
    IslandPage normalized() const;
    // Each section once, the first occurrence deciding its place; with both present, actions and recents
    // sit together, actions first, where the first of them came.
    static std::vector<IslandPageSection> cleanedSections(const std::vector<IslandPageSection>& sections);
    // The page with `section` moved before `target`'s group (to the end without one) among the `shown`
    // sections; hidden sections keep their places, and actions with recents move as one.
    IslandPage moveSection(IslandPageSection section, std::optional<IslandPageSection> target,
                           const std::vector<IslandPageSection>& shown) const;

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
    std::int64_t defaultPageID { 2 };
    std::int64_t nextPageID { 3 };
    std::set<std::int64_t> deletedBuiltInPageIDs;
    bool hasExplicitPageSections { true };

    // No pages, default page 2, next id 3.
    static IslandPageLibrary empty() { return {}; }

    const IslandPage* page(std::int64_t id) const {
        for (const auto& p : pages)
            if (p.id == id) return &p;
        return nullptr;
    }

    // Drops pages with a negative, largest-integer, deleted built-in or repeated id and normalises the rest;
    // adds `defaultPage` when none is left; makes the default and next ids valid.
    static IslandPageLibrary sanitized(IslandPageLibrary library, const IslandPage& defaultPage);
    // Without explicit sections, the built-in pages take the templates' sections; then they are explicit.
    static IslandPageLibrary adoptExplicitSections(IslandPageLibrary library, const std::vector<IslandPage>& builtIns);

    // The new page, or none (no sections, or no id left to give).
    std::optional<IslandPage> addPage(const std::string& name, const std::string& symbol,
                                      const std::vector<IslandPageSection>& sections);
    void setSections(const std::vector<IslandPageSection>& sections, std::int64_t pageID);
    // Only a permutation of the current ids reorders.
    void reorder(const std::vector<std::int64_t>& ids);
    bool canDelete(std::int64_t pageID) const;
    void deletePage(std::int64_t id);

    bool operator==(const IslandPageLibrary&) const = default;

private:
    // Keeps the default page when it exists, else page 2, else the first page.
    void repairDefaultPage();
};

// All five keys, an empty "deletedBuiltInPageIDs" included. Reading takes a missing deleted list as empty
// and a missing flag as not explicit.
void toJson(JsonWriter& w, const IslandPageLibrary& library);
void fromJson(const JsonReader& r, IslandPageLibrary& library);

// The owners of open widget-editing sessions, by page id; a page with no owner has no entry.
struct IslandPageEditingSessions {
    std::map<std::int64_t, std::set<Uuid>> ownersByPage;

    void update(std::int64_t page, const Uuid& owner, bool isEditing);
    void removeAll(std::int64_t page) { ownersByPage.erase(page); }
    bool isEditing(std::int64_t page) const { return ownersByPage.contains(page); }
    bool operator==(const IslandPageEditingSessions&) const = default;
};

}
