/*
 * Plays the system's application workspace: running and installed applications, activation, URLs,
 * display options and sleep. State changes at once, while the matching events go out later through
 * the announcer, so a listener finds the new state already in place. Launching, activating and
 * ending all work on one list of running applications, which starts with this process's own entry
 * and never loses it. Each application points back to the workspace and calls it to activate or
 * quit, so the workspace must outlive such calls.
 */
#include "Platform/Sim/SimWorkspace.hpp"

#include <algorithm>
#include <unistd.h>

#include "Foundation/VirtualRunLoop.hpp"

namespace tarnwick::platform::sim {

SimRunningApplication::SimRunningApplication(SimWorkspace& workspace, AppSpec spec, std::int32_t pid,
                                             std::optional<Date> launchDate)
    : m_workspace(&workspace), m_spec(std::move(spec)), m_pid(pid), m_launchDate(launchDate) {
    // Zero means unset: a window given number 7 and stamp 0 keeps the 7 and gets a fresh stamp.
    for (auto& w : m_spec.windows) {
        if (w.windowNumber == 0) w.windowNumber = nextWindowNumber();
        if (w.orderStamp == 0) w.orderStamp = nextOrderStamp();
    }
}

// A caller may still hold an application that has ended; the check keeps it from becoming active
// again.
bool SimRunningApplication::activate() { return !m_terminated && m_workspace->activate(*this); }

// Changes just the flag, which takes the windows out of visibleWindows. The application stays
// active if it was, and nothing is announced.
bool SimRunningApplication::hide() {
    if (m_terminated) return false;
    m_hidden = true;
    return true;
}

bool SimRunningApplication::unhide() {
    if (m_terminated) return false;
    m_hidden = false;
    return true;
}

// True means the request was made, not that the application quit: one that refuses returns true
// and keeps running.
bool SimRunningApplication::terminate() {
    if (m_terminated) return false;
    // The request reaches the application, which may decline to quit.
    if (!m_spec.refusesTermination) m_workspace->end(m_pid);
    return true;
}

// Skips the application's refusal and returns what the workspace did, so it is false for this
// process's own entry.
bool SimRunningApplication::forceTerminate() { return !m_terminated && m_workspace->end(m_pid); }

std::int64_t SimRunningApplication::addWindow(SimWindow window) {
    if (window.windowNumber == 0) window.windowNumber = nextWindowNumber();
    // Replaced even if the window came with a stamp, unlike the windows of a launch spec, which
    // keep theirs.
    window.orderStamp = nextOrderStamp();
    m_spec.windows.push_back(window);
    return window.windowNumber;
}

SimWorkspace::SimWorkspace(RunLoop& loop) : m_announcer(loop) {
    AppSpec self;
    self.bundleIdentifier = ownBundleIdentifier;
    self.name = ownName;
    self.bundleURL = "/Applications/Tarnwick.app";
    self.executableURL = "/Applications/Tarnwick.app/Contents/MacOS/Tarnwick";
    // Uses the real process ID, so a launch that asks for the same number is given another.
    m_self = std::make_shared<SimRunningApplication>(*this, self, std::int32_t(getpid()), loop.wallDate());
    m_self->m_active = true;
    m_apps.push_back(m_self);
}

std::vector<RunningApplicationRef> SimWorkspace::runningApplications() const {
    return { m_apps.begin(), m_apps.end() };
}

RunningApplicationRef SimWorkspace::frontmostApplication() const {
    for (auto& a : m_apps)
        if (a->m_active) return a;
    return nullptr;
}

// A wanted ID is used only if no running application has it; otherwise the counter decides. With
// the counter at 500 and both 500 and 501 running, the result is 502 and the counter stands at
// 503.
std::int32_t SimWorkspace::takePID(std::optional<std::int32_t> wanted) {
    auto taken = [&](std::int32_t pid) { return bool(application(pid)); };
    if (wanted && !taken(*wanted)) return *wanted;
    while (taken(m_nextPID)) ++m_nextPID;
    return m_nextPID++;
}

std::shared_ptr<SimRunningApplication> SimWorkspace::launch(AppSpec spec, bool activates) {
    // A spec named Demo without a location gets /Applications/Demo.app.
    if (!spec.bundleURL) spec.bundleURL = std::filesystem::path("/Applications") / (spec.name + ".app");
    // Has to come before the next line, which moves the spec away.
    const auto pid = takePID(spec.processIdentifier);
    auto app = std::make_shared<SimRunningApplication>(*this, std::move(spec), pid, m_announcer.loop().wallDate());
    // Must precede the activation below, which looks the application up in this list by its
    // process ID.
    m_apps.push_back(app);
    m_announcer.later([this, app] {
        runningApplicationsDidChange.emit({ RunningApplicationsChange::Kind::insertion, {}, { app } });
        didLaunchApplication.emit(app);
    });
    if (activates) activate(*app);
    return app;
}

void SimWorkspace::install(AppSpec spec) {
    if (!spec.bundleURL) spec.bundleURL = std::filesystem::path("/Applications") / (spec.name + ".app");
    m_installed.push_back(std::move(spec));
}

std::shared_ptr<SimRunningApplication> SimWorkspace::application(std::int32_t pid) const {
    for (auto& a : m_apps)
        if (a->m_pid == pid) return a;
    return nullptr;
}

std::shared_ptr<SimRunningApplication> SimWorkspace::application(const std::string& bundleIdentifier) const {
    for (auto& a : m_apps)
        if (a->bundleIdentifier() == bundleIdentifier) return a;
    return nullptr;
}

bool SimWorkspace::activate(SimRunningApplication& app) {
    // Nothing happens for the active application: no events, no new window stamps, and it stays
    // hidden if it was.
    if (app.m_active) return true;
    std::shared_ptr<SimRunningApplication> previous;
    for (auto& a : m_apps)
        if (a->m_active) previous = a;
    if (previous) previous->m_active = false;
    app.m_active = true;
    app.m_hidden = false;
    // The stamps are handed out in list order, so the windows keep their order among themselves.
    for (auto& w : app.m_spec.windows) w.orderStamp = nextOrderStamp();
    auto activated = application(app.m_pid);
    const bool selfResigned = previous == m_self, selfBecame = activated == m_self;
    // The captured pointers keep both applications alive until the events are out, even if one
    // ends in the meantime.
    m_announcer.later([this, previous, activated, selfResigned, selfBecame] {
        // The old application is reported before the new one, and this process's own resign and
        // become events each follow the general event they belong to. With no previous
        // application, only the activation is announced.
        if (previous) didDeactivateApplication.emit(previous);
        if (selfResigned) applicationDidResignActive.emit();
        didActivateApplication.emit(activated);
        if (selfBecame) applicationDidBecomeActive.emit();
    });
    return true;
}

bool SimWorkspace::end(std::int32_t pid) {
    auto app = application(pid);
    // An unknown ID and this process's own entry are both refused.
    if (!app || app == m_self) return false;
    app->m_terminated = true;
    const bool wasActive = app->m_active;
    // Cleared before activation moves on, so the activation below finds no previous application
    // and announces no deactivation for the one that ended.
    app->m_active = false;
    std::erase(m_apps, app);
    m_announcer.later([this, app] {
        runningApplicationsDidChange.emit({ RunningApplicationsChange::Kind::removal, { app }, {} });
        didTerminateApplication.emit(app);
    });
    // The system hands activation to the next application; here, to this one.
    if (wasActive) activate(*m_self);
    return true;
}

bool SimWorkspace::open(const std::string& url) {
    const auto colon = url.find(':');
    // Only a scheme of at least one character is required: mailto:x passes, while :x and x fail.
    if (colon == std::string::npos || colon == 0) return false;
    // A refused URL returns false and isn't recorded as opened.
    if (std::find(m_refusedURLs.begin(), m_refusedURLs.end(), url) != m_refusedURLs.end()) return false;
    m_openedURLs.push_back(url);
    return true;
}

void SimWorkspace::openApplication(const std::filesystem::path& bundleURL, const OpenConfiguration& configuration,
                                   std::function<void(Result<RunningApplicationRef>)> completion) {
    // Every outcome goes through here, so the completion is never called from within
    // openApplication. Without a completion the application is still launched or activated.
    auto finish = [this, completion](Result<RunningApplicationRef> r) {
        if (completion) m_announcer.later([completion, r] { completion(r); });
    };
    // The first running application at that location is reused and brought forward only if asked;
    // a new instance skips this search.
    if (!configuration.createsNewApplicationInstance) {
        for (auto& a : m_apps)
            if (a->bundleURL() == bundleURL) {
                if (configuration.activates) activate(*a);
                return finish(RunningApplicationRef(a));
            }
    }
    std::optional<AppSpec> spec;
    // The loop runs to the end, so of several specs installed at the same location the last one
    // counts.
    for (auto& s : m_installed)
        if (s.bundleURL == bundleURL) spec = s;
    // This process's own bundle can be opened as a second instance without having been installed.
    if (!spec && m_self->bundleURL() == bundleURL) spec = m_self->m_spec;
    if (!spec)
        return finish(Error("tarnwick.workspace", 1, "The application “" + bundleURL.stem().string()
                                                        + "” can’t be opened."));
    // The copied spec may carry the ID and windows of another instance; the new one takes a free
    // ID and starts without windows.
    spec->processIdentifier.reset();
    spec->windows.clear();
    finish(RunningApplicationRef(launch(*spec, configuration.activates)));
}

// Installed applications come first, then running ones, so one that was launched but never
// installed is found too.
std::optional<std::filesystem::path> SimWorkspace::urlForApplication(const std::string& bundleIdentifier) const {
    for (auto& s : m_installed)
        if (s.bundleIdentifier == bundleIdentifier) return s.bundleURL;
    for (auto& a : m_apps)
        if (a->bundleIdentifier() == bundleIdentifier) return a->bundleURL();
    return std::nullopt;
}

std::optional<std::filesystem::path> SimWorkspace::urlForApplication(ApplicationCategory category) const {
    for (auto& s : m_installed) {
        // A category request searches the categories and any other kind the file types; the first
        // installed match wins.
        const auto& names = category.kind == ApplicationCategory::Kind::category ? s.categories : s.fileTypes;
        if (std::find(names.begin(), names.end(), category.name) != names.end()) return s.bundleURL;
    }
    return std::nullopt;
}

// An empty name counts as no name and the search goes on to the next source.
std::string SimWorkspace::applicationDisplayName(const std::filesystem::path& bundleURL) const {
    for (auto& s : m_installed)
        if (s.bundleURL == bundleURL && !s.name.empty()) return s.name;
    for (auto& a : m_apps)
        if (a->bundleURL() == bundleURL && !a->localizedName().empty()) return a->localizedName();
    // The last resort is the file name: /Applications/Demo.app gives Demo, and a name without that
    // ending is kept whole.
    std::string name = bundleURL.filename().string();
    if (name.ends_with(".app")) name.resize(name.size() - 4);
    return name;
}

bool SimWorkspace::hasApplicationForScheme(const std::string& scheme) const {
    ++m_schemeQueries;
    return std::find(m_schemeHandlers.begin(), m_schemeHandlers.end(), scheme) != m_schemeHandlers.end();
}

ImageData SimWorkspace::icon(const std::filesystem::path& file) const {
    // A stand-in that names its file, so tests can tell icons apart.
    return ImageData { "public.png", { 32, 32 }, bytesOf("icon:" + file.string()) };
}

std::optional<std::string> SimWorkspace::typeDescription(const std::filesystem::path& path) const {
    // The extension keeps its dot, so notes.txt is looked up as .txt, and a file without an
    // extension under the empty string.
    const auto found = m_typeDescriptions.find(path.extension().string());
    if (found == m_typeDescriptions.end()) return std::nullopt;
    return found->second;
}

bool SimWorkspace::setActivationPolicy(ActivationPolicy policy) {
    m_self->setActivationPolicy(policy);
    return true;
}

// The three display setters share one event that doesn't say which option changed, so a listener
// has to read them all again.
void SimWorkspace::setReduceMotion(bool on) {
    m_reduceMotion = on;
    m_announcer.later([this] { accessibilityDisplayOptionsDidChange.emit(); });
}

void SimWorkspace::setVoiceOverEnabled(bool on) {
    m_voiceOver = on;
    m_announcer.later([this] { accessibilityDisplayOptionsDidChange.emit(); });
}

void SimWorkspace::setReduceTransparency(bool on) {
    m_reduceTransparency = on;
    m_announcer.later([this] { accessibilityDisplayOptionsDidChange.emit(); });
}

void SimWorkspace::switchSpace() { m_announcer.later([this] { activeSpaceDidChange.emit(); }); }
void SimWorkspace::sleep() { m_announcer.later([this] { willSleep.emit(); }); }
void SimWorkspace::sleepFor(double seconds) {
    sleep();
    // Queued after the sleep event, so on a virtual loop the machine's sleep falls between the two
    // events. On another kind of loop the events come without it.
    m_announcer.later([this, seconds] {
        if (auto* virtualLoop = dynamic_cast<VirtualRunLoop*>(&m_announcer.loop())) virtualLoop->sleepMachine(seconds);
        didWake.emit();
    });
}

void SimWorkspace::wake() { m_announcer.later([this] { didWake.emit(); }); }
void SimWorkspace::sleepScreens() { m_announcer.later([this] { screensDidSleep.emit(); }); }
void SimWorkspace::wakeScreens() { m_announcer.later([this] { screensDidWake.emit(); }); }
void SimWorkspace::resignSession() { m_announcer.later([this] { sessionDidResignActive.emit(); }); }
void SimWorkspace::activateSession() { m_announcer.later([this] { sessionDidBecomeActive.emit(); }); }

// Returns copies grouped by application in launch order, leaving out this process and hidden
// applications. The order stamps aren't used for sorting here.
std::vector<std::pair<std::shared_ptr<SimRunningApplication>, SimWindow>> SimWorkspace::visibleWindows() const {
    std::vector<std::pair<std::shared_ptr<SimRunningApplication>, SimWindow>> out;
    for (auto& a : m_apps) {
        if (a == m_self || a->m_hidden) continue;
        for (auto& w : a->m_spec.windows) out.emplace_back(a, w);
    }
    return out;
}

}
