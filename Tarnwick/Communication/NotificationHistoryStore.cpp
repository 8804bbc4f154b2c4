#include "Tarnwick/Communication/NotificationHistoryStore.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Images.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

struct NotificationHistoryStore::State {
    struct Pending {
        NotificationHistorySnapshot snapshot;
        Date now;
        std::filesystem::path file;
        std::shared_ptr<platform::ImageCodec> codec;
    };

    SerialQueue queue { writeQueueLabel };
    mutable std::mutex mutex;
    std::optional<Pending> pending;
    bool isWriteArmed { false };
    std::optional<WorkItem> armedWrite;
    // Only on the queue: each photo of the last write, source bytes to the bytes written.
    std::map<Bytes, Bytes> persistedPhotos;
    int saves { 0 };
    int writes { 0 };
    int compactions { 0 };
};

namespace {

bool isFiniteDate(Date d) { return std::isfinite(d.secondsSince1970); }

std::map<std::string, Date> prunedRemovals(std::map<std::string, Date> removed, Date now) {
    const Date cutoff = now.addingTimeInterval(-NotificationHistoryStore::removalLifetime);
    std::erase_if(removed, [&](const auto& entry) { return entry.second < cutoff; });
    return removed;
}

std::vector<NativeNotificationPendingReceipt> receiptsOfLiveCaptures(const std::vector<AppNotificationState>& list) {
    std::vector<NativeNotificationPendingReceipt> receipts;
    for (const auto& n : list)
        if (auto receipt = NativeNotificationPendingReceipt::fromLiveNotification(n)) receipts.push_back(std::move(*receipt));
    return receipts;
}

// A document read element by element: what does not decode is counted and left out.
struct HistoryDocumentRead {
    NotificationHistorySnapshot snapshot;
    int leftOut { 0 };
};

std::vector<AppNotificationState> decodeNotificationList(const JsonReader& array, int& leftOut) {
    std::vector<AppNotificationState> list;
    for (const auto& element : array.elements()) {
        auto decoded = decodeAppNotificationState(element);
        if (decoded) list.push_back(std::move(*decoded));
        else ++leftOut;
    }
    return list;
}

std::optional<HistoryDocumentRead> readCurrentHistoryDocument(const JsonReader& root, Date now) {
    if (!root.isObject()) return std::nullopt;
    const auto notifications = root.ifPresent("notifications");
    const auto removedIDs = root.ifPresent("removedIDs");
    // The two required members decide which document this is.
    if (!notifications || !notifications->isArray() || !removedIDs || !removedIDs->isArray()) return std::nullopt;

    HistoryDocumentRead read;
    auto& s = read.snapshot;
    if (const auto dates = root.ifPresent("removedIDDates")) {
        if (dates->isObject()) {
            for (const auto& key : dates->keys()) {
                try {
                    s.removedIDs[key] = (*dates)[key].date();
                } catch (const DecodingError&) {
                    ++read.leftOut;
                }
            }
        } else {
            ++read.leftOut;
        }
    }
    for (const auto& element : removedIDs->elements()) {
        try {
            s.removedIDs.try_emplace(element.string(), now);
        } catch (const DecodingError&) {
            ++read.leftOut;
        }
    }
    s.removedIDs = prunedRemovals(std::move(s.removedIDs), now);

    const auto stored = decodeNotificationList(*notifications, read.leftOut);
    s.notifications = NotificationHistoryStore::retainedNotifications(stored, now);

    if (const auto cleared = root.ifPresent("clearedBefore")) {
        try {
            s.clearedBefore = cleared->date();
        } catch (const DecodingError&) {
            ++read.leftOut;
        }
    }

    std::optional<std::vector<NativeNotificationPendingReceipt>> receipts;
    if (const auto member = root.ifPresent("pendingLiveReceipts")) {
        if (member->isArray()) {
            receipts.emplace();
            for (const auto& element : member->elements()) {
                try {
                    receipts->push_back(element.as<NativeNotificationPendingReceipt>());
                } catch (const DecodingError&) {
                    ++read.leftOut;
                }
            }
        } else {
            ++read.leftOut;
        }
    }
    s.pendingLiveReceipts =
        NotificationHistoryStore::prunePendingReceipts(receipts ? std::move(*receipts) : receiptsOfLiveCaptures(stored), now);
    return read;
}

std::optional<HistoryDocumentRead> readLegacyHistoryDocument(const JsonReader& root, Date now) {
    if (!root.isArray()) return std::nullopt;
    HistoryDocumentRead read;
    const auto stored = decodeNotificationList(root, read.leftOut);
    read.snapshot.notifications = NotificationHistoryStore::retainedNotifications(stored, now);
    read.snapshot.pendingLiveReceipts = NotificationHistoryStore::prunePendingReceipts(receiptsOfLiveCaptures(stored), now);
    return read;
}

}

NotificationHistoryStore& NotificationHistoryStore::shared() {
    static auto* store = new NotificationHistoryStore;
    return *store;
}

NotificationHistoryStore::NotificationHistoryStore() : m_state(std::make_shared<State>()) {}

NotificationHistoryStore::~NotificationHistoryStore() { m_state->queue.drain(); }

std::filesystem::path NotificationHistoryStore::fileURL() {
    std::filesystem::path base = Paths::applicationSupport();
    if (base.empty()) base = Paths::home();
    return base / folderName / fileName;
}

NotificationHistorySnapshot NotificationHistoryStore::load(Date now) {
    const auto path = fileURL();
    auto bytes = files::readFile(path);
    if (!bytes) return {};
    std::optional<HistoryDocumentRead> read;
    if (auto document = JsonDocument::parse(*bytes)) {
        read = readCurrentHistoryDocument(document->root(), now);
        if (!read) read = readLegacyHistoryDocument(document->root(), now);
    }
    if (read && read->leftOut == 0) return std::move(read->snapshot);
    // What could not be read stays on disk beside the file before any save can replace it.
    (void)files::keepAside(path);
    if (!read) return {};
    save(read->snapshot, now);
    return std::move(read->snapshot);
}

void NotificationHistoryStore::save(NotificationHistorySnapshot snapshot, Date now) {
    auto codec = platform::Services::isInstalled() ? platform::Services::current().imageCodec : nullptr;
    std::lock_guard lock(m_state->mutex);
    ++m_state->saves;
    m_state->pending = State::Pending { std::move(snapshot), now, fileURL(), std::move(codec) };
    if (m_state->isWriteArmed) return;
    m_state->isWriteArmed = true;
    const std::weak_ptr<State> weak = m_state;
    auto write = [weak, this] {
        const auto state = weak.lock();
        if (!state) return;
        state->queue.async([weak, this] {
            const auto state = weak.lock();
            if (!state) return;
            {
                std::lock_guard lock(state->mutex);
                state->isWriteArmed = false;
            }
            writePending();
        });
    };
    if (RunLoop::hasMain()) m_state->armedWrite = MainQueue::shared().after(writeDelay, std::move(write));
    else write();
}

void NotificationHistoryStore::flush() {
    m_state->queue.async([this] { writePending(); });
    m_state->queue.drain();
}

void NotificationHistoryStore::writePending() {
    std::optional<State::Pending> taken;
    {
        std::lock_guard lock(m_state->mutex);
        taken = std::exchange(m_state->pending, std::nullopt);
    }
    if (!taken) return;
    const Date now = taken->now;
    const auto removed = prunedRemovals(std::move(taken->snapshot.removedIDs), now);
    auto notifications = retainedNotifications(std::move(taken->snapshot.notifications), now);

    std::map<Bytes, Bytes> photos;
    int compactions = 0;
    for (auto& n : notifications) {
        if (!n.contactImageData) continue;
        const Bytes& source = *n.contactImageData;
        auto here = photos.find(source);
        if (here == photos.end()) {
            auto before = m_state->persistedPhotos.find(source);
            Bytes written = source;
            if (before != m_state->persistedPhotos.end()) {
                written = before->second;
            } else if (taken->codec) {
                written = compactPhoto(source, *taken->codec);
                ++compactions;
            }
            here = photos.emplace(source, std::move(written)).first;
        }
        n.contactImageData = here->second;
    }

    JsonWriter writer;
    writer.beginObject();
    writer.key("notifications").beginArray();
    for (const auto& n : notifications) writer.value(n);
    writer.endArray();
    writer.key("removedIDs").beginArray();
    for (const auto& [id, date] : removed) writer.string(id);
    writer.endArray();
    writer.key("removedIDDates").beginObject();
    for (const auto& [id, date] : removed) writer.member(id, date);
    writer.endObject();
    writer.member("clearedBefore", taken->snapshot.clearedBefore);
    writer.key("pendingLiveReceipts").beginArray();
    for (const auto& r : prunePendingReceipts(std::move(taken->snapshot.pendingLiveReceipts), now)) writer.value(r);
    writer.endArray();
    writer.endObject();
    auto text = writer.finish();

    m_state->persistedPhotos = std::move(photos);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->compactions += compactions;
    }
    if (!text) return;
    // The folder is private; a failure here shows again in the write, which is ignored like it.
    (void)Paths::ensurePrivateDirectory(taken->file.parent_path());
    if (files::writeAtomically(taken->file, *text, 0600)) {
        std::lock_guard lock(m_state->mutex);
        ++m_state->writes;
    }
}

std::vector<AppNotificationState> NotificationHistoryStore::retainedNotifications(std::vector<AppNotificationState> list,
                                                                                  Date now) {
    const Date cutoff = now.addingTimeInterval(-notificationLifetime);
    std::erase_if(list, [&](const AppNotificationState& n) { return n.isPreview || n.historyDate() < cutoff; });
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.historyDate() > b.historyDate(); });
    std::set<std::string> seen;
    std::erase_if(list, [&](const AppNotificationState& n) { return !seen.insert(n.id()).second; });
    if (list.size() > maximumNotifications) list.resize(maximumNotifications);
    return list;
}

std::vector<NativeNotificationPendingReceipt> NotificationHistoryStore::prunePendingReceipts(
    std::vector<NativeNotificationPendingReceipt> receipts, Date now) {
    const Date cutoff = now.addingTimeInterval(-receiptLifetime);
    std::erase_if(receipts, [&](const auto& r) { return !isFiniteDate(r.observedAt) || r.observedAt < cutoff; });
    std::stable_sort(receipts.begin(), receipts.end(),
                     [](const auto& a, const auto& b) { return a.observedAt > b.observedAt; });
    std::set<std::string> seen;
    std::erase_if(receipts, [&](const auto& r) { return !seen.insert(r.liveDeliveryID).second; });
    if (receipts.size() > maximumReceipts) receipts.resize(maximumReceipts);
    return receipts;
}

Bytes NotificationHistoryStore::compactPhoto(const Bytes& source, const platform::ImageCodec& codec) {
    const auto size = codec.pixelSize(source);
    if (!size || (size->width <= photoMaximumPixels && size->height <= photoMaximumPixels)) return source;
    const auto thumbnail = codec.thumbnail(source, photoMaximumPixels);
    if (!thumbnail || thumbnail->isNull()) return source;
    const auto alpha = codec.hasAlphaChannel(source);
    if (!alpha) return source;
    const auto encoded = *alpha ? codec.encodePng(*thumbnail) : codec.encodeJpeg(*thumbnail, photoJpegQuality);
    if (!encoded || encoded->size() >= source.size()) return source;
    return *encoded;
}

std::optional<NotificationHistorySnapshot> NotificationHistoryStore::pendingSnapshot() const {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->pending) return std::nullopt;
    return m_state->pending->snapshot;
}

int NotificationHistoryStore::saveCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->saves;
}

int NotificationHistoryStore::writeCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->writes;
}

int NotificationHistoryStore::photoCompactionCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->compactions;
}

void NotificationHistoryStore::waitForQueue() { m_state->queue.drain(); }

void NotificationHistoryStore::reset() {
    m_state->queue.drain();
    std::optional<WorkItem> armed;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->pending.reset();
        m_state->isWriteArmed = false;
        armed = std::move(m_state->armedWrite);
        m_state->saves = m_state->writes = m_state->compactions = 0;
    }
    m_state->queue.async([state = m_state] { state->persistedPhotos.clear(); });
    m_state->queue.drain();
}

}
