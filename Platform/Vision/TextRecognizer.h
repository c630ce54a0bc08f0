#pragma once
// Text recognition in images: one pass at a level, giving the lines found.
// Boxes are normalised to the image, x growing to the right and y growing
// upwards (0 is the bottom edge).

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace scrivla::platform {

enum class RecognitionLevel { fast, accurate };

struct TextRecognitionOptions {
    RecognitionLevel level = RecognitionLevel::fast;
    bool languageCorrection = false;
    // Language tags such as "en-US"; empty: the recognizer's own choice.
    QStringList languages;
};

struct NormalizedBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const NormalizedBox&) const = default;
};

struct TextObservation {
    QString text;
    // From 0 to 1.
    float confidence = 0;
    NormalizedBox box;
};

// Recognition cannot run at all (no language data, an engine that fails to
// start). The message is plain and holds no image content.
class TextRecognitionError : public std::exception {
public:
    explicit TextRecognitionError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Thrown when the cancel check asked a running pass to stop.
class TextRecognitionCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "text recognition was cancelled"; }
};

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // Throws TextRecognitionError.
    virtual QStringList supportedLanguages(RecognitionLevel level) const = 0;
    // The lines in reading order. Throws TextRecognitionError, or
    // TextRecognitionCancelled once `cancelled` returns true.
    virtual QList<TextObservation> recognize(const QImage& image, const TextRecognitionOptions& options,
                                             const std::function<bool()>& cancelled) const = 0;
    // Gives back what is kept between passes (engines, language data); the
    // next pass starts it again. A pass under way keeps what it uses.
    // Safe from any thread.
    virtual void releaseEngines() const = 0;
};

} // namespace scrivla::platform
