/*
 * Exercises the launchpad model against real entry files in a temporary home, with a fake entry
 * source, a defaults suite and a run loop that the tests step by hand. A typical test installs
 * files, reloads or sets the entries, edits them through the model, then compares short text tiles
 * and the stored layout bytes. Background discovery passes through a shared queue and then the run
 * loop, so a test must drain the first and run the second before its results show. Ids are looked
 * up afresh from the current entries, since merging and deleting change which tiles exist. The
 * remaining tests cover the layout encoding, the display name cache and the drag state's reset.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/ApplicationEntries.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/LaunchpadDiscovery.hpp"
#include "Tarnwick/Apps/LaunchpadDragState.hpp"
#include "Tarnwick/Apps/LaunchpadModel.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Entry files read by a few lines of their text; cheap enough for the main thread unless told otherwise.
struct LaunchpadFakeEntries : platform::ApplicationEntries {
    std::vector<fs::path> dirs;
    // With true, the model's first reload can scan within the call; the test that sets false gets
    // a background run instead.
    bool onMain { true };
    std::vector<fs::path> folders() const override { return dirs; }
    std::string entryExtension() const override { return ".desktop"; }
    std::string entryId(const fs::path& relative) const override {
        // Slashes of the relative path become dashes and the last 8 characters, the length of
        // ".desktop", are cut: "sub/beta.desktop" gives "sub-beta". The path must therefore carry
        // that extension.
        std::string id = relative.string();
        std::replace(id.begin(), id.end(), '/', '-');
        return id.substr(0, id.size() - 8);
    }
    // An empty optional means the entry counts as not installed, while NoDisplay still yields
    // facts with a flag. Lines must match exactly, without trimming, and a file that can't be
    // opened gives default facts rather than an empty optional.
    std::optional<platform::ApplicationEntryFacts> read(const fs::path& file) const override {
        std::ifstream in(file);
        std::string line;
        platform::ApplicationEntryFacts facts;
        while (std::getline(in, line)) {
            if (line == "Hidden=true") return std::nullopt;
            if (line == "NoDisplay=true") facts.noDisplay = true;
            // rfind with position 0 is a prefix test, and 5 is the length of "Name=". A later Name
            // line replaces an earlier one.
            if (line.rfind("Name=", 0) == 0) facts.name = line.substr(5);
        }
        return facts;
    }
    bool readsOnMainThread() const override { return onMain; }
};

// Member order matters: the loop exists before the sim bound to it, and the home before the path
// derived from it. Destruction runs backwards, so the model goes before the defaults it was given
// as a raw pointer.
struct Launchpad : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<UserDefaults> defaults = UserDefaults::suite("test.launchpad");
    std::shared_ptr<LaunchpadFakeEntries> source = std::make_shared<LaunchpadFakeEntries>();
    fs::path apps = home.path() / "apps";
    // Held by pointer so that a test can destroy the model midway, while its defaults and entry
    // source live on.
    std::unique_ptr<LaunchpadModel> model;

    void SetUp() override {
        fs::create_directories(apps);
        source->dirs = { apps };
        model = std::make_unique<LaunchpadModel>(defaults.get(), source);
    }
    // The file argument may hold a subfolder, as in "sub/beta", whose directories are made here.
    // Installing the same name again rewrites the same path. The temporary stream closes at the
    // end of its statement, so the text is on disk before the caller reloads.
    LaunchpadApp install(const std::string& file, const std::string& name = "") {
        const fs::path path = apps / (file + ".desktop");
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << (name.empty() ? file : name) << "\n";
        return LaunchpadApp { path };
    }
    // An empty optional means that no layout data is stored, which differs from a saved empty
    // layout, "[]".
    std::optional<std::string> storedLayout() const {
        auto data = defaults->data(LaunchpadLayoutStore::layoutKey);
        if (!data) return std::nullopt;
        return std::string(data->begin(), data->end());
    }
    // The order matters: draining lets the background work end, and only then can the loop deliver
    // what that work posted. A failed ASSERT leaves this helper but not the test that called it.
    void finishDiscovery() {
        ASSERT_TRUE(LaunchpadDiscovery::queue().drain());
        loop.runUntilIdle();
    }
    // The tiles as short text: "Editor", "[Untitled: B A]".
    std::vector<std::string> tiles() const {
        std::vector<std::string> out;
        for (const auto& e : model->entries()) {
            if (const auto* app = e.app()) {
                out.push_back(app->url.stem().string());
                continue;
            }
            std::string text = "[" + e.folder()->name + ":";
            for (const auto& a : e.folder()->apps) text += " " + a.url.stem().string();
            out.push_back(text + "]");
        }
        return out;
    }
    using Tiles = std::vector<std::string>;
    // Installs the files and replaces the entries directly, with no discovery and no save. A
    // repeated name gives two entries with the same path and so the same id.
    void setApps(const std::vector<std::string>& names) {
        std::vector<LaunchpadEntry> entries;
        for (const auto& n : names) entries.emplace_back(install(n));
        model->setEntries(std::move(entries));
    }
    // Searches applications by file stem and folders by name, and the first match wins. Real ids
    // start with "app:" or "folder:", so "missing" matches no entry and can stand for an unknown
    // tile.
    std::string id(const std::string& name) const {
        for (const auto& e : model->entries()) {
            if (e.app() && e.app()->url.stem() == name) return e.id();
            if (e.folder() && e.folder()->name == name) return e.id();
        }
        return "missing";
    }
};

// MARK: - Records and the saved layout

TEST_F(Launchpad, EntryIdentifiersAndTheLayoutRoundTrip) {
    const LaunchpadApp editor { "/usr/share/applications/org.example.Editor.desktop" };
    const LaunchpadApp spaced { "/home/u/My Apps/Dé jà.desktop" };
    // Parsed from lower case on purpose: the folder id and the encoded layout below must both show
    // it in upper case.
    const auto uuid = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    const LaunchpadFolder folder { uuid, "Tools \"x\"", { spaced, editor } };
    EXPECT_EQ(LaunchpadEntry(editor).id(), "app:/usr/share/applications/org.example.Editor.desktop");
    EXPECT_EQ(editor.id(), "/usr/share/applications/org.example.Editor.desktop");
    EXPECT_EQ(LaunchpadEntry(folder).id(), "folder:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    // A trailing slash is dropped from the id, so both spellings of a path name the same
    // application.
    EXPECT_EQ((LaunchpadApp { "/a/b.desktop/" }).id(), "/a/b.desktop");

    // The second folder repeats the first one's uuid and has no applications, so the round trip
    // also shows that coding neither drops empty folders nor joins folders with equal ids.
    const std::vector<LaunchpadEntry> layout { editor, folder, LaunchpadFolder { uuid, "Empty", {} } };
    const std::string text = encodeLaunchpadLayout(layout);
    // Pins the stored bytes, not just the round trip: slashes are escaped as \/ and the keys come
    // in this order. A change here would alter the format that saved layouts use.
    EXPECT_EQ(text.rfind(R"([{"app":{"_0":{"url":"file:\/\/\/usr\/share\/applications\/org.example.Editor.desktop"}}},)", 0), 0u) << text;
    EXPECT_NE(text.find(R"({"folder":{"_0":{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"Tools \"x\"","apps":[)"),
              std::string::npos);
    EXPECT_NE(text.find("My%20Apps"), std::string::npos);
    const auto back = decodeLaunchpadLayout(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, layout);
    // Two folders alike but for their ids are different entries.
    EXPECT_NE(LaunchpadEntry(folder), LaunchpadEntry(LaunchpadFolder { Uuid::random(), folder.name, folder.apps }));
}

// One bad element makes the decoder return nothing, even when a good one stands before it, so a
// caller never gets a partial layout.
TEST_F(Launchpad, ALayoutThatFailsAnywhereFailsWhole) {
    const std::string app = R"({"app":{"_0":{"url":"file:///a.desktop"}}})";
    const std::string folder = R"({"folder":{"_0":{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"F","apps":[]}}})";
    // Unknown keys are tolerated beside or inside a valid entry. An element with both "app" and
    // "folder", or with neither, fails, as do a URL that isn't a file URL, a bad percent escape, a
    // malformed uuid and a folder without a name.
    struct Case {
        std::string text;
        bool decodes;
    } cases[] = {
        { "[" + app + "," + folder + "]", true },
        { "[]", true },
        { R"([{"app":{"_0":{"url":"file:///a.desktop","extra":1}},"other":2}])", true },
        { "not json", false },
        { R"({"app":{"_0":{"url":"file:///a.desktop"}}})", false },
        { "[" + app + R"(,{"app":{"_0":{"url":"file:///b.desktop"}},"folder":{"_0":{}}}])", false },
        { "[" + app + R"(,{"other":{}}])", false },
        { R"([{"app":{"url":"file:///a.desktop"}}])", false },
        { R"([{"app":{"_0":{"url":"https://example.com/a.desktop"}}}])", false },
        { R"([{"app":{"_0":{"url":"file:///a%zz"}}}])", false },
        { R"([{"folder":{"_0":{"id":"not-a-uuid","name":"F","apps":[]}}}])", false },
        { R"([{"folder":{"_0":{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","apps":[]}}}])", false },
        { R"([{"folder":{"_0":{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"F","apps":[{"url":3}]}}}])", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeLaunchpadLayout(Bytes(c.text.begin(), c.text.end())).has_value(), c.decodes) << c.text;
}

TEST_F(Launchpad, DisplayNamesComeFromTheCacheOrTheFileName) {
    // The cache is reached through a static call and keyed by path, so a name put in here is seen
    // by a separately built LaunchpadApp with that path.
    auto& cache = LaunchpadApp::displayNameCache();
    cache["/x/named.desktop"] = "Named One";
    EXPECT_EQ((LaunchpadApp { "/x/named.desktop" }).displayName(), "Named One");
    EXPECT_EQ((LaunchpadApp { "/x/org.example.Files.desktop" }).displayName(), "org.example.Files");
    // A miss is stored too: the name derived from the file stays in the cache until something
    // replaces it.
    EXPECT_EQ(cache.at("/x/org.example.Files.desktop"), "org.example.Files");
    EXPECT_EQ(LaunchpadApp::withoutEntryExtension("Tool.desktop"), "Tool");
    // The extension is compared with case, so ".DESKTOP" stays part of the name.
    EXPECT_EQ(LaunchpadApp::withoutEntryExtension("Tool.DESKTOP"), "Tool.DESKTOP");
    EXPECT_EQ(LaunchpadApp::withoutEntryExtension("Tool"), "Tool");
    EXPECT_EQ(LaunchpadApp::withoutEntryExtension(".desktop"), "");
}

TEST_F(Launchpad, UnreadableStoredValuesAreKeptAsideBeforeTheFirstWrite) {
    // The copies' keys end in the current date, so the clock is fixed to make those keys
    // predictable.
    loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000));  // 2027-01-15 08:00 UTC
    // Valid JSON but not a valid layout, since the inner "_0" is absent; the removed list below is
    // likewise a string where a list belongs.
    const std::string broken = R"([{"app":{}}])";
    defaults->set(LaunchpadLayoutStore::layoutKey, PlistValue(Bytes(broken.begin(), broken.end())));
    defaults->set(LaunchpadLayoutStore::removedKey, PlistValue("not a list"));
    const std::string asideLayout = std::string(LaunchpadLayoutStore::layoutKey) + ".unreadable-2027-01-15";
    const std::string asideRemoved = std::string(LaunchpadLayoutStore::removedKey) + ".unreadable-2027-01-15";
    // An earlier copy of the same day is not overwritten.
    defaults->set(asideLayout, PlistValue("older copy"));

    install("a");
    model->reload();
    EXPECT_EQ(model->loadedSavedLayout(), std::nullopt);
    EXPECT_TRUE(model->store().removed().empty());
    EXPECT_FALSE(defaults->object(asideLayout + "-2"));  // reading keeps everything as it is

    // This delete is the first write. It touches both the removed list and the layout, so both
    // unreadable values have to be copied before they are replaced.
    model->deleteEntry(id("a"));
    EXPECT_EQ(*defaults->string(asideLayout), "older copy");
    // The dated key is already taken by the older copy, so the broken bytes go to the next free
    // name, with "-2" added.
    const auto copy = defaults->data(asideLayout + "-2");
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::string(copy->begin(), copy->end()), broken);
    EXPECT_EQ(defaults->string(asideRemoved), "not a list");
    EXPECT_EQ(defaults->stringArray(LaunchpadLayoutStore::removedKey), std::vector<std::string> { (apps / "a.desktop").string() });
    EXPECT_EQ(storedLayout(), "[]");

    // Readable values are written over without copies.
    install("b");
    // This is the model's second reload, so the new file only shows up once the background run has
    // finished; without that wait the id lookup would give "missing".
    model->reload();
    finishDiscovery();
    model->deleteEntry(id("b"));
    EXPECT_FALSE(defaults->object(asideLayout + "-3"));
    EXPECT_EQ(model->store().removed().size(), 2u);
    // A path added twice is stored once.
    model->store().addRemoved((apps / "b.desktop").string());
    EXPECT_EQ(defaults->stringArray(LaunchpadLayoutStore::removedKey)->size(), 2u);
}

// MARK: - Pages and search

TEST_F(Launchpad, PagesHoldTwentyFourAndThePageIsClamped) {
    // No entries still count as one empty page, so page 0 is valid from the start.
    EXPECT_EQ(model->pageCount(), 1);
    EXPECT_TRUE(model->entries(0).empty());
    std::vector<std::string> names;
    // Starting at 100 keeps the names equally long and makes "app124" the 25th, the only tile on
    // the second page.
    for (int i = 0; i < 25; ++i) names.push_back("app" + std::to_string(100 + i));
    setApps({ names.begin(), names.begin() + 24 });
    EXPECT_EQ(model->pageCount(), 1);
    setApps(names);
    EXPECT_EQ(model->pageCount(), 2);
    EXPECT_EQ(model->entries(1).size(), 1u);
    EXPECT_TRUE(model->entries(2).empty());
    model->nextPage();
    // The second call has no page to go to and leaves the index at 1.
    model->nextPage();
    EXPECT_EQ(model->currentPage.get(), 1);
    // Going from 25 to 24 entries removes page 1 while it is showing, so the model itself must
    // pull the current page back to 0.
    model->deleteEntry(id("app124"));
    EXPECT_EQ(model->currentPage.get(), 0);
    model->previousPage();
    EXPECT_EQ(model->currentPage.get(), 0);
}

TEST_F(Launchpad, SearchMatchesNamesAndNarrowsFolders) {
    setApps({ "Editor", "Terminal", "Calculator", "Camera" });
    // Replaces the name that the search sees: "console" and "shell" match this tile although
    // neither is in its file name.
    LaunchpadApp::displayNameCache()[(apps / "Terminal.desktop").string()] = "Console Shell";
    model->merge(id("Calculator"), id("Camera"));  // [Untitled: Camera Calculator]
    model->renameFolder(model->entries()[2].folder()->id, "Tools");
    const auto folderID = model->entries()[2].folder()->id;
    // Draws the same text as tiles(), but from the filtered entries, where a folder may hold fewer
    // applications than the real one.
    const auto shown = [&] {
        Tiles out;
        for (const auto& e : model->filteredEntries()) {
            if (e.app()) out.push_back(e.app()->url.stem().string());
            else {
                std::string t = "[" + e.folder()->name + ":";
                for (const auto& a : e.folder()->apps) t += " " + a.url.stem().string();
                out.push_back(t + "]");
            }
        }
        return out;
    };
    // Queries are trimmed and matched without case, and a blank one filters nothing. A match on an
    // application's name narrows its folder to the matches, as "calc" does, whereas a match on the
    // folder's own name, as with "too", keeps its whole content.
    struct Case {
        std::string query;
        Tiles shown;
    } cases[] = {
        { "   \n", { "Editor", "Terminal", "[Tools: Camera Calculator]" } },
        { "CONSOLE", { "Terminal" } },
        { "  shell ", { "Terminal" } },
        { "calc", { "[Tools: Calculator]" } },
        { "too", { "[Tools: Camera Calculator]" } },
        { "nothing", {} },
    };
    for (const auto& c : cases) {
        model->searchText = c.query;
        EXPECT_EQ(shown(), c.shown) << c.query;
    }
    model->searchText = "nothing";
    EXPECT_EQ(model->pageCount(), 1);
    EXPECT_TRUE(model->entries(0).empty());
    model->searchText = "calc";
    // The narrowed folder opens whole.
    EXPECT_EQ(model->folder(folderID)->apps.size(), 2u);
    // A change of the entries refreshes the memoised result.
    model->deleteEntry(id("Tools"));
    EXPECT_EQ(shown(), (Tiles { "Calculator" }));
}

// MARK: - Editing

TEST_F(Launchpad, ReorderPlacesTheTileBeforeOrAfterItsTarget) {
    // The flag returned tells whether the order changed. Placing A before B, where it already
    // stands, dropping A on itself and naming the unknown Z each return false and leave the tiles
    // alone.
    struct Case {
        std::string dragged, target;
        bool before, moved;
        Tiles result;
    } cases[] = {
        { "A", "C", false, true, { "B", "C", "A" } },
        { "C", "A", true, true, { "C", "A", "B" } },
        { "A", "B", true, false, { "A", "B", "C" } },
        { "A", "A", true, false, { "A", "B", "C" } },
        { "A", "Z", true, false, { "A", "B", "C" } },
        { "B", "A", true, true, { "B", "A", "C" } },
    };
    for (const auto& c : cases) {
        setApps({ "A", "B", "C" });
        // The last argument decides whether the move is saved. It is false here, which is why no
        // layout is stored after the loop.
        const bool moved = model->reorder(id(c.dragged), id(c.target), c.before, false);
        EXPECT_EQ(moved, c.moved) << c.dragged << "→" << c.target;
        EXPECT_EQ(tiles(), c.result) << c.dragged << "→" << c.target;
    }
    EXPECT_EQ(storedLayout(), std::nullopt);
    setApps({ "A", "B", "C" });
    model->reorder(id("A"), id("C"), false, true);
    EXPECT_NE(storedLayout(), std::nullopt);
}

TEST_F(Launchpad, MergeMakesOrFillsAFolderWhereTheTargetStood) {
    // The target's application comes first in the new folder and the dragged one second. With A
    // dropped on C in A B C D, A leaves its place and the folder stands where C was: B [C A] D. In
    // the last case both lookups give the same id, so nothing is merged.
    struct Case {
        Tiles start;
        std::string dragged, target;
        Tiles result;
    } cases[] = {
        { { "A", "B", "C" }, "A", "B", { "[Untitled: B A]", "C" } },
        { { "A", "B", "C" }, "B", "A", { "[Untitled: A B]", "C" } },
        { { "A", "B", "C", "D" }, "A", "C", { "B", "[Untitled: C A]", "D" } },
        { { "A", "B", "C", "D" }, "D", "A", { "[Untitled: A D]", "B", "C" } },
        { { "A", "A", "B" }, "A", "A", { "A", "A", "B" } },
    };
    for (const auto& c : cases) {
        setApps(c.start);
        model->merge(id(c.dragged), id(c.target));
        EXPECT_EQ(tiles(), c.result) << c.dragged << "→" << c.target;
    }

    setApps({ "A", "B", "C", "D", "E" });
    model->merge(id("A"), id("B"));  // [Untitled: B A] C D E
    model->renameFolder(model->entries()[0].folder()->id, "One");
    const auto one = model->entries()[0].folder()->id;
    model->merge(id("C"), id("D"));  // [One] [Untitled: D C] E
    model->renameFolder(model->entries()[1].folder()->id, "Two");
    model->merge(id("E"), id("One"));
    EXPECT_EQ(tiles(), (Tiles { "[One: B A E]", "[Two: D C]" }));
    // Between two folders the target keeps its id, name and place; the dragged folder's
    // applications are appended in order and that folder disappears.
    model->merge(id("Two"), id("One"));
    EXPECT_EQ(tiles(), (Tiles { "[One: B A E D C]" }));
    EXPECT_EQ(model->entries()[0].folder()->id, one);
    // A folder dropped on an application gives a new folder with the folder's name.
    install("F");
    // Sets up a folder next to a loose application, reusing the existing folder entry so that its
    // id can be compared after the merge.
    model->setEntries({ model->entries()[0], LaunchpadApp { apps / "F.desktop" } });
    model->merge(id("One"), id("F"));
    EXPECT_EQ(tiles(), (Tiles { "[One: B A E D C F]" }));
    EXPECT_NE(model->entries()[0].folder()->id, one);
    EXPECT_EQ(model->openFolderID.get(), std::nullopt);
}

TEST_F(Launchpad, DeletingAndTakingOutOfFolders) {
    setApps({ "A", "B", "C", "D" });
    model->merge(id("A"), id("B"));  // [Untitled: B A] C D
    const auto folderID = model->entries()[0].folder()->id;
    // Marks the folder as open, so that the delete must also clear the open id; otherwise it would
    // name a folder that is gone.
    model->openFolderID = folderID;
    // Deleting a folder only dissolves it: B and A take its place in their order, and neither path
    // enters the removed list.
    model->deleteEntry(id("Untitled"));
    EXPECT_EQ(tiles(), (Tiles { "B", "A", "C", "D" }));
    EXPECT_EQ(model->openFolderID.get(), std::nullopt);
    EXPECT_TRUE(model->store().removed().empty());

    model->deleteEntry(id("C"));
    EXPECT_EQ(model->store().removed(), std::set<std::string> { (apps / "C.desktop").string() });
    EXPECT_EQ(tiles(), (Tiles { "B", "A", "D" }));

    model->merge(id("D"), id("B"));  // [Untitled: B D] A
    const auto second = model->entries()[0].folder()->id;
    model->openFolderID = second;
    // The application taken out lands just after its folder. The folder stays, still open, even
    // with one application left.
    model->removeApp(LaunchpadApp { apps / "B.desktop" }, second);
    EXPECT_EQ(tiles(), (Tiles { "[Untitled: D]", "B", "A" }));
    EXPECT_EQ(model->openFolderID.get(), second);
    // Taking out the last application removes the folder: D stands where the folder was, and the
    // open id is cleared.
    model->removeApp(LaunchpadApp { apps / "D.desktop" }, second);
    EXPECT_EQ(tiles(), (Tiles { "D", "B", "A" }));
    EXPECT_EQ(model->openFolderID.get(), std::nullopt);
    model->removeApp(LaunchpadApp { apps / "D.desktop" }, second);  // no such folder now
    EXPECT_EQ(tiles(), (Tiles { "D", "B", "A" }));
}

TEST_F(Launchpad, RenamingTrimsAndIgnoresBlankNames) {
    setApps({ "A", "B" });
    model->merge(id("A"), id("B"));
    const auto folderID = model->entries()[0].folder()->id;
    // The revision shows whether the entries were touched at all. A blank name and the name
    // already in use must leave it unchanged.
    const int revision = model->entriesRevision();
    model->renameFolder(folderID, "  \n ");
    model->renameFolder(folderID, "Untitled");
    EXPECT_EQ(model->entriesRevision(), revision);
    model->renameFolder(folderID, "  Games \n");
    EXPECT_EQ(model->folder(folderID)->name, "Games");
    // A second store over the same defaults reads back what was written, which shows that renaming
    // saves without a separate call.
    const auto saved = LaunchpadLayoutStore(defaults.get()).loadSavedLayout();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->front().folder()->name, "Games");
}

// MARK: - Loading and discovery

TEST_F(Launchpad, TheFirstShowingListsEveryApplicationAndSavesNothing) {
    install("zeta");
    install("Alpha");
    install("sub/beta");
    install("hidden", "Hidden");
    // Left out because the fake source returns no facts for it; the next file does return facts
    // but is left out for its NoDisplay flag.
    std::ofstream(apps / "gone.desktop") << "[Desktop Entry]\nHidden=true\n";
    std::ofstream(apps / "quiet.desktop") << "[Desktop Entry]\nName=Quiet\nNoDisplay=true\n";
    // Leftovers of an earlier showing, which reload has to reset to page 0 and no editing.
    model->currentPage = 3;
    model->isEditing = true;
    model->reload();
    EXPECT_EQ(tiles(), (Tiles { "Alpha", "beta", "hidden", "zeta" }));
    EXPECT_EQ(model->discoveryGeneration(), 0);  // scanned at once, no background run
    EXPECT_EQ(model->currentPage.get(), 0);
    EXPECT_FALSE(model->isEditing.get());
    EXPECT_EQ(storedLayout(), std::nullopt);

    // The next showing runs in the background, names the tiles and saves nothing either.
    install("new");
    model->reload();
    EXPECT_EQ(model->discoveryGeneration(), 1);
    finishDiscovery();
    EXPECT_EQ(tiles(), (Tiles { "Alpha", "beta", "hidden", "new", "zeta" }));
    // tiles() prints file stems, so the name read from the entry has to be checked through
    // displayName().
    EXPECT_EQ((LaunchpadApp { apps / "hidden.desktop" }).displayName(), "Hidden");
    EXPECT_EQ(storedLayout(), std::nullopt);
}

TEST_F(Launchpad, ReconcilingKeepsTheLayoutAndAppendsNewApplications) {
    for (auto n : { "a", "b", "c", "d", "e" }) install(n);
    model->reload();
    model->merge(id("b"), id("c"));       // a [Untitled: c b] d e
    model->merge(id("e"), id("a"));       // [Untitled: a e] [Untitled: c b] d
    model->deleteEntry(id("d"));          // removed for good
    fs::remove(apps / "a.desktop");
    fs::remove(apps / "e.desktop");       // the first folder empties
    install("f");
    // Writes the same path as before. The removed list holds paths, so the new file is still
    // recognised as deleted by the user.
    install("d");                         // reinstalled: stays removed

    LaunchpadModel next(defaults.get(), source);  // a new launch
    // Drops the first model, so that only the new one works on the shared defaults, as after a
    // restart.
    model = nullptr;
    next.reload();
    // At load time files that are gone vanish; nothing is known yet to append.
    ASSERT_EQ(next.entries().size(), 1u);
    EXPECT_EQ(next.entries()[0].folder()->apps.size(), 2u);
    finishDiscovery();
    ASSERT_EQ(next.entries().size(), 2u);
    // The new application f comes after the saved folder; d is on disk as well but is held back by
    // the removed list.
    EXPECT_EQ(next.entries()[1].app()->url, apps / "f.desktop");

    // Known applications are appended at the next load even before its run finishes.
    install("g");
    next.reload();
    // g was installed after the last finished run, so it isn't among the known applications yet
    // and appears only when this reload's run is done.
    EXPECT_EQ(next.entries().size(), 2u);
    finishDiscovery();
    EXPECT_EQ(next.entries().size(), 3u);
}

TEST_F(Launchpad, OnlyTheLatestRunMergesAndEditsDuringARunStay) {
    for (auto n : { "a", "b", "c" }) install(n);
    model->reload();
    // Saved, so that the reloads below start from b c a instead of the scanned order.
    model->reorder(id("a"), id("c"), false, true);  // b c a, saved
    install("d");
    model->reload();
    // The first reload scanned at once and left the generation at 0, so these two start runs 1 and
    // 2, and only run 2 may change the entries.
    model->reload();
    EXPECT_EQ(model->discoveryGeneration(), 2);
    // The first run's result arrives alone: known, not merged.
    ASSERT_TRUE(LaunchpadDiscovery::queue().drain());
    std::vector<LaunchpadDiscoveredApp> stale { { apps / "a.desktop", "A" } };
    // Handed in directly with generation 1 while 2 is the latest: the known list is replaced by
    // this single application, but the tiles keep their order.
    model->applyDiscovery(stale, 1);
    EXPECT_EQ(model->knownApps()->size(), 1u);
    EXPECT_EQ(tiles(), (Tiles { "b", "c", "a" }));
    // An edit before the latest run lands stays, and the new application is appended.
    model->reorder(id("c"), id("b"), true, false);
    loop.runUntilIdle();
    EXPECT_EQ(tiles(), (Tiles { "c", "b", "a", "d" }));
    EXPECT_EQ(model->knownApps()->size(), 4u);
}

TEST_F(Launchpad, AModelGoneBeforeItsRunFinishesGetsNothing) {
    install("a");
    model->reload();
    // The first reload scans within the call, so a second one is needed to have a background run
    // pending when the model is destroyed.
    model->reload();
    model = nullptr;
    ASSERT_TRUE(LaunchpadDiscovery::queue().drain());
    EXPECT_NO_FATAL_FAILURE(loop.runUntilIdle());
}

TEST_F(Launchpad, AnEntrySourceOffTheMainThreadMakesTheFirstShowingWait) {
    source->onMain = false;
    install("b");
    install("a");
    std::vector<bool> waits;
    // The sink reports the current value on subscribing, which accounts for the leading false in
    // the expected list. The subscription is declared after the vector it writes to and so is
    // destroyed before it.
    Cancellable watch = model->awaitingFirstDiscovery.sink([&](bool waiting) { waits.push_back(waiting); });
    model->reload();
    EXPECT_TRUE(model->awaitingFirstDiscovery.get());
    EXPECT_TRUE(model->entries().empty());
    // Generation 1, not 0: even the first reload uses a background run when the source can't be
    // read on the main thread, and the entries stay empty until it lands.
    EXPECT_EQ(model->discoveryGeneration(), 1);
    finishDiscovery();
    EXPECT_FALSE(model->awaitingFirstDiscovery.get());
    EXPECT_EQ(tiles(), (Tiles { "a", "b" }));
    EXPECT_EQ(waits, (std::vector<bool> { false, true, false }));
    EXPECT_EQ(storedLayout(), std::nullopt);
}

// MARK: - Drag state

TEST_F(Launchpad, ResettingADragKeepsTheTileFrames) {
    // An untouched state serves as the reference, so the test follows the defaults instead of
    // repeating them.
    LaunchpadDragState fresh;
    LaunchpadDragState drag;
    drag.draggingEntryID = "app:/a.desktop";
    drag.dragLocation = Point { 4, 5 };
    drag.dragStart = Point { 1, 2 };
    drag.dropTargetID = "app:/b.desktop";
    drag.dropMode = TileDropMode::merge;
    // The one value that reset() must leave: the frame belongs to a tile, not to the drag that
    // ended.
    drag.tileFrames["app:/a.desktop"] = Rect(0, 0, 10, 10);
    drag.lastReorderTargetID = "app:/b.desktop";
    drag.lastReorderBefore = true;
    drag.didReorderDuringDrag = true;
    drag.reset();
    EXPECT_EQ(drag.draggingEntryID.get(), fresh.draggingEntryID.get());
    EXPECT_EQ(drag.dragLocation.get(), fresh.dragLocation.get());
    EXPECT_EQ(drag.dragStart.get(), fresh.dragStart.get());
    EXPECT_EQ(drag.dropTargetID.get(), fresh.dropTargetID.get());
    EXPECT_EQ(drag.dropMode.get(), TileDropMode::none);
    EXPECT_EQ(drag.lastReorderTargetID, fresh.lastReorderTargetID);
    EXPECT_EQ(drag.lastReorderBefore, fresh.lastReorderBefore);
    EXPECT_FALSE(drag.didReorderDuringDrag);
    EXPECT_EQ(drag.tileFrames.size(), 1u);
}

}
}
