#pragma once
#include <memory>

#include "Platform/Thumbnails.hpp"

namespace tarnwick {
class SerialQueue;
}

namespace tarnwick::platform {
class ImageCodec;
}

namespace tarnwick::platform::desktop {

// Image files (by their name's type) through the codec's thumbnail, at most 320 pixels on the longer side,
// made on a thread of its own; every other file has none.
class DesktopThumbnails final : public Thumbnails {
public:
    static constexpr int maxPixelSize = 320;

    explicit DesktopThumbnails(std::shared_ptr<const ImageCodec> codec);
    ~DesktopThumbnails() override;
    Cancellable generate(const ThumbnailRequest& request, std::function<void(std::optional<Bitmap>)> completion) override;

private:
    std::shared_ptr<const ImageCodec> m_codec;
    std::unique_ptr<SerialQueue> m_queue;
};

}
