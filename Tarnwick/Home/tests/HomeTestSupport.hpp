/*
 * Gives the Home tests a service wired to a temporary home, a virtual clock, the real process list
 * and a fake workspace. The service gets raw pointers to the fixture's members, and the workspace
 * records what it is asked to open and can start it as a child process. Helpers started by the
 * workspace or directly by a test take their script and log paths from environment variables, and
 * tests follow them by polling the logs. On teardown the service goes first, then the children are
 * killed and the loop runs until their exits are seen.
 */
#pragma once
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Process.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/ProcessList.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick::test {

namespace fs = std::filesystem;

// This user's processes as /proc lists them.
class ProcHomeProcessList final : public platform::ProcessList {
public:
    // A process entry has a name made of digits alone: 1234 is kept, self and meminfo are skipped.
    // Ownership is not checked here.
    std::vector<pid_t> identifiers() const override {
        std::vector<pid_t> ids;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const auto name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            ids.push_back(static_cast<pid_t>(std::stol(name)));
        }
        return ids;
    }
    std::optional<std::string> executablePath(pid_t pid) const override {
        // A process can end between the listing and this read, or its link can be unreadable; the
        // error_code overload turns both into nullopt where the other would throw.
        std::error_code ec;
        const auto target = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
        if (ec) return std::nullopt;
        return target.string();
    }
    int sendSignal(pid_t pid, int signal) override {
        // Recorded before sending, so attempts that fail are in the list too. The signal is real,
        // and the result is 0 or the errno value, not kill's -1.
        signals.emplace_back(pid, signal);
        return ::kill(pid, signal) == 0 ? 0 : errno;
    }
    std::vector<std::pair<pid_t, int>> signals;
};

// The workspace as far as the Home service uses it: it knows the helper's bundle where a test says so, and
// launches what it is asked to as a child process.
class HomeTestWorkspace final : public platform::Workspace {
public:
    // Holds a reference, so the loop has to outlive the workspace.
    explicit HomeTestWorkspace(RunLoop& loop) : m_loop(loop) {}

    // The answer for the helper's bundle identifier. The path need not exist on disk, as nothing
    // here checks it.
    std::optional<fs::path> knownHelper;
    bool spawns { false };
    // Takes precedence over spawns: the attempt is still recorded in opened, but no child is
    // started.
    std::optional<std::string> launchFailure;
    ProcessEnvironment launchEnvironment;
    // Grows by one with each openApplication call, failed ones included, in step with activated.
    std::vector<fs::path> opened;
    // Filled just when spawns leads to a start attempt, so it can be shorter than opened; check
    // that a launch happened before using back().
    std::vector<std::unique_ptr<Process>> launched;

    // With no running applications reported, earlier helpers have to be found through the process
    // list.
    std::vector<platform::RunningApplicationRef> runningApplications() const override { return {}; }
    platform::RunningApplicationRef frontmostApplication() const override { return nullptr; }
    platform::RunningApplicationRef currentApplication() const override { return nullptr; }
    bool open(const std::string& url) override {
        openedURLs.push_back(url);
        return true;
    }
    void openApplication(const fs::path& bundleURL, const platform::OpenConfiguration& configuration,
                         std::function<void(Result<platform::RunningApplicationRef>)> completion) override {
        opened.push_back(bundleURL);
        activated.push_back(configuration.activates);
        // A null application reference stands for success; the tests look at launched or the log
        // for the process itself.
        Result<platform::RunningApplicationRef> result = platform::RunningApplicationRef {};
        if (launchFailure) {
            result = Error("test", 1, *launchFailure);
        } else if (spawns) {
            // The path is run directly as a program, so the caller has to pass the executable
            // inside the bundle, not the bundle folder.
            auto process = std::make_unique<Process>(bundleURL, std::vector<std::string> {}, m_loop);
            process->environment = launchEnvironment;
            if (auto started = process->start(); !started) result = started.error();
            // Kept even when start() failed; the failure travels in result.
            launched.push_back(std::move(process));
        }
        // Posting makes the completion arrive after openApplication has returned, so callers see
        // their in-between state first. The lambda copies result because the local is gone by
        // then.
        if (completion) m_loop.post([completion, result] { completion(result); });
    }
    std::optional<fs::path> urlForApplication(const std::string& bundleIdentifier) const override {
        return bundleIdentifier == HomeGlanceService::helperBundleIdentifier ? knownHelper : std::nullopt;
    }
    bool hasApplicationForScheme(const std::string&) const override { return false; }
    platform::ImageData icon(const fs::path&) const override { return {}; }
    std::string applicationDisplayName(const fs::path& bundleURL) const override { return bundleURL.stem().string(); }
    bool accessibilityDisplayShouldReduceMotion() const override { return false; }
    bool accessibilityDisplayShouldReduceTransparency() const override { return false; }
    platform::ActivationPolicy activationPolicy() const override { return platform::ActivationPolicy::accessory; }
    bool setActivationPolicy(platform::ActivationPolicy) override { return true; }

    std::vector<std::string> openedURLs;
    std::vector<bool> activated;

private:
    RunLoop& m_loop;
};

inline fs::path fakeHomeHelperProgram() { return buildFolder() / "Tarnwick" / "tarnwick-fake-home-helper"; }

// A file that cannot be opened reads as empty text, so a log can be polled before its helper has
// created it.
inline std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A temporary home, the virtual clock, and fake helpers started from scripts.
struct HomeBridgeFixture {
    // Declared first and therefore destroyed last: the workspace and the child processes below
    // refer to it.
    VirtualRunLoop loop;
    TemporaryHome home;
    ProcHomeProcessList processes;
    HomeTestWorkspace workspace { loop };
    fs::path applicationFolder { home.path() / "app" };
    std::unique_ptr<HomeGlanceService> service;
    std::vector<std::unique_ptr<Process>> helpers;

    HomeBridgeFixture() {
        fs::create_directories(applicationFolder);
        // The service launches nothing of its own unless a test asks for it: the tests start the helpers.
        workspace.knownHelper = home.path() / "nowhere" / "TarnwickHome.app";
        makeService();
    }
    ~HomeBridgeFixture() {
        // The service has to be gone before the kills, so that it cannot react to its helpers
        // ending.
        service.reset();
        for (auto& h : helpers) h->kill();
        for (auto& h : workspace.launched) h->kill();
        // The loop must run for exits to be noticed; the limit of 10 keeps a stuck child from
        // hanging the teardown.
        loop.runUntil([&] {
            for (auto& h : helpers) if (h->isRunning()) return false;
            for (auto& h : workspace.launched) if (h->isRunning()) return false;
            return true;
        }, 10);
    }

    void makeService() {
        HomeGlanceService::Environment environment;
        environment.workspace = &workspace;
        environment.processList = &processes;
        environment.applicationFolder = applicationFolder;
        // Destroys the old service before the new one is built. The assignment alone would
        // construct the new one while the old was still alive.
        service.reset();
        service = std::make_unique<HomeGlanceService>(environment);
    }

    fs::path logPath(const std::string& name) const { return home.path() / ("helper-" + name + ".log"); }
    fs::path scriptPath(const std::string& name) const { return home.path() / ("helper-" + name + ".script"); }
    std::string logOf(const std::string& name) const { return readWholeFile(logPath(name)); }
    bool logHas(const std::string& name, const std::string& text) const {
        return logOf(name).find(text) != std::string::npos;
    }

    void writeScript(const std::string& name, const std::vector<std::string>& steps) const {
        // Opening truncates the file, so a second script under the same name replaces the first.
        // Write it before the helper starts.
        std::ofstream out(scriptPath(name));
        for (const auto& s : steps) out << s << "\n";
    }
    // The environment a helper named `name` runs its script in and logs to.
    ProcessEnvironment helperEnvironment(const std::string& name) const {
        ProcessEnvironment environment;
        environment.set("TARNWICK_FAKE_HOME_SCRIPT", scriptPath(name).string());
        environment.set("TARNWICK_FAKE_HOME_LOG", logPath(name).string());
        return environment;
    }
    Process& runHelper(const std::string& name, const std::vector<std::string>& steps,
                       const fs::path& program = fakeHomeHelperProgram()) {
        writeScript(name, steps);
        auto process = std::make_unique<Process>(program, std::vector<std::string> {}, loop);
        process->environment = helperEnvironment(name);
        // EXPECT is used because ASSERT returns without a value and this method has to return a
        // reference.
        EXPECT_TRUE(process->start().ok());
        helpers.push_back(std::move(process));
        // The reference survives later calls: when the vector grows it moves the pointers, not the
        // processes they own.
        return *helpers.back();
    }

    // Returns false when the limit of 30 runs out, so callers have to check the result.
    bool waitFor(const std::function<bool()>& condition) { return loop.runUntil(condition, 30.0); }
    bool started() {
        service->startHomeBridge();
        // Waits for both the rendezvous file and a launch request, after which a helper started by
        // the test can find the service. opened is not cleared between starts, so on a second
        // start that half already holds.
        return waitFor([&] { return fs::exists(service->rendezvousFileURL()) && !workspace.opened.empty(); });
    }
};

}
