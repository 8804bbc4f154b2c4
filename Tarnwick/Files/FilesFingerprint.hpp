#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"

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

// A digest over names, types, permission bits, user extended attributes, file capabilities, POSIX ACLs,
// optionally modification times, link targets and file contents of a whole tree. Folder entries are ordered by
// the raw bytes of their names, so names that differ only in Unicode normalisation stay two entries. `keeps`
// leaves out what a destination does not keep, so that a source compares with its copy there. Items are reached
// from their folders' descriptors, so depth is not bounded by PATH_MAX.
Result<std::string> fingerprintItem(const std::filesystem::path& url, const FilesCancellation& cancellation,
                                    bool includeTimes, const FilesVolumeCapabilities& keeps = {});
// One kind of digest: with or without modification times, leaving out what `keeps` does not hold.
struct FilesFingerprintKind {
    bool includeTimes { true };
    FilesVolumeCapabilities keeps;
};
// Digests of several kinds from one walk of the tree, in the order of `kinds`, each equal to fingerprintItem's.
Result<std::vector<std::string>> fingerprintItemAs(const std::filesystem::path& url,
                                                   const FilesCancellation& cancellation,
                                                   const std::vector<FilesFingerprintKind>& kinds);
Status walkItemTree(const std::filesystem::path& url, const std::string& relativePath,
                    const FilesCancellation& cancellation, FilesHasher& hasher, bool includeTimes,
                    const std::filesystem::path& root, const FilesVolumeCapabilities& keeps = {});
// Appends the item's user extended attributes, file capability and ACLs (in their fixed text form) to `buffer`.
Status hashItemMetadata(const std::filesystem::path& path, const std::filesystem::path& itemURL, Bytes& buffer);
// The text's bytes and a zero byte.
void hashString(std::string_view text, FilesHasher& hasher);

// Values larger than this are refused rather than verified.
constexpr std::size_t filesMaximumAttributeSize = 0x1000000;

}
