/*
 * Makes pictures of image and PDF files that fit a requested pixel box. A request becomes a job in
 * a queue, a detached worker thread takes it, tries the shared thumbnail cache and then renders
 * the file, and the result is posted to the main run loop. The queue, the worker count and the
 * stopping flag are guarded by one mutex, while the reading and drawing functions are static and
 * touch none of them. The destructor waits for the workers, because they use the object directly.
 */
#include "Platform/Desktop/DesktopThumbnails.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QSizeF>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>

#include "Foundation/Bytes.hpp"
#include "Foundation/Crypto.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/TypeIdentifier.hpp"
#include "Foundation/Url.hpp"
#include "Platform/Desktop/QtPasses.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/PdfDocument.hpp"
#include "Platform/Images.hpp"

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

struct Box {
    int width;
    int height;
};

Box boxOf(const ThumbnailRequest& request) {
    // Each side is limited on its own: at scale 2, 100 points become 200 pixels, while 200 points
    // become 400 and are cut to 320. A negative size becomes 0, which thumbnail() turns away.
    const auto side = [&](double points) { return std::clamp(int(std::lround(points * request.scale)), 0, DesktopThumbnails::maxPixelSize); };
    return { side(request.size.width), side(request.size.height) };
}

// Scales down (never up) so the picture fits the box, keeping its shape.
std::optional<Bitmap> fitted(std::optional<Bitmap> image, Box box) {
    if (!image || image->isNull() || box.width <= 0 || box.height <= 0) return std::nullopt;
    // A 640 by 480 picture in a 320 by 320 box gives the smallest of 1, 0.5 and 0.67, so it
    // becomes 320 by 240.
    const double scale = std::min({ 1.0, double(box.width) / image->width(), double(box.height) / image->height() });
    if (scale >= 1) return image;
    // The floor of 1 keeps very thin pictures: 4000 by 2 at scale 0.08 would otherwise round to a
    // height of 0.
    return areaAveraged(*image, std::max(1, int(std::lround(image->width() * scale))), std::max(1, int(std::lround(image->height() * scale))));
}

// The largest image or PDF read for a picture.
constexpr std::uint64_t pictureByteLimit = 256ull << 20;

bool isPDF(const fs::path& file) {
    std::string ext = file.extension().string();
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // non-ASCII bytes can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".pdf";
}

std::optional<Bitmap> firstPage(const fs::path& file, Box box) {
    const auto read = DesktopThumbnails::readRegularFile(file, pictureByteLimit, false);
    // The size is that of the whole file even when the read stopped at the limit, so this refuses
    // a truncated document.
    if (!read || read->size > pictureByteLimit) return std::nullopt;
    const QtPass pass;
    if (!pass) return std::nullopt;
    const auto document = PdfDocument::open(read->bytes);
    if (!document) return std::nullopt;
    const QSizeF points = document->pageSize(0);
    // Written as a negated comparison so that NaN is refused too.
    if (!(points.width() > 0) || !(points.height() > 0)) return std::nullopt;
    // PDF points are 1/72 inch. A page of 595 by 842 points in a 320 by 320 box gives about 0.38
    // pixels per point, or 27 dpi. Small pages are enlarged, unlike images.
    const double pixelsPerPoint = std::min(box.width / points.width(), box.height / points.height());
    const double dpi = 72 * pixelsPerPoint;
    QImage image = document->render(0, dpi);
    if (image.isNull()) return std::nullopt;
    // Rounding in the renderer may overshoot the box by a pixel; this brings the picture back
    // inside.
    return fitted(bitmapOf(image), box);
}

}

std::optional<DesktopThumbnails::RegularFile> DesktopThumbnails::readRegularFile(const fs::path& file, std::uint64_t limit, bool followLinks) {
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer.
    // O_NOFOLLOW concerns the last path component only; links in parent directories are still
    // followed.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return std::nullopt;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closing { fd };
    struct stat st {};
    // The type is checked on the descriptor rather than the path, so it describes the very file
    // that is read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    RegularFile out;
    out.size = std::uint64_t(st.st_size);
    out.owner = st.st_uid;
    out.bytes.resize(std::size_t(std::min(out.size, limit)));
    std::size_t got = 0;
    while (got < out.bytes.size()) {
        const ssize_t n = ::read(fd, out.bytes.data() + got, out.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // The file shrank after fstat. The result then holds fewer bytes than its size says, which
        // callers can compare.
        if (n == 0) break;
        got += std::size_t(n);
    }
    out.bytes.resize(got);
    return out;
}

std::string DesktopThumbnails::thumbnailURI(const fs::path& file) {
    // Unreserved characters and the path's own delimiters stay; every other byte is escaped.
    return "file://" + Url::percentEncode(file.string(), "!$&'()*+,;=:@/");
}

std::optional<Bitmap> DesktopThumbnails::cachedThumbnail(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const std::string uri = thumbnailURI(file);
    // The freedesktop cache names each entry by the MD5 of the file's URI, so the hash serves for
    // lookup here and not for protection.
    const std::string name = hexString(crypto::insecureMd5(uri)) + ".png";
    const fs::path root = Paths::caches() / "thumbnails";
    // The larger size comes first because fitted() can shrink a picture but not enlarge it.
    for (const char* size : { "x-large", "large" }) {
        // One of this user's, read through a descriptor of the item itself (a link is refused, not followed).
        const auto file = readRegularFile(root / size / name, std::uint64_t(cachedThumbnailByteLimit), false);
        if (!file || file->owner != ::getuid() || file->size < 1 || file->size > std::uint64_t(cachedThumbnailByteLimit) ||
            file->bytes.size() != file->size)
            continue;
        const auto* bytes = &file->bytes;
        const QtPass pass;
        if (!pass) return std::nullopt;
        QImage image;
        if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size()), "PNG") || image.isNull()) continue;
        if (image.text("Thumb::URI").toStdString() != uri) continue;
        // Entries record the modification time in whole seconds. A mismatch means the file has
        // changed since, so the next size is tried and finally the file is rendered.
        if (image.text("Thumb::MTime").toStdString() != std::to_string(std::int64_t(st.st_mtim.tv_sec))) continue;
        return bitmapOf(image);
    }
    return std::nullopt;
}

std::optional<Bitmap> DesktopThumbnails::thumbnail(const ImageCodec& codec, const ThumbnailRequest& request) {
    const Box box = boxOf(request);
    if (box.width <= 0 || box.height <= 0) return std::nullopt;
    // The kind is judged by file name alone, so other files are turned away without being opened.
    const bool image = bool(TypeIdentifier::fromFileName(request.file.filename(), TypeIdentifier::image()));
    const bool pdf = isPDF(request.file);
    if (!image && !pdf) return std::nullopt;
    // Cached pictures can be larger than the box, so they are fitted as well.
    if (auto cached = fitted(cachedThumbnail(request.file), box)) return cached;
    return rendered(codec, request.file, box.width, box.height);
}

std::optional<Bitmap> DesktopThumbnails::rendered(const ImageCodec& codec, const fs::path& file, int width, int height) {
    const Box box { width, height };
    if (box.width <= 0 || box.height <= 0) return std::nullopt;
    if (isPDF(file)) return firstPage(file, box);
    if (!TypeIdentifier::fromFileName(file.filename(), TypeIdentifier::image())) return std::nullopt;
    const auto read = readRegularFile(file, pictureByteLimit, false);
    if (!read || read->size > pictureByteLimit || read->bytes.empty()) return std::nullopt;
    // The codec is given a single limit, the box's longer side. Fitting then enforces the shorter
    // one: 320 by 240 in a 320 by 100 box becomes 133 by 100.
    return fitted(codec.thumbnail(read->bytes, std::max(box.width, box.height)), box);
}

DesktopThumbnails::DesktopThumbnails(std::shared_ptr<const ImageCodec> codec) : m_codec(std::move(codec)) {}

DesktopThumbnails::~DesktopThumbnails() {
    // Declared before the lock, so it is destroyed after the lock is released and the queued jobs
    // are freed outside the mutex. Their completions are not called.
    std::deque<std::function<void()>> dropped;
    std::unique_lock hold(m_mutex);
    m_stopping = true;
    dropped.swap(m_queue);
    m_ended.wait(hold, [&] { return m_workers == 0; });
}

void DesktopThumbnails::work() {
    std::unique_lock hold(m_mutex);
    while (!m_stopping && !m_queue.empty()) {
        auto job = std::move(m_queue.front());
        m_queue.pop_front();
        // Released while the job runs, so requests can be queued and the other worker can proceed.
        hold.unlock();
        job();
        // Frees what the job captured before the lock is taken again.
        job = nullptr;
        hold.lock();
    }
    // Lowered under the same lock that saw the queue empty, so generate() cannot count a worker
    // that has already decided to end.
    --m_workers;
    m_ended.notify_all();
}

Cancellable DesktopThumbnails::generate(const ThumbnailRequest& request, std::function<void(std::optional<Bitmap>)> completion) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const RunLoop* loop = &RunLoop::main();
    auto job = [codec = m_codec, request, loop, cancelled, completion = std::move(completion)]() mutable {
        std::optional<Bitmap> picture;
        if (!*cancelled) picture = thumbnail(*codec, request);
        // The flag is tested before the work, after it and again on the run loop, since cancelling
        // can happen at any of these stages.
        if (*cancelled) return;
        RunLoop::postIfAlive(loop, [cancelled, completion = std::move(completion), picture = std::move(picture)]() mutable {
            if (!*cancelled) completion(std::move(picture));
        });
    };
    {
        std::lock_guard hold(m_mutex);
        m_queue.push_back(std::move(job));
        // A worker that finds the queue empty ends, so a quiet app holds none; up to the limit a request
        // starts one, in case those running are busy.
        if (m_workers < workerLimit) {
            // The new thread blocks on the mutex held here, so it cannot lower the count before it
            // has been raised.
            std::thread worker([this] { work(); });
            pthread_setname_np(worker.native_handle(), "thumbnails");
            worker.detach();
            ++m_workers;
        }
    }
    // Cancelling only sets the flag. A queued job stays in line and is skipped, and a rendering
    // under way finishes but its picture is discarded.
    return Cancellable([cancelled] { *cancelled = true; });
}

}
