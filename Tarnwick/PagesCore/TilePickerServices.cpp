/*
 * Reads the user's shortcuts and their icons once and publishes them as a sorted list. A load runs
 * the command-line tool for the names, then a script on the serial work queue for the icons, and
 * joins the two by name. The names decide what is listed; a failure on the icon side only leaves
 * entries without icons. The load is a coroutine that may outlast its store, so it checks that the
 * store still exists after each wait before touching a member.
 */
#include "Tarnwick/PagesCore/TilePickerServices.hpp"

#include <algorithm>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/Text.hpp"
#include "Platform/Images.hpp"
#include "Platform/ProcessRunner.hpp"
#include "Platform/ScriptRunner.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {
// The margin leaves 128 − 2 × 12.5 = 103 points for the icon, which is 206 of the canvas's 256
// pixels a side.
constexpr double iconSide = 128;
constexpr double iconMargin = 12.5;
// Icons are drawn for the displays' usual two pixels a point.
constexpr double iconScale = 2;
}

ShortcutIconStore& ShortcutIconStore::shared() {
    static ShortcutIconStore* store = new ShortcutIconStore();  // lives for the run, like the queue
    return *store;
}

ShortcutIconStore::ShortcutIconStore() = default;

ShortcutIconStore::~ShortcutIconStore() {
    *m_alive = false;
    // The store owns the shared flag and the load keeps only a weak pointer to it, so a load that
    // resumes after destruction finds it expired and stops.
    m_load.cancel();
}

// The queue is never deleted, so a job still running at exit does not lose it to static
// destruction.
SerialQueue& ShortcutIconStore::workQueue() {
    static SerialQueue* queue = new SerialQueue(workQueueLabel);
    return *queue;
}

// The flag goes up before load() is called, so a nested call returns at once. A load that found
// nothing also ends with isLoaded set, so it is not tried again. The flags have no lock.
void ShortcutIconStore::loadIfNeeded() {
    if (isLoaded.get() || m_loading) return;
    m_loading = true;
    m_load = load();
}

// The match is exact, including case, and the first of several equal names wins. An unknown name
// and a shortcut without an icon both give none.
std::optional<platform::Bitmap> ShortcutIconStore::icon(const std::string& name) const {
    for (const auto& shortcut : shortcuts.get())
        if (shortcut.name == name) return shortcut.icon;
    return std::nullopt;
}

Task<> ShortcutIconStore::load() {
    const std::weak_ptr<bool> alive = m_alive;
    const auto& services = platform::Services::current();
    // Shared pointers taken before the first wait keep the services alive for as long as the load
    // needs them.
    const std::shared_ptr<platform::ScriptRunner> scripts = services.scriptRunner;
    const std::shared_ptr<const platform::ImageCodec> codec = services.imageCodec;
    const std::shared_ptr<platform::ProcessRunner> processes = services.processes;

    // The runner drains both pipes and answers on the main queue; the task waits for it without blocking.
    auto answer = std::make_shared<std::optional<Result<platform::ProcessOutput>>>();
    // A failed run reads as empty output, which then yields no names and an empty list.
    auto standardOutput = [answer] { return *answer && (*answer)->ok() ? (*answer)->value().standardOutput : Bytes {}; };
    auto listing = detail::WorkAwaiter<decltype(standardOutput)>(
        [this, processes, answer](std::function<void()> resume) {
            const platform::ProcessRequest request(shortcutsTool, { "list" });
            m_listing = processes->run(request, [answer, resume](Result<platform::ProcessOutput> result) {
                // The result must be stored before resuming, because the resumed load reads it
                // straight away.
                answer->emplace(std::move(result));
                resume();
            });
        },
        std::move(standardOutput));
    const Bytes output = co_await listing;
    if (alive.expired()) co_return;

    const std::vector<std::string> names = shortcutNames(output);
    std::vector<ShortcutInfo> found;
    if (!names.empty()) {
        // The job captures copies and shared pointers but not the store, so it can run to its end
        // even if the store is destroyed meanwhile.
        auto fetching = onQueue(workQueue(), [names, scripts, codec] { return fetchShortcuts(names, *scripts, *codec); });
        found = co_await fetching;
        if (alive.expired()) co_return;
    }
    // The list is set before isLoaded, so whoever sees the flag finds the list in place. m_loading
    // falls last, leaving no moment when loadIfNeeded could start a second load.
    shortcuts = std::move(found);
    isLoaded = true;
    m_loading = false;
}

std::vector<std::string> ShortcutIconStore::shortcutNames(const Bytes& toolOutput) {
    const std::string text = stringOf(toolOutput);
    // One invalid sequence discards the whole output, not just its line.
    if (!text::isValidUtf8(text)) return {};
    std::vector<std::string> names;
    std::size_t start = 0;
    // The bound includes the end of the text, so a last line without a newline is read too. "A\n\n
    // B \n" gives "A" and "B": the blank line and the empty piece after the final newline are
    // dropped.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view piece(text.data() + start, end - start);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
        if (!piece.empty()) names.emplace_back(piece);
        start = end + 1;
    }
    return names;
}

// The try block inside the loop skips a shortcut whose name or icon cannot be read and carries on
// with the rest. Each {name, icon} pair is what shortcutIcons unpacks, so the two must change
// together.
std::string ShortcutIconStore::iconScriptSource() {
    const char* lines[] = {
        "tell application \"Shortcuts Events\"",
        "    set out to {}",
        "    repeat with s in shortcuts",
        "        try",
        "            copy {name of s, icon of s} to end of out",
        "        end try",
        "    end repeat",
        "    return out",
        "end tell",
    };
    std::string source;
    for (const char* line : lines) {
        if (!source.empty()) source += '\n';
        source += line;
    }
    return source;
}

platform::Bitmap ShortcutIconStore::redrawnIcon(const platform::Bitmap& source, const platform::ImageCodec& codec) {
    auto canvas = codec.makeCanvas({ iconSide, iconSide }, iconScale);
    // On a clear surface, drawing over it copies the source pixels as they are.
    canvas->drawImage(source, { iconMargin, iconMargin, iconSide - 2 * iconMargin, iconSide - 2 * iconMargin },
                      platform::Interpolation::high);
    return canvas->snapshot();
}

std::map<std::string, platform::Bitmap> ShortcutIconStore::shortcutIcons(const platform::ScriptOutcome& outcome,
                                                                         const platform::ImageCodec& codec) {
    std::map<std::string, platform::Bitmap> icons;
    // A script error or a missing answer gives no list and therefore no icons.
    const auto* items = outcome.error || !outcome.answer ? nullptr : outcome.answer->list();
    if (!items) return icons;
    for (const auto& item : *items) {
        const auto* pair = item.list();
        // A malformed item, or one whose image does not decode, is passed over without losing the
        // others.
        if (!pair || pair->size() != 2) continue;
        const std::string* name = (*pair)[0].text();
        const Bytes* data = (*pair)[1].data();
        if (!name || !data) continue;
        const auto image = codec.decode(*data);
        if (!image || image->isNull()) continue;
        // If a name comes twice, the later readable icon wins.
        icons.insert_or_assign(*name, redrawnIcon(*image, codec));
    }
    return icons;
}

std::map<std::string, platform::Bitmap> ShortcutIconStore::fetchShortcutIcons(platform::ScriptRunner& scripts,
                                                                              const platform::ImageCodec& codec) {
    const auto compiled = scripts.compile(iconScriptSource());
    // A script that does not compile costs only the icons; fetchShortcuts still lists every name.
    if (!compiled) return {};
    return shortcutIcons(scripts.execute(*compiled), codec);
}

std::vector<ShortcutInfo> ShortcutIconStore::fetchShortcuts(const std::vector<std::string>& names,
                                                            platform::ScriptRunner& scripts,
                                                            const platform::ImageCodec& codec) {
    if (names.empty()) return {};
    // One script run serves all the names. Icons whose name the tool did not list are dropped, and
    // a name listed twice gets the same icon both times.
    const auto icons = fetchShortcutIcons(scripts, codec);
    std::vector<ShortcutInfo> found;
    for (const auto& name : names) {
        const auto it = icons.find(name);
        found.push_back({ name, it == icons.end() ? std::nullopt : std::optional(it->second) });
    }
    // Names that compare equal keep the tool's order.
    std::stable_sort(found.begin(), found.end(), [](const ShortcutInfo& a, const ShortcutInfo& b) {
        // Case is ignored, so "mail" and "Mail" count as equal here, although icon() tells them
        // apart.
        return text::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return found;
}

}
