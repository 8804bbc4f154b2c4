#include "Tarnwick/Files/FilesFingerprint.hpp"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <openssl/evp.h>

#include "Tarnwick/Files/FilesFailure.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using namespace filesdetail;

struct FilesHasher::State {
    EVP_MD_CTX* ctx { EVP_MD_CTX_new() };
    ~State() { EVP_MD_CTX_free(ctx); }
};

FilesHasher::FilesHasher() : m_state(std::make_unique<State>()) { EVP_DigestInit_ex(m_state->ctx, EVP_sha256(), nullptr); }
FilesHasher::~FilesHasher() = default;

void FilesHasher::update(const void* data, std::size_t size) {
    if (size) EVP_DigestUpdate(m_state->ctx, data, size);
}

std::array<std::uint8_t, 32> FilesHasher::finish() {
    std::array<std::uint8_t, 32> digest {};
    unsigned length = 0;
    EVP_DigestFinal_ex(m_state->ctx, digest.data(), &length);
    return digest;
}

std::string sha256HexString(const std::array<std::uint8_t, 32>& digest) {
    return hexString(Bytes(digest.begin(), digest.end()));
}

void hashString(std::string_view text, FilesHasher& hasher) {
    hasher.update(text);
    const char zero = 0;
    hasher.update(&zero, 1);
}

namespace {

struct Acl {
    acl_t acl { nullptr };
    explicit Acl(acl_t a) : acl(a) {}
    ~Acl() { if (acl) acl_free(acl); }
};

// One fixed text form: numeric ids, one entry a line, effective rights not shown.
void appendAcl(const fs::path& path, acl_type_t type, std::string_view label, Bytes& buffer) {
    errno = 0;
    Acl acl(acl_get_file(path.c_str(), type));
    if (!acl.acl) {
        if (errno == ENOENT || errno == ENOTSUP || errno == ENODATA || errno == 0) return;
        fail(Error::posix(errno));
    }
    if (type == ACL_TYPE_ACCESS ? acl_equiv_mode(acl.acl, nullptr) == 0 : acl_entries(acl.acl) <= 0) return;
    char* text = acl_to_any_text(acl.acl, nullptr, '\n', TEXT_NUMERIC_IDS);
    if (!text) fail(Error::posix(errno));
    buffer.insert(buffer.end(), label.begin(), label.end());
    buffer.insert(buffer.end(), text, text + std::strlen(text));
    acl_free(text);
}

void metadataOf(const fs::path& path, const fs::path& itemURL, bool isLink, bool isFolder, Bytes& buffer) {
    const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size < 0 && errno != ENOTSUP) fail(Error::posix(errno));
    std::vector<std::string> names;
    if (size > 0) {
        std::vector<char> list(std::size_t(size), 0);
        if (::llistxattr(path.c_str(), list.data(), list.size()) != size) fail(FilesBackendError::changed(itemURL));
        for (std::size_t i = 0; i < list.size();) {
            const std::string name(list.data() + i, strnlen(list.data() + i, list.size() - i));
            i += name.size() + 1;
            // Only what a copy carries takes part: security labels and the like differ by system.
            if (!name.empty() && name.starts_with("user.")) names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const ssize_t valueSize = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (valueSize < 0) fail(FilesBackendError::changed(itemURL));
        if (std::size_t(valueSize) > filesMaximumAttributeSize)
            fail(FilesBackendError::message(lastPathComponent(itemURL) +
                                            " has metadata too large to verify safely; its original was retained."));
        std::vector<std::uint8_t> value(static_cast<std::size_t>(valueSize));
        if (valueSize > 0 && ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size()) != valueSize)
            fail(FilesBackendError::changed(itemURL));
        buffer.insert(buffer.end(), name.begin(), name.end());
        buffer.push_back(0);
        const std::string decimal = std::to_string(valueSize);
        buffer.insert(buffer.end(), decimal.begin(), decimal.end());
        buffer.push_back(0);
        buffer.insert(buffer.end(), value.begin(), value.end());
    }
    // Links carry no ACLs here, and the ACL calls would follow them.
    if (isLink) return;
    appendAcl(path, ACL_TYPE_ACCESS, "access:\n", buffer);
    if (isFolder) appendAcl(path, ACL_TYPE_DEFAULT, "default:\n", buffer);
}

void walk(const fs::path& url, const std::string& relativePath, const FilesCancellation& cancellation,
          FilesHasher& hasher, bool includeTimes, const fs::path& root) {
    if (cancellation.isRequested()) fail(FilesBackendError::cancelled());
    const auto st = must(lstatItem(url));
    hashString(relativePath, hasher);
    hashString(std::to_string(st.mode & S_IFMT), hasher);
    hashString(std::to_string(st.mode & 07777), hasher);
    Bytes metadata;
    metadataOf(url, url, st.isSymbolicLink(), st.isDirectory(), metadata);
    hasher.update(metadata.data(), metadata.size());
    if (includeTimes)
        hashString(std::to_string(st.modifiedSeconds) + ":" + std::to_string(st.modifiedNanoseconds), hasher);

    if (st.isDirectory()) {
        auto listed = folderEntryNames(url);
        if (!listed) fail(Error::posix(listed.error()));
        std::vector<std::string> names = std::move(*listed);
        std::sort(names.begin(), names.end());  // raw bytes
        for (const auto& name : names)
            walk(url / name, relativePath + "/" + name, cancellation, hasher, includeTimes, root);
    } else if (st.isSymbolicLink()) {
        std::vector<char> target(std::size_t(std::max<std::int64_t>(st.size, 255)) + 1);
        const ssize_t n = ::readlink(url.c_str(), target.data(), target.size());
        if (n < 0) fail(Error::posix(errno));
        hashString(std::string_view(target.data(), std::size_t(n)), hasher);
    } else if (st.isRegularFile()) {
        const int fd = ::open(url.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) fail(Error::posix(errno));
        std::vector<char> chunk(1u << 20);
        for (;;) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int err = errno;
                ::close(fd);
                fail(Error::posix(err));
            }
            if (n == 0) break;
            if (cancellation.isRequested()) {
                ::close(fd);
                fail(FilesBackendError::cancelled());
            }
            hasher.update(chunk.data(), std::size_t(n));
        }
        ::close(fd);
    } else {
        fail(FilesBackendError::message("Unsupported special file in " + lastPathComponent(root) + "."));
    }
}

}

Status hashItemMetadata(const fs::path& path, const fs::path& itemURL, Bytes& buffer) {
    return catching([&] {
        const auto st = must(lstatItem(path));
        metadataOf(path, itemURL, st.isSymbolicLink(), st.isDirectory(), buffer);
    });
}

Status walkItemTree(const fs::path& url, const std::string& relativePath, const FilesCancellation& cancellation,
                    FilesHasher& hasher, bool includeTimes, const fs::path& root) {
    return catching([&] { walk(url, relativePath, cancellation, hasher, includeTimes, root); });
}

Result<std::string> fingerprintItem(const fs::path& url, const FilesCancellation& cancellation, bool includeTimes) {
    FilesHasher hasher;
    if (auto s = walkItemTree(url, "", cancellation, hasher, includeTimes, url); !s) return s.error();
    return sha256HexString(hasher.finish());
}

}
