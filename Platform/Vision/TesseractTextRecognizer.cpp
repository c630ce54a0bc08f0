#include "TesseractTextRecognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QDir>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <malloc.h>
#include <omp.h>

#include <map>
#include <memory>
#include <mutex>

namespace scrivla::platform {

namespace {

Q_LOGGING_CATEGORY(visionLog, "scrivla.vision")

const QList<std::pair<QString, QString>>& knownLanguages()
{
    static const QList<std::pair<QString, QString>> languages{
        {QStringLiteral("eng"), QStringLiteral("en-US")}, {QStringLiteral("deu"), QStringLiteral("de-DE")},
        {QStringLiteral("ces"), QStringLiteral("cs-CZ")}, {QStringLiteral("fra"), QStringLiteral("fr-FR")},
        {QStringLiteral("spa"), QStringLiteral("es-ES")}, {QStringLiteral("ita"), QStringLiteral("it-IT")}};
    return languages;
}

QString tagForCode(const QString& code)
{
    for (const auto& [known, tag] : knownLanguages())
        if (known == code)
            return tag;
    return code;
}

QString codeForTag(const QString& tag)
{
    for (const auto& [code, known] : knownLanguages())
        if (known == tag)
            return code;
    return tag;
}

QString systemDataFolder()
{
    const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        return QString::fromLocal8Bit(prefix);
    for (const QString& candidate : {QStringLiteral("/usr/share/tesseract-ocr/5/tessdata"),
                                     QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata"),
                                     QStringLiteral("/usr/share/tessdata")})
        if (QDir(candidate).exists())
            return candidate;
    return {};
}

// Tesseract runs parts of each line through OpenMP teams whose threads spin
// while they wait. With fewer free cores than threads (a busy machine, one
// core) the spinning starves the work: a full screen took minutes instead of
// seconds. Zero active levels makes every team this thread starts run on
// this thread alone. The setting is the calling thread's, not the process's
// (max-active-levels is a data-environment setting since OpenMP 5.0, and
// libgomp keeps one per thread), so it is made on the thread of each pass,
// before the engine runs.
void keepOpenMPToOneThread()
{
    omp_set_max_active_levels(0);
}

struct CancelState {
    const std::function<bool()>* cancelled = nullptr;
    bool stopped = false;
};

bool cancelCallback(void* state, int)
{
    auto* cancel = static_cast<CancelState*>(state);
    if (cancel->cancelled && *cancel->cancelled && (*cancel->cancelled)())
        cancel->stopped = true;
    return cancel->stopped;
}

struct Word {
    QString text;
    float confidence = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

TextObservation observation(const QList<Word>& words, int imageWidth, int imageHeight)
{
    TextObservation result;
    QStringList texts;
    int left = words.first().left, top = words.first().top, right = words.first().right,
        bottom = words.first().bottom;
    float confidence = 0;
    for (const Word& word : words) {
        texts.append(word.text);
        left = std::min(left, word.left);
        top = std::min(top, word.top);
        right = std::max(right, word.right);
        bottom = std::max(bottom, word.bottom);
        confidence += word.confidence;
    }
    result.text = texts.join(u' ');
    result.confidence = std::clamp(confidence / float(words.size()) / 100.0f, 0.0f, 1.0f);
    // Pixel rows grow downwards; the box's y grows upwards from the bottom.
    result.box = {double(left) / imageWidth, double(imageHeight - bottom) / imageHeight,
                  double(right - left) / imageWidth, double(bottom - top) / imageHeight};
    return result;
}

} // namespace

// The engines no pass is using, by configuration. A pass takes one out and
// puts it back, so no two passes share an engine.
struct TesseractTextRecognizer::Engines {
    struct End {
        void operator()(tesseract::TessBaseAPI* api) const
        {
            api->End();
            delete api;
        }
    };
    using Api = std::unique_ptr<tesseract::TessBaseAPI, End>;

    static Api start(const QString& folder, const QString& languages, bool dictionaries)
    {
        Api api(new tesseract::TessBaseAPI());
        const std::string value = dictionaries ? "1" : "0";
        const std::vector<std::string> names{"load_system_dawg", "load_freq_dawg"};
        const std::vector<std::string> values{value, value};
        if (api->Init(folder.toLocal8Bit().constData(), languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY,
                      nullptr, 0, &names, &values, false)
            != 0)
            throw TextRecognitionError(QStringLiteral("The text recognition engine could not start."));
        // Quiet: Tesseract otherwise writes progress to the standard error.
        api->SetVariable("debug_file", "/dev/null");
        return api;
    }

    Api take(const QString& key)
    {
        const std::lock_guard lock(mutex);
        const auto found = idle.find(key);
        if (found == idle.end())
            return nullptr;
        Api api = std::move(found->second);
        idle.erase(found);
        return api;
    }
    void giveBack(const QString& key, Api api)
    {
        const std::lock_guard lock(mutex);
        idle.emplace(key, std::move(api));
    }

    std::mutex mutex;
    std::multimap<QString, Api> idle;
};

TesseractTextRecognizer::TesseractTextRecognizer(QString dataFolder)
    : m_dataFolder(dataFolder.isEmpty() ? systemDataFolder() : std::move(dataFolder)),
      m_engines(std::make_unique<Engines>())
{
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

void TesseractTextRecognizer::releaseEngines() const
{
    std::multimap<QString, Engines::Api> ending;
    {
        const std::lock_guard lock(m_engines->mutex);
        ending.swap(m_engines->idle);
    }
    if (ending.empty())
        return;
    ending.clear();
    // Tesseract keeps every dictionary it loaded in one cache for the whole
    // process, also once no engine uses it (12 MiB for the capture's six
    // languages). Only those no engine uses go; a pass running meanwhile
    // keeps its own.
    tesseract::TessBaseAPI::ClearPersistentCache();
    // The engines' memory is many small blocks that malloc keeps for reuse;
    // only a trim gives the pages back.
    malloc_trim(0);
}

qsizetype TesseractTextRecognizer::keptEngines() const
{
    const std::lock_guard lock(m_engines->mutex);
    return qsizetype(m_engines->idle.size());
}

QStringList TesseractTextRecognizer::installedCodes() const
{
    QStringList codes;
    const QStringList files = QDir(m_dataFolder).entryList({QStringLiteral("*.traineddata")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString code = file.chopped(QStringLiteral(".traineddata").size());
        if (code != u"osd" && code != u"equ")
            codes.append(code);
    }
    return codes;
}

QStringList TesseractTextRecognizer::supportedLanguages(RecognitionLevel) const
{
    const QStringList codes = installedCodes();
    if (codes.isEmpty())
        throw TextRecognitionError(QStringLiteral("No text recognition languages are installed."));
    QStringList tags;
    for (const QString& code : codes)
        tags.append(tagForCode(code));
    return tags;
}

QList<TextObservation> TesseractTextRecognizer::recognize(const QImage& image, const TextRecognitionOptions& options,
                                                          const std::function<bool()>& cancelled) const
{
    const QStringList installed = installedCodes();
    if (installed.isEmpty())
        throw TextRecognitionError(QStringLiteral("No text recognition languages are installed."));
    QStringList codes;
    for (const QString& tag : options.languages) {
        const QString code = codeForTag(tag);
        if (installed.contains(code) && !codes.contains(code))
            codes.append(code);
    }
    if (codes.isEmpty())
        codes = installed.contains(QStringLiteral("eng")) ? QStringList{QStringLiteral("eng")} : QStringList{installed.first()};
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};

    keepOpenMPToOneThread();
    const QString languages = codes.join(u'+');
    const bool dictionaries = options.languageCorrection;
    const QString key = languages + u'|' + (dictionaries ? u'd' : u'-');
    Engines::Api engine = m_engines->take(key);
    if (!engine)
        engine = Engines::start(m_dataFolder, languages, dictionaries);
    // Cleared and kept for the next pass however this one ends.
    const auto keep = qScopeGuard([this, &key, &engine] {
        engine->Clear();
        m_engines->giveBack(key, std::move(engine));
    });
    tesseract::TessBaseAPI& api = *engine;
    // The accurate pass looks again for scattered text the first one missed.
    api.SetPageSegMode(options.level == RecognitionLevel::accurate ? tesseract::PSM_SPARSE_TEXT : tesseract::PSM_AUTO);
    const QImage pixels = image.convertToFormat(QImage::Format_RGB888);
    api.SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3, int(pixels.bytesPerLine()));
    api.SetSourceResolution(300);

    CancelState cancel{&cancelled};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelCallback;
    monitor.cancel_this = &cancel;
    const int status = api.Recognize(&monitor);
    if (cancel.stopped || (cancelled && cancelled()))
        throw TextRecognitionCancelled();
    if (status != 0) {
        qCInfo(visionLog) << "Text recognition failed on an image";
        return {};
    }

    QList<TextObservation> observations;
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (iterator) {
        QList<Word> segment;
        int lineHeight = 0;
        const auto flush = [&] {
            if (!segment.isEmpty())
                observations.append(observation(segment, pixels.width(), pixels.height()));
            segment.clear();
        };
        do {
            if (iterator->Empty(tesseract::RIL_WORD))
                continue;
            if (iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                flush();
                int left = 0, top = 0, right = 0, bottom = 0;
                iterator->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
                lineHeight = bottom - top;
            }
            const std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_WORD));
            Word word;
            word.text = QString::fromUtf8(text ? text.get() : "").trimmed();
            word.confidence = iterator->Confidence(tesseract::RIL_WORD);
            iterator->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom);
            if (word.text.isEmpty())
                continue;
            if (!segment.isEmpty() && word.left - segment.last().right > wordGapSplitFactor * lineHeight)
                flush();
            segment.append(word);
        } while (iterator->Next(tesseract::RIL_WORD));
        flush();
    }
    return observations;
}

} // namespace scrivla::platform
