#include "ReplyLanguage.h"

#include "ScrivlaCore/Support/Log.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <QStringList>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace scrivla::ReplyLanguage {

namespace {

// The bounded repeats of the attribution and forwarded-header patterns can
// backtrack for a very long time on hostile text (long runs of blanks); a
// search that runs past this limit counts as "not found", so every mail gives
// a sample in bounded time.
constexpr std::int32_t searchTimeLimit = 500;

// Compiled once for the whole program.
struct Patterns {
    // Attribution or separator line.
    Regex attribution{
        uR"re((?im)^[\t ]*(?:>[\t ]*)*(?:(?:On|Am|Dne|Le|El|Il|Em)[\t ]+[^\n]{0,350}?(?:\n[^\n]{0,350}?){0,4}?(?:wrote|schrieb|napsal(?:a)?|a écrit|a ecrit|escribió|escribio|ha scritto|escreveu)[^\n]{0,200}|[-\t ]*(?:Original Message|Ursprüngliche Nachricht|Forwarded message|Begin forwarded message|Původní zpráva)[-\t ]*)[\t ]*:?[\t ]*(?:\n|$))re"_s,
        0, searchTimeLimit};
    Regex forwardedHeaders{
        uR"re((?im)^[\t ]*(?:From|Von|De|Da|Od):[^\n]*\n(?:[^\n]*\n){1,5}?[\t ]*(?:Subject|Betreff|Objet|Oggetto|Předmět):[^\n]*(?:\n|$))re"_s,
        0, searchTimeLimit};
    Regex quotedLine{uR"re((?m)^[\t ]*>)re"_s};
    Regex quotedLineWithContent{uR"re((?m)^[\t ]*>[^\n]*\S)re"_s};
    Regex signOff{
        uR"re((?im)^[\t ]*(?:mit freundlichen gr[üu]ßen|freundliche gr[üu]ße|viele gr[üu]ße|beste gr[üu]ße|kind regards|best regards|best wishes|regards|sincerely|bien cordialement|cordialement|meilleures salutations|saludos cordiales|saludos|atentamente|un saludo|cordiali saluti|distinti saluti|s pozdravem|s úctou|--[\t ]*$)[^\n]*)re"_s};
    // Applied to one line at a time.
    Regex headerLine{
        uR"re((?i)^[\t ]*(?:Subject|From|To|Cc|Bcc|Sent|Date|Betreff|Von|An|Gesendet|Datum|De|À|Objet|Envoyé|Da|A|Oggetto|Inviato|Od|Komu|Předmět|Odesláno):)re"_s};
    // One level of quote marker on every line, with one following space or tab.
    Regex quoteMarkers{uR"re((?m)^[\t ]*>[\t ]?)re"_s};
    Regex quoteMarkerAtStart{uR"re(^[\t ]*>)re"_s};
};

const Patterns& patterns()
{
    static const Patterns instance;
    return instance;
}

const Log& log()
{
    static const Log instance("ReplyLanguage");
    return instance;
}

std::optional<RegexMatch> find(const Regex& pattern, const QString& text)
{
    try {
        return pattern.firstMatch(text);
    } catch (const RegexError& error) {
        if (error.code() != RegexErrorCase::timedOut)
            throw;
        log().warning(u"A mail pattern search timed out: length=%1"_s.arg(Log::pub(qint64(text.size()))));
        return std::nullopt;
    }
}

bool isSpacesAndTabs(const QString& line)
{
    return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

QString unifiedLineBreaks(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

// Drops a leading block of header lines ("From: …", "Subject: …") and the
// blank lines after it.
QString withoutHeaderBlock(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    qsizetype index = 0;
    while (index < lines.size() && isSpacesAndTabs(lines[index]))
        ++index;
    if (index == lines.size() || !patterns().headerLine.contains(lines[index]))
        return text;
    while (index < lines.size() && patterns().headerLine.contains(lines[index]))
        ++index;
    while (index < lines.size() && isSpacesAndTabs(lines[index]))
        ++index;
    return lines.sliced(index).join(u'\n');
}

// Removes one level of quoting when the text starts with a quoted line.
QString unquoted(const QString& text)
{
    for (const QString& line : text.split(u'\n')) {
        if (isSpacesAndTabs(line))
            continue;
        return patterns().quoteMarkerAtStart.contains(line) ? patterns().quoteMarkers.replaceAll(text, QString()) : text;
    }
    return text;
}

// The quoted message of a compose draft.
QString quotedMessage(const QString& text)
{
    if (const auto match = find(patterns().attribution, text))
        return withoutHeaderBlock(unquoted(text.sliced(match->whole.end)));
    if (const auto match = find(patterns().forwardedHeaders, text))
        return withoutHeaderBlock(text.sliced(match->whole.start));
    if (const auto match = find(patterns().quotedLine, text))
        return unquoted(text.sliced(match->whole.start));
    return text;
}

} // namespace

QString sample(const QString& text, bool isComposeDraft)
{
    QString result = withoutHeaderBlock(unifiedLineBreaks(text));
    if (isComposeDraft)
        result = quotedMessage(result);

    const auto attributionMatch = find(patterns().attribution, result);
    const auto quoteMatch = find(patterns().quotedLine, result);
    if (attributionMatch || quoteMatch) {
        const qsizetype end = std::min(attributionMatch ? attributionMatch->whole.start : result.size(),
                                       quoteMatch ? quoteMatch->whole.start : result.size());
        result.truncate(end);
    }
    if (const auto match = find(patterns().signOff, result))
        result.truncate(match->whole.start);
    return text::trimmed(result);
}

bool hasQuotedConversation(const QString& text)
{
    const QString unified = unifiedLineBreaks(text);
    return find(patterns().attribution, unified) || find(patterns().quotedLineWithContent, unified)
           || find(patterns().forwardedHeaders, unified);
}

} // namespace scrivla::ReplyLanguage
