/*
 * Starts a desktop entry's program on a set of files, and shows files in the file manager over
 * D-Bus. openFiles finds the entry in the index, expands its Exec line into one or more argument
 * lists and launches each detached, reporting through one posted result. revealItems sends a
 * single asynchronous call and turns to the workspace only when the reply is an error.
 */
#include "Platform/Desktop/DesktopFileOpening.hpp"

#include <QDBusMessage>
#include <QString>
#include <QStringList>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Url.hpp"
#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Desktop/DetachedLaunch.hpp"
#include "Platform/Desktop/ProcessTable.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

std::string cannotOpen(const std::string& name) { return "The application “" + name + "” can’t be opened."; }

}

void DesktopFileOpening::openFiles(const std::vector<fs::path>& files, const fs::path& application,
                                   std::function<void(std::optional<std::string>)> completion) {
    // Every way out of openFiles goes through here, so the completion gets one result, handed to
    // the loop rather than called directly. An empty completion is allowed.
    auto finish = [this, completion](std::optional<std::string> error) {
        if (completion) m_loop.post([completion, error] { completion(error); });
    };
    m_index.refreshIfChanged();
    std::string name = application.stem().string();
    // Anything but a path ending in .desktop that the index knows is refused, and the message then
    // uses the file's stem, as no entry name is available.
    const auto entry = application.extension() == ".desktop" ? m_index.entryAt(application) : std::nullopt;
    if (!entry) return finish(cannotOpen(name));
    name = entry->name;
    if (!entry->tryExec.empty() && !findExecutable(entry->tryExec)) return finish(cannotOpen(name));
    std::vector<std::string> paths, uris;
    for (const auto& f : files) {
        paths.push_back(f.string());
        uris.push_back(Url::fileUrl(f).absoluteString());
    }
    // An entry that takes one file at a time (%f, %u) starts once per file.
    const bool takesList = entry->exec.find("%F") != std::string::npos || entry->exec.find("%U") != std::string::npos;
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> runs;
    // Three files give one run of three with %F, but three runs of one with %f. No files still
    // give one run with empty lists, so the program starts anyway.
    if (takesList || files.size() <= 1) runs.emplace_back(paths, uris);
    else
        for (std::size_t i = 0; i < files.size(); ++i) runs.push_back({ { paths[i] }, { uris[i] } });
    // The first failure ends the loop and is reported, while programs started by earlier runs keep
    // running.
    for (const auto& [runPaths, runURIs] : runs) {
        const auto args = execArguments(*entry, runPaths, runURIs);
        if (!args) return finish(cannotOpen(name));
        const auto program = findExecutable(args->front());
        if (!program) return finish(cannotOpen(name));
        DetachedLaunch launch;
        launch.executable = *program;
        launch.arguments.assign(args->begin() + 1, args->end());
        launch.environment.set(kLaunchedDesktopFileVariable, entry->path.string());
        launch.pidVariable = kLaunchedDesktopFilePidVariable;
        launch.currentDirectory = entry->workingDirectory;
        if (const auto started = launchDetached(launch); !started) return finish(started.error().message);
    }
    finish(std::nullopt);
}

void DesktopFileOpening::revealItems(const std::vector<fs::path>& items) {
    if (items.empty()) return;
    QStringList uris;
    for (const auto& item : items) uris << QString::fromStdString(Url::fileUrl(item).absoluteString());
    auto call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    const std::string folder = Url::fileUrl(items.front().parent_path(), true).absoluteString();
    std::weak_ptr<int> alive = m_alive;
    // The reply may arrive after this object is gone, so alive is tested before any member is
    // touched.
    m_reveal = callAsync(DBusSignal::Bus::session, call, [this, alive, folder](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ErrorMessage || alive.expired()) return;
        // No file manager offers it: the folder opens instead.
        if (auto workspace = m_workspace.lock()) workspace->open(folder);
    });
}

}
