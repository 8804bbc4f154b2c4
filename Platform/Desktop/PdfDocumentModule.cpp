// PdfDocument on poppler in the module beside the executable, and the symbol PdfDocument::open looks up.
#include <QByteArray>
#include <poppler-qt6.h>

#include "Platform/Desktop/PdfDocument.hpp"

namespace tarnwick::platform::desktop {
namespace {

// Relies on a non-null document, which tarnwickOpenPdf checks before constructing one.
class PopplerDocument final : public PdfDocument {
public:
    explicit PopplerDocument(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}

    int pageCount() const override { return m_document->numPages(); }

    QSizeF pageSize(int index) const override {
        // Indexes count from 0: with three pages, 0 to 2 are valid, while -1 and 3 give an empty
        // size.
        const auto page = index >= 0 && index < m_document->numPages() ? m_document->page(index) : nullptr;
        return page ? page->pageSizeF() : QSizeF();
    }

    QImage render(int index, double dpi) const override {
        const auto page = index >= 0 && index < m_document->numPages() ? m_document->page(index) : nullptr;
        // A point is 1/72 inch, so at 144 dpi a page 612 points wide renders 1224 pixels wide.
        return page ? page->renderToImage(dpi, dpi) : QImage();
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
};

}
}

extern "C" __attribute__((visibility("default"))) tarnwick::platform::desktop::PdfDocument*
tarnwickOpenPdf(const std::uint8_t* bytes, std::size_t size) {
    // QByteArray copies the bytes here, so the caller's buffer need not outlive the call.
    auto document = Poppler::Document::loadFromData(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)));
    if (!document || document->isLocked() || document->numPages() < 1) return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    // Ownership passes to the caller as a raw pointer; PdfDocument::open wraps it in a unique_ptr.
    return new tarnwick::platform::desktop::PopplerDocument(std::move(document));
}
