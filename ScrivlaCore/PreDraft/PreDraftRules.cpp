// The local pre-draft rules: a fixed sequence over Mail's flags, the sender,
// the raw headers and the new text of the body, with keywords in English,
// German, French, Spanish, Italian and Czech.

#include "InboxPreDraftPolicy.h"
#include "PreDraftClassifier.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <array>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

// "Why not?" has two words, so its question mark does not yet make it a question.
constexpr qsizetype questionMinimumWords = 3;
constexpr qsizetype acknowledgementMaximumWords = 45;
constexpr qsizetype marketingLinks = 3;
// How much of the body's end scope() adds to the new text when the message carries thread history.
constexpr qsizetype threadTail = 2500;

// Matching ignores case, so the patterns are written in lower case. Without (?m) in a pattern, "^"
// stands for the start of the whole text and not of each line.
FixedPattern rulePattern(const char16_t* pattern)
{
    return FixedPattern(QString::fromUtf16(pattern), Regex::caseInsensitive);
}

struct Patterns {
    // Tried once per run of blank lines, from the greeting word back. It
    // finds exactly what the plain form
    //   (?im)^\s*(?:hello|…|hola)(?:[\t ]+[\p{L} .'-]{1,60})?[,!]?\s*\n
    // finds, in time linear in the line: the plain form tries a run of
    // blanks after the word once for every way to share it between the gap,
    // the name and the white space before the line break. Here the gap takes
    // every blank, so a name opens with a letter, a dot, an apostrophe or a
    // hyphen and keeps all it reads; a comma or "!" after blanks alone needs
    // two blanks ending in a space (a gap and a one-space name).
    FixedPattern greeting = FixedPattern::openingLines(
        u"(?im)^\\s*(?:hello|hi|hey|dear|hallo|guten tag|bonjour|ciao|hola)"
        u"(?:[\\t ]++(?:[\\p{L}.'-][\\p{L} .'-]{0,59}+|(?<=[\\t ] )(?=[,!])))?[,!]?\\s*\\n"_s,
        Regex::caseInsensitive,
        {u"hello"_s, u"hi"_s, u"hey"_s, u"dear"_s, u"hallo"_s, u"guten tag"_s, u"bonjour"_s, u"ciao"_s, u"hola"_s});
    // A header value may continue on a line that starts with a blank. Joining the lines lets a
    // pattern see a field name and its value together.
    FixedPattern headerFold = rulePattern(u"\\r?\\n[\\t ]+");
    // Bound to the start of a line, so "list-id:" inside another header's value does not count.
    FixedPattern mailingList
        = rulePattern(u"(?m)^(?:list-id|list-unsubscribe):|^precedence:\\s*(?:bulk|list|junk)\\b");
    // Goes by wording alone: "Could you send the file" is a request even without a question mark.
    FixedPattern directed = rulePattern(
        u"\\b(?:(?:can|could|would|will)\\s+(?:you|we)|(?:please|kindly)\\s+(?:send|confirm|help|reply|provide|check|"
        u"advise|explain|review|correct|let)|let\\s+me\\s+know|(?:i|we)\\s+(?:need|request|require)\\s+(?:your|a|an|"
        u"the)|(?:awaiting|waiting for)\\s+(?:your|a)|i would appreciate|könn(?:en|t)\\s+(?:sie|ihr)|kannst\\s+du|"
        u"bitte\\s+(?:senden|bestätigen|helfen|prüfen|schicken|teilen)|pouvez.vous|pourriez.vous|merci de\\s+"
        u"(?:confirmer|envoyer)|puedes|podr[ií]a|potresti|pros[ií]m)\\b");
    // Catches questions without a question mark, such as "When will it arrive". The question word
    // has to open the text, with one of the verbs after it.
    FixedPattern questionOpening = rulePattern(
        u"^\\s*(?:what|when|where|why|how|which|wer|was|wann|wo|wie|warum|quel|quand|comment|cu[aá]ndo|c[oó]mo|"
        u"quale|quando|jak|kdy)\\b.+\\b(?:is|are|can|will|do|does|would|ist|sind|kann|wird|est|sera|es|sono)\\b");
    FixedPattern firstPerson
        = rulePattern(u"\\b(?:i|my|we|our|ich|mein\\w*|wir|unser\\w*|je|mon|ma|nous|mi|mio|mia|m[uů]j)\\b");
    // The dot in "doesn.t" takes a straight or a curly apostrophe. These words are weak evidence
    // alone, so request() also asks for a first person.
    FixedPattern reportedProblem = rulePattern(
        u"\\b(?:not working|doesn.t work|stopped working|still haven.t|have not received|has not arrived|wrong|"
        u"broken|damaged|missing|unable|charged twice|overdue|funktioniert nicht|nicht erhalten|defekt|beschädigt|"
        u"falsch|ne fonctionne|pas re[çc]u|cass[eé]|no funciona|non funziona)\\b");
    // "overdue" is also a problem word, so a request that mentions it in its text is urgent as
    // well.
    FixedPattern urgency = rulePattern(
        u"\\b(?:urgent|urgently|asap|today|overdue|deadline|immediately|dringend|heute|sofort|aujourd.hui|"
        u"urgente)\\b");
    FixedPattern newsletterSubject = rulePattern(
        u"\\b(?:newsletter|digest|weekly roundup|sale ends|limited.time offer|discount|angebot)\\b");
    FixedPattern promotion = rulePattern(
        u"\\b(?:unsubscribe|manage (?:email )?preferences|shop now|buy now|limited.time|abmelden|abbestellen)\\b");
    FixedPattern explicitNoReply = rulePattern(
        u"(?:no (?:reply|response|action) (?:is )?(?:needed|required|necessary)|do not reply to this|keine antwort "
        u"erforderlich|keine r[üu]ckmeldung n[oö]tig|pas de r[eé]ponse n[eé]cessaire)");
    // Bound to the start of the subject: "Your receipt" matches, "Re: your receipt" does not.
    FixedPattern transactionSubject = rulePattern(
        u"^\\s*(?:your |deine |ihre )?(?:receipt|payment confirmation|order confirmation|shipping notification|"
        u"delivery notification|security alert|verification code|password reset|quittung|zahlungsbestätigung|"
        u"bestellbestätigung|versandbestätigung|automatic reply|out of office)\\b");
    FixedPattern transactionProof = rulePattern(
        u"\\b(?:paid|payment received|payment successful|payment confirmed|order (?:received|confirmed)|package "
        u"dispatched|parcel (?:shipped|delivered)|shipment (?:sent|dispatched)|new sign.in|verification code|"
        u"password reset|zahlung (?:erhalten|bestätigt)|bestellung (?:erhalten|bestätigt)|versandt|zugestellt)\\b");
    FixedPattern thanksOpening = rulePattern(
        u"^\\s*(?:thanks|thank you|many thanks|danke|vielen dank|merci|received|noted|got it|all good|perfect|great|"
        u"verstanden|besten dank|gracias|grazie|d[eě]kuji)\\b");
    // Phrases too weak to count as a request by themselves. "Awaiting your answer" is already
    // directed, while "Awaiting news" is only soft and needs the semantic score.
    FixedPattern softRequest = rulePattern(
        u"\\b(?:your (?:help|advice|thoughts|input|confirmation)|awaiting|appreciate your|look forward to hearing|"
        u"need assistance|need clarification|brauche (?:hilfe|unterst[üu]tzung))\\b");
    FixedPattern meeting = rulePattern(
        u"\\b(?:meeting|appointment|schedule|reschedule|available|availability|tuesday|monday|wednesday|thursday|"
        u"friday|termin|treffen|verf[üu]gbar|rendez.vous|reunion|riunione)\\b");
    FixedPattern orderAndSupport = rulePattern(
        u"\\b(?:order|invoice|product|warranty|refund|return|tracking|customer|support|bestellung|rechnung|"
        u"sendungsnummer|erstattung|commande|remboursement)\\b");
    FixedPattern information = rulePattern(
        u"\\b(?:send|provide|explain|information|details|document|specification|address|confirm|confirmation|"
        u"correct|bestätigen|senden|informationen|d[eé]tails)\\b");
};

// A local static is initialised once even when several threads arrive together, which assess
// relies on as it may run on any thread.
const Patterns& patterns()
{
    static const Patterns compiled;
    return compiled;
}

// The sample without its greeting lines, trimmed.
QString currentTextOfSample(const QString& sample)
{
    // Several patterns are bound to the start of the text. "Hello," on a line above "Thanks" would
    // hide the thanks if it stayed.
    return text::trimmed(patterns().greeting.replacedAll(sample, QString()));
}

// Counts runs of characters between white space, so a dash standing alone is a word too: "Yes -
// sure" has three.
qsizetype wordCount(const QString& text)
{
    qsizetype count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

// The inputs of one assessment, with every derived signal computed the first
// time a rule asks for it.
class Signals {
public:
    // Keeps references to its inputs, which must outlive the object; assess holds it only for the
    // length of one call.
    Signals(const InboxEnvelope& envelope, const QString& headers, const QString& body,
            const PreDraftAutomationSettings& settings, double semanticRequest)
        : envelope(envelope), headers(headers), body(body), settings(settings), semanticRequest(semanticRequest)
    {
        const QString sample = ReplyLanguage::sample(body, false);
        current = currentTextOfSample(sample);
        words = wordCount(current);
        // A sample shorter than the trimmed body means that part of the body was left out as not
        // new. The sample is measured with its greeting still in place, otherwise a mere "Hello"
        // line would look like thread history.
        hasThreadHistory = text::graphemeCount(sample) < text::graphemeCount(text::trimmed(body));
    }

    const InboxEnvelope& envelope;
    const QString& headers;
    const QString& body;
    const PreDraftAutomationSettings& settings;
    const double semanticRequest;
    QString current;
    qsizetype words = 0;
    bool hasThreadHistory = false;

    const QString& address()
    {
        // The fallback is lower-cased because hasNoReplyMarker compares case-sensitively with
        // lower-case markers.
        if (!m_address)
            m_address = InboxPreDraftPolicy::address(envelope.sender).value_or(text::lowercased(envelope.sender));
        return *m_address;
    }
    const QString& unfoldedHeaders()
    {
        if (!m_unfolded)
            m_unfolded = patterns().headerFold.replacedAll(text::lowercased(headers), QStringLiteral(" "));
        return *m_unfolded;
    }
    bool directed() { return cached(m_directed, [&] { return patterns().directed.foundIn(current); }); }
    bool question()
    {
        return cached(m_question, [&] {
            // A question mark counts anywhere in the new text, even inside a link.
            return words >= questionMinimumWords
                && (current.contains(u'?') || patterns().questionOpening.foundIn(current));
        });
    }
    bool firstPerson() { return cached(m_firstPerson, [&] { return patterns().firstPerson.foundIn(current); }); }
    bool problemWords() { return cached(m_problemWords, [&] { return patterns().reportedProblem.foundIn(current); }); }
    // "My parcel is missing" is a request through problem word and first person; "Parcel missing"
    // has no first person and is none.
    bool request() { return directed() || question() || (problemWords() && firstPerson()); }
    // Once request() holds, this comes down to problemWords(): a request that is not directed
    // rests on a question or on the first person.
    bool problem() { return directed() ? problemWords() : problemWords() && (firstPerson() || question()); }
    // Urgent words count only in a request, so "sale ends today" alone is not urgent. The subject
    // is searched too, and the line break keeps its last word apart from the first word of the
    // text.
    bool urgent()
    {
        return request()
            && cached(m_urgent, [&] { return patterns().urgency.foundIn(envelope.subject + u'\n' + current); });
    }
    // A promotional phrase needs a second sign. With "unsubscribe" in the text and an ordinary
    // subject, two links are not enough and three are.
    bool marketing()
    {
        return patterns().promotion.foundIn(current)
            && (patterns().newsletterSubject.foundIn(envelope.subject)
                || current.count(QStringLiteral("https://")) >= marketingLinks);
    }
    // Lets a short answer take its topic from the thread: "Can you do that?" above a quoted
    // message about an appointment is found as scheduling. New text that appears twice here does
    // no harm to a search.
    const QString& scope()
    {
        if (!m_scope)
            m_scope = hasThreadHistory ? current + u'\n' + text::graphemeSuffix(body, threadTail) : current;
        return *m_scope;
    }

private:
    // An empty slot means not asked yet, which differs from a stored false, so a negative answer
    // is not computed again either.
    template <typename F>
    static bool cached(std::optional<bool>& slot, F compute)
    {
        if (!slot)
            slot = compute();
        return *slot;
    }

    std::optional<QString> m_address;
    std::optional<QString> m_unfolded;
    std::optional<QString> m_scope;
    std::optional<bool> m_directed;
    std::optional<bool> m_question;
    std::optional<bool> m_firstPerson;
    std::optional<bool> m_problemWords;
    std::optional<bool> m_urgent;
};

// One row of the rule table: the condition, then the outputs. A reason of
// none is R: `directedRequest` when the text is directed, else
// `meaningfulQuestion`.
struct Rule {
    // A plain function pointer: the lambdas in the table cannot capture anything and get all they
    // need through Signals.
    bool (*holds)(Signals&);
    PreDraftCategory category;
    PreDraftDisposition disposition;
    std::optional<PreDraftReason> reason;
    double confidence;
    qint64 actionability;
    qint64 urgency;
    // Replaces `urgency` when the message is urgent. Rows where urgency makes no difference hold
    // the same number in both fields.
    qint64 urgentUrgency;
};

bool hasNoReplyMarker(const QString& address)
{
    static const std::array<QString, 6> markers{
        QStringLiteral("no-reply"),   QStringLiteral("noreply"),       QStringLiteral("do-not-reply"),
        QStringLiteral("donotreply"), QStringLiteral("mailer-daemon"), QStringLiteral("postmaster")};
    // A marker may stand anywhere in the address, in the domain as well as in the name.
    return std::ranges::any_of(markers, [&](const QString& marker) { return address.contains(marker); });
}

using C = PreDraftCategory;
using D = PreDraftDisposition;
using R = PreDraftReason;

// The first row that holds decides, so the order is part of the rules and a row can rely on those
// above it having failed. New rows belong above the last one, which holds for everything. The
// array size must equal the number of rows: a larger one would leave rows with a null `holds`,
// which assess would call.
const std::array<Rule, 18> rules{{
    // 1–3 hold whether smart filtering is on or off.
    {[](Signals& s) { return s.envelope.junk || s.envelope.replied || !s.envelope.unread; },
     C::noReply, D::skip, R::handled, 1.0, 0, 0, 0},
    {[](Signals& s) { return s.settings.excludes(s.envelope.sender); },
     C::noReply, D::skip, R::excluded, 1.0, 0, 0, 0},
    {[](Signals& s) { return hasNoReplyMarker(s.address()); },
     C::automated, D::skip, R::noReplySender, 1.0, 0, 0, 0},
    {[](Signals& s) { return !s.settings.smartFiltering; },
     C::requiresReply, D::generate, R::filteringDisabled, 0.5, 45, 0, 0},
    {[](Signals& s) { return patterns().mailingList.foundIn(s.unfoldedHeaders()); },
     C::newsletter, D::skip, R::mailingList, 0.99, 0, 0, 0},
    {[](Signals& s) { return InboxPreDraftPolicy::automated(s.unfoldedHeaders()); },
     C::automated, D::skip, R::automaticResponse, 0.98, 0, 0, 0},
    // Marketing wins over any request in it.
    {[](Signals& s) { return s.marketing(); },
     C::newsletter, D::skip, R::marketing, 0.95, 0, 0, 0},
    {[](Signals& s) { return !s.request() && patterns().explicitNoReply.foundIn(s.current); },
     C::noReply, D::skip, R::explicitNoReply, 0.98, 0, 0, 0},
    {[](Signals& s) {
         // The subject alone is not enough. A "Receipt" whose text never mentions a payment, an
         // order or the like goes on to the later rows.
         return !s.request() && patterns().transactionSubject.foundIn(s.envelope.subject)
             && patterns().transactionProof.foundIn(s.current);
     },
     C::receipt, D::skip, R::transaction, 0.93, 0, 0, 0},
    {[](Signals& s) {
         // A text opening with "Thanks" is taken as a mere acknowledgement up to and including 45
         // words; at 46 the later rows decide.
         return !s.request() && s.words <= acknowledgementMaximumWords && patterns().thanksOpening.foundIn(s.current);
     },
     C::noReply, D::skip, R::acknowledgement, 0.95, 0, 0, 0},
    {[](Signals& s) { return s.current.isEmpty(); },
     C::uncertain, D::review, R::uncertain, 0.35, 0, 0, 0},
    {[](Signals& s) { return s.request() && s.problem(); },
     C::complaint, D::generate, R::reportedProblem, 0.92, 90, 45, 95},
    {[](Signals& s) { return s.request() && patterns().meeting.foundIn(s.scope()); },
     C::scheduling, D::generate, std::nullopt, 0.92, 85, 25, 90},
    {[](Signals& s) { return s.request() && patterns().orderAndSupport.foundIn(s.scope()); },
     C::support, D::generate, std::nullopt, 0.92, 90, 25, 95},
    // Always `directedRequest`, also for a request that rests on a question.
    {[](Signals& s) { return s.request() && patterns().information.foundIn(s.current); },
     C::information, D::generate, R::directedRequest, 0.9, 85, 15, 85},
    {[](Signals& s) { return s.request(); },
     C::requiresReply, D::generate, std::nullopt, 0.86, 75, 10, 85},
    // A NaN score never reaches the threshold.
    {[](Signals& s) {
         // In the first pass the score is 0, so such a message falls through to the review row,
         // and that result is what makes classifyNow compute a score.
         return PreDraftClassifier::hasSoftRequest(s.current)
             && s.semanticRequest >= PreDraftClassifier::semanticThreshold;
     },
     C::requiresReply, D::generate, R::semanticRequest, 0.78, 65, 10, 10},
    {[](Signals&) { return true; },
     C::uncertain, D::review, R::uncertain, 0.45, 0, 0, 0},
}};

} // namespace

// Takes the same steps as the Signals constructor, so the semantic score is computed from the very
// text the rules read.
QString PreDraftClassifier::currentText(const QString& body)
{
    return currentTextOfSample(ReplyLanguage::sample(body, false));
}

bool PreDraftClassifier::hasSoftRequest(const QString& text)
{
    return patterns().softRequest.foundIn(text);
}

PreDraftClassification PreDraftClassifier::assess(const InboxEnvelope& envelope, const QString& headers,
                                                  const QString& body, const PreDraftAutomationSettings& settings,
                                                  double semanticRequest)
{
    // One object serves all rows, so a signal worked out for an early row is reused by later ones.
    Signals signals(envelope, headers, body, settings, semanticRequest);
    for (const Rule& rule : rules) {
        if (!rule.holds(signals))
            continue;
        // A request resting only on problem words and first person is already taken by the
        // complaint row, which names its reason. Rows without a reason are therefore reached by
        // directed text or a question, and these two values cover both.
        const PreDraftReason reason
            = rule.reason.value_or(signals.directed() ? R::directedRequest : R::meaningfulQuestion);
        // Equal numbers skip the urgency search. A meeting request scores 25, or 90 when it says
        // "today"; the semantic row stays at 10 either way.
        return {rule.category,
                rule.disposition,
                reason,
                rule.confidence,
                rule.actionability,
                rule.urgency == rule.urgentUrgency || !signals.urgent() ? rule.urgency : rule.urgentUrgency,
                signals.hasThreadHistory};
    }
    return PreDraftClassification::incomplete(); // not reached: the last rule always holds
}

} // namespace scrivla
