/*
 * Models the progress of a build or upload as a variant with one small struct per state, so a
 * state carries only the data that belongs to it. Each struct names its case and lists its fields
 * once for the JSON code, and BuildStatus wraps the variant with typed access through as() and
 * with the values for display. Equality is defaulted at each level and the std::hash
 * specialization goes with it, so statuses can serve as keys in unordered containers.
 */
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Foundation/JsonEnum.hpp"

namespace tarnwick {

// What the phone asks Xcode to do with a scheme.
enum class XcodeSchemeAction { build, run, test, stop };

// Pairs each action with its raw string. A new enumerator needs a row here as well as a branch in
// the switches of title() and systemImage().
template <> struct RawCases<XcodeSchemeAction> {
    static constexpr std::string_view typeName = "XcodeSchemeAction";
    static constexpr std::array values {
        std::pair { XcodeSchemeAction::build, std::string_view("build") },
        std::pair { XcodeSchemeAction::run, std::string_view("run") },
        std::pair { XcodeSchemeAction::test, std::string_view("test") },
        std::pair { XcodeSchemeAction::stop, std::string_view("stop") },
    };
};

std::string_view title(XcodeSchemeAction action);        // "Build", "Run", "Test", "Stop"
std::string_view systemImage(XcodeSchemeAction action);  // "hammer.fill", "play.fill", "testtube.2", "stop.fill"
bool reportsResult(XcodeSchemeAction action);            // build and test

// The state of one Xcode action or App Store Connect step, with its presentation.
struct BuildStatus {
    // Reduces the twelve cases to four broad outcomes; only Cancelled is neutral.
    enum class Semantic { working, success, failure, neutral };

    // As the first alternative of Value, this is what a default-constructed BuildStatus holds,
    // with the action zero-initialized to `build`. Moving another case to the front would change
    // that default.
    struct Dispatched {
        static constexpr std::string_view caseName = "dispatched";
        XcodeSchemeAction action;
        // The field's key is part of the JSON form, so it can't be renamed without changing the
        // format. S is deduced, which lets one list serve both const and mutable objects.
        template <class S, class V> static void jsonFields(S& s, V& f) { f("_0", s.action); }
        bool operator==(const Dispatched&) const = default;
    };
    struct Running {
        static constexpr std::string_view caseName = "running";
        XcodeSchemeAction action;
        template <class S, class V> static void jsonFields(S& s, V& f) { f("_0", s.action); }
        bool operator==(const Running&) const = default;
    };
    struct Succeeded {
        static constexpr std::string_view caseName = "succeeded";
        XcodeSchemeAction action;
        template <class S, class V> static void jsonFields(S& s, V& f) { f("_0", s.action); }
        bool operator==(const Succeeded&) const = default;
    };
    struct Failed {
        static constexpr std::string_view caseName = "failed";
        XcodeSchemeAction action;
        // Optional, because a failure can be known without its text; detail() passes the absence
        // on.
        std::optional<std::string> message;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.action);
            f("message", s.message);
        }
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        static constexpr std::string_view caseName = "cancelled";
        XcodeSchemeAction action;
        template <class S, class V> static void jsonFields(S& s, V& f) { f("_0", s.action); }
        bool operator==(const Cancelled&) const = default;
    };
    struct DispatchError {
        static constexpr std::string_view caseName = "dispatchError";
        // Not optional, unlike the message of Failed and UploadFailed, so detail() has a value
        // whenever this case is held.
        std::string text;
        template <class S, class V> static void jsonFields(S& s, V& f) { f("_0", s.text); }
        bool operator==(const DispatchError&) const = default;
    };
    // Has no fields, so the case itself is the whole information and two values of it are equal.
    // The same holds for the other structs with an empty jsonFields.
    struct Archiving {
        static constexpr std::string_view caseName = "archiving";
        template <class S, class V> static void jsonFields(S&, V&) {}
        bool operator==(const Archiving&) const = default;
    };
    struct Uploading {
        static constexpr std::string_view caseName = "uploading";
        template <class S, class V> static void jsonFields(S&, V&) {}
        bool operator==(const Uploading&) const = default;
    };
    struct Uploaded {
        static constexpr std::string_view caseName = "uploaded";
        template <class S, class V> static void jsonFields(S&, V&) {}
        bool operator==(const Uploaded&) const = default;
    };
    struct UploadFailed {
        static constexpr std::string_view caseName = "uploadFailed";
        std::optional<std::string> message;
        template <class S, class V> static void jsonFields(S& s, V& f) { f("message", s.message); }
        bool operator==(const UploadFailed&) const = default;
    };
    struct Processing {
        static constexpr std::string_view caseName = "processing";
        template <class S, class V> static void jsonFields(S&, V&) {}
        bool operator==(const Processing&) const = default;
    };
    struct ReadyToTest {
        static constexpr std::string_view caseName = "readyToTest";
        template <class S, class V> static void jsonFields(S&, V&) {}
        bool operator==(const ReadyToTest&) const = default;
    };

    using Value = std::variant<Dispatched, Running, Succeeded, Failed, Cancelled, DispatchError, Archiving, Uploading,
                               Uploaded, UploadFailed, Processing, ReadyToTest>;
    // Holds exactly one case at a time. The order of the alternatives sets the index that the hash
    // starts from.
    Value value;

    BuildStatus() = default;
    // Not explicit, so a case converts to a status by itself, as in `BuildStatus s =
    // BuildStatus::Uploading {};`. The constraint removes this constructor for types that Value
    // can't be built from.
    template <class Case, class = std::enable_if_t<std::is_constructible_v<Value, Case>>>
    BuildStatus(Case c) : value(std::move(c)) {}

    // Null when another case is held. The pointer leads into this object's variant, so it must not
    // be used after `value` is assigned or the status is destroyed.
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    std::string_view caseName() const { return jsonCaseName(value); }

    std::string_view symbolName() const;
    std::string shortTitle() const;
    std::string title() const;
    // The message the case carries: failed's and uploadFailed's message, dispatchError's text.
    std::optional<std::string> detail() const;
    bool isInProgress() const;
    Semantic semantic() const;

    // Compares the held case first and then its fields: Running and Succeeded with the same action
    // differ. A field added to a case takes part here by itself, but the hash picks up only
    // `action`, `text` and `message`.
    bool operator==(const BuildStatus&) const = default;
};

void toJson(JsonWriter& w, const BuildStatus& status);
void fromJson(const JsonReader& r, BuildStatus& status);

}

template <> struct std::hash<tarnwick::BuildStatus> {
    std::size_t operator()(const tarnwick::BuildStatus& s) const noexcept;
};
