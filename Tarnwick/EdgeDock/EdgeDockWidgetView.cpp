/*
 * Builds the dock face of one widget, with its popover and its draggable item, and carries out the
 * actions pressed on it. Each call of body takes a fresh value and hands the face callbacks that
 * hold a copy of the view. Those callbacks lead to open and perform, which work on the model's
 * services. The detail binding names the widget whose popover is showing, so opening one widget
 * and closing another both go through it. A sample, or a view without a model, gets a face but no
 * popover, no subscriptions and no effect from its actions.
 */
#include "Tarnwick/EdgeDock/EdgeDockWidgetView.hpp"

#include "Foundation/RunLoop.hpp"
#include "Foundation/TypeIdentifier.hpp"
#include "Platform/Event.hpp"
#include "Platform/FileOpening.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetFace.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "UI/HitTesting.hpp"
#include "UI/Presentation.hpp"

namespace tarnwick {

// ---- Drag items

EdgeDockDragItem EdgeDockDragItem::forFile(const std::filesystem::path& path) {
    EdgeDockDragItem item;
    item.kind = Kind::file;
    item.file = path;
    item.url = Url::fileUrl(path, false);
    return item;
}

EdgeDockDragItem EdgeDockDragItem::forClip(const Clip& clip) {
    // Files win over the clip's kind and payload, and only the first is dragged: a clip of three
    // files gives one item.
    if (!clip.fileURLs.empty()) return forFile(clip.fileURLs.front());
    EdgeDockDragItem item;
    if (clip.kind == Clip::Kind::link) {
        // A link that does not parse or has no scheme falls through to the payload, then to plain
        // text.
        if (auto url = Url::parse(clip.preview); url && url->scheme()) {
            item.kind = Kind::url;
            item.url = std::move(url);
            return item;
        }
    }
    // The type identifiers are kept as they are here; mimeData translates them.
    if (!clip.payload.empty()) {
        item.kind = Kind::data;
        for (const auto& [type, bytes] : clip.payload) item.data.emplace_back(type, bytes.bytes());
        return item;
    }
    item.kind = Kind::text;
    item.text = clip.preview;
    return item;
}

// The result is empty for an empty item, for a file or link without a URL, and for data whose
// types all lack a MIME type.
std::vector<std::pair<std::string, Bytes>> EdgeDockDragItem::mimeData() const {
    std::vector<std::pair<std::string, Bytes>> out;
    switch (kind) {
    case Kind::empty: break;
    case Kind::file:
    case Kind::url:
        if (url) {
            // The uri-list format ends every line with CRLF, even a single one. A link is offered
            // as plain text too, a file is not.
            out.emplace_back("text/uri-list", bytesOf(url->absoluteString() + "\r\n"));
            if (kind == Kind::url) out.emplace_back("text/plain;charset=utf-8", bytesOf(url->absoluteString()));
        }
        break;
    case Kind::data:
        for (const auto& [type, bytes] : data) {
            const auto identifier = TypeIdentifier::withIdentifier(type);
            const auto mime = identifier ? identifier->preferredMimeType() : std::nullopt;
            if (!mime) continue;
            // The first entry of a MIME type wins: if two identifiers both map to image/png, the
            // second is dropped, so the payload's order decides.
            if (std::none_of(out.begin(), out.end(), [&](const auto& e) { return e.first == *mime; })) out.emplace_back(*mime, bytes);
        }
        break;
    case Kind::text: out.emplace_back("text/plain;charset=utf-8", bytesOf(text)); break;
    }
    return out;
}

// ---- The widget view

EdgeDockWidgetValue EdgeDockWidgetView::value() const {
    // The null check here is what allows the dereference below.
    if (isSample || !model) return EdgeDockWidgetValue::sample(widget, fileIcon);
    return EdgeDockWidgetValue::make(widget, *model, downloads, accessories, fileIcon);
}

void EdgeDockWidgetView::open() const {
    // Reads the event being handled, so this must run during the press itself. With no current
    // event the opening does not count as a keyboard one.
    const auto* event = ui::detail::currentEvent();
    open(event && event->type == platform::EventType::keyDown);
}

void EdgeDockWidgetView::open(bool fromKeyboard) const {
    if (isSample) return;
    // Stored before the branches so that an opening deferred to the next turn has it too; body
    // passes it to the popover's content.
    openedWithKeyboard = fromKeyboard;
    const auto current = detail.get();
    if (current == widget) {
        detail.set(std::nullopt);
    } else if (current) {
        // The reopen guard is not consulted on this path. The queued call holds its own binding
        // and widget, so it does not need this view to exist any more.
        detail.set(std::nullopt);
        // The other popover closes first; this one opens on the next turn, whatever happened meanwhile.
        MainQueue::shared().async([binding = detail, w = widget] { binding.set(w); });
    } else if (Date::now().timeIntervalSince(dismissedAt.get()) > reopenGuard) {
        // A press that first dismisses the popover arrives here with detail already empty; without
        // the guard that same press would open it again.
        detail.set(widget);
    }
}

void EdgeDockWidgetView::popoverDismissed() const {
    // By the time a dismissal is reported, detail may already name another widget, whose popover
    // must stay. A close made by open has emptied detail as well, so it leaves dismissedAt alone
    // and the next press can reopen at once.
    if (detail.get() != widget) return;
    detail.set(std::nullopt);
    dismissedAt = Date::now();
}

std::optional<Url> EdgeDockWidgetView::joinURL() const {
    if (widget != EdgeDockWidget::nextEvent || !model) return std::nullopt;
    const auto event = EdgeDockWidgetValue::upcomingEvent(*model);
    if (!event || !event->joinURL) return std::nullopt;
    // For a 10:00 event, 9:50 gives 600 seconds and a link, 9:49 gives 660 and none. A started
    // event gives a negative interval and passes.
    if (!(event->start.timeIntervalSince(model->clock.now.get()) <= 600)) return std::nullopt;
    return event->joinURL;
}

namespace {

void openWidgetURLWithWorkspace(const Url& url) {
    if (const auto& workspace = platform::Services::current().workspace) workspace->open(url.absoluteString());
}

void sendWidgetMediaCommand(IslandViewModel& model, const char* command, const char* script) {
    if (!model.media) return;
    // The script is only the fallback for a refused command; running both would skip two tracks or
    // undo a pause.
    if (!model.media->mediaRemote.send(command)) model.media->runPlayerScript(script);
}

}

void EdgeDockWidgetView::perform(const EdgeDockFaceAction& action) const {
    if (isSample || !model) return;
    auto& m = *model;
    using K = EdgeDockFaceAction::Kind;
    using AK = HomeAccessorySnapshot::Kind;
    // Looked up at the press, since the target may have changed after the face was drawn. Without
    // a home service this is a default target, which must carry no accessory or scene, because the
    // cases below then use homeGlance unchecked.
    const auto homeTarget = [&] { return m.homeGlance ? m.homeGlance->resolvedDockItem() : EdgeDockHomeTarget {}; };
    const auto reachableAccessory = [&]() -> std::optional<HomeAccessorySnapshot> {
        const auto t = homeTarget();
        if (t.kind != EdgeDockHomeTarget::Kind::accessory || !t.accessory || !t.accessory->isReachable) return std::nullopt;
        return t.accessory;
    };
    switch (action.kind) {
    case K::startTimer: m.startTimer(action.minutes); break;
    case K::previousTrack: sendWidgetMediaCommand(m, "previousTrack", "previous track"); break;
    case K::playPause: sendWidgetMediaCommand(m, "togglePlayPause", "playpause"); break;
    case K::nextTrack: sendWidgetMediaCommand(m, "nextTrack", "next track"); break;
    case K::join:
        if (const auto url = joinURL()) openWidgetURLWithWorkspace(*url);
        break;
    case K::raiseTarget:
    case K::lowerTarget:
        if (const auto a = reachableAccessory()) {
            // Steps are in Celsius: one Fahrenheit degree is 5/9, so 20 °C (68 °F) becomes about
            // 20.56 (69 °F). Without a weather service the step is 0.5.
            const double step = m.weather && m.weather->usesFahrenheit() ? 5.0 / 9.0 : 0.5;
            m.homeGlance->adjustTarget(*a, action.kind == K::raiseTarget ? step : -step);
        }
        break;
    case K::toggleDevice:
        // Locks and garage doors are left out because a toggle could unlock or open them; their
        // own cases below work in one direction only.
        if (const auto a = reachableAccessory(); a && a->kind != AK::lock && a->kind != AK::garageDoor) m.homeGlance->toggle(*a);
        break;
    case K::lockDevice:
        // toggle reverses the state, so it runs only while the lock reports unlocked; a late press
        // cannot unlock it.
        if (const auto t = homeTarget(); t.kind == EdgeDockHomeTarget::Kind::accessory && t.accessory && t.accessory->kind == AK::lock
            && t.accessory->isLocked == false)
            m.homeGlance->toggle(*t.accessory);
        break;
    case K::closeDevice:
        if (const auto t = homeTarget(); t.kind == EdgeDockHomeTarget::Kind::accessory && t.accessory
            && t.accessory->kind == AK::garageDoor && t.accessory->isOpen == true)
            m.homeGlance->toggle(*t.accessory);
        break;
    case K::runScene:
        if (const auto t = homeTarget(); t.kind == EdgeDockHomeTarget::Kind::scene && t.scene) m.homeGlance->runScene(t.scene->id);
        break;
    case K::toggleTimer: m.toggleTimerPause(); break;
    case K::cancelTimer:
        // Publishing comes last so that it runs with the activity already cleared.
        m.stopTimerRinging();
        m.timerActivity.reset();
        m.publishTimerActivity();
        break;
    case K::stopChime: m.stopTimerRinging(); break;
    case K::openLink:
        // The history keeps link clips only for http and https URLs with a host.
        if (const auto clip = m.clipboard ? m.clipboard->latestClip() : std::nullopt; clip && clip->kind == Clip::Kind::link)
            if (const auto url = Url::parse(clip->preview); url && url->scheme()) openWidgetURLWithWorkspace(*url);
        break;
    case K::revealDownload:
        if (const auto d = downloads ? downloads->featuredDownload() : std::nullopt; d && !d->isInProgress)
            if (const auto& opening = platform::FileOpening::installed()) opening->revealItems({ d->url });
        break;
    }
}

std::optional<std::function<EdgeDockDragItem()>> EdgeDockWidgetView::dragItem() const {
    if (isCollapsed || isSample || !model) return std::nullopt;
    if (widget == EdgeDockWidget::clipboard) {
        // The item is fixed when the face is built, so a clip copied later does not change what
        // this face drags.
        if (const auto clip = model->clipboard ? model->clipboard->latestClip() : std::nullopt)
            return [item = EdgeDockDragItem::forClip(*clip)] { return item; };
    } else if (widget == EdgeDockWidget::downloads) {
        if (const auto d = downloads ? downloads->featuredDownload() : std::nullopt; d && !d->isInProgress)
            return [url = d->url] { return EdgeDockDragItem::forFile(url); };
    }
    return std::nullopt;
}

ui::View EdgeDockWidgetView::body(const ui::Environment&) const {
    const bool vertical = edge != AppDockEdge::bottom;
    // The callbacks can run after this call has returned, so they capture a copy and not this.
    const auto self = *this;
    EdgeDockWidgetFace face;
    face.widget = widget;
    face.value = value();
    face.isVertical = vertical;
    face.isCollapsed = isCollapsed;
    face.isSelected = detail.get() == widget;
    face.onOpen = [self] { self.open(); };
    face.dragInteraction = dragInteraction;
    face.isArranging = isArranging;
    if (!isSample) face.onHold = onHold;
    face.dragItem = dragItem();
    face.onAction = [self](const EdgeDockFaceAction& action) { self.perform(action); };
    ui::View view(face);
    if (!isSample && model) {
        EdgeDockWidgetDetail content { widget, model, downloads, openPanel, openWeatherSettings,
                                       EdgeDockBatteryEntry::entries(*model, accessories),
                                       [binding = detail] { binding.set(std::nullopt); }, openedWithKeyboard.get() };
        // The edge chosen is the one opposite the dock's, so the popover points inward from the
        // screen edge.
        const auto arrow = edge == AppDockEdge::bottom ? ui::ArrowEdge::top : edge == AppDockEdge::right ? ui::ArrowEdge::leading
                                                                                                          : ui::ArrowEdge::trailing;
        // Shown only while detail names this widget. A true from the popover is ignored, since
        // opening belongs to open; a false goes through popoverDismissed, which records the time
        // for the reopen guard.
        view = view.popover(ui::Binding<bool>([self] { return self.detail.get() == self.widget; },
                                              [self](bool shown) { if (!shown) self.popoverDismissed(); }),
                            arrow, ui::View(content).environment<IslandLayoutScaleKey>(IslandLayoutScale { 1, 2 }));
        // A face redraws when what its value reads announces a change, and for nothing else.
        auto& m = *model;
        view = view.observe(m);
        // A source left out here leaves the face stale until something else it observes changes.
        // There is no default, so a new kind needs its own case.
        switch (widget) {
        case EdgeDockWidget::nextEvent:
            if (m.calendarGlance) view = view.observe(*m.calendarGlance);
            // The time left until an event changes without any calendar change, hence the clock.
            view = view.observe(m.clock);
            break;
        case EdgeDockWidget::clipboard:
            if (m.clipboard) view = view.observe(*m.clipboard);
            break;
        case EdgeDockWidget::systemActivity:
            if (m.systemStats) view = view.observe(*m.systemStats);
            break;
        case EdgeDockWidget::downloads:
            if (downloads) view = view.observe(*downloads);
            break;
        case EdgeDockWidget::weather:
            if (m.weather) view = view.observe(*m.weather);
            break;
        // The weather service is observed too because it holds the choice between Fahrenheit and
        // Celsius.
        case EdgeDockWidget::home:
            if (m.homeGlance) view = view.observe(*m.homeGlance);
            if (m.weather) view = view.observe(*m.weather);
            break;
        case EdgeDockWidget::timer: view = view.observe(m.clock); break;
        // These two redraw on the model's own announcements alone.
        case EdgeDockWidget::nowPlaying:
        case EdgeDockWidget::deviceBatteries: break;
        }
    }
    return view;
}

}
