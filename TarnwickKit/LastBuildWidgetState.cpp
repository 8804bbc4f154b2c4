/*
 * Drives a small picker for a build target: a state holds the selection, the open stage and a
 * page, and applying an operation returns a new state computed against the caller's catalog.
 * Option lists are derived afresh from stage, selection and catalog, and paging clamps the stored
 * page to the list found then. A choice looks its id up among the same targets, clears parts that
 * no longer fit and returns to the result stage. States persist as JSON under a key made from a
 * scope string, which itself encodes a selection and is the fallback when no saved state can be
 * read.
 */
#include "TarnwickKit/LastBuildWidgetState.hpp"

#include <algorithm>

namespace tarnwick {

namespace {
using Stage = LastBuildWidgetStage;
using Operation = LastBuildWidgetOperation;

// The same 2 is worked into lastPage and pageCount, and the tests against 3 follow from it, so a
// change here must reach them all.
constexpr std::int64_t kPerPage = 2;

// Zero-based. (n + 1) / 2 rounds the number of pages up: 5 options make 3 pages with last page 2,
// 4 options make 2 with last page 1. The early return also keeps n = 0 from giving -1.
std::int64_t lastPage(std::int64_t n) { return n < 3 ? 0 : (n + 1) / 2 - 1; }

// The stored page may date from a longer list, so it is clamped on reading rather than trusted: 9
// with five options counts as 2.
std::int64_t currentPage(std::int64_t stored, std::int64_t n) {
    if (n < 3) return 0;
    return std::clamp<std::int64_t>(stored, 0, lastPage(n));
}

LastBuildWidgetOption currentOnMacOption() { return { "", std::string(LastBuildWidgetState::currentOnMac) }; }

bool isEmptyValue(const std::optional<std::string>& v) { return !v || v->empty(); }
}

LastBuildWidgetState::LastBuildWidgetState(CompanionXcodeSelection selection, LastBuildWidgetStage stage, std::int64_t page)
    : selection(std::move(selection)), stage(stage), page(std::max<std::int64_t>(page, 0)) {}

// The most explicit part wins: a chosen project, then the workspace of a chosen scheme, then that
// of a chosen destination. The catalog's current project counts only when nothing is selected, and
// may be absent too.
std::optional<std::string> LastBuildWidgetState::effectiveProjectName(const CompanionXcodeCatalog& catalog) const {
    if (selection.project) return selection.project->name;
    if (selection.scheme) return selection.scheme->workspace;
    if (selection.destination) return selection.destination->workspace;
    return catalog.currentProjectName();
}

std::vector<CompanionXcodeDestination> LastBuildWidgetState::destinationChoices(const CompanionXcodeCatalog& catalog) const {
    const auto project = effectiveProjectName(catalog);
    // A selection can pair a project with a scheme from another workspace, since
    // selectionFromIdentities does not compare its parts. No destination would fit both, so the
    // list is empty.
    if (selection.scheme && (!project || selection.scheme->workspace != *project)) return {};
    // Without a chosen scheme, a chosen destination of the same project still narrows the list to
    // its own scheme.
    std::optional<std::string> scheme;
    if (selection.scheme) scheme = selection.scheme->name;
    else if (selection.destination && project && selection.destination->workspace == *project)
        scheme = selection.destination->scheme;
    return catalog.destinations(project, scheme);
}

// Goes by forStage, not the member stage, so the list of a picker that is not open can be asked
// for as well. The three pickers start with the empty-id row and so have at least one option.
std::vector<LastBuildWidgetOption> LastBuildWidgetState::options(LastBuildWidgetStage forStage,
                                                                 const CompanionXcodeCatalog& catalog) const {
    std::vector<LastBuildWidgetOption> out;
    switch (forStage) {
    case Stage::result:
    case Stage::target: return out;
    case Stage::project:
        out.push_back(currentOnMacOption());
        for (const auto& p : catalog.projects()) out.push_back({ p.id(), p.title() });
        return out;
    case Stage::scheme:
        out.push_back(currentOnMacOption());
        for (const auto& s : catalog.schemes(effectiveProjectName(catalog))) out.push_back({ s.id(), s.name });
        return out;
    case Stage::destination:
        out.push_back(currentOnMacOption());
        for (const auto& d : destinationChoices(catalog)) out.push_back({ d.id(), d.name });
        return out;
    }
    return out;
}

std::vector<LastBuildWidgetOption> LastBuildWidgetState::visibleOptions(const CompanionXcodeCatalog& catalog) const {
    const auto all = options(catalog);
    const std::int64_t n = std::int64_t(all.size());
    // With five options and a stored page of 9, the page becomes 2 and start 4, which leaves a
    // single row.
    const std::int64_t start = kPerPage * currentPage(page, n);
    std::vector<LastBuildWidgetOption> out;
    for (std::int64_t i = start; i < n && i < start + kPerPage; ++i) out.push_back(all[std::size_t(i)]);
    return out;
}

std::int64_t LastBuildWidgetState::pageCount(const CompanionXcodeCatalog& catalog) const {
    const std::int64_t n = std::int64_t(options(catalog).size());
    return n < 3 ? 1 : (n + 1) / 2;
}

bool LastBuildWidgetState::hasPreviousPage(const CompanionXcodeCatalog& catalog) const {
    const std::int64_t n = std::int64_t(options(catalog).size());
    return n >= 3 && currentPage(page, n) > 0;
}

bool LastBuildWidgetState::hasNextPage(const CompanionXcodeCatalog& catalog) const {
    const std::int64_t n = std::int64_t(options(catalog).size());
    // Below three options both sides are 0, so the answer is false without a separate test.
    return currentPage(page, n) < lastPage(n);
}

LastBuildWidgetState LastBuildWidgetState::applying(LastBuildWidgetOperation operation,
                                                    const std::optional<std::string>& value,
                                                    const CompanionXcodeCatalog& catalog) const {
    LastBuildWidgetState next = *this;
    // Changes next through the reference capture and returns a copy, so a case must edit
    // next.selection before calling it. The page restarts at 0 because the old number belonged to
    // another list.
    const auto toStage = [&](Stage s) {
        next.stage = s;
        next.page = 0;
        return next;
    };
    // Counts the options of the stage that is open before the operation; the two page operations
    // use it.
    const std::int64_t n = std::int64_t(options(catalog).size());
    switch (operation) {
    // No operation switches to the target stage; even target itself goes to result.
    case Operation::open:
    case Operation::done:
    case Operation::target: return toStage(Stage::result);
    case Operation::project: return toStage(Stage::project);
    case Operation::scheme: return toStage(Stage::scheme);
    case Operation::destination: return toStage(Stage::destination);
    case Operation::previousPage:
        // Steps from the clamped page, not the stored one: a stored 9 with five options counts as
        // 2 and moves to 1. Stepping from 9 would give 8, which still shows the last page.
        next.page = n < 3 ? 0 : std::max<std::int64_t>(currentPage(page, n) - 1, 0);
        return next;
    case Operation::nextPage:
        next.page = std::min(lastPage(n), currentPage(page, n) + 1);
        return next;
    case Operation::currentMac:
        next.selection = {};
        return toStage(Stage::result);
    case Operation::chooseProject: {
        // Clearing works downwards: an empty project drops all three parts, an empty scheme drops
        // scheme and destination, and an empty destination drops only itself.
        if (isEmptyValue(value)) {
            next.selection = {};
            return toStage(Stage::result);
        }
        const auto projects = catalog.projects();
        const auto chosen = std::find_if(projects.begin(), projects.end(), [&](const auto& p) { return p.id() == *value; });
        // An unknown id returns before toStage, so the picker stays open on its page.
        if (chosen == projects.end()) return *this;
        const auto& s = selection;
        // Scheme and destination survive only if every part already selected names the chosen
        // project. With no project but a scheme of workspace "A", choosing project "A" keeps the
        // scheme; choosing "B" drops it. The comparison is by name, not by id.
        const bool anyPresent = s.project || s.scheme || s.destination;
        const bool allNameIt = (!s.project || s.project->name == chosen->name)
            && (!s.scheme || s.scheme->workspace == chosen->name)
            && (!s.destination || s.destination->workspace == chosen->name);
        next.selection.project = *chosen;
        if (!(anyPresent && allNameIt)) {
            next.selection.scheme.reset();
            next.selection.destination.reset();
        }
        return toStage(Stage::result);
    }
    case Operation::chooseScheme: {
        if (isEmptyValue(value)) {
            next.selection.scheme.reset();
            next.selection.destination.reset();
            return toStage(Stage::result);
        }
        const auto schemes = catalog.schemes(effectiveProjectName(catalog));
        const auto chosen = std::find_if(schemes.begin(), schemes.end(), [&](const auto& s) { return s.id() == *value; });
        if (chosen == schemes.end()) return *this;
        const auto& d = selection.destination;
        // The destination stays only when the scheme already selected is chosen again and the
        // destination belongs to it. If no scheme was selected, it is dropped even when its own
        // scheme matches.
        const bool keepDestination = selection.scheme && *selection.scheme == *chosen && d
            && d->workspace == chosen->workspace && d->scheme == chosen->name;
        next.selection.scheme = *chosen;
        if (!keepDestination) next.selection.destination.reset();
        return toStage(Stage::result);
    }
    case Operation::chooseDestination: {
        if (isEmptyValue(value)) {
            next.selection.destination.reset();
            return toStage(Stage::result);
        }
        const auto choices = destinationChoices(catalog);
        const auto chosen = std::find_if(choices.begin(), choices.end(), [&](const auto& d) { return d.id() == *value; });
        if (chosen == choices.end()) return *this;
        next.selection.destination = *chosen;
        return toStage(Stage::result);
    }
    }
    return next;
}

std::string LastBuildWidgetState::scope(const CompanionXcodeSelection& s) {
    // The position tells which id is which, so there are always three entries: a scheme alone
    // gives [null, id, null]. selectionForScope reads them back by index.
    std::vector<std::optional<std::string>> ids {
        s.project ? std::optional(s.project->id()) : std::nullopt,
        s.scheme ? std::optional(s.scheme->id()) : std::nullopt,
        s.destination ? std::optional(s.destination->id()) : std::nullopt,
    };
    return std::string(scopePrefix) + base64::encode(bytesOf(encodeJson(ids).valueOr("")));
}

std::optional<CompanionXcodeSelection> LastBuildWidgetState::selectionForScope(std::string_view scope) {
    if (!scope.starts_with(scopePrefix)) return std::nullopt;
    const auto bytes = base64::decode(scope.substr(scopePrefix.size()));
    if (!bytes) return std::nullopt;
    const auto ids = decodeJson<std::vector<std::optional<std::string>>>(stringOf(*bytes));
    if (!ids || ids->size() != 3) return std::nullopt;
    auto s = selectionFromIdentities((*ids)[0], (*ids)[1], (*ids)[2]);
    if (!s) return std::nullopt;
    return *s;
}

Result<CompanionXcodeSelection, LastBuildWidgetState::InvalidIdentity>
LastBuildWidgetState::selectionFromIdentities(const std::optional<std::string>& projectID, const std::optional<std::string>& schemeID,
                                const std::optional<std::string>& destinationID) {
    CompanionXcodeSelection s;
    // An absent id skips the parse and leaves its part empty. A present one is assigned and tested
    // in the same condition, so text that does not parse rejects the whole selection instead of
    // silently losing a part.
    if (projectID && !(s.project = CompanionXcodeProject::parse(*projectID))) return InvalidIdentity::malformed;
    if (schemeID && !(s.scheme = CompanionXcodeScheme::parse(*schemeID))) return InvalidIdentity::malformed;
    if (destinationID && !(s.destination = CompanionXcodeDestination::parse(*destinationID)))
        return InvalidIdentity::malformed;
    return s;
}

void toJson(JsonWriter& w, const LastBuildWidgetState& state) {
    const auto& s = state.selection;
    w.beginObject();
    // Absent parts are left out rather than written as null; fromJson reads each id as optional to
    // match.
    if (s.project) w.member("projectID", s.project->id());
    if (s.scheme) w.member("schemeID", s.scheme->id());
    if (s.destination) w.member("destinationID", s.destination->id());
    w.member("stage", state.stage).member("page", state.page).endObject();
}

void fromJson(const JsonReader& r, LastBuildWidgetState& state) {
    auto selection = LastBuildWidgetState::selectionFromIdentities(r.getIfPresent<std::string>("projectID"),
                                                     r.getIfPresent<std::string>("schemeID"),
                                                     r.getIfPresent<std::string>("destinationID"));
    // The dereference below relies on fail not returning.
    if (!selection) r.fail(DecodingError::Kind::dataCorrupted, "Invalid saved Xcode target identity");
    state.selection = *selection;
    state.stage = r.getIfPresent<LastBuildWidgetStage>("stage").value_or(LastBuildWidgetStage::result);
    // The fields are set directly, not through the constructor, so the rule against negative pages
    // is applied here again.
    state.page = std::max<std::int64_t>(r.getIfPresent<std::int64_t>("page").value_or(0), 0);
}

LastBuildWidgetState LastBuildWidgetState::restore(const std::optional<Bytes>& savedData, std::string_view scope) {
    // Saved data wins even if its selection differs from the scope's, since the user may have
    // chosen another target after the scope was made. Data that does not decode is passed over,
    // and the scope is tried next.
    if (savedData)
        if (auto saved = decodeJson<LastBuildWidgetState>(stringOf(*savedData))) return *saved;
    if (auto s = selectionForScope(scope)) return LastBuildWidgetState(*s, Stage::result, 0);
    return {};
}

LastBuildWidgetState LastBuildWidgetState::load(std::string_view scope, const CompanionDefaults& store) {
    // The key must be built exactly as in save: the saved-state prefix followed by the whole
    // scope, its own prefix included.
    return restore(store.data(std::string(savedStatePrefix) + std::string(scope)), scope);
}

void LastBuildWidgetState::save(std::string_view scope, CompanionDefaults& store) const {
    const auto json = encodeJson(*this);
    // If encoding fails, the state stored earlier under this scope stays in place.
    if (!json) return;
    store.setData(std::string(savedStatePrefix) + std::string(scope), bytesOf(*json));
}

void LastBuildWidgetState::removeAllSaved(CompanionDefaults& store) {
    for (const auto& key : store.keys())
        if (std::string_view(key).starts_with(savedStatePrefix)) store.removeObject(key);
}

}
