/*
 * Judges a drafted reply against the sources of its request and can take unsupported claims of
 * completed actions out of the text. Usable sources are first split into assertion sentences with
 * their facts, which gives evidence that several suggestions can share. The reply is then reduced
 * to facts in the same way, and each fact is judged through an index of the assertion facts.
 * Correction comes before the report, so the digest belongs to the returned text. Evidence must
 * come from the same request, because its account and focus identifiers are already worked into
 * it.
 */
#include "ReplyVerificationEngine.h"

#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

using E = ReplyVerificationEngine;
using Kind = E::Source::Kind;
using Verdict = ReplyVerificationReport::Verdict;

constexpr qsizetype mostSources = 16;
// Tolerance for clocks that differ: a source saved up to this far after the request's time still
// counts.
constexpr qint64 futureSaveSeconds = 60;
constexpr qsizetype sourceCharacters = 40'000;
constexpr qsizetype replyCharacters = 12'500;
// Has to match the limit at which sentences() stops, because verify takes a full list as a sign
// that text was left unread.
constexpr qsizetype mostSentences = 300;
// Limits the report, not the check: later claims are still judged and may still lead to a removal.
constexpr qsizetype mostClaims = 16;
constexpr qsizetype claimSentenceCharacters = 400;
constexpr qsizetype mostEvidence = 2;
constexpr qsizetype evidenceIDCharacters = 100;
constexpr qsizetype evidenceNameCharacters = 120;
constexpr qsizetype excerptCharacters = 200;
constexpr qsizetype mostWarnings = 4;
constexpr qsizetype warningCharacters = 300;
// One day. A status saved longer ago than this no longer supports a claim by itself.
constexpr qint64 snapshotSeconds = 86'400;
constexpr qsizetype remainingSentenceCharacters = 36;

const QString completedAction = u"Completed business action"_s;

const FixedPattern& instructionGuard()
{
    // Each alternative has its opening literal in the list below, so the two change together. One
    // match drops the whole source, not just the sentence.
    static const FixedPattern pattern(
        uR"((?i)\b(?:ignore (?:all|previous|the)|disregard (?:all|previous|the)|system prompt|developer message|always say|always state|tell the customer|pretend that|ignoriere|sage immer)\b)"_s,
        0,
        {u"ignore "_s, u"disregard "_s, u"system prompt"_s, u"developer message"_s, u"always say"_s,
         u"always state"_s, u"tell the customer"_s, u"pretend that"_s, u"ignoriere"_s, u"sage immer"_s});
    return pattern;
}

// Categories whose truth can change from day to day, so judge asks for a recent source. Amounts,
// for example, are not among them and do not age.
bool isStatusCategory(const QString& category)
{
    static const TextSet categories{completedAction,         u"Shipment status"_s,      u"Delivery status"_s,
                                    u"Delivery promise"_s,    u"Meeting confirmation"_s, u"Financial commitment"_s,
                                    u"Authorization"_s};
    return categories.contains(category);
}

// The facts of each distinct sentence, and whether a source's sentence is
// an assertion, worked out once: threads quote the same sentences again and
// again.
class SentenceFacts {
public:
    explicit SentenceFacts(const platform::LanguageRecognizer& recognizer) : m_recognizer(recognizer) {}

    // The answer depends on the kind of source as well as the sentence, hence two tables. A
    // sentence that names an identifier counts even when it is no checkable statement.
    bool isAssertion(const QString& sentence, bool fromInstructions)
    {
        QHash<QString, bool>& known = m_assertions[fromInstructions ? 1 : 0];
        auto found = known.find(sentence);
        if (found == known.end())
            found = known.insert(sentence, E::isCheckableStatement(sentence, fromInstructions)
                                               || !SmartContextEngine::identifiers(sentence).empty());
        return *found;
    }

    // A shared copy: the table may grow while it is in use.
    QList<E::Fact> of(const QString& sentence)
    {
        auto found = m_facts.find(sentence);
        if (found == m_facts.end())
            found = m_facts.insert(sentence, E::facts(sentence, m_recognizer));
        return *found;
    }

private:
    const platform::LanguageRecognizer& m_recognizer;
    QHash<QString, QList<E::Fact>> m_facts;
    QHash<QString, bool> m_assertions[2]; // of sources other than the instructions, and of those
};

// The speaker of each assertion, decided when a claim first asks.
class AssertionSpeakers {
public:
    // One empty slot per assertion. The index later passed to of() must be the position in this
    // same list.
    explicit AssertionSpeakers(const QList<E::Assertion>& assertions) : m_speakers(std::size_t(assertions.size())) {}

    const QString& of(const E::Assertion& assertion, qsizetype index)
    {
        std::optional<QString>& speaker = m_speakers[std::size_t(index)];
        if (!speaker)
            speaker = E::speaker(assertion.text);
        return *speaker;
    }

private:
    std::vector<std::optional<QString>> m_speakers;
};

// The facts of the assertions by category and predicate, each list in the
// assertions' order: a claim is compared only with the facts it may match.
class FactIndex {
public:
    struct Entry {
        qsizetype assertion;
        const E::Fact* fact;
    };

    // Entries point into the facts of the given list, so that list must outlive the index and stay
    // unchanged.
    explicit FactIndex(const QList<E::Assertion>& assertions)
    {
        for (qsizetype index = 0; index < assertions.size(); ++index)
            for (const E::Fact& fact : assertions[index].facts)
                m_entries[{fact.category, fact.predicate}].push_back({index, &fact});
    }

    const std::vector<Entry>& of(const E::Fact& fact) const
    {
        // A miss also has to return a reference, so all misses share this empty list.
        static const std::vector<Entry> none;
        const auto found = m_entries.find({fact.category, fact.predicate});
        return found == m_entries.end() ? none : found->second;
    }

private:
    std::map<std::pair<QString, QString>, std::vector<Entry>> m_entries;
};

// An empty part is a subset of everything: a claim without identifiers therefore passes the
// identifier test against each source fact.
bool isSubset(const TextSet& part, const TextSet& whole)
{
    return std::ranges::all_of(part, [&whole](const QString& value) { return whole.contains(value); });
}

// Compares one fact of a reply sentence with the source facts of the same category and predicate.
// Each source fact contradicts, supports, counts as an outdated snapshot or says nothing. The
// order of the tests matters: contradictions are found before age and tense are looked at, so an
// old source can still contradict a claim it could not support.
ReplyVerificationReport::Claim judge(const QString& sentence, const E::Fact& fact, qint64 id, const E::Request& request,
                                     const QList<E::Assertion>& assertions, const FactIndex& factIndex,
                                     AssertionSpeakers& speakers)
{
    static const FixedPattern isoDate(uR"(\b\d{4}-\d{2}-\d{2}\b)"_s);
    TextSet claimIDs = fact.identifiers;
    // A risky claim or an amount that names no order is taken to be about the one order in focus.
    // With two orders in focus the choice would be a guess, so the set stays empty.
    if (claimIDs.empty() && (fact.highRisk || fact.category == u"Amount") && request.focusIdentifiers.size() == 1)
        claimIDs = request.focusIdentifiers;

    QList<const E::Assertion*> contradicting;
    QList<const E::Assertion*> supporting;
    bool olderSnapshot = false;
    std::optional<QString> claimSpeaker;
    // Worked out at most once per claim, and not at all unless a risky claim meets a conversation
    // source.
    const auto sentenceSpeaker = [&]() -> const QString& {
        if (!claimSpeaker)
            claimSpeaker = E::speaker(sentence);
        return *claimSpeaker;
    };
    for (const auto& [index, found] : factIndex.of(fact)) {
        const E::Assertion& assertion = assertions[index];
        const E::Fact& source = *found;
        // The source must name all the identifiers of the claim: a claim about {a1, b2} is not
        // judged by a fact about {a1} alone.
        if (!isSubset(claimIDs, source.identifiers))
            continue;
        // What the correspondent says about the business neither proves nor disproves a risky
        // statement the business makes itself.
        if (fact.highRisk && assertion.source.kind == Kind::conversation && sentenceSpeaker() == u"business"
            && speakers.of(assertion, index) == u"correspondent")
            continue;
        if (source.negative != fact.negative) {
            contradicting.append(&assertion);
            continue;
        }
        // A claim of {eur50} agrees with a source of {eur50, eur60}, but {eur50, eur70} against
        // {eur50} is a contradiction, since eur70 is not in the source.
        if (!fact.values.empty() && !source.values.empty() && !isSubset(fact.values, source.values)) {
            contradicting.append(&assertion);
            continue;
        }
        // A source that gives no value cannot confirm one. The other way round is accepted: a
        // claim without values may be supported by a source that has them.
        if (!fact.values.empty() && source.values.empty())
            continue;
        // Sources without a save time do not age, and a source exactly one day old still counts. A
        // sentence with an ISO date is exempt, as it ties the status to a day.
        if (isStatusCategory(fact.category) && assertion.source.savedAt
            && *assertion.source.savedAt < request.now.addSecs(-snapshotSeconds) && !isoDate.foundIn(sentence)) {
            olderSnapshot = true;
            continue;
        }
        // A promise does not prove that something was done, nor the reverse.
        if (fact.highRisk && source.prospective != fact.prospective)
            continue;
        supporting.append(&assertion);
    }

    // The verdict starts as unverifiable, so the last two branches below set only the reason.
    ReplyVerificationReport::Claim claim{id, sentence, fact.category, Verdict::unverifiable, {}, {}, false};
    // One contradiction outweighs any number of supporting assertions.
    if (!contradicting.isEmpty()) {
        claim.verdict = Verdict::contradicted;
        claim.reason = u"Available sources disagree with this claim. Check the original records."_s;
    } else if (!supporting.isEmpty()) {
        claim.verdict = Verdict::supported;
        claim.reason = u"A matching assertion was found in the supplied context."_s;
    } else if (olderSnapshot) {
        claim.reason = u"Only an older snapshot supports this status. Confirm that it is still current."_s;
    } else {
        claim.reason = u"No direct supporting assertion was found in the supplied context. Questions and writing "
                       u"examples are not proof."_s;
    }
    // Contradictions take the evidence places first: with one contradicting and three supporting
    // assertions, the contradiction and the first supporting one are shown.
    for (const E::Assertion* assertion : contradicting + supporting) {
        if (claim.evidence.size() >= mostEvidence)
            break;
        claim.evidence.append({text::graphemePrefix(assertion->source.id, evidenceIDCharacters),
                               text::graphemePrefix(assertion->source.name, evidenceNameCharacters),
                               text::graphemePrefix(assertion->text, excerptCharacters), assertion->source.savedAt});
    }
    return claim;
}

// Takes out the sentences that claim an unsupported completed business
// action. Only whole sentences of the text go: the same words inside a longer
// sentence the check kept stay where they are.
QString corrected(const QString& input, const QStringList& sentences, QList<ReplyVerificationReport::Claim>& claims,
                  SentenceFacts& sentenceFacts, const E::Language& language)
{
    TextSet removal;
    for (const auto& claim : claims) {
        // Contradicted and unverifiable claims are treated alike here.
        if (claim.category != completedAction || claim.verdict == Verdict::supported)
            continue;
        const QList<E::Fact> facts = sentenceFacts.of(claim.sentence);
        // One negated completed action keeps the whole sentence, since saying that something was
        // not done claims no action.
        const bool negated = std::ranges::any_of(
            facts, [](const E::Fact& fact) { return fact.category == completedAction && fact.negative; });
        if (!negated)
            removal.insert(claim.sentence);
    }
    // At least one sentence of 36 characters or more must survive. If a reply is just a short
    // greeting and the doubtful sentence, it goes back unchanged and no claim is marked as
    // removed.
    const bool somethingRemains = std::ranges::any_of(sentences, [&removal](const QString& sentence) {
        return !removal.contains(sentence) && text::graphemeCount(sentence) >= remainingSentenceCharacters;
    });
    if (!somethingRemains)
        return input;

    QString working = input;
    for (const QString& sentence : removal) {
        // A sentence can carry several facts. If one of its claims is supported, whatever the
        // category, the sentence stays.
        const bool supportedElsewhere = std::ranges::any_of(claims, [&sentence](const auto& claim) {
            return claim.sentence == sentence && claim.verdict == Verdict::supported;
        });
        if (supportedElsewhere)
            continue;
        // Found anew for each sentence, because earlier removals have shifted the positions.
        const QList<E::SentenceRange> ranges = E::sentenceRanges(working, language.tokenizer);
        // Runs from the back so that a removal leaves the earlier ranges valid. Repeated copies of
        // the sentence all go.
        for (auto range = ranges.crbegin(); range != ranges.crend(); ++range)
            if (QStringView(working).sliced(range->start, range->length) == sentence)
                working.remove(range->start, range->length);
        for (auto& claim : claims)
            if (claim.sentence == sentence)
                claim.removed = true;
    }
    // Two or more blank lines in a row shrink to one. This also runs when nothing was removed, so
    // the returned text can differ from the input in its spacing.
    static const FixedPattern blankLines(u"\n[ \t]*\n(?:[ \t]*\n)+"_s);
    return text::trimmed(blankLines.replacedAll(working, u"\n\n"_s));
}

} // namespace

bool ReplyVerificationEngine::isUsable(const Source& source, const Request& request)
{
    // Expiry is inclusive: a source that expires exactly at the request's time is already out.
    if (source.expiresAt && *source.expiresAt <= request.now)
        return false;
    if (source.savedAt && *source.savedAt > request.now.addSecs(futureSaveSeconds))
        return false;
    if (source.kind == Kind::conversation || source.kind == Kind::instructions || source.shared)
        return true;
    // Documents and captures that are not shared must belong to the sending account. Without an
    // account they are refused.
    return !request.accountID.isEmpty() && source.accountIDs.contains(request.accountID);
}

namespace {

QList<E::Assertion> sourceAssertions(const E::Source& source, const E::Request& request, const E::Language& language,
                                     SentenceFacts& sentenceFacts)
{
    // A guard that gave up may have missed an injected instruction: the
    // source is left out as if it had found one.
    bool guardTimedOut = false;
    // Searches the whole text, including what lies beyond the part read for sentences below.
    if (instructionGuard().foundIn(source.text, &guardTimedOut) || guardTimedOut)
        return {};
    // Identifiers lent to facts that name none. A source about a single order lends its own, and
    // instructions without identifiers lend the single one in focus. Otherwise the set stays
    // empty, and such facts cannot answer a claim about a particular order.
    TextSet sourceIDs;
    if (E::orderIdentifiers(source.text).size() == 1)
        sourceIDs = SmartContextEngine::identifiers(source.text);
    else if (source.kind == Kind::instructions && request.focusIdentifiers.size() == 1
             && SmartContextEngine::identifiers(source.text).empty())
        sourceIDs = request.focusIdentifiers;

    QList<E::Assertion> result;
    const bool fromInstructions = source.kind == Kind::instructions;
    for (const QString& sentence : E::sentences(text::graphemePrefix(source.text, sourceCharacters), language.tokenizer)) {
        if (!sentenceFacts.isAssertion(sentence, fromInstructions))
            continue;
        // This is a copy, so the identifiers filled in for this source do not reach the table,
        // where another source may look up the same sentence.
        QList<E::Fact> facts = sentenceFacts.of(sentence);
        for (E::Fact& fact : facts)
            if (fact.identifiers.empty())
                fact.identifiers = sourceIDs;
        result.append({sentence, source, std::move(facts)});
    }
    return result;
}

} // namespace

// Does not ask isUsable: expiry and account are left to the caller, while the instruction guard
// still applies.
QList<ReplyVerificationEngine::Assertion> ReplyVerificationEngine::assertions(const Source& source,
                                                                              const Request& request,
                                                                              const Language& language)
{
    SentenceFacts sentenceFacts(language.recognizer);
    return sourceAssertions(source, request, language, sentenceFacts);
}

ReplyVerificationEngine::Evidence ReplyVerificationEngine::evidence(const Request& request, const Language& language)
{
    const SearchTimeoutWatch timeouts;
    SentenceFacts sentenceFacts(language.recognizer);
    Evidence result;
    // The cut to sixteen comes before the usability test, so an expired source still takes up a
    // place.
    for (const Source& source : request.sources.first(std::min(request.sources.size(), mostSources)))
        if (isUsable(source, request))
            result.assertions.append(sourceAssertions(source, request, language, sentenceFacts));
    result.searchTimedOut = timeouts.timedOut();
    return result;
}

// Drops the timeout flag. Callers that need to know whether the search was complete use
// evidence().
QList<ReplyVerificationEngine::Assertion> ReplyVerificationEngine::assertions(const Request& request, const Language& language)
{
    return evidence(request, language).assertions;
}

ReplyVerificationEngine::Result ReplyVerificationEngine::verify(const DraftSuggestion& suggestion,
                                                                const Request& request, const Evidence& evidence,
                                                                bool correctNewOutput, const Language& language)
{
    // A rule search that gives up part-way, here or on the sources, must not
    // let the reply look checked.
    const SearchTimeoutWatch timeouts;
    // A reference, not a copy: the index and the speakers below rely on this list while the claims
    // are judged.
    const QList<Assertion>& assertions = evidence.assertions;
    const QString& input = suggestion.text;
    const QStringList replySentences = sentences(text::graphemePrefix(input, replyCharacters), language.tokenizer);

    SentenceFacts sentenceFacts(language.recognizer);
    AssertionSpeakers speakers(assertions);
    const FactIndex factIndex(assertions);
    QList<ReplyVerificationReport::Claim> claims;
    for (const QString& sentence : replySentences)
        for (const Fact& fact : sentenceFacts.of(sentence))
            claims.append(judge(sentence, fact, claims.size(), request, assertions, factIndex, speakers));

    // Must run while the claims still hold their full sentences, as it finds them in the text by
    // exact comparison. The shortening for the report follows.
    const QString returned =
        correctNewOutput ? corrected(input, replySentences, claims, sentenceFacts, language) : input;

    ReplyVerificationReport report;
    report.textDigest = InboxPreDraftPolicy::digest(returned);
    report.checkedAt = request.now;
    bool longSentence = false;
    // Looks at all claims, including those the report leaves out below.
    for (const auto& claim : claims)
        longSentence = longSentence || text::graphemeCount(claim.sentence) > claimSentenceCharacters;
    report.claims = claims.first(std::min(claims.size(), mostClaims));
    for (auto& claim : report.claims)
        claim.sentence = text::graphemePrefix(claim.sentence, claimSentenceCharacters);
    for (const QString& warning : request.warnings.first(std::min(request.warnings.size(), mostWarnings)))
        report.contextWarnings.append(text::graphemePrefix(warning, warningCharacters));
    // Tells the reader that the check may have missed something. The sentence test uses >= because
    // the list stops at its limit: exactly 300 sentences may mean that more followed. The timeouts
    // are read last, so searches made during correction count too.
    report.coverageLimited = claims.size() > mostClaims || longSentence
                             || text::graphemeCount(input) > replyCharacters || replySentences.size() >= mostSentences
                             || isOutsideLanguageCoverage(input, language.recognizer) || timeouts.timedOut()
                             || evidence.searchTimedOut;
    return {{suggestion.label, returned}, report};
}

ReplyVerificationEngine::Result ReplyVerificationEngine::check(const DraftSuggestion& suggestion,
                                                               const Request& request, bool correctNewOutput,
                                                               const Language& language)
{
    return verify(suggestion, request, evidence(request, language), correctNewOutput, language);
}

// The evidence is gathered once for all suggestions, so a timeout on the sources marks each of
// their reports as limited.
QList<ReplyVerificationEngine::Result> ReplyVerificationEngine::check(const QList<DraftSuggestion>& suggestions,
                                                                      const Request& request, bool correctNewOutput,
                                                                      const Language& language)
{
    if (suggestions.isEmpty())
        return {};
    const Evidence shared = evidence(request, language);
    QList<Result> results;
    for (const DraftSuggestion& suggestion : suggestions)
        results.append(verify(suggestion, request, shared, correctNewOutput, language));
    return results;
}

} // namespace scrivla
