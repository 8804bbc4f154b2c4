#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Bytes.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick {

namespace platform {
class ImageCodec;
}

// Rendered thumbnails kept as PNG files under the user's caches, so they survive a restart: a small
// least-recently-used file cache by count, total bytes and largest file. It knows keys, not entries.
// Its operations run one at a time on its own queue (`queue()`), never on the main thread; none reports an
// error: a failure reads as none or stores nothing.
class FilesThumbnailDiskStore {
public:
    static constexpr std::int64_t countLimit = 128;
    static constexpr std::int64_t byteLimit = 33'554'432;
    static constexpr std::int64_t itemByteLimit = 2'097'152;

    // "Tarnwick/FileThumbnails" under the caches folder; none without one.
    static std::optional<std::filesystem::path> defaultDirectory();

    FilesThumbnailDiskStore(std::optional<std::filesystem::path> directory, std::shared_ptr<const platform::ImageCodec> codec);

    const std::optional<std::filesystem::path> directory;

    // "v1-" + the SHA-256 of the key in lower-case hexadecimal + ".png", directly in the folder.
    std::optional<std::filesystem::path> fileURL(const std::string& key) const;
    // The file's bytes when it is a regular file of 1 byte to 2 MiB read whole; the read marks it just used.
    std::optional<Bytes> readData(const std::string& key) const;
    // Stores 1 byte to 2 MiB atomically (0600, in a 0700 folder), then trims.
    void writeData(const Bytes& bytes, const std::string& key) const;
    std::optional<platform::Bitmap> readImage(const std::string& key) const;
    void storeImage(const platform::Bitmap& image, const std::string& key) const;
    // Keeps the newest 128 store files within 32 MiB in all; nothing else in the folder is touched.
    void trim() const;

    SerialQueue& queue() const { return *m_queue; }

private:
    std::shared_ptr<const platform::ImageCodec> m_codec;
    std::unique_ptr<SerialQueue> m_queue;
};

}
