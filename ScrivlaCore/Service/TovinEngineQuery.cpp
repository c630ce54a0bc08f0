#include "TovinEngineQuery.h"

#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <array>

namespace scrivla::TovinEngineQuery {

namespace {

constexpr int subjectSearchLines = 8;

const QString researchInstruction = QStringLiteral(
    "Answer the latest email fully using verified research and relevant references. Build on the conversation; do "
    "not repeat steps already tried. Give practical next steps and ask only for essential missing details. Use past "
    "examples for voice, never as proof of technical facts or policy. Distinguish likely causes from confirmed "
    "facts; never invent a model-specific file, fix or promise.");

struct Redaction {
    Regex pattern;
    QString placeholder;
};

// Order matters: a link swallows the addresses and numbers inside it, and an
// order reference wins over the digit run it contains.
const std::array<Redaction, 6>& redactions()
{
    static const std::array<Redaction, 6> table{{
        {Regex(QStringLiteral("https?://\\S+"), Regex::caseInsensitive), QStringLiteral("[link removed]")},
        {Regex(QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}"), Regex::caseInsensitive),
         QStringLiteral("[email removed]")},
        {Regex(QStringLiteral("\\b(?:order|bestellung|bestellnummer|customer|kundennummer|ticket)"
                              "(?:\\s*(?:number|nummer|no\\.?))?\\s*[:#]?\\s*[A-Z]*\\d[A-Z0-9-]*"),
               Regex::caseInsensitive),
         QStringLiteral("[reference removed]")},
        {Regex(QStringLiteral("\\b(?:INPT|ORD)[-#]?\\d+\\b"), Regex::caseInsensitive),
         QStringLiteral("[reference removed]")},
        // Secret ("sk") and restricted ("rk") keys of payment and AI services.
        {Regex(QStringLiteral("\\b(?:sk|rk)[_-][A-Z0-9_-]{12,}(?![A-Z0-9_-])"), Regex::caseInsensitive),
         QStringLiteral("[secret removed]")},
        {Regex(QStringLiteral("\\+?\\d[\\d ()-]{8,}\\d"), Regex::caseInsensitive), QStringLiteral("[number removed]")},
    }};
    return table;
}

QString subjectInMessage(const QString& message)
{
    static const Regex lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    static const Regex subjectLine(QStringLiteral("(?i)^\\s*(?:subject|betreff):"));
    static const Regex subjectLabel(QStringLiteral("(?i)^\\s*(?:subject|betreff):\\s*"));
    const QStringList lines = lineBreak.split(message);
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), subjectSearchLines); ++i)
        if (subjectLine.contains(lines[i]))
            return subjectLabel.replaceFirst(lines[i], QString());
    return {};
}

} // namespace

QString suggested(const QString& message, bool isComposeDraft, const QString& subject)
{
    static const Regex replyPrefixes(QStringLiteral("(?i)^(?:(?:re|aw|fw|fwd|wg):\\s*)+"));
    static const Regex greetingLine(
        QStringLiteral("(?im)^\\s*(?:hi|hello|hey|hallo|guten tag|dear)\\s+[\\p{L} .'-]{1,40}[,!]\\s*\\n"));

    const QString body = ReplyLanguage::sample(message, isComposeDraft);
    const QString rawSubject = subject.isEmpty() ? subjectInMessage(message) : subject;
    const QString cleanSubject = replyPrefixes.replaceFirst(redacted(rawSubject), QString());
    const QString cleanBody = greetingLine.replaceAll(redacted(body), QString());

    const QString joined = cleanSubject.isEmpty() ? cleanBody : cleanSubject + QStringLiteral("\n\n") + cleanBody;
    return text::trimmed(text::graphemePrefixWithinUnits(joined, maximumSuggestedLength));
}

QString redacted(const QString& text)
{
    QString result = text;
    for (const Redaction& redaction : redactions())
        result = redaction.pattern.replaceAll(result, redaction.placeholder);
    return result;
}

QString replyDirections(const QString& directions)
{
    if (directions.isEmpty())
        return researchInstruction;
    const QString candidate = directions + QStringLiteral("\n\n") + researchInstruction;
    return candidate.size() > maximumDirectionsLength ? directions : candidate;
}

} // namespace scrivla::TovinEngineQuery
