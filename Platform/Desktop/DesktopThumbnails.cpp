#include "Platform/Desktop/DesktopThumbnails.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Foundation/FileSystem.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/TypeIdentifier.hpp"
#include "Platform/Images.hpp"

namespace tarnwick::platform::desktop {

DesktopThumbnails::DesktopThumbnails(std::shared_ptr<const ImageCodec> codec)
    : m_codec(std::move(codec)), m_queue(std::make_unique<SerialQueue>("tarnwick.thumbnails")) {}

DesktopThumbnails::~DesktopThumbnails() = default;

Cancellable DesktopThumbnails::generate(const ThumbnailRequest& request, std::function<void(std::optional<Bitmap>)> completion) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const int pixels = std::min(maxPixelSize, int(std::lround(std::max(request.size.width, request.size.height) * request.scale)));
    const RunLoop* loop = &RunLoop::main();
    m_queue->async([codec = m_codec, file = request.file, pixels, loop, cancelled, completion = std::move(completion)]() mutable {
        std::optional<Bitmap> thumbnail;
        if (!*cancelled && pixels > 0 && TypeIdentifier::fromFileName(file.filename(), TypeIdentifier::image()))
            if (auto bytes = files::readFile(file)) thumbnail = codec->thumbnail(bytes.value(), pixels);
        RunLoop::postIfAlive(loop, [cancelled, completion = std::move(completion), thumbnail = std::move(thumbnail)]() mutable {
            if (!*cancelled) completion(std::move(thumbnail));
        });
    });
    return Cancellable([cancelled] { *cancelled = true; });
}

}
