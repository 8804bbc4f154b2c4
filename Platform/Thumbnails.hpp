#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick::platform {

// One file's thumbnail: the picture of its content, never a stand-in icon.
struct ThumbnailRequest {
    std::filesystem::path file;
    Size size;           // in points
    double scale { 1 };  // pixels a point
};

// Makes pictures of files' contents.
class Thumbnails {
public:
    virtual ~Thumbnails() = default;

    // Answers once on the main queue: the thumbnail, or none when the file has none. Nothing is answered
    // once the returned handle is cancelled or destroyed.
    [[nodiscard]] virtual Cancellable generate(const ThumbnailRequest& request,
                                               std::function<void(std::optional<Bitmap>)> completion) = 0;

    // The same request answered with the renderer's sentence when it failed with one; neither picture nor
    // sentence when it could make nothing of the file. By default the answer of generate(), without a sentence.
    struct Answer {
        std::optional<Bitmap> image;
        std::optional<std::string> error;
    };
    [[nodiscard]] virtual Cancellable render(const ThumbnailRequest& request, std::function<void(Answer)> completion) {
        return generate(request, [completion = std::move(completion)](std::optional<Bitmap> image) {
            completion(Answer { std::move(image), std::nullopt });
        });
    }
};

}
