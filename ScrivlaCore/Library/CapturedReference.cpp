#include "CapturedReference.h"

#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Support/Regex.h"

namespace scrivla::CapturedReference {

namespace {

constexpr qsizetype headerSearchLines = 30;

const Regex& headerLinePattern()
{
    static const Regex pattern(QStringLiteral(
        "(?i)^\\s*(?:Subject|From|To|Cc|Bcc|Sent|Date|Betreff|Von|An|Gesendet|Datum|De|\u00C0|Objet|Envoy\u00E9|Da|A|"
        "Oggetto|Inviato|Od|Komu|P\u0159edm\u011Bt|Odesl\u00E1no):"));
    return pattern;
}

const Regex& subjectLinePattern()
{
    static const Regex pattern(QStringLiteral("(?i)^\\s*(?:Subject|Betreff|Objet|Oggetto|P\u0159edm\u011Bt):\\s*"));
    return pattern;
}

bool isBlankLine(const QString& line)
{
    for (const QChar c : line)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

QString headerSubject(const QString& text)
{
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    if (lines.size() > headerSearchLines)
        lines.resize(headerSearchLines);

    qsizetype index = 0;
    while (index < lines.size() && isBlankLine(lines[index]))
        ++index;
    QString subject;
    for (; index < lines.size() && headerLinePattern().contains(lines[index]); ++index) {
        if (const auto match = subjectLinePattern().firstMatch(lines[index]))
            subject = lines[index].mid(match->whole.end);
    }
    return subject;
}

} // namespace

QString matchingText(const QString& text, bool isComposeDraft)
{
    const QString base = ReplyLanguage::sample(text, isComposeDraft);
    const QString subject = headerSubject(text);
    if (subject.isEmpty())
        return base;
    return base + QStringLiteral("\nCurrent email subject: ") + subject;
}

} // namespace scrivla::CapturedReference
