#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"
#include "Platform/Bookmarks.hpp"
#include "Platform/FileProviderDomains.hpp"
#include "Platform/FileProviderExtension.hpp"
#include "Tarnwick/Files/FilesFinderImportInbox.hpp"
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"
#include "TarnwickFileProvider/FilesAliasUploadStaging.hpp"
#include "TarnwickFileProvider/FilesFinderProviderExecutor.hpp"

// The extension that serves the Files collection as a file manager location: one alias file per pinned
// reference, directly in the root. It reads the shared catalog afresh for every call, and its only way to add
// a reference is an alias drop, which it hands to the running application through the import inbox.
namespace tarnwick {

class FilesFinderProvider final : public platform::FileProviderExtension,
                                  public std::enable_shared_from_this<FilesFinderProvider> {
public:
    static constexpr const char* unavailableMessage = "The file manager collection is unavailable.";
    static constexpr const char* locateOriginalMessage =
        "Locate this original in Tarnwick’s Files activity, then refresh the collection.";
    static constexpr const char* makeAliasMessage =
        "To pin the original, drop a link to it, or add it in Tarnwick’s Files activity.";
    static constexpr const char* differentOriginalMessage = "This file manager request already refers to a different original.";
    static constexpr const char* openTarnwickMessage = "Open Tarnwick, then retry the alias drop to pin its original.";
    static constexpr const char* referenceChangedMessage = "The file manager reference changed while saving.";
    static constexpr const char* couldNotSaveMessage = "Tarnwick couldn’t save this reference.";
    static constexpr const char* keepRunningMessage = "Keep Tarnwick running, then retry the alias drop to save this pin.";
    static constexpr const char* manageInTarnwickMessage = "Manage this reference in Tarnwick’s Files activity.";
    static constexpr const char* fetchedFilePrefix = "Tarnwick-reference-";
    static constexpr double replyDeadline = 30;
    static constexpr double replyPollInterval = 0.05;

    struct Environment {
        // The shared catalog; its error is kept and reported by every call.
        std::function<Result<std::shared_ptr<FilesReferenceCatalog>>()> openCatalog;
        // The domain's manager; none: no temporary folder.
        std::shared_ptr<platform::FileProviderManager> manager;
        std::shared_ptr<platform::Bookmarks> bookmarks;
        // Tells the application a request waits.
        std::function<void()> notifyHost;
        // The drop's wait for the reply: the time, and a pause that blocks the import queue's thread.
        std::function<Date()> now;
        std::function<void(double)> pause;
        // Between the first check and the reads of an uploaded alias (tests).
        std::function<void()> afterUploadCheck;

        // The app group's catalog, the installed domain manager, the desktop's bookmarks, the default centre and
        // the system clock.
        static Environment standard(const platform::FileProviderDomain& domain);
    };

    static std::shared_ptr<FilesFinderProvider> make(Environment environment);
    explicit FilesFinderProvider(Environment environment);
    ~FilesFinderProvider() override;

    void invalidate() override;
    Result<std::shared_ptr<platform::FileProviderEnumerator>> enumerator(const std::string& container) override;
    std::shared_ptr<platform::FileProviderProgress> item(const std::string& identifier,
                                                         std::function<void(Result<platform::FileProviderItem>)> done) override;
    std::shared_ptr<platform::FileProviderProgress> fetchContents(
        const std::string& identifier, std::optional<platform::FileProviderItemVersion> version,
        std::function<void(Result<platform::FileProviderFetched>)> done) override;
    std::shared_ptr<platform::FileProviderProgress> createItem(
        platform::FileProviderItemTemplate itemTemplate, std::uint32_t fields, std::optional<std::filesystem::path> contents,
        std::uint32_t options, std::function<void(Result<platform::FileProviderCreated>)> done) override;
    std::shared_ptr<platform::FileProviderProgress> modifyItem(
        platform::FileProviderItemTemplate itemTemplate, platform::FileProviderItemVersion baseVersion,
        std::uint32_t changedFields, std::optional<std::filesystem::path> contents,
        std::function<void(Result<platform::FileProviderModified>)> done) override;
    std::shared_ptr<platform::FileProviderProgress> deleteItem(const std::string& identifier,
                                                               std::function<void(Status)> done) override;

    // The bodies, on the executors' queues.
    static Result<platform::FileProviderItem> lookupItem(const std::string& identifier, const FilesReferenceSnapshot& snapshot);
    Result<platform::FileProviderFetched> materializeReference(const std::string& identifier,
                                                               const std::optional<platform::FileProviderItemVersion>& version,
                                                               platform::FileProviderProgress& progress);
    Result<std::optional<platform::FileProviderItem>> createPinnedReference(const platform::FileProviderItemTemplate& itemTemplate,
                                                                            std::uint32_t fields,
                                                                            const std::optional<std::filesystem::path>& contents,
                                                                            std::uint32_t options,
                                                                            platform::FileProviderProgress& progress);
    Result<platform::FileProviderItem> resolveModification(const platform::FileProviderItemTemplate& itemTemplate,
                                                           std::uint32_t changedFields,
                                                           const std::optional<std::filesystem::path>& contents);
    Status rejectDeletion(const std::string& identifier);

    Result<std::filesystem::path> temporaryDirectory() const;
    Result<std::shared_ptr<FilesFinderImportInbox>> importInbox() const;

    const std::shared_ptr<FilesFinderProviderExecutor> executor { FilesFinderProviderExecutor::make() };
    const std::shared_ptr<FilesFinderProviderExecutor> importExecutor { FilesFinderProviderExecutor::make() };

private:
    Result<FilesReferenceSnapshot> snapshot() const;

    Environment m_env;
    Result<std::shared_ptr<FilesReferenceCatalog>> m_storeResult;
};

}
