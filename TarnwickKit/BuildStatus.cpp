/*
 * Derives what is shown for a scheme action or a build status: symbol, titles, semantic and
 * detail. One visitor, presentation(), maps each case of the variant to a full set of values, and
 * the four small accessors each pick one part of it. The JSON functions pass the variant to the
 * shared case helpers, and the hash combines the case's index with its fields.
 */
#include "TarnwickKit/BuildStatus.hpp"

#include <functional>

namespace tarnwick {

std::string_view title(XcodeSchemeAction action) {
    switch (action) {
    case XcodeSchemeAction::build: return "Build";
    case XcodeSchemeAction::run: return "Run";
    case XcodeSchemeAction::test: return "Test";
    case XcodeSchemeAction::stop: return "Stop";
    }
    // Reached only by a value outside the four enumerators, since each of them returns above.
    return {};
}

std::string_view systemImage(XcodeSchemeAction action) {
    switch (action) {
    case XcodeSchemeAction::build: return "hammer.fill";
    case XcodeSchemeAction::run: return "play.fill";
    case XcodeSchemeAction::test: return "testtube.2";
    case XcodeSchemeAction::stop: return "stop.fill";
    }
    return {};
}

bool reportsResult(XcodeSchemeAction action) {
    return action == XcodeSchemeAction::build || action == XcodeSchemeAction::test;
}

namespace {
struct Presentation {
    // A view of a string literal, so symbolName() can return it after the temporary Presentation
    // is gone. A symbol built at run time would dangle there.
    std::string_view symbol;
    std::string shortTitle;
    std::string title;
    BuildStatus::Semantic semantic;
};

// Keeps the four values of a case side by side, so the symbol, titles and semantic change
// together. Each accessor call builds the whole set again.
Presentation presentation(const BuildStatus& status) {
    using S = BuildStatus::Semantic;
    using A = XcodeSchemeAction;
    return std::visit([](const auto& c) -> Presentation {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, BuildStatus::Dispatched>) {
            // The action's own title is the stem: `run` gives "Run" as the short title and "Run
            // starting…" as the full one.
            const std::string word(title(c.action));
            return { "hourglass", word, word + " starting…", S::working };
        } else if constexpr (std::is_same_v<C, BuildStatus::Running>) {
            // Only `test` has its own wording; a running `run` or `stop` shows as building, like
            // `build`.
            if (c.action == A::test) return { "testtube.2", "Testing", "Testing…", S::working };
            return { "hammer.fill", "Building", "Building…", S::working };
        } else if constexpr (std::is_same_v<C, BuildStatus::Succeeded>) {
            if (c.action == A::run) return { "checkmark.circle.fill", "Launched", "Launched", S::success };
            if (c.action == A::test) return { "checkmark.circle.fill", "Passed", "Tests Passed", S::success };
            return { "checkmark.circle.fill", "Built", "Build Succeeded", S::success };
        } else if constexpr (std::is_same_v<C, BuildStatus::Failed>) {
            return { "xmark.octagon.fill", "Failed", c.action == A::test ? "Tests Failed" : "Build Failed", S::failure };
        } else if constexpr (std::is_same_v<C, BuildStatus::Cancelled>) {
            return { "stop.circle.fill", "Stopped", std::string(title(c.action)) + " Cancelled", S::neutral };
        } else if constexpr (std::is_same_v<C, BuildStatus::DispatchError>) {
            return { "exclamationmark.triangle.fill", "Error", "Couldn’t reach Xcode", S::failure };
        } else if constexpr (std::is_same_v<C, BuildStatus::Archiving>) {
            return { "archivebox.fill", "Archiving", "Archiving…", S::working };
        } else if constexpr (std::is_same_v<C, BuildStatus::Uploading>) {
            return { "icloud.and.arrow.up.fill", "Uploading", "Uploading to App Store…", S::working };
        } else if constexpr (std::is_same_v<C, BuildStatus::Uploaded>) {
            return { "checkmark.icloud.fill", "Uploaded", "Uploaded to App Store Connect", S::success };
        } else if constexpr (std::is_same_v<C, BuildStatus::UploadFailed>) {
            return { "xmark.icloud.fill", "Failed", "Upload Failed", S::failure };
        } else if constexpr (std::is_same_v<C, BuildStatus::Processing>) {
            return { "clock.arrow.2.circlepath", "Processing", "Processing on App Store Connect…", S::working };
        } else {
            // Takes ReadyToTest, the one case left. A new alternative in the variant would also
            // land here without a compile error, so it needs its own branch above.
            return { "checkmark.seal.fill", "Ready", "Ready to Test", S::success };
        }
    }, status.value);
}
}

std::string_view BuildStatus::symbolName() const { return presentation(*this).symbol; }
std::string BuildStatus::shortTitle() const { return presentation(*this).shortTitle; }
std::string BuildStatus::title() const { return presentation(*this).title; }
BuildStatus::Semantic BuildStatus::semantic() const { return presentation(*this).semantic; }

// Nothing comes back both for a case that carries no text and for a failure whose optional message
// is absent.
std::optional<std::string> BuildStatus::detail() const {
    if (const auto* f = as<Failed>()) return f->message;
    if (const auto* e = as<DispatchError>()) return e->text;
    if (const auto* u = as<UploadFailed>()) return u->message;
    return std::nullopt;
}

// These are the same five cases that presentation() marks as working, listed a second time, so a
// new working case must be added in both places. BuildHistoryEntry::fromState makes no entry while
// this is true.
bool BuildStatus::isInProgress() const {
    return as<Dispatched>() || as<Running>() || as<Archiving>() || as<Uploading>() || as<Processing>();
}

void toJson(JsonWriter& w, const BuildStatus& status) { writeJsonCase(w, status.value); }
void fromJson(const JsonReader& r, BuildStatus& status) { status.value = readJsonCase<BuildStatus::Value>(r); }

}

std::size_t std::hash<tarnwick::BuildStatus>::operator()(const tarnwick::BuildStatus& s) const noexcept {
    // Starting from the index keeps cases without fields apart: Archiving starts at 6 and
    // Uploading at 7.
    std::size_t h = s.value.index();
    // The multiplication comes before the exclusive or, and unsigned overflow simply wraps.
    // Running with `test` has index 1 and action 2, so it gives 1000003 ^ 2 = 1000001.
    const auto mix = [&h](std::size_t v) { h = h * 1000003 ^ v; };
    std::visit([&](const auto& c) {
        if constexpr (requires { c.action; }) mix(std::size_t(c.action));
        if constexpr (requires { c.text; }) mix(std::hash<std::string>()(c.text));
        if constexpr (requires { c.message; }) mix(c.message ? std::hash<std::string>()(*c.message) + 1 : 0);
    }, s.value);
    return h;
}
