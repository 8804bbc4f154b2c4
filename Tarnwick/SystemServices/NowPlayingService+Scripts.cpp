/*
 * Runs scripts against Music and Spotify on one serial queue, and uses them to list and switch
 * Music's AirPlay outputs. Whether a player runs is checked by the caller before a script is
 * queued; the queued job holds the script runner by shared pointer. Ordinary scripts are compiled
 * once and reused, and their errors become an empty result. The switch of an output is compiled
 * each time and has its error text logged instead.
 */
#include <map>
#include <mutex>

#include "Foundation/Logger.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/ScriptRunner.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

namespace tarnwick {

namespace {

const Logger& airPlayLog() {
    static const Logger logger(NowPlayingService::airPlayLogSubsystem, NowPlayingService::airPlayLogCategory);
    return logger;
}

// Scripts compiled once and kept by their exact source; touched only on the script queue.
std::map<std::string, platform::CompiledScript>& compiledScripts() {
    static std::map<std::string, platform::CompiledScript> scripts;
    return scripts;
}

// The workspace is the main thread's, so the running check is made there, before the script is queued.
bool isRunning(const std::string& bundleIdentifier) {
    // Without services or a workspace each player counts as not running, so scripts guarded by
    // this check are not sent.
    if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return false;
    return !platform::Services::current().workspace->runningApplications(bundleIdentifier).empty();
}

const char* musicBundleIdentifier() { return NowPlayingService::info(NowPlayingService::Player::music).bundleIdentifier; }

// A script that ran but answered with something other than text counts as having no answer.
std::optional<std::string> textAnswer(const platform::ScriptOutcome& outcome) {
    if (!outcome.answer) return std::nullopt;
    if (const std::string* text = outcome.answer->text()) return *text;
    return std::nullopt;
}

// Runs on the script queue and tells three outcomes apart: the script failed, it ran but answered
// something other than "ok", such as "not found", or the output was switched.
void reportAirPlaySwitch(platform::ScriptRunner& runner, const std::string& name, const std::string& source) {
    const auto [answer, error] = NowPlayingService::runScriptReportingError(runner, source);
    if (error) airPlayLog().error("switching Music to {} failed: {}", publicValue(name), publicValue(*error));
    else if (answer != std::optional<std::string>("ok"))
        airPlayLog().error("switching Music to {} skipped: {}", publicValue(name), publicValue(answer.value_or("no answer")));
    else airPlayLog().notice("Music output → {}", publicValue(name));
}

}

bool NowPlayingService::anyPlayerRunning() {
    return isRunning(info(Player::music).bundleIdentifier) || isRunning(info(Player::spotify).bundleIdentifier);
}

// One queue for all scripts: they run in the order they were queued, and the map of compiled
// scripts needs no lock.
SerialQueue& NowPlayingService::scriptQueue() {
    static SerialQueue queue(scriptQueueLabel);
    return queue;
}

std::shared_ptr<platform::ScriptRunner> NowPlayingService::scriptRunner() {
    if (!platform::Services::isInstalled()) return nullptr;
    return platform::Services::current().scriptRunner;
}

// When onlyIfRunning is given and that application is not running, nothing is queued; telling an
// application something in AppleScript would otherwise launch it. Callers pass none when they have
// made the check themselves.
Task<std::optional<std::string>> NowPlayingService::runScript(std::string source, std::optional<std::string> onlyIfRunning) {
    auto runner = scriptRunner();
    if (!runner || (onlyIfRunning && !isRunning(*onlyIfRunning))) co_return std::nullopt;
    auto running = onQueue(scriptQueue(), [runner, source] { return executeScript(*runner, source); });
    auto answer = co_await running;
    co_return answer;
}

// Call it on the script queue only, since it reads and fills the shared map of compiled scripts.
std::optional<std::string> NowPlayingService::executeScript(platform::ScriptRunner& runner, const std::string& source) {
    auto& scripts = compiledScripts();
    auto it = scripts.find(source);
    platform::CompiledScript script { source };
    if (it != scripts.end()) script = it->second;
    else if (auto compiled = runner.compile(source)) script = scripts.emplace(source, std::move(*compiled)).first->second;
    // A script that does not compile is not kept, and run all the same.
    const platform::ScriptOutcome outcome = runner.execute(script);
    // The reason is dropped here; runScriptReportingError is the one that keeps it.
    if (outcome.error) return std::nullopt;
    return textAnswer(outcome);
}

// Returns the answer first and the error second. Both are empty when the script ran without giving
// text. A message "failed" with number -5 is reported as "failed (-5)".
std::pair<std::optional<std::string>, std::optional<std::string>>
NowPlayingService::runScriptReportingError(platform::ScriptRunner& runner, const std::string& source) {
    const auto compiled = runner.compile(source);
    const platform::ScriptOutcome outcome = runner.execute(compiled ? *compiled : platform::CompiledScript { source });
    if (outcome.error) {
        const std::string message = outcome.error->message.empty() ? "unknown error" : outcome.error->message;
        return { std::nullopt, message + " (" + std::to_string(outcome.error->number) + ")" };
    }
    return { textAnswer(outcome), std::nullopt };
}

// Answers one line per output: name, kind and selected flag, parted by tabs. The try block means
// that an error midway still returns the lines gathered so far.
std::string NowPlayingService::airPlayListScript() {
    // White space between operators of the script's source; it does not appear in the answer.
    const std::string gap(25, ' ');
    return "tell application \"Music\"\n"
           "    set summary to \"\"\n"
           "    try\n"
           "        repeat with device in AirPlay devices\n"
           "            set summary to summary & (name of device) & tab" + gap + "& (kind of device as text) & tab" + gap
        + "& (selected of device as text) & linefeed\n"
          "        end repeat\n"
          "    end try\n"
          "    return summary\n"
          "end tell";
}

// Goes character by character, so the backslashes it adds are not escaped again: Den "2" becomes
// Den \"2\". Without this a quote in a device name would end the string literal early.
std::string NowPlayingService::escapedForScript(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out;
}

// The loop does not stop at a match, so of several devices with one name the last is taken. The
// current outputs are replaced by that single device, not added to.
std::string NowPlayingService::airPlaySwitchScript(const std::string& name) {
    return "tell application \"Music\"\n"
           "    set target to missing value\n"
           "    repeat with device in AirPlay devices\n"
           "        if (name of device) is \"" + escapedForScript(name) + "\" then set target to contents of device\n"
        "    end repeat\n"
        "    if target is missing value then return \"not found\"\n"
        "    if not (available of target) then return \"unavailable\"\n"
        "    set current AirPlay devices to {target}\n"
        "    return \"ok\"\n"
        "end tell";
}

// Reads the lines of airPlayListScript; "Den", a kind and "true", parted by tabs, become one
// selected device.
std::vector<NowPlayingService::AirPlayDevice> NowPlayingService::parseAirPlayDevices(const std::string& answer) {
    std::vector<AirPlayDevice> devices;
    // Keeps empty pieces, so an empty kind still holds its place and the selected flag stays
    // third.
    auto split = [](const std::string& text, char by) {
        std::vector<std::string> parts;
        for (std::size_t from = 0;;) {
            const std::size_t at = text.find(by, from);
            parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) return parts;
            from = at + 1;
        }
    };
    for (const std::string& line : split(answer, '\n')) {
        // The linefeed after the last device leaves an empty piece at the end.
        if (line.empty()) continue;
        const auto fields = split(line, '\t');
        if (fields.size() < 3 || fields[0].empty()) continue;
        devices.push_back({ fields[0], fields[1], fields[2].starts_with("true") });
    }
    return devices;
}

// An empty list stands for Music not running, a failed script and no outputs alike.
Task<std::vector<NowPlayingService::AirPlayDevice>> NowPlayingService::loadAirPlayDevices() {
    if (!isRunning(musicBundleIdentifier())) co_return std::vector<AirPlayDevice> {};
    auto running = runScript(airPlayListScript(), std::nullopt);
    auto answer = co_await running;
    if (!answer) co_return std::vector<AirPlayDevice> {};
    co_return parseAirPlayDevices(*answer);
}

// Returns before the switch has happened; its outcome goes only to the log.
void NowPlayingService::selectAirPlayDevice(const std::string& name) {
    if (!isRunning(musicBundleIdentifier())) return;
    auto runner = scriptRunner();
    if (!runner) return;
    scriptQueue().async([runner, name, source = airPlaySwitchScript(name)] { reportAirPlaySwitch(*runner, name, source); });
}

}
