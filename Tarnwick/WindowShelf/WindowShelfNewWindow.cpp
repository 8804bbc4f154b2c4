#include "Tarnwick/WindowShelf/WindowShelfNewWindow.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "Foundation/FileSystem.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/WindowShelf/WindowShelfAXDriver.hpp"
#include "Tarnwick/WindowShelf/WindowShelfAXReader.hpp"

namespace tarnwick {

namespace {

using platform::AccessibilityElementRef;
using platform::AccessibilityValue;
namespace AXError = platform::AccessibilityError;
using Search = WindowShelfMenuSearch;

void eraseAll(std::string& s, const std::string& what) {
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

std::optional<std::map<std::string, std::string>> readMenuStrings(const std::filesystem::path& file) {
    const auto bytes = files::readFile(file, 8u << 20);
    if (!bytes) return std::nullopt;
    const auto value = PropertyList::read(*bytes);
    if (!value || !value->dictionary()) return std::nullopt;
    std::map<std::string, std::string> table;
    for (const auto& [key, entry] : *value->dictionary()) {
        if (!entry.string()) return std::nullopt;
        table[key] = *entry.string();
    }
    return table;
}

bool isEnglishLocalization(const std::string& l) { return l == "en" || l.starts_with("en_") || l.starts_with("en-"); }

double steadyUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The menu walk of one search: depth first, bounded by depth, budget and deadline, first match wins.
struct MenuWalk {
    platform::Accessibility& ax;
    const CancellationToken& token;
    const std::set<std::string>& extraTitles;
    double deadline;
    std::function<double()> uptime;
    int budget { Search::budget };

    std::optional<std::string> text(const AccessibilityElementRef& e, const std::string& attribute) {
        if (token.isCancelled()) return std::nullopt;
        ax.setMessagingTimeout(e, Search::messagingTimeout);
        const AccessibilityValue v = ax.attributeValue(e, attribute);
        if (const auto* t = v.text()) return *t;
        return std::nullopt;
    }
    bool enabled(const AccessibilityElementRef& e) {
        if (token.isCancelled()) return false;
        ax.setMessagingTimeout(e, Search::messagingTimeout);
        return ax.attributeValue(e, "AXEnabled").boolean().value_or(false);
    }
    std::optional<std::vector<AccessibilityElementRef>> children(const AccessibilityElementRef& e) {
        ax.setMessagingTimeout(e, Search::messagingTimeout);
        const AccessibilityValue count = ax.attributeValueCount(e, "AXChildren");
        if (count.isNothing()) {
            if (count.error == AXError::noValue || count.error == AXError::attributeUnsupported) return std::vector<AccessibilityElementRef> {};
            return std::nullopt;
        }
        const double n = count.number().value_or(0);
        if (n <= 0) return std::vector<AccessibilityElementRef> {};
        const AccessibilityValue values = ax.attributeValues(e, "AXChildren", 0, std::min(long(n), Search::maximumChildren));
        const auto* list = values.elements();
        if (!list) return std::nullopt;
        std::vector<AccessibilityElementRef> kept;
        for (const auto& c : *list)
            if (c) kept.push_back(c);
        return kept;
    }
    bool supportsPress(const AccessibilityElementRef& e) {
        if (token.isCancelled()) return false;
        const auto names = ax.actionNames(e);
        return names && std::find(names->begin(), names->end(), "AXPress") != names->end();
    }
    bool hasCommandN(const AccessibilityElementRef& e) {
        if (token.isCancelled()) return false;
        ax.setMessagingTimeout(e, Search::messagingTimeout);
        const AccessibilityValue c = ax.attributeValue(e, "AXMenuItemCmdChar");
        if (!c.text() || text::lowercased(*c.text()) != "n") return false;
        const auto modifiers = ax.attributeValue(e, "AXMenuItemCmdModifiers").number();
        return modifiers && *modifiers == 0;
    }
    bool titleMatches(const std::string& normalized) {
        const auto& builtIn = builtInNewWindowTitles();
        return std::find(builtIn.begin(), builtIn.end(), normalized) != builtIn.end() || extraTitles.contains(normalized);
    }

    AccessibilityElementRef visit(const AccessibilityElementRef& e, int depth, bool underMatch) {
        if (depth > Search::maximumDepth || budget < 1) return nullptr;
        if (token.isCancelled() || uptime() >= deadline) return nullptr;
        --budget;
        const auto role = text(e, "AXRole");
        if (!role) return nullptr;
        if (*role == "AXMenuItem") {
            const std::string title = normalizedMenuTitle(text(e, "AXTitle").value_or(""));
            const bool matches = titleMatches(title) || (underMatch && hasCommandN(e));
            if (!matches || !enabled(e)) return nullptr;
            const auto kids = children(e);
            if (!kids) return nullptr;
            if (kids->empty()) return supportsPress(e) ? e : nullptr;
            for (const auto& child : *kids)
                if (auto found = visit(child, depth + 1, true)) return found;
            return nullptr;
        }
        if (*role != "AXMenuBar" && *role != "AXMenuBarItem" && *role != "AXMenu") return nullptr;
        const auto kids = children(e).value_or(std::vector<AccessibilityElementRef> {});
        for (const auto& child : kids)
            if (auto found = visit(child, depth + 1, underMatch)) return found;
        return nullptr;
    }
};

}

std::string normalizedMenuTitle(const std::string& title) {
    std::string t = text::trimmingWhitespaceAndNewlines(title);
    eraseAll(t, "\u2026");
    eraseAll(t, "...");
    return text::lowercased(t);
}

const std::vector<std::string>& builtInNewWindowTitles() {
    static const std::vector<std::string> titles {
        "new window",     "new finder window",     "new terminal window", "neues fenster",           "neues finder-fenster",
        "nouvelle fenêtre", "nouvelle fenêtre finder", "nueva ventana",     "nueva ventana del finder", "nuova finestra",
        "nuova finestra del finder", "nova janela", "nova janela do finder", "新規ウインドウ", "新規finderウインドウ",
        "新建窗口",       "新增視窗",              "새로운 윈도우",       "새 창",
    };
    return titles;
}

std::set<std::string> readFinderNewWindowTitles(const std::filesystem::path& bundle) {
    const auto resources = bundle / "Contents" / "Resources";
    std::error_code ec;
    if (!std::filesystem::is_directory(resources, ec)) return {};
    std::vector<std::string> localizations;
    for (const auto& entry : std::filesystem::directory_iterator(resources, ec)) {
        const auto name = entry.path().filename().string();
        if (entry.is_directory(ec) && name.size() > 6 && name.ends_with(".lproj")) localizations.push_back(name.substr(0, name.size() - 6));
    }
    const auto stringsOf = [&](const std::string& l) { return readMenuStrings(resources / (l + ".lproj") / "MenuBar.strings"); };
    std::vector<std::string> sorted = localizations;
    std::sort(sorted.begin(), sorted.end());
    std::optional<std::map<std::string, std::string>> english;
    for (const auto& l : sorted) {
        if (!isEnglishLocalization(l)) continue;
        if ((english = stringsOf(l))) break;
    }
    if (!english) return {};
    std::vector<std::string> keys;
    for (const auto& [k, v] : *english)
        if (normalizedMenuTitle(v) == "new finder window") keys.push_back(k);
    std::vector<std::map<std::string, std::string>> tables { *english };
    // Directory order stands in for the bundle's own list of localisations.
    for (const auto& l : localizations)
        if (auto table = stringsOf(l)) tables.push_back(std::move(*table));
    std::set<std::string> titles;
    for (const auto& table : tables)
        for (const auto& k : keys)
            if (const auto it = table.find(k); it != table.end()) titles.insert(normalizedMenuTitle(it->second));
    return titles;
}

const std::set<std::string>& finderNewWindowTitles() {
    static const std::set<std::string> titles = readFinderNewWindowTitles(windowShelfFinderBundlePath);
    return titles;
}

platform::RunningApplicationRef windowShelfNewWindowApplication(const WindowShelfNewWindowCommand& c, const WindowShelfReadContext& context) {
    for (const auto& app : context.running) {
        if (!app || app->processIdentifier() != c.processIdentifier) continue;
        if (app->isTerminated() || app->activationPolicy() != platform::ActivationPolicy::regular) return nullptr;
        if (app->bundleIdentifier() != c.bundleIdentifier || app->launchDate() != std::optional<Date>(c.launchDate)) return nullptr;
        if (app->processIdentifier() == context.ownProcessIdentifier) return nullptr;
        return app;
    }
    return nullptr;
}

AccessibilityElementRef findNewWindowMenuItem(const WindowShelfNewWindowCommand& c, const WindowShelfReadContext& context,
                                              const CancellationToken& token, const WindowShelfMenuSearch& search) {
    if (token.isCancelled() || !windowShelfNewWindowApplication(c, context)) return nullptr;
    auto* ax = windowShelfAccessibility();
    if (!ax) return nullptr;
    const auto uptime = search.uptime ? search.uptime : std::function<double()>(steadyUptime);
    const double start = uptime();
    const auto app = ax->applicationElement(c.processIdentifier);
    if (token.isCancelled() || !app) return nullptr;
    ax->setMessagingTimeout(app, Search::messagingTimeout);
    const auto menuBar = ax->attributeValue(app, "AXMenuBar").element();
    if (!menuBar) return nullptr;
    static const std::set<std::string> none;
    const auto& extra = c.bundleIdentifier == windowShelfFinderBundleIdentifier ? finderNewWindowTitles() : none;
    MenuWalk walk { *ax, token, extra, start + Search::deadline, uptime };
    return walk.visit(menuBar, 0, false);
}

WindowShelfNewWindowAvailability discoverNewWindowCommand(const std::string& b, std::optional<std::int32_t> pid,
                                                          const WindowShelfReadContext& context, const CancellationToken& token) {
    using A = WindowShelfNewWindowAvailability;
    if (!context.isTrusted) return A::unavailable("Allow Accessibility to open a new window.");
    std::vector<platform::RunningApplicationRef> candidates;
    for (const auto& app : context.running)
        if (app && app->bundleIdentifier() == b && !app->isTerminated() && app->activationPolicy() == platform::ActivationPolicy::regular
            && app->processIdentifier() != context.ownProcessIdentifier)
            candidates.push_back(app);
    platform::RunningApplicationRef chosen;
    if (pid)
        for (const auto& app : candidates)
            if (app->processIdentifier() == *pid) {
                chosen = app;
                break;
            }
    if (!chosen)
        for (const auto& app : candidates)
            if (!chosen || app->processIdentifier() < chosen->processIdentifier()) chosen = app;
    if (!chosen || !chosen->launchDate()) return A::unavailable("Launch the app before opening a new window.");
    const WindowShelfNewWindowCommand command { b, chosen->processIdentifier(), *chosen->launchDate() };
    if (findNewWindowMenuItem(command, context, token)) return A::available(command);
    return A::unavailable("This app isn’t offering a New Window command right now.");
}

WindowShelfNewWindowResult pressNewWindowMenuItem(const WindowShelfNewWindowCommand& c, const WindowShelfReadContext& context,
                                                  const CancellationToken& token) {
    using R = WindowShelfNewWindowResult;
    if (token.isCancelled()) return R::failed;
    if (!context.isTrusted) return R::needsAccessibility;
    if (!windowShelfNewWindowApplication(c, context)) return R::appNotRunning;
    const auto item = findNewWindowMenuItem(c, context, token);
    if (!item) return R::unavailable;
    auto* ax = windowShelfAccessibility();
    if (token.isCancelled() || !ax || !windowShelfNewWindowApplication(c, context)) return R::unavailable;
    ax->setMessagingTimeout(item, Search::messagingTimeout);
    if (!ax->attributeValue(item, "AXEnabled").boolean().value_or(false)) return R::unavailable;
    const std::int32_t code = ax->performAction(item, "AXPress");
    if (code == 0) return R::requested;
    if (code == AXError::cannotComplete) return R::uncertain;
    return R::failed;
}

bool activateNewWindowTarget(const WindowShelfNewWindowCommand& c) {
    const auto app = windowShelfNewWindowApplication(c, WindowShelfAXDriver::currentContext());
    if (!app) return false;
    if (app->isHidden() && !app->unhide()) return false;
    if (!app->isActive()) return app->activate();
    return true;
}

}
