/*
 * Turns files or raw bytes into reference documents with plain text. The public coroutines queue a
 * job on the importer's worker and await it; the job runs fromFile, which checks and reads the
 * file, and then fromData, which picks a reader by the name's extension, cleans the text and
 * validates the item. Pictures, and PDF pages without text of their own, go through text
 * recognition, which marks the document as OCR. The cancellation token travels down the whole path
 * and is checked between the slow steps.
 */
#include "DocumentImporter.h"

#include "DocumentError.h"

#include "Platform/Documents/DocumentText.h"
#include "Platform/Pdf/Pdf.h"
#include "Platform/Vision/ImageSource.h"
#include "Platform/Vision/TextRecognizer.h"
#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Text.h"

#include <QCoroFuture>
#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/uchar.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scrivla {

namespace {

// Being noreturn, it can end a function that owes a value, and a switch case in richText that
// calls it does not fall into the next one.
[[noreturn]] void fail(DocumentErrorCase code)
{
    throw DocumentError(code);
}

// The part after the last dot of the name; none for a name without one, or
// with only a leading dot.
QString pathExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A trailing dot counts as no extension too: "notes." gives none, while "a.tar.gz" gives "gz".
    if (dot <= 0 || dot == fileName.size() - 1)
        return {};
    return fileName.mid(dot + 1);
}

std::optional<QString> decodeStrictUtf8(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(data);
    // None is not a failure yet: it sends plainText on to the other encodings.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeUtf16(const QByteArray& data, QStringDecoder::Encoding order)
{
    // An odd number of bytes cannot be made up of whole 16-bit units.
    if (data.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(order, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError() || text::hasLoneSurrogate(text))
        return std::nullopt;
    return text;
}

// UTF-16 without a byte-order mark only where the zero bytes leave no doubt:
// none on one side of the units, and on the other side in at least half of
// them (the high bytes of Latin text).
std::optional<QStringDecoder::Encoding> unmarkedUtf16Order(const QByteArray& data)
{
    // Ruling out empty data matters below: with zero units, "at least half" would hold without a
    // single zero byte.
    if (data.isEmpty() || data.size() % 2 != 0)
        return std::nullopt;
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    for (qsizetype i = 0; i < data.size(); i += 2) {
        evenZeros += data[i] == '\0';
        oddZeros += data[i + 1] == '\0';
    }
    const qsizetype units = data.size() / 2;
    // "Hé" as 48 00 E9 00 has no zero at even places and two at odd ones; 2 * 2 >= 2 units, so it
    // is little-endian.
    if (evenZeros == 0 && oddZeros * 2 >= units)
        return QStringDecoder::Utf16LE;
    if (oddZeros == 0 && evenZeros * 2 >= units)
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

// Lets the unique_ptr close the converter on each way out of decodeSingleByte.
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The bytes in a single-byte encoding; none when a byte has no character in
// it or stands for a control character no text file holds.
std::optional<QString> decodeSingleByte(const QByteArray& data, const char* encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(encoding, &status));
    // Multi-byte encodings are refused here, whatever name the caller passes.
    if (U_FAILURE(status) || ucnv_getMaxCharSize(converter.get()) != 1)
        return std::nullopt;
    // By default ICU puts a substitute character in place of a byte it cannot map. Stopping
    // instead turns such a byte into a failed status, which rules the encoding out.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    QString text(data.size() * 2, Qt::Uninitialized);
    const qsizetype length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                           data.constData(), int32_t(data.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(length);
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        // The range 0x80 to 0x9F helps to tell ISO-8859-1 from Windows-1252: byte 0x93 is a
        // control character in the first, which rejects it, and a curly quote in the second.
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\v' && c != u'\f' && c != u'\r') || c == 0x7F
            || (c >= 0x80 && c < 0xA0))
            return std::nullopt;
    }
    return text;
}

// Signs of the wrong code page: symbols other than letters, outside ASCII,
// touching a letter ("Pøíli¹" for Czech read as Latin-1).
qsizetype misplacedSymbols(const QString& text)
{
    // Accepts positions outside the text, so the loop can ask for both neighbours at either end.
    const auto isLetter = [&](qsizetype i) { return i >= 0 && i < text.size() && u_isUAlphabetic(text.at(i).unicode()); };
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // In "Pøíli¹" the ø and í are letters and do not count; the ¹ touches an i, which gives 1.
        // Read as ISO-8859-2 the same bytes are "Příliš" and give 0. A symbol standing apart, as
        // in "5 €", is not counted.
        if (c >= 0x80 && !u_isUAlphabetic(c) && (isLetter(i - 1) || isLetter(i + 1)))
            ++count;
    }
    return count;
}

// Text in a legacy single-byte code page: the detector's candidates and
// Windows-1252 (the usual one for Latin text), the one whose reading puts
// the fewest symbols inside words, then the one the detector trusts most.
std::optional<QString> decodeLegacy(const QByteArray& data)
{
    struct Candidate {
        QByteArray encoding;
        int confidence = 0;
    };
    std::vector<Candidate> candidates;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    ucsdet_setText(detector.get(), data.constData(), int32_t(data.size()), &status);
    int32_t count = 0;
    // The array of matches belongs to the detector, so it is not freed here and must not be used
    // after the detector is closed.
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    // If detection failed, the loop is skipped and Windows-1252 remains as the one candidate.
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        const QByteArray name = ucsdet_getName(matches[i], &status);
        // EBCDIC code pages stand for no desktop text file.
        if (name.startsWith("ISO-8859-") || name.startsWith("windows-125") || name == "KOI8-R")
            candidates.push_back({name, ucsdet_getConfidence(matches[i], &status)});
    }
    candidates.push_back({"windows-1252", 0});

    std::optional<QString> best;
    std::pair<qsizetype, int> bestRank;
    for (const Candidate& candidate : candidates) {
        std::optional<QString> text = decodeSingleByte(data, candidate.encoding.constData());
        if (!text)
            continue;
        // Pairs compare by their first value, then the second, and the lower rank wins; hence the
        // negated confidence. (0, -30) beats (1, -80), and (0, -60) beats (0, -30). On a tie the
        // earlier candidate stays.
        const std::pair<qsizetype, int> rank(misplacedSymbols(*text), -candidate.confidence);
        if (!best || rank < bestRank) {
            best = std::move(text);
            bestRank = rank;
        }
    }
    return best;
}

// UTF-8; UTF-16 with a byte-order mark or an unmistakable pattern of zero
// bytes; otherwise a legacy single-byte code page.
QString plainText(const QByteArray& data)
{
    std::optional<QString> text = decodeStrictUtf8(data);
    if (!text) {
        // The bytes FE and FF do not occur in UTF-8, so text with either mark has already failed
        // the strict reading. The mark itself is cut off before decoding.
        if (data.startsWith("\xFE\xFF"))
            text = decodeUtf16(data.sliced(2), QStringDecoder::Utf16BE);
        else if (data.startsWith("\xFF\xFE"))
            text = decodeUtf16(data.sliced(2), QStringDecoder::Utf16LE);
        else if (const auto order = unmarkedUtf16Order(data))
            text = decodeUtf16(data, *order);
        else
            text = decodeLegacy(data);
    }
    // A NUL character refuses the text whichever encoding produced it.
    if (!text || text->contains(QChar(u'\0')))
        fail(DocumentErrorCase::unreadable);
    return *text;
}

QString richText(const platform::DocumentTextReader& reader, const QByteArray& data, platform::RichDocumentType type)
{
    // White space at the ends is trimmed afterwards, so the reader may hold
    // more than an item's text; a text with more blank space than the item's
    // whole limit is no real document, and reading it further only costs time.
    constexpr qsizetype readLimit = 2 * ReferenceDocument::maximumTextLength;
    try {
        return reader.plainText(data, type, readLimit);
    } catch (const platform::DocumentTextError& error) {
        // The reader's errors are translated, so that a size problem keeps its own message instead
        // of ending as `unreadable` in fromData.
        switch (error.code()) {
        case platform::DocumentTextErrorCase::tooLarge: fail(DocumentErrorCase::tooLarge);
        case platform::DocumentTextErrorCase::tooMuchText: fail(DocumentErrorCase::tooMuchText);
        case platform::DocumentTextErrorCase::unreadable: break;
        }
        fail(DocumentErrorCase::unreadable);
    }
}

// Little-endian, and without a bounds check: the caller must make sure that at + 1 lies inside the
// data. Reading through uchar keeps a byte such as 0x80 from being sign-extended.
quint32 read16(const QByteArray& data, qint64 at)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    return quint32(bytes[at]) | (quint32(bytes[at + 1]) << 8);
}

// The bytes 50 4B 05 06 give 0x06054B50. The caller must make sure that four bytes are there.
quint32 read32(const QByteArray& data, qint64 at)
{
    return read16(data, at) | (read16(data, at + 2) << 16);
}

} // namespace

// The part of the importer that jobs use. Each job holds a shared pointer to it, so it can outlive
// the importer object; the clock is held by reference and has to live as long as the last job.
struct DocumentImporter::Work {
    Clock& clock;
    Readers readers;

    ReferenceDocument fromFile(const QUrl& location, const CancellationToken& token) const;
    ReferenceDocument fromData(const QByteArray& data, const QString& fileName, const CancellationToken& token) const;
    QString readText(const QByteArray& data, const QString& extension, bool& usedOCR,
                     const CancellationToken& token) const;
    QString pdfText(const QByteArray& data, bool& usedOCR, const CancellationToken& token) const;
    QString pageText(const platform::PdfPage& page, bool& recognised, const CancellationToken& token) const;
    QString recognizedText(const QImage& image, const CancellationToken& token) const;
};

// Lower case, because fromFile lowers the extension before looking it up. An entry added here also
// needs a branch in readText, which otherwise ends in `unsupported`.
const QStringList& DocumentImporter::extensions()
{
    static const QStringList list{QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("rtf"),
                                  QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("heic")};
    return list;
}

DocumentImporter::DocumentImporter(Clock& clock, Readers readers)
    : m_work(std::make_shared<Work>(Work{clock, readers})), m_worker(QStringLiteral("scrivla.documentImporter"))
{
}

DocumentImporter::~DocumentImporter() = default;

QCoro::Task<QList<ReferenceDocument>> DocumentImporter::extractAll(QList<QUrl> locations, CancellationToken token)
{
    // An empty list is refused with the same case as one that is too long. As this is a coroutine,
    // the error reaches the caller when the task is awaited.
    if (locations.isEmpty() || locations.size() > maximumFiles)
        fail(DocumentErrorCase::contextTooLong);
    // Locations and token are captured by value, so the job does not depend on the coroutine's own
    // variables.
    QFuture<QList<ReferenceDocument>> job = m_worker.run([work = m_work, locations, token] {
        QList<ReferenceDocument> accepted;
        QSet<QString> identities;
        for (const QUrl& location : locations) {
            token.throwIfCancelled();
            ReferenceDocument document = work->fromFile(location, token);
            const QString identity = document.contentIdentity();
            // The first of several files with equal content is kept, and the result follows the
            // order of the locations. An error in one file leaves the loop and drops the documents
            // already read.
            if (identities.contains(identity))
                continue;
            identities.insert(identity);
            accepted.append(std::move(document));
        }
        return accepted;
    });
    co_return co_await job;
}

QCoro::Task<ReferenceDocument> DocumentImporter::extract(QUrl location, CancellationToken token)
{
    QFuture<ReferenceDocument> job =
        m_worker.run([work = m_work, location, token] { return work->fromFile(location, token); });
    co_return co_await job;
}

// Takes the same path as a file from fromData on; `fileName` supplies both the extension that
// picks the reader and the name of the item.
QCoro::Task<ReferenceDocument> DocumentImporter::extract(QByteArray data, QString fileName, CancellationToken token)
{
    QFuture<ReferenceDocument> job =
        m_worker.run([work = m_work, data, fileName, token] { return work->fromData(data, fileName, token); });
    co_return co_await job;
}

ReferenceDocument DocumentImporter::Work::fromFile(const QUrl& location, const CancellationToken& token) const
{
    token.throwIfCancelled();
    if (!location.isLocalFile())
        fail(DocumentErrorCase::unsupported);
    const QString path = location.toLocalFile();
    const QString fileName = location.fileName();
    if (!extensions().contains(pathExtension(fileName).toLower()))
        fail(DocumentErrorCase::unsupported);

    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(native.constData(), &status) != 0)
        throw FileError(FileErrorCase::cannotRead, path);
    // Decided before opening: opening a FIFO would block the importer.
    if (!S_ISREG(status.st_mode))
        fail(DocumentErrorCase::unreadable);
    if (status.st_size > maximumFileSize)
        fail(DocumentErrorCase::tooLarge);

    // Non-blocking and checked again, in case the file was swapped meanwhile.
    const int descriptor = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        throw FileError(FileErrorCase::cannotRead, path);
    QByteArray data;
    {
        QFile file;
        // Once opened, the QFile owns the descriptor and closes it at the end of this block, also
        // when an exception leaves it. After a failed open it is still ours to close.
        if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(descriptor);
            throw FileError(FileErrorCase::cannotRead, path);
        }
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
            fail(DocumentErrorCase::unreadable);
        // One byte more than allowed is requested, so a file that grew since the first check shows
        // up as too large instead of being cut off silently.
        data = file.read(maximumFileSize + 1);
        if (file.error() != QFileDevice::NoError)
            throw FileError(FileErrorCase::cannotRead, path);
    }
    if (data.size() > maximumFileSize)
        fail(DocumentErrorCase::tooLarge);
    return fromData(data, fileName, token);
}

ReferenceDocument DocumentImporter::Work::fromData(const QByteArray& data, const QString& fileName,
                                                   const CancellationToken& token) const
{
    token.throwIfCancelled();
    bool usedOCR = false;
    QString text;
    try {
        // Repeated here because bytes handed straight to extract have not passed the check in
        // fromFile.
        if (data.size() > maximumFileSize)
            fail(DocumentErrorCase::tooLarge);
        text = readText(data, pathExtension(fileName).toLower(), usedOCR, token);
        // Pictures and attachments leave U+FFFC behind.
        text.remove(QChar(0xFFFC));
        // Trimmed after the placeholders are gone: a text of U+FFFC and a line break becomes empty
        // and is reported as `noText`.
        text = text::trimmed(text);
        if (text.isEmpty())
            fail(DocumentErrorCase::noText);
    } catch (const DocumentError&) {
        // This handler and the next keep the exact document error and the user's cancellation; the
        // general one after them reports other standard exceptions as `unreadable`.
        throw;
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        fail(DocumentErrorCase::unreadable);
    }
    // Cutting by graphemes keeps a long file name from ending in the middle of a visible
    // character.
    ReferenceDocument document(QUuid::createUuid(), text::graphemePrefix(fileName, maximumNameCharacters), text,
                               clock.now(), usedOCR);
    // Outside the try block, so whatever it throws reaches the caller unchanged.
    document.validate();
    return document;
}

QString DocumentImporter::Work::readText(const QByteArray& data, const QString& extension, bool& usedOCR,
                                         const CancellationToken& token) const
{
    if (extension == u"txt" || extension == u"md")
        return plainText(data);
    if (extension == u"rtf")
        return richText(readers.documents, data, platform::RichDocumentType::rtf);
    if (extension == u"docx") {
        // Has to come before the reader, which would otherwise unpack the archive without these
        // limits on entries and sizes.
        validateDOCXArchive(data);
        return richText(readers.documents, data, platform::RichDocumentType::officeOpenXML);
    }
    if (extension == u"pdf")
        return pdfText(data, usedOCR, token);
    if (extension == u"png" || extension == u"jpg" || extension == u"jpeg" || extension == u"heic") {
        const QImage image = readers.images.decode(data, imageMaximumSide);
        // A picture counts as OCR in any case, since it has no text of its own to prefer.
        usedOCR = true;
        return recognizedText(image, token);
    }
    // Reached by bytes whose name has another extension or none; files were already filtered in
    // fromFile.
    fail(DocumentErrorCase::unsupported);
}

QString DocumentImporter::Work::pdfText(const QByteArray& data, bool& usedOCR, const CancellationToken& token) const
{
    const std::unique_ptr<platform::PdfDocument> document = readers.pdf.open(data);
    if (!document)
        fail(DocumentErrorCase::unreadable);
    // No password is tried.
    if (document->isLocked())
        fail(DocumentErrorCase::lockedPDF);
    // With zero pages the loop does not run, and fromData reports the empty result as `noText`.
    const int pages = document->pageCount();
    if (pages > maximumPages)
        fail(DocumentErrorCase::tooManyPages);
    qsizetype budget = 0;
    QStringList blocks;
    for (int index = 0; index < pages; ++index) {
        token.throwIfCancelled();
        const std::unique_ptr<platform::PdfPage> page = document->page(index);
        if (!page)
            fail(DocumentErrorCase::unreadable);
        bool recognised = false;
        const QString text = pageText(*page, recognised, token);
        // One page without text fails the whole document.
        if (text.isEmpty())
            fail(DocumentErrorCase::noText);
        // The page text is appended after arg has run, so a "%1" within it stays as it is. "Hello"
        // on page 1 makes a block of 9 + 5 = 14 units and adds 16 to the budget.
        const QString block = QStringLiteral("[Page %1]\n").arg(index + 1) + text;
        // Each block also costs the separator that joins it to the next.
        budget += block.size() + 2;
        // Checked page by page, so a document that is too long stops before further pages are
        // rendered and recognised.
        if (budget > maximumPDFText)
            fail(DocumentErrorCase::tooMuchText);
        blocks.append(block);
        // One recognised page marks the whole document.
        usedOCR = usedOCR || recognised;
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QString DocumentImporter::Work::pageText(const platform::PdfPage& page, bool& recognised,
                                         const CancellationToken& token) const
{
    // A page with text of its own is not rendered; recognition is the slower way, for scans.
    const QString own = text::trimmed(page.text());
    if (!own.isEmpty())
        return own;
    QImage image;
    try {
        image = page.render(pageRenderWidth, pageRenderHeight, [token] { return token.isCancelled(); });
    } catch (const platform::PdfRenderError&) {
        // A render stopped by cancellation is the cancellation.
        token.throwIfCancelled();
        throw;
    }
    recognised = true;
    return recognizedText(image, token);
}

QString DocumentImporter::Work::recognizedText(const QImage& image, const CancellationToken& token) const
{
    const auto cancelled = [token] { return token.isCancelled(); };
    // Runs one recognition. The token is checked before and after it, so a cancelled job neither
    // starts a pass nor uses what one returned.
    const auto pass = [&](const platform::TextRecognitionOptions& options) {
        token.throwIfCancelled();
        QList<platform::TextObservation> observations;
        try {
            observations = readers.recognizer.recognize(image, options, cancelled);
        } catch (const platform::TextRecognitionCancelled&) {
            // Translated because fromData lets CancellationError through as it is; the
            // recognizer's own type is not handled there.
            throw CancellationError();
        }
        token.throwIfCancelled();
        return observations;
    };
    // The fast level without language correction comes first and its result is final if it finds
    // anything at all. The languages are asked for again with the second level, as they may differ
    // between levels.
    platform::TextRecognitionOptions options;
    options.level = platform::RecognitionLevel::fast;
    options.languageCorrection = false;
    options.languages = readers.recognizer.supportedLanguages(platform::RecognitionLevel::fast);
    QList<platform::TextObservation> observations = pass(options);
    if (observations.isEmpty()) {
        // A second, slower look with the dictionaries, only when the first
        // found nothing.
        options.level = platform::RecognitionLevel::accurate;
        options.languageCorrection = true;
        options.languages = readers.recognizer.supportedLanguages(platform::RecognitionLevel::accurate);
        observations = pass(options);
    }
    // Keeps the order in which the recognizer returned the observations. If both passes found
    // nothing the result is empty, which the callers turn into `noText`.
    QStringList lines;
    for (const platform::TextObservation& observation : observations)
        lines.append(observation.text);
    return lines.join(u'\n');
}

// Checks the ZIP structure of a Word file from the back: it finds the end record, makes sure that
// the directory lies directly before it, then walks the directory entry by entry. It works on
// declared sizes and unpacks nothing. It returns silently when the archive fits and throws
// `tooLarge` or `unreadable` otherwise.
void DocumentImporter::validateDOCXArchive(const QByteArray& data)
{
    const auto unreadable = [] { fail(DocumentErrorCase::unreadable); };
    // Every offset and size below is 64-bit, so a hostile offset + size
    // cannot wrap around and pass.
    const qint64 n = data.size();
    // The end record takes at least 22 bytes. The check also keeps the reads and subtractions
    // below inside the data.
    if (n < 22)
        unreadable();
    std::optional<qint64> end;
    // The record may be followed by a comment whose length is a 16-bit number, hence at most 22 +
    // 65,535 = 65,557 bytes from the end. A match must also reach the end of the data exactly:
    // with n = 1000 and no comment, p is 978.
    for (qint64 p = n - 22; p >= std::max<qint64>(0, n - 65'557); --p) {
        if (read32(data, p) == 0x06054B50 && p + 22 + qint64(read16(data, p + 20)) == n) {
            end = p;
            break;
        }
    }
    if (!end)
        unreadable();
    const qint64 p = *end;
    // The reader takes the last end signature, and before it a ZIP64 locator
    // anywhere in the last 64 KB: neither may lead it to another directory
    // than the one checked here (an archive hidden in the comment).
    for (qint64 q = std::max<qint64>(0, n - 65'557); q + 4 <= n; ++q) {
        const quint32 signature = read32(data, q);
        if (signature == 0x06054B50 && q > p)
            unreadable();
        // A locator refuses the archive only if it names one disk and points at a real ZIP64
        // record; a chance match of the signature does not.
        if (signature == 0x07064B50 && q + 20 <= n && read32(data, q + 4) == 0 && read32(data, q + 16) == 1) {
            // Kept unsigned until it is compared, so a huge position cannot turn negative and pass
            // the bound. The bound n - 4 leaves room for the four bytes read next.
            const quint64 record = quint64(read32(data, q + 8)) | (quint64(read32(data, q + 12)) << 32);
            if (record <= quint64(n - 4) && read32(data, qint64(record)) == 0x06064B50)
                unreadable();
        }
    }
    // Both disk numbers must be zero: archives split over several disks are not accepted.
    if (read16(data, p + 4) != 0 || read16(data, p + 6) != 0)
        unreadable();
    const qint64 entries = read16(data, p + 8);
    const qint64 total = read16(data, p + 10);
    if (entries != total || total < 1 || total > maximumWordEntries)
        unreadable();
    const qint64 directorySize = read32(data, p + 12);
    const qint64 directoryOffset = read32(data, p + 16);
    // The directory must end exactly where the end record begins: offset 900 and size 100 need p =
    // 1000. Bytes put in front of the archive without adjusting its offsets fail here as well.
    if (directoryOffset + directorySize != p)
        unreadable();
    qint64 q = directoryOffset;
    qint64 uncompressed = 0;
    for (qint64 entry = 0; entry < total; ++entry) {
        // An entry has a fixed part of 46 bytes; with that much before p, the field reads below
        // stay inside the data.
        if (q + 46 > p)
            unreadable();
        if (read32(data, q) != 0x02014B50)
            unreadable();
        // Bit 0 of the flags marks an encrypted entry.
        if (read16(data, q + 8) & 1)
            unreadable();
        // Added up over the entries, so many moderate files are caught as well as a single huge
        // one.
        uncompressed += read32(data, q + 24);
        if (uncompressed > maximumWordUncompressedBytes)
            fail(DocumentErrorCase::tooLarge);
        const qint64 local = read32(data, q + 42);
        // The entry's local header, 30 bytes without its name, has to lie completely before the
        // directory.
        if (local + 30 > directoryOffset)
            unreadable();
        if (read32(data, local) != 0x04034B50 || (read16(data, local + 6) & 1))
            unreadable();
        // The local header carries its own copy of the unpacked size, so it is bounded separately;
        // it does not count towards the sum.
        if (read32(data, local + 22) > maximumWordUncompressedBytes)
            unreadable();
        // Name, extra field and comment follow the fixed part: a 5-byte name with nothing else
        // moves q on by 51.
        q += 46 + qint64(read16(data, q + 28)) + qint64(read16(data, q + 30)) + qint64(read16(data, q + 32));
        if (q > p)
            unreadable();
    }
    // The counted entries must fill the directory completely; bytes left over would mean that the
    // count and the directory disagree.
    if (q != p)
        unreadable();
}

} // namespace scrivla
