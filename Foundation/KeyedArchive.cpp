/*
 * Turns the property list of a keyed archive into a tree of ArchivedValue by following references
 * from "$top" into "$objects". decodeRoot() checks the outer shape and hands the root reference to
 * a resolver made for that call. There resolve() guards each step, resolveObject() chooses by
 * stored kind, and resolveInstance() builds by class name, going back through resolve() for the
 * members of collections. Values are finished from the leaves up, and each one that is not the
 * null object passes admit(), which applies the size limit and the allowed kinds. An error at any
 * depth is handed straight up and ends the decode.
 */
#include "Foundation/KeyedArchive.hpp"

#include "Foundation/PropertyList.hpp"

namespace tarnwick {

namespace {

using ArchivedKind = ArchivedValue::Kind;
using ArchiveResult = Result<std::optional<ArchivedValue>>;

// `what` is a clause without a full stop, since it lands mid-sentence: "a date has no time" gives
// "The keyed archive is unreadable: a date has no time."
Error keyedArchiveError(const std::string& what) {
    return Error(KeyedArchive::errorDomain, KeyedArchive::readCorruptError, "The keyed archive is unreadable: " + what + ".");
}

// Resolves references into values, one archive at a time.
class KeyedArchiveResolver {
public:
    // Both arguments are kept by reference, so the property list and the options must outlive the
    // resolver.
    KeyedArchiveResolver(const PlistValue::Array& objects, const KeyedArchive::Options& options)
        : m_objects(objects), m_options(options), m_resolving(objects.size(), false) {}

    // The object a reference names; nullopt for the null object.
    ArchiveResult resolve(const PlistValue& reference, int depth) {
        const PlistUid* uid = reference.uid();
        if (!uid) return keyedArchiveError("a reference is not a reference");
        // The bound is tested on the number as stored, before the cast to an index. With 3
        // objects, 0 to 2 are valid and 3 is refused.
        if (uid->value >= m_objects.size()) return keyedArchiveError("a reference points past the objects");
        // The root is at depth 0 and each collection adds one, so depth 512 still resolves and 513
        // fails. This bounds the recursion, and with it the stack.
        if (depth > KeyedArchive::maxDepth) return keyedArchiveError("objects nest too deeply");
        const std::size_t index = std::size_t(uid->value);
        if (m_resolving[index]) return keyedArchiveError("objects refer to each other in a cycle");
        // The flag is set only while this object is being resolved. An object that reaches itself
        // finds it set and fails, while one used twice side by side finds it cleared and is
        // decoded again. The result is held in a variable so that the flag is cleared on failure
        // too.
        m_resolving[index] = true;
        auto result = resolveObject(m_objects[index], depth);
        m_resolving[index] = false;
        return result;
    }

private:
    ArchiveResult resolveObject(const PlistValue& object, int depth) {
        switch (object.kind()) {
        case PlistValue::Kind::string:
            // The null object is an empty optional, not an error. It skips admit(), so it costs
            // nothing and needs no allowed kind.
            if (*object.string() == "$null") return std::optional<ArchivedValue>();
            return admit(ArchivedValue(*object.string()), object.string()->size());
        case PlistValue::Kind::boolean: return admit(ArchivedValue(*object.boolean()), 0);
        case PlistValue::Kind::integer: return admit(ArchivedValue(*object.integer()), 0);
        case PlistValue::Kind::real: return admit(ArchivedValue(*object.real()), 0);
        case PlistValue::Kind::data: return admit(ArchivedValue(*object.data()), object.data()->size());
        case PlistValue::Kind::date: return admit(ArchivedValue(*object.date()), 0);
        case PlistValue::Kind::dictionary: return resolveInstance(*object.dictionary(), depth);
        // Arrays and references are expected only inside an instance's fields, not as objects in
        // their own right.
        case PlistValue::Kind::array:
        case PlistValue::Kind::uid: break;
        }
        return keyedArchiveError("an object is of no archived kind");
    }

    ArchiveResult resolveInstance(const PlistValue::Dictionary& instance, int depth) {
        const auto classRef = instance.find("$class");
        if (classRef == instance.end() || !classRef->second.uid() || classRef->second.uid()->value >= m_objects.size())
            return keyedArchiveError("an object has no class");
        // The class object is read directly for its name, not resolved, so it neither counts
        // towards the size nor needs an allowed kind.
        const PlistValue* className = m_objects[std::size_t(classRef->second.uid()->value)].find("$classname");
        if (!className || !className->string()) return keyedArchiveError("a class has no name");
        const std::string& name = *className->string();

        if (name == "NSDictionary" || name == "NSMutableDictionary") return resolveDictionary(instance, name, depth);
        if (name == "NSArray" || name == "NSMutableArray") {
            const auto* references = memberArray(instance, "NS.objects");
            if (!references) return keyedArchiveError("an array has no objects");
            ArchivedValue::Array elements;
            elements.reserve(references->size());
            for (const auto& reference : *references) {
                auto element = resolveMember(reference, depth);
                if (!element) return element.error();
                // The first dereference opens the Result, the second the optional. The second is
                // valid because resolveMember() has already turned the null object into an error.
                elements.push_back(std::move(**element));
            }
            return admit(ArchivedValue(std::move(elements)), 0);
        }
        if (name == "NSString" || name == "NSMutableString") {
            auto text = inlineOrReferenced(instance, "NS.string", PlistValue::Kind::string);
            if (!text) return keyedArchiveError("a string has no text");
            return admit(ArchivedValue(*text->string()), text->string()->size());
        }
        if (name == "NSData" || name == "NSMutableData") {
            auto bytes = inlineOrReferenced(instance, "NS.data", PlistValue::Kind::data);
            if (!bytes) return keyedArchiveError("a data object has no bytes");
            return admit(ArchivedValue(*bytes->data()), bytes->data()->size());
        }
        if (name == "NSDate") {
            const auto it = instance.find("NS.time");
            // A missing field and a value that is not a number both end as nullopt, so one test
            // covers them.
            const auto seconds = it == instance.end() ? std::nullopt : it->second.numberValue();
            if (!seconds) return keyedArchiveError("a date has no time");
            return admit(ArchivedValue(Date::fromTimeIntervalSinceReferenceDate(*seconds)), 0);
        }
        // Any other class keeps just its name, and its fields are not visited. A five-letter name
        // costs 48 + 5 = 53 bytes in admit().
        return admit(ArchivedValue(ArchivedValue::Placeholder { name }), name.size());
    }

    // Keys and values are matched by position, so the two lists must be equally long. Keys go
    // through admit() like any value: with allowed kinds set, a dictionary that has entries needs
    // `string` among them as well as `dictionary`.
    ArchiveResult resolveDictionary(const PlistValue::Dictionary& instance, const std::string& name, int depth) {
        const auto* keys = memberArray(instance, "NS.keys");
        const auto* values = memberArray(instance, "NS.objects");
        if (!keys || !values || keys->size() != values->size())
            return keyedArchiveError("a dictionary's keys and objects do not pair");
        ArchivedValue::Dictionary members;
        for (std::size_t i = 0; i < keys->size(); ++i) {
            auto key = resolveMember((*keys)[i], depth);
            if (!key) return key.error();
            // Only text keys are plain data here; any other key makes the dictionary an object not built.
            if (!(*key)->string()) return admit(ArchivedValue(ArchivedValue::Placeholder { name }), name.size());
            auto value = resolveMember((*values)[i], depth);
            if (!value) return value.error();
            // When a key occurs twice, the later value replaces the earlier one.
            members.insert_or_assign(*(*key)->string(), std::move(**value));
        }
        return admit(ArchivedValue(std::move(members)), 0);
    }

    // A member of a collection, which may not be the null object.
    Result<std::optional<ArchivedValue>> resolveMember(const PlistValue& reference, int depth) {
        auto member = resolve(reference, depth + 1);
        // `member` tests for success and `*member` for a value, so an earlier error passes through
        // unchanged.
        if (member && !*member) return keyedArchiveError("a collection holds the null object");
        return member;
    }

    const PlistValue::Array* memberArray(const PlistValue::Dictionary& instance, const char* key) const {
        const auto it = instance.find(key);
        return it == instance.end() ? nullptr : it->second.array();
    }

    // A field stored in place or as a reference to a plain object of the given kind.
    const PlistValue* inlineOrReferenced(const PlistValue::Dictionary& instance, const char* key,
                                         PlistValue::Kind kind) const {
        // At most one reference is followed, and without resolve(), so no cycle can arise here.
        // The kind test at the end lets callers dereference string() or data() unchecked; a
        // missing field, a bad index and a wrong kind all give nullptr.
        const auto it = instance.find(key);
        if (it == instance.end()) return nullptr;
        const PlistValue* value = &it->second;
        if (const PlistUid* uid = value->uid()) {
            if (uid->value >= m_objects.size()) return nullptr;
            value = &m_objects[std::size_t(uid->value)];
        }
        return value->is(kind) ? value : nullptr;
    }

    // Counts what the result holds (shared objects count each time they are used) and applies secure decoding.
    ArchiveResult admit(ArchivedValue value, std::size_t bytes) {
        // The flat 48 makes small values count too, so an archive of many empty ones still reaches
        // the limit: 67108864 / 48 allows 1398101 of them. The total spans the whole decode and
        // does not go down.
        m_decodedBytes += 48 + bytes;
        if (m_decodedBytes > KeyedArchive::maxDecodedBytes) return keyedArchiveError("the decoded objects are too large");
        // Containers arrive here after their members, so a forbidden member fails the archive
        // before its container is checked.
        if (m_options.allowedKinds && !m_options.allowedKinds->contains(value.kind()))
            return keyedArchiveError("an object is of a class that is not allowed");
        return std::optional<ArchivedValue>(std::move(value));
    }

    const PlistValue::Array& m_objects;
    const KeyedArchive::Options& m_options;
    std::vector<bool> m_resolving;
    std::size_t m_decodedBytes { 0 };
};

}

// The pointer leads into this value, so it is valid only while the value lives and is not changed.
const ArchivedValue* ArchivedValue::find(const std::string& key) const {
    const auto* members = dictionary();
    if (!members) return nullptr;
    const auto it = members->find(key);
    return it == members->end() ? nullptr : &it->second;
}

Result<std::optional<ArchivedValue>> KeyedArchive::decodeRoot(const Bytes& data, const Options& options,
                                                              const std::string& rootKey) {
    auto list = PropertyList::read(data);
    if (!list) return list.error();
    const PlistValue* objects = list->find("$objects");
    const PlistValue* top = list->find("$top");
    if (!objects || !objects->array() || !top || !top->dictionary()) return keyedArchiveError("it is no keyed archive");
    const PlistValue* root = top->find(rootKey);
    // A missing root key is a normal, empty answer, whereas a root that is present but not a
    // reference is an error from resolve().
    if (!root) return std::optional<ArchivedValue>();
    KeyedArchiveResolver resolver(*objects->array(), options);
    return resolver.resolve(*root, 0);
}

}
