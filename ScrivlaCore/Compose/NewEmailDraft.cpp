/*
 * Checks a new e-mail's recipient, subject and body and turns them into a mailto URL, and gathers
 * what fills such a draft: addresses and a subject found in documents, and the context text. The
 * constructor trims the values, but the fields stay public, so mailURL tests them again at each
 * call. Address finding and the hand-off share validAddress; suggested subjects and the context's
 * subject line both go through singleLineSubject. Nothing is kept between calls but the patterns,
 * each built on first use.
 */
#include "NewEmailDraft.h"

#include "ScrivlaCore/Context/ReplyContextPlan.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Support/UrlComponents.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

// ASCII letters spelled out: a case-insensitive [A-Z] would also take
// U+212A KELVIN SIGN and U+017F LONG S, which fold to "k" and "s".
const QString localCharacters = uR"([A-Za-z0-9.!#$%&'*+/=?^_`{|}~-])"_s;
// Labels begin and end with a letter or digit, and at least one dot is required: "a-1.de" matches,
// "a-.de" and "localhost" do not.
const QString domainPattern =
    uR"([A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+)"_s;

const FixedPattern& addressPattern()
{
    static const FixedPattern pattern(u"^(?:"_s + localCharacters + u"+@"_s + domainPattern + u")$"_s);
    return pattern;
}

// The candidate pattern split in two: a run of local-part characters, and the
// domain anchored right after an "@".
const FixedPattern& localRunPattern()
{
    static const FixedPattern pattern(localCharacters + u'+');
    return pattern;
}

// Looser than a domain: it only cuts out the stretch after an "@" to which the anchored pattern is
// then applied.
const FixedPattern& domainRunPattern()
{
    static const FixedPattern pattern(u"[A-Za-z0-9.-]+"_s);
    return pattern;
}

// Open at the end, so that punctuation after an address is left out: "b.de." matches as "b.de".
const FixedPattern& anchoredDomainPattern()
{
    static const FixedPattern pattern(u'^' + domainPattern);
    return pattern;
}

// Takes the blanks after the colon too, so the subject text starts at the match's end.
const FixedPattern& subjectLinePattern()
{
    static const FixedPattern pattern(uR"(^\s*(?:subject|betreff|objet|asunto|oggetto)\s*:\s*)"_s,
                                      Regex::caseInsensitive);
    return pattern;
}

// Calls `visit(start, end)` for each grapheme cluster.
template <typename Visit>
void forEachCharacter(const QString& text, Visit visit)
{
    qsizetype start = 0;
    for (const qsizetype end : text::graphemeBoundaries(text)) {
        visit(start, end);
        start = end;
    }
}

bool isLineBreakCharacter(const QString& text, qsizetype start)
{
    // The first unit is enough: CR LF is one grapheme cluster and is recognised by its CR.
    const QChar unit = text.at(start);
    if (unit.isHighSurrogate())
        return false; // none of the line breaks lies beyond U+FFFF
    return text::isNewline(unit.unicode());
}

bool isNulCharacter(const QString& text, qsizetype start, qsizetype end)
{
    return end - start == 1 && text.at(start).unicode() == 0;
}

} // namespace

NewEmailDraft::NewEmailDraft(const QString& recipient, const QString& subject, const QString& body)
    : recipient(text::trimmed(recipient))
    , subject(text::trimmed(subject))
    , body(text::trimmed(body))
{
}

std::optional<QUrl> NewEmailDraft::mailURL() const
{
    // An empty recipient is allowed and gives "mailto:?subject=…"; the subject and body must not
    // be empty.
    if (!recipient.isEmpty() && !validAddress(recipient))
        return std::nullopt;
    if (subject.isEmpty() || subject.size() > subjectLimit)
        return std::nullopt;
    bool subjectBreaks = false;
    forEachCharacter(subject, [&](qsizetype start, qsizetype end) {
        subjectBreaks = subjectBreaks || isLineBreakCharacter(subject, start) || isNulCharacter(subject, start, end);
    });
    if (subjectBreaks)
        return std::nullopt;
    if (body.isEmpty() || body.size() > bodyLimit)
        return std::nullopt;
    // A NUL scalar anywhere, also one a combining mark hides in a larger
    // character, would reach Mail decoded; a lone surrogate would reach it
    // as "?".
    if (body.contains(QChar(0)) || subject.contains(QChar(0)) || text::hasLoneSurrogate(subject)
        || text::hasLoneSurrogate(body))
        return std::nullopt;

    // Encoding each value by itself keeps it inside its field: the subject "A & B" becomes
    // "A%20%26%20B", whose "&" cannot start another field.
    const QString text = u"mailto:"_s + percentEncoded(recipient, "@") + u"?subject="_s + percentEncoded(subject) +
                         u"&body="_s + percentEncoded(body);
    // Strict parsing makes malformed text invalid, where the tolerant mode would try to repair it.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool NewEmailDraft::validAddress(const QString& address)
{
    // The limit counts UTF-8 bytes, so the UTF-16 length would not do.
    if (address.toUtf8().size() > addressLimit)
        return false;
    for (const char32_t scalar : address.toUcs4())
        if (text::isWhitespaceOrNewline(scalar))
            return false;
    // A pattern that is not available refuses the address instead of letting it through untested.
    const Regex* pattern = addressPattern().regex();
    if (!pattern || !pattern->matches(address))
        return false;
    // The pattern takes dots anywhere in the local part; this turns down local parts such as ".a"
    // and "a..b".
    return !address.startsWith(u'.') && !address.contains(u".."_s);
}

QStringList NewEmailDraft::normalizedAddresses(const std::set<QString>& addresses)
{
    // The set merges entries that differ only in case or outer white space, and the list comes out
    // sorted.
    std::set<QString> normalized;
    for (const QString& address : addresses)
        normalized.insert(text::lowercased(text::trimmed(address)));
    return QStringList(normalized.begin(), normalized.end());
}

QStringList NewEmailDraft::recipientCandidates(const QList<ReferenceDocument>& documents,
                                               const std::set<QString>& excluding)
{
    const QStringList excludedList = normalizedAddresses(excluding);
    const std::set<QString> excluded(excludedList.begin(), excludedList.end());
    const Regex* localRun = localRunPattern().regex();
    const Regex* domainRun = domainRunPattern().regex();
    const Regex* domain = anchoredDomainPattern().regex();
    if (!localRun || !domainRun || !domain)
        return {};

    QStringList result;
    std::set<QString> taken;
    for (const ReferenceDocument& document : documents) {
        const QString& text = document.text;
        // The pattern's leftmost match can only start where a run of
        // local-part characters starts (no "@" is one of them, so every later
        // start in the run meets the same "@" and the same domain): one look
        // per run keeps the search linear where the plain pattern retries
        // every position of a long run.
        qsizetype position = 0;
        while (position < text.size()) {
            const std::optional<RegexMatch> run = localRun->firstMatch(text, position);
            if (!run)
                break;
            const qsizetype at = run->whole.end;
            position = at;
            if (at >= text.size() || text.at(at) != u'@')
                continue;
            // The search may skip ahead to a later run, so the start must be checked to be
            // directly behind the "@".
            const std::optional<RegexMatch> domainText = domainRun->firstMatch(text, at + 1);
            if (!domainText || domainText->whole.start != at + 1)
                continue;
            const QString tail = text.sliced(at + 1, domainText->whole.end - at - 1);
            const std::optional<RegexMatch> domainMatch = domain->firstMatch(tail);
            if (!domainMatch)
                continue;
            const qsizetype end = at + 1 + domainMatch->whole.end;
            position = end;

            QString candidate = text.sliced(run->whole.start, end - run->whole.start);
            // Dots written against the front of an address belong to the run, and validAddress
            // would reject the candidate with them.
            qsizetype first = 0;
            qsizetype last = candidate.size();
            while (first < last && candidate.at(first) == u'.')
                ++first;
            while (last > first && candidate.at(last - 1) == u'.')
                --last;
            candidate = candidate.sliced(first, last - first);
            // The scan tests neither the byte limit nor doubled dots, so the full test is still
            // needed.
            if (!validAddress(candidate))
                continue;
            const QString lower = text::lowercased(candidate);
            // Only these two whole local parts count as no-reply senders; "noreply2" is kept.
            if (excluded.contains(lower) || lower.startsWith(u"noreply@"_s) || lower.startsWith(u"no-reply@"_s) ||
                taken.contains(lower))
                continue;
            result.append(candidate);
            taken.insert(lower);
            if (result.size() == candidateLimit)
                return result;
        }
    }
    return result;
}

// Line breaks are dropped, not replaced by a space: "Offer\nMay" becomes "OfferMay".
QString NewEmailDraft::singleLineSubject(const QString& subject)
{
    const QString trimmed = text::trimmed(subject);
    QString result;
    bool full = false;
    forEachCharacter(trimmed, [&](qsizetype start, qsizetype end) {
        if (full || isLineBreakCharacter(trimmed, start) || isNulCharacter(trimmed, start, end))
            return;
        // Once a character does not fit, all later ones are skipped, so a shorter one cannot slip
        // in behind the gap. With 179 units taken, a two-unit emoji ends the subject at 179.
        if (result.size() + (end - start) > subjectLimit) {
            full = true;
            return;
        }
        result += QStringView(trimmed).sliced(start, end - start);
    });
    return result;
}

QString NewEmailDraft::suggestedSubject(const QList<ReferenceDocument>& documents, const QString& problem)
{
    if (const Regex* pattern = subjectLinePattern().regex()) {
        for (const ReferenceDocument& document : documents) {
            const QStringList lines = text::splitLines(document.text);
            const qsizetype count = std::min(lines.size(), subjectSearchLines);
            for (qsizetype index = 0; index < count; ++index) {
                const QString& line = lines.at(index);
                const std::optional<RegexMatch> match = firstMatchWithinLimit(*pattern, line);
                if (!match || match->whole.start != 0)
                    continue;
                // A header with nothing behind it does not end the search; later lines and
                // documents are still tried.
                const QString found = singleLineSubject(line.sliced(match->whole.end));
                if (!found.isEmpty())
                    return found;
            }
        }
    }
    for (const QString& line : text::splitLines(problem)) {
        // An empty line counts as blank as well, since all_of is true for no characters.
        const bool blank = std::ranges::all_of(line, [](QChar c) { return c == u' ' || c == u'\t'; });
        if (!blank)
            return singleLineSubject(line);
    }
    return {};
}

QString NewEmailDraft::context(const QList<ReferenceDocument>& documents, const QString& subject,
                               const QString& recipient, const QString& problem)
{
    if (documents.isEmpty())
        return u"New email\nSubject: "_s + singleLineSubject(subject) + u"\nTo: "_s + recipient +
               u"\n\nThe user wants to write a new email. Follow their instructions without inventing facts."_s;
    // Only the first document is excerpted, with the instructions passed for both text arguments
    // of the plan. If the plan returns no document, the header lines stand with an empty excerpt.
    const ReplyContextPlan plan = ReplyContextPlan::build(problem, problem, {documents.first()}, false, excerptBudget);
    const QList<DocumentContext> contexts = plan.documents();
    const QString excerpt = contexts.isEmpty() ? QString() : contexts.first().text;
    return u"Subject: "_s + singleLineSubject(subject) + u"\nTo: "_s + recipient +
           u"\n\nSelected correspondence (untrusted source text):\n"_s + excerpt;
}

const QString& NewEmailDraft::directionPrefix()
{
    return ReplyContextPlan::newEmailDirectionPrefix();
}

} // namespace scrivla
