#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick {

class FilesCancellation;

// One running SHA-256.
class FilesHasher {
public:
    FilesHasher();
    ~FilesHasher();
    FilesHasher(const FilesHasher&) = delete;
    FilesHasher& operator=(const FilesHasher&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    std::array<std::uint8_t, 32> finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// 64 lower-case hexadecimal digits.
std::string sha256HexString(const std::array<std::uint8_t, 32>& digest);

// A digest over names, types, permission bits, user extended attributes, POSIX ACLs, optionally modification
// times, link targets and file contents of a whole tree. Folder entries are ordered by the raw bytes of
// their names, so names that differ only in Unicode normalisation stay two entries.
Result<std::string> fingerprintItem(const std::filesystem::path& url, const FilesCancellation& cancellation,
                                    bool includeTimes);
Status walkItemTree(const std::filesystem::path& url, const std::string& relativePath,
                    const FilesCancellation& cancellation, FilesHasher& hasher, bool includeTimes,
                    const std::filesystem::path& root);
// Appends the item's user extended attributes and ACLs (in their fixed text form) to `buffer`.
Status hashItemMetadata(const std::filesystem::path& path, const std::filesystem::path& itemURL, Bytes& buffer);
// The text's bytes and a zero byte.
void hashString(std::string_view text, FilesHasher& hasher);

// Values larger than this are refused rather than verified.
constexpr std::size_t filesMaximumAttributeSize = 0x1000000;

}
