#pragma once
// Turns a chosen or dropped file into one text-only library item, or fails
// with one DocumentError. Every limit is checked before and while reading, so
// oversized or hostile input is refused before it costs memory or time.
//
// The importer is an actor: its calls run one at a time on its own worker,
// never on the main thread. It keeps nothing between calls.

#include "ReferenceDocument.h"

#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

namespace scrivla::platform {
class DocumentTextReader;
class ImageSource;
class PdfReader;
class TextRecognizer;
} // namespace scrivla::platform

namespace scrivla {

class Clock;

class DocumentImporter {
public:
    // Accepted file-name extensions, compared in lower case.
    static const QStringList& extensions();

    static constexpr qint64 maximumFileSize = 10'000'000;
    static constexpr qsizetype maximumFiles = 4;
    static constexpr qsizetype maximumNameCharacters = 180;
    static constexpr qint64 maximumWordEntries = 2000;
    static constexpr qint64 maximumWordUncompressedBytes = 20'000'000;
    static constexpr int maximumPages = 40;
    static constexpr qsizetype maximumPDFText = 60'000;
    static constexpr int pageRenderWidth = 1800;
    static constexpr int pageRenderHeight = 2400;
    static constexpr int imageMaximumSide = 2400;

    // The host's readers; all of them outlive the importer and may be used
    // from its worker.
    struct Readers {
        const platform::DocumentTextReader& documents;
        const platform::PdfReader& pdf;
        const platform::ImageSource& images;
        const platform::TextRecognizer& recognizer;
    };

    // `clock` gives `importedAt`.
    DocumentImporter(Clock& clock, Readers readers);
    ~DocumentImporter();
    DocumentImporter(const DocumentImporter&) = delete;
    DocumentImporter& operator=(const DocumentImporter&) = delete;

    // 1 to 4 files in order; a later file whose text the call already holds
    // (by content identity) is dropped. Any error ends the whole call.
    QCoro::Task<QList<ReferenceDocument>> extractAll(QList<QUrl> locations, CancellationToken token = {});
    // One file; file-system failures are FileError.
    QCoro::Task<ReferenceDocument> extract(QUrl location, CancellationToken token = {});
    // The type is chosen by the extension of `fileName`, never by the content.
    QCoro::Task<ReferenceDocument> extract(QByteArray data, QString fileName, CancellationToken token = {});

    // The ZIP pre-check of a Word document: throws DocumentError(unreadable),
    // or tooLarge when the declared sizes add up to more than the limit.
    static void validateDOCXArchive(const QByteArray& data);

private:
    struct Work;
    std::shared_ptr<Work> m_work;
    // Declared last, so a running job ends before the rest goes.
    SerialWorker m_worker;
};

} // namespace scrivla
