/*
 * Keeps settings by key in memory, one store per suite, and mirrors them to a property-list file
 * that other processes may also write. Reads try the stored values, then the registered fallbacks.
 * A write updates the values and marks the key pending; the main run loop then hands one save to
 * the shared queue, or the caller saves at once when there is no main run loop. A save merges the
 * pending keys into the file's current content and adopts the result. In a save, m_saveMutex is
 * taken first and m_mutex is released during the disk work.
 */
#include "Foundation/UserDefaults.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"

namespace tarnwick {

namespace {

const Logger& log() {
    // Never destroyed: the save thread may still report a failure while statics are being destroyed.
    static const Logger* logger = new Logger("com.tarnwick.foundation", "UserDefaults");
    return *logger;
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view afterWhiteSpace(std::string_view s) {
    while (!s.empty() && isWhiteSpace(s.front())) s.remove_prefix(1);
    return s;
}

// After white space and leading zeros the next character decides: "007" and "Yes" are true, "000",
// "no" and "-1" false.
bool boolOfString(std::string_view s) {
    s = afterWhiteSpace(s);
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    if (s.empty()) return false;
    const char c = s.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// The leading integer of a string, saturated to the 64-bit range.
std::int64_t integerOfString(std::string_view s) {
    s = afterWhiteSpace(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        const unsigned digit = unsigned(c - '0');
        // Tests whether magnitude * 10 + digit would pass UINT64_MAX before computing it, since
        // unsigned overflow would wrap to a small number.
        if (magnitude > (UINT64_MAX - digit) / 10) {
            magnitude = UINT64_MAX;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Magnitude 2^63 has no positive int64 form, so INT64_MIN is returned directly instead of by
    // negation. "-12abc" gives -12.
    if (negative) return magnitude >= std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -std::int64_t(magnitude);
    return magnitude > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(magnitude);
}

// The leading decimal number of a string ("inf" and "nan" are not numbers here).
double doubleOfString(std::string_view s) {
    s = afterWhiteSpace(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars would accept "inf", "nan" and a further "-", so the first character is checked
    // here; "--5" gives 0.
    if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return 0;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Only the magnitude tells overflow from underflow here.
        const auto e = s.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        v = tiny ? 0.0 : INFINITY;
    } else if (ec != std::errc()) {
        return 0;
    }
    return negative ? -v : v;
}

// Writes the shortest digits that read back as the same double, so 0.1 gives "0.1" and 2.0 gives
// "2". 64 characters are ample for that form, so `ec` is not looked at.
std::string realText(double d) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, end);
}

// The name goes into a file path: no "/" or NUL, and no leading ".", which also rules out "." and
// "..".
bool isUsableSuiteName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Weak entries let a suite go once its last user drops it, while users at the same time share one
// store per path.
struct Registry {
    std::mutex mutex;
    std::map<std::filesystem::path, std::weak_ptr<UserDefaults>> suites;
};

Registry& registry() {
    static Registry r;
    return r;
}

// One thread writes every suite's saves, in order; it waits without cost while nothing changes.
SerialQueue& saveQueue() {
    static SerialQueue queue("tarnwick.defaults.save");
    return queue;
}

// "/d/x" is locked through "/d/.x.lock". A file of its own stays put when the settings file is
// moved aside or replaced.
std::filesystem::path lockFileOf(const std::filesystem::path& path) {
    return path.parent_path() / ("." + path.filename().string() + ".lock");
}

}

UserDefaults::UserDefaults(std::string suite, std::filesystem::path path)
    : m_suite(std::move(suite)), m_path(std::move(path)) {}

// Queued saves hold weak references and do nothing once the store is gone, so changes still
// pending are written here.
UserDefaults::~UserDefaults() { save(); }

UserDefaults& UserDefaults::standard() {
    static std::mutex mutex;
    static std::shared_ptr<UserDefaults> current;
    // A store whose home went away is kept alive (callers may hold references) but no longer saves.
    static std::vector<std::shared_ptr<UserDefaults>> retired;
    std::lock_guard lock(mutex);
    // The path is worked out on each call, so a changed location leads to a new store.
    if (!current || current->path() != Paths::userDefaults(standardSuiteName)) {
        if (current) {
            std::lock_guard storeLock(current->m_mutex);
            current->m_retired = true;
            retired.push_back(current);
        }
        current = suite(standardSuiteName);
    }
    return *current;
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::string& name) {
    if (!isUsableSuiteName(name)) return nullptr;
    const auto path = Paths::userDefaults(name);
    auto& r = registry();
    // Held through load(), so two threads asking for a new suite at once get the same store,
    // already loaded.
    std::lock_guard lock(r.mutex);
    if (auto existing = r.suites[path].lock()) return existing;
    std::shared_ptr<UserDefaults> store(new UserDefaults(name, path));
    store->load();
    r.suites[path] = store;
    return store;
}

// Fills m_values without taking m_mutex, which works because suite() calls it before handing the
// store to anyone.
void UserDefaults::load() {
    auto bytes = files::readFile(m_path);
    std::string problem;
    if (!bytes) {
        if (bytes.error().code == ENOENT) return;
        problem = bytes.error().message;
    } else {
        auto value = PropertyList::read(*bytes);
        if (value && value->dictionary()) {
            m_values = std::move(*value->dictionary());
            return;
        }
        problem = value ? "the property list is not a dictionary"
                        : (value.error().underlying ? value.error().underlying->message : value.error().message);
    }
    // Content that cannot be read is moved away first, so that a later save does not replace it.
    auto aside = files::keepAside(m_path);
    if (aside) {
        log().error("Could not read the defaults of suite {} ({}); kept them as {} and started empty",
                    publicValue(m_suite), problem, aside->string());
    } else {
        // Saving would replace bytes nobody could keep: this store stays in memory.
        m_retired = true;
        log().error("Could not read the defaults of suite {} ({}) nor move them aside ({}); changes will not be saved",
                    publicValue(m_suite), problem, aside.error().message);
    }
}

// The typed getters read through here and get a copy, so they convert it without holding the lock.
// Stored values win over registered ones.
std::optional<PlistValue> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    if (auto it = m_values.find(key); it != m_values.end()) return it->second;
    if (auto it = m_registered.find(key); it != m_registered.end()) return it->second;
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    const auto v = object(key);
    if (!v) return false;
    if (const auto* b = v->boolean()) return *b;
    if (const auto n = v->numberValue()) return *n != 0;
    if (const auto* s = v->string()) return boolOfString(*s);
    return false;
}

std::int64_t UserDefaults::integer(const std::string& key) const {
    const auto v = object(key);
    if (!v) return 0;
    if (const auto* b = v->boolean()) return *b ? 1 : 0;
    if (const auto* i = v->integer()) return i->int64().value_or(0);
    if (const auto* d = v->real()) {
        // 2^63 is exactly representable; anything at or beyond it is out of range.
        if (!std::isfinite(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0) return 0;
        return std::int64_t(std::trunc(*d));
    }
    if (const auto* s = v->string()) return integerOfString(*s);
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    const auto v = object(key);
    if (!v) return 0;
    if (const auto* b = v->boolean()) return *b ? 1 : 0;
    if (const auto n = v->numberValue()) return *n;
    if (const auto* s = v->string()) return doubleOfString(*s);
    return 0;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const auto v = object(key);
    if (!v) return std::nullopt;
    if (const auto* s = v->string()) return *s;
    if (const auto* b = v->boolean()) return *b ? "1" : "0";
    // Large unsigned values sit in signed `bits`: with isUnsignedLarge set, -1 prints as
    // 18446744073709551615.
    if (const auto* i = v->integer())
        return i->isUnsignedLarge ? std::to_string(std::uint64_t(i->bits)) : std::to_string(i->bits);
    if (const auto* d = v->real()) return realText(*d);
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    const auto v = object(key);
    if (!v || !v->array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : *v->array()) {
        // One item that is not a string rejects the whole array; an empty array gives an empty
        // list.
        if (!item.string()) return std::nullopt;
        out.push_back(*item.string());
    }
    return out;
}

std::optional<PlistValue::Array> UserDefaults::array(const std::string& key) const {
    const auto v = object(key);
    if (!v || !v->array()) return std::nullopt;
    return *v->array();
}

std::optional<PlistValue::Dictionary> UserDefaults::dictionary(const std::string& key) const {
    const auto v = object(key);
    if (!v || !v->dictionary()) return std::nullopt;
    return *v->dictionary();
}

std::optional<Bytes> UserDefaults::data(const std::string& key) const {
    const auto v = object(key);
    if (!v || !v->data()) return std::nullopt;
    return *v->data();
}

// The change is pending in the same hold of the lock that stores it: a save ending in between would put what
// it read from the disk back over the new value.
void UserDefaults::set(const std::string& key, PlistValue value) {
    {
        std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(key, value);
        m_pending.insert_or_assign(key, value);
    }
    changed(key, std::move(value));
}

void UserDefaults::removeObject(const std::string& key) {
    {
        std::lock_guard lock(m_mutex);
        // A key without a stored value changes nothing: no save and no notification. A registered
        // default becomes visible again after a removal.
        if (m_values.erase(key) == 0) return;
        // An empty entry marks a removal, so that save() also erases the key from the file's copy.
        m_pending.insert_or_assign(key, std::nullopt);
    }
    changed(key, std::nullopt);
}

// Kept in memory: these are not pending, not saved and absent from dictionaryRepresentation().
void UserDefaults::registerDefaults(const PlistValue::Dictionary& defaults) {
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : defaults) m_registered.insert_or_assign(key, value);
}

PlistValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(m_mutex);
    return m_values;
}

void UserDefaults::changed(const std::string& key, std::optional<PlistValue> value) {
    bool saveNow = false;
    {
        std::lock_guard lock(m_mutex);
        m_pending.insert_or_assign(key, std::move(value));
        if (!RunLoop::hasMain()) {
            // save() locks m_mutex itself, so it has to wait until this block has released it.
            saveNow = true;
        } else if (!m_saveScheduled) {
            // The first change of a turn asks for one save after it, so many changes in one turn (a slider
            // being dragged) make one write, and the main thread never waits for the disk.
            m_saveScheduled = true;
            std::weak_ptr<UserDefaults> weak = weak_from_this();
            RunLoop::main().post([weak] {
                auto self = weak.lock();
                if (!self) return;
                {
                    std::lock_guard lock(self->m_mutex);
                    // Cleared before the save is queued, so a change arriving later schedules
                    // another one.
                    self->m_saveScheduled = false;
                }
                saveQueue().async([weak] {
                    if (auto store = weak.lock()) store->save();
                });
            });
        }
    }
    if (saveNow) save();
    // Posted with m_mutex released, so observers can read the store; with a main run loop the file
    // may not be written yet.
    NotificationCenter::defaultCenter().post(didChangeNotification, this);
}

Status UserDefaults::synchronize() { return save(); }

Status UserDefaults::save() {
    std::lock_guard saving(m_saveMutex);
    std::map<std::string, std::optional<PlistValue>> pending;
    PlistValue::Dictionary ours;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending.empty() || m_retired) return {};
        // Taken out as a batch: changes made during the disk work gather in the emptied map for
        // the next save.
        pending = std::move(m_pending);
        m_pending.clear();
        ours = m_values;
    }
    auto fail = [&](Status s) {
        log().error("Could not save the defaults of suite {}: {}", publicValue(m_suite), s.error().message);
        // Kept for the next save, under any change made since.
        std::lock_guard lock(m_mutex);
        // try_emplace skips keys already there: if saving a=1 failed and a=2 was set meanwhile, 2
        // stays.
        for (auto& [key, value] : pending) m_pending.try_emplace(key, std::move(value));
        return s;
    };
    if (auto s = Paths::ensurePrivateDirectory(m_path.parent_path()); !s) return fail(s);
    // Other processes of ours save the same file: read, merge and write while holding the lock.
    auto held = files::FileLock::acquire(lockFileOf(m_path), files::FileLock::Kind::exclusive, 2.0);
    if (!held)
        log().error("Saving the defaults of suite {} without the lock ({})", publicValue(m_suite), held.error().message);

    PlistValue::Dictionary merged;
    // The file, not m_values, is the base, so keys saved by other processes survive: {a:1, b:5} on
    // disk with a=2 pending gives {a:2, b:5}.
    auto bytes = files::readFile(m_path);
    if (bytes) {
        auto value = PropertyList::read(*bytes);
        if (value && value->dictionary()) {
            merged = std::move(*value->dictionary());
        } else if (auto aside = files::keepAside(m_path); aside) {
            log().error("The defaults of suite {} were damaged on disk; kept them as {}", publicValue(m_suite),
                        aside->string());
            // The damaged file offers no base, so the values this store holds take its place.
            merged = ours;
        } else {
            return fail(aside.error());
        }
    } else if (bytes.error().code != ENOENT) {
        // A missing file counts as empty; any other read error stops the save before unread
        // content is overwritten.
        return fail(bytes.error());
    }
    for (const auto& [key, value] : pending) {
        if (value) merged.insert_or_assign(key, *value);
        else merged.erase(key);
    }
    auto written = PropertyList::write(PlistValue(merged), PropertyListFormat::xml);
    if (!written) return fail(written.error());
    if (auto s = files::writeAtomically(m_path, *written, 0600); !s) return fail(s);

    // What is on disk now, with what changed here while it was written on top.
    std::lock_guard lock(m_mutex);
    // These entries stay in m_pending, as the file lacks them; applying them here keeps m_values
    // from falling back to older values.
    for (const auto& [key, value] : m_pending) {
        if (value) merged.insert_or_assign(key, *value);
        else merged.erase(key);
    }
    m_values = std::move(merged);
    return {};
}

}
