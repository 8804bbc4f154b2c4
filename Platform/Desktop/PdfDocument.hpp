#pragma once
#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <span>

namespace tarnwick::platform::desktop {

// A PDF opened by poppler, antialiased. Poppler and the libraries it brings are in the module beside the
// executable (tarnwick-features.so; ModuleBesideExecutable.hpp), loaded on the first document opened.
class PdfDocument {
public:
    virtual ~PdfDocument() = default;
    // The document in these bytes; none when it does not open, is locked or has no page, or the module
    // does not load (logged).
    static std::unique_ptr<PdfDocument> open(std::span<const std::uint8_t> bytes);

    virtual int pageCount() const = 0;
    // In points; empty when there is no such page.
    virtual QSizeF pageSize(int index) const = 0;
    // Null when there is no such page or it does not draw.
    virtual QImage render(int index, double dpi) const = 0;
};

}
