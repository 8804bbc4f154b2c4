/*
 * Tests the stored page data without a view or model: single pages, the library that holds them,
 * its JSON form, the editing sessions and the resume time. Pages are cleaned on their own first,
 * and the library builds on that when it is repaired, extended or given new sections. Most library
 * cases feed in a request that must be refused or a broken state that must be repaired, then
 * compare what is left. The resume time comes from the user defaults, so the order of writes in
 * its test matters.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/PagesCore/PageResumeDuration.hpp"

namespace tarnwick {
namespace {

using Section = IslandPageSection;
// Short names keep the section lists in the tables below readable as rows.
constexpr auto N = Section::nowPlaying, A = Section::actions, R = Section::recents, W = Section::widgets;

// Widgets is the default section because a page needs at least one. The last two values are an
// empty widget layout and stacking switched off.
IslandPage page(std::int64_t id, std::string name = "P", std::vector<Section> sections = { W }) {
    return IslandPage { id, std::move(name), "star", std::move(sections), {}, false };
}

// The ids in page order, so one comparison covers both which pages remain and how they are sorted.
std::vector<std::int64_t> ids(const IslandPageLibrary& library) {
    std::vector<std::int64_t> out;
    for (const auto& p : library.pages) out.push_back(p.id);
    return out;
}

// Repeats are dropped after their first place. If actions and recents are both there, they stand
// together, actions first, at the place of whichever came earlier: R, W, A, R becomes A, R, W.
// Recents without actions stays where it is.
TEST(IslandPage, CleaningKeepsActionsAndRecentsTogether) {
    const struct {
        std::vector<Section> in, out;
    } cases[] = {
        { { R, W, A, R }, { A, R, W } },
        { { W, R }, { W, R } },
        { { W, W, N }, { W, N } },
        { { N, A, W, R }, { N, A, R, W } },
        { { A, A }, { A } },
        { {}, {} },
    };
    for (const auto& c : cases) EXPECT_EQ(IslandPage::cleanedSections(c.in), c.out);
}

TEST(IslandPage, NormalisingTrimsAndCutsByCharacter) {
    const auto normalized = [](std::string name, std::string symbol) { return IslandPage { 3, name, symbol, {}, {}, true }.normalized(); };
    // A name of nothing but blanks counts as empty and gets the placeholder. An empty symbol gets
    // a default in the same way.
    EXPECT_EQ(normalized("   ", "").name, "Untitled Page");
    EXPECT_EQ(normalized("x", "  star \n").symbol, "star");
    EXPECT_EQ(normalized("x", "").symbol, "square.grid.2x2");
    EXPECT_EQ(normalized(std::string(60, 'a'), "s").name, std::string(48, 'a'));
    // Flags are one character each: 48 of them, not 48 bytes.
    std::string flags;
    // One flag is two code points and eight bytes in UTF-8, so a cut by bytes or code points would
    // leave far fewer than 48, or half a flag.
    for (int i = 0; i < 50; ++i) flags += "\U0001F1E9\U0001F1EA";
    EXPECT_EQ(text::graphemeCount((IslandPage { 3, flags, "s", {}, {}, true }.normalized().name)), 48u);
    // Normalising touches the text and the section order only: the id and the stacking flag come
    // through unchanged.
    const IslandPage kept = (IslandPage { 9, " a ", "s", { R, A }, {}, true }).normalized();
    EXPECT_EQ(kept.id, 9);
    EXPECT_TRUE(kept.widgetsStacked);
    EXPECT_EQ(kept.sections, (std::vector { A, R }));
}

TEST(IslandPage, MovingASectionMovesItsGroupAmongTheShownOnes) {
    // Constant and shared by all the cases: a move returns a changed page and leaves this one
    // alone.
    const IslandPage all = page(2, "Home", { N, A, R, W });
    const struct {
        Section moving;
        // The moved group lands in front of the target's group. No target means the end.
        std::optional<Section> target;
        // The sections on screen. Hidden ones take no part in a move and keep their index: with N
        // hidden, moving W onto A rearranges only A, R, W, and N stays first.
        std::vector<Section> shown, expected;
    } cases[] = {
        { W, N, { N, A, R, W }, { W, N, A, R } },
        { R, std::nullopt, { N, A, R, W }, { N, W, A, R } },
        { N, A, { N, A, R, W }, { N, A, R, W } },
        { A, R, { N, A, R, W }, { N, A, R, W } },
        { W, A, { A, R, W }, { N, W, A, R } },          // the hidden section keeps its first place
        { W, A, { A, W }, { N, W, A, R } },             // showing actions shows its partner
        { N, W, { A, R, W }, { N, A, R, W } },          // a hidden section does not move
        { W, N, { A, R, W }, { N, A, R, W } },          // nor is it a target
        { W, W, { N, A, R, W }, { N, A, R, W } },
        { A, W, { N, A, R, W }, { N, A, R, W } },       // onto the group right after it
    };
    for (const auto& c : cases) EXPECT_EQ(all.moveSection(c.moving, c.target, c.shown).sections, c.expected);
    // Unpaired, recents moves on its own.
    EXPECT_EQ(page(3, "P", { N, R, W }).moveSection(R, N, { N, R, W }).sections, (std::vector { R, N, W }));
}

TEST(IslandPageLibrary, SanitisingRepairsIdsAndTheDefault) {
    IslandPageLibrary library;
    // Only 5 and 4 survive: the second 5 is a repeat, -1 is no valid id, 1 is listed as deleted,
    // and the largest id would leave no number for the next page.
    library.pages = { page(5, "A"), page(5, "B"), page(-1), page(1), page(4), page(std::numeric_limits<std::int64_t>::max()) };
    library.deletedBuiltInPageIDs = { 1, 7 };
    library.nextPageID = 2;
    library.defaultPageID = 9;
    library.hasExplicitPageSections = false;
    const auto repaired = IslandPageLibrary::sanitized(library, page(2, "Home"));
    EXPECT_EQ(ids(repaired), (std::vector<std::int64_t> { 5, 4 }));
    EXPECT_EQ(repaired.pages[0].name, "A");
    EXPECT_EQ(repaired.deletedBuiltInPageIDs, std::set<std::int64_t> { 1 });
    // The stored 2 is too low and is raised to one above the highest id kept, 5 + 1.
    EXPECT_EQ(repaired.nextPageID, 6);
    // Page 9 does not exist and neither does page 2, so the first page becomes the default.
    EXPECT_EQ(repaired.defaultPageID, 5);
    EXPECT_FALSE(repaired.hasExplicitPageSections);

    IslandPageLibrary deletedOnly;
    deletedOnly.pages = { page(0) };
    deletedOnly.deletedBuiltInPageIDs = { 0, 2 };
    // The only page is listed as deleted, which leaves none, so the fallback page is used. It is
    // normalised like the others, and its id leaves the deleted set, since a page cannot be both
    // present and deleted.
    const auto fallback = IslandPageLibrary::sanitized(deletedOnly, page(2, "  Home "));
    EXPECT_EQ(ids(fallback), std::vector<std::int64_t> { 2 });
    EXPECT_EQ(fallback.pages[0].name, "Home");
    EXPECT_EQ(fallback.deletedBuiltInPageIDs, std::set<std::int64_t> { 0 });
    EXPECT_EQ(fallback.defaultPageID, 2);
    EXPECT_EQ(fallback.nextPageID, 3);
}

TEST(IslandPageLibrary, AddingRefusesWhatItCannotNumber) {
    IslandPageLibrary library;
    // A page without sections is refused, and the refusal must not use up a number.
    EXPECT_FALSE(library.addPage("A", "s", {}));
    EXPECT_EQ(library.nextPageID, 3);
    const auto first = library.addPage("A", "s", { W });
    const auto second = library.addPage("B", "s", { A, W, R });
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id, 3);
    EXPECT_EQ(second->id, 4);
    // Added pages start stacked with an empty widget layout, and their sections are cleaned on the
    // way in.
    EXPECT_TRUE(second->widgetsStacked);
    EXPECT_TRUE(second->widgetLayout.pages.empty());
    EXPECT_EQ(second->sections, (std::vector { A, R, W }));
    EXPECT_EQ(library.pages.back(), *second);

    // Three numbers that cannot be given: 2 lies below the first number for added pages, the
    // largest integer has no successor, and 4 is already in use.
    for (std::int64_t next : { std::int64_t(2), std::numeric_limits<std::int64_t>::max(), std::int64_t(4) }) {
        IslandPageLibrary refusing = library;
        refusing.nextPageID = next;  // 4 is taken
        EXPECT_FALSE(refusing.addPage("C", "s", { W })) << next;
        // Comparing the whole library shows that a refused page leaves no trace, not even a
        // changed counter.
        EXPECT_EQ(refusing, (IslandPageLibrary { library.pages, library.defaultPageID, next, {}, true }));
    }
}

TEST(IslandPageLibrary, DeletingKeepsOnePageAndRemembersBuiltIns) {
    IslandPageLibrary single;
    single.pages = { page(2) };
    // Deleting the only page is ignored rather than reported, so callers ask canDelete first if
    // they need to know.
    single.deletePage(2);
    EXPECT_EQ(single.pages.size(), 1u);
    EXPECT_FALSE(single.canDelete(2));

    IslandPageLibrary library;
    library.pages = { page(1), page(7), page(2), page(8) };
    library.defaultPageID = 7;
    EXPECT_TRUE(library.canDelete(7));
    EXPECT_FALSE(library.canDelete(9));
    // The default page itself goes, so a new default is chosen: page 2 if it is there, otherwise
    // the first page left.
    library.deletePage(7);
    EXPECT_EQ(library.defaultPageID, 2) << "page 2 when it exists";
    EXPECT_TRUE(library.deletedBuiltInPageIDs.empty()) << "user pages are not remembered";
    library.deletePage(1);
    // Deleted built-in ids are remembered, and repairing a library drops pages with those ids.
    EXPECT_EQ(library.deletedBuiltInPageIDs, std::set<std::int64_t> { 1 });
    library.deletePage(2);
    EXPECT_EQ(library.defaultPageID, 8) << "else the first page";
    EXPECT_EQ(library.deletedBuiltInPageIDs, (std::set<std::int64_t> { 1, 2 }));
}

TEST(IslandPageLibrary, ReorderingTakesOnlyAPermutation) {
    IslandPageLibrary library;
    library.pages = { page(2), page(3), page(4) };
    // One id missing, one too many, one unknown and one repeated. The last two have the right
    // length, so comparing lengths alone would let them through.
    for (const std::vector<std::int64_t>& wrong : { std::vector<std::int64_t> { 4, 3 }, { 4, 3, 2, 5 }, { 4, 3, 5 }, { 4, 4, 3 } }) {
        library.reorder(wrong);
        EXPECT_EQ(ids(library), (std::vector<std::int64_t> { 2, 3, 4 }));
    }
    library.reorder({ 4, 2, 3 });
    EXPECT_EQ(ids(library), (std::vector<std::int64_t> { 4, 2, 3 }));
}

TEST(IslandPageLibrary, SettingSectionsCleansAndIgnoresAnEmptyList) {
    IslandPageLibrary library;
    library.pages = { page(3, "P", { W }) };
    // An empty list is ignored, so a page cannot lose its last section this way. An unknown page
    // id, as in the last call, changes nothing either.
    library.setSections({}, 3);
    EXPECT_EQ(library.pages[0].sections, std::vector { W });
    library.setSections({ R, N, A }, 3);
    EXPECT_EQ(library.pages[0].sections, (std::vector { A, R, N }));
    library.setSections({ N }, 9);
    EXPECT_EQ(library.pages[0].sections, (std::vector { A, R, N }));
}

TEST(IslandPageLibrary, TheJsonFormWritesAllKeysAndFailsWhole) {
    IslandPageLibrary library;
    // The one is widened before the shift, because shifting a 32-bit int by 40 is undefined.
    library.pages = { page(std::int64_t(1) << 40, "Far") };
    library.nextPageID = (std::int64_t(1) << 40) + 1;
    const auto json = encodeJson(library);
    ASSERT_TRUE(json);
    // An empty set is still written out as a key.
    EXPECT_NE(json->find("\"deletedBuiltInPageIDs\":[]"), std::string::npos);
    EXPECT_EQ(decodeJson<IslandPageLibrary>(*json).value(), library) << "ids beyond 32 bits";

    const std::string pageJson = R"({"id":3,"name":"A","symbol":"s","sections":["widgets"],"widgetLayout":{"pages":[]},"widgetsStacked":true})";
    // The two keys that may be absent are left out. The section flag then reads as false, although
    // a library made in code starts with true.
    const auto older = decodeJson<IslandPageLibrary>(R"({"pages":[)" + pageJson + R"(],"defaultPageID":3,"nextPageID":4})");
    ASSERT_TRUE(older);
    EXPECT_TRUE(older.value().deletedBuiltInPageIDs.empty());
    EXPECT_FALSE(older.value().hasExplicitPageSections);

    std::string noStacked = pageJson;
    // 22 is the length of the removed text, comma included, so what remains is valid JSON that
    // merely lacks a required key.
    noStacked.erase(noStacked.find(",\"widgetsStacked\":true"), 22);
    std::string media = pageJson;
    // The search includes the closing quote and bracket, so it finds the section's name and not
    // the keys that begin with the same letters.
    media.replace(media.find("widgets\"]"), 7, "media");
    // One bad page makes the whole library fail to decode. It is not skipped, which would lose a
    // page silently.
    for (const auto& bad : { noStacked, media })
        EXPECT_FALSE(decodeJson<IslandPageLibrary>(R"({"pages":[)" + bad + R"(],"defaultPageID":3,"nextPageID":4})")) << bad;
}

TEST(IslandPageEditingSessions, APageWithoutOwnersHasNoEntry) {
    IslandPageEditingSessions sessions;
    const Uuid one = Uuid::random(), two = Uuid::random();
    sessions.update(4, one, true);
    sessions.update(4, two, true);
    // Ending a session for an owner who never began one leaves the other two in place.
    sessions.update(4, Uuid::random(), false);
    EXPECT_EQ(sessions.ownersByPage.at(4).size(), 2u);
    sessions.update(4, one, false);
    EXPECT_TRUE(sessions.isEditing(4));
    sessions.update(4, two, false);
    // The entry goes with its last owner, so an entry in the map means that somebody is editing.
    // Ending a session on an untouched page creates none either.
    EXPECT_FALSE(sessions.ownersByPage.contains(4));
    sessions.update(5, one, false);
    EXPECT_TRUE(sessions.ownersByPage.empty());
    sessions.update(6, one, true);
    // Clears the page whoever its owners are, without naming them.
    sessions.removeAll(6);
    EXPECT_FALSE(sessions.isEditing(6));
}

TEST(PageResumeDuration, ReadsTheOlderSwitchOnlyWithoutANewValue) {
    auto& d = UserDefaults::standard();
    // Needs both keys to be unset: 30 seconds is the answer when nothing is stored.
    EXPECT_EQ(readPageResumeDuration(d), 30);
    const std::pair<PlistValue, double> older[] = { { true, 0 }, { false, 120 }, { "yes", 30 } };
    // Runs before the new key is written, since the older switch is consulted only while that key
    // has no value. On means 0 seconds, off means the maximum of 120, and a value of the wrong
    // type counts as unset.
    for (const auto& [value, expected] : older) {
        d.set("tarnwick.returnsToDefaultPageOnReopen.v1", value);
        EXPECT_EQ(readPageResumeDuration(d), expected);
    }
    d.set("tarnwick.pageResumeDuration.v1", true);
    EXPECT_EQ(readPageResumeDuration(d), 30) << "a Boolean under the new key wins over the older one";
    d.set("tarnwick.pageResumeDuration.v1", 300);
    // Numbers are held between 0 and 120: 300 reads as 120 and -5 as 0.
    EXPECT_EQ(readPageResumeDuration(d), 120);
    d.set("tarnwick.pageResumeDuration.v1", -5);
    EXPECT_EQ(readPageResumeDuration(d), 0);
    EXPECT_TRUE(d.object("tarnwick.returnsToDefaultPageOnReopen.v1")) << "only read";
}

TEST(PageResumeDuration, LabelsSecondsOrWholeMinutes) {
    // The label rounds and limits the value first: 59.6 becomes 60 and reads as one minute, 500
    // becomes 120. Minutes are used only for whole ones above zero, so 75 stays in seconds.
    // Infinity and NaN are not limited but replaced by 30.
    const std::pair<double, const char*> cases[] = {
        { 0, "0 s" },    { 60, "1 min" }, { 75, "75 s" },   { 120, "2 min" },
        { 500, "2 min" }, { 59.6, "1 min" }, { INFINITY, "30 s" }, { -4, "0 s" }, { 30, "30 s" }, { std::nan(""), "30 s" },
    };
    for (const auto& [seconds, label] : cases) EXPECT_EQ(pageResumeDurationLabel(seconds), label) << seconds;
}

}
}
