/*
 * Keeps what the application registers in tables by name and answers queries and intents from
 * them. A call moves its arguments into a closure, onMain() posts that to the main loop, and the
 * lookup and the registered function run there; completeThrough() then delivers the value or error
 * to `done`. The tables have no lock, so registering and looking up have to stay on the main loop.
 * Posted closures hold a plain `this`, so a registry must outlive the work it has posted.
 */
#include "Platform/Intents.hpp"

#include <memory>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform {

namespace {
Error intentError(IntentRegistry::ErrorCode code, std::string message) {
    return Error(IntentRegistry::errorDomain, code, std::move(message));
}

// Hands `finish` to the caller's context, or runs it here on the main loop.
void completeThrough(const IntentRegistry::Reply& reply, std::function<void()> finish) {
    // An empty std::function throws when called, so the test is what makes leaving out `reply`
    // possible.
    if (reply)
        reply(std::move(finish));
    else
        finish();
}
}

// Order decides when several resolvers accept: with one for digits before one for any text, "12"
// gives the digits kind, and the other way round it would give the text kind. An entry with an
// empty function is passed over.
std::optional<std::string> IntentUnionValue::resolve(std::string_view text) const {
    for (const auto& [kind, accepts] : resolvers)
        if (accepts && accepts(text)) return kind;
    return std::nullopt;
}

IntentRegistry& IntentRegistry::shared() {
    static IntentRegistry registry;
    return registry;
}

IntentRegistry::IntentRegistry(RunLoop* main) : m_main(main) {}

// A second registration under the same name replaces the first. The name is copied out beforehand
// so that the key doesn't depend on when `type` is moved from; the two functions below do the
// same.
void IntentRegistry::registerEntityType(IntentEntityType type) {
    const std::string name = type.name;
    m_types.insert_or_assign(name, std::move(type));
}

void IntentRegistry::registerEnumeration(IntentEnumeration enumeration) {
    const std::string name = enumeration.name;
    m_enumerations.insert_or_assign(name, std::move(enumeration));
}

void IntentRegistry::registerIntent(IntentDefinition intent) {
    const std::string name = intent.name;
    m_intents.insert_or_assign(name, std::move(intent));
}

void IntentRegistry::setAppShortcuts(std::vector<AppShortcut> shortcuts) { m_shortcuts = std::move(shortcuts); }

// Pointers handed out by the lookups below point into these maps and dangle after this. A
// registered function must not call it while running, since that would destroy the function
// itself.
void IntentRegistry::clear() {
    m_types.clear();
    m_enumerations.clear();
    m_intents.clear();
    m_shortcuts.clear();
}

// The map's transparent comparison lets a string_view be looked up without building a string. The
// pointer survives further registrations, as map entries don't move, but registering the same name
// again changes what it points to.
const IntentEntityType* IntentRegistry::entityType(std::string_view name) const {
    const auto it = m_types.find(name);
    return it == m_types.end() ? nullptr : &it->second;
}

const IntentDefinition* IntentRegistry::intent(std::string_view name) const {
    const auto it = m_intents.find(name);
    return it == m_intents.end() ? nullptr : &it->second;
}

const IntentEnumeration* IntentRegistry::enumeration(std::string_view name) const {
    const auto it = m_enumerations.find(name);
    return it == m_enumerations.end() ? nullptr : &it->second;
}

// With no loop of its own, the registry asks for RunLoop::main() at each post, so a main loop
// replaced between calls is picked up.
void IntentRegistry::onMain(std::function<void()> work) { RunLoop::postIfAlive(m_main ? m_main : &RunLoop::main(), std::move(work)); }

void IntentRegistry::suggested(std::string type, Done<std::vector<IntentEntity>> done, Reply reply) {
    // The closure is mutable so that `done` and the answer can be moved onwards rather than
    // copied. The type is looked up when the closure runs, so a registration made before then
    // counts.
    onMain([this, type = std::move(type), done = std::move(done), reply = std::move(reply)]() mutable {
        const auto* t = entityType(type);
        Result<std::vector<IntentEntity>> answer = !t ? Result<std::vector<IntentEntity>>(intentError(unknownType, "No entity type " + type))
                                                 : !t->suggested ? Result<std::vector<IntentEntity>>(intentError(notOffered, type + " offers no suggestions"))
                                                                 : Result<std::vector<IntentEntity>>(t->suggested());
        completeThrough(reply, [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    });
}

void IntentRegistry::entities(std::string type, std::vector<std::string> ids, Done<std::vector<IntentEntity>> done, Reply reply) {
    onMain([this, type = std::move(type), ids = std::move(ids), done = std::move(done), reply = std::move(reply)]() mutable {
        const auto* t = entityType(type);
        // A transient type is refused even if it has an `entities` function. The ids go to that
        // function unchanged, so repeated or unknown ones are its to handle.
        Result<std::vector<IntentEntity>> answer = !t ? Result<std::vector<IntentEntity>>(intentError(unknownType, "No entity type " + type))
                                                 : t->isTransient || !t->entities
                                                     ? Result<std::vector<IntentEntity>>(intentError(notOffered, type + " cannot be looked up"))
                                                     : Result<std::vector<IntentEntity>>(t->entities(ids));
        completeThrough(reply, [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    });
}

void IntentRegistry::search(std::string type, std::string text, Done<std::vector<IntentEntity>> done, Reply reply) {
    onMain([this, type = std::move(type), text = std::move(text), done = std::move(done), reply = std::move(reply)]() mutable {
        const auto* t = entityType(type);
        // An unregistered type and a type without a search give different error codes, so a caller
        // can tell them apart. An empty text is still passed to the search.
        Result<std::vector<IntentEntity>> answer = !t ? Result<std::vector<IntentEntity>>(intentError(unknownType, "No entity type " + type))
                                                 : !t->search ? Result<std::vector<IntentEntity>>(intentError(notOffered, type + " offers no search"))
                                                              : Result<std::vector<IntentEntity>>(t->search(text));
        completeThrough(reply, [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    });
}

void IntentRegistry::perform(std::string name, IntentArguments arguments, Done<std::string> done, Reply reply) {
    onMain([this, name = std::move(name), arguments = std::move(arguments), done = std::move(done), reply = std::move(reply)]() mutable {
        // Run on the spot, so capturing by reference is fine and each check can return early. An
        // intent registered without a `perform` function is reported as unknown.
        auto answer = [&]() -> Result<std::string> {
            const auto* i = intent(name);
            if (!i || !i->perform) return intentError(unknownIntent, "No intent " + name);
            // Stops at the first required parameter missing, in declared order: with `title`
            // required and `note` optional, arguments holding just `note` give "Missing parameter
            // title" and nothing is performed. Presence alone is tested, so empty values and
            // undeclared names reach the intent.
            for (const auto& p : i->parameters)
                if (!p.isOptional && !arguments.contains(p.name)) return intentError(missingParameter, "Missing parameter " + p.name);
            return i->perform(arguments);
        }();
        // The intent has already finished on the main loop by now; just the delivery of its answer
        // moves to the caller's context.
        completeThrough(reply, [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    });
}

}
