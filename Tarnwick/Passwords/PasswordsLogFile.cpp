/*
 * Each append works out the path and the stamped line on the caller's thread, then hands both to a
 * serial writer that drops an oversized file and adds the line at its end.
 */
#include "Tarnwick/Passwords/PasswordsLogFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>

#include "Foundation/Paths.hpp"

namespace tarnwick {

namespace {

void appendLineToLog(const std::filesystem::path& folder, const std::filesystem::path& file, const std::string& line) {
    if (!Paths::ensurePrivateDirectory(folder)) return;
    struct stat st {};
    // A file of exactly 128,000 bytes is kept and one of 128,001 goes. lstat measures a symbolic
    // link itself, and O_NOFOLLOW below makes the open fail on one.
    if (::lstat(file.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > PasswordsLogFile::maximumBytes)
        ::unlink(file.c_str());
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    while (written < line.size()) {
        // A write may take only part of the line, so the next one starts at the first byte left;
        // an error drops the rest.
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

PasswordsLogFile::PasswordsLogFile(std::string fileName)
    : m_fileName(std::move(fileName)), m_writer(std::make_shared<SerialQueue>("tarnwick.passwords.log")) {}

PasswordsLogFile& PasswordsLogFile::vault() {
    static auto* log = new PasswordsLogFile("passwords-vault.log");
    return *log;
}

PasswordsLogFile& PasswordsLogFile::tile() {
    static auto* log = new PasswordsLogFile("passwords-tile.log");
    return *log;
}

std::filesystem::path PasswordsLogFile::path() const { return Paths::applicationSupport() / "Tarnwick" / m_fileName; }

std::string PasswordsLogFile::timestamp(Date at) {
    // Rounding down keeps times before 1970 right: -0.5 becomes -1, where a plain cast would give
    // 0.
    const auto seconds = static_cast<std::time_t>(std::floor(at.timeIntervalSince1970()));
    std::tm tm {};
    ::gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

void PasswordsLogFile::append(const std::string& message, Date at) {
    // The place is worked out now, on the caller's thread, so a test's temporary home is the one written.
    const auto file = path();
    m_writer->async([file, line = timestamp(at) + " " + message + "\n"] {
        appendLineToLog(file.parent_path(), file, line);
    });
}

}
