/*
 * Draws the Files pane's header from small value structs: a back button with a title, the source
 * picker, and the row of add, filter and more buttons. Each body reads the tray store, and the
 * action row the session too, then observes what it read so that a change there draws it again.
 * Button and menu actions run after body has returned, so they capture copies of the struct or its
 * shared pointers, never `this`. They change the store or session directly, or go through
 * session->native() for menus and panels. Without a store the identity falls back to fixed titles,
 * while the picker and the action row draw an empty view.
 */
#include "Tarnwick/Files/FilesHeaderViews.hpp"

#include <algorithm>

#include "Platform/Menus.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesFilterField.hpp"
#include "Tarnwick/Files/FilesFinderIntegration.hpp"
#include "Tarnwick/Files/FilesMenuAction.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesToolbarViews.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// A folder's name, or its whole path when its last component is empty.
std::string folderName(const std::filesystem::path& url) {
    // filename() is empty for "/" and for a path that ends in a slash, so "/" is shown as "/" and
    // not as a blank title.
    const auto name = url.filename().string();
    return name.empty() ? url.string() : name;
}

// The fixed width, scaled by `f`, gives symbols of different shapes the same space in the row.
ui::View headerIcon(const std::string& symbol, double f) {
    return islandFont(ui::Image::system(symbol), headerSymbolFont()).frame(ui::width(16 * f));
}

}

std::string filesSourceDisplayName(const FilesSource& source) { return source.isFolder() ? folderName(source.url) : "Pinned"; }

// A drag title wins over everything else. With an empty browse path the result is "Files" even
// when the active source is a folder, since the source picker names that one.
std::string FilesHeaderIdentity::title() const {
    if (dragTitle) return *dragTitle;
    if (!store || store->browsePath->empty()) return "Files";
    const auto folder = store->displayedFolder();
    return folder ? folderName(*folder) : "Files";
}

// Names the place one step up, matching what goBack() does. With a browse path of {/a/b, /a/b/c}
// the label is "Back to b"; with {/a/b} alone the step leads to the source itself, so its display
// name is used; with none it leads out of the pane.
std::string FilesHeaderIdentity::backLabel() const {
    // One branch is a temporary, so the conditional yields a temporary vector, which the reference
    // keeps alive until the function returns.
    const auto& path = store ? store->browsePath.get() : std::vector<std::filesystem::path> {};
    if (path.empty()) return "Back to island";
    if (path.size() == 1) return "Back to " + filesSourceDisplayName(store->sources->active);
    return "Back to " + folderName(path[path.size() - 2]);
}

// Leaves the pane only at the top level or without a store, and then does nothing if `onEscape` is
// unset. The test must stay in step with the empty case in backLabel().
void FilesHeaderIdentity::goBack() const {
    if (!store || store->browsePath->empty()) {
        if (onEscape) onEscape();
        return;
    }
    store->navigateBack();
}

ui::View FilesHeaderIdentity::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto self = *this;
    ui::View shown = ui::HStack(ui::VerticalAlignment::center, 5 * f,
                                { IslandHeaderNavigationButton { "chevron.left", backLabel(), [self] { self.goBack(); } }, IslandHeaderTitle { title() } });
    // The exit command calls `onEscape` directly, so it leaves the pane from any depth, whereas
    // the button climbs one folder at a time.
    if (onEscape) shown = shown.onExitCommand(onEscape);
    return store ? shown.observe(*store) : shown;
}

// Builds a fresh menu on each call, so the check mark and the last item reflect the sources at
// that moment. Without a store the menu is returned empty.
std::shared_ptr<platform::Menu> FilesHeaderSourcePicker::makeSourcesMenu() const {
    auto menu = platform::Menu::make();
    if (!store) return menu;
    const auto self = *this;
    const auto& sources = store->sources.get();
    const auto add = [&](std::string title, std::string symbol, std::function<void()> perform, bool on = false) {
        platform::MenuItem item(std::move(title), MenuAction::target(std::move(perform)));
        item.symbolName = std::move(symbol);
        item.state = on ? platform::MenuItem::State::on : platform::MenuItem::State::off;
        menu->addItem(std::move(item));
    };
    for (const auto& source : sources.allSources())
        add(filesSourceDisplayName(source), source.isFolder() ? "folder" : "pin.fill", [self, source] { self.chooseSource(source); },
            source == sources.active);
    menu->addItem(platform::MenuItem::separator());
    // This item opens the pinned files through the shared Finder integration, so it is offered
    // only when this pane shows the shared store, not some other one.
    if (store.get() == FilesTrayStore::sharedIfMade()) add("Pinned Files in the File Manager", "folder", [self] { self.openPinnedInFinder(); });
    const auto owner = session;
    const auto shown = store;
    add("Show a Folder\u2026", "folder.badge.plus", [owner, shown] {
        if (owner) owner->native().presentShowFolder(shown);
    });
    // The folder is copied out of `sources`, which refers into the store, so the action removes
    // the folder named in its title even if the active source has changed by then.
    if (sources.active.isFolder()) {
        const auto folder = sources.active.url;
        add("Stop Showing " + filesSourceDisplayName(sources.active), "minus.circle", [shown, folder] { shown->removeFolderSource(folder); });
    }
    return menu;
}

void FilesHeaderSourcePicker::showMenu() const {
    if (session) session->native().showSourcesMenu(makeSourcesMenu());
}

// Choosing the active source again does nothing at its top level, but from inside one of its
// subfolders it still calls showSource().
void FilesHeaderSourcePicker::chooseSource(const FilesSource& source) const {
    if (!store || (source == store->sources->active && store->browsePath->empty())) return;
    store->showSource(source);
}

void FilesHeaderSourcePicker::openPinnedInFinder() const {
    // The session is passed as a parameter because parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda at the end of the statement. Being
    // weak, it doesn't keep the session alive during the wait; if the session is gone, the error
    // message is dropped.
    [](std::weak_ptr<FilesActivitySession> weak) -> Task<> {
        auto opening = FilesFinderIntegration::shared().openInFinder();
        const Status status = co_await opening;
        if (status) co_return;
        if (auto owner = weak.lock()) owner->errorMessage = status.error().message;
    }(session);
}

ui::View FilesHeaderSourcePicker::body(const ui::Environment& env) const {
    if (!store) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto& active = store->sources->active;
    // Only a folder source can show the looking-for title; "Pinned" needs no resolving and keeps
    // its name.
    const std::string name = active.isFolder() && store->isResolvingSources.get() ? filesLookingForSourceTitle : filesSourceDisplayName(active);
    const auto self = *this;
    ui::View label = ui::HStack(ui::VerticalAlignment::center, 3 * f,
                                { islandFont(ui::Image::system(active.isFolder() ? "folder" : "pin.fill"), headerSymbolFont()),
                                  islandFont(ui::Text(name), headerTitleFont()).lineLimit(1),
                                  ui::Image::system("chevron.down").font(ui::Font::system(8 * f, ui::Weight::semibold)).foregroundStyle(ui::secondary) });
    return ui::View(ui::Button(std::move(label), [self] { self.showMenu(); }))
        .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle())
        .accessibilityLabel("Source, " + name)
        .help("Choose what this pane shows")
        .observe(*store);
}

// Takes 35 points off the available width and keeps the result between 0 and 170: 120 gives 85,
// 300 gives 170, and 20 gives 0 rather than a negative width.
double FilesHeaderActions::filterWidth(double available) { return std::clamp(available - 4 - 5 - 16 - 10, 0.0, 170.0); }

// Ends editing but leaves the query in place, so the list stays filtered. The flag changes before
// updateIslandHold() so that the call sees the new state.
void FilesHeaderActions::submitFilter() const {
    if (!session) return;
    session->isFilterEditing = false;
    session->updateIslandHold();
    if (session->hasNative()) session->native().focusAnchor();
}

void FilesHeaderActions::clearFilter() const {
    if (!session) return;
    session->clearFilter(store.get());
    if (session->hasNative()) session->native().focusAnchor();
}

// Repeats the condition that disables the plus button, so a direct call adds nothing while a
// folder is shown.
void FilesHeaderActions::addFiles() const {
    if (!session || !store || store->isShowingFolder()) return;
    session->native().presentAddFiles(store);
}

ui::View FilesHeaderActions::body(const ui::Environment& env) const {
    if (!session || !store) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto self = *this;
    const auto owner = session;
    const auto shown = store;
    auto* coordinator = operations;
    const bool filtering = session->hasActiveFilter();
    ui::Views slots;
    // An active filter takes the place of both the first button and the magnifying glass: the row
    // holds three slots without a filter and two with one.
    if (!filtering) {
        if (session->isArrangingTray.get())
            slots.push_back(ui::View(ui::Button(islandFont(ui::Text("Done"), headerTitleFont()), [owner] {
                                owner->isArrangingTray = false;
                                owner->updateIslandHold();
                            }))
                                .help("Finish rearranging the tray"));
        else
            slots.push_back(ui::View(ui::Button(headerIcon("plus", f), [self] { self.addFiles(); }))
                                .disabled(store->isShowingFolder())
                                .accessibilityLabel("Add references to existing files and folders"));
    }
    if (filtering) {
        const auto folder = store->displayedFolder();
        const std::string place = folder ? folder->filename().string() : filesSourceDisplayName(store->sources->active);
        // The bindings hold the session weakly and read as an empty query and not editing once it
        // has gone; writes are then ignored.
        std::weak_ptr<FilesActivitySession> weak = session;
        const ui::Binding<std::string> query([weak] { auto s = weak.lock(); return s ? s->filterQuery.get() : std::string(); },
                                             [weak, shown](std::string text) {
                                                 if (auto s = weak.lock()) s->setFilterQuery(text, *shown);
                                             });
        const ui::Binding<bool> editing([weak] { auto s = weak.lock(); return s && s->isFilterEditing.get(); },
                                        [weak](bool v) {
                                            if (auto s = weak.lock()) s->isFilterEditing = v;
                                        });
        FilesFilterField field { query, editing, [self] { self.submitFilter(); }, [self] { self.clearFilter(); } };
        field.fieldLabel = "Filter filenames in " + place;
        ui::View editor = ui::View(field)
                              .frame(ui::height(22 * f))
                              .accessibilityHint(std::to_string(session->visibleEntryCount(*store)) + " matching files. Escape clears the filter.");
        slots.push_back(FilesFilterControl { filterWidth(), std::move(editor), [self] { self.clearFilter(); } });
    } else {
        // Opens the filter through the same call that handles typed characters, with nullopt
        // because no text was typed.
        slots.push_back(ui::View(ui::Button(headerIcon("magnifyingglass", f), [owner, shown] { owner->handleTypedCharacters(*shown, std::nullopt); }))
                            .accessibilityLabel("Filter filenames")
                            .help("Filter filenames (\u2318F)"));
    }
    // `coordinator` is a raw pointer: null makes the button do nothing, and otherwise it must
    // outlive this view's actions.
    slots.push_back(ui::View(ui::Button(headerIcon("ellipsis", f), [owner, shown, coordinator] {
                        if (coordinator) owner->native().showMoreMenu(shown, *coordinator);
                    }))
                        .accessibilityLabel("More file actions"));
    return ui::HStack(ui::VerticalAlignment::center, 5 * f, std::move(slots))
        .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle())
        .fixedSize(false, true)
        .frame(ui::maxWidth(availableWidth * f), ui::Alignment::trailing)
        .observe(*session)
        .observe(*store);
}

}
