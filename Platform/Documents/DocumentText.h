#pragma once
// The plain text of rich documents held in memory (RTF and Word .docx). The
// readers write no temporary file and fetch nothing.

#include <QByteArray>
#include <QString>

#include <exception>

namespace scrivla::platform {

enum class RichDocumentType { rtf, officeOpenXML };

enum class DocumentTextErrorCase {
    unreadable, // not a document of the type, or damaged
    tooLarge,   // more content than a reader unpacks
    tooMuchText, // more text than the caller takes
};

class DocumentTextError : public std::exception {
public:
    explicit DocumentTextError(DocumentTextErrorCase code) : m_code(code) {}
    DocumentTextErrorCase code() const { return m_code; }
    const char* what() const noexcept override;

private:
    DocumentTextErrorCase m_code;
};

class DocumentTextReader {
public:
    virtual ~DocumentTextReader() = default;
    // Throws DocumentTextError; tooMuchText as soon as the text passes
    // `maximumLength` UTF-16 units, without reading the rest.
    virtual QString plainText(const QByteArray& data, RichDocumentType type, qsizetype maximumLength) const = 0;
};

} // namespace scrivla::platform
