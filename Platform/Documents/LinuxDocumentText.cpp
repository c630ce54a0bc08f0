/*
 * Picks the reader by the caller's type and never looks at the data to guess it; a value outside
 * the two cases throws unreadable.
 */
#include "LinuxDocumentText.h"

#include "QuaZipWordReader.h"
#include "IcuRtfTextReader.h"

namespace scrivla::platform {

QString LinuxDocumentText::plainText(const QByteArray& data, RichDocumentType type, qsizetype maximumLength) const
{
    switch (type) {
    case RichDocumentType::rtf: return rtfPlainText(data, maximumLength);
    case RichDocumentType::officeOpenXML: return wordPlainText(data, maximumLength);
    }
    throw DocumentTextError(DocumentTextErrorCase::unreadable);
}

} // namespace scrivla::platform
