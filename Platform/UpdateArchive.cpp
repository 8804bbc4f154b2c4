/*
 * Unpacks an update by streaming each entry from a libarchive reader to a libarchive disk writer.
 * An entry's type and path are checked before anything of it is written, and its path and
 * permissions are then replaced. The first failure ends the loop and becomes the result; entries
 * already written stay in the folder.
 */
#include "Platform/UpdateArchive.hpp"

#include <archive.h>
#include <archive_entry.h>

namespace tarnwick::platform {

namespace {

Error failure(std::string message) { return Error("tarnwick.updates", 5, std::move(message)); }

}

Status unpackUpdateArchive(const std::filesystem::path& archive, const std::filesystem::path& into) {
    struct archive* in = archive_read_new();
    archive_read_support_filter_xz(in);
    archive_read_support_format_tar(in);
    struct archive* out = archive_write_disk_new();
    // Each entry is placed under `into` by us (so its path is absolute), into a folder made just now that
    // holds no links: only ".." needs refusing, which the check below does before libarchive does again.
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                            | ARCHIVE_EXTRACT_NO_OVERWRITE);
    Status result;
    if (archive_read_open_filename(in, archive.c_str(), 64 * 1024) != ARCHIVE_OK) {
        result = failure("The update could not be unpacked.");
    } else {
        archive_entry* entry = nullptr;
        int r;
        while ((r = archive_read_next_header(in, &entry)) == ARCHIVE_OK) {
            // Links and devices are refused here, as is an entry without a name.
            const auto type = archive_entry_filetype(entry);
            const char* name = archive_entry_pathname(entry);
            if ((type != AE_IFREG && type != AE_IFDIR) || !name) {
                result = failure("The update holds something other than files and folders.");
                break;
            }
            // Normalising moves any ".." that climbs out to the front, so checking the first part
            // is enough: "a/../../b" becomes "../b", while "a/../b" is just "b".
            const std::filesystem::path relative = std::filesystem::path(name).lexically_normal();
            if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") {
                result = failure("The update could not be unpacked.");
                break;
            }
            const std::string target = (into / relative).string();
            archive_entry_set_pathname(entry, target.c_str());
            // Files the user alone may change; nothing runs as another user.
            archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | 0600);
            if (archive_write_header(out, entry) != ARCHIVE_OK) {
                result = failure("The update could not be unpacked.");
                break;
            }
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int data;
            while ((data = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK)
                if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) {
                    // Makes a failed write show in the check below, which accepts only the end of
                    // the entry's data.
                    data = ARCHIVE_FATAL;
                    break;
                }
            if (data != ARCHIVE_EOF || archive_write_finish_entry(out) != ARCHIVE_OK) {
                result = failure("The update could not be unpacked.");
                break;
            }
        }
        // A loop that ended by itself must have reached the end of the archive; a damaged header
        // stops it too. An earlier failure is kept.
        if (result && r != ARCHIVE_EOF) result = failure("The update could not be unpacked.");
    }
    // Reached on every path, so both handles are freed after a failure as well.
    archive_read_free(in);
    archive_write_free(out);
    return result;
}

}
