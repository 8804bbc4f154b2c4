#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/FileProviderExtension.hpp"

namespace tarnwick::platform::sim {

// Calls an extension's entry points as the system would, and waits for each completion (a real-time bound,
// never a sleep). `completions` counts every completion the extension delivered, so a test sees a second one.
class FileProviderHost {
public:
    explicit FileProviderHost(std::shared_ptr<FileProviderExtension> extension) : extension(std::move(extension)) {}


    Result<FileProviderItem> lookup(const std::string& identifier);
    Result<FileProviderFetched> fetch(const std::string& identifier, std::optional<FileProviderItemVersion> version = {});
    Result<FileProviderCreated> create(FileProviderItemTemplate itemTemplate, std::uint32_t fields,
                                       std::optional<std::filesystem::path> contents, std::uint32_t options = 0);
    Result<FileProviderModified> modify(FileProviderItemTemplate itemTemplate, FileProviderItemVersion baseVersion,
                                        std::uint32_t changedFields, std::optional<std::filesystem::path> contents = {});
    Status remove(const std::string& identifier);
    Result<FileProviderPage> enumerate(FileProviderEnumerator& enumerator, Bytes page);
    Result<FileProviderChanges> changes(FileProviderEnumerator& enumerator, Bytes anchor);
    std::optional<Bytes> currentAnchor(FileProviderEnumerator& enumerator);
    // Every item of a container, page by page from the name-sorted start.
    Result<std::vector<FileProviderItem>> listAll(const std::string& container);

    // Starts a creation without waiting; `wait` gives its answer.
    struct PendingCreation {
        std::shared_ptr<FileProviderProgress> progress;
        std::function<std::optional<Result<FileProviderCreated>>(double)> wait;
    };
    PendingCreation startCreate(FileProviderItemTemplate itemTemplate, std::uint32_t fields,
                                std::optional<std::filesystem::path> contents, std::uint32_t options = 0);
    struct PendingFetch {
        std::shared_ptr<FileProviderProgress> progress;
        std::function<std::optional<Result<FileProviderFetched>>(double)> wait;
    };
    PendingFetch startFetch(const std::string& identifier);

    void invalidate() { extension->invalidate(); }
    int completions() const;

    const std::shared_ptr<FileProviderExtension> extension;
    double timeoutSeconds { 60 };

private:
    struct Counter {
        mutable std::mutex lock;
        std::condition_variable changed;
        int count { 0 };
    };
    std::shared_ptr<Counter> m_counter { std::make_shared<Counter>() };
    template <class Value>
    std::pair<std::function<void(Value)>, std::function<std::optional<Value>(double)>> channel();
};

}
