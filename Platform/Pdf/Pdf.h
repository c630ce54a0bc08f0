#pragma once
// PDF documents read from memory: whether they are locked, their pages, a
// page's own text, and a page rendered for text recognition.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace scrivla::platform {

// A page that cannot be drawn within the render limits, or whose drawing
// failed.
class PdfRenderError : public std::exception {
public:
    const char* what() const noexcept override { return "the page could not be rendered"; }
};

// True once the work should stop; polled while a page is drawn.
using AbortCheck = std::function<bool()>;

class PdfPage {
public:
    virtual ~PdfPage() = default;
    // The page's text layer; empty when it has none.
    virtual QString text() const = 0;
    // The page's media box drawn to fit within `maximumWidth` × `maximumHeight`
    // pixels, keeping its aspect ratio. Throws PdfRenderError.
    virtual QImage render(int maximumWidth, int maximumHeight, const AbortCheck& aborted) const = 0;
};

class PdfDocument {
public:
    virtual ~PdfDocument() = default;
    // Encrypted and not unlocked.
    virtual bool isLocked() const = 0;
    virtual int pageCount() const = 0;
    // Null when the page is missing.
    virtual std::unique_ptr<PdfPage> page(int index) const = 0;
};

class PdfReader {
public:
    virtual ~PdfReader() = default;
    // Null when the bytes are not a PDF it can open.
    virtual std::unique_ptr<PdfDocument> open(const QByteArray& data) const = 0;
};

} // namespace scrivla::platform
