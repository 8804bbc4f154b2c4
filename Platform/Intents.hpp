#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Error.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform {

// One entity as a query answers it: its identifier and what the system shows for it.
struct IntentEntity {
    std::string id;
    std::string title;
    std::optional<std::string> subtitle;
    bool operator==(const IntentEntity&) const = default;
};

// A person and a place as the system describes them. A person's handle is an e-mail address, a phone
// number or a value of the application's own; a person without a display name has the unknown name.
struct IntentPerson {
    enum class HandleKind { emailAddress, phoneNumber, applicationDefined };
    std::string identifier;
    std::optional<std::string> displayName;
    HandleKind handleKind { HandleKind::applicationDefined };
    std::string handle;
    bool handleLabelledOther { false };
    bool isMe { false };
    bool operator==(const IntentPerson&) const = default;
};
struct IntentPlace {
    double latitude { 0 }, longitude { 0 };
    std::optional<std::string> commonName;
    bool operator==(const IntentPlace&) const = default;
};

// An entity type with its queries. Each query runs on the main loop and states its own order; a query that
// is left empty is not offered. A transient type cannot be looked up again.
struct IntentEntityType {
    std::string name;
    std::string displayName;
    std::vector<std::string> propertyTitles;
    bool isTransient { false };
    std::function<std::vector<IntentEntity>(const std::vector<std::string>&)> entities;
    std::function<std::vector<IntentEntity>()> suggested;
    std::function<std::vector<IntentEntity>(std::string_view)> search;
};

// An enumeration the system offers, its cases' raw values with their display names, in order.
struct IntentEnumeration {
    std::string name;
    std::vector<std::pair<std::string, std::string>> cases;
};

// A value of one of several kinds: the first resolver that accepts the text gives it.
struct IntentUnionValue {
    std::string name;
    std::vector<std::pair<std::string, std::function<bool(std::string_view)>>> resolvers;
    // The kind the first accepting resolver names; none when none accepts.
    std::optional<std::string> resolve(std::string_view text) const;
};

struct IntentParameter {
    std::string name;
    std::string title;
    // The entity type whose identifier the value is; empty for plain text.
    std::string entityType;
    bool isOptional { false };
};

// Parameter values by name: an entity's identifier, or the text itself.
using IntentArguments = std::map<std::string, std::string>;

// An intent: `perform` runs on the main loop and answers its dialog sentence. Every intent here runs in the
// background: nothing is brought forward.
struct IntentDefinition {
    std::string name;
    std::string title;
    std::vector<IntentParameter> parameters;
    std::string parameterSummary;
    bool runsInBackground { true };
    std::function<std::string(const IntentArguments&)> perform;
};

// A ready-made shortcut. In the phrases, ${applicationName} stands for the application's name and ${name}
// for that parameter of the intent.
struct AppShortcut {
    std::string intent;
    std::vector<std::string> phrases;
    std::string shortTitle;
    std::string systemImageName;
    bool operator==(const AppShortcut&) const = default;
};

// What the application offers the system's actions. Registration and the tables belong to the main loop;
// the calls may come from any thread: each continues on the main loop and completes through `reply` (the
// caller's own context), or on the main loop when `reply` is empty.
class IntentRegistry {
public:
    using Reply = std::function<void(std::function<void()>)>;
    template <class T> using Done = std::function<void(Result<T>)>;
    static constexpr const char* errorDomain = "IntentRegistry";
    enum ErrorCode { unknownType = 1, unknownIntent, notOffered, missingParameter };

    // The application's registry, on whichever loop is RunLoop::main() when a call comes.
    static IntentRegistry& shared();
    // On `main`, or on RunLoop::main() at each call when none is given.
    explicit IntentRegistry(RunLoop* main = nullptr);

    void registerEntityType(IntentEntityType type);
    void registerEnumeration(IntentEnumeration enumeration);
    void registerIntent(IntentDefinition intent);
    void setAppShortcuts(std::vector<AppShortcut> shortcuts);
    // Drops every registration (tests, and the end of the application); the update count stays.
    void clear();

    const IntentEntityType* entityType(std::string_view name) const;
    const IntentDefinition* intent(std::string_view name) const;
    const IntentEnumeration* enumeration(std::string_view name) const;
    const std::vector<AppShortcut>& appShortcuts() const { return m_shortcuts; }

    // Asks for the phrases that name a parameter to be filled again; only counted, as nothing reads them.
    void updateAppShortcutParameters() { ++m_parameterUpdates; }
    int appShortcutParameterUpdates() const { return m_parameterUpdates; }

    void suggested(std::string type, Done<std::vector<IntentEntity>> done, Reply reply = {});
    void entities(std::string type, std::vector<std::string> ids, Done<std::vector<IntentEntity>> done, Reply reply = {});
    void search(std::string type, std::string text, Done<std::vector<IntentEntity>> done, Reply reply = {});
    void perform(std::string intent, IntentArguments arguments, Done<std::string> done, Reply reply = {});

private:
    void onMain(std::function<void()> work);
    RunLoop* m_main { nullptr };
    std::map<std::string, IntentEntityType, std::less<>> m_types;
    std::map<std::string, IntentEnumeration, std::less<>> m_enumerations;
    std::map<std::string, IntentDefinition, std::less<>> m_intents;
    std::vector<AppShortcut> m_shortcuts;
    int m_parameterUpdates { 0 };
};

}
