/*
 * Checks a tray entry just before it is opened and returns the path to open. The entry is copied,
 * verified in the background, and the result is written back through replaceEntry with the copy as
 * reference, so changes made meanwhile can be noticed. A failure updates the entry's availability
 * and, unless it was a cancellation or belongs to a folder view the user has left, is shown
 * through `lastError`.
 */
#include "Tarnwick/Files/FilesFailure.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

Task<Result<fs::path>> FilesTrayStore::resolveForOpening(Uuid id, bool allowsRetry) {
    const auto keep = weak_from_this().lock();
    auto loading = waitUntilLoaded();
    co_await loading;
    const auto found = entry(id);
    if (!found) co_return Result<fs::path>(FilesBackendError::message("That file is no longer in the tray."));
    if (operationIDs.count(id))
        co_return Result<fs::path>(FilesBackendError::message("Wait for this file's operation to finish before opening it."));
    const FilesTrayEntry snapshot = *found;
    const std::optional<Uuid> context = browsingContextOfEntry(id);
    auto verifying = background([snapshot] { return verifyTrayEntry(snapshot); });
    const auto verified = co_await verifying;

    std::optional<Error> failure;
    std::optional<fs::path> answer;
    if (!verified) {
        failure = verified.error();
    } else if (currentTaskIsCancelled()) {
        failure = filesCancellationError();
    } else {
        const auto& now = entries.get();
        const auto at = std::find_if(now.begin(), now.end(), [&](const FilesTrayEntry& e) { return e.id == id; });
        // Covers a pinned entry whose details changed during verification while its item and path
        // stayed the same, for example through a refresh. The check is then repeated on the
        // current entry. The inner call passes false, so there is at most one repeat.
        const bool retry = !context && allowsRetry && at != now.end() && !(*at == snapshot) &&
                           at->identity.isSameItem(snapshot.identity) && at->url == snapshot.url && !operationIDs.count(id);
        if (retry) {
            auto again = resolveForOpening(id, false);
            auto second = co_await again;
            if (second) co_return second;
            failure = second.error();
        } else if (operationIDs.count(id)) {
            failure = FilesBackendError::message("The selected reference changed. Select it again.");
        } else if (auto replaced = replaceEntry(snapshot, *verified, context); !replaced) {
            failure = replaced.error();
        } else {
            if (*replaced) {
                auto saving = persist(true);
                // The result of the save is not consulted: the path has been verified and is
                // returned either way.
                co_await saving;
            }
            answer = verified->url;
        }
    }
    if (answer) co_return Result<fs::path>(*answer);

    const bool cancelled = filesdetail::isFilesCancellation(*failure);
    // While an operation holds the entry, its availability is left untouched.
    if (!cancelled && !operationIDs.count(id)) (void)replaceEntry(snapshot, availabilityAfterFailure(snapshot, *failure), context);
    if (!cancelled && (!context || *context == browsingContext))
        lastError = std::optional<std::string>(failure->localizedDescription());
    co_return Result<fs::path>(*failure);
}

}
