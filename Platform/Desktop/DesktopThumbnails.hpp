#pragma once
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Platform/Thumbnails.hpp"

namespace tarnwick::platform {
class ImageCodec;
}

namespace tarnwick::platform::desktop {

// Thumbnails of images and PDF documents. A picture another program already made in the freedesktop
// thumbnail cache (x-large, then large) is taken when it still describes the file; otherwise up to two
// worker threads ("thumbnails", started by requests, ended when none are left) render it: images through the codec's scaled read with their orientation applied, a PDF's first
// page through poppler. The picture fits the request's box in pixels, at most 320 on its longer side. The
// freedesktop cache is read, never written. Any other file has none.
class DesktopThumbnails final : public Thumbnails {
public:
    static constexpr int maxPixelSize = 320;
    // Larger cached thumbnails are refused unread.
    static constexpr std::int64_t cachedThumbnailByteLimit = 2 * 1024 * 1024;

    explicit DesktopThumbnails(std::shared_ptr<const ImageCodec> codec);
    ~DesktopThumbnails() override;
    Cancellable generate(const ThumbnailRequest& request, std::function<void(std::optional<Bitmap>)> completion) override;

    // The file's URI as the shared thumbnail cache keys it ("file://" and the escaped path).
    static std::string thumbnailURI(const std::filesystem::path& file);
    // The freedesktop cache's picture of the file, when one of this user's describes it as it is now.
    static std::optional<Bitmap> cachedThumbnail(const std::filesystem::path& file);
    // What the worker does with one request, on the calling thread.
    static std::optional<Bitmap> thumbnail(const ImageCodec& codec, const ThumbnailRequest& request);
    // An image or a PDF's first page drawn to fit `width` by `height` pixels, any size, without the cache.
    static std::optional<Bitmap> rendered(const ImageCodec& codec, const std::filesystem::path& file, int width, int height);

    // The first `limit` bytes of a regular file and its whole size, read through one descriptor that never
    // waits: a FIFO or device put in the file's place is refused rather than opened for good. A final link
    // is refused unless `followLinks`.
    struct RegularFile {
        Bytes bytes;
        std::uint64_t size { 0 };
        std::uint32_t owner { 0 };
    };
    static std::optional<RegularFile> readRegularFile(const std::filesystem::path& file, std::uint64_t limit, bool followLinks);

private:
    static constexpr int workerLimit = 2;
    void work();

    std::shared_ptr<const ImageCodec> m_codec;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping { false };
    int m_workers { 0 };  // running, each until the queue is empty
};

}
