/*
 * Turns the signals of a services bundle into lines of text that tests can compare. The
 * constructor connects to each signal through small helpers, one per payload type, and every
 * callback ends in note, which appends to a single list. Lines therefore keep the order in which
 * callbacks ran across all services. Connections are held in m_observers, which is declared after
 * the lines and so is destroyed before them.
 */
#include "Tests/Support/Platform/NotificationLog.hpp"

#include "Platform/Appearance.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Platform/Session.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick::platform::test {

namespace {
// A signal may carry no application, and the line is still written, ending in "(none)".
std::string appName(const RunningApplicationRef& app) { return app ? app->localizedName() : "(none)"; }
}

NotificationLog::NotificationLog(Services& s) {
    // The text is captured by value because the callback outlives this constructor. It also
    // captures this, so the log must stay at the same address while connected.
    auto plain = [this](const Signal<>& signal, std::string line) {
        m_observers += signal.connect([this, line] { note(line); });
    };
    plain(s.screens->didChangeScreenParameters, "screens.didChangeScreenParameters");

    auto menu = [this](const Signal<std::shared_ptr<Menu>>& signal, std::string name) {
        // The title is read when the signal fires, so a menu renamed later keeps its old name in
        // the log.
        m_observers += signal.connect([this, name](const std::shared_ptr<Menu>& m) { note(name + " " + m->title()); });
    };
    menu(s.menus->didBeginTracking, "menus.didBeginTracking");
    menu(s.menus->didEndTracking, "menus.didEndTracking");

    auto& w = *s.workspace;
    auto app = [this](const Signal<RunningApplicationRef>& signal, std::string name) {
        m_observers += signal.connect([this, name](const RunningApplicationRef& a) { note(name + " " + appName(a)); });
    };
    app(w.didLaunchApplication, "workspace.didLaunchApplication");
    app(w.didTerminateApplication, "workspace.didTerminateApplication");
    app(w.didActivateApplication, "workspace.didActivateApplication");
    app(w.didDeactivateApplication, "workspace.didDeactivateApplication");
    plain(w.activeSpaceDidChange, "workspace.activeSpaceDidChange");
    plain(w.willSleep, "workspace.willSleep");
    plain(w.didWake, "workspace.didWake");
    plain(w.screensDidSleep, "workspace.screensDidSleep");
    plain(w.screensDidWake, "workspace.screensDidWake");
    plain(w.sessionDidBecomeActive, "workspace.sessionDidBecomeActive");
    plain(w.sessionDidResignActive, "workspace.sessionDidResignActive");
    plain(w.accessibilityDisplayOptionsDidChange, "workspace.accessibilityDisplayOptionsDidChange");
    plain(w.applicationDidBecomeActive, "workspace.applicationDidBecomeActive");
    plain(w.applicationDidResignActive, "workspace.applicationDidResignActive");

    m_observers += s.appearance->didChangeEffectiveAppearance.connect(
        [this](const AppearanceName& a) { note("appearance.didChangeEffectiveAppearance " + std::string(toRaw(a))); });
    // The colour is left out, so this line shows that a change happened but not to what.
    m_observers += s.appearance->didChangeAccentColor.connect([this](const Color&) { note("appearance.didChangeAccentColor"); });
    plain(s.session->screenIsLocked, "session." + std::string(screenIsLockedNotification));
    plain(s.session->screenIsUnlocked, "session." + std::string(screenIsUnlockedNotification));
    plain(s.power->powerSourcesDidChange, "power.powerSourcesDidChange");
}

std::vector<std::string> NotificationLog::linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match at the start only, so "menus." does not find a
    // line with that text further in. An empty prefix returns every line, as copies that outlast
    // clear.
    for (const auto& l : m_lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

}
