/*
 * Turns catalog records and snapshots into the items the host sees, and failures into errors of
 * the Cocoa and file provider domains. An item's version has two halves, one that follows the
 * alias bookmark and one that follows generation and revision, so comparing whole versions notices
 * a change in either. A missing item's identifier is carried in an underlying error, written by
 * noSuchItemError and read back by nonexistentItemIdentifier.
 */
#include "TarnwickFileProvider/FilesFinderProviderItem.hpp"

#include <memory>

#include "Foundation/Crypto.hpp"
#include "Foundation/TypeIdentifier.hpp"

namespace tarnwick {

namespace {

// Generation gen-1 at revision 3 gives the bytes of "gen-1:3"; the generation keeps equal
// revisions of two catalogs apart.
Bytes finderMetadataVersion(const std::string& generation, std::uint64_t revision) {
    const std::string text = generation + ":" + std::to_string(revision);
    return Bytes(text.begin(), text.end());
}

}

platform::FileProviderItem FilesFinderProviderItem::ofRecord(const FilesFinderRecord& record, const std::string& generation) {
    return { .identifier = record.id,
             .parentIdentifier = platform::fileProviderRootContainer,
             .filename = record.displayName,
             .contentType = TypeIdentifier::aliasFile().identifier(),
             .capabilities = platform::fileProviderCapability::reading,
             .version = { crypto::sha256(crypto::ByteView(record.aliasBookmarkData)), finderMetadataVersion(generation, record.revision) } };
}

// The root is its own parent. Its content half is constant and the snapshot's revision goes into
// the metadata half, so a new catalog revision shows as changed metadata alone.
platform::FileProviderItem FilesFinderProviderItem::rootOf(const FilesReferenceSnapshot& snapshot) {
    return { .identifier = platform::fileProviderRootContainer,
             .parentIdentifier = platform::fileProviderRootContainer,
             .filename = "tarnwick",
             .contentType = TypeIdentifier::folder().identifier(),
             .capabilities = platform::fileProviderCapability::reading | platform::fileProviderCapability::addingSubItems,
             .version = { Bytes { 'r', 'o', 'o', 't' }, finderMetadataVersion(snapshot.generation, snapshot.revision) } };
}

Error noSuchItemError(const std::string& identifier) {
    return Error(platform::fileProviderErrorDomain, platform::fileProviderError::noSuchItem, "The item doesn’t exist.",
                 std::make_shared<const Error>(finderNonexistentItemKey, 0, identifier));
}

std::string nonexistentItemIdentifier(const Error& error) {
    // The underlying pointer is tested before its domain is read, so an error with the same code
    // but no identifier attached gives an empty string.
    if (error.domain != platform::fileProviderErrorDomain || error.code != platform::fileProviderError::noSuchItem ||
        !error.underlying || error.underlying->domain != finderNonexistentItemKey)
        return {};
    return error.underlying->message;
}

Error cannotSynchronizeError(const std::string& message) {
    return Error(platform::fileProviderErrorDomain, platform::fileProviderError::cannotSynchronize, message);
}

Error permissionDeniedError(const std::string& message) {
    return Error(kCocoaErrorDomain, platform::cocoaFileWriteNoPermission, message);
}

Error versionNoLongerAvailableError() {
    return Error(platform::fileProviderErrorDomain, platform::fileProviderError::versionNoLongerAvailable,
                 "The requested version is no longer available.");
}

Error expiredPageError() {
    return Error(platform::fileProviderErrorDomain, platform::fileProviderError::pageExpired, "The page has expired.");
}

Error rejectedDeletionError(const platform::FileProviderItem& item) {
    return Error(platform::fileProviderErrorDomain, platform::fileProviderError::deletionRejected,
                 "The deletion of “" + item.filename + "” was rejected.");
}

Error finderProviderError(const Error& error) {
    // A mapped error is already in the provider's domain, so passing it through again adds no
    // second layer.
    if (error.domain == kCocoaErrorDomain || error.domain == platform::fileProviderErrorDomain) return error;
    return Error(platform::fileProviderErrorDomain, platform::fileProviderError::cannotSynchronize,
                 error.localizedDescription(), std::make_shared<const Error>(error));
}

}
