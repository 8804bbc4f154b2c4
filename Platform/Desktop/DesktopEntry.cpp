/*
 * Turns .desktop files into DesktopEntry values, command lines and lookups by window class. Text
 * passes through line parsing and value unescaping into an entry; the Exec string stays whole
 * there and is split into arguments when a caller asks for a command or a program name. The index
 * reads its folders in order, keeps the entries in one vector and has its maps point into that
 * vector by position. A scan empties and refills all of these together, so pointers handed out by
 * the lookups last until the next scan. Files that cannot be read or parsed are skipped or give an
 * empty result.
 */
#include "Platform/Desktop/DesktopEntry.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "Platform/Desktop/XdgFolders.hpp"

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

// Larger files are not desktop entries worth reading.
constexpr std::uintmax_t kMaxEntryBytes = 256 * 1024;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Works byte by byte, for index keys and the names looked up in them, so both sides have to go
// through it to match. The unsigned char parameter matters: std::tolower is undefined for negative
// values, which a plain char can hold in UTF-8 text.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The escapes of a string value. Others stay as they are, for the Exec quoting to read.
std::string unescapeValue(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[i + 1]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // Keeps both characters, so that splitExec() can undo its own layer. In an Exec value, a
        // backslash before a quote passes through here unchanged and becomes a plain quote there.
        default: out += v[i]; out += v[i + 1]; break;
        }
        ++i;
    }
    return out;
}

// Arguments as the Exec key quotes them; nothing when a quote is left open.
std::optional<std::vector<std::string>> splitExec(std::string_view s) {
    std::vector<std::string> args;
    std::string current;
    // inToken is kept apart from current being empty, so that a quoted empty string still counts
    // as an argument, while a run of blanks yields none.
    bool inToken = false, quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            // Inside quotes a backslash escapes just these four characters; before any other it
            // stays in the argument as a literal backslash.
            if (c == '\\' && i + 1 < s.size() && std::string_view("\"`$\\").find(s[i + 1]) != std::string_view::npos)
                current += s[++i];
            else if (c == '"')
                quoted = false;
            else
                current += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            // A moved-from string has an unspecified value, so the clear() that follows is needed
            // before the next argument is gathered.
            if (inToken) args.push_back(std::move(current));
            current.clear();
            inToken = false;
        } else if (c == '"') {
            // Quotes may open in the middle of an argument and do not end it when they close: "a
            // b"c gives the single argument a bc.
            quoted = inToken = true;
        } else if (c == '\\' && i + 1 < s.size()) {
            current += s[++i];
            inToken = true;
        } else {
            current += c;
            inToken = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inToken) args.push_back(std::move(current));
    return args;
}

// Any other spelling, such as "True" or "yes", counts as false.
bool isTrue(std::string_view v) { return v == "true" || v == "1"; }

}

// Reads line by line up to the second group header. The id and path stay empty, since the text
// does not tell them; callers fill them in. If a plain key is repeated its last value stands,
// whereas Name goes by locale rank and the list keys add up.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, const std::vector<std::string>& locales) {
    DesktopEntry entry;
    std::string type;
    bool inGroup = false, hidden = false;
    // The best locale rank seen for Name; locales.size() is the unlocalised key.
    std::size_t nameRank = locales.size() + 1;
    std::istringstream lines { std::string(text) };
    std::string raw;
    while (std::getline(lines, raw)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Only the first group is the entry; later ones are actions.
            if (inGroup) break;
            // The first header has to be the entry group itself; a file that opens with another
            // group is rejected even if the right one follows.
            inGroup = line == "[Desktop Entry]";
            if (!inGroup) return std::nullopt;
            continue;
        }
        if (!inGroup) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        const std::string value = unescapeValue(trim(line.substr(eq + 1)));
        std::optional<std::string_view> locale;
        if (const auto open = key.find('['); open != std::string_view::npos && key.back() == ']') {
            // For "Name[de]" the bracket is at 4 and the length is 8, so 8 - 4 - 2 = 2 characters,
            // "de", are taken. This must come before key is cut, as it reads from the same view.
            locale = key.substr(open + 1, key.size() - open - 2);
            key = key.substr(0, open);
        }
        if (key == "Name") {
            std::size_t rank = locales.size();
            if (locale) {
                const auto it = std::find(locales.begin(), locales.end(), *locale);
                if (it == locales.end()) continue;
                rank = std::size_t(it - locales.begin());
            }
            // Lower is better. With locales {de_DE, de} the rank starts at 3, a plain Name gives
            // 2, Name[de] 1 and Name[de_DE] 0, so the order of the lines does not matter. The
            // strict comparison lets the first of two equal keys stand.
            if (rank < nameRank) {
                nameRank = rank;
                entry.name = value;
            }
            continue;
        }
        // Name is the one key read per locale; without this line an "Icon[de]" would overwrite the
        // plain Icon.
        if (locale) continue;
        if (key == "Type") type = value;
        else if (key == "Exec") entry.exec = value;
        else if (key == "TryExec") entry.tryExec = value;
        else if (key == "Icon") entry.icon = value;
        else if (key == "StartupWMClass") entry.startupWMClass = value;
        else if (key == "Path") entry.workingDirectory = value;
        else if (key == "NoDisplay") entry.noDisplay = isTrue(value);
        else if (key == "Hidden") hidden = isTrue(value);
        else if (key == "Terminal") entry.terminal = isTrue(value);
        else if (key == "DBusActivatable") entry.dbusActivatable = isTrue(value);
        else if (key == "Categories") {
            std::size_t from = 0;
            while (from < value.size()) {
                // The min() turns "not found" into the end of the value, so a last item without a
                // semicolon is still taken. Empty items are skipped: "A;;B" gives A and B.
                const auto semicolon = std::min(value.find(';', from), value.size());
                if (semicolon > from) entry.categories.push_back(value.substr(from, semicolon - from));
                from = semicolon + 1;
            }
        } else if (key == "MimeType") {
            std::size_t from = 0;
            while (from < value.size()) {
                const auto semicolon = std::min(value.find(';', from), value.size());
                if (semicolon > from) entry.mimeTypes.push_back(value.substr(from, semicolon - from));
                from = semicolon + 1;
            }
        }
    }
    // Checked at the end because Type, Hidden and Name may come in any order within the group.
    if (!inGroup || hidden || type != "Application" || entry.name.empty()) return std::nullopt;
    return entry;
}

std::vector<std::string> localeCandidates(std::optional<std::string_view> locale) {
    std::string value;
    if (locale) {
        value = std::string(*locale);
    } else {
        // The first variable that is set and not empty decides; an empty one is passed over as if
        // unset.
        for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
            if (const char* v = std::getenv(name); v && *v) {
                value = v;
                break;
            }
    }
    std::string modifier;
    // The modifier has to be cut off before the encoding: in "de_DE.UTF-8@euro", erasing from the
    // dot first would take "@euro" with it.
    if (const auto at = value.find('@'); at != std::string::npos) {
        modifier = value.substr(at);
        value.erase(at);
    }
    if (const auto dot = value.find('.'); dot != std::string::npos) value.erase(dot);
    // An empty list leaves parseDesktopEntry() with just the unlocalised Name.
    if (value.empty() || value == "C" || value == "POSIX") return {};
    std::string lang = value, country;
    if (const auto us = value.find('_'); us != std::string::npos) {
        lang = value.substr(0, us);
        // The country keeps its "_" and the modifier its "@", so the candidates below are formed
        // by plain concatenation.
        country = value.substr(us);
    }
    std::vector<std::string> out;
    auto add = [&](std::string s) {
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
    };
    if (!country.empty() && !modifier.empty()) add(lang + country + modifier);
    if (!country.empty()) add(lang + country);
    if (!modifier.empty()) add(lang + modifier);
    add(lang);
    return out;
}

std::string desktopFileId(const fs::path& relativePath) {
    std::string id;
    for (const auto& part : relativePath) {
        if (!id.empty()) id += '-';
        id += part.string();
    }
    constexpr std::string_view suffix = ".desktop";
    // The length test keeps an id that is nothing but the suffix from becoming empty.
    if (id.size() > suffix.size() && id.ends_with(suffix)) id.erase(id.size() - suffix.size());
    return id;
}

std::optional<std::vector<std::string>> execArguments(const DesktopEntry& entry, const std::vector<std::string>& targets,
                                                      const std::vector<std::string>& uriTargets) {
    // Splitting comes before expansion, so a target with spaces or quotes in its name stays one
    // argument, and a percent sign in it is not expanded again.
    auto split = splitExec(entry.exec);
    if (!split) return std::nullopt;
    const auto& uris = uriTargets.empty() ? targets : uriTargets;
    std::vector<std::string> out;
    for (const auto& arg : *split) {
        // A code that is the whole argument disappears when there is no target, instead of passing
        // the program an empty string. Inside a longer argument the rest stays: "--file=%f"
        // becomes "--file=".
        if (arg == "%f" || arg == "%u") {
            const auto& from = arg == "%u" ? uris : targets;
            if (!from.empty()) out.push_back(from.front());
            continue;
        }
        if (arg == "%F" || arg == "%U") {
            const auto& from = arg == "%U" ? uris : targets;
            out.insert(out.end(), from.begin(), from.end());
            continue;
        }
        if (arg == "%i") {
            if (!entry.icon.empty()) {
                out.push_back("--icon");
                out.push_back(entry.icon);
            }
            continue;
        }
        // Codes within a longer argument. The list codes and %i have no meaning here and fall to
        // the default case; a lone percent sign at the end is kept.
        std::string expanded;
        for (std::size_t i = 0; i < arg.size(); ++i) {
            if (arg[i] != '%' || i + 1 == arg.size()) {
                expanded += arg[i];
                continue;
            }
            switch (arg[++i]) {
            case '%': expanded += '%'; break;
            case 'c': expanded += entry.name; break;
            case 'k': expanded += entry.path.string(); break;
            case 'f':
                if (!targets.empty()) expanded += targets.front();
                break;
            case 'u':
                if (!uris.empty()) expanded += uris.front();
                break;
            default: break;  // deprecated or unknown codes vanish
            }
        }
        out.push_back(std::move(expanded));
    }
    if (out.empty() || out.front().empty()) return std::nullopt;
    return out;
}

std::string execProgramName(const DesktopEntry& entry) {
    const auto args = splitExec(entry.exec);
    if (!args) return {};
    std::size_t i = 0;
    if (i < args->size() && fs::path((*args)[i]).filename() == "env") {
        ++i;
        while (i < args->size() && ((*args)[i].find('=') != std::string::npos || (*args)[i].starts_with("-"))) {
            // The options that take a value of their own.
            const bool takesValue = (*args)[i] == "-u" || (*args)[i] == "-C" || (*args)[i] == "-S";
            // For "env -u LANG gedit", i goes from 1 to 3 and lands on gedit. The step of two can
            // pass the end of the list, which the check in the return covers.
            i += takesValue ? 2 : 1;
        }
    }
    return i < args->size() ? fs::path((*args)[i]).filename().string() : std::string();
}

std::vector<fs::path> DesktopEntryIndex::applicationFolders() {
    std::vector<fs::path> out;
    // The order is kept, because scan() lets the earlier folder win an id.
    for (const auto& folder : xdgDataFolders()) out.push_back(folder / "applications");
    return out;
}

DesktopEntryIndex::DesktopEntryIndex(std::vector<fs::path> folders) : m_folders(std::move(folders)) { scan(); }

bool DesktopEntryIndex::refreshIfChanged() {
    for (const auto& [dir, seen] : m_seen) {
        std::error_code ec;
        const auto now = fs::last_write_time(dir, ec);
        // A folder that cannot be read counts as changed if it was there at the last scan; a
        // readable one does if it was absent then or its time differs. Folder times move when
        // names are added, removed or renamed, not when a file is rewritten in place.
        if (ec ? seen.has_value() : (!seen || *seen != now)) {
            // scan() clears the map this loop walks, so the function has to return straight after
            // it.
            scan();
            return true;
        }
    }
    return false;
}

void DesktopEntryIndex::scan() {
    m_entries.clear();
    m_byId.clear();
    m_byWMClass.clear();
    m_byLowerId.clear();
    m_byProgram.clear();
    m_seen.clear();
    const auto locales = localeCandidates();
    std::set<std::string> decided;
    for (const auto& folder : m_folders) {
        std::error_code ec;
        const auto time = fs::last_write_time(folder, ec);
        // A missing folder is recorded too, so that refreshIfChanged() notices when it appears.
        m_seen[folder] = ec ? std::nullopt : std::optional(time);
        if (ec) continue;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code e;
            if (it->is_directory(e)) {
                // Subfolders need their own times: a file added in "kde" changes that folder's
                // time, not its parent's.
                m_seen[it->path()] = fs::last_write_time(it->path(), e);
            } else if (it->path().extension() == ".desktop") {
                files.push_back(it->path());
            }
        }
        // Directory order is unspecified. Sorting makes the winner repeatable when two files share
        // an id, as "kde/a.desktop" and "kde-a.desktop" both give "kde-a".
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::string id = desktopFileId(file.lexically_relative(folder));
            // The first file of an id decides, even one that hides the application.
            if (!decided.insert(id).second) continue;
            std::error_code e;
            if (fs::file_size(file, e) > kMaxEntryBytes || e) continue;
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            auto entry = parseDesktopEntry(text.str(), locales);
            if (!entry) continue;
            entry->id = id;
            entry->path = file;
            // Positions rather than pointers, since the vector may move its entries as it grows.
            // Taken before the push, the size is the new entry's position.
            m_byId[id] = m_entries.size();
            m_entries.push_back(std::move(*entry));
        }
    }
    // Each key keeps its first entry; the last part of a reverse-domain id counts below whole ids.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const auto& e = m_entries[i];
        if (!e.startupWMClass.empty()) m_byWMClass.emplace(lower(e.startupWMClass), i);
        m_byLowerId.emplace(lower(e.id), i);
        if (const auto program = execProgramName(e); !program.empty()) m_byProgram.emplace(lower(program), i);
    }
    // A second pass, so every whole id is in the map before any short form: "org.example.Editor"
    // adds "editor" here unless some entry already has that key.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const auto& id = m_entries[i].id;
        if (const auto dot = id.rfind('.'); dot != std::string::npos) m_byLowerId.emplace(lower(id.substr(dot + 1)), i);
    }
}

const DesktopEntry* DesktopEntryIndex::find(const std::string& id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : &m_entries[it->second];
}

std::optional<DesktopEntry> DesktopEntryIndex::entryAt(const fs::path& file) const {
    const fs::path normal = file.lexically_normal();
    for (const auto& e : m_entries)
        if (e.path == normal) return e;
    // Files outside the index are parsed on each call. The result is a copy either way, so unlike
    // the pointer from find() it outlives a rescan.
    return readDesktopEntry(file);
}

std::optional<DesktopEntry> readDesktopEntry(const fs::path& file) {
    const fs::path normal = file.lexically_normal();
    std::error_code ec;
    if (file.extension() != ".desktop" || !fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxEntryBytes)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto entry = parseDesktopEntry(text.str(), localeCandidates());
    if (!entry) return std::nullopt;
    // With no applications folder to measure from, subfolders do not count: "kde/org.x.Y.desktop"
    // becomes "org.x.Y" here but "kde-org.x.Y" in the index.
    entry->id = desktopFileId(file.filename());
    entry->path = normal;
    return entry;
}

const DesktopEntry* DesktopEntryIndex::matchWindowClass(const std::string& instance, const std::string& windowClass) const {
    const std::string names[] = { lower(windowClass), lower(instance) };
    // The maps are the outer loop, so a StartupWMClass match on the instance beats an id match on
    // the class. Within one map the class is tried before the instance.
    for (const auto* map : { &m_byWMClass, &m_byLowerId, &m_byProgram })
        for (const auto& name : names) {
            if (name.empty()) continue;
            if (const auto it = map->find(name); it != map->end()) return &m_entries[it->second];
        }
    return nullptr;
}

}
