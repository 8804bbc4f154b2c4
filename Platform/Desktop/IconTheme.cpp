/*
 * Finds an icon by name in the desktop's icon themes and returns it as PNG data. `load` strips a
 * file ending and asks `lookup` for a path, which `loadFile` then reads and, for SVG and XPM,
 * converts. Lookups work on an index of file names kept in memory under a mutex: the pixmaps
 * folders are listed when the theme name changes, a theme's folders when the search first reaches
 * that theme. The search goes through the current theme and its parents, then hicolor, then the
 * pixmaps folders.
 */
#include "Platform/Desktop/IconTheme.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <fstream>
#include <sstream>

#include "Platform/Desktop/QtPasses.hpp"
#include "Platform/Desktop/XSettings.hpp"
#include "Platform/Desktop/XdgFolders.hpp"

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

// In order of preference: within one folder a PNG is taken before an SVG, and an SVG before an
// XPM.
constexpr const char* kIconExtensions[] = { ".png", ".svg", ".xpm" };

// Text of blanks alone gives an empty string. The carriage return is stripped too, so files with
// CRLF line ends read the same.
std::string trimmed(std::string s) {
    const auto b = s.find_first_not_of(" \t\r");
    const auto e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Empty entries are dropped: "a, ,b," gives "a" and "b".
std::vector<std::string> commaList(const std::string& value) {
    std::vector<std::string> out;
    std::istringstream parts(value);
    std::string part;
    while (std::getline(parts, part, ','))
        if (auto t = trimmed(part); !t.empty()) out.push_back(std::move(t));
    return out;
}

// Leading digits are enough, so "48px" gives 48; a missing key or text without a number gives the
// fallback.
int number(const std::map<std::string, std::string>& group, const std::string& key, int fallback) {
    const auto it = group.find(key);
    if (it == group.end()) return fallback;
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    return end == it->second.c_str() ? fallback : int(v);
}

// The groups of an index.theme: name → key → value (localised keys are kept under their full name).
std::map<std::string, std::map<std::string, std::string>> readIniGroups(const fs::path& file) {
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::error_code ec;
    // Anything but a regular file of at most 1 MiB gives no groups, which `theme` treats as no
    // theme here. When the size can't be read, `file_size` returns the largest value, so that case
    // is refused as well.
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > (1u << 20)) return groups;
    std::ifstream in(file);
    std::string line, group;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        // Keys before the first group header have nowhere to go and are dropped, as are lines
        // without "=".
        if (eq == std::string::npos || group.empty()) continue;
        // The line is cut at its first "=", so a value may contain more of them. `emplace` keeps
        // the first of two equal keys within a group.
        groups[group].emplace(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
    }
    return groups;
}

std::optional<Bytes> readSmallFile(const fs::path& file) {
    std::error_code ec;
    // As with the index files, a failed size query yields the largest value and so counts as too
    // large.
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > IconTheme::maxFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}

IconTheme::Folders IconTheme::Folders::standard() {
    Folders folders;
    // The order of these folders is their priority: on equal terms, an icon in the home folder is
    // found before one in the data folders.
    if (const char* home = std::getenv("HOME"); home && *home) folders.themes.push_back(fs::path(home) / ".icons");
    for (const auto& data : xdgDataFolders()) {
        folders.themes.push_back(data / "icons");
        folders.pixmaps.push_back(data / "pixmaps");
    }
    return folders;
}

IconTheme::IconTheme(Folders folders, std::function<std::string()> themeName)
    : m_folders(std::move(folders)), m_themeName(std::move(themeName)) {}

IconTheme& IconTheme::shared() {
    // Built once on first use and never deleted, so it can still be used while other statics are
    // being destroyed. The settings watch lives as long as the function that holds it.
    static IconTheme* theme = [] {
        const char* display = std::getenv("DISPLAY");
        auto settings = std::make_shared<XSettingsWatch>(display ? display : "", 0);
        return new IconTheme(Folders::standard(), [settings] {
            // Asked again at each lookup, so a theme change is noticed without a notification. A
            // missing or non-text setting gives an empty name, which `indexIfNeeded` replaces with
            // the default.
            const auto value = settings->value("Net/IconThemeName");
            if (const auto* name = value ? std::get_if<std::string>(&*value) : nullptr) return *name;
            return std::string();
        });
    }();
    return *theme;
}

// Says whether a directory serves the size without compromise. A threshold directory of size 48
// and threshold 2 takes 46 to 50; a fixed one of 48 takes 48 alone.
bool IconTheme::Directory::matches(int wanted) const {
    if (scale != 1) return false;
    switch (type) {
    case Type::fixed: return size == wanted;
    case Type::scalable: return minSize <= wanted && wanted <= maxSize;
    case Type::threshold: return size - threshold <= wanted && wanted <= size + threshold;
    }
    return false;
}

// How far a directory is from the wanted size, 0 meaning it fits: a scalable one from 16 to 256 is
// 44 away from 300. `lookupIn` passes only directories of scale 1, for which the factors change
// nothing.
int IconTheme::Directory::distance(int wanted) const {
    switch (type) {
    case Type::fixed: return std::abs(size * scale - wanted);
    case Type::scalable:
        if (wanted < minSize * scale) return minSize * scale - wanted;
        if (wanted > maxSize * scale) return wanted - maxSize * scale;
        return 0;
    // Beyond the threshold the distance counts from `minSize` or `maxSize`, which `theme` fills
    // from Size when the file gives neither: size 48, threshold 2 and wanted 40 give 48 - 40 = 8.
    case Type::threshold:
        if (wanted < (size - threshold) * scale) return minSize * scale - wanted;
        if (wanted > (size + threshold) * scale) return wanted - maxSize * scale;
        return 0;
    }
    return 0;
}

std::uint64_t IconTheme::indexBuilds() const {
    std::lock_guard hold(m_mutex);
    return m_builds;
}

// Runs with `m_mutex` held by `lookup`, as do `theme` and the lookup helpers, which all use the
// same maps.
void IconTheme::indexIfNeeded() {
    std::string name = m_themeName ? m_themeName() : std::string();
    if (name.empty()) name = defaultThemeName;
    // The index is a snapshot: a file added to a folder already listed is not found until the
    // theme name changes.
    if (m_indexedName == name) return;
    m_indexedName = name;
    m_themes.clear();
    m_files.clear();
    ++m_builds;
    // The pixmaps folders are read with the themes; a theme's folders as the theme is first reached.
    for (const auto& folder : m_folders.pixmaps) {
        // The entry is made even when the folder can't be opened; its set of names then stays
        // empty.
        auto& names = m_files[folder];
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) names.insert(it->path().filename().string());
    }
}

// Returns null for a theme that no base folder describes. That result is stored too, so a missing
// parent theme costs one search of the disk per index.
const IconTheme::Theme* IconTheme::theme(const std::string& name) {
    if (const auto it = m_themes.find(name); it != m_themes.end()) return it->second ? &*it->second : nullptr;
    std::optional<Theme> found;
    for (const auto& base : m_folders.themes) {
        const auto groups = readIniGroups(base / name / "index.theme");
        const auto head = groups.find("Icon Theme");
        // The first base folder with a usable index.theme describes the theme; the same theme's
        // index in later folders is not read.
        if (head == groups.end()) continue;
        Theme t;
        if (const auto it = head->second.find("Inherits"); it != head->second.end()) t.inherits = commaList(it->second);
        std::vector<std::string> dirs;
        if (const auto it = head->second.find("Directories"); it != head->second.end()) dirs = commaList(it->second);
        if (const auto it = head->second.find("ScaledDirectories"); it != head->second.end())
            for (auto& d : commaList(it->second)) dirs.push_back(std::move(d));
        for (const auto& dir : dirs) {
            const auto g = groups.find(dir);
            // A directory that is listed but has no group of its own, or no positive Size, can't
            // be matched to a size and is left out.
            if (g == groups.end()) continue;
            Directory d;
            d.path = dir;
            d.size = number(g->second, "Size", 0);
            if (d.size <= 0) continue;
            d.scale = number(g->second, "Scale", 1);
            d.minSize = number(g->second, "MinSize", d.size);
            d.maxSize = number(g->second, "MaxSize", d.size);
            d.threshold = number(g->second, "Threshold", 2);
            // With any other Type, or none, the directory keeps the type it was constructed with.
            const auto type = g->second.find("Type");
            if (type != g->second.end() && type->second == "Fixed") d.type = Directory::Type::fixed;
            else if (type != g->second.end() && type->second == "Scalable") d.type = Directory::Type::scalable;
            t.directories.push_back(std::move(d));
        }
        // Every base folder may hold part of the theme: each of its directories is read in all of them.
        for (const auto& dir : t.directories)
            for (const auto& b : m_folders.themes) {
                // `lookupIn` builds its keys from the same three parts in the same way; the two
                // must stay alike or `hasFile` finds nothing.
                const fs::path folder = b / name / dir.path;
                auto& names = m_files[folder];
                std::error_code ec;
                for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                    names.insert(it->path().filename().string());
            }
        found = std::move(t);
        break;
    }
    auto& slot = m_themes[name];
    slot = std::move(found);
    return slot ? &*slot : nullptr;
}

bool IconTheme::hasFile(const fs::path& folder, const std::string& file) const {
    const auto it = m_files.find(folder);
    return it != m_files.end() && it->second.contains(file);
}

// Two passes: first the directories that fit the size, in the order the theme lists them, then the
// closest of the unscaled ones. The second pass means a theme that has the icon at some unscaled
// size answers for any size.
std::optional<fs::path> IconTheme::lookupIn(const Theme& t, const std::string& themeName, const std::string& icon, int size) const {
    for (const auto& dir : t.directories) {
        if (!dir.matches(size)) continue;
        for (const auto& base : m_folders.themes)
            for (const char* ext : kIconExtensions)
                if (hasFile(base / themeName / dir.path, icon + ext)) return base / themeName / dir.path / (icon + ext);
    }
    std::optional<fs::path> closest;
    int best = std::numeric_limits<int>::max();
    for (const auto& dir : t.directories) {
        // Another scale's directory draws at another size; only the unscaled ones count here.
        if (dir.scale != 1) continue;
        const int d = dir.distance(size);
        // Only a strictly smaller distance replaces the best, so ties go to the directory listed
        // first: with fixed sizes 32 and 48 in that order, 40 is 8 from both and 32 is taken.
        if (d >= best) continue;
        for (const auto& base : m_folders.themes)
            for (const char* ext : kIconExtensions)
                if (d < best && hasFile(base / themeName / dir.path, icon + ext)) {
                    closest = base / themeName / dir.path / (icon + ext);
                    // Once set, the `d < best` test fails for the remaining folders and endings of
                    // this directory, so its first hit stands.
                    best = d;
                }
    }
    return closest;
}

std::optional<fs::path> IconTheme::lookupHelper(const std::string& themeName, const std::string& icon, int size,
                                                std::set<std::string>& visited) {
    // Each theme is searched once per lookup, which ends cycles among parents and spares a parent
    // that several themes share.
    if (!visited.insert(themeName).second) return std::nullopt;
    const Theme* t = theme(themeName);
    if (!t) return std::nullopt;
    // The theme's own icon at the closest size comes before a parent's icon at the exact size.
    if (auto found = lookupIn(*t, themeName, icon, size)) return found;
    const auto parents = t->inherits;  // `t` may move as parents are read
    // Depth first: a parent's own parents are searched before the next parent in the list.
    for (const auto& parent : parents)
        if (auto found = lookupHelper(parent, icon, size, visited)) return found;
    return std::nullopt;
}

std::optional<fs::path> IconTheme::lookup(const std::string& name, int size) {
    if (lookupHook) lookupHook(name);
    // The name becomes part of a file path, so one with a slash or a bare dot name is refused. The
    // hook above has already been told of it, and runs without the lock.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
    std::lock_guard hold(m_mutex);
    indexIfNeeded();
    std::set<std::string> visited;
    if (auto found = lookupHelper(*m_indexedName, name, size, visited)) return found;
    // hicolor is tried even if no theme inherits it; if the search above already reached it,
    // `visited` makes this return at once.
    if (auto found = lookupHelper("hicolor", name, size, visited)) return found;
    // The pixmaps folders have no sizes, so `size` plays no part here.
    for (const auto& folder : m_folders.pixmaps)
        for (const char* ext : kIconExtensions)
            if (hasFile(folder, name + ext)) return folder / (name + ext);
    return std::nullopt;
}

// The ending picks the reader. `size` matters for an SVG alone; XPM and PNG images keep their own
// dimensions. An indexed file may have gone since it was listed, which gives no image.
std::optional<ImageData> IconTheme::loadFile(const fs::path& file, int size) {
    auto data = readSmallFile(file);
    if (!data || data->empty()) return std::nullopt;
    const QtPass pass;
    if (!pass) return std::nullopt;
    const QByteArray bytes(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
    if (file.extension() == ".svg") {
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid() || size <= 0) return std::nullopt;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Drawn to fit the square, its proportions kept.
        QSizeF natural = renderer.defaultSize();
        if (natural.isEmpty()) natural = QSizeF(size, size);
        // The smaller ratio fits both sides. For a 200 by 100 drawing and size 64, k is min(0.32,
        // 0.64) = 0.32, so it is drawn 64 by 32 and starts 16 pixels down, centred.
        const double k = std::min(size / natural.width(), size / natural.height());
        const QSizeF drawn(natural.width() * k, natural.height() * k);
        {
            // The painter's own block ends its work on the image before the writer below reads it.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(QPointF((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn));
        }
        QBuffer buffer;
        if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) return std::nullopt;
        const QByteArray& png = buffer.data();
        return ImageData { "public.png", { double(size), double(size) }, Bytes(png.begin(), png.end()) };
    }
    // An XPM (older pixmaps) is read and written again as PNG.
    if (file.extension() == ".xpm") {
        const QImage image = QImage::fromData(bytes, "XPM");
        // Unreadable images and those above 1024 pixels on a side are refused before they are
        // encoded again.
        if (image.isNull() || image.width() > 1024 || image.height() > 1024) return std::nullopt;
        QBuffer buffer;
        if (!buffer.open(QIODevice::WriteOnly) || !QImageWriter(&buffer, "png").write(image)) return std::nullopt;
        const QByteArray& png = buffer.data();
        return ImageData { "public.png", { double(image.width()), double(image.height()) }, Bytes(png.begin(), png.end()) };
    }
    // A PNG's size from its header: width and height, big-endian, after the signature and IHDR's head.
    if (data->size() < 24 || std::memcmp(data->data(), "\x89PNG", 4) != 0 || (*data)[12] != 'I' || (*data)[13] != 'H'
        || (*data)[14] != 'D' || (*data)[15] != 'R')
        return std::nullopt;
    // Joins four bytes with the highest first: 0, 0, 1, 0 gives 256. The length test above
    // guarantees the 24 bytes that the two reads need.
    auto be32 = [&](std::size_t at) {
        return double((std::uint32_t((*data)[at]) << 24) | (std::uint32_t((*data)[at + 1]) << 16)
                      | (std::uint32_t((*data)[at + 2]) << 8) | std::uint32_t((*data)[at + 3]));
    };
    // The signature takes 8 bytes, the chunk length 4 and the name IHDR 4, so the width starts at
    // 16 and the height at 20. The size must be read before the bytes are moved out below.
    const Size declared { be32(16), be32(20) };
    // The file's bytes are passed on undecoded, so damage after the header is not noticed here.
    return ImageData { "public.png", declared, std::move(*data) };
}

std::optional<ImageData> IconTheme::load(const std::string& name, int size) {
    // An absolute Icon value names its file; a name written with its extension is the name without it.
    if (fs::path(name).is_absolute()) return loadFile(name, size);
    // Only these three endings are cut, so a dotted name such as "org.example.App" stays whole,
    // while "editor.png" becomes "editor". A name that is nothing but an ending is kept.
    std::string bare = name;
    for (const char* ext : { ".png", ".svg", ".xpm" })
        if (bare.size() > 4 && bare.ends_with(ext)) bare.resize(bare.size() - 4);
    // The lock is held inside `lookup` alone; reading and drawing the file happen after it is
    // released.
    const auto file = lookup(bare, size);
    if (!file) return std::nullopt;
    return loadFile(*file, size);
}

}
