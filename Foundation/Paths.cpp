#include "Foundation/Paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace tarnwick {

namespace {
std::filesystem::path fromEnv(const char* name, const std::filesystem::path& fallback) {
    const char* v = std::getenv(name);
    // The XDG rules ignore relative values.
    if (v && *v == '/') return v;
    return fallback;
}
}

std::filesystem::path Paths::home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::filesystem::path Paths::applicationSupport() { return fromEnv("XDG_DATA_HOME", home() / ".local/share"); }
std::filesystem::path Paths::caches() { return fromEnv("XDG_CACHE_HOME", home() / ".cache"); }
std::filesystem::path Paths::configHome() { return fromEnv("XDG_CONFIG_HOME", home() / ".config"); }
std::filesystem::path Paths::logs() { return fromEnv("XDG_STATE_HOME", home() / ".local/state") / "Tarnwick/Logs"; }
std::filesystem::path Paths::appGroup(const std::string& group) {
    return applicationSupport() / "Tarnwick/Groups" / group;
}
std::filesystem::path Paths::userDefaults(const std::string& suite) {
    return configHome() / "tarnwick" / (suite + ".plist");
}

namespace {

// One `XDG_DOWNLOAD_DIR="..."` line's folder: the quoted value with its backslash escapes undone and a
// leading $HOME replaced; anything else (relative, unquoted, another variable) is no folder.
std::optional<std::filesystem::path> userDirsDownloadFolder(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return std::nullopt;
    const std::string name = "XDG_DOWNLOAD_DIR=";
    if (line.compare(at, name.size(), name) != 0) return std::nullopt;
    at += name.size();
    if (at >= line.size() || line[at] != '"') return std::nullopt;
    std::string value;
    bool closed = false;
    for (++at; at < line.size(); ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) value += line[++at];
        else if (line[at] == '"') {
            closed = true;
            break;
        } else value += line[at];
    }
    if (!closed) return std::nullopt;
    if (value.starts_with("$HOME")) {
        const std::string rest = value.substr(5);
        if (!rest.empty() && rest[0] != '/') return std::nullopt;
        return rest.size() > 1 ? Paths::home() / rest.substr(1) : Paths::home();
    }
    if (value.starts_with("/")) return std::filesystem::path(value);
    return std::nullopt;
}

}

std::filesystem::path Paths::downloads() {
    std::ifstream file(configHome() / "user-dirs.dirs");
    std::optional<std::filesystem::path> folder;
    // The last line that names the folder wins, as the shell that sources the file would have it.
    for (std::string line; std::getline(file, line);)
        if (auto found = userDirsDownloadFolder(line)) folder = std::move(found);
    return folder.value_or(home() / "Downloads");
}

std::filesystem::path Paths::runtime() {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r == '/') return std::filesystem::path(r) / "tarnwick";
    // Never a fixed name in a shared folder, which another user could make first.
    return caches() / "Tarnwick/Runtime";
}

std::filesystem::path Paths::temporary() {
    std::error_code ec;
    auto p = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : p;
}

namespace {

// A folder we may keep private things in: a real folder (not a link), ours, that nobody else could have
// written into; then made 0700 and read again, so what was checked is what is there.
Status checkPrivateDirectory(const std::filesystem::path& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return Error::posix(errno, dir.string());
    if (!S_ISDIR(st.st_mode)) return Error::posix(ENOTDIR, dir.string());
    if (st.st_uid != getuid()) return Error::posix(EPERM, dir.string());
    // Group or others could have left links or sockets in it already.
    if (st.st_mode & 022) return Error::posix(EPERM, dir.string());
    if ((st.st_mode & 0777) != 0700) {
        if (chmod(dir.c_str(), 0700) != 0) return Error::posix(errno, dir.string());
        struct stat again {};
        if (lstat(dir.c_str(), &again) != 0) return Error::posix(errno, dir.string());
        if (!S_ISDIR(again.st_mode) || again.st_uid != getuid() || again.st_ino != st.st_ino
            || (again.st_mode & 0777) != 0700)
            return Error::posix(EPERM, dir.string());
    }
    return {};
}

}

Status Paths::ensurePrivateDirectory(const std::filesystem::path& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) == 0) return checkPrivateDirectory(dir);
    if (errno != ENOENT) return Error::posix(errno, dir.string());
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        struct stat parent {};
        if (lstat(dir.parent_path().c_str(), &parent) != 0) {
            // Missing parents are ours too (~/.local/share, ~/.config/tarnwick...).
            if (auto s = ensurePrivateDirectory(dir.parent_path()); !s) return s;
        }
    }
    // Whoever made it (we, or someone faster between the two calls), it is checked the same way.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Error::posix(errno, dir.string());
    return checkPrivateDirectory(dir);
}

}
