#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/Contacts.hpp"
#include "Platform/FolderWatch.hpp"
#include "Platform/WatchedFolders.hpp"

namespace tarnwick::platform {

// The user's address books as vCard folders, the layout CardDAV sync tools keep: each subfolder of the root
// is a book, each ".vcf" file in it one or more cards. Files are outside input: one over 1 MiB is skipped, a
// card that does not parse is skipped and the rest load, and a link out of the root is not followed.
// Access is granted when the root folder exists and is readable; without it, not determined, and nobody is
// ever asked. Reads rescan the folders and may run on any thread.
class LinuxContacts final : public Contacts {
public:
    static constexpr const char* folderKey = "tarnwick.contacts.folder.v1";
    static constexpr const char* defaultFolderName = ".contacts";
    static constexpr std::uintmax_t maximumFileSize = 1u << 20;
    static constexpr double changeCoalescing = 0.5;

    // From the settings: the folder that "tarnwick.contacts.folder.v1" names, else "~/.contacts".
    static std::filesystem::path folderFromDefaults();

    LinuxContacts(std::filesystem::path root, std::shared_ptr<FolderWatch> watcher);
    ~LinuxContacts() override;

    ContactsAuthorizationStatus authorizationStatus() const override;
    void requestAccess(std::function<void(bool granted, std::optional<Error> error)> completion) override;
    Result<std::vector<ContactRecord>> unifiedContacts(const ContactPredicate& predicate,
                                                       const std::vector<ContactKey>& keys) const override;
    Status enumerateContacts(const std::vector<ContactKey>& keys,
                             const std::function<void(const ContactRecord&)>& each) const override;
    Cancellable observeChanges(std::function<void()> handler) override;

    bool isWatching() const { return m_folders.isWatching(); }
    // A change was seen and its coalesced notice is still to come (for tests).
    bool isNoticePending() const { return m_folders.isNoticePending(); }

private:
    std::vector<ContactRecord> readAll() const;
    void watchBooks();
    void stopWatching();
    void notifyObservers();

    std::filesystem::path m_root;
    RunLoop* m_loop;
    FolderObservers m_observers;
    WatchedFolders m_folders;
};

}
