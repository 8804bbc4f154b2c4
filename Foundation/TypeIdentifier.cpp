/*
 * Maps file-name extensions, MIME types and identifiers to entries of one constant table, and
 * answers which types belong under which. A TypeIdentifier is just a pointer to such an entry, so
 * equality and conformance compare addresses, which works because the table is built once and
 * never changed. Extension and MIME lookups share one search that lower-cases the input and takes
 * the first match conforming to the requested type. Conformance climbs from an entry through the
 * names of its parents, looking each one up in the table.
 */
#include "Foundation/TypeIdentifier.hpp"

#include <cassert>
#include <vector>

namespace tarnwick {

struct TypeIdentifier::Entry {
    std::string identifier;
    // Direct parents only, by identifier; the types further up are found by climbing. A name must
    // match a table identifier exactly, because one that matches none is passed over without
    // notice.
    std::vector<std::string> conformsTo;
    std::vector<std::string> extensions;  // lower case, preferred first
    std::vector<std::string> mimeTypes;   // lower case, preferred first
    std::optional<std::string> description;
};

namespace {

using Entry = TypeIdentifier::Entry;

// Lookups by extension walk this table in order, so a more specific type comes before a general one that
// shares its extension.
const std::vector<Entry>& table() {
    // Built on the first call and constant from then on, so pointers to entries stay valid until
    // the program exits. A new entry needs lower-case extensions and MIME types, since the
    // lower-cased search key is compared with them exactly, and must not become its own ancestor,
    // or the conformance walk would not end. A parent may stand before or after its children.
    static const std::vector<Entry> entries {
        { "public.item", {}, {}, {}, std::nullopt },
        { "public.content", { "public.item" }, {}, {}, std::nullopt },
        { "public.composite-content", { "public.content" }, {}, {}, std::nullopt },
        { "public.data", { "public.item" }, {}, {}, "data" },
        { "public.directory", { "public.item" }, {}, {}, "directory" },
        { "public.folder", { "public.directory" }, {}, {}, "folder" },
        { "com.apple.package", { "public.directory" }, {}, {}, "package" },
        { "com.apple.bundle", { "public.directory" }, {}, {}, "bundle" },
        { "com.apple.application", { "public.item" }, {}, {}, "application" },
        { "com.apple.application-bundle", { "com.apple.application", "com.apple.bundle", "com.apple.package" },
          { "app" }, {}, "application" },
        { "public.symlink", { "public.item" }, {}, {}, "symbolic link" },
        { "com.apple.alias-file", { "public.data" }, {}, {}, "alias" },
        { "public.url", { "public.data" }, {}, {}, "URL" },
        { "public.file-url", { "public.url" }, {}, {}, "file URL" },
        { "public.text", { "public.data", "public.content" }, {}, {}, "text" },
        { "public.plain-text", { "public.text" }, { "txt", "text" }, { "text/plain" }, "plain text document" },
        { "public.utf8-plain-text", { "public.plain-text" }, {}, {}, "Unicode (UTF-8) text" },
        { "public.html", { "public.text" }, { "html", "htm" }, { "text/html" }, "HTML text" },
        { "public.json", { "public.text" }, { "json" }, { "application/json" }, "JSON" },
        { "public.xml", { "public.text" }, { "xml" }, { "application/xml", "text/xml" }, "XML text" },
        { "public.image", { "public.data", "public.content" }, {}, {}, "image" },
        { "public.png", { "public.image" }, { "png" }, { "image/png" }, "PNG image" },
        { "public.jpeg", { "public.image" }, { "jpeg", "jpg", "jpe" }, { "image/jpeg", "image/jpg" }, "JPEG image" },
        { "public.tiff", { "public.image" }, { "tiff", "tif" }, { "image/tiff" }, "TIFF image" },
        { "com.compuserve.gif", { "public.image" }, { "gif" }, { "image/gif" }, "GIF image" },
        { "public.heic", { "public.image" }, { "heic" }, { "image/heic" }, "HEIC image" },
        { "public.heif", { "public.image" }, { "heif" }, { "image/heif" }, "HEIF image" },
        { "org.webmproject.webp", { "public.image" }, { "webp" }, { "image/webp" }, "WebP image" },
        { "com.microsoft.bmp", { "public.image" }, { "bmp" }, { "image/bmp" }, "Windows bitmap image" },
        { "com.microsoft.ico", { "public.image" }, { "ico" }, { "image/vnd.microsoft.icon", "image/x-icon" },
          "Windows icon image" },
        { "public.svg-image", { "public.image" }, { "svg" }, { "image/svg+xml" }, "SVG image" },
        { "com.apple.icns", { "public.image" }, { "icns" }, { "image/x-icns" }, "Apple icon image" },
        { "com.adobe.photoshop-image", { "public.image" }, { "psd" }, { "image/vnd.adobe.photoshop" },
          "Adobe Photoshop document" },
        { "com.truevision.tga-image", { "public.image" }, { "tga" }, { "image/x-tga" }, "TGA image" },
        { "com.ilm.openexr-image", { "public.image" }, { "exr" }, { "image/x-exr" }, "OpenEXR image" },
        { "public.radiance", { "public.image" }, { "hdr" }, { "image/vnd.radiance" }, "Radiance HDR image" },
        { "public.jpeg-2000", { "public.image" }, { "jp2" }, { "image/jp2" }, "JPEG 2000 image" },
        { "public.avif", { "public.image" }, { "avif" }, { "image/avif" }, "AVIF image" },
        { "public.camera-raw-image", { "public.image" }, { "raw" }, {}, "camera raw image" },
        { "com.adobe.raw-image", { "public.camera-raw-image" }, { "dng" }, { "image/x-adobe-dng" }, "DNG image" },
        { "com.canon.cr2-raw-image", { "public.camera-raw-image" }, { "cr2" }, { "image/x-canon-cr2" },
          "Canon CR2 raw image" },
        { "com.nikon.raw-image", { "public.camera-raw-image" }, { "nef" }, { "image/x-nikon-nef" }, "Nikon raw image" },
        { "com.adobe.pdf", { "public.data", "public.composite-content" }, { "pdf" }, { "application/pdf" },
          "PDF document" },
        { "public.audiovisual-content", { "public.data", "public.content" }, {}, {}, "audiovisual content" },
        { "public.audio", { "public.audiovisual-content" }, {}, {}, "audio" },
        { "public.mp3", { "public.audio" }, { "mp3" }, { "audio/mpeg" }, "MP3 audio" },
        { "public.mpeg-4-audio", { "public.audio" }, { "m4a" }, { "audio/mp4" }, "MPEG-4 audio" },
        { "public.movie", { "public.audiovisual-content" }, {}, {}, "movie" },
        { "public.mpeg-4", { "public.movie" }, { "mp4" }, { "video/mp4" }, "MPEG-4 movie" },
        { "com.apple.quicktime-movie", { "public.movie" }, { "mov" }, { "video/quicktime" }, "QuickTime movie" },
        { "public.archive", { "public.data" }, {}, {}, "archive" },
        { "public.zip-archive", { "public.archive" }, { "zip" }, { "application/zip" }, "ZIP archive" },
    };
    return entries;
}

// Exact, case-sensitive lookup for names spelled in this code; null when the table has no such
// entry. Identifiers from callers go through withIdentifier(), which ignores letter case.
const Entry* find(std::string_view identifier) {
    for (const auto& e : table())
        if (e.identifier == identifier) return &e;
    return nullptr;
}

// Changes ASCII letters only, whatever the locale: "A" (65) becomes "a" (97), and the bytes of
// non-ASCII characters pass through unchanged.
std::string lowercased(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

// Depth-first climb through all parents. An application bundle reaches "public.directory" only by
// its second parent: "com.apple.application" leads just to "public.item", then "com.apple.bundle"
// leads to the directory type.
bool entryConforms(const Entry* e, const Entry* to) {
    if (e == to) return true;
    for (const auto& parent : e->conformsTo)
        if (const Entry* p = find(parent); p && entryConforms(p, to)) return true;
    return false;
}

// `field` is a pointer to the member to search, so one function serves both extensions and MIME
// types. The entry is turned into a value through withIdentifier() because the constructor is
// private.
template <class Field>
std::optional<TypeIdentifier> firstWith(std::string_view value, Field field, const TypeIdentifier& conformingTo) {
    const std::string key = lowercased(value);
    if (key.empty()) return std::nullopt;
    for (const auto& e : table()) {
        for (const auto& candidate : e.*field) {
            // A match that does not conform to the requested type does not end the search: "png"
            // asked for as a PDF finds the PNG entry, goes on through the rest of the table and
            // gives none.
            if (candidate != key) continue;
            auto type = TypeIdentifier::withIdentifier(e.identifier);
            if (type && type->conforms(conformingTo)) return type;
        }
    }
    return std::nullopt;
}

}

// The result carries the table's spelling, so "PUBLIC.PNG" gives a type whose identifier() is
// "public.png".
std::optional<TypeIdentifier> TypeIdentifier::withIdentifier(std::string_view identifier) {
    // Identifiers compare without regard to letter case.
    const std::string key = lowercased(identifier);
    for (const auto& e : table())
        if (lowercased(e.identifier) == key) return TypeIdentifier(&e);
    return std::nullopt;
}

// The default filter is data(), which leaves out types that are directories. "app" therefore gives
// none unless the caller passes a type such as package(), directory() or item().
std::optional<TypeIdentifier> TypeIdentifier::fromFilenameExtension(std::string_view extension,
                                                                    const TypeIdentifier& conformingTo) {
    return firstWith(extension, &Entry::extensions, conformingTo);
}

std::optional<TypeIdentifier> TypeIdentifier::fromFileName(const std::filesystem::path& name,
                                                           const TypeIdentifier& conformingTo) {
    // Only the last extension counts, and it comes with its dot: "photo.JPG" gives ".JPG", while
    // "a.tar.gz" gives ".gz". A name such as ".png" has no extension by the rules of
    // std::filesystem.
    const std::string extension = name.filename().extension().string();
    // Covers both no extension and a lone dot, as in "name.", before the dot is cut off.
    if (extension.size() < 2) return std::nullopt;
    return fromFilenameExtension(std::string_view(extension).substr(1), conformingTo);
}

std::optional<TypeIdentifier> TypeIdentifier::fromMimeType(std::string_view mimeType,
                                                           const TypeIdentifier& conformingTo) {
    // Without a ";" find() returns npos and substr() keeps the whole text. " Text/HTML ;
    // charset=utf-8" is cut to " Text/HTML ", trimmed to "Text/HTML" and found as "public.html".
    std::string_view bare = mimeType.substr(0, mimeType.find(';'));
    while (!bare.empty() && (bare.back() == ' ' || bare.back() == '\t')) bare.remove_suffix(1);
    while (!bare.empty() && (bare.front() == ' ' || bare.front() == '\t')) bare.remove_prefix(1);
    return firstWith(bare, &Entry::mimeTypes, conformingTo);
}

// For identifiers that are certain to be in the table. The assertion checks this in debug builds
// only, so renaming a table entry means changing the accessor below that names it.
TypeIdentifier TypeIdentifier::known(std::string_view identifier) {
    const Entry* e = find(identifier);
    assert(e);
    return TypeIdentifier(e);
}

TypeIdentifier TypeIdentifier::item() { return known("public.item"); }
TypeIdentifier TypeIdentifier::content() { return known("public.content"); }
// The default filter of the lookups by extension, file name and MIME type.
TypeIdentifier TypeIdentifier::data() { return known("public.data"); }
TypeIdentifier TypeIdentifier::directory() { return known("public.directory"); }
TypeIdentifier TypeIdentifier::folder() { return known("public.folder"); }
// A sibling of folder() under "public.directory": a package conforms to directory() but not to
// folder().
TypeIdentifier TypeIdentifier::package() { return known("com.apple.package"); }
TypeIdentifier TypeIdentifier::applicationBundle() { return known("com.apple.application-bundle"); }
// Its only parent is "public.item", so a symbolic link does not conform to data(), whereas an
// alias file does.
TypeIdentifier TypeIdentifier::symbolicLink() { return known("public.symlink"); }
TypeIdentifier TypeIdentifier::aliasFile() { return known("com.apple.alias-file"); }
TypeIdentifier TypeIdentifier::url() { return known("public.url"); }
TypeIdentifier TypeIdentifier::fileUrl() { return known("public.file-url"); }
TypeIdentifier TypeIdentifier::text() { return known("public.text"); }
TypeIdentifier TypeIdentifier::plainText() { return known("public.plain-text"); }
// Has no extension or MIME type of its own, so "txt" and "text/plain" give plainText() and this
// type is reached only by identifier.
TypeIdentifier TypeIdentifier::utf8PlainText() { return known("public.utf8-plain-text"); }
// HTML and JSON stand directly under "public.text", so they conform to text() but not to
// plainText().
TypeIdentifier TypeIdentifier::html() { return known("public.html"); }
TypeIdentifier TypeIdentifier::json() { return known("public.json"); }
TypeIdentifier TypeIdentifier::image() { return known("public.image"); }
TypeIdentifier TypeIdentifier::png() { return known("public.png"); }
TypeIdentifier TypeIdentifier::jpeg() { return known("public.jpeg"); }
TypeIdentifier TypeIdentifier::tiff() { return known("public.tiff"); }
TypeIdentifier TypeIdentifier::gif() { return known("com.compuserve.gif"); }
TypeIdentifier TypeIdentifier::pdf() { return known("com.adobe.pdf"); }

// The reference points into the table, so it outlives this object.
const std::string& TypeIdentifier::identifier() const { return m_entry->identifier; }

bool TypeIdentifier::conforms(const TypeIdentifier& to) const { return entryConforms(m_entry, to.m_entry); }

// The first extension in the entry, without a dot. It can differ from the one looked up: "jpg"
// finds the JPEG type, whose preferred extension is "jpeg".
std::optional<std::string> TypeIdentifier::preferredFilenameExtension() const {
    if (m_entry->extensions.empty()) return std::nullopt;
    return m_entry->extensions.front();
}

// None is possible even for a type with an extension: "public.camera-raw-image" has "raw" but no
// MIME type.
std::optional<std::string> TypeIdentifier::preferredMimeType() const {
    if (m_entry->mimeTypes.empty()) return std::nullopt;
    return m_entry->mimeTypes.front();
}

std::optional<std::string> TypeIdentifier::localizedDescription() const { return m_entry->description; }

bool isImageOrPdfFileName(const std::filesystem::path& name) {
    // Goes by the name alone and never opens the file. data() lets both kinds through, as images
    // and PDFs conform to it.
    const auto type = TypeIdentifier::fromFileName(name, TypeIdentifier::data());
    // PDF needs its own test because it does not stand under "public.image". "clip.mp4" has a type
    // but passes neither test, and a name without a known extension is false before either runs.
    return type && (type->conforms(TypeIdentifier::image()) || type->conforms(TypeIdentifier::pdf()));
}

}
