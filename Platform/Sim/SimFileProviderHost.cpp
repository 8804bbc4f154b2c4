/*
 * Turns the extension's completion-based calls into blocking ones. Each call opens a channel,
 * passes its deliver half to the extension as the completion, and blocks on its wait half for up
 * to timeoutSeconds. The start methods return the wait half instead, together with the progress
 * object, so a test can act while the request is running. All channels of a host share one
 * counter, whose lock also guards their answer slots.
 */
#include "Platform/Sim/SimFileProviderHost.hpp"

#include <chrono>

namespace tarnwick::platform::sim {

// Makes a one-answer mailbox. Both halves own the slot and the counter through shared pointers, so
// a completion that arrives after the timeout, or after the host is gone, still writes to live
// memory.
template <class Value>
std::pair<std::function<void(Value)>, std::function<std::optional<Value>(double)>> FileProviderHost::channel() {
    auto slot = std::make_shared<std::optional<Value>>();
    auto counter = m_counter;
    auto deliver = [slot, counter](Value value) {
        std::lock_guard hold(counter->lock);
        ++counter->count;
        // The first answer stays; a second one raises the count but is dropped.
        if (!slot->has_value()) *slot = std::move(value);
        // Waiters of different channels share this condition variable, so all must wake and check
        // their own slot.
        counter->changed.notify_all();
    };
    auto wait = [slot, counter](double seconds) -> std::optional<Value> {
        std::unique_lock hold(counter->lock);
        // The predicate is tested before blocking, so an answer delivered inside the entry point
        // itself returns at once.
        counter->changed.wait_for(hold, std::chrono::duration<double>(seconds), [&] { return slot->has_value(); });
        // Returns a copy, empty after a timeout, so wait can be called again later for a late
        // answer.
        return *slot;
    };
    return { deliver, wait };
}

int FileProviderHost::completions() const {
    std::lock_guard hold(m_counter->lock);
    return m_counter->count;
}

namespace {

// Flattens two layers: an empty optional means no answer came and becomes a timeout error, while
// an answer that is itself an error passes through unchanged.
template <class Value> Result<Value> simAnswered(std::optional<Result<Value>> answer) {
    if (!answer) return Error("SimFileProviderHost", 1, "The extension did not answer in time.");
    return std::move(*answer);
}

}

Result<FileProviderItem> FileProviderHost::lookup(const std::string& identifier) {
    auto [deliver, wait] = channel<Result<FileProviderItem>>();
    extension->item(identifier, deliver);
    return simAnswered(wait(timeoutSeconds));
}

Result<FileProviderFetched> FileProviderHost::fetch(const std::string& identifier, std::optional<FileProviderItemVersion> version) {
    auto [deliver, wait] = channel<Result<FileProviderFetched>>();
    extension->fetchContents(identifier, std::move(version), deliver);
    return simAnswered(wait(timeoutSeconds));
}

FileProviderHost::PendingFetch FileProviderHost::startFetch(const std::string& identifier) {
    auto [deliver, wait] = channel<Result<FileProviderFetched>>();
    auto progress = extension->fetchContents(identifier, std::nullopt, deliver);
    return { progress, wait };
}

Result<FileProviderCreated> FileProviderHost::create(FileProviderItemTemplate itemTemplate, std::uint32_t fields,
                                                     std::optional<std::filesystem::path> contents, std::uint32_t options) {
    // The progress object is not used here; only the answer matters to a blocking create.
    auto pending = startCreate(std::move(itemTemplate), fields, std::move(contents), options);
    return simAnswered(pending.wait(timeoutSeconds));
}

FileProviderHost::PendingCreation FileProviderHost::startCreate(FileProviderItemTemplate itemTemplate, std::uint32_t fields,
                                                                std::optional<std::filesystem::path> contents,
                                                                std::uint32_t options) {
    auto [deliver, wait] = channel<Result<FileProviderCreated>>();
    auto progress = extension->createItem(std::move(itemTemplate), fields, std::move(contents), options, deliver);
    return { progress, wait };
}

Result<FileProviderModified> FileProviderHost::modify(FileProviderItemTemplate itemTemplate, FileProviderItemVersion baseVersion,
                                                      std::uint32_t changedFields, std::optional<std::filesystem::path> contents) {
    auto [deliver, wait] = channel<Result<FileProviderModified>>();
    extension->modifyItem(std::move(itemTemplate), std::move(baseVersion), changedFields, std::move(contents), deliver);
    return simAnswered(wait(timeoutSeconds));
}

Status FileProviderHost::remove(const std::string& identifier) {
    auto [deliver, wait] = channel<Status>();
    extension->deleteItem(identifier, deliver);
    const auto answer = wait(timeoutSeconds);
    if (!answer) return Error("SimFileProviderHost", 1, "The extension did not answer in time.");
    return *answer;
}

Result<FileProviderPage> FileProviderHost::enumerate(FileProviderEnumerator& enumerator, Bytes page) {
    auto [deliver, wait] = channel<Result<FileProviderPage>>();
    enumerator.enumerateItems(std::move(page), deliver);
    return simAnswered(wait(timeoutSeconds));
}

Result<FileProviderChanges> FileProviderHost::changes(FileProviderEnumerator& enumerator, Bytes anchor) {
    auto [deliver, wait] = channel<Result<FileProviderChanges>>();
    enumerator.enumerateChanges(std::move(anchor), deliver);
    return simAnswered(wait(timeoutSeconds));
}

std::optional<Bytes> FileProviderHost::currentAnchor(FileProviderEnumerator& enumerator) {
    // The value is itself optional: the outer layer says whether an answer came, the inner whether
    // there is an anchor. The caller gets nullopt in both cases.
    auto [deliver, wait] = channel<std::optional<Bytes>>();
    enumerator.currentSyncAnchor(deliver);
    const auto answer = wait(timeoutSeconds);
    if (!answer) return std::nullopt;
    return *answer;
}

// Each page gets its own timeout, so three pages at 60 seconds may take up to 180. A failed page
// discards the items gathered so far, and the enumerator is invalidated on both ways out.
Result<std::vector<FileProviderItem>> FileProviderHost::listAll(const std::string& container) {
    auto made = extension->enumerator(container);
    if (!made) return made.error();
    std::vector<FileProviderItem> items;
    Bytes page = fileProviderInitialPageSortedByName();
    for (;;) {
        auto listed = enumerate(**made, page);
        if (!listed) {
            (*made)->invalidate();
            return listed.error();
        }
        items.insert(items.end(), listed->items.begin(), listed->items.end());
        // A missing next page ends the listing: pages of 2, 2 and 1 items take three calls and
        // return 5.
        if (!listed->nextPage) break;
        page = *listed->nextPage;
    }
    (*made)->invalidate();
    return items;
}

}
