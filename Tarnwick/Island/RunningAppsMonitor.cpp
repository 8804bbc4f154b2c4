/*
 * Keeps a map from process to bundle identifier in step with the workspace and reports the
 * distinct identifiers when they differ from the last report. After start() has connected and read
 * the full list, each notification passes through handleChange to apply, which edits the map or
 * rebuilds it and then calls reportIfChanged.
 */
#include "Tarnwick/Island/RunningAppsMonitor.hpp"

#include "Foundation/RunLoop.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

namespace {
platform::Workspace& workspace() { return *platform::Services::current().workspace; }
}

void RunningAppsMonitor::start() {
    if (observation) return;
    // Weak, so the connection stored in this object does not keep it alive; the object must be
    // owned by a shared_ptr, or the lock below fails and changes are dropped.
    std::weak_ptr<RunningAppsMonitor> weak = weak_from_this();
    observation = workspace().runningApplicationsDidChange.connect([weak](const platform::RunningApplicationsChange& c) {
        if (auto self = weak.lock()) self->handleChange(c);
    });
    rebuild();
    reportIfChanged();
}

void RunningAppsMonitor::handleChange(const platform::RunningApplicationsChange& change) {
    if (RunLoop::main().isLoopThread()) return apply(change);
    // The queued block owns the monitor and a copy of the change, so both last until it runs.
    MainQueue::shared().async([self = shared_from_this(), change] { self->apply(change); });
}

void RunningAppsMonitor::apply(const platform::RunningApplicationsChange& change) {
    using Kind = platform::RunningApplicationsChange::Kind;
    if (change.kind == Kind::removal && !change.oldApplications.empty()) {
        for (const auto& app : change.oldApplications) bundleIDsByPID.erase(app->processIdentifier());
    } else if (change.kind == Kind::insertion && !change.newApplications.empty()) {
        for (const auto& app : change.newApplications) {
            // A process without an identifier is erased, so a reused process number cannot keep
            // its former owner's identifier.
            if (const auto id = app->bundleIdentifier()) bundleIDsByPID[app->processIdentifier()] = *id;
            else bundleIDsByPID.erase(app->processIdentifier());
        }
    } else {
        // Any other kind, and an insertion or removal that lists no applications, is answered by
        // reading the whole list again.
        rebuild();
    }
    reportIfChanged();
}

void RunningAppsMonitor::rebuild() {
    std::map<std::int32_t, std::string> fresh;
    for (const auto& app : workspace().runningApplications())
        if (const auto id = app->bundleIdentifier()) fresh[app->processIdentifier()] = *id;
    bundleIDsByPID = std::move(fresh);
}

void RunningAppsMonitor::reportIfChanged() {
    std::set<std::string> current;
    // Two processes with one identifier count once, so ending one of them reports nothing.
    for (const auto& [pid, id] : bundleIDsByPID) current.insert(id);
    if (current == reported) return;
    // Stored before the callback, so a nested call compares against the new set.
    reported = current;
    if (onChange) onChange(current);
}

}
