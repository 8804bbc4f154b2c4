#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// A uniform type identifier from the one table every feature shares ("public.png", "com.adobe.pdf"), with
// the types it conforms to, its file-name extensions and MIME types. Only types in the table exist: an
// unknown extension or MIME type gives none.
class TypeIdentifier {
public:
    static std::optional<TypeIdentifier> withIdentifier(std::string_view identifier);
    // The first type with this extension (any letter case, no leading ".") that conforms to `conformingTo`.
    static std::optional<TypeIdentifier> fromFilenameExtension(std::string_view extension,
                                                               const TypeIdentifier& conformingTo = data());
    // The type of a file name's extension ("photo.JPG"); a name without one, or only a leading dot, has none.
    static std::optional<TypeIdentifier> fromFileName(const std::filesystem::path& name,
                                                      const TypeIdentifier& conformingTo = data());
    // Any letter case; parameters after ";" are ignored ("text/html; charset=utf-8").
    static std::optional<TypeIdentifier> fromMimeType(std::string_view mimeType,
                                                      const TypeIdentifier& conformingTo = data());

    static TypeIdentifier item();
    static TypeIdentifier content();
    static TypeIdentifier data();
    static TypeIdentifier directory();
    static TypeIdentifier folder();
    static TypeIdentifier package();
    static TypeIdentifier applicationBundle();
    static TypeIdentifier symbolicLink();
    static TypeIdentifier aliasFile();
    static TypeIdentifier url();
    static TypeIdentifier fileUrl();
    static TypeIdentifier text();
    static TypeIdentifier plainText();
    static TypeIdentifier utf8PlainText();
    static TypeIdentifier html();
    static TypeIdentifier json();
    static TypeIdentifier image();
    static TypeIdentifier png();
    static TypeIdentifier jpeg();
    static TypeIdentifier tiff();
    static TypeIdentifier gif();
    static TypeIdentifier pdf();

    const std::string& identifier() const;
    // True for the type itself and every type above it ("public.png" conforms to "public.image",
    // "public.data" and "public.item").
    bool conforms(const TypeIdentifier& to) const;
    std::optional<std::string> preferredFilenameExtension() const;
    std::optional<std::string> preferredMimeType() const;
    // The English description ("PDF document", "PNG image"); none for abstract types without one.
    std::optional<std::string> localizedDescription() const;

    bool operator==(const TypeIdentifier& o) const { return m_entry == o.m_entry; }

    struct Entry;

private:
    explicit TypeIdentifier(const Entry* entry) : m_entry(entry) {}
    static TypeIdentifier known(std::string_view identifier);
    const Entry* m_entry;
};

// Whether a file name names an image or a PDF by its extension.
bool isImageOrPdfFileName(const std::filesystem::path& name);

}
