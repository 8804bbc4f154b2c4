// The Files pane of the real island on a private Xvfb, with a fake file chooser portal on a private session
// bus standing for the desktop's: files chosen through "Add Files…" are pinned, XTEST clicks and keys
// select, filter and step back with Escape, Return renames the original on disk, the source picker adds a
// folder source through the chooser, and the header goes back through its subfolders.
// Last: it brings in Xlib, whose macros clash with Qt's headers.
#include "Tarnwick/Files/PaneDesktop/tests/FilesPaneDesktopFixture.hpp"
#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

TEST_F(FilesPaneOnTheDesktop, ChosenFilesArePinnedThenClicksKeysTheFilterRenameAndBackWorkAsAPersonWouldUseThem) {
    const fs::path documents = fs::path(std::getenv("HOME")) / "Documents";
    fs::create_directories(documents / "Projects" / "Drafts");
    for (const char* name : { "alpha.txt", "beta.txt", "gamma.md", "delta.txt" }) std::ofstream(documents / name) << name;

    // The pointer rests on the island, as a person's would while using it.
    moveToX(toX(islandRect(*presentation).center()));
    IslandController::shared().openFiles();
    ASSERT_TRUE(waitFor([&] { return presentation->isFilesOpen.get() && presentation->isExpanded(); }));
    ASSERT_TRUE(waitFor([&] { return !store().isLoading.get(); })) << "the tray loads";

    // "Add Files…" asks the chooser, parented to the island, and pins what it answers.
    chooser->uris = { fileURI(documents / "alpha.txt"), fileURI(documents / "beta.txt"), fileURI(documents / "gamma.md"),
                      fileURI(documents / "delta.txt") };
    ASSERT_TRUE(clickOn(ui::testing::text("Add Files\u2026"))) << "the empty tray offers to add files";
    ASSERT_TRUE(waitFor([&] { return store().shownEntries().size() == 4; })) << "the chosen files are pinned";
    EXPECT_EQ(chooser->title, "Add Files");
    EXPECT_EQ(chooser->options.value("accept_label").toString(), "Add");
    EXPECT_TRUE(chooser->options.value("multiple").toBool());
    EXPECT_EQ(chooser->parent, QString("x11:%1").arg(quint64(panel->xWindow()), 0, 16));
    ASSERT_TRUE(resting(ui::testing::label("delta.txt"))) << "the gallery shows every tile";

    // Clicks: a plain one selects, Super (the command key) toggles, Shift extends the range from the anchor; in the tray's order.
    std::vector<std::string> order;
    for (const auto& e : store().shownEntries()) order.push_back(e.name);
    const auto tile = [](const std::string& name) { return ui::testing::label(name); };
    const auto only = [&](std::initializer_list<std::size_t> at) {
        std::set<Uuid> out;
        for (auto i : at) out.insert(*idOf(order[i]));
        return out;
    };
    // The added files come in selected, and a plain click on a selected tile only moves the focus: Escape
    // clears the selection first.
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs->size() == 4; })) << "the added files are selected";
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs->empty(); })) << "Escape clears the selection";
    ASSERT_TRUE(clickOn(tile(order[0])));
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs.get() == only({ 0 }); }));
    const auto toggled = [&] { return session().selectedIDs.get() == only({ 0, 2 }); };
    ASSERT_TRUE(clickOn(tile(order[2]), { XK_Super_L }, toggled));
    ASSERT_TRUE(toggled()) << "Super toggles; Control asks for the file menu";
    ASSERT_TRUE(clickOn(tile(order[1])));
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs.get() == only({ 1 }); }));
    const auto range = [&] { return session().selectedIDs.get() == only({ 1, 2, 3 }); };
    ASSERT_TRUE(clickOn(tile(order[3]), { XK_Shift_L }, range));
    ASSERT_TRUE(range()) << "Shift selects from the anchor";

    // The arrow keys move the selection: Right to the next tile, Down a row of three.
    ASSERT_TRUE(clickOn(tile(order[0])));
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs.get() == only({ 0 }); }));
    press(XK_Right);
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs.get() == only({ 1 }); })) << "Right moves on";
    press(XK_Left);
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs.get() == only({ 0 }); })) << "Left moves back";
    press(XK_Down);
    EXPECT_TRUE(waitFor([&] { return session().selectedIDs.get() == only({ 3 }); })) << "Down moves a row of three";

    // Typing filters by name; Escape clears the filter, then the selection, then closes the pane.
    ASSERT_TRUE(clickOn(tile("gamma.md")));
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs.get() == std::set<Uuid> { *idOf("gamma.md") }; }));
    type("gam");
    ASSERT_TRUE(waitFor([&] { return session().filterQuery.get() == "gam"; })) << "typing starts the filter";
    ASSERT_TRUE(waitFor([&] { return session().visibleEntries(store()).size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !find(ui::testing::label("alpha.txt")) && find(ui::testing::label("gamma.md")); }));
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return session().filterQuery.get().empty() && !session().isFilterEditing.get(); })) << "first the filter";
    ASSERT_FALSE(session().selectedIDs.get().empty());
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs.get().empty(); })) << "then the selection";
    ASSERT_TRUE(presentation->isFilesOpen.get());
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !presentation->isFilesOpen.get(); })) << "then the pane";

    // Return on a selected file opens the rename editor; the typed name renames the original.
    IslandController::shared().openFiles();
    ASSERT_TRUE(waitFor([&] { return presentation->isFilesOpen.get() && presentation->isExpanded(); }));
    ASSERT_TRUE(clickOn(ui::testing::label("alpha.txt")));
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs.get() == std::set<Uuid> { *idOf("alpha.txt") }; }));
    press(XK_Return);
    ASSERT_TRUE(waitFor([&] { return session().renameID.get() == idOf("alpha.txt"); })) << "Return opens the editor";
    ASSERT_TRUE(resting(ui::testing::label("Filename"))) << "the editor shows in its popover";
    ASSERT_TRUE(waitFor([&] {
        const auto children = panel->childWindows();
        return std::any_of(children.begin(), children.end(), [](const auto& c) { return c->isKeyWindow(); });
    })) << "the popover takes the keyboard for its field";
    // The name without its extension starts selected, so typing replaces it.
    type("omega");
    ASSERT_TRUE(waitFor([&] { return session().renameDraft.get() == "omega.txt"; })) << "the draft follows the keys";
    press(XK_Return);
    ASSERT_TRUE(waitFor([&] { return fs::exists(documents / "omega.txt") && !fs::exists(documents / "alpha.txt"); }))
        << "the original is renamed";
    ASSERT_TRUE(waitFor([&] { return !session().renameID.get() && idOf("omega.txt"); })) << "the tile follows the file";

    // "Show a Folder…" in the source picker's menu asks the chooser for a folder and shows it.
    chooser->uris = { fileURI(documents) };
    chooseInNextMenu("Show a Folder\u2026");
    ASSERT_TRUE(clickOn(ui::testing::label("Source, Pinned"))) << "the header shows the source picker";
    ASSERT_TRUE(waitFor([&] { return chooser->title == "Show a Folder"; })) << "the menu's item asks the chooser";
    EXPECT_TRUE(menuItemFound);
    ASSERT_TRUE(waitFor([&] { return store().sources->active.isFolder(); })) << "the chosen folder becomes a source";
    EXPECT_EQ(store().sources->active.url, documents);
    EXPECT_EQ(chooser->title, "Show a Folder");
    EXPECT_TRUE(chooser->options.value("directory").toBool());
    ASSERT_TRUE(waitFor([&] { return idOf("Projects").has_value(); })) << "the folder's listing shows";

    // The header goes back through the subfolders, one level a click.
    store().browseInto(documents / "Projects");
    ASSERT_TRUE(waitFor([&] { return store().browsePath->size() == 1; }));
    store().browseInto(documents / "Projects" / "Drafts");
    ASSERT_TRUE(waitFor([&] { return store().browsePath->size() == 2; }));
    ASSERT_TRUE(clickOn(ui::testing::label("Back to Projects")));
    ASSERT_TRUE(waitFor([&] { return store().browsePath->size() == 1; })) << "back to the parent subfolder";
    ASSERT_TRUE(clickOn(ui::testing::label("Back to Documents")));
    ASSERT_TRUE(waitFor([&] { return store().browsePath->empty(); })) << "back to the source's own folder";

    // Back to Pinned.
    ASSERT_TRUE(resting(ui::testing::label("Source, Documents"))) << "the picker names the folder source";
    store().showSource(FilesSource::pinned());
    ASSERT_TRUE(waitFor([&] { return !store().sources->active.isFolder() && idOf("omega.txt"); })) << "Pinned again";
}

// The tiles' own pointer view on the real desktop: a Shift-click whose Shift is let go at once still extends
// the selection, and a double click opens the file through the desktop's opener (a fake one on PATH).
TEST_F(FilesPaneOnTheDesktop, AQuickShiftClickExtendsAndADoubleClickOpensTheFile) {
    const fs::path desk = fs::path(std::getenv("HOME")) / "TileDesk";
    fs::create_directories(desk / "bin");
    std::vector<fs::path> urls;
    for (const char* name : { "one.txt", "two.txt", "three.txt" }) {
        std::ofstream(desk / name) << name;
        urls.push_back(desk / name);
    }
    const fs::path opened = desk / "opened";
    std::ofstream(desk / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(desk / "bin" / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    setenv("PATH", ((desk / "bin").string() + ":" + path).c_str(), 1);
    struct Restore {
        std::string path;
        ~Restore() { setenv("PATH", path.c_str(), 1); }
    } restore { path };

    moveToX(toX(islandRect(*presentation).center()));
    IslandController::shared().openFiles();
    ASSERT_TRUE(waitFor([&] { return presentation->isFilesOpen.get() && presentation->isExpanded(); }));
    ASSERT_TRUE(waitFor([&] { return !store().isLoading.get(); }));
    // Only these three tiles, all in the first row.
    std::set<Uuid> earlier;
    for (const auto& e : store().shownEntries()) earlier.insert(e.id);
    auto removing = store().removeEntries(earlier, 0);
    ASSERT_TRUE(waitFor([&] { return removing.isFinished() && store().shownEntries().empty(); }));
    auto adding = store().addFiles(urls);
    ASSERT_TRUE(waitFor([&] { return adding.isFinished() && idOf("one.txt") && idOf("two.txt") && idOf("three.txt"); }));
    ASSERT_TRUE(resting(ui::testing::label("three.txt")));
    session().selectedIDs = std::set<Uuid> {};

    ASSERT_TRUE(clickOn(ui::testing::label("one.txt")));
    ASSERT_TRUE(waitFor([&] { return session().selectedIDs.get() == std::set<Uuid> { *idOf("one.txt") }; }));
    ASSERT_TRUE(clickOn(ui::testing::label("three.txt"), { XK_Shift_L }));
    EXPECT_TRUE(waitFor([&] { return session().selectedIDs->size() == 3; })) << "Shift rode on the click";

    // From nothing selected, so the double click's first press selects the file alone.
    session().selectedIDs = std::set<Uuid> {};
    const auto two = resting(ui::testing::label("two.txt"));
    ASSERT_TRUE(two);
    moveToX(*two);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(pointer, 1, True, CurrentTime);
        XTestFakeButtonEvent(pointer, 1, False, CurrentTime);
    }
    XSync(pointer, False);
    const auto lines = [&] {
        std::ifstream in(opened);
        std::string all, line;
        while (std::getline(in, line)) all += line + "\n";
        return all;
    };
    ASSERT_TRUE(waitFor([&] { return lines().find("two.txt") != std::string::npos; })) << "the double click opened it";
    EXPECT_EQ(lines(), "file://" + (desk / "two.txt").string() + "\n") << "that file alone, once";
}

}
}
