#pragma once
// Text recognition with Tesseract's LSTM engine over the installed language
// data. Starting an engine takes about a second, so engines are kept between
// passes until `releaseEngines`; a pass takes one that no other pass is
// using, on whatever thread it runs. Tesseract's headers stay in the .cpp.

#include "TextRecognizer.h"

#include <memory>

namespace scrivla::platform {

class TesseractTextRecognizer final : public TextRecognizer {
public:
    // `dataFolder`: the tessdata folder; empty: TESSDATA_PREFIX, else the
    // system's.
    explicit TesseractTextRecognizer(QString dataFolder = {});
    ~TesseractTextRecognizer() override;
    TesseractTextRecognizer(const TesseractTextRecognizer&) = delete;
    TesseractTextRecognizer& operator=(const TesseractTextRecognizer&) = delete;

    QStringList supportedLanguages(RecognitionLevel level) const override;
    QList<TextObservation> recognize(const QImage& image, const TextRecognitionOptions& options,
                                     const std::function<bool()>& cancelled) const override;
    // Ends the engines no pass is using, and the dictionaries only they
    // used, and hands the freed memory back to the system.
    void releaseEngines() const override;
    // Engines kept for the next pass, one per configuration (languages,
    // dictionaries) and per pass that ran at the same time.
    qsizetype keptEngines() const;

    // Two words of one line further apart than this many line heights are
    // separate observations, as table cells are.
    static constexpr double wordGapSplitFactor = 2.0;

private:
    struct Engines;

    QStringList installedCodes() const;

    QString m_dataFolder;
    std::unique_ptr<Engines> m_engines;
};

} // namespace scrivla::platform
