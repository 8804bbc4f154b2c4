/*
 * Separates code that stores companion data from the place where it is stored. Callers work
 * through the abstract CompanionDefaults and receive either the suite-backed store or the
 * in-memory one. Reads return copies in optionals, so a missing value is an ordinary result and
 * not an error.
 */
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Bytes.hpp"

namespace tarnwick {

// Declared only, so that users of this header don't need the UserDefaults header; a shared_ptr
// member can hold an incomplete type.
class UserDefaults;

// The part of a user-defaults store that the companion records use. `data` gives only data; `string`
// follows the store's rules for a value of another kind.
class CompanionDefaults {
public:
    // Virtual, so a store can be destroyed through a pointer to this interface.
    virtual ~CompanionDefaults() = default;

    virtual std::optional<Bytes> data(const std::string& key) const = 0;
    virtual std::optional<std::string> string(const std::string& key) const = 0;
    // True for a value of any kind, so it can be true while data() gives nothing.
    virtual bool hasValue(const std::string& key) const = 0;
    virtual std::vector<std::string> keys() const = 0;
    virtual void setData(const std::string& key, const Bytes& value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void removeObject(const std::string& key) = 0;
    // Copies whatever is stored under `from`, of any kind, to `to`.
    virtual void copyValue(const std::string& from, const std::string& to) = 0;
};

// A suite of the user defaults.
class UserDefaultsCompanionDefaults : public CompanionDefaults {
public:
    // The suite must not be null, since the methods dereference it without a check.
    explicit UserDefaultsCompanionDefaults(std::shared_ptr<UserDefaults> suite);

    std::optional<Bytes> data(const std::string& key) const override;
    std::optional<std::string> string(const std::string& key) const override;
    bool hasValue(const std::string& key) const override;
    std::vector<std::string> keys() const override;
    void setData(const std::string& key, const Bytes& value) override;
    void setString(const std::string& key, const std::string& value) override;
    void removeObject(const std::string& key) override;
    void copyValue(const std::string& from, const std::string& to) override;

    // The reference is valid while this object or another owner keeps the suite alive.
    UserDefaults& userDefaults() const { return *m_defaults; }

private:
    std::shared_ptr<UserDefaults> m_defaults;
};

// A store in memory, for tests.
class InMemoryCompanionDefaults : public CompanionDefaults {
public:
    using Value = std::variant<Bytes, std::string, double, bool>;

    std::optional<Bytes> data(const std::string& key) const override;
    std::optional<std::string> string(const std::string& key) const override;
    bool hasValue(const std::string& key) const override { return m_values.contains(key); }
    std::vector<std::string> keys() const override;
    void setData(const std::string& key, const Bytes& value) override { m_values[key] = value; }
    void setString(const std::string& key, const std::string& value) override { m_values[key] = value; }
    void removeObject(const std::string& key) override { m_values.erase(key); }
    void copyValue(const std::string& from, const std::string& to) override;

    // Stores any kind of Value, including the double and bool that setData() and setString() can't
    // produce.
    void set(const std::string& key, Value value) { m_values[key] = std::move(value); }
    // Refers to the live map, so later changes show through it.
    const std::map<std::string, Value>& values() const { return m_values; }

private:
    // An ordered map, so keys() lists the keys sorted.
    std::map<std::string, Value> m_values;
};

}
