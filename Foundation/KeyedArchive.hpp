#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick {

// One object of a keyed archive, resolved into a plain value. An object of any class the reader does not build
// is a placeholder that keeps only its class name: an archive never chooses what gets made.
class ArchivedValue {
public:
    using Array = std::vector<ArchivedValue>;
    using Dictionary = std::map<std::string, ArchivedValue>;
    struct Placeholder {
        std::string className;
        bool operator==(const Placeholder&) const = default;
    };
    enum class Kind { placeholder, boolean, integer, real, string, data, date, array, dictionary };

    ArchivedValue(Placeholder p) : m_v(std::move(p)) {}
    ArchivedValue(bool b) : m_v(b) {}
    ArchivedValue(PlistInteger i) : m_v(i) {}
    ArchivedValue(double d) : m_v(d) {}
    ArchivedValue(std::string s) : m_v(std::move(s)) {}
    ArchivedValue(Bytes d) : m_v(std::move(d)) {}
    ArchivedValue(Date d) : m_v(d) {}
    ArchivedValue(Array a) : m_v(std::move(a)) {}
    ArchivedValue(Dictionary d) : m_v(std::move(d)) {}

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool is(Kind k) const { return kind() == k; }

    const Placeholder* placeholder() const { return std::get_if<Placeholder>(&m_v); }
    const bool* boolean() const { return std::get_if<bool>(&m_v); }
    const PlistInteger* integer() const { return std::get_if<PlistInteger>(&m_v); }
    const double* real() const { return std::get_if<double>(&m_v); }
    const std::string* string() const { return std::get_if<std::string>(&m_v); }
    const Bytes* data() const { return std::get_if<Bytes>(&m_v); }
    const Date* date() const { return std::get_if<Date>(&m_v); }
    const Array* array() const { return std::get_if<Array>(&m_v); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_v); }

    // A dictionary's member, nullptr when absent or when this is no dictionary.
    const ArchivedValue* find(const std::string& key) const;

    bool operator==(const ArchivedValue& o) const { return m_v == o.m_v; }

private:
    // Alternatives in the order of Kind.
    std::variant<Placeholder, bool, PlistInteger, double, std::string, Bytes, Date, Array, Dictionary> m_v;
};

// Reads keyed archives (a property list of "$objects" and "$top") as plain data: dictionaries with text keys,
// arrays, strings, numbers, dates and data. Input is untrusted: a reference past the objects, a cycle of
// references, nesting past `maxDepth`, or a result larger than `maxDecodedBytes` makes the archive unreadable.
struct KeyedArchive {
    static constexpr int maxDepth = 512;
    static constexpr std::size_t maxDecodedBytes = 64u << 20;
    static constexpr const char* errorDomain = "NSCocoaErrorDomain";
    static constexpr long readCorruptError = 4864;

    struct Options {
        // Secure decoding: when set, an object of any other kind (or of a class the reader does not build)
        // fails the whole archive instead of becoming a placeholder.
        std::optional<std::set<ArchivedValue::Kind>> allowedKinds;
    };

    // The object under `rootKey` of "$top"; nullopt when the archive has none (or it is the null object).
    static Result<std::optional<ArchivedValue>> decodeRoot(const Bytes& data, const Options& options = {},
                                                            const std::string& rootKey = "root");
};

}
