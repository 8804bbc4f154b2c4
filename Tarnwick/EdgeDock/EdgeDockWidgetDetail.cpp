/*
 * Turns one dock widget kind into its detail card. body() asks detailContent() for a header and
 * content built from the model's services, wraps them in a container with a context menu and key
 * handling, and subscribes the content to the objects that kind reads, so a change builds it
 * again. Values are read afresh on each build; what must outlast a build (the copied mark, loaded
 * thumbnails and keyboard focus) sits in the shared session. Appear and disappear handlers come in
 * pairs, switching activity sampling on and off and ending the thumbnail walk. Actions capture a
 * copy of the detail and, where they leave it, close it before opening something else.
 */
#include "Tarnwick/EdgeDock/EdgeDockWidgetDetail.hpp"

#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Platform/FileOpening.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Platform/Thumbnails.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"
#include "Tarnwick/EdgeDock/EdgeDockActivityDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockBatteryDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockCalendarDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDownloadsDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockHomeCard.hpp"
#include "Tarnwick/EdgeDock/EdgeDockNowPlayingDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockPopoverFocus.hpp"
#include "Tarnwick/EdgeDock/EdgeDockThermostatDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockTimerDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWeatherDetail.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Island/IslandClock.hpp"
#include "Tarnwick/Island/SystemAudioRoutePicker.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "UI/Controls.hpp"

namespace tarnwick {

using edgedockdetail::DownloadsState;

// ---- Thumbnails

std::vector<std::filesystem::path> EdgeDockThumbnailWalk::key(const std::vector<DockDownload>& items) {
    // Paths of at most `limit` leading entries, in list order. Entries still in progress count
    // here, although restart() does not queue them, so the key says which files are in view, not
    // which get a thumbnail.
    std::vector<std::filesystem::path> out;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) out.push_back(items[i].url);
    return out;
}

// Starts a walk over the leading finished downloads, or leaves the current one alone when the same
// files are still in view. This lets the view call it on each appearance and change without
// throwing away work under way.
void EdgeDockThumbnailWalk::restart(const std::vector<DockDownload>& items) {
    auto k = key(items);
    if (m_started && k == m_key) return;
    // Drops the old request and queue before the new ones are set up. It also clears m_started,
    // which is why the flag is set after this call and not before.
    stop();
    m_started = true;
    m_key = std::move(k);
    m_pending.clear();
    // The limit counts list positions, not queued files: an entry in progress uses up a place and
    // no later entry moves up to fill it.
    for (std::size_t i = 0; i < items.size() && i < limit; ++i)
        if (!items[i].isInProgress) m_pending.push_back(items[i].url);
    m_walking = true;
    next();
}

// Ends the walk but keeps the images already loaded. Clearing m_started lets a later restart()
// with the same key pass its guard and pick up the files that still have no image.
void EdgeDockThumbnailWalk::stop() {
    m_request = Cancellable();
    m_pending.clear();
    m_walking = false;
    m_started = false;
}

// Takes one step: skips files that already have an image, then requests the next one, whose answer
// calls this again. The walk ends when the queue is empty or no thumbnail service is installed.
void EdgeDockThumbnailWalk::next() {
    while (!m_pending.empty() && images.contains(m_pending.front())) m_pending.erase(m_pending.begin());
    const auto* services = platform::Services::isInstalled() ? &platform::Services::current() : nullptr;
    if (m_pending.empty() || !services || !services->thumbnails) {
        m_walking = false;
        m_request = Cancellable();
        return;
    }
    // Copied, not referenced, because the erase below destroys the front element and the callback
    // needs the path later.
    const auto file = m_pending.front();
    // Taken off the queue before the request goes out, so a file that yields no image is passed
    // over in this walk instead of being asked for again and again.
    m_pending.erase(m_pending.begin());
    // One request at a time; the answer comes on the main queue and goes on with the walk.
    m_request = services->thumbnails->generate({ file, { side, side }, scale }, [this, file](std::optional<platform::Bitmap> image) {
        // A missing image or one with a zero side is not stored, so the row keeps having no
        // thumbnail; the walk still goes on to the next file.
        if (image && image->width() > 0 && image->height() > 0) {
            images[file] = std::move(*image);
            if (changed) changed();
        }
        next();
    });
}

// Forwards changes of the copied mark and of the thumbnails as the session's own, so a view
// observing the session needs no further subscription. Both callbacks hold `this`, so the session
// must stay at one address while they are set.
EdgeDockDetailSession::EdgeDockDetailSession() : copied(MainQueue::shared()) {
    copied.changed = [this] { objectWillChange.emit(); };
    thumbnails.changed = [this] { objectWillChange.emit(); };
}

// ---- The frame

namespace {

platform::Workspace* detailWorkspace() { return platform::workspace(); }

// The style travels through the environment, so it reaches the button without being an argument of
// it.
ui::View detailActionButton(const std::string& title, std::function<void()> action) {
    return ui::View(ui::Button(ui::Text(title), std::move(action))).environment<ui::ButtonStyleKey>(EdgeDockDetailActionStyle::style());
}

ui::View detailStack(std::vector<ui::View> views) { return ui::VStack(ui::HorizontalAlignment::leading, 12, std::move(views)); }

ui::ColorScheme detailScheme(const ui::Environment& env) { return env.get<ui::ColorSchemeKey>(); }

}

// Closes the detail first and then opens the panel for the slot. Either callback may be unset, in
// which case that half is skipped.
void EdgeDockWidgetDetail::closeAndOpenPanel(EarSlot slot) const {
    if (close) close();
    if (openPanel) openPanel(slot);
}

void EdgeDockWidgetDetail::openHomeApp() const {
    if (close) close();
    // Where the desktop has no such application the request finds nothing and shows nothing.
    if (auto* workspace = detailWorkspace()) workspace->openApplication(homeApplicationPath, {}, [](Result<platform::RunningApplicationRef>) {});
}

// Builds the submenu that picks what the home widget shows. The submenu is returned even without a
// home service, then empty and disabled, so the menu keeps its shape.
ui::MenuEntry EdgeDockWidgetDetail::homeChooser() const {
    std::vector<ui::MenuEntry> children;
    bool enabled = false;
    if (model && model->homeGlance) {
        auto* home = model->homeGlance.get();
        // Choosing needs a snapshot to choose from and access that is not restricted; otherwise
        // the whole submenu is disabled, whatever entries it holds.
        enabled = home->snapshot.get() && home->access.get() != HomeBridgeMessage::Access::restricted;
        const auto selected = home->dockSelection.get();
        std::optional<std::string> section;
        for (const auto& option : edgedockdetail::homePickerOptions(*home)) {
            // A heading is added whenever the section differs from the previous option's, so
            // options of one section must be adjacent. Sections none, A, A, B give: entry,
            // divider, heading A, two entries, divider, heading B, entry. Going back to no section
            // adds neither divider nor heading.
            if (option.section != section) {
                section = option.section;
                if (section) {
                    children.push_back(ui::MenuEntry::divider());
                    auto heading = ui::MenuEntry::item(*section, nullptr);
                    // Disabled because it is a label within the list and has no action to run.
                    heading.disabled = true;
                    children.push_back(heading);
                }
            }
            auto entry = ui::MenuEntry::item(option.title, [home, tag = option.tag] {
                const auto old = home->dockSelection.get();
                // Compared with the selection at the time of the click, not with the one the menu
                // was built from, so picking the current entry writes nothing.
                if (old == tag) return;
                // The service saves a real change on its own.
                home->dockSelection = tag;
            });
            entry.checked = option.tag == selected;
            children.push_back(std::move(entry));
        }
    }
    auto menu = ui::MenuEntry::submenu("Show in dock", std::move(children));
    menu.symbolName = "slider.horizontal.3";
    menu.disabled = !enabled;
    return menu;
}

// The context menu's entries for this kind. An empty result makes body() attach no context menu at
// all, as for now playing, the clipboard and a downloads folder that is not connected.
std::vector<ui::MenuEntry> EdgeDockWidgetDetail::onwardMenu() const {
    // The actions run after this call has returned, so they capture a copy of the detail instead
    // of `this`.
    const auto self = *this;
    const auto onward = [&](const char* title, std::function<void()> action, const char* symbol = "arrow.up.right") {
        return ui::MenuEntry::item(title, std::move(action), symbol);
    };
    switch (widget) {
    case EdgeDockWidget::nowPlaying:
    case EdgeDockWidget::clipboard: return {};
    case EdgeDockWidget::nextEvent: return { onward("Open Calendar", [self] { self.closeAndOpenPanel(EarSlot::date); }) };
    case EdgeDockWidget::systemActivity: return { onward("Open System Activity", [self] { self.closeAndOpenPanel(EarSlot::systemStats); }) };
    case EdgeDockWidget::downloads:
        if (!downloads || !downloads->isConnected.get()) return {};
        return { onward("Open Downloads", [self] {
            if (self.close) self.close();
            // The service is tested again inside the action, and the folder is asked for at the
            // click, so the entry opens the folder in use at that moment.
            if (auto* workspace = detailWorkspace(); workspace && self.downloads)
                workspace->open(Url::fileUrl(self.downloads->folder(), true).absoluteString());
        }) };
    case EdgeDockWidget::deviceBatteries: return { onward("Open Battery", [self] { self.closeAndOpenPanel(EarSlot::battery); }) };
    case EdgeDockWidget::weather:
        return { onward("Weather settings", [self] {
            if (self.close) self.close();
            if (self.openWeatherSettings) self.openWeatherSettings();
        }, "gearshape") };
    case EdgeDockWidget::home: return { homeChooser(), onward("Open Home", [self] { self.openHomeApp(); }) };
    case EdgeDockWidget::timer: return { onward("More timer options", [self] { self.closeAndOpenPanel(EarSlot::timer); }) };
    }
    // Reached only for a value outside the enumeration, as each listed kind returns above.
    return {};
}

// Brings the kind's data up to date when the detail appears. Kinds that need nothing fetched or
// started fall through to the default.
void EdgeDockWidgetDetail::handleAppear() const {
    if (!model) return;
    auto& m = *model;
    switch (widget) {
    case EdgeDockWidget::nextEvent:
        if (m.calendarGlance) m.calendarGlance->refresh(false);
        break;
    case EdgeDockWidget::systemActivity:
        // The flag tells the model that someone is looking at the activity detail. It is set
        // before refreshSamplingDemand() so that call sees the new state, and the test keeps a
        // repeated appearance from asking again.
        if (!m.edgeDockActivityDetailIsOpen) {
            m.edgeDockActivityDetailIsOpen = true;
            m.refreshSamplingDemand();
        }
        break;
    case EdgeDockWidget::weather:
        if (m.weather) m.weather->refreshIfStale();
        break;
    default: break;
    }
}

// Undoes handleAppear(): the flag is cleared first and the demand worked out after it. Without
// this the model would go on counting the activity detail as open.
void EdgeDockWidgetDetail::handleDisappear() const {
    if (model && widget == EdgeDockWidget::systemActivity && model->edgeDockActivityDetailIsOpen) {
        model->edgeDockActivityDetailIsOpen = false;
        model->refreshSamplingDemand();
    }
    // The thumbnails end with the detail.
    if (const auto& s = session.get()) s->thumbnails.stop();
}

// ---- Actions

void EdgeDockWidgetDetail::copyClip(const EdgeDockClipItem& item) const {
    // Restores a clip and marks it as copied. The row carries a display item, so the clip itself
    // is looked up by id in the current list; one that has left the list since the row was built
    // is ignored.
    if (!model || !model->clipboard) return;
    const auto& clips = model->clipboard->clips.get();
    const auto found = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == item.id; });
    if (found == clips.end()) return;
    // A copy, because restoring may rearrange the list that `found` points into, and the id is
    // still needed for the mark below.
    const Clip clip = *found;
    model->clipboard->restore(clip);
    if (const auto& s = session.get()) s->copied.mark(clip.id);
}

// Searches the clips the rows were built with, not the current list, so a drag carries what the
// row showed even if the history has moved on. An id without a match gives an empty drag item.
EdgeDockDragItem EdgeDockWidgetDetail::clipDragItem(const EdgeDockClipItem& item, const std::vector<Clip>& builtWith) const {
    for (const auto& clip : builtWith)
        if (clip.id == item.id) return EdgeDockDragItem::forClip(clip);
    return {};
}

void EdgeDockWidgetDetail::openDownload(const EdgeDockDownloadItem& item) const {
    if (close) close();
    // The user's own request: the file opens with its default application.
    if (auto* workspace = detailWorkspace()) workspace->open(item.id.absoluteString());
}

void EdgeDockWidgetDetail::revealDownload(const EdgeDockDownloadItem& item) const {
    // Shows a download in its folder. The path must still be in the service's list; if it is not,
    // the function returns before closing, so the detail stays open.
    if (!downloads) return;
    const auto path = item.id.filePath();
    const auto& items = downloads->items.get();
    const auto found = std::find_if(items.begin(), items.end(), [&](const DockDownload& d) { return d.url == path; });
    if (found == items.end()) return;
    // Copied out of the list before close() runs, so the reveal does not depend on the list entry
    // still being there afterwards.
    const auto url = found->url;
    if (close) close();
    if (const auto& opening = platform::FileOpening::installed()) opening->revealItems({ url });
}

void EdgeDockWidgetDetail::connectCalendar() const {
    // Uses the same split as the button title in detailContent(): after a denial it opens the
    // privacy settings, in any other state it requests access.
    if (!model || !model->calendarGlance) return;
    auto& calendar = *model->calendarGlance;
    if (calendar.accessState.get() == CalendarGlanceService::AccessState::denied) calendar.openPrivacySettings();
    else calendar.requestAccess();
}

void EdgeDockWidgetDetail::startTimer(int minutes) const {
    if (model) model->startTimer(minutes);
}

void EdgeDockWidgetDetail::cancelTimer() const {
    // Stops any ringing, clears the activity and publishes last, so that what is published is
    // already the state without a timer.
    if (!model) return;
    model->stopTimerRinging();
    model->timerActivity.reset();
    model->publishTimerActivity();
}

// Silences a ringing timer and leaves the timer activity itself alone, unlike cancelTimer().
void EdgeDockWidgetDetail::dismissRinging() const {
    if (model && model->timerRinging.get()) model->stopTimerRinging();
}

// Both arguments name the same action for two routes. The script runs only when send() reports
// failure, so a command that was accepted is not carried out twice, which for a toggle would
// cancel it out.
void EdgeDockWidgetDetail::sendMediaCommand(const char* command, const char* script) const {
    if (!model || !model->media) return;
    if (!model->media->mediaRemote.send(command)) model->media->runPlayerScript(script);
}

// Text for the timer header, or nothing while ringing or without a timer; detailContent() then
// puts the "More" link in its place. A paused timer reads "Paused", as it has no fixed end while
// it stands still.
std::optional<std::string> EdgeDockWidgetDetail::timerHeaderText() const {
    if (!model || model->timerRinging.get()) return std::nullopt;
    const auto timer = model->primaryTimerActivity();
    if (!timer) return std::nullopt;
    if (timer->paused) return "Paused";
    return "Ends at " + formatDate(timer->endsAt, DateStyle::none, DateStyle::shortStyle);
}

// The power line for the first battery entry combined with the model's battery state, so the order
// of `batteries` matters here. An empty list gives an empty text.
std::string EdgeDockWidgetDetail::computerPowerSubtitle() const {
    if (!model || batteries.empty()) return {};
    return EdgeDockBatteryDetailItem::powerLine(batteries.front(), model->battery.get());
}

// ---- The contents

ui::View EdgeDockWidgetDetail::glanceWidget(GlanceModule module) const {
    // Draws a glance module at a fixed size through a hook. While no hook is set the result is an
    // empty view, so callers need no test of their own.
    if (!EdgeDockDetailHooks::glanceWidget) return ui::View();
    return EdgeDockDetailHooks::glanceWidget(module, clampedSpan(module, 2))
        .frame(ui::size(widget == EdgeDockWidget::weather ? 304 : 292, 166), ui::Alignment::center);
}

// Builds header and content for the current kind. A missing model or required service gives an
// empty view; a service that is there but has no data or no permission gives a placeholder, in
// most cases with a button for the next step.
ui::View EdgeDockWidgetDetail::detailContent(const ui::Environment& env) const {
    if (!model) return ui::View();
    auto& m = *model;
    const auto scheme = detailScheme(env);
    const bool dark = scheme == ui::ColorScheme::dark;
    const auto ink = edgeDockWidgetTint(widget, scheme);
    // One instant for the whole build, so that ages, hours and remaining times in the same card
    // agree with each other.
    const auto now = m.clock.now.get();
    const auto self = *this;
    const auto header = [&](std::string title, std::string symbol, ui::View trailing = ui::View()) {
        return ui::View(EdgeDockDetailHeader { std::move(title), std::move(symbol), ink, std::move(trailing) });
    };
    const auto onward = [](std::string title, std::function<void()> action) { return ui::View(EdgeDockDetailOnward { std::move(title), std::move(action) }); };
    const auto& s = session.get();

    switch (widget) {
    case EdgeDockWidget::clipboard: {
        // The list is copied because the drag closure below keeps it: rows and drags then refer to
        // the same clips.
        const auto clips = m.clipboard ? m.clipboard->clips.get() : std::vector<Clip> {};
        const auto icons = edgedockdetail::Icons::standard();
        EdgeDockClipboardDetail body;
        for (const auto& c : clips) body.items.push_back(edgedockdetail::clipItem(c, now, icons));
        if (s) body.copiedID = s->copied.current();
        body.copy = [self](const EdgeDockClipItem& item) { self.copyClip(item); };
        body.drag = [self, clips](const EdgeDockClipItem& item) { return self.clipDragItem(item, clips); };
        const auto count = edgedockdetail::clipCountText(clips.size());
        return detailStack({ header("Clipboard", "doc.on.clipboard", count ? ui::View(ui::Text(*count).font(ui::Font::system(11).monospacedDigit())) : ui::View()), body });
    }
    case EdgeDockWidget::downloads: {
        if (!downloads) return ui::View();
        auto& service = *downloads;
        const auto state = edgedockdetail::downloadsState(service);
        ui::View trailing;
        // The folder link is left out while disconnected or failing; in those states the content
        // offers its own button to connect or try again.
        if (service.isConnected.get() && !service.error.get())
            trailing = onward("Open folder", [self] {
                if (self.close) self.close();
                if (auto* workspace = detailWorkspace(); workspace && self.downloads)
                    workspace->open(Url::fileUrl(self.downloads->folder(), true).absoluteString());
            });
        ui::View body;
        switch (state) {
        case DownloadsState::consent:
            body = detailStack({ EdgeDockDetailEmpty { "arrow.down.circle", "Your latest downloads",
                                                       "Connect your Downloads folder to keep recent files within reach.", ink },
                                 detailActionButton("Connect Downloads", [d = downloads] { d->connect(); }) });
            break;
        case DownloadsState::unavailable:
            body = detailStack({ EdgeDockDetailEmpty { "folder.badge.questionmark", "Folder unavailable", service.error->value_or(""),
                                                       EdgeDockColor::orange().resolved(dark) },
                                 detailActionButton("Try Again", [d = downloads] { d->retry(); }) });
            break;
        case DownloadsState::empty:
            body = EdgeDockDetailEmpty { "arrow.down.circle", "All caught up", "New downloads will appear here.", ink };
            break;
        case DownloadsState::list: {
            EdgeDockDownloadsDetail list;
            const auto icons = edgedockdetail::Icons::standard();
            // Stands in for the session's images when there is no session, so the rows are built
            // the same way and simply have no thumbnails.
            const std::map<std::filesystem::path, platform::Bitmap> none;
            const auto& items = service.items.get();
            // The flag `i == 0` singles out the first entry of the service's list, so it depends
            // on the order the service keeps.
            for (std::size_t i = 0; i < items.size(); ++i)
                list.items.push_back(edgedockdetail::downloadItem(items[i], i == 0, now, s ? s->thumbnails.images : none, icons));
            list.open = [self](const EdgeDockDownloadItem& item) { self.openDownload(item); };
            list.reveal = [self](const EdgeDockDownloadItem& item) { self.revealDownload(item); };
            list.drag = [](const EdgeDockDownloadItem& item) { return EdgeDockDragItem::forFile(item.id.filePath()); };
            body = list;
            break;
        }
        }
        // The thumbnail walk follows the first six entries while the body shows and ends with it.
        const auto key = EdgeDockThumbnailWalk::key(service.items.get());
        // Joins the key into one comparable text for onChange. The line break keeps different
        // lists apart: "/x" with "/y/z" and "/x/y" with "/z" would both join to "/x/y/z" without
        // it.
        std::string keyText;
        for (const auto& p : key) keyText += p.string() + '\n';
        // Held weakly, so callbacks stored in the view tree do not keep the session alive; once it
        // is gone they do nothing.
        const std::weak_ptr<EdgeDockDetailSession> weak = s;
        // Reads the items when it fires, not when the view was built, so the walk starts from the
        // current list.
        const auto restart = [weak, d = downloads] {
            if (const auto held = weak.lock()) held->thumbnails.restart(d->items.get());
        };
        body = body.onAppear(restart).onChange(keyText, restart).onDisappear([weak] {
            if (const auto held = weak.lock()) held->thumbnails.stop();
        });
        return detailStack({ header("Downloads", "arrow.down.circle", trailing), body });
    }
    case EdgeDockWidget::systemActivity: {
        if (!m.systemStats) return ui::View();
        const auto& stats = *m.systemStats;
        ui::View readout;
        // The network readout waits for the first processor sample, so the header does not show
        // rates before anything has been measured.
        if (!stats.cpuHistory->empty()) {
            const auto down = edgedockdetail::rateText(stats.networkDownBytesPerSec.get());
            const auto up = edgedockdetail::rateText(stats.networkUpBytesPerSec.get());
            const auto arrow = [](const char* name) { return ui::View(ui::Image::system(name)).font(ui::Font::system(8, ui::Weight::bold)); };
            // Arrows and figures are hidden from assistive technology as separate parts and
            // replaced by one spoken label, since an arrow alone would not say which rate follows.
            readout = ui::HStack(ui::VerticalAlignment::center, 4, { arrow("arrow.down"), ui::Text(down), arrow("arrow.up").padding(EdgeInsets { 0, 4, 0, 0 }), ui::Text(up) })
                          .font(ui::Font::system(11).monospacedDigit())
                          .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
                          .accessibilityLabel("Network, " + down + " down, " + up + " up");
        }
        // The running applications are collected so that processItem() can match a process to a
        // name and an icon. Without a workspace the list is empty and the processes are still
        // shown.
        std::vector<edgedockdetail::RunningApp> running;
        if (const auto* workspace = detailWorkspace())
            for (const auto& app : workspace->runningApplications()) {
                // The executable is stored as a bare file name without its folders. Name,
                // executable and icon are independent: an application lacking one of the last two
                // is still listed.
                edgedockdetail::RunningApp r { app->localizedName(), std::nullopt, std::nullopt };
                if (const auto exe = app->executableURL()) r.executable = exe->filename().string();
                if (const auto id = app->bundleIdentifier(); id && !id->empty()) r.icon = AppIconCache::shared().icon(*id);
                running.push_back(std::move(r));
            }
        EdgeDockActivityDetail body;
        body.metrics = edgedockdetail::activityMetrics(stats, dark);
        const auto& top = stats.topProcesses.get();
        // At most three processes, fewer when the service reports fewer.
        for (std::size_t i = 0; i < top.size() && i < 3; ++i) body.processes.push_back(edgedockdetail::processItem(int(i), top[i], running));
        return detailStack({ header("Activity", "cpu", readout), body });
    }
    case EdgeDockWidget::nextEvent: {
        if (!m.calendarGlance) return ui::View();
        const auto& calendar = *m.calendarGlance;
        const auto weekday = text::DateFormatter::withPattern("EEEE").string(now);
        ui::View head = header(weekday, "calendar", onward("Calendar", [self] { self.closeAndOpenPanel(EarSlot::date); }));
        // Any state but authorized shows the connect placeholder; only a denial changes the
        // button, which then leads to the settings.
        if (calendar.accessState.get() != CalendarGlanceService::AccessState::authorized) {
            const bool denied = calendar.accessState.get() == CalendarGlanceService::AccessState::denied;
            return detailStack({ head, EdgeDockDetailEmpty { "calendar", "Your next event, here", "Connect Calendar to see what\u2019s coming up.", ink },
                                 detailActionButton(denied ? "Open Calendar Settings" : "Connect Calendar", [self] { self.connectCalendar(); }) });
        }
        const auto parts = edgedockdetail::calendarParts(calendar.todaysEvents.get(), calendar.tomorrowFirstEvent.get(), now);
        // The join address is captured by value for the click. An event without one gets an action
        // that does nothing.
        EdgeDockCalendarDetail body { now, Calendar::current(), parts.next, parts.later, parts.tomorrow, parts.hadEventsToday, [url = parts.joinURL] {
                                         if (auto* workspace = detailWorkspace(); workspace && url) workspace->open(url->absoluteString());
                                     } };
        return detailStack({ head, body });
    }
    case EdgeDockWidget::weather: {
        if (!m.weather) return ui::View();
        const auto& weather = *m.weather;
        const auto& reading = weather.reading.get();
        const bool hasCity = reading && reading->city;
        ui::View attribution = EdgeDockDetailHooks::weatherAttribution ? EdgeDockDetailHooks::weatherAttribution(weather, dark) : ui::View();
        ui::View head = header(hasCity ? *reading->city : "Weather", hasCity ? "location.fill" : "cloud.sun", attribution);
        // Without a reading the title tells a fetch under way from a pause, while the line below
        // shows the last error if there is one and otherwise the hint to choose a location.
        if (!reading)
            return detailStack({ head, EdgeDockDetailEmpty { "cloud.sun", weather.isRefreshing.get() ? "Getting the forecast" : "Weather for your day",
                                                             weather.lastError.get().value_or("Choose your location in Weather settings."), ink } });
        const auto unit = weather.unit.get();
        EdgeDockWeatherDetail body;
        body.temperature = edgedockdetail::temperatureText(reading->temperatureC, unit);
        body.condition = reading->conditionName();
        // The reading's own symbol wins; without one it is derived from the weather code and
        // whether it is day.
        body.symbol = reading->conditionSymbolName.value_or(WeatherGlanceService::symbolName(reading->weatherCode, reading->isDay));
        body.range = edgedockdetail::rangeText(*reading, unit);
        body.hours = edgedockdetail::weatherHours(*reading, unit, now, text::usesTwelveHourClock());
        body.days = edgedockdetail::weatherDays(*reading, unit, now, Calendar::current());
        return detailStack({ head, body });
    }
    case EdgeDockWidget::nowPlaying: {
        // The player's display name for the header. Each step may fail (no track, no bundle
        // identifier, no workspace, application not found), and the header then simply has no
        // trailing text.
        std::optional<std::string> player;
        if (m.hasNowPlayingTrack())
            if (const auto& state = m.nowPlaying.get(); state && state->bundleIdentifier)
                if (auto* workspace = detailWorkspace())
                    if (const auto location = workspace->urlForApplication(*state->bundleIdentifier)) {
                        auto name = workspace->applicationDisplayName(*location);
                        // Drops the four characters of the extension: "Music.app" has nine and
                        // becomes "Music" with five. A name that was nothing but the extension
                        // ends up empty and is not shown.
                        if (name.ends_with(".app")) name.resize(name.size() - 4);
                        if (!name.empty()) player = name;
                    }
        ui::View head = header("Now Playing", "music.note", player ? ui::View(ui::Text(*player)) : ui::View());
        // The system's secondary label colour.
        const auto picker = [dark] { return ui::View(SystemAudioRoutePicker { true, ui::Color::gray(dark ? 1 : 0, 0.55) }); };
        const auto output = m.outputDeviceName.get();
        const auto state = m.nowPlaying.get();
        // A state with an empty title counts as nothing playing and gets the idle layout below.
        if (state && !state->title.empty()) {
            // The timeline runs its closure again every second without a new build of the card, so
            // it needs a copy of the state. Elapsed time is worked out from that copy and the
            // tick's date; a new track arrives through body() observing the model.
            const auto built = *state;
            ui::View timeline = ui::TimelineView(ui::TimelineSchedule::periodic(Date::now(), 1.0), [self, built, output, picker](const ui::TimelineContext& c) {
                const auto times = edgedockdetail::playingTimes(built, c.date);
                EdgeDockNowPlayingDetail d;
                d.title = built.title;
                d.artist = built.artist;
                d.artwork = built.artwork;
                d.isPlaying = built.isPlaying;
                d.canSkip = true;
                d.elapsed = times.elapsed;
                d.duration = times.duration;
                d.output = output;
                d.previous = [self] { self.sendMediaCommand("previousTrack", "previous track"); };
                d.playPause = [self] { self.sendMediaCommand("togglePlayPause", "playpause"); };
                d.next = [self] { self.sendMediaCommand("nextTrack", "next track"); };
                d.outputPicker = picker;
                return ui::View(d);
            });
            return detailStack({ head, timeline });
        }
        // With nothing playing, skipping is off and its two actions are empty, but play/pause
        // still sends its command so that playback can be started from here.
        EdgeDockNowPlayingDetail idle;
        idle.isPlaying = false;
        idle.canSkip = false;
        idle.output = output;
        idle.previous = [] {};
        idle.next = [] {};
        idle.playPause = [self] { self.sendMediaCommand("togglePlayPause", "playpause"); };
        idle.outputPicker = picker;
        return detailStack({ head, idle });
    }
    case EdgeDockWidget::deviceBatteries: {
        EdgeDockBatteryDetail body { EdgeDockBatteryDetailItem::rows(batteries, m.battery.get()) };
        return detailStack({ header("Battery", "bolt.fill", onward("Details", [self] { self.closeAndOpenPanel(EarSlot::battery); })), body });
    }
    case EdgeDockWidget::timer: {
        const auto timer = m.primaryTimerActivity();
        std::vector<int> presets;
        for (const auto p : m.timerPresets.get()) presets.push_back(int(p));
        const auto start = [self](int minutes) { self.startTimer(minutes); };
        ui::View trailing;
        if (const auto text = timerHeaderText()) trailing = ui::Text(*text);
        else trailing = onward("More", [self] { self.closeAndOpenPanel(EarSlot::timer); });
        ui::View head = header("Timer", "timer", trailing);
        // Tested before the timer itself, because a timer activity may still exist while it rings.
        // The ringing layout has an empty pause action and its stop action silences the ring.
        if (m.timerRinging.get())
            return detailStack({ head, EdgeDockTimerDetail { "Time\u2019s up", 0, false, true, [] {}, [self] { self.dismissRinging(); } },
                                 EdgeDockTimerPresets { presets, true, start } });
        if (timer)
            return detailStack({ head,
                                 EdgeDockTimerDetail { timerRemainingText(*timer, now), edgedockdetail::timerFraction(*timer, now), timer->paused, false,
                                                       [mm = model] { mm->toggleTimerPause(); }, [self] { self.cancelTimer(); } },
                                 EdgeDockTimerPresets { presets, true, start } });
        // No timer and no ringing: the presets stand alone, and the flag that is true beside a
        // timer is false here.
        return detailStack({ head, EdgeDockTimerPresets { presets, false, start } });
    }
    case EdgeDockWidget::home: {
        if (!m.homeGlance || !m.weather) return ui::View();
        auto& home = *m.homeGlance;
        // Until the home data is ready, the glance module takes the place of the controls and the
        // header has no link.
        if (!edgedockdetail::homeIsReady(home)) return detailStack({ header("Home", "house.fill"), glanceWidget(GlanceModule::homeKit) });
        const auto target = home.resolvedDockItem();
        std::vector<ui::View> rows { header(edgedockdetail::homeTitle(target), "house.fill", onward("Home", [self] { self.openHomeApp(); })) };
        // The accessory is tested for presence before its kind is read. Only a thermostat gets the
        // larger control; any other target, or an accessory that cannot be resolved, goes to the
        // general card.
        if (target.kind == EdgeDockHomeTarget::Kind::accessory && target.accessory && target.accessory->kind == HomeAccessorySnapshot::Kind::thermostat)
            rows.push_back(edgedockdetail::thermostatDetail(*target.accessory, home, *m.weather));
        else rows.push_back(edgedockdetail::homeCard(target, home, m.weather->unit.get()));
        // An error is added as a last row below the controls, so a failed request does not take
        // them away.
        if (const auto& error = home.lastError.get()) rows.push_back(ui::Text(*error).font(ui::Font::system(11)).foregroundStyle(edgeDockDetailQuiet(env)));
        return detailStack(std::move(rows));
    }
    }
    return ui::View();
}

// Assembles the card: content first, then its subscriptions, then the container with menu,
// handlers and focus.
ui::View EdgeDockWidgetDetail::body(const ui::Environment& env) const {
    const auto self = *this;
    const auto s = session.get();
    ui::View content = detailContent(env);
    if (model) {
        // Rebuilt when what the kind shows announces a change.
        auto& m = *model;
        // Each kind observes the objects whose changes should redraw it. The clock is among them
        // just for the next event and the timer, whose text changes as time passes; a kind that
        // reads more values in detailContent() must be added here too or it will show old ones.
        switch (widget) {
        case EdgeDockWidget::nextEvent:
            if (m.calendarGlance) content = content.observe(*m.calendarGlance);
            content = content.observe(m.clock);
            break;
        case EdgeDockWidget::clipboard:
            if (m.clipboard) content = content.observe(*m.clipboard);
            break;
        case EdgeDockWidget::systemActivity:
            if (m.systemStats) content = content.observe(*m.systemStats);
            break;
        case EdgeDockWidget::downloads:
            if (downloads) content = content.observe(*downloads);
            break;
        case EdgeDockWidget::weather:
            if (m.weather) content = content.observe(*m.weather);
            break;
        case EdgeDockWidget::home:
            if (m.homeGlance) content = content.observe(*m.homeGlance);
            if (m.weather) content = content.observe(*m.weather);
            break;
        case EdgeDockWidget::timer: content = content.observe(m.clock); break;
        case EdgeDockWidget::nowPlaying:
        // These two read values held by the model itself, such as the playing state, the output
        // device and the battery, so they observe the whole model.
        case EdgeDockWidget::deviceBatteries: content = content.observe(m); break;
        }
    }
    // Brings in copied marks, arriving thumbnails and focus moves, which no service announces.
    if (s) content = content.observe(*s);
    ui::View card = ui::View(EdgeDockDetailContainer { contentWidth(widget), content })
                        .background(ui::View(EdgeDockPopoverFocus { openedWithKeyboard }));
    const auto menu = onwardMenu();
    // An empty menu is not attached, so a secondary click on such a card brings up nothing instead
    // of an empty menu.
    if (!menu.empty()) card = card.contextMenu(menu);
    card = card.onExitCommand([self] { if (self.close) self.close(); })
               .onAppear([self] { self.handleAppear(); })
               .onDisappear([self] { self.handleDisappear(); });
    if (s) {
        const std::weak_ptr<EdgeDockDetailSession> weak = s;
        // Gives controls inside the card read and write access to the focus kept in the session,
        // so it survives a rebuild of the content. The weak pointer makes reads return nothing and
        // writes do nothing once the session has ended.
        const ui::Binding<std::optional<std::string>> focus(
            [weak]() -> std::optional<std::string> {
                const auto held = weak.lock();
                return held ? held->focus : std::nullopt;
            },
            [weak](std::optional<std::string> value) {
                const auto held = weak.lock();
                // Writing the value already held must not announce a change: each announcement
                // rebuilds the card, and a control that writes its focus during a rebuild would
                // otherwise set off another.
                if (!held || held->focus == value) return;
                held->focus = std::move(value);
                held->objectWillChange.emit();
            });
        card = card.environment<EdgeDockDetailFocusKey>(EdgeDockDetailFocusKey::Value(focus));
    }
    return card;
}

}
