#pragma once
// Text recognition with Tesseract's LSTM engine over the installed language
// data. Tesseract's headers stay in the .cpp.

#include "TextRecognizer.h"

namespace scrivla::platform {

class TesseractTextRecognizer final : public TextRecognizer {
public:
    // `dataFolder`: the tessdata folder; empty: TESSDATA_PREFIX, else the
    // system's.
    explicit TesseractTextRecognizer(QString dataFolder = {});

    QStringList supportedLanguages(RecognitionLevel level) const override;
    QList<TextObservation> recognize(const QImage& image, const TextRecognitionOptions& options,
                                     const std::function<bool()>& cancelled) const override;

    // Two words of one line further apart than this many line heights are
    // separate observations, as table cells are.
    static constexpr double wordGapSplitFactor = 2.0;

private:
    QStringList installedCodes() const;

    QString m_dataFolder;
};

} // namespace scrivla::platform
