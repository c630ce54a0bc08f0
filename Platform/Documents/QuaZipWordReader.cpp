/*
 * Takes the text out of word/document.xml in a zip archive held in memory. wordPlainText reads the
 * entry's compressed bytes in pieces, Inflater unpacks and counts them, and each unpacked piece
 * goes straight to WordText, which parses the XML as it comes, so the unpacked part need not be
 * held whole. Each stage stops the work by throwing DocumentTextError. The text is handed out only
 * after the end of the stream and its CRC have been checked.
 */
#include "QuaZipWordReader.h"

#include "DocumentText.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <zlib.h>

#include <QBuffer>
#include <QXmlStreamReader>

#include <functional>

namespace scrivla::platform {

namespace {

constexpr qint64 chunkSize = 64 * 1024;

[[noreturn]] void fail(DocumentTextErrorCase code)
{
    throw DocumentTextError(code);
}

// Word files use one of two namespaces, transitional or strict; with only the first known here,
// strict documents would come out empty.
bool isWordNamespace(QStringView uri)
{
    return uri == u"http://schemas.openxmlformats.org/wordprocessingml/2006/main"
        || uri == u"http://purl.oclc.org/ooxml/wordprocessingml/main";
}

// Takes the document part's XML as it arrives and keeps its text: w:t runs,
// w:tab as a tab, w:br and w:cr as line breaks, and a line break after each
// paragraph. Deleted text and field instructions are other elements and give
// nothing; so do pictures.
class WordText {
public:
    explicit WordText(qsizetype maximumLength) : m_maximumLength(maximumLength) {}

    // A piece may end anywhere, even inside a tag; what the parser cannot finish yet waits for the
    // next call.
    void add(const QByteArray& xml)
    {
        m_reader.addData(xml);
        readAvailable();
    }

    QString finish()
    {
        readAvailable();
        // XML that just stops is tolerated in readAvailable() but not here, where no more can
        // come.
        if (m_reader.error() != QXmlStreamReader::NoError || !m_reader.atEnd())
            fail(DocumentTextErrorCase::unreadable);
        if (m_text.size() > m_maximumLength)
            fail(DocumentTextErrorCase::tooMuchText);
        return m_text;
    }

private:
    void readAvailable()
    {
        while (!m_reader.atEnd()) {
            // Checked as it grows: a small archive can hold millions of empty
            // paragraphs, each one more line break.
            if (m_text.size() > m_maximumLength)
                fail(DocumentTextErrorCase::tooMuchText);
            const auto token = m_reader.readNext();
            switch (token) {
            case QXmlStreamReader::DTD:
                // No Word part has one; refusing it rules out entity expansion.
                fail(DocumentTextErrorCase::unreadable);
            case QXmlStreamReader::StartElement:
                start();
                break;
            case QXmlStreamReader::EndElement:
                end();
                break;
            case QXmlStreamReader::Characters:
                if (m_textDepth > 0)
                    m_text += m_reader.text();
                break;
            case QXmlStreamReader::Invalid:
                // Not a failure yet: the parser has run out of bytes and goes on after the next
                // addData().
                if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    return;
                fail(DocumentTextErrorCase::unreadable);
            default:
                break;
            }
        }
    }

    // Only elements in a Word namespace count, so the r and t of formulas and drawings add
    // nothing. The run depth matters for w:tab, which also names a tab stop in paragraph
    // properties, outside a run.
    void start()
    {
        if (!isWordNamespace(m_reader.namespaceUri()))
            return;
        const QStringView name = m_reader.name();
        if (name == u"r")
            ++m_runDepth;
        else if (name == u"t" && m_runDepth > 0)
            ++m_textDepth;
        else if (name == u"tab" && m_runDepth > 0)
            m_text += u'\t';
        else if ((name == u"br" || name == u"cr") && m_runDepth > 0)
            m_text += u'\n';
    }

    void end()
    {
        if (!isWordNamespace(m_reader.namespaceUri()))
            return;
        const QStringView name = m_reader.name();
        if (name == u"r" && m_runDepth > 0)
            --m_runDepth;
        else if (name == u"t" && m_textDepth > 0)
            --m_textDepth;
        else if (name == u"p")
            m_text += u'\n';
    }

    QXmlStreamReader m_reader;
    QString m_text;
    qsizetype m_maximumLength = 0;
    int m_runDepth = 0;
    int m_textDepth = 0;
};

// Inflates the raw entry ourselves, so the limit counts the bytes that really
// come out, not the sizes the archive declares.
class Inflater {
public:
    explicit Inflater(int method) : m_stored(method == 0)
    {
        if (method != 0 && method != Z_DEFLATED)
            fail(DocumentTextErrorCase::unreadable);
        // Negative window bits mean bare deflate data, without the zlib header, as zip entries
        // hold it.
        if (!m_stored && inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            fail(DocumentTextErrorCase::unreadable);
        m_initialised = !m_stored;
    }
    ~Inflater()
    {
        if (m_initialised)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Hands each piece of output to `sink` as it comes, so no more than one
    // buffer of it is held here.
    void inflate(const QByteArray& compressed, const std::function<void(const QByteArray&)>& sink)
    {
        if (m_stored) {
            sink(counted(compressed));
            return;
        }
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
        m_stream.avail_in = uInt(compressed.size());
        char buffer[chunkSize];
        // One piece of input can fill the buffer many times: 150,000 bytes come out as 65,536,
        // 65,536 and 18,928. A full buffer means more may be waiting even when all input is used,
        // hence the second half of the loop condition.
        do {
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            const int status = ::inflate(&m_stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                fail(DocumentTextErrorCase::unreadable);
            const qsizetype produced = qsizetype(sizeof buffer - m_stream.avail_out);
            if (produced > 0)
                sink(counted(QByteArray(buffer, produced)));
            if (status == Z_STREAM_END) {
                m_finished = true;
                break;
            }
            if (status == Z_BUF_ERROR && produced == 0)
                break;
        } while (m_stream.avail_in > 0 || m_stream.avail_out == 0);
    }

    // Stored data has no end mark, so only the CRC can show that it was cut short.
    bool finished() const { return m_stored || m_finished; }
    quint32 crc() const { return m_crc; }

private:
    // Runs before the sink sees the bytes, so the parser gets none past the limit: exactly
    // 20,000,000 pass, one more throws. The CRC is taken over unpacked bytes, as the archive
    // records it.
    QByteArray counted(const QByteArray& bytes)
    {
        m_total += bytes.size();
        if (m_total > maximumWordDocumentBytes)
            fail(DocumentTextErrorCase::tooLarge);
        m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
        return bytes;
    }

    z_stream m_stream{};
    bool m_stored = false;
    bool m_initialised = false;
    bool m_finished = false;
    qint64 m_total = 0;
    quint32 m_crc = 0;
};

} // namespace

QString wordPlainText(const QByteArray& data, qsizetype maximumLength)
{
    // QBuffer wants an array it may change; this copy shares its data. It is declared before the
    // archive and so outlives it.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    QuaZip archive(&buffer);
    if (!archive.open(QuaZip::mdUnzip))
        fail(DocumentTextErrorCase::unreadable);
    if (!archive.setCurrentFile(QStringLiteral("word/document.xml"), QuaZip::csSensitive))
        fail(DocumentTextErrorCase::unreadable);
    QuaZipFileInfo64 info;
    if (!archive.getCurrentFileInfo(&info))
        fail(DocumentTextErrorCase::unreadable);

    QuaZipFile entry(&archive);
    int method = 0;
    int level = 0;
    // The last argument asks for the raw bytes, still compressed, and method tells Inflater how.
    if (!entry.open(QIODevice::ReadOnly, &method, &level, true))
        fail(DocumentTextErrorCase::unreadable);
    Inflater inflater(method);
    WordText text(maximumLength);
    for (;;) {
        const QByteArray compressed = entry.read(chunkSize);
        if (compressed.isEmpty())
            break;
        inflater.inflate(compressed, [&text](const QByteArray& xml) { text.add(xml); });
        // Stored data counts as finished from the start, so the method is checked first; otherwise
        // reading would stop after one piece.
        if (method != 0 && inflater.finished())
            break;
    }
    // An empty read means the end or an error, and getZipError() tells which. The text is already
    // parsed by now, but a wrong CRC still withholds it.
    if (entry.getZipError() != UNZ_OK || !inflater.finished() || inflater.crc() != info.crc)
        fail(DocumentTextErrorCase::unreadable);
    entry.close();
    return text.finish();
}

} // namespace scrivla::platform
