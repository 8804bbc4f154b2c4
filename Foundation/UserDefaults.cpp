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

namespace tarnwick {

namespace {

const Logger& log() {
    static const Logger logger("com.tarnwick.foundation", "UserDefaults");
    return logger;
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view afterWhiteSpace(std::string_view s) {
    while (!s.empty() && isWhiteSpace(s.front())) s.remove_prefix(1);
    return s;
}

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
        if (magnitude > (UINT64_MAX - digit) / 10) {
            magnitude = UINT64_MAX;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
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

std::string realText(double d) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, end);
}

bool isUsableSuiteName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

struct Registry {
    std::mutex mutex;
    std::map<std::filesystem::path, std::weak_ptr<UserDefaults>> suites;
};

Registry& registry() {
    static Registry r;
    return r;
}

}

UserDefaults::UserDefaults(std::string suite, std::filesystem::path path)
    : m_suite(std::move(suite)), m_path(std::move(path)) {}

UserDefaults::~UserDefaults() {
    std::lock_guard lock(m_mutex);
    if (m_dirty) saveLocked();
}

UserDefaults& UserDefaults::standard() {
    static std::mutex mutex;
    static std::shared_ptr<UserDefaults> current;
    // A store whose home went away is kept alive (callers may hold references) but no longer saves.
    static std::vector<std::shared_ptr<UserDefaults>> retired;
    std::lock_guard lock(mutex);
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
    std::lock_guard lock(r.mutex);
    if (auto existing = r.suites[path].lock()) return existing;
    std::shared_ptr<UserDefaults> store(new UserDefaults(name, path));
    store->load();
    r.suites[path] = store;
    return store;
}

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

void UserDefaults::set(const std::string& key, PlistValue value) {
    {
        std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(key, std::move(value));
    }
    changed();
}

void UserDefaults::removeObject(const std::string& key) {
    {
        std::lock_guard lock(m_mutex);
        if (m_values.erase(key) == 0) return;
    }
    changed();
}

void UserDefaults::registerDefaults(const PlistValue::Dictionary& defaults) {
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : defaults) m_registered.insert_or_assign(key, value);
}

PlistValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(m_mutex);
    return m_values;
}

void UserDefaults::changed() {
    bool saveNow = false;
    {
        std::lock_guard lock(m_mutex);
        m_dirty = true;
        if (!RunLoop::hasMain()) {
            saveNow = true;
        } else {
            // Every change asks for a save on the next turn; the first one writes and the rest find nothing
            // to do, so many changes in one turn (a slider being dragged) make one write.
            std::weak_ptr<UserDefaults> weak = weak_from_this();
            RunLoop::main().post([weak] {
                if (auto self = weak.lock()) self->synchronize();
            });
        }
    }
    if (saveNow) synchronize();
    NotificationCenter::defaultCenter().post(didChangeNotification, this);
}

Status UserDefaults::synchronize() {
    std::lock_guard lock(m_mutex);
    if (!m_dirty) return {};
    return saveLocked();
}

Status UserDefaults::saveLocked() {
    if (m_retired) return {};
    auto bytes = PropertyList::write(PlistValue(m_values), PropertyListFormat::xml);
    if (!bytes) return bytes.error();
    if (auto s = Paths::ensurePrivateDirectory(m_path.parent_path()); !s) {
        log().error("Could not save the defaults of suite {}: {}", publicValue(m_suite), s.error().message);
        return s;
    }
    if (auto s = files::writeAtomically(m_path, *bytes, 0600); !s) {
        log().error("Could not save the defaults of suite {}: {}", publicValue(m_suite), s.error().message);
        return s;
    }
    m_dirty = false;
    return {};
}

}
