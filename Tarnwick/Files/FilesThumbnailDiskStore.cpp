/*
 * Thumbnails live as PNG files named by a hash of their key, and each file's modification time
 * serves as its time of last use. storeImage encodes and passes the bytes to writeData, which
 * replaces the file atomically and then trims; readImage decodes what readData returns, and that
 * read renews the time. There is no index: the folder is the only record and is listed afresh at
 * each trim. The methods do not switch to the queue themselves, so callers must run them there.
 */
#include "Tarnwick/Files/FilesThumbnailDiskStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "Foundation/Crypto.hpp"
#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Platform/Images.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Decides what trim may count and delete: "v1-ab.png" belongs to the store, "v1-ab.jpg" does not.
bool isStoreName(const fs::path& name) {
    const std::string text = name.filename().string();
    return text.starts_with("v1-") && name.extension() == ".png";
}

// The folders the store makes are the user's alone.
bool makePrivateFolders(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    // Climbs to the nearest existing folder, then creates the missing ones on the way back down.
    // Comparing the parent with the folder ends the climb at the root.
    if (folder.has_parent_path() && folder.parent_path() != folder && !makePrivateFolders(folder.parent_path())) return false;
    // EEXIST passes, since another process may have made the folder after the check above. Folders
    // that already exist keep their mode.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}

// With no directory, fileURL gives none, and reading, writing and trimming all do nothing.
std::optional<fs::path> FilesThumbnailDiskStore::defaultDirectory() {
    const fs::path caches = Paths::caches();
    if (caches.empty()) return std::nullopt;
    return caches / "Tarnwick" / "FileThumbnails";
}

FilesThumbnailDiskStore::FilesThumbnailDiskStore(std::optional<fs::path> directory, std::shared_ptr<const platform::ImageCodec> codec)
    : directory(std::move(directory)), m_codec(std::move(codec)),
      m_queue(std::make_unique<SerialQueue>("tarnwick.files.thumbnail-disk")) {}

std::optional<fs::path> FilesThumbnailDiskStore::fileURL(const std::string& key) const {
    if (!directory) return std::nullopt;
    // Keys contain slashes and have no fixed length; the hash makes each a plain name of 71
    // characters (3 + 64 + 4).
    return *directory / ("v1-" + hexString(crypto::sha256(key)) + ".png");
}

std::optional<Bytes> FilesThumbnailDiskStore::readData(const std::string& key) const {
    const auto url = fileURL(key);
    if (!url) return std::nullopt;
    // The checks and the read are made on one descriptor of the item itself, so nothing is swapped between them.
    const int fd = ::open(url->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // A symbolic link fails here through O_NOFOLLOW. O_NONBLOCK keeps the open from hanging on a
    // FIFO, which the regular-file test then turns away.
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on each of the returns below.
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closing { fd };
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (st.st_size < 1 || st.st_size > itemByteLimit) return std::nullopt;
    // The spare byte reveals growth during the read. For a size of 1000 the buffer is 1001: a file
    // that has grown yields 1001, one cut short yields fewer than 1000, and both are refused.
    Bytes data(std::size_t(st.st_size) + 1);
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += std::size_t(n);
    }
    if (got != std::size_t(st.st_size)) return std::nullopt;
    data.resize(got);
    (void)::futimens(fd, nullptr);
    return data;
}

void FilesThumbnailDiskStore::writeData(const Bytes& bytes, const std::string& key) const {
    if (bytes.empty()) return;
    // Oversized data is dropped whole: 2,097,152 bytes are stored, one more is not.
    if (std::int64_t(bytes.size()) > itemByteLimit || std::int64_t(bytes.size()) > byteLimit) return;
    const auto url = fileURL(key);
    if (!url) return;
    if (!makePrivateFolders(*directory)) return;
    if (!files::writeAtomically(*url, bytes, 0600)) return;
    trim();
}

std::optional<platform::Bitmap> FilesThumbnailDiskStore::readImage(const std::string& key) const {
    auto data = readData(key);
    if (!data || !m_codec) return std::nullopt;
    auto image = m_codec->decode(*data);
    if (!image || image->isNull()) return std::nullopt;
    return image;
}

void FilesThumbnailDiskStore::storeImage(const platform::Bitmap& image, const std::string& key) const {
    if (!m_codec || image.isNull()) return;
    auto png = m_codec->encodePng(image);
    if (!png) return;
    writeData(*png, key);
}

void FilesThumbnailDiskStore::trim() const {
    if (!directory) return;
    struct Record {
        fs::path url;
        std::int64_t size;
        std::int64_t seconds;
        std::int64_t nanoseconds;
    };
    std::vector<Record> records;
    std::error_code ec;
    fs::directory_iterator it(*directory, ec);
    if (ec) return;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const fs::path url = it->path();
        if (url.filename().string().starts_with(".") || !isStoreName(url)) continue;
        struct stat st {};
        // lstat looks at the item itself, so a link with a store name is neither counted nor
        // removed.
        if (::lstat(url.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        records.push_back({ url, std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec) });
    }
    // Newest first, with nanoseconds deciding within the same second, so the files to drop are at
    // the end.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.seconds != b.seconds ? a.seconds > b.seconds : a.nanoseconds > b.nanoseconds;
    });
    // Removed files stay in the total, so once it passes the limit every older file goes too,
    // however small. Sixteen files of 2 MiB make exactly 32 MiB and stay; a seventeenth is removed
    // with all after it.
    std::int64_t total = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        total += records[i].size;
        if (std::int64_t(i) >= countLimit || total > byteLimit) fs::remove(records[i].url, ec);
    }
}

}
