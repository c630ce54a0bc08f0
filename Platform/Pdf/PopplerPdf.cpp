/*
 * Opens PDF bytes with Poppler and hands out documents and pages behind the interfaces of Pdf.h.
 * The reader makes a document and the document makes pages, each wrapper owning its Poppler
 * object. Failures to open or find something come back as null, while a failed drawing throws.
 */
#include "PopplerPdf.h"

#include <poppler-qt6.h>

#include <QLoggingCategory>
#include <QVariant>

#include <cmath>
#include <mutex>

namespace scrivla::platform {

namespace {

Q_LOGGING_CATEGORY(pdfLog, "scrivla.pdf")

// Poppler's messages can quote the document, so only their arrival is logged.
void logPopplerMessage(const QString&, const QVariant&)
{
    qCInfo(pdfLog) << "Poppler reported a problem with a document";
}

// Poppler carries the abort check as an opaque value, here the address of the caller's
// `AbortCheck`. An empty check never stops the drawing.
bool abortRequested(const QVariant& payload)
{
    const auto* check = reinterpret_cast<const AbortCheck*>(payload.value<quintptr>());
    return check && *check && (*check)();
}

class PopplerPage final : public PdfPage {
public:
    explicit PopplerPage(std::unique_ptr<Poppler::Page> page) : m_page(std::move(page)) {}

    // A null rectangle asks Poppler for the text of the whole page.
    QString text() const override { return m_page->text(QRectF()); }

    QImage render(int maximumWidth, int maximumHeight, const AbortCheck& aborted) const override
    {
        const QSizeF points = m_page->pageSizeF();
        // An empty or non-finite box could make any render size; refuse it.
        if (!std::isfinite(points.width()) || !std::isfinite(points.height()) || points.width() <= 0
            || points.height() <= 0)
            throw PdfRenderError();
        // The tighter side decides the scale. A page of 600 x 800 points within 1200 x 1200 pixels
        // gives min(2.0, 1.5) = 1.5, hence 108 dpi and an image of 900 x 1200.
        const double scale = std::min(maximumWidth / points.width(), maximumHeight / points.height());
        const double resolution = 72.0 * scale;
        // Rounding down can reach 0 for a very thin page, so each side keeps at least one pixel.
        // Both maxima must be at least 1, as `std::clamp` needs ordered bounds.
        const int width = std::clamp(int(std::floor(points.width() * scale)), 1, maximumWidth);
        const int height = std::clamp(int(std::floor(points.height() * scale)), 1, maximumHeight);
        // The address of `aborted` stays valid because the rendering finishes before this call
        // returns.
        QImage image = m_page->renderToImage(resolution, resolution, 0, 0, width, height, Poppler::Page::Rotate0,
                                             nullptr, nullptr, abortRequested,
                                             QVariant::fromValue(reinterpret_cast<quintptr>(&aborted)));
        if (image.isNull())
            throw PdfRenderError();
        return image;
    }

private:
    std::unique_ptr<Poppler::Page> m_page;
};

class PopplerDocument final : public PdfDocument {
public:
    explicit PopplerDocument(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document))
    {
        m_document->setRenderHint(Poppler::Document::Antialiasing);
        m_document->setRenderHint(Poppler::Document::TextAntialiasing);
    }

    bool isLocked() const override { return m_document->isLocked(); }
    int pageCount() const override { return m_document->numPages(); }

    // Indexes start at 0. A Poppler page refers to its document's data, so the page must be
    // destroyed before the document.
    std::unique_ptr<PdfPage> page(int index) const override
    {
        if (index < 0 || index >= m_document->numPages())
            return nullptr;
        std::unique_ptr<Poppler::Page> page = m_document->page(index);
        if (!page)
            return nullptr;
        return std::make_unique<PopplerPage>(std::move(page));
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
};

} // namespace

PopplerPdf::PopplerPdf()
{
    // The message function is global to Poppler, so one installation serves every reader, even
    // when several are made at once.
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction(logPopplerMessage, QVariant()); });
}

std::unique_ptr<PdfDocument> PopplerPdf::open(const QByteArray& data) const
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(data);
    // An encrypted document still opens without its password; it then reports itself through
    // `isLocked`.
    if (!document)
        return nullptr;
    return std::make_unique<PopplerDocument>(std::move(document));
}

} // namespace scrivla::platform
