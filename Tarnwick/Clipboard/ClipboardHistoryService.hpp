#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/TickSchedule.hpp"
#include "Tarnwick/Clipboard/Clip.hpp"

namespace tarnwick {

class SerialQueue;

namespace platform {
class Pasteboard;
class Workspace;
class ImageCodec;
class Thumbnails;
}

// The last 20 distinct things the user copied, newest first, with the application each came from; kept in
// "Tarnwick/Clipboard" under Application Support with their images and thumbnails. While started it looks
// at the pasteboard's change count twice a second and reads content only after a change. Everything here
// belongs to the main thread; content is read, images decoded and the folder written elsewhere.
class ClipboardHistoryService : public ObservableObject {
public:
    static constexpr std::size_t clipLimit = 20;
    static constexpr double pollInterval = 0.5;
    static constexpr double pollTolerance = 0.2;
    static constexpr std::size_t textByteLimit = 4'194'304;
    static constexpr std::size_t previewLength = 400;
    static constexpr std::size_t imageByteLimit = 25'165'824;
    static constexpr std::size_t storedImageByteLimit = 8'388'608;
    static constexpr int thumbnailPixelSize = 320;
    static constexpr double saveDelay = 0.4;
    static constexpr const char* historyFileName = "history.json";

    // What decoding pasteboard image bytes gives: the header's size and a thumbnail, when one could be made.
    struct DecodedImage {
        int pixelWidth { 0 };
        int pixelHeight { 0 };
        std::optional<platform::Bitmap> thumbnail;
    };

    ClipboardHistoryService();
    ~ClipboardHistoryService() override;
    ClipboardHistoryService(const ClipboardHistoryService&) = delete;
    ClipboardHistoryService& operator=(const ClipboardHistoryService&) = delete;

    // Loads the stored history (the first time only), takes a look at what is on the pasteboard now and
    // starts the poll. Does nothing while started.
    void start();
    // Stops the poll; the history and work under way are kept.
    void stop();
    bool isPolling() const { return m_timer.isValid() || m_schedule.isStarted(); }

    Published<std::vector<Clip>> clips { this, {} };
    std::optional<Clip> latestClip() const;
    std::vector<Clip> olderClips() const;

    // Puts the clip back on the pasteboard (never captured as a new copy) and moves it to the front.
    void restore(const Clip& clip);
    void remove(const Clip& clip);
    // Empties the history and saves at once.
    void clear();

    // The stored history: read once, on the first start.
    void loadHistory();
    // Saves 0.4 s after the last change of a burst.
    void scheduleSave();
    // Writes the list as it is now, off the main thread.
    void saveHistory();

    // Image bytes to their size and a thumbnail of at most 320 pixels; none when they hold no image with a
    // positive size. Any thread.
    static std::optional<DecodedImage> decodeImageData(const platform::ImageCodec& codec, const Bytes& data);

    // The folder and the three work queues, made once; tests wait for the queues.
    const std::filesystem::path& storageDirectory() const { return m_storageDirectory; }
    static SerialQueue& workQueue();
    static SerialQueue& decodeQueue();
    static SerialQueue& thumbnailsQueue();
    // Whether an unreadable history could not be moved aside, so this run keeps its list in memory only.
    bool keepsHistoryInMemoryOnly() const { return m_memoryOnly->load(); }
    // The load, while it reads on the work queue; finished once the stored list is in `clips`.
    const Task<>& loading() const { return m_loadTask; }

    struct StoredClip;
    struct ImageWrite;
    struct ThumbnailJob;
    struct StoredHistory;

private:
    struct PendingImage {
        std::vector<std::string> types;
        std::optional<std::string> source;
        std::optional<std::string> bundle;
        Date date;
        std::optional<Clip> fallback;
    };

    // True when the count moved and a look began.
    bool pollPasteboard();
    Task<> capture(std::weak_ptr<bool> weak, std::int64_t changeCount, std::int64_t clearCount, bool initial);
    // What the text of one look gives: its clip, if any, and whether it is blank or a link.
    struct TextReading {
        std::optional<Clip> clip;
        bool isBlank { true };
        bool isLink { false };
    };
    static std::optional<Clip> makeTextClip(const std::optional<std::string>& string, const std::string& trimmed,
                                            const std::optional<std::string>& source,
                                            const std::optional<std::string>& bundle, Date date);
    void insertClip(Clip clip);
    void insertUnlessNewest(Clip clip, bool check);
    void insert(Clip clip, bool initial) { initial ? insertUnlessNewest(std::move(clip), true) : insertClip(std::move(clip)); }
    void moveToFront(const Uuid& id, Date date);
    void requestFileThumbnail(const Clip& clip);
    void applyLoaded(StoredHistory history);
    void loadStoredThumbnails(const std::vector<StoredClip>& records);

    std::weak_ptr<bool> alive() const { return m_alive; }

    std::shared_ptr<platform::Pasteboard> m_pasteboard;
    std::shared_ptr<platform::Workspace> m_workspace;
    std::shared_ptr<platform::ImageCodec> m_codec;
    std::shared_ptr<platform::Thumbnails> m_thumbnails;
    std::filesystem::path m_storageDirectory;

    // The poll: a plain timer, or where the pasteboard announces its changes, a tick on the same grid that
    // rests from the first look that finds nothing new until the next announcement.
    Timer m_timer;
    TickSchedule m_schedule;
    Cancellable m_changeObserver;
    std::int64_t m_lastChangeCount { 0 };
    std::int64_t m_clearCount { 0 };
    Task<> m_saveTask;
    bool m_hasLoaded { false };
    // Set on the work queue by the load, read there by every write.
    std::shared_ptr<std::atomic<bool>> m_memoryOnly { std::make_shared<std::atomic<bool>>(false) };
    Task<> m_loadTask;
    std::map<Uuid, Cancellable> m_fileThumbnailRequests;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

// Colour text ("#" and 3, 6 or 8 hexadecimal digits) as "#" and six upper-case digits; none otherwise.
std::optional<std::string> normalizedColorHex(const std::string& trimmed);
// An http or https address with a host and no white space.
bool isClipLink(const std::string& trimmed);
// The one line a text clip shows: lines trimmed, empty ones dropped, joined by single spaces, 400 characters.
std::string textClipPreview(const std::string& trimmed);
// Same content: the string bytes of text clips, the files in order, the whole payload of images.
bool hasSameContent(const Clip& a, const Clip& b);

}
