#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/FileProviderDomains.hpp"
#include "Platform/FileProviderExtension.hpp"
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"
#include "TarnwickFileProvider/FilesFinderProviderExecutor.hpp"

// Lists the collection's records in pages and reports what changed since an anchor. Nothing is kept between
// calls: the order, the position and the catalog's generation and revision travel in the page and anchor data,
// so any catalog change expires older pages, and a new generation expires anchors too.
namespace tarnwick {

struct FilesFinderPageToken {
    std::string generation;
    std::uint64_t revision { 0 };
    std::string container;
    std::int64_t offset { 0 };
    bool byName { true };
    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("generation", self.generation);
        field("revision", self.revision);
        field("container", self.container);
        field("offset", self.offset);
        field("byName", self.byName);
    }
};

struct FilesFinderSyncToken {
    std::string generation;
    std::uint64_t revision { 0 };
    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("generation", self.generation);
        field("revision", self.revision);
    }
};

class FilesFinderEnumerator final : public platform::FileProviderEnumerator {
public:
    static constexpr std::size_t tokenByteLimit = 500;

    FilesFinderEnumerator(std::shared_ptr<FilesReferenceCatalog> store, std::string container,
                          std::shared_ptr<FilesFinderProviderExecutor> executor, std::size_t pageSize = 100)
        : store(std::move(store)), container(std::move(container)), executor(std::move(executor)), pageSize(pageSize) {}
    ~FilesFinderEnumerator() override;

    void invalidate() override { executor->invalidate(); }
    std::shared_ptr<platform::FileProviderProgress> enumerateItems(
        Bytes page, std::function<void(Result<platform::FileProviderPage>)> done) override;
    std::shared_ptr<platform::FileProviderProgress> enumerateChanges(
        Bytes anchor, std::function<void(Result<platform::FileProviderChanges>)> done) override;
    std::shared_ptr<platform::FileProviderProgress> currentSyncAnchor(std::function<void(std::optional<Bytes>)> done) override;

    // The bodies, run on the executor's queue.
    Result<platform::FileProviderPage> listPage(const Bytes& page) const;
    Result<platform::FileProviderChanges> listChanges(const Bytes& anchor) const;
    Result<Bytes> currentAnchor() const;

    std::vector<FilesFinderRecord> visibleRecords(const FilesReferenceSnapshot& snapshot) const;
    static bool precedes(const FilesFinderRecord& a, const FilesFinderRecord& b, bool byName);

    const std::shared_ptr<FilesReferenceCatalog> store;
    const std::string container;
    const std::shared_ptr<FilesFinderProviderExecutor> executor;
    const std::size_t pageSize;

private:
    bool showsEveryRecord() const;
};

}
