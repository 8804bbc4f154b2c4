/*
 * Reads contacts from a folder on disk: each non-hidden subfolder of the root is a book, and each
 * ".vcf" file in it may hold several cards. Nothing is cached, so both queries go through readAll,
 * which walks the tree again and parses it on the calling thread. Paths are resolved through
 * symlinks and must stay under the root, for reading and for watching alike. Change watching runs
 * separately: observeChanges supplies the start and stop steps, and m_folders reports back through
 * notifyObservers.
 */
#include "Platform/LinuxContacts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VCard.hpp"

namespace tarnwick::platform {

namespace fs = std::filesystem;

namespace {

// Compares whole path components after resolving symlinks, so with root /a/book the path
// /a/book-old/x is outside: "book" and "book-old" differ. A path that can't be resolved counts as
// outside. The root must already be canonical, or the components may not line up.
bool isInside(const fs::path& path, const fs::path& canonicalRoot) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec) return false;
    const auto [rootEnd, pathAt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), real.begin(), real.end());
    return rootEnd == canonicalRoot.end();
}

// The file's bytes, or none when it is no regular file or larger than the bound.
std::optional<std::string> readBounded(const fs::path& file, std::uintmax_t bound) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here before the type check
    // is reached.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> out;
    // Checked on the open descriptor, so type and size belong to the very file that is read, even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::uintmax_t(info.st_size) <= bound) {
        std::string bytes;
        char buffer[65536];
        bool tooLarge = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(buffer, std::size_t(n));
            if (bytes.size() > bound) {
                tooLarge = true;  // it grew while being read
                break;
            }
        }
        if (!tooLarge) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

// Hidden names are left out. A folder that can't be opened gives an empty list, and an error
// midway ends the walk with the entries found so far.
std::vector<fs::path> sortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (!name.empty() && name[0] != '.') entries.push_back(it->path());
    }
    // Directory order is unspecified; sorting keeps results in the same order from one read to the
    // next.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}

fs::path LinuxContacts::folderFromDefaults() {
    const auto folder = UserDefaults::standard().object(folderKey);
    if (folder && folder->string() && !folder->string()->empty()) {
        fs::path path = *folder->string();
        // Only a leading "~/" is expanded: "~/cards" becomes "cards" under the home folder, while
        // a bare "~" is kept as written.
        if (path.string().starts_with("~/")) path = Paths::home() / path.string().substr(2);
        return path;
    }
    return Paths::home() / defaultFolderName;
}

LinuxContacts::LinuxContacts(fs::path root, std::shared_ptr<FolderWatch> watcher)
    : m_root(std::move(root)), m_loop(&RunLoop::main()), m_folders(std::move(watcher), changeCoalescing, [this] { notifyObservers(); }) {}

LinuxContacts::~LinuxContacts() { stopWatching(); }

ContactsAuthorizationStatus LinuxContacts::authorizationStatus() const {
    struct stat info {};
    // Listing the folder needs read permission, reaching its entries needs search permission. A
    // missing folder and an unreadable one give the same status.
    const bool readable = ::stat(m_root.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                          ::access(m_root.c_str(), R_OK | X_OK) == 0;
    return readable ? ContactsAuthorizationStatus::authorized : ContactsAuthorizationStatus::notDetermined;
}

void LinuxContacts::requestAccess(std::function<void(bool granted, std::optional<Error> error)> completion) {
    // Nobody is asked: the folder is the answer.
    const bool granted = authorizationStatus() == ContactsAuthorizationStatus::authorized;
    // The answer is fixed before posting and the task doesn't capture this, so it can still run
    // after the store is gone.
    m_loop->post([completion = std::move(completion), granted] {
        if (completion) completion(granted, std::nullopt);
    });
}

std::vector<ContactRecord> LinuxContacts::readAll() const {
    std::vector<ContactRecord> records;
    std::error_code ec;
    const fs::path root = fs::canonical(m_root, ec);
    if (ec) return records;
    for (const fs::path& book : sortedEntries(root)) {
        std::error_code typeError;
        if (!fs::is_directory(book, typeError) || !isInside(book, root)) continue;
        for (const fs::path& file : sortedEntries(book)) {
            if (file.extension() != ".vcf" || !isInside(file, root)) continue;
            const auto bytes = readBounded(file, maximumFileSize);
            if (!bytes) continue;
            const auto cards = vcard::parse(*bytes);
            for (std::size_t i = 0; i < cards.size(); ++i) {
                const vcard::Card& card = cards[i];
                ContactRecord record;
                // The second card of "team.vcf" in "work" becomes "work/team.vcf#1". The number is
                // the card's position, so removing an earlier card from the file shifts the
                // identifiers after it.
                record.identifier = book.filename().string() + "/" + file.filename().string() + "#" + std::to_string(i);
                record.fullName = card.formattedName;
                record.nickname = card.nickname;
                record.organizationName = card.organization;
                record.phoneNumbers = card.phoneNumbers;
                record.emailAddresses = card.emailAddresses;
                record.thumbnailImageData = card.photo;
                records.push_back(std::move(record));
            }
        }
    }
    return records;
}

Result<std::vector<ContactRecord>> LinuxContacts::unifiedContacts(const ContactPredicate& predicate,
                                                                  const std::vector<ContactKey>& keys) const {
    std::vector<ContactRecord> out;
    // Matching comes before keepingKeys, so the predicate sees the full record, including fields
    // the caller did not request.
    for (auto& record : readAll())
        if (contactMatches(record, predicate)) out.push_back(keepingKeys(std::move(record), keys));
    return out;
}

Status LinuxContacts::enumerateContacts(const std::vector<ContactKey>& keys,
                                        const std::function<void(const ContactRecord&)>& each) const {
    for (auto& record : readAll()) each(keepingKeys(std::move(record), keys));
    return {};
}

Cancellable LinuxContacts::observeChanges(std::function<void()> handler) {
    return m_observers.add(std::move(handler), [this] { watchBooks(); }, [this] { stopWatching(); });
}

void LinuxContacts::stopWatching() { m_folders.stop(); }

// Collects the root and its books afresh from disk, and passes itself as the callback so that the
// set can follow books being added or removed. The root stays in the set even when it can't be
// resolved.
void LinuxContacts::watchBooks() {
    if (!m_folders.canWatch()) return;
    std::set<fs::path> wanted { m_root };
    std::error_code ec;
    const fs::path root = fs::canonical(m_root, ec);
    if (!ec)
        for (const fs::path& entry : sortedEntries(m_root)) {
            std::error_code typeError;
            if (fs::is_directory(entry, typeError) && isInside(entry, root)) wanted.insert(entry);
        }
    m_folders.watch(wanted, m_root, [this] { watchBooks(); });
}

void LinuxContacts::notifyObservers() { m_observers.notify(); }

}
