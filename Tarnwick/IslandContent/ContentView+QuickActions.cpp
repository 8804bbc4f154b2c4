// A tile's quick actions: the entries of each key the view model's rule gives, the small operations they run,
// and the grid items that show them.
#include <algorithm>
#include <cmath>

#include "Foundation/Url.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/QuickActionTileButton.hpp"
#include "Tarnwick/IslandContent/TileSwoopIn.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PasswordsViews/PasswordsMenuBarExtra.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tarnwick/SystemServices/PlayerCommands.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

using K = TileAction::Kind;
using Action = xcode::XcodeSchemeAction;

const ui::Color warningRed { 1.0, 0.3, 0.3 };
constexpr const char* shortcutURLPrefix = "shortcuts://open-shortcut?name=";

// The timer state holds seconds as a double and a tile holds whole minutes, so equality is tested
// with a tolerance. A 5 minute tile matches a total of 300.4 seconds but not one of 300.5.
bool timerMatches(const TimerActivityState& t, std::int64_t minutes) { return std::abs(t.totalDuration - double(minutes) * 60) < 0.5; }

}

// Follows the order of the model's keys. A key that has no entry for this tile's kind is dropped,
// so the list can be shorter than the keys, or empty.
std::vector<QuickActionItem> ContentView::buildTileActions(const Tile& tile) const {
    std::vector<QuickActionItem> items;
    for (const auto& key : model->quickActionKeys(tile))
        if (auto item = tileActionEntry(tile, key)) items.push_back(std::move(*item));
    return items;
}

// The same list without the edit entry for tiles whose role is app. The filter runs on the
// finished entries and matches by key, so renaming the "edit" key in tileActionEntry has to be
// repeated here.
std::vector<QuickActionItem> ContentView::quickActions(const Tile& tile) const {
    auto items = buildTileActions(tile);
    if (tile.dynamicRole == TileDynamicRole::app) std::erase_if(items, [](const QuickActionItem& i) { return i.key == "edit"; });
    return items;
}

// Turns one key into one entry for the tile's kind, or nullopt when the kind does not know the
// key. Labels and symbols are worked out now, from the current model state, while the actions run
// later. The actions therefore hold a shared copy of the view and their own copies of the tile,
// payload or minutes, never the caller's references.
std::optional<QuickActionItem> ContentView::tileActionEntry(const Tile& tile, const std::string& key) const {
    const auto self = sharedCopy();
    const ui::Color tint = colorFromHex(tile.tintHex);
    const auto runs = [self, tile] { self->runTile(tile); };
    // Captures by reference, so this helper must not outlive the call. The actions handed to it
    // capture by value. Without an explicit color the entry takes the tile's own tint.
    const auto entry = [&](std::string label, std::string symbol, std::function<void()> action, std::optional<ui::Color> color = std::nullopt) {
        return QuickActionItem { key, std::move(label), std::move(symbol), color.value_or(tint), std::move(action) };
    };
    // Tested before the switch, so every kind can be edited. It keeps only the tile's id and takes
    // a neutral color from the color scheme in place of the tint.
    if (key == "edit")
        return entry("Edit", "slider.horizontal.3", [self, id = tile.id] { self->presentation->beginEditingHomeAction(id); },
                     ui::Color(ui::hierarchicalColor(0, inheritedColorScheme())).opacity(0.78));
    const std::string& payload = tile.action.payload;
    switch (tile.action.kind) {
    case K::openApp: {
        if (key == "open") return entry("Open", "arrow.up.forward.app", runs);
        if (key == "windows") return entry("Windows", "rectangle.3.group", [self, tile] { self->showAppWindows(tile); });
        if (key == "pinApp") return pinAppQuickAction(tile, payload);
        if (key == "quit") return entry("Quit", "xmark.circle.fill", [self, payload] { self->model->quitApp(payload); }, warningRed);
        // A key that none of the app entries above claims is looked up among the Xcode ones:
        // "stop" finds Stop, an unknown key falls through to nullopt. The bundle is not compared
        // here, so the keys the model hands out decide which app gets these entries.
        for (const auto& item : xcodeQuickActions())
            if (item.key == key) return item;
        return std::nullopt;
    }
    case K::openURL:
        if (key == "open") return entry("Open", "safari.fill", runs);
        if (key == "copyLink") return entry("Copy Link", "link", [payload] { copyLinkToPasteboard(payload); });
        return std::nullopt;
    case K::runShortcut:
        if (key == "run") return entry("Run", "play.fill", runs);
        if (key == "shortcuts") return entry("Shortcuts", "wand.and.stars", [payload] { openShortcut(payload); });
        return std::nullopt;
    case K::startTimer: {
        const std::int64_t minutes = tile.action.minutes;
        // The label reads Restart once the model reports progress for this tile's number of
        // minutes, and Start otherwise. The action is the same call in both cases.
        if (key == "timerStart")
            return entry(model->timerProgress(minutes) ? "Restart" : "Start", "timer", [self, minutes] { self->model->startTimer(minutes); });
        if (key == "timerPause") {
            const auto& t = model->timerActivity;
            // The optional is tested first, so the timer is read only when there is one. Resume
            // needs a paused timer of this tile's length: a 5 minute tile reads Pause while a 10
            // minute timer is paused.
            const bool resumes = t && timerMatches(*t, minutes) && t->paused;
            return entry(resumes ? "Resume" : "Pause", resumes ? "play.fill" : "pause.fill", [self] { self->model->toggleTimerPause(); });
        }
        if (key == "timerCancel") return entry("Cancel", "xmark.circle.fill", [self] { self->cancelTimer(); }, warningRed);
        return std::nullopt;
    }
    // The key is not looked at in this case, so any key except "edit" gives the one entry. Label
    // and symbol name what a press will do, not the present state: a muted system shows Unmute
    // with the speaker waves.
    case K::toggleMute: {
        const bool muted = model->isMuted.get();
        return entry(muted ? "Unmute" : "Mute", muted ? "speaker.wave.2.fill" : "speaker.slash.fill", [self] { self->model->toggleMute(); });
    }
    case K::togglePin: {
        // As with mute, the label states the result of the press: a pinned island offers Unpin.
        const bool pinned = presentation->isPinned.get();
        return entry(pinned ? "Unpin" : "Pin", pinned ? "pin" : "pin.fill", [self] { self->presentation->togglePin(); });
    }
    case K::toggleMediaPlayPause: {
        if (key == "prev") return entry("Previous", "backward.fill", [self] { self->sendMediaCommand("previousTrack", "previous track"); });
        if (key == "next") return entry("Next", "forward.fill", [self] { self->sendMediaCommand("nextTrack", "next track"); });
        // Only "prev" and "next" are told apart, and any other key becomes the play and pause
        // entry. Having no track counts as not playing, so the entry then reads Play.
        const auto& playing = model->nowPlaying.get();
        const bool isPlaying = playing && playing->isPlaying;
        return entry(isPlaying ? "Pause" : "Play", isPlaying ? "pause.fill" : "play.fill", [self] { self->sendMediaCommand("togglePlayPause", "playpause"); });
    }
    case K::lockScreen:
        if (key == "lock") return entry("Lock", "lock.fill", runs);
        if (key == "sleep") return entry("Sleep", "zzz", [self] { self->model->sleepNow(); });
        if (key == "screenSaver") return entry("Standby", "sparkles", [self] { self->model->startScreenSaver(); });
        return std::nullopt;
    case K::startScreenSaver: return entry("Start", "sparkles", runs);
    case K::openLaunchpad: return entry("Open", "square.grid.3x3.fill", runs);
    case K::toggleLowPowerMode:
        return entry(model->isLowPowerModeEnabled.get() ? "Turn Off" : "Turn On", "tortoise.fill", [self] { self->toggleLowPowerMode(); });
    // The Passwords tile has one entry more than the panels below. Its other keys fall through on
    // purpose and share their "open" entry.
    case K::openPasswords:
        if (key == "menuBar") return entry("Menu Bar", "menubar.arrow.up.rectangle", [] { openPasswordsMenuBarExtra(); });
        [[fallthrough]];
    case K::openWiFiPanel:
    case K::openBluetoothPanel:
    case K::openNotificationCenter:
    case K::openWindowSwitcher:
    case K::openFiles:
        // These kinds have no symbol of their own here. Taking the kind's default symbol keeps the
        // entry in step with TileAction when that default changes.
        if (key == "open") return entry("Open", std::string(TileAction::defaultSystemImage(tile.action.kind)), runs);
        return std::nullopt;
    }
    return std::nullopt;
}

// Does nothing for a tile that does not open an app, or for the launcher, which is told apart by
// its bundle identifier. Otherwise the shelf is opened for the tile first and then told to load
// that app's windows.
void ContentView::showAppWindows(const Tile& tile) const {
    if (tile.action.kind != K::openApp || tile.action.payload == launcherBundleIdentifier) return;
    presentation->openWindowShelf(tile);
    windowShelf.get()->loadWindows(tile.action.payload);
}

// The pinned state is read once, while the entry is built, and goes into both the label and the
// action. A press thus does what the label said even if the pins changed in between: an entry
// drawn as Unpin always unpins.
QuickActionItem ContentView::pinAppQuickAction(const Tile& tile, const std::string& bundleID) const {
    const auto& pinnedIDs = model->pinnedAppBundleIDs.get();
    const bool pinned = std::ranges::find(pinnedIDs, bundleID) != pinnedIDs.end();
    const auto self = sharedCopy();
    return { "pinApp", pinned ? "Unpin" : "Pin", pinned ? "pin.slash.fill" : "pin.fill", colorFromHex(tile.tintHex),
             [self, bundleID, pinned] { self->toggleAppPin(bundleID, pinned); } };
}

// wasPinned is the state the entry was drawn with, so the new state is its opposite and not a
// fresh toggle of the model. Only the pin change is animated here.
void ContentView::toggleAppPin(const std::string& bundleID, bool wasPinned) const {
    ui::withAnimation(animationC(), [&] { model->setAppPinned(bundleID, !wasPinned); });
    // Its change reaction runs with the assignment.
    presentation->activeQuickActionTile = std::nullopt;
    // The entry can be pressed in a tile's quick actions or in the dock menu, so both are closed.
    // From the dock menu, runDockMenuAction makes this call once more after the action returns.
    presentation->leaveRecentAppsDockMenu();
}

// The full set of Xcode entries, with fixed colors in place of the tile's tint. tileActionEntry
// picks one from it by key, so the keys must be unique in this list and must not repeat one of the
// app keys tested before it.
std::vector<QuickActionItem> ContentView::xcodeQuickActions() const {
    const auto self = sharedCopy();
    // The model refuses them while a project opens, and sends run as a build that launches.
    const auto scheme = [self](Action action) {
        // Builds a separate closure for each scheme action, with the action and the view copied
        // into it, since the entries outlive this call.
        return [self, action] { self->model->triggerXcodeAction(action); };
    };
    return {
        { "run", "Run", "play.fill", ui::Color(0.2, 0.78, 0.42), scheme(Action::run) },
        { "build", "Build", "hammer.fill", ui::Color(0.4, 0.74, 1.0), scheme(Action::build) },
        { "test", "Test", "checkmark.seal.fill", ui::Color(1.0, 0.78, 0.35), scheme(Action::test) },
        { "stop", "Stop", "stop.fill", ui::Color(1.0, 0.3, 0.3), [self] { self->model->triggerXcodeAction(Action::stop); } },
        { "upload", "Upload", "icloud.and.arrow.up.fill", ui::Color(0.45, 0.45, 0.95), [self] { self->model->archiveAndUpload(); } },
    };
}

// Copies the text as it is, without checking that it is a URL. When the services are not installed
// or there is no pasteboard, nothing happens and no error is reported.
void ContentView::copyLinkToPasteboard(const std::string& text) {
    if (!platform::Services::isInstalled()) return;
    const auto& pasteboard = platform::Services::current().pasteboard;
    if (!pasteboard) return;
    // Cleared first, so that other representations of the earlier content do not stay beside the
    // new string.
    pasteboard->clearContents();
    pasteboard->setString(text);
}

// A shortcut named "A&B" ends in "name=A%26B", which keeps the ampersand inside the name.
std::string ContentView::shortcutURL(const std::string& name) {
    // Every reserved character is escaped, so a name can never add or change a parameter.
    return shortcutURLPrefix + Url::percentEncodeQueryValue(name);
}

// Opens nothing when the text does not parse as a URL, the services are not installed or there is
// no workspace. The caller is not told.
void ContentView::openShortcut(const std::string& name) {
    const std::string text = shortcutURL(name);
    if (!Url::parse(text) || !platform::Services::isInstalled()) return;
    if (const auto& workspace = platform::Services::current().workspace) workspace->open(text);
}

// The order matters: the ringing stops, the timer is cleared, and only then is the activity
// published, so that the cleared state is what goes out.
void ContentView::cancelTimer() const {
    model->stopTimerRinging();
    model->timerActivity = std::nullopt;
    model->publishTimerActivity();
}

// Both arguments name the same command in two spellings, such as "nextTrack" and "next track", and
// have to be kept in pairs. The model's media must be set, since it is dereferenced here.
void ContentView::sendMediaCommand(const std::string& command, const std::string& script) const {
    sendPlayerCommand(*model->media, command, script);
}

void ContentView::toggleLowPowerMode() const { model->toggleLowPowerMode(); }

// The presentation holds its own copy of the tile whose actions are shown. After the model changes
// the hidden keys, that copy is stale and is replaced here by the tile the model now has.
void ContentView::toggleQuickActionHidden(const std::string& key, const Tile& tile) const {
    model->toggleQuickActionHidden(key, tile.id);
    const auto& shown = presentation->activeQuickActionTile.get();
    // No actions are shown, or they belong to another tile, so there is no copy to refresh.
    if (!shown || shown->id != tile.id) return;
    const auto& tiles = model->tiles.get();
    const auto it = std::ranges::find_if(tiles, [&](const Tile& t) { return t.id == tile.id; });
    // A tile that has left the model's list closes its quick actions instead of leaving an old
    // copy on screen.
    presentation->activeQuickActionTile = it == tiles.end() ? std::nullopt : std::optional<Tile>(*it);
}

// Wraps an entry's action for the dock menu: check that the menu still belongs to this tile, run
// the action, bring in a pane the action may have opened, then close the menu.
void ContentView::runDockMenuAction(const QuickActionItem& item, const Tile& tile) const {
    IslandPresentation& p = *presentation;
    // The menu closed or moved to another app since the item was drawn.
    const auto& menuTile = p.recentAppsDockActionTile.get();
    if (!menuTile || menuTile->id != tile.id) return;
    if (item.action) item.action();
    // An action such as Windows sets the window shelf tile. The pending flag is set before the
    // style is synced, so that the sync can already see it, and the menu is left only after that.
    if (p.activeWindowShelfTile.get() && p.isShowingPane()) {
        p.pendingDetachedDockPaneEntry = true;
        p.syncPresentationStyle();
    }
    p.leaveRecentAppsDockMenu();
}

// One cell for both uses. In the dock menu it is compact, cannot be edited and appears without the
// swoop. In a tile's quick actions it can be edited and swoops in by its position.
ui::View ContentView::quickActionGridItem(int offset, const QuickActionItem& item, const Tile& tile, bool isMenu, bool isEditing) const {
    QuickActionItem shown = item;
    const auto self = sharedCopy();
    // The wrapper captures the untouched item and not the copy it is stored in, so the action that
    // runs is the original one and not the wrapper again.
    if (isMenu) shown.action = [self, item, tile] { self->runDockMenuAction(item, tile); };
    const std::string key = item.key;
    const ui::View button = QuickActionTileButton { .item = std::move(shown),
                                                    .isCompact = isMenu,
                                                    .isEditing = !isMenu && isEditing,
                                                    .isHidden = tile.hiddenQuickActions.contains(key),
                                                    .onToggleHide = [self, key, tile] { self->toggleQuickActionHidden(key, tile); } };
    // The key is the view's identity, so a cell stays the same view when the entries around it
    // change.
    return ui::View(TileSwoopIn { .content = button, .index = offset, .isActive = true, .isEnabled = !isMenu }).id(key);
}

}
