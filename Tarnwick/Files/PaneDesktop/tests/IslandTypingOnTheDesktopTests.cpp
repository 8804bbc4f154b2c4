// Typing reaches what asks for it, on a private Xvfb with and without a window manager: another program
// holds the keyboard, and each pane or popover that takes typing, opened by a command or a dock's menu
// rather than a click in it, gets the XTEST keys at once and gives them back when it closes; closing the
// Space preview gives them back to the pane.
#include <QProcess>

#include "Tarnwick/Files/FilesPreviewWindow.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
// Last: it brings in Xlib, whose macros clash with Qt's headers.
#include "Tarnwick/Files/PaneDesktop/tests/FilesPaneDesktopFixture.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

class IslandTyping : public FilesPaneOnTheDesktop, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FilesPaneOnTheDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (GetParam()) startWindowManager();
        if (HasFatalFailure()) return;
        other = std::make_unique<test::ForeignWindow>(xScreen);
        other->takeFocus();
        ASSERT_TRUE(waitFor([&] { return other->hasFocus(); })) << "the other program holds the keyboard";
        received = panel->didReceiveEvent.connect([this](const platform::Event& e) { keysAtIsland += e.type == platform::EventType::keyDown; });
        auto& model = IslandController::shared().model();
        savedPages = model.pageLibrary.get();
        using S = IslandPageSection;
        IslandPageLibrary library;
        library.pages = { IslandPage { .id = 0, .name = "Actions", .symbol = "switch.2", .sections = { S::actions } },
                          IslandPage { .id = 1, .name = "Menu", .symbol = "square.grid.2x2", .sections = { S::nowPlaying } },
                          IslandPage { .id = 2, .name = "Home", .symbol = "house", .sections = { S::nowPlaying } } };
        model.pageLibrary = library;
        // Pinned, the island stays open between the routes wherever the pointer is.
        moveToX(toX(islandRect(*presentation).center()));
        ASSERT_TRUE(waitFor([&] { return presentation->isExpanded(); })) << "resting on the island opens it";
        if (!presentation->isPinned.get()) presentation->togglePin();
    }
    void TearDown() override {
        if (presentation) {
            presentation->closeFiles();
            presentation->endPageEditing();
            presentation->endActionDockEditing();
            presentation->activeCrownSlot = std::nullopt;
            if (presentation->isPinned.get()) presentation->togglePin();
            if (savedPages) IslandController::shared().model().pageLibrary = *savedPages;
        }
        received.cancel();
        other.reset();
        if (manager) {
            manager->kill();
            manager->waitForFinished(5000);
        }
        FilesPaneOnTheDesktop::TearDown();
    }

    // Openbox on the private display, ready once it names its check window on the root.
    void startWindowManager() {
        manager = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(test::privateDisplayName()));
        manager->setProcessEnvironment(env);
        manager->start("/usr/bin/openbox", { "--sm-disable" });
        ASSERT_TRUE(manager->waitForStarted(10000)) << "openbox starts";
        Display* d = platform::desktop::x11::display();
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(waitFor([&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(d, RootWindow(d, 0), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
            if (data) XFree(data);
            return count == 1;
        })) << "openbox manages the display";
    }

    // The island has the keyboard: a key typed now reaches it and not the other program.
    void expectIslandTakesKeys(const std::string& route) {
        EXPECT_TRUE(waitFor([&] { return panel->isKeyWindow(); })) << route << ": the island takes the keyboard";
    }
    // The other program has the keyboard back: a key typed now reaches it and not the island.
    void expectKeysGoBack(const std::string& route) {
        ASSERT_TRUE(waitFor([&] { return !panel->isKeyWindow() && other->hasFocus(); })) << route << ": the keyboard goes back";
        const int before = other->keysTyped(), island = keysAtIsland;
        other->type(XK_a);
        EXPECT_TRUE(waitFor([&] { return other->keysTyped() == before + 1; })) << route << ": the other program gets the key";
        EXPECT_EQ(keysAtIsland, island) << route << ": the island gets none";
    }
    bool childPanelIsKey() const {
        const auto children = panel->childWindows();
        return std::any_of(children.begin(), children.end(), [](const auto& c) { return c->isVisible() && c->isKeyWindow(); });
    }

    std::unique_ptr<QProcess> manager;
    std::unique_ptr<test::ForeignWindow> other;
    Cancellable received;
    int keysAtIsland { 0 };
    std::optional<IslandPageLibrary> savedPages;
};

// Files by the command the application menu and the shortcut use: typing filters at once, Space previews,
// closing the preview gives the keys back to the pane, and closing the pane gives them back to the program.
TEST_P(IslandTyping, TheFilesPaneOpenedByTheCommandTakesTheKeysAndThePreviewGivesThemBack) {
    const fs::path desk = fs::path(std::getenv("HOME")) / "TypingDesk";
    fs::create_directories(desk);
    for (const char* name : { "gamma.md", "alpha.txt" }) std::ofstream(desk / name) << name;
    auto adding = store().addFiles({ desk / "gamma.md", desk / "alpha.txt" });
    ASSERT_TRUE(waitFor([&] { return adding.isFinished() && store().shownEntries().size() == 2; })) << "the files are pinned";

    IslandController::shared().openFiles();
    ASSERT_TRUE(waitFor([&] { return presentation->isFilesPaneVisible() && !store().isLoading.get(); }));
    ASSERT_TRUE(resting(ui::testing::label("gamma.md"))) << "the gallery shows the files";
    expectIslandTakesKeys("files");
    type("gam");
    EXPECT_TRUE(waitFor([&] { return session().filterQuery.get() == "gam"; })) << "typing filters at once: " << session().filterQuery.get();
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return session().filterQuery.get().empty(); })) << "Escape clears the filter";

    // Space previews the selected file in a window of its own, which takes the keys; its Escape closes it.
    session().selectedIDs = std::set<Uuid> { *idOf("gamma.md") };
    press(XK_space);
    const std::function<bool()> previewOpen = [&] { return session().native().previewWindow && session().native().previewWindow->isOpen; };
    ASSERT_TRUE(waitFor(previewOpen)) << "Space opens the preview";
    ASSERT_TRUE(waitFor([&] { return !panel->isKeyWindow(); })) << "the preview has the keys";
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !previewOpen(); })) << "Escape closes the preview";
    expectIslandTakesKeys("after the preview");
    type("alp");
    EXPECT_TRUE(waitFor([&] { return session().filterQuery.get() == "alp"; })) << "the pane gets the keys again: " << session().filterQuery.get();

    presentation->closeFiles();
    expectKeysGoBack("files");
}

// The page dock's "Edit Page…" and "Delete Page…": the editor, and its deletion question, take Escape at once.
TEST_P(IslandTyping, ThePageEditorAndItsDeletionQuestionOpenedFromTheDockTakeEscape) {
    presentation->openPageEditor(IslandExpandedPage(1), false);
    ASSERT_TRUE(waitFor([&] { return presentation->isPageEditorOpen.get(); }));
    expectIslandTakesKeys("page editor");
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !presentation->isPageEditorOpen.get(); })) << "Escape leaves the editor";
    expectKeysGoBack("page editor");

    presentation->openPageEditor(IslandExpandedPage(2), true);
    ASSERT_TRUE(waitFor([&] { return presentation->isConfirmingPageDeletion.get(); }));
    ASSERT_TRUE(waitFor([&] { return childPanelIsKey(); })) << "the deletion question takes the keys";
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !presentation->isConfirmingPageDeletion.get(); })) << "Escape closes only the question";
    EXPECT_TRUE(presentation->isPageEditorOpen.get());
    expectIslandTakesKeys("the editor behind the question");
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !presentation->isPageEditorOpen.get(); })) << "a second Escape leaves the editor";
    EXPECT_TRUE(IslandController::shared().model().page(2).has_value()) << "nothing was deleted";
    expectKeysGoBack("deletion question");
}

// The Wi-Fi readout panel (it can ask for a password) and the action dock's action picker close on Escape.
TEST_P(IslandTyping, EscapeClosesTheWiFiReadoutPanelAndTheActionPicker) {
    presentation->toggleCrownSlot(EarSlot::wifi);
    ASSERT_TRUE(waitFor([&] { return presentation->activeCrownSlot.get() == EarSlot::wifi; }));
    expectIslandTakesKeys("Wi-Fi panel");
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !presentation->activeCrownSlot->has_value(); })) << "Escape closes the readout panel";
    expectKeysGoBack("Wi-Fi panel");

    const auto& tiles = IslandController::shared().model().actionDockTiles.get();
    ASSERT_FALSE(tiles.empty()) << "the action dock has tiles";
    presentation->beginActionDockEditing();
    presentation->editingActionDockTileID = tiles.front().id;
    ASSERT_TRUE(waitFor([&] { return childPanelIsKey(); })) << "the action picker's popover takes the keys";
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !presentation->editingActionDockTileID->has_value(); })) << "Escape closes the picker";
    presentation->endActionDockEditing();
    expectKeysGoBack("action picker");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, IslandTyping, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithOpenbox" : "WithoutOne"; });

}
}
