#include "LinuxDocumentText.h"

#include "QuaZipWordReader.h"
#include "IcuRtfTextReader.h"

namespace scrivla::platform {

QString LinuxDocumentText::plainText(const QByteArray& data, RichDocumentType type) const
{
    switch (type) {
    case RichDocumentType::rtf: return rtfPlainText(data);
    case RichDocumentType::officeOpenXML: return wordPlainText(data);
    }
    throw DocumentTextError(DocumentTextErrorCase::unreadable);
}

} // namespace scrivla::platform
