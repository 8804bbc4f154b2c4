#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Json.hpp"
#include "Foundation/JsonEnum.hpp"

namespace tarnwick {

// The widget kinds, in declaration order; the raw values are the case names.
enum class GlanceModule {
    clock, weather, today, nextMeeting, teams, vitals, nowPlaying, battery, timer, volume, brightness, shortcuts,
    clipboard, reminders, homeKit, tvRemote
};

template <> struct RawCases<GlanceModule> {
    static constexpr std::string_view typeName = "GlanceModule";
    static constexpr std::array values {
        std::pair { GlanceModule::clock, std::string_view("clock") },
        std::pair { GlanceModule::weather, std::string_view("weather") },
        std::pair { GlanceModule::today, std::string_view("today") },
        std::pair { GlanceModule::nextMeeting, std::string_view("nextMeeting") },
        std::pair { GlanceModule::teams, std::string_view("teams") },
        std::pair { GlanceModule::vitals, std::string_view("vitals") },
        std::pair { GlanceModule::nowPlaying, std::string_view("nowPlaying") },
        std::pair { GlanceModule::battery, std::string_view("battery") },
        std::pair { GlanceModule::timer, std::string_view("timer") },
        std::pair { GlanceModule::volume, std::string_view("volume") },
        std::pair { GlanceModule::brightness, std::string_view("brightness") },
        std::pair { GlanceModule::shortcuts, std::string_view("shortcuts") },
        std::pair { GlanceModule::clipboard, std::string_view("clipboard") },
        std::pair { GlanceModule::reminders, std::string_view("reminders") },
        std::pair { GlanceModule::homeKit, std::string_view("homeKit") },
        std::pair { GlanceModule::tvRemote, std::string_view("tvRemote") },
    };
};

// The display name and the symbol that stand for a module.
std::string_view moduleTitle(GlanceModule module);
std::string_view systemImage(GlanceModule module);
// Every module a user may add: all but nextMeeting, homeKit and tvRemote, in declaration order.
const std::vector<GlanceModule>& addableGlanceModules();

// The span code a module may hold: the two-row codes of the home controls stay, everything else is
// max(span, 1) capped at the module's width limit.
int clampedSpan(GlanceModule module, int span);
// Columns of any integer code: 22 gives 2, 12 gives 1, 8 gives 4, up to 1 gives 1, 2 gives 2, 3 and up 3.
int glanceSpanColumns(int span);
// 8, 12 and 22 are two rows tall.
bool isTwoRowGlanceSpan(int span);
// Columns times rows.
int glanceSpanCells(int span);

// One widget on a page. `span` is a span code: 1, 2, 3 columns of one row, or 8, 12, 22 for two-row widgets.
struct GlanceEntry {
    GlanceEntry(GlanceModule module = GlanceModule::clock, int span = 1, std::optional<int> preferredRow = {})
        : module(module), span(span), preferredRow(preferredRow) {}

    GlanceModule module { GlanceModule::clock };
    int span { 1 };
    // The 0-based grid row the widget prefers; only a two-row page honours it.
    std::optional<int> preferredRow;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("module", self.module);
        field("span", self.span);
        field("preferredRow", self.preferredRow);
    }
    bool operator==(const GlanceEntry&) const = default;
};

// One entry object on its own, so a caller can keep the readable entries of a layout that fails as a whole.
Result<GlanceEntry, DecodingError> decodeGlanceEntry(const JsonReader& r);

struct GlanceGridPosition {
    int column { 0 };
    int row { 0 };
    bool operator==(const GlanceGridPosition&) const = default;
};

// Widget pages, each placed on a grid of four columns and one or two rows.
struct GlanceLayout {
    using Page = std::vector<GlanceEntry>;
    std::vector<Page> pages;

    struct Location {
        int page { 0 };
        int index { 0 };
        bool operator==(const Location&) const = default;
    };

    // The layout of a document that names no pages: today, weather, timer; clipboard, vitals, shortcuts.
    static GlanceLayout earlierDefault();

    // 2 when the page holds a two-row home control (tested on the stored span), else 1.
    static int rowCount(const Page& page);
    // Where each entry lands, in entry order; nullopt when the page does not fit.
    static std::optional<std::vector<GlanceGridPosition>> placements(const Page& page);
    // Each module once, spans clamped, stray preferred rows cleared, overflow moved on, empty pages removed.
    static std::vector<Page> normalizedPages(std::vector<Page> pages);
    // The pages that hold at least one entry.
    static std::vector<Page> removingEmptyPages(std::vector<Page> pages);
    // Every home-control entry (homeKit, tvRemote) left out.
    static std::vector<Page> removingHomeModules(std::vector<Page> pages);
    static std::vector<GlanceEntry> allEntries(const std::vector<Page>& pages);
    // The first occurrence of a module, page after page.
    static std::optional<Location> location(GlanceModule module, const std::vector<Page>& pages);
    static std::optional<int> pageIndex(GlanceModule module, const std::vector<Page>& pages);
    // A flat list split into pages that fit.
    static std::vector<Page> paginated(const std::vector<GlanceEntry>& entries);
    // The cells of a stored span code followed by "×"; a code outside the table counts its columns.
    static std::string cellCountLabel(int span);
    // While a page does not fit, its last entry moves to the front of the next page (appended when needed)
    // without its preferred row. On `protectedPage` the protected module never moves; a page holding
    // nothing else is left as it is.
    static std::vector<Page> overflowing(std::vector<Page> pages, std::optional<GlanceModule> protectedModule = {},
                                         int protectedPage = -1);

    // Editing. Each takes pages and gives new pages; a module the pages do not hold leaves them unchanged.
    // Pulls entries forward from later pages into the room that opened from `start` on, and removes the
    // pages that empties; a page that was empty before stops the pull.
    static std::vector<Page> compacting(std::vector<Page> pages, int start);
    static std::vector<Page> removing(GlanceModule module, std::vector<Page> pages);
    static std::vector<Page> resizing(GlanceModule module, int span, std::vector<Page> pages);
    // Moves the module before `before` on page `toPage` (at its end when `before` is not there), appending
    // pages up to it. When either page then fails to fit, the cheapest exchange between the two pages that
    // makes both fit is taken, else the overflow pass moves widgets on.
    static std::vector<Page> moving(GlanceModule module, int toPage, std::optional<GlanceModule> before,
                                    std::vector<Page> pages);

    bool operator==(const GlanceLayout&) const = default;
};

// {"pages":[[{"module","span","preferredRow"?}]]}. Reading also takes the older flat "entries" and "slots"
// forms, and gives the earlier default for a document with none of the three.
void toJson(JsonWriter& w, const GlanceLayout& layout);
void fromJson(const JsonReader& r, GlanceLayout& layout);

}
