/*
 * Opens documents through a function looked up in the features module.
 */
#include "Platform/Desktop/PdfDocument.hpp"

#include "Foundation/ModuleBesideExecutable.hpp"

namespace tarnwick::platform::desktop {

std::unique_ptr<PdfDocument> PdfDocument::open(std::span<const std::uint8_t> bytes) {
    using Open = PdfDocument* (*)(const std::uint8_t*, std::size_t);
    // Looked up once per process; a failure is kept too, so later opens return null without
    // retrying.
    static const auto entry = reinterpret_cast<Open>(moduleEntryOrLogged("tarnwick-features.so", "tarnwickOpenPdf", "Documents"));
    return std::unique_ptr<PdfDocument>(entry ? entry(bytes.data(), bytes.size()) : nullptr);
}

}
