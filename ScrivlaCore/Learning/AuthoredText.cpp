/*
 * Walks a mail's text from the top and keeps lines until one of them ends the user's own words.
 * Each line is judged in a comparison form but kept as it was written. `endsAuthoredText`
 * recognises lines that are dropped together with all that follows, `isClosing` recognises
 * sign-offs, which are still kept. Both rely on the trimming helpers, which work by code point.
 */
#include "AuthoredText.h"

#include "ScrivlaCore/Support/Text.h"

#include <QStringList>

#include <unicode/uchar.h>

#include <algorithm>

namespace scrivla {

namespace {

constexpr qsizetype maximumCharacters = 30'000;

// The tab is a control character to Unicode and so needs its own test. The no-break space is a
// space separator and is trimmed too; line feeds are not.
bool isSpaceOrTab(char32_t c) { return c == U'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR; }
bool isPunctuation(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_P_MASK) != 0; }

template <typename Predicate>
QString trimmedBy(const QString& text, Predicate drop)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last) {
        // A surrogate pair is judged and dropped as one character; a lone surrogate is judged by
        // itself.
        const bool pair = text[first].isHighSurrogate() && first + 1 < last && text[first + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[first], text[first + 1]) : text[first].unicode();
        if (!drop(c))
            break;
        first += pair ? 2 : 1;
    }
    while (last > first) {
        // The bound on `last - 2` keeps the pair test out of what the first loop has already
        // dropped.
        const bool pair = text[last - 1].isLowSurrogate() && last - 2 >= first && text[last - 2].isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[last - 2], text[last - 1]) : text[last - 1].unicode();
        if (!drop(c))
            break;
        last -= pair ? 2 : 1;
    }
    return first == 0 && last == text.size() ? text : text.mid(first, last - first);
}

bool startsWithAny(const QString& line, std::initializer_list<const char16_t*> prefixes)
{
    return std::ranges::any_of(prefixes, [&](const char16_t* prefix) { return line.startsWith(QStringView(prefix)); });
}

// The comparison form: spaces and tabs trimmed, lower-cased, composed.
bool endsAuthoredText(const QString& line)
{
    // The whole line must match: a signature delimiter with its trailing space does, being trimmed
    // already, while "-- see below" remains text.
    if (line == u"--")
        return true;
    if (startsWithAny(line, {u">", u"-----original message", u"begin forwarded message", u"---------- forwarded message",
                             u"from:", u"von:", u"od:", u"sent from my", u"confidentiality notice", u"disclaimer:",
                             u"this email and any attachments", u"this e-mail and any attachments",
                             u"this message is intended solely", u"diese e-mail kann vertrauliche",
                             u"diese nachricht enthält vertrauliche"}))
        return true;
    // Both parts are needed, so "On Monday we meet" is kept.
    return (line.startsWith(u"on ") && line.contains(u"wrote:"))
        || (line.startsWith(u"am ") && line.contains(u"schrieb"))
        || (line.startsWith(u"dne ") && line.contains(u"napsal"));
}

// Compares the whole line: "Thanks!" arrives as "thanks" and matches, "Thanks for the quick reply"
// does not.
bool isClosing(const QString& closingForm)
{
    return std::ranges::find(closingList(), closingForm) != closingList().end();
}

} // namespace

const std::array<QString, 21>& closingList()
{
    // Entries must be lower case and composed, or no line can equal them. The array's size must
    // match their number: a place left over would hold an empty string, which every blank line
    // equals, and the text would end there.
    static const std::array<QString, 21> closings = {
        QStringLiteral("liebe grüße"), QStringLiteral("vg"), QStringLiteral("danke"), QStringLiteral("best"),
        QStringLiteral("kind regards"), QStringLiteral("best regards"), QStringLiteral("regards"),
        QStringLiteral("best wishes"), QStringLiteral("many thanks"), QStringLiteral("thank you"),
        QStringLiteral("thanks"), QStringLiteral("sincerely"), QStringLiteral("cheers"),
        QStringLiteral("mit freundlichen grüßen"), QStringLiteral("freundliche grüße"), QStringLiteral("viele grüße"),
        QStringLiteral("beste grüße"), QStringLiteral("s pozdravem"), QStringLiteral("děkuji"),
        QStringLiteral("cordialement"), QStringLiteral("saludos"),
    };
    return closings;
}

QString trimmedSpacesAndTabs(const QString& line)
{
    return trimmedBy(line, isSpaceOrTab);
}

QString trimmedPunctuationAndSpaces(const QString& line)
{
    return trimmedBy(line, [](char32_t c) { return isSpaceOrTab(c) || isPunctuation(c); });
}

QString authoredText(const QString& text)
{
    // A text of at most that many code units has no more characters than that.
    const QString prefix = text.size() <= maximumCharacters ? text : text::graphemePrefix(text, maximumCharacters);
    QStringList kept;
    // Line by line, so a long quoted history costs only its first line.
    for (qsizetype start = 0; start <= prefix.size();) {
        qsizetype end = start;
        while (end < prefix.size() && !text::isNewline(prefix[end].unicode()))
            ++end;
        const QString line = prefix.mid(start, end - start);
        // Composing lets a "ü" written as "u" plus a combining mark match the lists.
        const QString comparison = text::nfc(text::lowercased(trimmedSpacesAndTabs(line)));
        if (endsAuthoredText(comparison))
            break;
        // Added between the two tests: an end marker has already left the loop, a closing is kept
        // before it does.
        kept.push_back(line);
        if (isClosing(trimmedPunctuationAndSpaces(comparison)))
            break;
        start = end + 1;
    }
    return text::trimmed(kept.join(QLatin1Char('\n')));
}

} // namespace scrivla
