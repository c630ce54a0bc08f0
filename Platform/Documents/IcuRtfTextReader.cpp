/*
 * Walks the RTF bytes once, up to the brace that closes the first one, and turns them into text.
 * Parser::run takes braces and plain bytes itself and leaves what follows a backslash to
 * controlSequence, which splits off a symbol or a word with its number. The state is a stack of
 * groups, whose settings end with their brace, and a buffer of bytes not yet decoded. Characters
 * named by control words bypass that buffer, so it must be flushed before each of them or the text
 * comes out of order.
 */
#include "IcuRtfTextReader.h"

#include "DocumentText.h"

#include <unicode/ucnv.h>

#include <QList>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace scrivla::platform {

namespace {

// Longer words or numbers are not RTF.
constexpr int maximumWordLength = 32;
constexpr int maximumDigits = 10;

[[noreturn]] void unreadable()
{
    throw DocumentTextError(DocumentTextErrorCase::unreadable);
}

struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

// Tries two spellings of the page's name, for 437 first windows-437 and then cp437; null when ICU
// opens neither.
Converter openCodePage(int codePage)
{
    for (const QByteArray& name : {"windows-" + QByteArray::number(codePage), "cp" + QByteArray::number(codePage)}) {
        UErrorCode status = U_ZERO_ERROR;
        Converter converter(ucnv_open(name.constData(), &status));
        if (U_SUCCESS(status) && converter)
            return converter;
    }
    return nullptr;
}

// What a closing brace undoes. A new group starts as a copy of the one around it, so a skipped
// destination also silences the groups nested in it.
struct Group {
    bool skip = false;
    int unicodeSkip = 1;
};

// Serves one document: position, groups and text are not reset after run(). It keeps only a
// reference to the data, so the caller's bytes must outlive it.
class Parser {
public:
    Parser(const QByteArray& data, qsizetype maximumLength) : m_data(data), m_maximumLength(maximumLength)
    {
        setCodePage(1252);
    }

    QString run()
    {
        if (!m_data.startsWith("{\\rtf"))
            unreadable();
        while (m_position < m_data.size()) {
            const char byte = m_data[m_position++];
            switch (byte) {
            case '{':
                flushBytes();
                m_pendingSkip = 0;
                if (m_groups.size() >= maximumRtfGroupDepth)
                    unreadable();
                m_groups.append(m_groups.isEmpty() ? Group{} : m_groups.last());
                continue;
            case '}':
                flushBytes();
                m_pendingSkip = 0;
                if (m_groups.isEmpty())
                    return m_text;
                m_groups.removeLast();
                // The outermost brace ends the document, and whatever follows it is ignored. Input
                // that stops before that brace still gives its text, through the return below the
                // loop.
                if (m_groups.isEmpty())
                    return m_text;
                break;
            case '\\':
                controlSequence();
                break;
            // Bare line ends in the source are layout, not text, and do not count as fallback.
            case '\r':
            case '\n':
                break;
            default:
                if (consumeSkip())
                    break;
                if (!skipping())
                    m_bytes.append(byte);
                break;
            }
        }
        flushBytes();
        return m_text;
    }

private:
    bool skipping() const { return !m_groups.isEmpty() && m_groups.last().skip; }
    Group& group()
    {
        if (m_groups.isEmpty())
            unreadable();
        return m_groups.last();
    }

    // One character of the fallback that follows a \uN is dropped.
    bool consumeSkip()
    {
        if (m_pendingSkip <= 0)
            return false;
        --m_pendingSkip;
        return true;
    }

    // An unknown page leaves the earlier converter in place. The converter belongs to the whole
    // parser, not to a group, so a closing brace does not bring the old page back.
    void setCodePage(int codePage)
    {
        if (Converter converter = openCodePage(codePage))
            m_converter = std::move(converter);
    }

    // Decodes the gathered bytes in one go, since a character of a multi-byte page may be spread
    // over several \' escapes.
    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        if (!m_converter) {
            m_text += QString::fromLatin1(m_bytes);
        } else {
            QList<UChar> buffer(m_bytes.size() * 2 + 4);
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = ucnv_toUChars(m_converter.get(), buffer.data(), int32_t(buffer.size()),
                                                 m_bytes.constData(), int32_t(m_bytes.size()), &status);
            if (U_FAILURE(status))
                unreadable();
            m_text += QString(reinterpret_cast<const QChar*>(buffer.constData()), length);
        }
        m_bytes.clear();
        checkLength();
    }

    void appendText(const QString& text)
    {
        if (skipping())
            return;
        flushBytes();
        m_text += text;
        checkLength();
    }

    void appendUnit(char16_t unit)
    {
        if (skipping())
            return;
        flushBytes();
        m_text += QChar(unit);
        checkLength();
    }

    void checkLength() const
    {
        if (m_text.size() > m_maximumLength)
            throw DocumentTextError(DocumentTextErrorCase::tooMuchText);
    }

    void controlSequence()
    {
        if (m_position >= m_data.size())
            return;
        const char first = m_data[m_position];
        if (!std::isalpha(static_cast<unsigned char>(first))) {
            ++m_position;
            controlSymbol(first);
            return;
        }
        QByteArray word;
        while (m_position < m_data.size() && std::isalpha(static_cast<unsigned char>(m_data[m_position]))) {
            if (word.size() == maximumWordLength)
                unreadable();
            word.append(m_data[m_position++]);
        }
        std::optional<qint64> parameter;
        bool negative = false;
        if (m_position < m_data.size() && m_data[m_position] == '-') {
            negative = true;
            ++m_position;
        }
        int digits = 0;
        qint64 value = 0;
        while (m_position < m_data.size() && std::isdigit(static_cast<unsigned char>(m_data[m_position]))) {
            if (++digits > maximumDigits)
                unreadable();
            value = value * 10 + (m_data[m_position++] - '0');
        }
        if (digits > 0)
            parameter = negative ? -value : value;
        // One space directly after a word only ends it; a second one is text.
        if (m_position < m_data.size() && m_data[m_position] == ' ')
            ++m_position;
        controlWord(word, parameter);
    }

    void controlSymbol(char symbol)
    {
        switch (symbol) {
        case '*':
            // {\*\destination …}: ignored unless understood, and nothing here is.
            if (!m_groups.isEmpty())
                group().skip = true;
            return;
        // Two hex digits give one byte of the current page: \'e9 is é under 1252. The whole escape
        // counts as a single fallback character.
        case '\'': {
            if (m_position + 2 > m_data.size())
                unreadable();
            bool ok = false;
            const int byte = m_data.mid(m_position, 2).toInt(&ok, 16);
            m_position += 2;
            if (!ok)
                unreadable();
            if (consumeSkip() || skipping())
                return;
            m_bytes.append(char(byte));
            return;
        }
        case '\\':
        case '{':
        case '}':
            if (consumeSkip())
                return;
            if (!skipping())
                m_bytes.append(symbol);
            return;
        case '~':
            if (!consumeSkip())
                appendUnit(u'\u00A0');
            return;
        case '_':
            if (!consumeSkip())
                appendUnit(u'\u2011');
            return;
        case '\r':
        case '\n':
            appendUnit(u'\n');
            return;
        default:
            consumeSkip();
            return;
        }
    }

    void controlWord(const QByteArray& word, std::optional<qint64> parameter)
    {
        static const QList<QByteArray> skippedDestinations{
            "fonttbl", "colortbl", "stylesheet", "info",     "pict",    "object", "fldinst",
            "listtable", "listoverridetable", "revtbl", "filetbl", "xmlnstbl", "themedata", "datastore"};
        // Comes before all other words because the bytes may hold braces and backslashes that
        // run() would take for structure.
        if (word == "bin") {
            // Binary data; never text, and never longer than what remains.
            const qint64 length = std::clamp<qint64>(parameter.value_or(0), 0, m_data.size() - m_position);
            m_position += length;
            return;
        }
        if (skippedDestinations.contains(word)) {
            group().skip = true;
            return;
        }
        if (word == "u" && parameter) {
            qint64 unit = *parameter;
            if (unit < 0)
                unit += 65536;
            if (unit >= 0 && unit <= 0xFFFF)
                appendUnit(char16_t(unit));
            m_pendingSkip = m_groups.isEmpty() ? 1 : m_groups.last().unicodeSkip;
            return;
        }
        // A whole control word counts as one fallback character and then has no effect.
        if (consumeSkip())
            return;
        if (word == "uc") {
            group().unicodeSkip = int(std::clamp<qint64>(parameter.value_or(1), 0, 16));
        } else if (word == "ansicpg") {
            // Bytes gathered so far belong to the old page and must be decoded with it.
            flushBytes();
            setCodePage(int(parameter.value_or(1252)));
        } else if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
            appendUnit(u'\n');
        } else if (word == "tab" || word == "cell") {
            appendUnit(u'\t');
        } else if (const char16_t symbol = symbolFor(word)) {
            appendUnit(symbol);
        }
    }

    // 0 stands for no match, and controlWord then drops the word.
    static char16_t symbolFor(const QByteArray& word)
    {
        static const QList<std::pair<QByteArray, char16_t>> symbols{
            {"emdash", u'\u2014'},   {"endash", u'\u2013'},    {"bullet", u'\u2022'},  {"lquote", u'\u2018'},
            {"rquote", u'\u2019'},   {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'},
            {"enspace", u'\u2002'},  {"qmspace", u'\u2005'},   {"zwj", u'\u200D'},     {"zwnj", u'\u200C'}};
        for (const auto& [name, symbol] : symbols)
            if (name == word)
                return symbol;
        return 0;
    }

    const QByteArray& m_data;
    qsizetype m_position = 0;
    QList<Group> m_groups;
    int m_pendingSkip = 0;
    QByteArray m_bytes;
    QString m_text;
    Converter m_converter;
    qsizetype m_maximumLength = 0;
};

} // namespace

QString rtfPlainText(const QByteArray& data, qsizetype maximumLength)
{
    return Parser(data, maximumLength).run();
}

} // namespace scrivla::platform
