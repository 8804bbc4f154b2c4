#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"
#include "Platform/Bookmarks.hpp"

// A dropped alias file turned into its bookmark: only a small regular file, its data and its two attributes
// read under bounds, checked unchanged, rebuilt in a private staged copy that the bookmark is read from, and
// the copy removed before returning.
namespace tarnwick {

inline constexpr const char* finderResourceForkAttribute = "user.com.apple.ResourceFork";
inline constexpr const char* finderInfoAttribute = "user.com.apple.FinderInfo";
inline constexpr const char* finderStagedUploadPrefix = "Tarnwick-alias-upload-";

struct FilesAliasUploadStaging {
    static constexpr std::size_t aliasByteLimit = 1048576;
    static constexpr std::size_t finderInfoByteLimit = 32;

    static constexpr const char* notLocalMessage = "The alias upload is not a local file.";
    static constexpr const char* notReadableMessage = "The alias upload could not be read as a regular file.";
    static constexpr const char* notSmallRegularMessage = "The alias upload is not a small regular file.";
    static constexpr const char* oversizedAttributeMessage = "The alias upload has invalid or oversized resource data.";
    static constexpr const char* attributeChangedMessage = "The alias upload’s resource data changed while reading.";
    static constexpr const char* changedWhileReadingMessage = "The alias upload changed while reading.";
    static constexpr const char* grewMessage = "The alias upload grew while reading.";
    static constexpr const char* changedWhileCheckedMessage = "The alias upload changed while it was being checked.";
    static constexpr const char* notStagedForValidationMessage = "The alias upload could not be staged for validation.";
    static constexpr const char* notStagedMessage = "The alias upload could not be staged.";
    static constexpr const char* attributeNotStagedMessage = "The alias upload’s resource data could not be staged.";
    static constexpr const char* bookmarkSizeMessage = "The alias bookmark exceeds the size limit.";

    // Between the checks and the reads, for tests that change the file meanwhile.
    std::function<void()> afterFirstCheck;

    Result<Bytes> stage(const std::filesystem::path& upload,
                        const std::function<Result<std::filesystem::path>()>& temporaryDirectory,
                        platform::Bookmarks& bookmarks) const;
};

}
