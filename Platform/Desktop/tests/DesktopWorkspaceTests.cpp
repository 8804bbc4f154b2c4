// The desktop workspace against real processes: children started here under a fixture desktop entry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "Foundation/Process.hpp"
#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/DesktopFileOpening.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Foundation/Url.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

// Of this process alone: a workspace reads the entry file any launched process names, so tests running side
// by side would each count the others' editors.
const std::string kEditorId = "org.example.Editor" + std::to_string(getpid());

// Turns of the Qt loop until `done` holds or `limit` real seconds pass: processes start and end in real time,
// and a window manager on a loaded machine can take seconds to move the focus.
bool runUntil(const std::function<bool()>& done, double limit = 30) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit * 1000) return false;
        test::runEventsOnce();
    }
    return true;
}

fs::path writeEntry(const std::string& id, const std::string& body) {
    const fs::path file = fs::path(std::getenv("XDG_DATA_HOME")) / "applications" / (id + ".desktop");
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << body;
    return file;
}

bool alive(pid_t pid) {
    const auto st = ProcessTable().stat(pid);
    return st && st->state != 'Z';
}

// The variables these tests set while Qt's threads read the environment, made before any such thread starts:
// setting one that exists only swaps its value, while adding one moves the environment under a getenv.
void reserveTestVariables() {
    for (const char* name : { "RECORD", "LC_ALL" })
        if (!std::getenv(name)) setenv(name, "", 0);
}

}

class DesktopWorkspaceTest : public ::testing::Test {
protected:
    DesktopWorkspaceTest() {
        editor = writeEntry(kEditorId, "Name=Example Editor\nExec=sleep 30 %U\n");
        // The applications of the other test processes running beside this one (their entries lie in their
        // own homes) are not this test's to log.
        const auto note = [this, entries = fs::path(std::getenv("XDG_DATA_HOME")) / "applications"](
                              const char* what, const RunningApplicationRef& a) {
            if (a->bundleURL().value_or(fs::path()).parent_path() != entries) return;
            log.push_back(what + a->bundleIdentifier().value_or("?"));
        };
        changes = workspace.runningApplicationsDidChange.connect([note](const RunningApplicationsChange& c) {
            for (auto& a : c.newApplications) note("insert ", a);
            for (auto& a : c.oldApplications) note("remove ", a);
        });
        launches = workspace.didLaunchApplication.connect([note](RunningApplicationRef a) { note("launch ", a); });
        ends = workspace.didTerminateApplication.connect([note](RunningApplicationRef a) { note("terminate ", a); });
    }
    ~DesktopWorkspaceTest() override {
        // Nothing started here outlives the test.
        for (auto& a : workspace.runningApplications(kEditorId)) a->forceTerminate();
    }

    std::vector<RunningApplicationRef> editors() const { return workspace.runningApplications(kEditorId); }

    // A child that says it was launched from the editor's entry, as a launcher's child does.
    std::unique_ptr<Process> startChild(const std::string& script) {
        auto child = std::make_unique<Process>("/bin/sh", std::vector<std::string> { "-c", script }, loop);
        child->environment.set(kLaunchedDesktopFileVariable, editor.string());
        EXPECT_TRUE(child->start().ok());
        return child;
    }

    struct Application {
        Application() {
            reserveTestVariables();
            test::guiApplication();
        }
    } application;
    QtRunLoop loop;
    fs::path editor;
    // Windowless children are found by the fallback scan: a short one here.
    DesktopWorkspace workspace { loop, {}, 0.5 };
    std::vector<std::string> log;
    Cancellable changes, launches, ends;
};

TEST_F(DesktopWorkspaceTest, AWindowlessChildLaunchedFromAnEntryRunsUnderItsNameUntilItIsTerminated) {
    ASSERT_TRUE(editors().empty());
    const auto child = startChild("export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec sleep 30");
    ASSERT_TRUE(runUntil([&] { return !editors().empty(); }));
    const auto app = editors().front();
    EXPECT_EQ(app->processIdentifier(), child->processIdentifier());
    EXPECT_EQ(app->localizedName(), "Example Editor");
    EXPECT_EQ(app->bundleURL(), editor);
    EXPECT_EQ(app->executableURL()->filename(), "sleep");
    EXPECT_EQ(app->activationPolicy(), ActivationPolicy::regular);
    ASSERT_TRUE(app->launchDate());
    EXPECT_NEAR(app->launchDate()->timeIntervalSince1970(), double(time(nullptr)), 10);
    EXPECT_FALSE(app->isActive());
    EXPECT_FALSE(app->isHidden());
    EXPECT_FALSE(app->activate()) << "no window to raise";
    EXPECT_EQ(log, (std::vector<std::string> { "insert " + kEditorId, "launch " + kEditorId }));

    log.clear();
    EXPECT_TRUE(app->terminate());
    ASSERT_TRUE(runUntil([&] { return app->isTerminated(); }));
    EXPECT_TRUE(editors().empty());
    EXPECT_EQ(log, (std::vector<std::string> { "remove " + kEditorId, "terminate " + kEditorId }));
    EXPECT_FALSE(app->terminate()) << "an ended application takes no more requests";
    ASSERT_TRUE(runUntil([&] { return !child->isRunning(); }));
    EXPECT_EQ(child->status()->terminationStatus, SIGTERM);
}

TEST_F(DesktopWorkspaceTest, TheChildrenOfAnApplicationAreOneInstanceWithItsMainProcess) {
    // The shell becomes the second sleep; the first one is its child and inherits the variables.
    const auto child = startChild("export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; sleep 30 & exec sleep 31");
    ASSERT_TRUE(runUntil([&] { return !editors().empty(); }));
    // Another turn of the table sees the same.
    workspace.refresh();
    ASSERT_EQ(editors().size(), 1u);
    EXPECT_EQ(editors().front()->processIdentifier(), child->processIdentifier());
    const auto app = editors().front();
    child->kill();
    ASSERT_TRUE(runUntil([&] { return app->isTerminated() && editors().empty(); }));
}

TEST_F(DesktopWorkspaceTest, OpeningAnEntryLaunchesItOnceUnlessANewInstanceIsAsked) {
    std::vector<Result<RunningApplicationRef>> results;
    auto collect = [&](Result<RunningApplicationRef> r) { results.push_back(std::move(r)); };
    workspace.openApplication(editor, {}, collect);
    EXPECT_TRUE(results.empty()) << "the completion comes on a later turn";
    ASSERT_TRUE(runUntil([&] { return results.size() == 1; }));
    ASSERT_TRUE(results[0].ok()) << results[0].error().message;
    const auto first = results[0].value();
    EXPECT_EQ(first->bundleIdentifier(), kEditorId);
    EXPECT_EQ(first->localizedName(), "Example Editor");
    EXPECT_TRUE(alive(first->processIdentifier()));
    // Launched on its own: not our child, so nothing of ours waits for it.
    EXPECT_NE(ProcessTable().stat(first->processIdentifier())->ppid, getpid());

    workspace.openApplication(editor, {}, collect);
    ASSERT_TRUE(runUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[1].value(), first);

    OpenConfiguration fresh;
    fresh.createsNewApplicationInstance = true;
    workspace.openApplication(editor, fresh, collect);
    ASSERT_TRUE(runUntil([&] { return results.size() == 3; }));
    ASSERT_TRUE(results[2].ok()) << results[2].error().message;
    const auto second = results[2].value();
    EXPECT_NE(second->processIdentifier(), first->processIdentifier());
    EXPECT_EQ(editors().size(), 2u);

    EXPECT_TRUE(first->terminate());
    EXPECT_TRUE(second->forceTerminate());
    ASSERT_TRUE(runUntil([&] { return first->isTerminated() && second->isTerminated(); }));
    EXPECT_TRUE(editors().empty());
}

TEST_F(DesktopWorkspaceTest, WhatCannotBeOpenedSaysSo) {
    const auto noProgram = writeEntry("org.example.Missing", "Name=Missing\nExec=/nonexistent/tarnwick-missing %U\n");
    const auto loose = fs::path(std::getenv("HOME")) / "notes.txt";
    std::ofstream(loose) << "not a program";
    std::vector<std::string> messages;
    for (const auto& path : { noProgram, fs::path("/nonexistent/org.example.Gone.desktop"), loose }) {
        std::optional<Result<RunningApplicationRef>> result;
        workspace.openApplication(path, {}, [&](Result<RunningApplicationRef> r) { result = std::move(r); });
        ASSERT_TRUE(runUntil([&] { return bool(result); }));
        ASSERT_FALSE(result->ok()) << path;
        messages.push_back(result->error().message);
    }
    EXPECT_EQ(messages, (std::vector<std::string> { "The application “Missing” can’t be opened.",
                                                    "The application “org.example.Gone” can’t be opened.",
                                                    "The application “notes” can’t be opened." }));
    for (const char* url : { "not an address", "-x:y", ":nothing", "1http://x", "http://a\nb" })
        EXPECT_FALSE(workspace.open(url)) << url;
    EXPECT_EQ(workspace.urlForApplication(kEditorId), editor);
    EXPECT_FALSE(workspace.urlForApplication("org.example.Nowhere"));
    // An entry added while running is found.
    const auto late = writeEntry("org.example.Late", "Name=Late\nExec=true\n");
    EXPECT_EQ(workspace.urlForApplication("org.example.Late"), late);
}

TEST_F(DesktopWorkspaceTest, ASchemeHasAnApplicationWhenAnEntryOrTheAssociationsSaySo) {
    EXPECT_FALSE(workspace.hasApplicationForScheme("msteams"));
    writeEntry("org.example.Meetings", "Name=Meetings\nExec=true %u\nMimeType=text/plain;x-scheme-handler/msteams;\n");
    EXPECT_TRUE(workspace.hasApplicationForScheme("msteams"));
    EXPECT_FALSE(workspace.hasApplicationForScheme("msteam"));
    // The user's associations can take an entry's claim back, or give a scheme to an entry that names none.
    const fs::path lists = fs::path(std::getenv("XDG_CONFIG_HOME"));
    fs::create_directories(lists);
    std::ofstream(lists / "mimeapps.list") << "[Removed Associations]\nx-scheme-handler/msteams=org.example.Meetings.desktop\n"
                                              "[Default Applications]\nx-scheme-handler/zoommtg=" << kEditorId << ".desktop\n";
    EXPECT_FALSE(workspace.hasApplicationForScheme("msteams"));
    EXPECT_TRUE(workspace.hasApplicationForScheme("zoommtg"));
}

TEST_F(DesktopWorkspaceTest, ArgumentsReachTheLaunchedProgramAsTheyAreWithTheLaunchersVariables) {
    // A program that writes down what it got, standing in for an application and for the URL opener.
    const fs::path bin = fs::path(std::getenv("HOME")) / "bin";
    const fs::path record = fs::path(std::getenv("HOME")) / "record.txt";
    fs::create_directories(bin);
    for (const char* name : { "recorder", "xdg-open" }) {
        std::ofstream(bin / name) << "#!/bin/sh\n{ printf '%s\\n' \"$0\" \"$@\"; echo \"pid=$$ file=$GIO_LAUNCHED_DESKTOP_FILE "
                                     "launched=$GIO_LAUNCHED_DESKTOP_FILE_PID\"; } > \"$RECORD.tmp\"\n"
                                     "mv \"$RECORD.tmp\" \"$RECORD\"\n";
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    const std::string path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    setenv("RECORD", record.c_str(), 1);
    auto recorded = [&] {
        std::optional<std::vector<std::string>> lines;
        if (!runUntil([&] { return fs::exists(record); })) return lines;
        std::ifstream in(record);
        lines.emplace();
        for (std::string line; std::getline(in, line);) lines->push_back(line);
        fs::remove(record);
        return lines;
    };

    const auto entry = writeEntry("org.example.Recorder", "Name=Recorder\nExec=recorder \"--title=a b\" %U\n");
    OpenConfiguration configuration;
    configuration.arguments = { "x;y", "$(touch /tmp/never)" };
    std::optional<Result<RunningApplicationRef>> result;
    workspace.openApplication(entry, configuration, [&](Result<RunningApplicationRef> r) { result = std::move(r); });
    const auto launched = recorded();
    ASSERT_TRUE(launched);
    ASSERT_EQ(launched->size(), 5u);
    EXPECT_EQ((*launched)[0], (bin / "recorder").string());
    EXPECT_EQ((*launched)[1], "--title=a b");
    EXPECT_EQ((*launched)[2], "x;y");
    EXPECT_EQ((*launched)[3], "$(touch /tmp/never)");
    const std::string variables = (*launched)[4];
    const auto pid = variables.substr(4, variables.find(' ') - 4);
    EXPECT_EQ(variables, "pid=" + pid + " file=" + entry.string() + " launched=" + pid);
    ASSERT_TRUE(runUntil([&] { return bool(result); }));
    EXPECT_FALSE(fs::exists("/tmp/never"));

    // The settings panes of the other system have no opener here: refused without starting one, so the
    // next record is the address opened after them.
    EXPECT_FALSE(workspace.open("x-apple.systempreferences:com.apple.wifi-settings-extension"));
    EXPECT_FALSE(workspace.open("X-Apple.SystemPreferences:com.apple.BluetoothSettings"));
    EXPECT_TRUE(workspace.open("https://example.org/a b?x=1;y=$(id)"));
    const auto opened = recorded();
    ASSERT_TRUE(opened);
    ASSERT_GE(opened->size(), 2u);
    EXPECT_EQ((*opened)[1], "https://example.org/a b?x=1;y=$(id)");
    setenv("PATH", path.c_str(), 1);
    setenv("RECORD", "", 1);
}

TEST_F(DesktopWorkspaceTest, ThisApplicationIsListedFirstAndIsNeverSignalled) {
    const auto self = workspace.currentApplication();
    EXPECT_EQ(workspace.runningApplications().front(), self);
    EXPECT_EQ(self->processIdentifier(), getpid());
    EXPECT_EQ(self->bundleIdentifier(), DesktopWorkspace::ownBundleIdentifier);
    EXPECT_EQ(self->executableURL(), fs::read_symlink("/proc/self/exe"));
    // Without an installed entry of its own, it is opened again through its executable.
    EXPECT_EQ(self->bundleURL(), self->executableURL());
    EXPECT_FALSE(self->terminate());
    EXPECT_FALSE(self->forceTerminate());
}

TEST_F(DesktopWorkspaceTest, AnEntryRunningThisProgramIsThisApplication) {
    // An autostart-style entry named after the program, not after the application's identifier.
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    const auto own = writeEntry("tarnwick", "Name=Tarnwick\nExec=" + program + " --quiet\n");
    DesktopWorkspace again { loop };
    EXPECT_EQ(again.currentApplication()->bundleURL(), own);
    EXPECT_EQ(again.urlForApplication(DesktopWorkspace::ownBundleIdentifier), own);
    EXPECT_TRUE(again.isThisApplication("tarnwick"));
    EXPECT_TRUE(again.isThisApplication(DesktopWorkspace::ownBundleIdentifier));
    EXPECT_FALSE(again.isThisApplication(kEditorId));
    EXPECT_FALSE(again.isThisApplication("no.such.entry"));
}

TEST_F(DesktopWorkspaceTest, AnIconIsThePngTheEntryNames) {
    const fs::path png = fs::path(std::getenv("HOME")) / "editor.png";
    // The signature and an IHDR chunk head for 20 × 30.
    const unsigned char header[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0, 0, 0, 20, 0, 0, 0, 30, 8, 6, 0, 0, 0 };
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    const auto withIcon = writeEntry("org.example.Pictured", "Name=Pictured\nExec=true\nIcon=" + png.string() + "\n");
    const auto icon = workspace.icon(withIcon);
    EXPECT_EQ(icon.type, "public.png");
    EXPECT_EQ(icon.size, (Size { 20, 30 }));
    EXPECT_EQ(icon.data.size(), sizeof header);
    EXPECT_TRUE(workspace.icon(editor).data.empty());
    // The Files icons are asked off the main thread: the entry is read from its file there too.
    ImageData elsewhere;
    std::thread([&] { elsewhere = workspace.icon(withIcon); }).join();
    EXPECT_EQ(elsewhere, icon);
}

TEST_F(DesktopWorkspaceTest, AnyOtherPathHasTheIconOfItsTypeFromTheTheme) {
    const fs::path home = std::getenv("HOME");
    std::ofstream(home / "notes.txt") << "words";
    fs::create_directories(home / "Projects");
    const auto text = workspace.icon(home / "notes.txt");
    ASSERT_FALSE(text.data.empty());
    EXPECT_EQ(text.type, "public.png");
    EXPECT_GT(text.size.width, 0);
    EXPECT_EQ(workspace.icon(home / "missing.txt"), text) << "a missing file has its type's icon, by its name";
    const auto folder = workspace.icon(home / "Projects");
    ASSERT_FALSE(folder.data.empty());
    EXPECT_NE(folder, text);
    EXPECT_FALSE(workspace.icon("/etc/hostname").data.empty()) << "a file of no known type has the generic icon";
}

TEST_F(DesktopWorkspaceTest, AFileTypeIsDescribedByItsNameAndTheGenericTypeIsNot) {
    const struct {
        const char* name;
        std::optional<std::string> description;
    } cases[] = {
        { "/nowhere/Report.pdf", "PDF document" },
        { "/nowhere/photo.PNG", "PNG image" },
        { "/nowhere/notes.txt", "plain text document" },
        { "/nowhere/archive.zip", "Zip archive" },
        { "/nowhere/blob.zzqqx", std::nullopt },
        { "/nowhere/qqzzxv", std::nullopt },
    };
    for (const auto& c : cases) EXPECT_EQ(workspace.typeDescription(c.name), c.description) << c.name;
}

TEST_F(DesktopWorkspaceTest, AnApplicationIsCalledByItsEntrysNameInTheUsersLocale) {
    const auto localized = writeEntry("org.example.Localized", "Name=Calculator\nName[de]=Rechner\nExec=true\n");
    const char* before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    DesktopWorkspace german { loop, {}, 0.5 };
    EXPECT_EQ(german.applicationDisplayName(localized), "Rechner");
    setenv("LC_ALL", saved.c_str(), 1);
    EXPECT_EQ(workspace.applicationDisplayName(*workspace.urlForApplication(kEditorId)), "Example Editor");
    // A file that is no application entry still has its file name.
    const fs::path loose = fs::path(std::getenv("HOME")) / "Notes.desktop";
    std::ofstream(loose) << "[Desktop Entry]\nType=Link\nURL=https://example.com\n";
    EXPECT_EQ(workspace.applicationDisplayName(loose), "Notes");
    EXPECT_EQ(workspace.applicationDisplayName({}), "");
}

// A display of its own with a window manager, so that activation and iconifying really happen; other
// tests' displays stay without one. Without one here, the test writes what a window manager would.
class ManagedDisplay {
public:
    explicit ManagedDisplay(RunLoop& loop, bool withWindowManager = true)
        : m_server("/usr/bin/Xvfb", { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24" }, loop) {
        m_server.onOutputLine = [this](std::string_view line) { m_name = ":" + std::string(line); };
        if (!m_server.start().ok() || !runUntil([&] { return !m_name.empty(); })) return;
        m_display = XOpenDisplay(m_name.c_str());
        if (!m_display) return;
        if (!withWindowManager) {
            m_ready = true;
            return;
        }
        m_manager = std::make_unique<Process>("/usr/bin/openbox", std::vector<std::string> { "--sm-disable" }, loop);
        m_manager->environment.set("DISPLAY", m_name);
        if (!m_manager->start().ok()) return;
        const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
        m_ready = runUntil([&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data);
            if (data) XFree(data);
            return count == 1;
        });
    }
    ~ManagedDisplay() {
        for (auto w : m_windows) XDestroyWindow(m_display, w);
        if (m_display) XCloseDisplay(m_display);
        if (m_manager) m_manager->kill();
        m_server.kill();
        runUntil([&] { return !m_server.isRunning() && (!m_manager || !m_manager->isRunning()); });
    }
    bool ready() const { return m_ready; }

    // Asks the window manager for another virtual desktop, as a pager does.
    void switchDesktop(long number) {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = DefaultRootWindow(m_display);
        e.xclient.message_type = XInternAtom(m_display, "_NET_CURRENT_DESKTOP", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = number;
        XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(m_display, False);
    }
    const std::string& name() const { return m_name; }

    // Writes a root property of windows as a window manager does; `flush` false leaves it for the next request's.
    void setRootWindows(const char* property, std::vector<Window> windows, bool flush = true) {
        std::vector<unsigned long> ids(windows.begin(), windows.end());
        XChangeProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, property, False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(ids.data()), int(ids.size()));
        if (flush) XSync(m_display, False);
    }

    // What the window manager shows of the given windows, for a failure's message.
    std::string describe(const std::vector<Window>& windows) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, "_NET_CLIENT_LIST", False), 0,
                           64, False, XA_WINDOW, &type, &format, &count, &after, &data);
        if (data) XFree(data);
        std::string out = "window manager " + std::string(m_manager && m_manager->isRunning() ? "running" : "gone") + ", "
            + std::to_string(count) + " clients listed; mapped:";
        for (Window w : windows) out += isViewable(w) ? " yes" : " no";
        return out;
    }

    // A top-level window of a process, named by its class as applications name theirs; pid 0 names none yet.
    Window showWindow(pid_t pid, const char* instance, const char* windowClass) {
        const Window w = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 10, 10, 200, 100, 0, 0, 0);
        XClassHint hint { const_cast<char*>(instance), const_cast<char*>(windowClass) };
        XSetClassHint(m_display, w, &hint);
        if (pid) namePid(w, pid);
        XMapWindow(m_display, w);
        XSync(m_display, False);
        m_windows.push_back(w);
        return w;
    }
    // Shown by the window manager (framed and mapped): only then does it give the window the focus.
    bool isViewable(Window w) {
        XWindowAttributes a {};
        return XGetWindowAttributes(m_display, w, &a) && a.map_state == IsViewable;
    }
    void namePid(Window w, pid_t pid) {
        const unsigned long id = static_cast<unsigned long>(pid);
        XChangeProperty(m_display, w, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&id), 1);
        XSync(m_display, False);
    }

private:
    Process m_server;
    std::unique_ptr<Process> m_manager;
    std::string m_name;
    Display* m_display { nullptr };
    std::vector<Window> m_windows;
    bool m_ready { false };
};

TEST(DesktopWorkspaceWindows, WindowsNameTheirApplicationAndTheWindowManagerTellsWhichIsActiveAndWhichSpace) {
    test::guiApplication();
    QtRunLoop loop;
    ManagedDisplay display(loop);
    ASSERT_TRUE(display.ready());
    writeEntry(kEditorId, "Name=Example Editor\nExec=exed %F\nStartupWMClass=ExampleEditor\n");
    writeEntry("org.example.Viewer", "Name=Viewer\nExec=viewer\n");
    DesktopWorkspace workspace(loop, display.name());
    ASSERT_TRUE(workspace.followsWindows());
    // Processes count as settled at once, as they do on a loaded machine whose window manager is slow.
    workspace.processSettleSeconds = 0;
    std::vector<std::string> log;
    auto name = [](const RunningApplicationRef& a) { return a->localizedName(); };
    auto activated = workspace.didActivateApplication.connect([&](RunningApplicationRef a) { log.push_back("activate " + name(a)); });
    auto deactivated = workspace.didDeactivateApplication.connect([&](RunningApplicationRef a) { log.push_back("deactivate " + name(a)); });

    // Processes that only their windows tie to an entry.
    Process editorProcess("/bin/sleep", { "30" }, loop), viewerProcess("/bin/sleep", { "30" }, loop);
    ASSERT_TRUE(editorProcess.start().ok() && viewerProcess.start().ok());
    // Read once before their windows come: then the windows alone, not the process table, have moved.
    EXPECT_TRUE(workspace.runningApplications(kEditorId).empty());
    const Window editorWindow = display.showWindow(editorProcess.processIdentifier(), "exed", "ExampleEditor");
    const Window viewerWindow = display.showWindow(viewerProcess.processIdentifier(), "viewer", "Viewer");
    ASSERT_TRUE(runUntil([&] {
        return workspace.runningApplications(kEditorId).size() == 1 && workspace.runningApplications("org.example.Viewer").size() == 1;
    })) << display.describe({ editorWindow, viewerWindow });
    // The window manager lists a window before it shows it, and focuses only a shown one.
    ASSERT_TRUE(runUntil([&] { return display.isViewable(editorWindow) && display.isViewable(viewerWindow); }));
    const auto editor = workspace.runningApplications(kEditorId).front();
    const auto viewer = workspace.runningApplications("org.example.Viewer").front();
    EXPECT_EQ(editor->processIdentifier(), editorProcess.processIdentifier());

    // The window manager may have focused a new window already; from here on only our requests move it.
    ASSERT_TRUE(editor->activate());
    ASSERT_TRUE(runUntil([&] { return editor->isActive(); }));
    EXPECT_EQ(workspace.frontmostApplication(), editor);
    EXPECT_EQ(log.back(), "activate Example Editor");
    log.clear();
    ASSERT_TRUE(viewer->activate());
    ASSERT_TRUE(runUntil([&] { return viewer->isActive(); }))
        << "frontmost " << (workspace.frontmostApplication() ? workspace.frontmostApplication()->localizedName() : "none")
        << ", the viewer ended " << viewer->isTerminated() << ", listed " << workspace.runningApplications("org.example.Viewer").size();
    EXPECT_FALSE(editor->isActive());
    // Under load the window manager's own focus moves (a window it mapped, its own window for a moment) can
    // come in between: each change still leaves what the last one reached, from the editor to the viewer.
    ASSERT_GE(log.size(), 2u);
    ASSERT_EQ(log.size() % 2, 0u) << ::testing::PrintToString(log);
    EXPECT_EQ(log.front(), "deactivate Example Editor");
    EXPECT_EQ(log.back(), "activate Viewer");
    for (std::size_t i = 0; i < log.size(); i += 2) {
        EXPECT_EQ(log[i].rfind("deactivate ", 0), 0u) << ::testing::PrintToString(log);
        EXPECT_EQ(log[i + 1].rfind("activate ", 0), 0u) << ::testing::PrintToString(log);
        if (i > 0) {
            EXPECT_EQ(log[i].substr(11), log[i - 1].substr(9)) << ::testing::PrintToString(log);
        }
    }

    ASSERT_TRUE(viewer->hide());
    EXPECT_TRUE(runUntil([&] { return viewer->isHidden(); }));
    EXPECT_FALSE(editor->isHidden());
    ASSERT_TRUE(viewer->unhide());
    EXPECT_TRUE(runUntil([&] { return !viewer->isHidden(); }));

    int spaces = 0;
    auto space = workspace.activeSpaceDidChange.connect([&] { ++spaces; });
    display.switchDesktop(1);
    EXPECT_TRUE(runUntil([&] { return spaces == 1; }));

    editorProcess.kill();
    viewerProcess.kill();
    EXPECT_TRUE(runUntil([&] { return editor->isTerminated() && viewer->isTerminated(); }));
}

TEST(DesktopWorkspaceWindows, AtRestNothingIsAskedOfXOrTheProcessTableAndChangesArriveAsEvents) {
    test::guiApplication();
    QtRunLoop loop;
    ManagedDisplay display(loop);
    ASSERT_TRUE(display.ready());
    writeEntry(kEditorId, "Name=Example Editor\nExec=exed %F\nStartupWMClass=ExampleEditor\n");
    DesktopWorkspace observedWorkspace(loop, display.name()), quiet(loop, display.name());
    // A window that names its process only after it was mapped, as some toolkits do.
    Process editorProcess("/bin/sleep", { "30" }, loop);
    std::vector<std::string> launched;
    // Other tests' applications on a shared machine launch and end beside this one's.
    auto launches = observedWorkspace.didLaunchApplication.connect([&](RunningApplicationRef a) {
        if (a->processIdentifier() == editorProcess.processIdentifier()) launched.push_back(a->localizedName());
    });
    ASSERT_TRUE(editorProcess.start().ok());
    const auto quietBefore = quiet.activity();
    const Window w = display.showWindow(0, "exed", "ExampleEditor");
    ASSERT_TRUE(runUntil([&] { return quiet.activity().xRequests > quietBefore.xRequests; })) << "the client list changed";
    display.namePid(w, editorProcess.processIdentifier());
    ASSERT_TRUE(runUntil([&] { return launched.size() == 1; }));
    EXPECT_EQ(launched.front(), "Example Editor");
    // Only the end of an application it grouped (another test process's own, on a shared machine) may make a
    // workspace look at the process table: an event, never a poll.
    const auto quietNow = quiet.activity();
    EXPECT_LE(quietNow.processScans - quietBefore.processScans, quietNow.ends - quietBefore.ends)
        << "nobody observes the quiet workspace";

    // At rest: not one X request or look at the process table in a second and a half, but for such ends.
    runUntil([] { return false; }, 0.3);
    const auto before = observedWorkspace.activity(), quietAtRest = quiet.activity();
    runUntil([] { return false; }, 1.5);
    const auto after = observedWorkspace.activity(), quietAfter = quiet.activity();
    EXPECT_LE(after.processScans - before.processScans, after.ends - before.ends);
    if (after.ends == before.ends) EXPECT_EQ(after.xRequests, before.xRequests);
    if (quietAfter.ends == quietAtRest.ends) EXPECT_EQ(quietAfter.xRequests, quietAtRest.xRequests);
    editorProcess.kill();
    EXPECT_TRUE(runUntil([&] { return observedWorkspace.runningApplications(kEditorId).empty(); }));
}

// A window manager may write its client list again, unchanged, in the same moment as it moves the focus.
TEST(DesktopWorkspaceWindows, AFocusMoveThatComesWithAnUnchangedClientListIsHeard) {
    test::guiApplication();
    QtRunLoop loop;
    ManagedDisplay display(loop, false);
    ASSERT_TRUE(display.ready());
    writeEntry(kEditorId, "Name=Example Editor\nExec=exed %F\nStartupWMClass=ExampleEditor\n");
    Process editorProcess("/bin/sleep", { "30" }, loop);
    ASSERT_TRUE(editorProcess.start().ok());
    const Window w = display.showWindow(editorProcess.processIdentifier(), "exed", "ExampleEditor");
    display.setRootWindows("_NET_CLIENT_LIST", { w });
    DesktopWorkspace workspace(loop, display.name());
    workspace.processSettleSeconds = 0;
    std::vector<std::string> log;
    auto activated = workspace.didActivateApplication.connect([&](RunningApplicationRef a) { log.push_back(a->localizedName()); });
    ASSERT_EQ(workspace.runningApplications(kEditorId).size(), 1u);

    display.setRootWindows("_NET_CLIENT_LIST", { w }, false);
    display.setRootWindows("_NET_ACTIVE_WINDOW", { w });
    EXPECT_TRUE(runUntil([&] { return !log.empty(); }, 10));
    EXPECT_EQ(log, std::vector<std::string> { "Example Editor" });
    editorProcess.kill();
}

// The workspace contract runs on the bundle with the other Desktop contracts; this says which workspace it holds.
TEST(DesktopServices, TheBundleCarriesTheDesktopWorkspace) {
    test::guiApplication();
    QtRunLoop loop;
    const auto services = makeServices(loop);
    EXPECT_TRUE(dynamic_cast<DesktopWorkspace*>(services.workspace.get()));
}

namespace {

// A program on PATH that writes down its arguments, one a line, into $RECORD.
void installRecorder(const fs::path& bin, const char* name) {
    fs::create_directories(bin);
    std::ofstream(bin / name) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$RECORD.tmp\"\nmv \"$RECORD.tmp\" \"$RECORD\"\n";
    fs::permissions(bin / name, fs::perms::owner_all);
}

std::optional<std::vector<std::string>> readRecord(const fs::path& record) {
    std::optional<std::vector<std::string>> lines;
    if (!runUntil([&] { return fs::exists(record); }, 20)) return lines;
    std::ifstream in(record);
    lines.emplace();
    for (std::string line; std::getline(in, line);) lines->push_back(line);
    fs::remove(record);
    return lines;
}

}

TEST_F(DesktopWorkspaceTest, FilesOpenWithAnEntryTheirFieldCodesFilledAndNeverThroughAShell) {
    const fs::path bin = fs::path(std::getenv("HOME")) / "bin";
    const fs::path record = fs::path(std::getenv("HOME")) / "record.txt";
    installRecorder(bin, "recorder");
    const std::string path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    setenv("RECORD", record.c_str(), 1);
    // Opening with an entry needs no workspace.
    DesktopFileOpening opening(loop, std::weak_ptr<Workspace>());
    const fs::path a = fs::path(std::getenv("HOME")) / "a b;$(id).txt", c = fs::path(std::getenv("HOME")) / "c.txt";

    struct Case {
        const char* exec;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { "recorder --files %F", { "--files", a.string(), c.string() } },
        { "recorder %U", { Url::fileUrl(a).absoluteString(), Url::fileUrl(c).absoluteString() } },
    };
    int n = 0;
    for (const auto& k : cases) {
        // An entry of its own each time: the index reads a changed file again only when its folder changed.
        const auto entry = writeEntry("org.example.Recorder" + std::to_string(++n), std::string("Name=Recorder\nExec=") + k.exec + "\n");
        std::optional<std::optional<std::string>> done;
        opening.openFiles({ a, c }, entry, [&](std::optional<std::string> error) { done = error; });
        EXPECT_EQ(readRecord(record), std::optional<std::vector<std::string>>(k.expected)) << k.exec;
        ASSERT_TRUE(runUntil([&] { return bool(done); }));
        EXPECT_FALSE(done->has_value()) << k.exec;
    }

    std::optional<std::optional<std::string>> refused;
    opening.openFiles({ a }, fs::path(std::getenv("HOME")) / "Missing.desktop", [&](std::optional<std::string> e) { refused = e; });
    ASSERT_TRUE(runUntil([&] { return bool(refused); }));
    EXPECT_EQ(*refused, std::optional<std::string>("The application “Missing” can’t be opened."));
    setenv("PATH", path.c_str(), 1);
    setenv("RECORD", "", 1);
}

// One process, one session bus: the private one, set before anything opens it.
TEST(DesktopWorkspaceReveal, TheFileManagerShowsTheItemsOrTheFirstItemsFolderOpens) {
    test::PrivateBus privateBus;
    ASSERT_FALSE(privateBus.address().empty());
    setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address().c_str(), 1);
    reserveTestVariables();
    test::guiApplication();
    QtRunLoop loop;
    const fs::path bin = fs::path(std::getenv("HOME")) / "bin";
    const fs::path record = fs::path(std::getenv("HOME")) / "opened.txt";
    installRecorder(bin, "xdg-open");
    const std::string path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    setenv("RECORD", record.c_str(), 1);
    auto workspace = std::make_shared<DesktopWorkspace>(loop, std::string {});
    DesktopFileOpening opening(loop, workspace);
    const fs::path folder = fs::path(std::getenv("HOME")) / "Docs";
    fs::create_directories(folder);

    {
        test::FakeFileManager manager(QString::fromStdString(privateBus.address()));
        ASSERT_TRUE(manager.bus.isConnected());
        opening.revealItems({ folder / "a.txt", folder / "b b.txt" });
        ASSERT_TRUE(runUntil([&] { return !manager.shown.empty(); }, 20));
        EXPECT_EQ(manager.shown[0], (QStringList { QString::fromStdString(Url::fileUrl(folder / "a.txt").absoluteString()),
                                                  QString::fromStdString(Url::fileUrl(folder / "b b.txt").absoluteString()) }));
    }

    // Without a file manager on the bus the folder of the first item opens (and only that one: the answered
    // reveal above opened nothing).
    const fs::path other = fs::path(std::getenv("HOME")) / "Other";
    fs::create_directories(other);
    opening.revealItems({ other / "c.txt", folder / "a.txt" });
    EXPECT_EQ(readRecord(record), std::optional<std::vector<std::string>>({ Url::fileUrl(other, true).absoluteString() }));
    setenv("PATH", path.c_str(), 1);
    setenv("RECORD", "", 1);
}

}
