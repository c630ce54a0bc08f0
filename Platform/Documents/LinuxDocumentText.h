#pragma once
// The document text readers of this build: our own RTF reader and QuaZip for
// Word documents.

#include "DocumentText.h"

namespace scrivla::platform {

class LinuxDocumentText final : public DocumentTextReader {
public:
    QString plainText(const QByteArray& data, RichDocumentType type, qsizetype maximumLength) const override;
};

} // namespace scrivla::platform
