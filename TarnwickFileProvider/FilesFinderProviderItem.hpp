#pragma once
#include <string>

#include "Foundation/Error.hpp"
#include "Platform/FileProviderExtension.hpp"
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"

// The items the extension hands its host, and the errors it reports: every failure passes through
// `finderProviderError` before it reaches the host.
namespace tarnwick {

struct FilesFinderProviderItem {
    // One pinned reference: an alias file directly in the root, readable only.
    static platform::FileProviderItem ofRecord(const FilesFinderRecord& record, const std::string& generation);
    static platform::FileProviderItem rootOf(const FilesReferenceSnapshot& snapshot);
    static bool matchesVersion(const platform::FileProviderItem& item, const platform::FileProviderItemVersion& version) {
        return item.version == version;
    }
};

// The identifier of a missing item travels as the error's underlying error in this domain.
inline constexpr const char* finderNonexistentItemKey = "NSFileProviderErrorNonExistentItemIdentifierKey";

Error noSuchItemError(const std::string& identifier);
Error cannotSynchronizeError(const std::string& message);
Error permissionDeniedError(const std::string& message);
Error versionNoLongerAvailableError();
Error expiredPageError();
Error rejectedDeletionError(const platform::FileProviderItem& item);
// The identifier a `noSuchItemError` carries; empty for any other error.
std::string nonexistentItemIdentifier(const Error& error);
// Errors of the Cocoa and file provider domains unchanged, any other one as a cannot-synchronize error that
// keeps it as its underlying error.
Error finderProviderError(const Error& error);

}
