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
    FixedPattern pattern;
    QString placeholder;
};

// Order matters: a link swallows the addresses and numbers inside it, and an
// order reference wins over the digit run it contains. Each pattern takes
// time linear in the text: white space before a reference number is taken
// once (no part of the pattern after it can begin with white space), and an
// address is tried once per run of the characters before its "@".
const std::array<Redaction, 6>& redactions()
{
    static const std::array<Redaction, 6> table{{
        {FixedPattern(QStringLiteral("https?://\\S+"), Regex::caseInsensitive), QStringLiteral("[link removed]")},
        {FixedPattern::openingRun(QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}"), Regex::caseInsensitive,
                                  QStringLiteral("[A-Z0-9._%+-]")),
         QStringLiteral("[email removed]")},
        {FixedPattern(QStringLiteral("\\b(?:order|bestellung|bestellnummer|customer|kundennummer|ticket)"
                                     "(?:\\s*+(?:number|nummer|no\\.?))?\\s*+[:#]?\\s*+[A-Z]*+\\d[A-Z0-9-]*"),
                      Regex::caseInsensitive),
         QStringLiteral("[reference removed]")},
        {FixedPattern(QStringLiteral("\\b(?:INPT|ORD)[-#]?\\d+\\b"), Regex::caseInsensitive),
         QStringLiteral("[reference removed]")},
        // Secret ("sk") and restricted ("rk") keys of payment and AI services.
        {FixedPattern(QStringLiteral("\\b(?:sk|rk)[_-][A-Z0-9_-]{12,}(?![A-Z0-9_-])"), Regex::caseInsensitive),
         QStringLiteral("[secret removed]")},
        {FixedPattern(QStringLiteral("\\+?\\d[\\d ()-]{8,}\\d"), Regex::caseInsensitive),
         QStringLiteral("[number removed]")},
    }};
    return table;
}

// The text up to the end of the line (with its line break) that reaches
// `length` units: no redaction reaches across a line break with a part of
// what it hides, so a cut there leaves nothing half-hidden.
QString cutAtLineEnd(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    static const Regex lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    const std::optional<RegexMatch> end = lineBreak.firstMatch(text, length);
    return end ? text.left(end->whole.end) : text;
}

QString subjectInMessage(const QString& message)
{
    static const Regex lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    static const Regex subjectLine(QStringLiteral("(?i)^\\s*(?:subject|betreff):"));
    static const Regex subjectLabel(QStringLiteral("(?i)^\\s*(?:subject|betreff):\\s*"));
    // Line by line: a mail of many short lines is not split whole for eight.
    qsizetype start = 0;
    for (int index = 0; index < subjectSearchLines && start <= message.size(); ++index) {
        const std::optional<RegexMatch> end = lineBreak.firstMatch(message, start);
        const qsizetype length = (end ? end->whole.start : message.size()) - start;
        const QString line = message.sliced(start, length);
        if (subjectLine.contains(line))
            return subjectLabel.replaceFirst(line, QString());
        if (!end)
            break;
        start = end->whole.end;
    }
    return {};
}

} // namespace

QString suggested(const QString& message, bool isComposeDraft, const QString& subject)
{
    static const Regex replyPrefixes(QStringLiteral("(?i)^(?:(?:re|aw|fw|fwd|wg):\\s*)+"));
    static const FixedPattern greetingLine = FixedPattern::openingLines(
        QStringLiteral("(?im)^\\s*(?:hi|hello|hey|hallo|guten tag|dear)\\s+[\\p{L} .'-]{1,40}[,!]\\s*\\n"), 0,
        {QStringLiteral("hi"), QStringLiteral("hello"), QStringLiteral("hey"), QStringLiteral("hallo"),
         QStringLiteral("guten tag"), QStringLiteral("dear")});

    // Only the start of the body can reach the query; the patterns read no
    // more than that, twice over for what redaction and greeting lines take
    // out.
    const QString body = cutAtLineEnd(ReplyLanguage::sample(message, isComposeDraft), 2 * maximumSuggestedLength);
    const QString rawSubject = subject.isEmpty() ? subjectInMessage(message) : subject;
    const QString cleanSubject = replyPrefixes.replaceFirst(redacted(rawSubject), QString());
    bool timedOut = false;
    const QString cleanBody = greetingLine.replacedAll(redacted(body), QString(), &timedOut);
    if (timedOut)
        return {};

    const QString joined = cleanSubject.isEmpty() ? cleanBody : cleanSubject + QStringLiteral("\n\n") + cleanBody;
    return text::trimmed(text::graphemePrefixWithinUnits(joined, maximumSuggestedLength));
}

QString redacted(const QString& text)
{
    QString result = text;
    for (const Redaction& redaction : redactions()) {
        bool timedOut = false;
        result = redaction.pattern.replacedAll(result, redaction.placeholder, &timedOut);
        // A search that gave up may have left a detail in place: nothing
        // leaves rather than that.
        if (timedOut)
            return {};
    }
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
