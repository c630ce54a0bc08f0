#pragma once
// PDF documents through Poppler-Qt6; Poppler's headers stay in the .cpp.

#include "Pdf.h"

namespace scrivla::platform {

class PopplerPdf final : public PdfReader {
public:
    PopplerPdf();
    std::unique_ptr<PdfDocument> open(const QByteArray& data) const override;
};

} // namespace scrivla::platform
