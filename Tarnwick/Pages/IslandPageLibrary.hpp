#pragma once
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

// One page of the library. Ids 0, 1 and 2 are the built-in actions, apps ("Menu") and home pages.
struct IslandPage {
    int id { 0 };
    std::string name;
    std::string symbol;
    std::vector<IslandPageSection> sections;
    GlanceLayout widgetLayout;
    bool widgetsStacked { false };

    // Trimmed name (at most 48 characters, "Untitled Page" when empty) and symbol ("square.grid.2x2" when
    // empty), each section once, the widget layout normalised.
    IslandPage normalized() const;
    static std::vector<IslandPageSection> cleanedSections(const std::vector<IslandPageSection>& sections);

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
    int defaultPageID { 2 };
    int nextPageID { 3 };
    std::set<int> deletedBuiltInPageIDs;
    bool hasExplicitPageSections { true };

    // No pages, default page 2, next id 3.
    static IslandPageLibrary empty() { return {}; }

    const IslandPage* page(int id) const {
        for (const auto& p : pages)
            if (p.id == id) return &p;
        return nullptr;
    }

    // Drops pages with a negative, deleted built-in or repeated id and normalises the rest; adds
    // `defaultPage` when none is left; makes the default and next ids valid.
    static IslandPageLibrary sanitized(IslandPageLibrary library, const IslandPage& defaultPage);
    // Without explicit sections, the built-in pages take the templates' sections; then they are explicit.
    static IslandPageLibrary adoptExplicitSections(IslandPageLibrary library, const std::vector<IslandPage>& builtIns);

    std::optional<IslandPage> addPage(const std::string& name, const std::string& symbol,
                                      const std::vector<IslandPageSection>& sections);
    void setSections(const std::vector<IslandPageSection>& sections, int pageID);
    void reorder(const std::vector<int>& ids);
    bool canDelete(int pageID) const;
    void deletePage(int id);

    bool operator==(const IslandPageLibrary&) const = default;
};

// All five keys, an empty "deletedBuiltInPageIDs" included. Reading takes a missing deleted list as empty
// and a missing flag as not explicit.
void toJson(JsonWriter& w, const IslandPageLibrary& library);
void fromJson(const JsonReader& r, IslandPageLibrary& library);

// The owners of open widget-editing sessions, by page id.
struct IslandPageEditingSessions {
    std::map<int, std::set<Uuid>> owners;

    void update(int page, const Uuid& owner, bool isEditing);
    void remove(int page) { owners.erase(page); }
    bool isEditing(int page) const {
        const auto it = owners.find(page);
        return it != owners.end() && !it->second.empty();
    }
    bool operator==(const IslandPageEditingSessions&) const = default;
};

}
