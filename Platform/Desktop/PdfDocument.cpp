#include "Platform/Desktop/PdfDocument.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/ModuleBesideExecutable.hpp"

namespace tarnwick::platform::desktop {

std::unique_ptr<PdfDocument> PdfDocument::open(std::span<const std::uint8_t> bytes) {
    using Open = PdfDocument* (*)(const std::uint8_t*, std::size_t);
    static const auto entry = [] {
        auto found = moduleEntry("tarnwick-features.so", "tarnwickOpenPdf");
        if (!found) {
            static const Logger log("Tarnwick", "Documents");
            log.error("{}", found.error().message);
            return Open(nullptr);
        }
        return reinterpret_cast<Open>(*found);
    }();
    return std::unique_ptr<PdfDocument>(entry ? entry(bytes.data(), bytes.size()) : nullptr);
}

}
