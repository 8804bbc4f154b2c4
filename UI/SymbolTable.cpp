/*
 * Maps symbol names to glyphs of an icon font and paints them at a given size, weight and
 * rendering mode. The constructor reads the font's SVG file and keeps the path text of the glyphs
 * the name table refers to, sorted by name; fontGlyph finds a glyph by binary search and parses it
 * on first use into a cache guarded by a lock. layers turns a name into outlines in the unit
 * square, adding the shapes drawn in code, and draw scales those into the frame, colours them by
 * level and thickens or thins them. Shapes without a font glyph work even when no font file is
 * found.
 */
#include "UI/SymbolTable.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "UI/EnvironmentValues.hpp"

namespace tarnwick::ui {

using platform::Path;

namespace {

// Where the Debian package puts the SVG form of the icon font.
const char* const fontFiles[] {
    "/usr/share/fonts/svg/materialdesignicons-webfont/materialdesignicons-webfont.svg",
    "/usr/share/fonts-materialdesignicons-webfont/fonts/materialdesignicons-webfont.svg",
};
// The font's em square: 512 units, baseline 448 below the top.
constexpr double unitsPerEm = 512;
// A font point at y 448 lands at 0, the top of the unit square, and one at y -64 lands at 1, the
// bottom.
constexpr double ascent = 448;

// Outlines the font lacks, in the unit square (y down), filled with the non-zero rule.
void addSparkle(Path& p, Point c, double r) {
    // A four-pointed star whose sides bow in towards its centre.
    const double k = r * 0.16;
    // Runs from the top tip through the right, bottom and left tips and back. The control points
    // lie close to the centre, at k and 0.4 k from its axes, which draws the sides in: for a
    // radius of 0.34, k is about 0.054.
    p.moveTo({ c.x, c.y - r });
    p.cubicTo({ c.x + k * 0.4, c.y - k }, { c.x + k, c.y - k * 0.4 }, { c.x + r, c.y });
    p.cubicTo({ c.x + k, c.y + k * 0.4 }, { c.x + k * 0.4, c.y + k }, { c.x, c.y + r });
    p.cubicTo({ c.x - k * 0.4, c.y + k }, { c.x - k, c.y + k * 0.4 }, { c.x - r, c.y });
    p.cubicTo({ c.x - k, c.y - k * 0.4 }, { c.x - k * 0.4, c.y - k }, { c.x, c.y - r });
    p.close();
}
Path drawnSparkles() {
    Path p;
    // The stars' extents stay inside the unit square: the largest spans 0.08 to 0.76 across and
    // 0.24 to 0.92 down. They wind the same way, so under the non-zero rule an overlap would stay
    // filled.
    addSparkle(p, { 0.42, 0.58 }, 0.34);
    addSparkle(p, { 0.78, 0.22 }, 0.16);
    addSparkle(p, { 0.8, 0.8 }, 0.11);
    return p;
}
// A bar from the top left to the bottom right, laid over the glyph.
Path drawnSlash() {
    Path p;
    // The long sides run at 45 degrees and the short ends are 0.06 across and down, which makes
    // the bar about 0.085 thick, close to the 2 / 24 of the font's own strokes.
    p.moveTo({ 0.12, 0.06 }), p.lineTo({ 0.94, 0.88 }), p.lineTo({ 0.88, 0.94 }), p.lineTo({ 0.06, 0.12 }), p.close();
    return p;
}
// An exclamation mark at the right edge, beside the glyph drawn smaller to its left.
Path drawnExclamation() {
    Path p;
    // The radius is half the bar's width, so its ends are half circles. Bar and dot share the
    // centre line x = 0.89, with a gap from 0.66 to 0.74 between them. The left edge must stay
    // clear of the box the glyph is shrunk into, which ends at 0.76 for "wifi.exclamationmark".
    p.addRoundedRect({ 0.84, 0.2, 0.1, 0.46 }, 0.05);
    p.addEllipse({ 0.835, 0.74, 0.11, 0.11 });
    return p;
}

// An entry holds the glyph for flat drawing, then an optional "enclosure mark" pair for the
// layered modes, an optional function that draws an extra shape, and the box the glyph is fitted
// into. The pair must be two glyph names with one space between them, because the constructor and
// layers split it at the first space. The table is built on the first call and shared afterwards;
// if a key were listed twice, the map would keep the first entry.
const std::map<std::string, SymbolTable::Entry>& entries() {
    static const std::map<std::string, SymbolTable::Entry> table {
        { "accessibility", { "human", {} } },
        { "airplane", { "airplane", {} } },
        { "airplay.audio", { "airplay", {} } },
        { "airplayaudio", { "airplay", {} } },
        { "airpods", { "headphones", {} } },
        { "airpods.chargingcase.wireless.fill", { "headphones-box", {} } },
        { "airpods.max", { "headphones", {} } },
        { "airpods.pro", { "headphones", {} } },
        { "airpods.pro.chargingcase.wireless.fill", { "headphones-box", {} } },
        { "app.badge", { "checkbox-blank-circle", {} } },
        { "app.dashed", { "checkbox-blank-outline", {} } },
        { "app.fill", { "checkbox-blank", {} } },
        { "appletv.fill", { "television", {} } },
        { "appletvremote.gen4.fill", { "remote", {} } },
        { "applewatch", { "watch", {} } },
        { "archivebox", { "archive", {} } },
        { "archivebox.fill", { "archive", {} } },
        { "arrow.clockwise", { "refresh", {} } },
        { "arrow.clockwise.circle.fill", { "refresh", "checkbox-blank-circle refresh" } },
        { "arrow.counterclockwise", { "rotate-left", {} } },
        { "arrow.down", { "arrow-down", {} } },
        { "arrow.down.circle", { "arrow-down", "checkbox-blank-circle-outline arrow-down" } },
        { "arrow.down.to.line", { "download", {} } },
        { "arrow.right", { "arrow-right", {} } },
        { "arrow.right.circle.fill", { "arrow-right", "checkbox-blank-circle arrow-right" } },
        { "arrow.triangle.2.circlepath", { "sync", {} } },
        { "arrow.up", { "arrow-up", {} } },
        { "arrow.up.arrow.down", { "swap-vertical", {} } },
        { "arrow.up.forward.app", { "open-in-new", {} } },
        { "arrow.up.forward.square", { "open-in-new", {} } },
        { "arrow.up.left", { "arrow-top-left", {} } },
        { "arrow.up.left.and.arrow.down.right", { "arrow-expand", {} } },
        { "arrow.up.right", { "arrow-top-right", {} } },
        { "arrow.uturn.left", { "undo-variant", {} } },
        { "arrowshape.turn.up.left", { "reply", {} } },
        { "arrowshape.turn.up.left.2", { "reply-all", {} } },
        { "arrowshape.turn.up.right", { "share", {} } },
        { "backward.fill", { "rewind", {} } },
        { "battery.100", { "battery", {} } },
        { "battery.100.bolt", { "battery-charging-100", {} } },
        { "battery.25", { "battery-20", {} } },
        { "battery.25percent", { "battery-20", {} } },
        { "battery.75percent", { "battery-70", {} } },
        { "beats.headphones", { "beats", {} } },
        { "bed.double", { "hotel", {} } },
        { "bell", { "bell-outline", {} } },
        { "bell.badge", { "bell-ring-outline", {} } },
        { "bell.badge.fill", { "bell-ring", {} } },
        { "bell.fill", { "bell", {} } },
        { "bell.slash", { "bell-off", {} } },
        { "bluetooth", { "bluetooth", {} } },
        { "bolt", { "flash", {} } },
        { "bolt.circle", { "flash", "checkbox-blank-circle-outline flash" } },
        { "bolt.fill", { "flash", {} } },
        { "book.fill", { "book", {} } },
        { "briefcase", { "briefcase", {} } },
        { "bubble.middle.top", { "comment", {} } },
        { "calendar", { "calendar", {} } },
        { "calendar.badge.clock", { "calendar-clock", {} } },
        { "calendar.day.timeline.left", { "calendar", {} } },
        { "camera", { "camera", {} } },
        { "camera.fill", { "camera", {} } },
        { "capsule", { "pill", {} } },
        { "car", { "car", {} } },
        { "car.fill", { "car", {} } },
        { "chart.bar.fill", { "chart-bar", {} } },
        { "chart.xyaxis.line", { "chart-line", {} } },
        { "checklist", { "playlist-check", {} } },
        { "checkmark", { "check", {} } },
        { "checkmark.circle", { "checkbox-marked-circle-outline", "checkbox-blank-circle-outline check" } },
        { "checkmark.circle.fill", { "checkbox-marked-circle", "checkbox-blank-circle check" } },
        { "checkmark.icloud.fill", { "cloud-check", {} } },
        { "checkmark.seal.fill", { "check-circle", {} } },
        { "chevron.down", { "chevron-down", {} } },
        { "chevron.left", { "chevron-left", {} } },
        { "chevron.right", { "chevron-right", {} } },
        { "chevron.up", { "chevron-up", {} } },
        { "chevron.up.chevron.down", { "unfold-more", {} } },
        { "chevron.up.right.dotted.2", { "chevron-up", {} } },
        { "circle", { "checkbox-blank-circle-outline", {} } },
        { "circle.fill", { "checkbox-blank-circle", {} } },
        { "circle.lefthalf.filled", { "contrast-circle", {} } },
        { "clock", { "clock", {} } },
        { "clock.arrow.2.circlepath", { "history", {} } },
        { "clock.fill", { "clock", {} } },
        { "cloud", { "cloud-outline", {} } },
        { "cloud.bolt.rain.fill", { "weather-lightning", {} } },
        { "cloud.drizzle.fill", { "weather-rainy", {} } },
        { "cloud.fill", { "cloud", {} } },
        { "cloud.fog.fill", { "weather-fog", {} } },
        { "cloud.heavyrain.fill", { "weather-pouring", {} } },
        { "cloud.moon.fill", { "cloud", {} } },
        { "cloud.rain.fill", { "weather-rainy", {} } },
        { "cloud.sleet.fill", { "weather-hail", {} } },
        { "cloud.snow.fill", { "weather-snowy", {} } },
        { "cloud.sun", { "weather-partlycloudy", {} } },
        { "cloud.sun.fill", { "weather-partlycloudy", {} } },
        { "command", { "apple-keyboard-command", {} } },
        { "computermouse", { "mouse", {} } },
        { "cpu", { "chip", {} } },
        { "creditcard.fill", { "credit-card", {} } },
        { "cursorarrow.click", { "cursor-default", {} } },
        { "cursorarrow.motionlines", { "cursor-default-outline", {} } },
        { "desktopcomputer", { "desktop-mac", {} } },
        { "display", { "monitor", {} } },
        { "display.2", { "monitor-multiple", {} } },
        { "doc", { "file-outline", {} } },
        { "doc.fill", { "file", {} } },
        { "doc.on.clipboard", { "clipboard-text", {} } },
        { "doc.on.doc", { "content-copy", {} } },
        { "doc.on.doc.fill", { "content-copy", {} } },
        { "doc.richtext", { "file-document", {} } },
        { "dock.rectangle", { "border-bottom", {} } },
        { "door.garage.closed", { "window-closed", {} } },
        { "door.garage.open", { "window-open", {} } },
        { "ellipsis", { "dots-horizontal", {} } },
        { "ellipsis.circle", { "dots-horizontal", "checkbox-blank-circle-outline dots-horizontal" } },
        { "envelope", { "email-outline", {} } },
        { "exclamationmark.circle", { "alert-circle-outline", "checkbox-blank-circle-outline exclamation" } },
        { "exclamationmark.circle.fill", { "alert-circle", "checkbox-blank-circle exclamation" } },
        { "exclamationmark.shield.fill", { "shield", {} } },
        { "exclamationmark.triangle", { "alert-outline", {} } },
        { "exclamationmark.triangle.fill", { "alert", {} } },
        { "eye", { "eye", {} } },
        { "eye.slash", { "eye-off", {} } },
        { "faceid", { "face", {} } },
        { "fan.fill", { "fan", {} } },
        { "figure.walk.arrival", { "walk", {} } },
        { "figure.walk.departure", { "walk", {} } },
        { "flag", { "flag-outline", {} } },
        { "flame.fill", { "fire", {} } },
        { "folder", { "folder-outline", {} } },
        { "folder.badge.plus", { "folder-plus", {} } },
        { "folder.badge.questionmark", { "folder-outline", {} } },
        { "folder.fill", { "folder", {} } },
        { "fork.knife", { "silverware-variant", {} } },
        { "forward.fill", { "fast-forward", {} } },
        { "gamecontroller", { "gamepad-variant", {} } },
        { "gamecontroller.fill", { "gamepad-variant", {} } },
        { "gauge.with.dots.needle.bottom.50percent", { "gauge", {} } },
        { "gearshape", { "settings", {} } },
        { "gearshape.fill", { "settings", {} } },
        { "globe", { "web", {} } },
        { "hammer.fill", { "wrench", {} } },
        { "hand.draw", { "hand-pointing-right", {} } },
        { "hand.raised", { "hand-pointing-right", {} } },
        { "hand.raised.fill", { "hand-pointing-right", {} } },
        { "hand.tap", { "hand-pointing-right", {} } },
        { "headphones", { "headphones", {} } },
        { "heart.fill", { "heart", {} } },
        { "hifispeaker.fill", { "speaker", {} } },
        { "homekit", { "home", {} } },
        { "homepod", { "speaker", {} } },
        { "homepod.fill", { "speaker", {} } },
        { "hourglass", { "timer-sand", {} } },
        { "house", { "home", {} } },
        { "house.fill", { "home", {} } },
        { "icloud.and.arrow.down", { "cloud-download", {} } },
        { "icloud.and.arrow.up.fill", { "cloud-upload", {} } },
        { "info.circle", { "information-outline", "checkbox-blank-circle-outline information-variant" } },
        { "internaldrive", { "harddisk", {} } },
        { "ipad", { "tablet-ipad", {} } },
        { "iphone", { "cellphone-iphone", {} } },
        { "key", { "key", {} } },
        { "key.fill", { "key", {} } },
        { "key.horizontal", { "key", {} } },
        { "key.horizontal.fill", { "key", {} } },
        { "keyboard", { "keyboard", {} } },
        { "laptopcomputer", { "laptop-mac", {} } },
        { "leaf.fill", { "leaf", {} } },
        { "lightbulb", { "lightbulb-outline", {} } },
        { "lightbulb.fill", { "lightbulb", {} } },
        { "lightbulb.slash.fill", { "lightbulb", {}, drawnSlash } },
        { "line.3.horizontal.decrease", { "filter-variant", {} } },
        { "line.3.horizontal.decrease.circle", { "filter-variant", {} } },
        { "link", { "link", {} } },
        { "list.bullet", { "format-list-bulleted", {} } },
        { "list.bullet.rectangle.fill", { "view-list", {} } },
        { "location.fill", { "navigation", {} } },
        { "location.magnifyingglass", { "map-marker", {} } },
        { "location.slash", { "map-marker-off", {} } },
        { "lock", { "lock-outline", {} } },
        { "lock.fill", { "lock", {} } },
        { "lock.open.fill", { "lock-open", {} } },
        { "lock.shield", { "lock-outline", {} } },
        { "lock.shield.fill", { "lock", {} } },
        { "macbook.and.iphone", { "cellphone-link", {} } },
        { "macwindow", { "application", {} } },
        { "macwindow.on.rectangle", { "application", {} } },
        { "magnifyingglass", { "magnify", {} } },
        { "memorychip", { "memory", {} } },
        { "menubar.arrow.up.rectangle", { "border-top", {} } },
        { "menubar.rectangle", { "border-top", {} } },
        { "message.fill", { "message", {} } },
        { "mic.fill", { "microphone", {} } },
        { "mic.slash.fill", { "microphone-off", {} } },
        { "minus", { "minus", {} } },
        { "minus.circle", { "minus-circle-outline", "checkbox-blank-circle-outline minus" } },
        { "minus.circle.fill", { "minus-circle", "checkbox-blank-circle minus" } },
        { "moon", { "weather-night", {} } },
        { "moon.fill", { "weather-night", {} } },
        { "moon.stars.fill", { "weather-night", {} } },
        { "music.note", { "music-note", {} } },
        { "network", { "lan", {} } },
        { "note.text", { "note-text", {} } },
        { "paintbrush", { "brush", {} } },
        { "paintpalette", { "palette", {} } },
        { "paperclip", { "paperclip", {} } },
        { "paperplane", { "send", {} } },
        { "party.popper.fill", { "star-circle", {} } },
        { "pause.fill", { "pause", {} } },
        { "pencil", { "pencil", {} } },
        { "person", { "account-outline", {} } },
        { "person.2.fill", { "account-multiple", {} } },
        { "person.badge.key.fill", { "account-key", {} } },
        { "person.crop.circle", { "account-circle", {} } },
        { "person.fill", { "account", {} } },
        { "phone.down.fill", { "phone-hangup", {} } },
        { "phone.fill", { "phone", {} } },
        { "photo", { "image", {} } },
        { "pin", { "pin", {} } },
        { "pin.fill", { "pin", {} } },
        { "pin.slash", { "pin-off", {} } },
        { "pin.slash.fill", { "pin-off", {} } },
        { "play.circle", { "play-circle-outline", "checkbox-blank-circle-outline play" } },
        { "play.fill", { "play", {} } },
        { "playpause.fill", { "play-pause", {} } },
        { "plus", { "plus", {} } },
        { "plus.circle", { "plus-circle-outline", "checkbox-blank-circle-outline plus" } },
        { "plus.circle.fill", { "plus-circle", "checkbox-blank-circle plus" } },
        { "power", { "power", {} } },
        { "poweroutlet.type.b", { "power-socket", {} } },
        { "poweroutlet.type.b.fill", { "power-socket", {} } },
        { "powerplug.fill", { "power-socket", {} } },
        { "powersleep", { "sleep", {} } },
        { "printer", { "printer", {} } },
        { "puzzlepiece.extension", { "puzzle", {} } },
        { "questionmark.circle", { "help-circle-outline", "checkbox-blank-circle-outline help" } },
        { "rectangle.3.group", { "view-grid", {} } },
        { "rectangle.3.group.fill", { "view-grid", {} } },
        { "rectangle.and.hand.point.up.left.fill", { "hand-pointing-right", {} } },
        { "rectangle.dashed.badge.record", { "record-rec", {} } },
        { "rectangle.expand.vertical", { "arrow-expand", {} } },
        { "rectangle.on.rectangle", { "flip-to-front", {} } },
        { "rectangle.split.2x1", { "view-column", {} } },
        { "safari.fill", { "compass", {} } },
        { "scanner", { "fax", {} } },
        { "sidebar.left", { "border-left", {} } },
        { "slider.horizontal.3", { "tune", {} } },
        { "snowflake", { "weather-snowy", {} } },
        { "sofa.fill", { "sofa", {} } },
        { "sparkles", { {}, {}, drawnSparkles } },
        { "speaker", { "volume-low", {} } },
        { "speaker.fill", { "volume-low", {} } },
        { "speaker.slash", { "volume-off", {} } },
        { "speaker.slash.fill", { "volume-off", {} } },
        { "speaker.wave.1.fill", { "volume-medium", {} } },
        { "speaker.wave.2.fill", { "volume-high", {} } },
        { "speaker.wave.3.fill", { "volume-high", {} } },
        { "square.and.arrow.up", { "export", {} } },
        { "square.and.pencil", { "pencil-box-outline", {} } },
        { "square.grid.2x2", { "view-grid", {} } },
        { "square.grid.2x2.fill", { "view-grid", {} } },
        { "square.grid.3x1.below.line.grid.1x2", { "view-dashboard", {} } },
        { "square.grid.3x3.fill", { "apps", {} } },
        { "square.on.square", { "content-duplicate", {} } },
        { "square.on.square.fill", { "content-duplicate", {} } },
        { "square.stack", { "layers", {} } },
        { "square.stack.3d.up", { "layers", {} } },
        { "star", { "star-outline", {} } },
        { "star.fill", { "star", {} } },
        { "stop.circle.fill", { "stop-circle", "checkbox-blank-circle stop" } },
        { "stop.fill", { "stop", {} } },
        { "sun.horizon.fill", { "weather-sunset", {} } },
        { "sun.max", { "white-balance-sunny", {} } },
        { "sun.max.fill", { "white-balance-sunny", {} } },
        { "sun.min.fill", { "brightness-5", {} } },
        { "switch.2", { "toggle-switch", {} } },
        { "tablecells", { "table", {} } },
        { "terminal", { "console", {} } },
        { "testtube.2", { "test-tube", {} } },
        { "text.alignleft", { "format-align-left", {} } },
        { "text.quote", { "format-quote", {} } },
        { "thermometer.medium", { "thermometer", {} } },
        { "thermostat", { "thermometer", {} } },
        { "timer", { "timer", {} } },
        { "tortoise.fill", { "leaf", {} } },
        { "touchid", { "fingerprint", {} } },
        { "trackpad", { "crop-landscape", {} } },
        { "trash", { "delete", {} } },
        { "tray", { "inbox", {} } },
        { "tray.2", { "inbox", {} } },
        { "tray.and.arrow.down", { "inbox", {} } },
        { "tray.full", { "inbox", {} } },
        { "tv", { "television", {} } },
        { "tv.fill", { "television", {} } },
        { "video", { "video", {} } },
        { "video.fill", { "video", {} } },
        { "video.slash", { "video-off", {} } },
        { "wand.and.stars", { "auto-fix", {} } },
        { "wave.3.forward", { "bluetooth", {} } },
        { "waveform.path.ecg", { "pulse", {} } },
        { "wifi", { "wifi", {} } },
        { "wifi.exclamationmark", { "wifi", {}, drawnExclamation, { 0, 0.12, 0.76, 0.76 } } },
        { "wifi.slash", { "wifi-off", {} } },
        { "xmark", { "close", {} } },
        { "xmark.circle.fill", { "close-circle", "checkbox-blank-circle close" } },
        { "xmark.icloud.fill", { "cloud-outline-off", {} } },
        { "xmark.octagon.fill", { "close-octagon", {} } },
        { "zzz", { "sleep", {} } },
    };
    return table;
}

// `key` is the attribute's name between a space and `="`, as ` d="`.
std::string_view attribute(std::string_view tag, std::string_view key) {
    // The space in front of the key makes it match a whole attribute name: ` d="` is not found
    // inside ` id="`.
    const auto at = tag.find(key);
    if (at == std::string_view::npos) return {};
    const auto start = at + key.size();
    const auto end = tag.find('"', start);
    // A value without its closing quote counts as missing. The result points into the text of
    // `tag`, so it lasts no longer than that text.
    return end == std::string_view::npos ? std::string_view {} : tag.substr(start, end - start);
}

// The file's bytes, mapped rather than read: a read copied them into a fresh buffer whose pages were cleared first,
// most of the table's making. Empty where the file is missing or is no regular file.
class MappedFile {
public:
    // Each failure on the way leaves m_bytes empty, which callers see as a file without glyphs
    // rather than as an error.
    explicit MappedFile(const char* file) {
        const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        // The size check is needed because mmap refuses a length of zero.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            // The mapping outlives the descriptor, which can therefore be closed right after.
            // MAP_POPULATE brings the pages in at once instead of by one fault after another
            // during the search.
            void* at = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (at != MAP_FAILED) m_bytes = { static_cast<const char*>(at), std::size_t(st.st_size) };
        }
        ::close(fd);
    }
    ~MappedFile() {
        // An empty view means nothing was mapped, so there is nothing to release. The cast is
        // there because munmap takes a pointer to non-const.
        if (!m_bytes.empty()) ::munmap(const_cast<char*>(m_bytes.data()), m_bytes.size());
    }
    // A copy would hold the same range, and the second destructor would unmap addresses that may
    // by then belong to something else.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    // Valid while this object lives; whatever is to be kept from it must be copied out first.
    std::string_view bytes() const { return m_bytes; }

private:
    std::string_view m_bytes;
};

// SVG path data in font units (y up) into a unit square (y down). The font uses absolute M, L, H, V, C, S and Z.
Path parsePath(const std::string& d) {
    Path p;
    // The scan relies on the terminating null, both for its own loops and for strtod, which is why
    // the function takes a string and not a view.
    const char* s = d.c_str();
    // Kept across turns of the loop, since path data may leave out a repeated command letter: "L 1
    // 2 3 4" is two lines.
    char command = 0;
    // These stay in font units; points are converted just as they are handed to the path. That
    // lets H, V and S compute with them directly.
    Point current {}, start {}, lastControl {};
    bool lastWasCubic = false;
    auto number = [&](double& out) {
        while (*s && (std::isspace(static_cast<unsigned char>(*s)) || *s == ',')) ++s;
        // A letter here is the next command, so the operand is missing. An e or E passes this
        // test, but strtod converts nothing from it alone and the check below fails it.
        if (!*s || (std::isalpha(static_cast<unsigned char>(*s)) && *s != 'e' && *s != 'E')) return false;
        char* end = nullptr;
        out = std::strtod(s, &end);
        if (end == s) return false;
        // Going on from where strtod stopped lets numbers follow each other without a separator:
        // "10-5" gives 10 and then -5.
        s = end;
        return true;
    };
    // Flips y as well as scaling: the font point (256, 192) becomes (0.5, 0.5).
    auto unit = [](double x, double y) { return Point { x / unitsPerEm, (ascent - y) / unitsPerEm }; };
    while (*s) {
        while (*s && (std::isspace(static_cast<unsigned char>(*s)) || *s == ',')) ++s;
        // Separators at the end of the data leave nothing to read, and without this the last
        // command would be run again.
        if (!*s) break;
        // Without a letter the previous command stays in force and the operands are read for it.
        if (std::isalpha(static_cast<unsigned char>(*s))) command = *s++;
        // The names skip d, which is the parameter.
        double a = 0, b = 0, c = 0, e = 0, f = 0, g = 0;
        bool cubic = false;
        switch (command) {
        case 'M':
            // Data that ends or breaks off within a command's operands gives the outline read so
            // far, here and in the commands below.
            if (!number(a) || !number(b)) return p;
            current = start = { a, b };
            p.moveTo(unit(a, b));
            // Further pairs after a move are lines by the SVG rules: "M 0 0 10 0" moves to the
            // origin and then draws a line to (10, 0).
            command = 'L';
            break;
        case 'L':
            if (!number(a) || !number(b)) return p;
            current = { a, b };
            p.lineTo(unit(a, b));
            break;
        case 'H':
            if (!number(a)) return p;
            // Only x changes; y carries over from the last point, which is why each command has to
            // keep `current` up to date.
            current.x = a;
            p.lineTo(unit(current.x, current.y));
            break;
        case 'V':
            if (!number(a)) return p;
            current.y = a;
            p.lineTo(unit(current.x, current.y));
            break;
        case 'C':
            if (!number(a) || !number(b) || !number(c) || !number(e) || !number(f) || !number(g)) return p;
            p.cubicTo(unit(a, b), unit(c, e), unit(f, g));
            // The second control point is remembered for an S that may follow, which mirrors it.
            lastControl = { c, e }, current = { f, g }, cubic = true;
            break;
        case 'S': {
            if (!number(c) || !number(e) || !number(f) || !number(g)) return p;
            // The first control point is the last one mirrored through the current point: with the
            // current point at (100, 100) and the last control at (80, 120) it is (120, 80). After
            // a command that was not a curve, it is the current point itself.
            const Point first = lastWasCubic ? Point { 2 * current.x - lastControl.x, 2 * current.y - lastControl.y } : current;
            p.cubicTo(unit(first.x, first.y), unit(c, e), unit(f, g));
            lastControl = { c, e }, current = { f, g }, cubic = true;
            break;
        }
        case 'Z':
        case 'z':
            p.close();
            // Closing moves the pen back to where the subpath began, so a command that follows
            // without a move starts there.
            current = start;
            break;
        default: return p;  // a command the font does not use
        }
        // Set after every command, so a line or a close between two curves stops the later S from
        // mirroring an old control point.
        lastWasCubic = cubic;
    }
    return p;
}

// How thick a weight draws the font's strokes, regular being 1. The font draws every glyph in regular strokes
// two units of its 24-unit grid wide.
double strokeRatio(platform::FontWeight w) {
    using W = platform::FontWeight;
    switch (w) {
    case W::ultraLight: return 0.4;
    case W::thin: return 0.55;
    case W::light: return 0.78;
    case W::regular: return 1;
    case W::medium: return 1.12;
    case W::semibold: return 1.25;
    case W::bold: return 1.42;
    case W::heavy: return 1.62;
    case W::black: return 1.8;
    }
    // Reached for a value that is none of the enumerators; it is then drawn like regular.
    return 1;
}
// The stroke as a fraction of the em square, about 0.083: drawn 24 units wide, a glyph has strokes
// of 2.
constexpr double regularStroke = 2.0 / 24;

// Multiplies the side of the square the symbol is drawn in. Large goes past the frame: a frame of
// 20 gives a symbol of 25.8.
double scaleFactor(SymbolScale s) {
    switch (s) {
    case SymbolScale::small: return 0.78;
    case SymbolScale::medium: return 1;
    case SymbolScale::large: return 1.29;
    }
    return 1;
}

}

// Takes just the weight from the font; the symbol's size comes from the frame passed to draw.
SymbolStyle SymbolStyle::from(const Environment& env) {
    SymbolStyle s;
    s.weight = env.get<FontKey>().weight;
    s.scale = env.get<SymbolScaleKey>();
    s.mode = env.get<SymbolRenderingModeKey>();
    s.palette = env.get<SymbolPaletteKey>();
    return s;
}

SymbolTable::SymbolTable() {
    // Only the glyphs the names map to are kept: the font's path data for all its glyphs stayed resident, over a
    // megabyte, for the few hundred the table draws.
    std::set<std::string, std::less<>> mapped;
    for (const auto& [name, e] : entries()) {
        // Entries drawn wholly in code, such as "sparkles", have no glyph to look for.
        if (!e.glyph.empty()) mapped.insert(e.glyph);
        if (e.layered.empty()) continue;
        // "checkbox-blank-circle check" adds "checkbox-blank-circle" and "check". The set absorbs
        // the many repeats, as enclosures are shared between names.
        const auto space = e.layered.find(' ');
        mapped.insert(e.layered.substr(0, space));
        mapped.insert(e.layered.substr(space + 1));
    }
    for (const char* file : fontFiles) {
        // Lives for one turn of the loop, so the text of the glyphs kept has to be copied before
        // it ends.
        const MappedFile mappedFile(file);
        const std::string_view svg = mappedFile.bytes();
        // The step of 6 is the length of "<glyph", so that the search does not find the same tag
        // again.
        for (std::size_t at = svg.find("<glyph"); at != std::string_view::npos; at = svg.find("<glyph", at + 6)) {
            const auto end = svg.find("/>", at);
            // A tag without an end means the file is cut short, and the glyphs read up to there
            // are kept.
            if (end == std::string_view::npos) break;
            const std::string_view tag = svg.substr(at, end - at);
            const std::string_view name = attribute(tag, " glyph-name=\"");
            if (name.empty()) continue;
            // Set for a glyph with a name whether or not the table uses it: it records that a font
            // was read, not that each symbol has its glyph.
            m_fontInstalled = true;
            // The set compares strings with views directly, so glyphs the table does not use cost
            // no allocation for the lookup. The path is stored unparsed; one without a `d` is
            // stored empty, and fontGlyph treats it as absent.
            if (mapped.count(name)) m_glyphs.emplace_back(name, attribute(tag, " d=\""));
        }
        // The binary search in fontGlyph depends on this order; the order in the file is not
        // relied on.
        std::sort(m_glyphs.begin(), m_glyphs.end());
        m_glyphs.shrink_to_fit();
        // The files are alternative places for the same font, so reading the second as well would
        // add its glyphs twice.
        if (m_fontInstalled) break;
    }
}

// The first call pays for reading the font, and later calls return the same table. The language
// makes this initialisation happen once even when several threads get here together.
const SymbolTable& SymbolTable::shared() {
    static const SymbolTable table;
    return table;
}

// Asks the name table and not the font, so a known name can still have no layers and draw can
// still return false for it.
bool SymbolTable::contains(const std::string& name) const { return entries().count(name) > 0; }

// Empty for an unknown name, but also for a known one that has no font glyph; contains tells the
// two apart.
std::string SymbolTable::glyphName(const std::string& name) const {
    const auto it = entries().find(name);
    return it == entries().end() ? std::string {} : it->second.glyph;
}

std::optional<Path> SymbolTable::fontGlyph(const std::string& glyph) const {
    // Finds the first entry not below the name, which may be a different glyph or the end, so the
    // next line has to compare it.
    const auto it = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), glyph, [](const auto& entry, const std::string& g) { return entry.first < g; });
    if (it == m_glyphs.end() || it->first != glyph || it->second.empty()) return std::nullopt;
    // Guards the cache, which this const method fills, so that threads may ask for glyphs at the
    // same time. The search above needs no lock because it reads a list settled in the
    // constructor.
    std::lock_guard hold(m_parsedLock);
    auto parsed = m_parsed.find(glyph);
    // A glyph is parsed the first time it is asked for and kept from then on.
    if (parsed == m_parsed.end()) parsed = m_parsed.emplace(glyph, parsePath(it->second)).first;
    // Returns a copy, made while the lock is still held, so callers may move from it or transform
    // it without touching the cache.
    return parsed->second;
}

// The layers come back in painting order, in the unit square with y down. Level 0 is the foremost
// part, which keeps the full colour, and level 1 the enclosure behind it. An empty list means that
// the name is unknown or its glyph is not available.
std::vector<SymbolTable::Layer> SymbolTable::layers(const std::string& name, SymbolRenderingMode mode) const {
    const auto it = entries().find(name);
    if (it == entries().end()) return {};
    const Entry& e = it->second;
    // Monochrome uses the flat glyph, in which the mark is cut out of the enclosure or drawn along
    // with it; filling both parts in one colour would hide the mark in a solid circle.
    if (mode != SymbolRenderingMode::monochrome && !e.layered.empty()) {
        const auto space = e.layered.find(' ');
        const auto enclosure = fontGlyph(e.layered.substr(0, space));
        const auto mark = fontGlyph(e.layered.substr(space + 1));
        // If either part is missing, the symbol falls back to its flat glyph below instead of
        // showing half of itself.
        if (enclosure && mark) {
            // The mark sits inside the enclosure at a little over half its size.
            const auto inside = platform::AffineTransform::translation(-0.5, -0.5)
                                    .concatenated(platform::AffineTransform::scale(0.58, 0.58))
                                    .concatenated(platform::AffineTransform::translation(0.5, 0.5));
            // The enclosure goes first, or it would cover the mark. The transform shrinks the mark
            // about the centre, so its unit square ends up between 0.21 and 0.79 both ways.
            return { { *enclosure, 1 }, { mark->transformed(inside), 0 } };
        }
    }
    // The one path that needs no font.
    if (e.glyph.empty()) return e.drawn ? std::vector<Layer> { { e.drawn(), 0 } } : std::vector<Layer> {};
    auto glyph = fontGlyph(e.glyph);
    // A missing glyph drops the drawn shape too: a slash or an exclamation mark by itself would
    // mean nothing.
    if (!glyph) return {};
    std::vector<Layer> parts;
    const Rect& b = e.glyphBox;
    // The usual box is the whole unit square, for which no transform is needed and the copy from
    // fontGlyph can be moved on.
    if (b == Rect { 0, 0, 1, 1 }) parts.push_back({ std::move(*glyph), 0 });
    else
        parts.push_back({ glyph->transformed(platform::AffineTransform::scale(b.width(), b.height())
                                                 .concatenated(platform::AffineTransform::translation(b.minX(), b.minY()))), 0 });
    // Added as a layer of its own, so it is filled separately and its winding cannot cut a hole in
    // the glyph. It shares level 0 and therefore the glyph's colour.
    if (e.drawn) parts.push_back({ e.drawn(), 0 });
    return parts;
}

// In the map's order, sorted by name, and including names whose glyph the installed font may lack.
std::vector<std::string> SymbolTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries()) out.push_back(name);
    return out;
}

// Returns false before touching the canvas when the symbol has no layers, which leaves the caller
// free to draw something else in its place.
bool SymbolTable::draw(platform::Canvas& canvas, const std::string& name, const Rect& frame, const platform::Paint& primary,
                       const SymbolStyle& style) const {
    const auto parts = layers(name, style.mode);
    if (parts.empty()) return false;
    // The shorter side counts, so glyphs keep their proportions: a frame of 40 by 20 gives a side
    // of 20 at medium scale.
    const double side = std::min(frame.width(), frame.height()) * scaleFactor(style.scale);
    const Rect box { frame.midX() - side / 2, frame.midY() - side / 2, side, side };
    // Scaling has to come first, as the translation is in canvas units. For a frame of 40 by 20 at
    // (10, 10), the box starts at (20, 10) and the unit square's centre lands at (30, 20).
    const auto t = platform::AffineTransform::scale(side, side).concatenated(platform::AffineTransform::translation(box.minX(), box.minY()));
    // Weights move the outline by half the change of the stroke: outwards with a stroke of the glyph's own paint,
    // inwards by erasing a band along the outline in a layer of its own.
    const double shift = (strokeRatio(style.weight) - 1) * regularStroke * side / 2;
    // At a side of 24, bold gives a shift of 0.42 and light one of -0.22. The tolerance makes
    // regular neither thicker nor thinner, so it costs a plain fill without layers.
    const bool thinner = shift < -1e-9;
    // Without this layer the erasing below would also remove what the canvas already showed behind
    // the symbol. The negative inset widens it by a quarter of the side all round.
    if (thinner) canvas.beginLayer({}, box.insetBy(-side * 0.25, -side * 0.25));
    std::vector<Path> outlines;
    for (const auto& layer : parts) {
        // Starts from the primary paint for each layer, so that dimming the enclosure does not
        // carry over to the mark.
        platform::Paint paint = primary;
        // The level picks the palette colour, and a palette that is too short repeats its last
        // one: with a single colour, enclosure and mark both take it. Otherwise, outside
        // monochrome, levels above 0 are dimmed to half, which works on flat colours; a gradient
        // is left as it is.
        if (style.mode == SymbolRenderingMode::palette && !style.palette.empty())
            paint = style.palette[std::min<std::size_t>(layer.level, style.palette.size() - 1)];
        else if (layer.level > 0 && style.mode != SymbolRenderingMode::monochrome)
            if (const auto* c = std::get_if<platform::Color>(&paint)) paint = c->multipliedAlpha(0.5);
        Path path = layer.path.transformed(t);
        canvas.fill(path, paint);
        // A stroke is centred on the outline, so twice the shift in width moves the edge out by
        // the shift. Round joins keep sharp corners from growing spikes.
        if (shift > 1e-9) canvas.stroke(path, paint, platform::StrokeStyle { 2 * shift, platform::LineCap::round, platform::LineJoin::round });
        // Erasing waits until the layers are filled, so the outlines are kept for it. The path is
        // not used again in this turn and can be moved.
        if (thinner) outlines.push_back(std::move(path));
    }
    if (thinner) {
        platform::LayerStyle erase;
        // Removes what lies beneath in proportion to this layer's alpha; its colour has no effect,
        // so the black below merely has to be opaque.
        erase.blendMode = platform::BlendMode::destinationOut;
        canvas.beginLayer(erase, box.insetBy(-side * 0.25, -side * 0.25));
        // The shift is negative here, hence the sign in the width. At a side of 24, light erases a
        // band 0.44 wide, 0.22 of it inside each edge, which narrows a stroke of 2 to 1.56, or
        // 0.78 of it.
        for (const auto& path : outlines)
            canvas.stroke(path, platform::Color::rgb(0, 0, 0), platform::StrokeStyle { -2 * shift, platform::LineCap::round, platform::LineJoin::round });
        // The inner layer ends first and cuts its bands out of the filled symbol; the second call
        // then puts the thinned symbol on the canvas. Both layers are opened under the same
        // condition, so begins and ends stay paired.
        canvas.endLayer();
        canvas.endLayer();
    }
    return true;
}

// Needs neither the font nor a name, so it can stand in for a symbol that draw could not show.
void SymbolTable::drawFallback(platform::Canvas& canvas, const Rect& frame, const platform::Paint& paint) {
    const double side = std::min(frame.width(), frame.height()) * 0.85;
    const Rect box { frame.midX() - side / 2, frame.midY() - side / 2, side, side };
    Path outline;
    // Inset so that the stroke, which reaches half its width outside the outline, stays within the
    // box: a frame of 20 gives a box of 17 and an outline 14.28 wide.
    outline.addRoundedRect(box.insetBy(side * 0.08, side * 0.08), side * 0.2, platform::CornerStyle::continuous);
    // The width follows the size but does not go below 1, which takes over for boxes smaller than
    // 12.5 and keeps small placeholders visible.
    canvas.stroke(outline, paint, platform::StrokeStyle { std::max(1.0, side * 0.08) });
}

}
