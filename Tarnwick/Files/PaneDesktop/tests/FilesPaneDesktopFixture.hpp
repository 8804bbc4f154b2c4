#pragma once
// The fixture of the Files pane's desktop tests: the real island on a private Xvfb, a fake file chooser
// portal and a fake file manager on a private session bus, XTEST on a connection of its own, and what the
// island and its popovers show.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Element.hpp"
#include "UI/Root.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopMenus.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesSources.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using platform::desktop::DesktopPanel;
using platform::desktop::DesktopScreens;

inline bool waitFor(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }

// Made before anything in this process opens the session bus, and kept for the process: Qt keeps its one
// connection to it. Its daemon ends with the process.
inline test::PrivateBus& sessionBus() {
    static test::PrivateBus bus;
    static const bool announced = [] { return setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1) == 0; }();
    (void)announced;
    return bus;
}

// The island, the shared tray store and the coordinator live for the rest of the process once made, and they
// keep their catalogs, records, caches and settings under the XDG folders of the moment they were made. A
// test's own home goes with its test, while a save of the tray may still be on its way there; so these
// folders are the process's, for every test of it, and each test keeps its own HOME for its files.
inline void useProcessStateFolders() {
    struct Folder {
        fs::path root;
        Folder() {
            std::string pattern = (fs::temp_directory_path() / "tarnwick-pane-state-XXXXXX").string();
            if (mkdtemp(pattern.data())) root = pattern;
        }
        ~Folder() {
            std::error_code ec;
            if (!root.empty()) fs::remove_all(root, ec);
        }
    };
    static const Folder folder;
    if (folder.root.empty()) return;
    for (const auto& [name, below] : std::map<std::string, std::string> {
             { "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "share" }, { "XDG_CACHE_HOME", "cache" }, { "XDG_STATE_HOME", "state" } }) {
        const fs::path p = folder.root / below;
        fs::create_directories(p);
        fs::permissions(p, fs::perms::owner_all);
        setenv(name.c_str(), p.c_str(), 1);
    }
}

inline QString fileURI(const fs::path& p) { return QString::fromStdString("file://" + p.string()); }

class FilesPaneOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        useProcessStateFolders();
        if (sessionBus().address().empty()) GTEST_SKIP() << "no dbus-daemon";
        test::islandDesktop();
        chooser = std::make_unique<test::FakeFileChooser>(QString::fromStdString(sessionBus().address()));
        ASSERT_TRUE(chooser->bus.isConnected());
        UserDefaults::standard().set(setupKeys::completed, true);
        app = std::make_unique<TarnwickApp>(*test::islandDesktop().loop, [] {});
        ASSERT_TRUE(waitFor([] { return IslandController::hasShared() && IslandController::shared().hasStarted(); }));
        const auto& sp = IslandController::shared().screenPanels().front();
        presentation = sp.presentation.get();
        panel = &static_cast<DesktopPanel&>(sp.panel->window());
        xScreen = test::geometryOf(panel->xWindow()).screen;
        pointer = XOpenDisplay(test::privateDisplayName().c_str());
        ASSERT_TRUE(pointer);
        ASSERT_TRUE(waitFor([&] { return test::geometryOf(panel->xWindow()).viewable; }));
    }
    void TearDown() override {
        // The tray, its sources and the coordinator outlive the test in this process: the next test starts
        // on an empty pinned tray with no operation shown.
        if (app && FilesTrayStore::shared()) {
            auto pinned = store().showSource(FilesSource::pinned());
            waitFor([&] { return !store().sources->active.isFolder() && !store().isLoading.get(); });
            std::set<Uuid> ids;
            for (const auto& e : store().shownEntries()) ids.insert(e.id);
            auto removing = store().removeEntries(ids, 0);
            waitFor([&] { return store().shownEntries().empty(); });
            store().clearRemovalUndo();
            operations().dismissOperation();
        }
        if (pointer) XCloseDisplay(pointer);
        if (app) app->applicationWillTerminate();
        chooser.reset();
    }

    const DesktopScreens& screens() const { return static_cast<const DesktopScreens&>(*test::islandDesktop().services->screens); }
    FilesActivitySession& session() const { return *presentation->filesSession; }
    FilesTrayStore& store() const { return *FilesTrayStore::shared(); }
    std::optional<Uuid> idOf(const std::string& name) const {
        for (const auto& e : store().shownEntries())
            if (e.name == name) return e.id;
        return std::nullopt;
    }

    // XTEST on a connection of its own.
    void moveToX(Point x) {
        XTestFakeMotionEvent(pointer, xScreen, int(std::lround(x.x)), int(std::lround(x.y)), CurrentTime);
        XSync(pointer, False);
    }
    // The modifier keys stay down until `answered` holds, as a person's would: the pane may read the
    // keyboard's state when it acts on the click.
    void clickAtX(Point x, std::initializer_list<KeySym> held = {}, const std::function<bool()>& answered = nullptr) {
        moveToX(x);
        for (KeySym k : held) XTestFakeKeyEvent(pointer, XKeysymToKeycode(pointer, k), True, CurrentTime);
        XTestFakeButtonEvent(pointer, 1, True, CurrentTime);
        XTestFakeButtonEvent(pointer, 1, False, CurrentTime);
        XSync(pointer, False);
        if (answered) waitFor(answered);
        for (KeySym k : held) XTestFakeKeyEvent(pointer, XKeysymToKeycode(pointer, k), False, CurrentTime);
        XSync(pointer, False);
    }
    void press(KeySym key, std::initializer_list<KeySym> held = {}) {
        for (KeySym k : held) XTestFakeKeyEvent(pointer, XKeysymToKeycode(pointer, k), True, CurrentTime);
        XTestFakeKeyEvent(pointer, XKeysymToKeycode(pointer, key), True, CurrentTime);
        XTestFakeKeyEvent(pointer, XKeysymToKeycode(pointer, key), False, CurrentTime);
        for (KeySym k : held) XTestFakeKeyEvent(pointer, XKeysymToKeycode(pointer, k), False, CurrentTime);
        XSync(pointer, False);
    }
    void type(const std::string& letters) {
        for (char c : letters) press(KeySym(c));
    }
    Point toX(Point global) const { return screens().layout().toX(xScreen, Rect { global, {} }).bounds.origin; }

    static std::shared_ptr<ui::Root> rootOf(const platform::Panel& p) {
        if (auto* content = dynamic_cast<IslandHitTargetView*>(p.content().get()))
            return content->hostingView() ? std::dynamic_pointer_cast<ui::Root>(content->hostingView()->root()) : nullptr;
        return std::dynamic_pointer_cast<ui::Root>(p.content());
    }
    // The middle of the first match in the island or one of its child panels (popovers), on the X screen.
    std::optional<Point> find(const ui::testing::Query& query) const {
        std::vector<const DesktopPanel*> panels { panel };
        for (const auto& child : panel->childWindows())
            if (child->isVisible()) panels.push_back(static_cast<const DesktopPanel*>(child.get()));
        for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
            const auto root = rootOf(**it);
            if (!root) continue;
            const auto found = ui::testing::findAll(*root, query);
            if (found.empty()) continue;
            const Point c = found.front().frame().center();
            const auto g = test::geometryOf((*it)->xWindow());
            return Point { g.x + c.x, g.y + c.y };
        }
        return std::nullopt;
    }
    // Where a match rests once the island and its panes have stopped moving: the same place twice in a row.
    std::optional<Point> resting(const ui::testing::Query& query) {
        std::optional<Point> last;
        const bool still = waitFor([&] {
            const auto now = find(query);
            const bool same = now && last && *now == *last;
            last = now;
            if (!same) waitFor([] { return false; }, 0.25);
            return same;
        });
        return still ? last : std::nullopt;
    }
    // Every text the island shows, for a failure's message.
    std::string shownTexts() const {
        std::string out;
        const auto root = rootOf(*panel);
        std::function<void(const ui::detail::Element&)> walk = [&](const ui::detail::Element& e) {
            if (!e.facts.text.empty()) out += "\"" + e.facts.text + "\" ";
            if (!e.facts.label.empty()) out += "[" + e.facts.label + "] ";
            e.forEachChild([&](ui::detail::Element& c) { walk(c); });
        };
        if (root && root->rootElement()) walk(*root->rootElement());
        return out;
    }
    bool clickOn(const ui::testing::Query& query, std::initializer_list<KeySym> held = {},
                 const std::function<bool()>& answered = nullptr) {
        const auto at = resting(query);
        if (!at) ADD_FAILURE() << "not found: " << query.value << "; the island shows " << shownTexts();
        if (!at) return false;
        clickAtX(*at, held, answered);
        return true;
    }
    // Opens the pane with the pointer resting on the island, as a person's would while using it.
    void openPane() {
        moveToX(toX(islandRect(*presentation).center()));
        IslandController::shared().openFiles();
        ASSERT_TRUE(waitFor([&] { return presentation->isFilesOpen.get() && presentation->isExpanded(); }));
        ASSERT_TRUE(waitFor([&] { return !store().isLoading.get(); })) << "the tray loads";
    }
    // Pins files through the empty tray's "Add Files…" and the chooser; they come in selected.
    void pinThroughChooser(const std::vector<fs::path>& files) {
        chooser->uris.clear();
        for (const auto& f : files) chooser->uris.push_back(fileURI(f));
        ASSERT_TRUE(clickOn(ui::testing::text("Add Files\u2026"))) << "the empty tray offers to add files";
        ASSERT_TRUE(waitFor([&] { return store().shownEntries().size() == files.size(); })) << "the chosen files are pinned";
        ASSERT_TRUE(waitFor([&] { return session().selectedIDs->size() == files.size(); })) << "and selected";
        ASSERT_TRUE(resting(ui::testing::label(files.back().filename().string()))) << "the gallery shows them";
    }

    // Clicks the item titled `title` of the next menu that opens, once its window is on screen: the test's
    // own code waits under the menu's tracking, so the click is sent from the loop while it tracks.
    void chooseInNextMenu(const std::string& title) {
        auto& menus = *test::islandDesktop().services->menus;
        menuTracking = menus.didBeginTracking.connect([this, title](const std::shared_ptr<platform::Menu>& menu) {
            menuTracking.cancel();
            auto* poll = new QTimer;
            poll->setInterval(50);
            QElapsedTimer clock;
            clock.start();
            QObject::connect(poll, &QTimer::timeout, [this, poll, menu, title, clock] {
                const auto shown = test::viewablePopup();
                if (!shown && clock.elapsed() < 20000) return;
                poll->stop();
                poll->deleteLater();
                if (!shown) return;
                const auto& items = menu->items();
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (items[i].title != title) continue;
                    const auto row = platform::desktop::DesktopMenus::row(*menu, i);
                    menuItemFound = true;
                    clickAtX(Point { double(shown->x + 60), double(shown->y + row->top + row->height / 2) });
                    return;
                }
                // Not there: dismissed, so the test goes on to fail rather than wait.
                press(XK_Escape);
            });
            poll->start();
        });
    }

    // What the island and each of its visible child panels (popovers, tips) show, drawn through the Qt canvas
    // at two pixels a point into PNGs of the build folder: `name`.png, then `name`-1.png and on for the children.
    void snapshot(const std::string& name) const {
        std::vector<const DesktopPanel*> panels { panel };
        for (const auto& child : panel->childWindows())
            if (child->isVisible()) panels.push_back(static_cast<const DesktopPanel*>(child.get()));
        for (std::size_t i = 0; i < panels.size(); ++i) {
            const auto root = rootOf(*panels[i]);
            if (!root) continue;
            // The state a test has just checked reaches the views at the root's next update; build it now.
            root->update();
            platform::desktop::QPainterCanvas canvas(panels[i]->frame().size, 2, platform::Color { 0.55, 0.6, 0.68, 1 });
            root->draw(canvas);
            const std::string file = name + (i ? "-" + std::to_string(i) : "") + ".png";
            EXPECT_TRUE(canvas.writePng(test::buildFolder() / file)) << file;
        }
    }

    // Every regular file under `folder`, by its path relative to it, with its contents.
    static std::map<std::string, std::string> filesUnder(const fs::path& folder) {
        std::map<std::string, std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            std::ifstream in(it->path(), std::ios::binary);
            out[fs::relative(it->path(), folder).string()] =
                it->file_size() > 4096 ? "<" + std::to_string(it->file_size()) + " bytes>" : std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }
    FileOperationCoordinator& operations() const { return FileOperationCoordinator::shared(); }

    Cancellable menuTracking;
    bool menuItemFound { false };
    std::unique_ptr<test::FakeFileChooser> chooser;
    std::unique_ptr<TarnwickApp> app;
    IslandPresentation* presentation { nullptr };
    DesktopPanel* panel { nullptr };
    int xScreen { 0 };
    Display* pointer { nullptr };
};

}
