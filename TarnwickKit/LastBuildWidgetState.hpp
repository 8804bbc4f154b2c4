/*
 * Models an interactive build widget as a plain value, with the stages it can show and the
 * operations that move it between them. The usual path is to load a state for a scope, ask it for
 * the visible options, apply an operation and save the state that comes back. The catalog is
 * passed to each call that needs it and is not held, so the same state can give other options when
 * the catalog changes.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/JsonEnum.hpp"
#include "Foundation/Result.hpp"
#include "TarnwickKit/CompanionDefaults.hpp"
#include "TarnwickKit/CompanionXcodeCatalog.hpp"

namespace tarnwick {

// The stages project, scheme and destination each open a picker; result and target offer no
// options.
enum class LastBuildWidgetStage { result, target, project, scheme, destination };

template <> struct RawCases<LastBuildWidgetStage> {
    static constexpr std::string_view typeName = "LastBuildWidgetStage";
    // The stage is part of the saved state, so a changed string here no longer matches what was
    // stored before.
    static constexpr std::array values {
        std::pair { LastBuildWidgetStage::result, std::string_view("result") },
        std::pair { LastBuildWidgetStage::target, std::string_view("target") },
        std::pair { LastBuildWidgetStage::project, std::string_view("project") },
        std::pair { LastBuildWidgetStage::scheme, std::string_view("scheme") },
        std::pair { LastBuildWidgetStage::destination, std::string_view("destination") },
    };
};

// The three choose operations take their id from the value passed to applying; the others ignore
// it.
enum class LastBuildWidgetOperation {
    open, done, target, project, scheme, destination, previousPage, nextPage,
    chooseProject, chooseScheme, chooseDestination, currentMac,
};

template <> struct RawCases<LastBuildWidgetOperation> {
    using O = LastBuildWidgetOperation;
    static constexpr std::string_view typeName = "LastBuildWidgetOperation";
    static constexpr std::array values {
        std::pair { O::open, std::string_view("open") },
        std::pair { O::done, std::string_view("done") },
        std::pair { O::target, std::string_view("target") },
        std::pair { O::project, std::string_view("project") },
        std::pair { O::scheme, std::string_view("scheme") },
        std::pair { O::destination, std::string_view("destination") },
        std::pair { O::previousPage, std::string_view("previousPage") },
        std::pair { O::nextPage, std::string_view("nextPage") },
        std::pair { O::chooseProject, std::string_view("chooseProject") },
        std::pair { O::chooseScheme, std::string_view("chooseScheme") },
        std::pair { O::chooseDestination, std::string_view("chooseDestination") },
        std::pair { O::currentMac, std::string_view("currentMac") },
    };
};

// One row of a picker; "Current on This Computer" has the empty id, every other row its target's identity.
struct LastBuildWidgetOption {
    // Goes back to applying as the value of a choose operation, where the empty id clears that
    // part and the parts that depend on it.
    std::string id;
    std::string title;
    bool operator==(const LastBuildWidgetOption&) const = default;
};

// The interactive last-build widget: the chosen target, the open picker and its page (two options a page).
struct LastBuildWidgetState {
    // selectionForScope refuses text that does not start with this, so changing it cuts off scopes
    // already handed out.
    static constexpr std::string_view scopePrefix = "hv.lastBuild.scope.v1.";
    // removeAllSaved deletes every key that starts with this, so no other entry in the store may
    // share it.
    static constexpr std::string_view savedStatePrefix = "hv.lastBuild.widgetState.";
    // A title for display; applying recognises the row by its empty id, not by this text.
    static constexpr std::string_view currentOnMac = "Current on This Computer";

    enum class InvalidIdentity { malformed };

    // With no part set, the pickers follow the catalog's current project. The parts are not
    // checked against each other here.
    CompanionXcodeSelection selection;
    LastBuildWidgetStage stage { LastBuildWidgetStage::result };
    // Zero-based, and possibly past the end of the present list; the members that read it clamp it
    // to the options they find.
    std::int64_t page { 0 };

    LastBuildWidgetState() = default;
    // A negative page becomes 0.
    LastBuildWidgetState(CompanionXcodeSelection selection, LastBuildWidgetStage stage, std::int64_t page);

    std::vector<LastBuildWidgetOption> options(const CompanionXcodeCatalog& catalog) const { return options(stage, catalog); }
    std::vector<LastBuildWidgetOption> options(LastBuildWidgetStage stage, const CompanionXcodeCatalog& catalog) const;
    std::vector<LastBuildWidgetOption> visibleOptions(const CompanionXcodeCatalog& catalog) const;
    // At least 1, even for a stage without options.
    std::int64_t pageCount(const CompanionXcodeCatalog& catalog) const;
    bool hasPreviousPage(const CompanionXcodeCatalog& catalog) const;
    bool hasNextPage(const CompanionXcodeCatalog& catalog) const;

    // The next state; an id that matches no option of a choose operation leaves everything as it is.
    LastBuildWidgetState applying(LastBuildWidgetOperation operation, const std::optional<std::string>& value,
                                  const CompanionXcodeCatalog& catalog) const;

    // Decides which project's schemes and destinations the pickers list, also when no project is
    // chosen.
    std::optional<std::string> effectiveProjectName(const CompanionXcodeCatalog& catalog) const;
    std::vector<CompanionXcodeDestination> destinationChoices(const CompanionXcodeCatalog& catalog) const;

    // "hv.lastBuild.scope.v1." and the Base64 of [projectID, schemeID, destinationID] (null for absent parts).
    static std::string scope(const CompanionXcodeSelection& selection);
    // Gives nothing if the prefix, the Base64, the JSON, the count of three or one of the ids is
    // wrong.
    static std::optional<CompanionXcodeSelection> selectionForScope(std::string_view scope);
    static Result<CompanionXcodeSelection, InvalidIdentity> selectionFromIdentities(const std::optional<std::string>& projectID,
                                                                      const std::optional<std::string>& schemeID,
                                                                      const std::optional<std::string>& destinationID);

    // Falls back from the saved data to the scope, and from there to an empty selection on the
    // result stage, so it reports no failure.
    static LastBuildWidgetState restore(const std::optional<Bytes>& savedData, std::string_view scope);
    static LastBuildWidgetState load(std::string_view scope, const CompanionDefaults& store);
    // Pass the scope the state was loaded with. It is not worked out from the selection, which may
    // have changed since; a scope made from the new selection would store the state under another
    // key.
    void save(std::string_view scope, CompanionDefaults& store) const;
    static void removeAllSaved(CompanionDefaults& store);

    // Compares the stored page, so pages 2 and 9 of a five-option list differ although both show
    // the same row.
    bool operator==(const LastBuildWidgetState&) const = default;
};

void toJson(JsonWriter& w, const LastBuildWidgetState& state);
void fromJson(const JsonReader& r, LastBuildWidgetState& state);

}
