/*
 * Installs, starts and ends the separate helper process that the Home bridge talks to. Once the
 * listener is ready, its port and token go into the rendezvous file, and relaunchHelper asks old
 * instances to quit. relaunchTask then waits for them, forces out those that stay, and goes on to
 * installHomeHelper and launchHelper. A helper that can't be found or launched sets state to
 * helperMissing; a successful launch leaves it at connecting until the helper's hello arrives.
 * Work that outlives its caller holds a weak m_alive and looks the service up again after each
 * wait.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Platform/ProcessList.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"

namespace fs = std::filesystem;

namespace tarnwick {

namespace {

const Logger& homeHelperLog() {
    static const Logger log("com.tarnwick.home", "helper");
    return log;
}

// Device and inode together identify a file on disk, so two differently spelled paths to the same
// executable compare equal where a text comparison would not.
struct HomeFileIdentity {
    dev_t device { 0 };
    ino_t inode { 0 };
    bool operator==(const HomeFileIdentity&) const = default;
};

// stat follows symbolic links, so a link and its target share one identity. A path that can't be
// examined gives nullopt.
std::optional<HomeFileIdentity> homeFileIdentity(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return HomeFileIdentity { st.st_dev, st.st_ino };
}

// Equal contents; a file that is missing or unreadable is never equal.
bool homeFilesEqual(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec)) return false;
    const auto sizeA = fs::file_size(a, ec);
    if (ec) return false;
    const auto sizeB = fs::file_size(b, ec);
    if (ec || sizeA != sizeB) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    // A 70,000-byte file takes two rounds: 65,536 bytes, then 4,464 with end of file set, which
    // ends the loop. Only gcount bytes are compared, as the rest of each buffer is left over from
    // the round before.
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount()) return false;
        if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    }
    // The loop also stops on a read error; only reaching the end of both files counts as equal.
    return fa.eof() && fb.eof();
}

// What this application copies stays the user's own: folders 0700, files without group or other bits.
void homeRestrictToOwner(const fs::path& root) {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, ec);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // fs::permissions follows links, so without this skip a link in the bundle would change
        // the mode of its target, perhaps outside the tree.
        if (it->is_symlink(ec)) continue;
        if (it->is_directory(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, ec);
        } else {
            // Masking keeps the owner's bits as they are: 0755 becomes 0700 and 0644 becomes 0600,
            // so an executable stays executable.
            const auto perms = it->status(ec).permissions();
            fs::permissions(it->path(), perms & fs::perms::owner_all, ec);
        }
    }
}

}

// A null application means the workspace doesn't list the process; it is then ended by signals to
// its pid.
struct HomeGlanceService::HelperInstance {
    pid_t pid { 0 };
    platform::RunningApplicationRef application;
};

fs::path HomeGlanceService::bundledHelperPath() { return "Contents/Helpers/TarnwickHome.app"; }
fs::path HomeGlanceService::installedHelperPath() { return "Tarnwick/Helpers/TarnwickHome.app"; }
fs::path HomeGlanceService::helperExecutablePath() { return "Contents/MacOS/TarnwickHome"; }

fs::path HomeGlanceService::rendezvousFileURL() const {
    return Paths::applicationSupport() / "Tarnwick" / "home-bridge.json";
}

// Needs the token and the port the listener really got, so it runs from listenerReady. Each
// failure ends the write and is reported through lastError alone; state is left as it was.
void HomeGlanceService::writeHomeRendezvous(std::uint16_t port) {
    const auto url = rendezvousFileURL();
    const auto fail = [this](const std::string& description) {
        lastError = "Couldn't write the Home rendezvous file: " + description;
    };
    if (auto made = Paths::ensurePrivateDirectory(url.parent_path()); !made) return fail(made.error().localizedDescription());
    const auto text = homebridge::encode(HomeBridgeRendezvous { port, m_token, static_cast<std::int32_t>(::getpid()) });
    if (!text) return fail("The data couldn’t be written because it isn’t in the correct format.");
    if (auto written = files::writeAtomically(url, *text, 0600); !written) fail(written.error().localizedDescription());
}

// The environment's folder wins. Otherwise it is the running application's bundle if that is a
// directory, and failing that the folder that holds its executable.
std::optional<fs::path> HomeGlanceService::applicationFolder() const {
    if (m_environment.applicationFolder) return m_environment.applicationFolder;
    auto* ws = workspace();
    if (!ws) return std::nullopt;
    const auto self = ws->currentApplication();
    if (!self) return std::nullopt;
    std::error_code ec;
    if (const auto bundle = self->bundleURL(); bundle && fs::is_directory(*bundle, ec)) return bundle;
    if (const auto executable = self->executableURL()) return executable->parent_path();
    return std::nullopt;
}

// Finds helpers in two passes: processes whose executable is the installed file, then workspace
// applications with the helper's bundle identifier, which also catches a copy run from elsewhere.
// The pid check keeps a helper seen by both passes from being listed twice.
std::vector<HomeGlanceService::HelperInstance> HomeGlanceService::runningHelpers() const {
    std::vector<HelperInstance> found;
    auto* ws = workspace();
    std::vector<platform::RunningApplicationRef> applications;
    if (ws) applications = ws->runningApplications();
    const auto applicationOf = [&](pid_t pid) -> platform::RunningApplicationRef {
        for (const auto& a : applications)
            if (a->processIdentifier() == pid && !a->isTerminated()) return a;
        return nullptr;
    };
    const auto installed = homeFileIdentity(Paths::applicationSupport() / installedHelperPath() / helperExecutablePath());
    if (auto* list = processList(); list && installed) {
        for (const pid_t pid : list->identifiers()) {
            if (pid == ::getpid()) continue;
            const auto path = list->executablePath(pid);
            // installed is known to hold a value here, so an executable that can't be examined
            // gives nullopt and doesn't match.
            if (!path || homeFileIdentity(*path) != installed) continue;
            found.push_back({ pid, applicationOf(pid) });
        }
    }
    for (const auto& a : applications) {
        if (a->isTerminated() || a->bundleIdentifier() != std::optional<std::string>(helperBundleIdentifier)) continue;
        const pid_t pid = a->processIdentifier();
        if (std::none_of(found.begin(), found.end(), [&](const auto& f) { return f.pid == pid; }))
            found.push_back({ pid, a });
    }
    return found;
}

void HomeGlanceService::retry() {
    if (!m_listener) return;
    state = State::connecting;
    lastError = std::nullopt;
    relaunchHelper();
}

void HomeGlanceService::relaunchHelper() {
    // The 20 seconds for the hello start now, so the time spent waiting for old instances counts
    // against them.
    scheduleHelloTimeout();
    auto instances = runningHelpers();
    for (const auto& instance : instances) {
        if (instance.application) instance.application->terminate();
        else if (auto* list = processList()) list->sendSignal(instance.pid, SIGTERM);
    }
    relaunchTask(m_alive, std::move(instances));
}

namespace {

// With an application handle its own flag decides. Without one, the pid must still run the
// executable recorded earlier: a pid reused by another program counts as ended, so that program is
// not signalled. With no process list, nothing can be checked and the instance counts as ended.
bool homeInstanceEnded(platform::ProcessList* list, pid_t pid, const platform::RunningApplicationRef& application,
                       const std::optional<HomeFileIdentity>& executable) {
    if (application) return application->isTerminated();
    if (!list) return true;
    const auto path = list->executablePath(pid);
    return !path || homeFileIdentity(*path) != executable;
}

}

// The parameters are taken by value because the coroutine goes on after relaunchHelper has
// returned, when references to its locals would dangle.
Task<> HomeGlanceService::relaunchTask(std::weak_ptr<HomeGlanceService*> alive, std::vector<HelperInstance> instances) {
    if (!instances.empty()) {
        std::vector<std::optional<HomeFileIdentity>> executables;
        {
            // The lock guards only a pointer to the service and does not keep the service itself
            // alive. Each block therefore releases it before the next co_await and locks again
            // afterwards.
            auto service = alive.lock();
            if (!service) co_return;
            for (const auto& instance : instances) {
                auto* list = (*service)->processList();
                const auto path = list ? list->executablePath(instance.pid) : std::nullopt;
                executables.push_back(path ? homeFileIdentity(*path) : std::nullopt);
            }
        }
        const auto anyRunning = [&](HomeGlanceService& self) {
            for (std::size_t i = 0; i < instances.size(); ++i)
                if (!homeInstanceEnded(self.processList(), instances[i].pid, instances[i].application, executables[i]))
                    return true;
            return false;
        };
        // Gives the instances about 3 seconds to quit: 30 checks with 0.1 seconds between them.
        // Once all have ended, the remaining checks pass without sleeping.
        for (int check = 0; check < 30; ++check) {
            bool running = false;
            {
                auto service = alive.lock();
                if (!service) co_return;
                running = anyRunning(**service);
            }
            if (!running) continue;
            const bool slept = co_await sleep(0.1);
            (void)slept;
        }
        {
            auto service = alive.lock();
            if (!service) co_return;
            auto* list = (*service)->processList();
            for (std::size_t i = 0; i < instances.size(); ++i) {
                // Checked once more for each instance, so that only those still running are forced
                // to end.
                if (homeInstanceEnded(list, instances[i].pid, instances[i].application, executables[i])) continue;
                if (instances[i].application) instances[i].application->forceTerminate();
                else if (list) list->sendSignal(instances[i].pid, SIGKILL);
            }
        }
        const bool paused = co_await sleep(0.2);
        (void)paused;
    }
    auto service = alive.lock();
    if (!service) co_return;
    HomeGlanceService& self = **service;
    // The bridge may have been stopped during the waits; with no listener, a new helper would have
    // nothing to connect to.
    if (!self.m_listener) co_return;
    // Installing comes after the old instances are gone: replacing the file gives it a new
    // identity, by which runningHelpers would no longer recognise a process started from the old
    // one.
    const auto helper = self.installHomeHelper();
    if (!helper) {
        self.state = State::helperMissing;
        co_return;
    }
    self.launchHelper(*helper);
}

// Prefers the helper shipped with the application, copied to Application Support. If there is
// none, or the copy fails, it falls back to whatever application the workspace knows by the
// helper's identifier.
std::optional<fs::path> HomeGlanceService::installHomeHelper() {
    if (const auto folder = applicationFolder()) {
        const fs::path source = *folder / bundledHelperPath();
        std::error_code ec;
        if (fs::exists(source, ec)) {
            const fs::path destination = Paths::applicationSupport() / installedHelperPath();
            // Equal executables count as the same helper, and the installed copy is kept
            // untouched.
            if (homeFilesEqual(source / helperExecutablePath(), destination / helperExecutablePath())) return destination;
            const auto install = [&]() -> Status {
                std::error_code step;
                // symlink_status looks at the entry itself, so a dangling link is found too;
                // remove_all then removes the link and not its target.
                if (fs::symlink_status(destination, step).type() != fs::file_type::not_found) {
                    fs::remove_all(destination, step);
                    if (step) return Error::posix(step.value(), destination.string());
                }
                if (auto made = Paths::ensurePrivateDirectory(destination.parent_path()); !made) return made;
                fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, step);
                if (step) return Error::posix(step.value(), destination.string());
                homeRestrictToOwner(destination);
                return {};
            };
            if (auto installed = install(); installed) return destination;
            else homeHelperLog().error("couldn't install the Home helper: {}", installed.error().localizedDescription());
        }
    }
    auto* ws = workspace();
    if (!ws) return std::nullopt;
    return ws->urlForApplication(helperBundleIdentifier);
}

void HomeGlanceService::launchHelper(const fs::path& bundle) {
    auto* ws = workspace();
    if (!ws) {
        state = State::helperMissing;
        return;
    }
    platform::OpenConfiguration configuration;
    configuration.activates = false;
    // A helper bundle is a folder: what runs is the program inside it.
    std::error_code ec;
    // A directory such as TarnwickHome.app becomes TarnwickHome.app/Contents/MacOS/TarnwickHome; a
    // path to a plain file is opened as it is.
    const fs::path target = fs::is_directory(bundle, ec) ? bundle / helperExecutablePath() : bundle;
    std::weak_ptr<HomeGlanceService*> alive = m_alive;
    RunLoop* mainLoop = &loop();
    ws->openApplication(target, configuration, [alive, mainLoop](Result<platform::RunningApplicationRef> launched) {
        if (launched) return;
        const std::string description = launched.error().localizedDescription();
        // The result is handed to the service's loop, because the service may be touched only
        // there; it may also be gone by then, hence the weak pointer.
        RunLoop::postIfAlive(mainLoop, [alive, description] {
            auto service = alive.lock();
            if (!service) return;
            (*service)->lastError = "Couldn't launch the Home helper: " + description;
            (*service)->state = State::helperMissing;
        });
    });
}

// Only asks: unlike relaunchTask, it neither waits nor forces an instance to end.
void HomeGlanceService::terminateHelpers() {
    for (const auto& instance : runningHelpers()) {
        if (instance.application) instance.application->terminate();
        else if (auto* list = processList()) list->sendSignal(instance.pid, SIGTERM);
    }
}

}
