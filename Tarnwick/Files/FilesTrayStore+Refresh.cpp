/*
 * Rereads the pinned entries from disk and puts the differences into the tray. refreshEntries
 * copies the entries that no operation holds, rereadEntries examines the copies in the background,
 * and each result is applied only if its entry is still as it was when copied.
 */
#include "Platform/Bookmarks.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

std::vector<FilesTrayEntry> FilesTrayStore::rereadEntries(const std::vector<FilesTrayEntry>& candidates) {
    std::vector<FilesTrayEntry> result;
    result.reserve(candidates.size());
    for (const auto& c : candidates) {
        auto resolved = FilesPlatform::current().bookmarks->resolve(c.bookmarkData);
        // A bookmark can follow a file that was moved; the stored path serves when it does not
        // resolve.
        const fs::path url = resolved ? *resolved : c.url;
        auto fresh = makeTrayEntry(url, c.id);
        if (!fresh) {
            result.push_back(availabilityAfterFailure(c, fresh.error()));
        } else if (fresh->identity.isSameItem(c.identity) ||
                   (fresh->url.lexically_normal() == c.url.lexically_normal() && fresh->kind == c.kind)) {
            result.push_back(std::move(*fresh));
        } else {
            result.push_back(availabilityAfterFailure(c, FilesBackendError::changed(url)));
        }
    }
    return result;
}

Task<> FilesTrayStore::refreshEntries() {
    const auto keep = weak_from_this().lock();
    auto loading = waitUntilLoaded();
    co_await loading;
    if (!loaded) co_return;
    std::vector<FilesTrayEntry> candidates;
    for (const auto& e : entries.get())
        if (!operationIDs.count(e.id)) candidates.push_back(e);
    auto rereading = background([candidates] { return rereadEntries(candidates); });
    const auto reread = co_await rereading;
    bool changed = false;
    for (const auto& r : reread) {
        const auto c = std::find_if(candidates.begin(), candidates.end(), [&](const FilesTrayEntry& e) { return e.id == r.id; });
        if (c == candidates.end()) continue;
        const auto& now = entries.get();
        const auto at = std::find_if(now.begin(), now.end(), [&](const FilesTrayEntry& e) { return e.id == r.id; });
        // An entry that was removed, edited or taken by an operation during the reread keeps its
        // current state.
        if (at == now.end() || !(*at == *c) || operationIDs.count(r.id) || *at == r) continue;
        const auto index = static_cast<std::size_t>(at - now.begin());
        entries.modify([&](std::vector<FilesTrayEntry>& l) { l[index] = r; });
        changed = true;
    }
    if (!changed && !hasUnsavedChanges.get() && !(sharesFinderCatalog && finderAliasesNeedRecheck)) co_return;
    auto saving = persist(true);
    const Status saved = co_await saving;
    // Cleared only after a successful save, so a failed one leaves the recheck due for the next
    // refresh.
    if (saved) finderAliasesNeedRecheck = false;
}

}
