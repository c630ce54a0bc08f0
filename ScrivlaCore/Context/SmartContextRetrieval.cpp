/*
 * Picks the saved documents that may support a reply to one mail and turns them into a reply plan,
 * evidence records and a list of issues. Request text is reduced to terms, concepts and
 * identifiers; each admitted document is then narrowed to the parcel or order in question,
 * filtered, and scored in one loop. After the loop come removal of duplicate texts, a check for
 * tied transaction records, ranking and the final cut. The engine's member maps carry per-document
 * analysis and compiled patterns from one call to the next, so a cached value is compared with its
 * inputs before it is reused.
 */
#include "SmartContextEngine.h"

#include "ScrivlaCore/Library/CaptureContextError.h"
#include "ScrivlaCore/Library/CapturedReference.h"
#include "ScrivlaCore/Library/ShipmentTableLayout.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

using Issue = SmartReplyContext::Issue;
using Kind = Issue::Kind;
using Request = ReplyContextPreparer::Request;

constexpr qsizetype mostQuestions = 8;
constexpr qsizetype questionCharacters = 500;
constexpr qsizetype mostIssues = 32;
constexpr qsizetype mostConflictSources = 8;
constexpr qint64 planBudget = 6000;
// The least identity a transaction record gets once it shares an identifier with the request. At
// ten points a step it adds 40 to the score, on top of the 100 for the identifier itself.
constexpr int exactIdentity = 4;
// Large enough to lift a selected document over unselected ones in practice: an identifier is
// worth 100 points, so it would take about a hundred shared identifiers to make up the difference.
constexpr double selectionBonus = 10'000;

const QString& bulkSourceDetail()
{
    static const QString text = u"A bulk transaction source could not be narrowed to one record. Select a specific record "
                                u"or capture its matching row."_s;
    return text;
}

bool shares(const TextSet& a, const TextSet& b)
{
    return std::ranges::any_of(a, [&b](const QString& value) { return b.contains(value); });
}

qsizetype overlap(const TextSet& a, const TextSet& b)
{
    return std::ranges::count_if(a, [&b](const QString& value) { return b.contains(value); });
}

// The merge walks both sets once, which works only because they iterate in the same sorted order.
TextSet intersection(const TextSet& a, const TextSet& b)
{
    TextSet result;
    std::ranges::set_intersection(a, b, std::inserter(result, result.end()));
    return result;
}

// Takes whole lines, not sentences: "Hello. Where is it? Thanks" on one line is kept as it stands.
// Collection stops at the eighth line with a question mark, and the rest of the text is not looked
// at.
QList<QString> questionsOf(const QString& focus)
{
    QList<QString> questions;
    for (const QString& line : text::splitLines(focus)) {
        if (questions.size() == mostQuestions)
            break;
        if (line.contains(u'?'))
            questions.append(text::graphemePrefix(line, questionCharacters));
    }
    return questions;
}

// The identifier as a whole word: no letter or digit touches it.
Regex wholeWordPattern(const QString& identifier)
{
    // The identifier comes from mail text, so it is escaped to keep its punctuation from acting as
    // pattern syntax. The two lookarounds consume nothing and also succeed at either end of the
    // text: AB12 is found in "(AB12)" but not in "AB123" or "XAB12".
    return Regex(uR"((?<![\p{L}\d]))"_s + Regex::escapedLiteral(identifier) + uR"((?![\p{L}\d]))"_s,
                 Regex::caseInsensitive, textRuleTimeLimit);
}

// A search for one identifier as a whole word.
class WholeWord {
public:
    WholeWord(const QString& identifier, std::shared_ptr<const Regex> pattern) : m_pattern(std::move(pattern))
    {
        // m_word is filled only for a pure ASCII identifier. Left empty, it tells foundIn to
        // search the whole text with the pattern.
        if (std::ranges::all_of(identifier, [](QChar c) { return c.unicode() < 0x80; }))
            m_word = {identifier.toLower()};
    }

    // An ASCII identifier is tried only where it may begin.
    bool foundIn(const QString& text) const
    {
        if (m_word.empty())
            return containsWithinLimit(*m_pattern, text);
        // The quick scan only proposes start positions. The pattern still decides at each of them,
        // so the whole-word rule holds on this path too.
        return !allMatchesAtWithinLimit(*m_pattern, text, Regex::caselessStarts(text, m_word)).empty();
    }

private:
    std::shared_ptr<const Regex> m_pattern;
    std::vector<QString> m_word;
};

// Captures answer false because retrieve tests isCapture beside this result and narrows them in
// any case. For other documents a single heading or a recognised table layout is enough.
bool isStructuredShipment(const ReferenceDocument& document)
{
    if (document.isCapture())
        return false;
    return document.text.contains(u"[Shipping label "_s) || document.text.contains(u"[Shipment row "_s)
           || ShipmentTableLayout::looksLikeShipmentTable(document.text);
}

// Two texts that differ only in their shipment-row and label headings are one.
QString duplicateKey(ReferenceDocument document)
{
    // The row or label number goes with the heading, so the same record saved once under
    // "[Shipment row 3]" and once under "[Shipment row 7]" yields one key. The document is taken
    // by value, which leaves the caller's text untouched.
    static const FixedPattern heading(uR"((?m)^\[(?:Shipment row|Shipping label) \d+\]\s*\n?)"_s);
    document.text = heading.replacedAll(document.text, QString());
    return document.contentIdentity();
}

double monthsBetween(const QDateTime& from, const QDateTime& to)
{
    // Months are 30 days long. A document dated after now counts as zero months old, which keeps
    // the recency part of the score at 1 or below and its divisor at 1 or above.
    const double seconds = static_cast<double>(from.msecsTo(to)) / 1000.0;
    return std::max(0.0, seconds) / 86'400 / 30;
}

QString joined(const TextSet& values, const QString& separator)
{
    return QStringList(values.begin(), values.end()).join(separator);
}

} // namespace

// The order of the steps matters: narrowing comes before any test on identifiers, since those
// tests must judge the narrowed text, and the tie check needs the duplicates gone, or two copies
// of one record would look like two rival records. Cancellation is tested at the start and once
// per candidate.
SmartReplyContext SmartContextEngine::retrieve(const Request& request, const CancellationToken& token)
{
    token.throwIfCancelled();
    const bool automatic = request.automaticDocuments;

    // The request.
    const QString focus = CapturedReference::matchingText(request.message, request.isComposeDraft);
    const QString query = focus + u'\n' + ReplyContextPlan::retrievalDirections(request.directions);
    const TextSet queryTerms = terms(query);
    const TextSet requestConcepts = concepts(queryTerms);
    const TextSet requestIDs = identifiers(query);
    const TextSet requestOrders = orderIDs(query);
    const std::optional<std::vector<double>> queryVector = vector(queryTerms, m_embedding);
    TextSet names = entities(query, m_tagger);
    names.insert(requestIDs.begin(), requestIDs.end());
    // The values are given by position and must follow the order of the struct's members. Both
    // digests are taken from the raw message and directions, not from the reduced focus text used
    // for matching.
    const SmartReplyContext::Analysis analysis{request.accountID,
                                               request.recipient,
                                               requestIDs,
                                               names,
                                               requestConcepts,
                                               questionsOf(focus),
                                               crypto::sha256Hex(request.message),
                                               crypto::sha256Hex(request.directions)};
    // Compiled once for every candidate, and kept while the requests name
    // the identifier: identifiers come from mail text.
    std::map<QString, std::shared_ptr<const Regex>> keptPatterns;
    std::vector<WholeWord> identifierPatterns;
    for (const QString& identifier : requestIDs) {
        const auto kept = m_identifierPatterns.find(identifier);
        auto pattern = kept != m_identifierPatterns.end() ? kept->second
                                                          : std::make_shared<const Regex>(wholeWordPattern(identifier));
        // The shared pattern is copied here and moved on the next line; swapping the two would
        // hand an empty pointer to the search.
        identifierPatterns.emplace_back(identifier, pattern);
        keptPatterns.emplace(identifier, std::move(pattern));
    }
    // Replacing the whole map drops patterns for identifiers this request does not name, so the
    // cache cannot grow from one mail to the next. The searches above hold their own share of each
    // pattern.
    m_identifierPatterns = std::move(keptPatterns);
    // What captures are tied to the mail by, read once when first needed.
    std::optional<CapturedReference::MailIdentity> mailIdentity;
    const auto mail = [&]() -> const CapturedReference::MailIdentity& {
        if (!mailIdentity)
            mailIdentity = CapturedReference::mailIdentity(query, request.recipient);
        return *mailIdentity;
    };

    // Candidates, in the request's order.
    std::vector<const ReferenceDocument*> candidates;
    // The list holds pointers into request.documents, which must stay unchanged until the call
    // ends.
    candidates.reserve(std::size_t(request.documents.size()));
    IdSet candidateIDs;
    for (const ReferenceDocument& document : request.documents) {
        const bool retained = !request.retention || !request.retention->isExpired(document.importedAt, request.now);
        // In manual mode only selected documents get in. In automatic mode the selection excludes
        // nothing here; it earns a bonus and skips the relevance filter later. With no retention
        // policy, no document is too old.
        if (document.isAvailable(request.accountID) && retained
            && (automatic || request.selection.contains(document.id))) {
            candidates.push_back(&document);
            candidateIDs.insert(document.id);
        }
    }
    pruneCaches(candidateIDs);

    QList<Issue> issues;
    QList<Match> matches;
    // Transaction records whose tie to the mail could not be scored in time.
    QList<QUuid> uncertainIdentity;
    for (const ReferenceDocument* offered : candidates) {
        token.throwIfCancelled();
        const ReferenceDocument& candidate = *offered;
        const bool selected = request.selection.contains(candidate.id);

        auto cachedMetadata = m_metadata.find(candidate.id);
        // An entry is valid only while the stored copy equals the candidate, so an edit under the
        // same id rebuilds it. The replacement starts with its optional parts empty, which also
        // discards any narrowing made from the old text.
        if (cachedMetadata == m_metadata.end() || cachedMetadata->second.document != candidate)
            cachedMetadata =
                m_metadata.insert_or_assign(candidate.id, SourceMetadata{candidate, orderIDs(candidate.text), {}, {}, {}})
                    .first;
        SourceMetadata& facts = cachedMetadata->second;
        if (!facts.structuredShipment)
            facts.structuredShipment = isStructuredShipment(candidate);

        // Captures and shipment tables are narrowed to the parcel the mail is
        // about; other documents pass unchanged.
        ReferenceDocument narrowed = candidate;
        // This pointer must move whenever narrowed.text is replaced. It leads to the order numbers
        // of the full text, of the narrowing or of the order section, and the filters below rely
        // on it matching the current text.
        const TextSet* orders = &facts.orders; // of the narrowed text
        if (candidate.isCapture() || *facts.structuredShipment) {
            // Two optionals are nested here: the outer one is empty until the text has been
            // parsed, the inner one is empty when parsing found no usable structure. The second
            // case is remembered too and not parsed again.
            if (!facts.structuredText)
                facts.structuredText = CapturedReference::structuredText(candidate.text);
            // A narrowing belongs to one mail identity. When another mail is handled, it is made
            // anew from the parsed text, which does not depend on the mail.
            if (*facts.structuredText && (!facts.narrowing || facts.narrowing->mail != mail())) {
                std::optional<QString> kept;
                try {
                    // On failure kept stays empty and is stored that way, so the same mail does
                    // not repeat a narrowing that cannot succeed.
                    kept = CapturedReference::narrowedText(**facts.structuredText, mail());
                } catch (const CaptureContextError&) {
                    // No single block; told below.
                }
                TextSet keptOrders;
                if (kept)
                    keptOrders = *kept == candidate.text ? facts.orders : orderIDs(*kept);
                // The last value clears the cached order section, because that section was cut
                // from the previous narrowed text.
                facts.narrowing.emplace(mail(), std::move(kept), std::move(keptOrders), std::nullopt);
            }
            // The first test guards the second: without structured text there may be no narrowing
            // to dereference. In manual mode the failure ends the whole retrieval, since the user
            // asked for this very document; in automatic mode only this candidate is dropped.
            if (!*facts.structuredText || !facts.narrowing->text) {
                if (!automatic)
                    throw CaptureContextError(CaptureContextErrorCase::ambiguousShipment);
                continue;
            }
            narrowed.text = *facts.narrowing->text;
            orders = &facts.narrowing->orders;
        }

        if (automatic) {
            if (narrowed.isCapture() && orders->size() >= 2) {
                // A capture is always narrowed: its cut is kept with the narrowing.
                TextSet wanted = requestIDs;
                wanted.insert(requestOrders.begin(), requestOrders.end());
                auto& section = facts.narrowing->section;
                // The section depends on which identifiers are wanted, so they are stored beside
                // it as its key. An empty cut is stored as well and means that no section was
                // found; the capture then keeps its text and meets the bulk test below.
                if (!section || section->first != wanted) {
                    std::optional<std::pair<QString, TextSet>> cut;
                    if (std::optional<QString> kept = orderSection(narrowed.text, wanted)) {
                        TextSet numbers = orderIDs(*kept);
                        cut.emplace(std::move(*kept), std::move(numbers));
                    }
                    section.emplace(std::move(wanted), std::move(cut));
                }
                if (section->second) {
                    narrowed.text = section->second->first;
                    orders = &section->second->second;
                }
            }
            // A source that still lists two or more orders cannot be tied to one of them and is
            // left out. It is reported only if the mail names one of its orders: with orders A and
            // B in the source, a mail about A yields an issue, while a mail about C passes over it
            // silently.
            if (orders->size() >= 2) {
                if (shares(requestIDs, *orders))
                    issues.append({Kind::ambiguous, bulkSourceDetail(), {candidate.id}});
                continue;
            }
        }

        // Done before the terms, concepts and vector are computed, to spare that work for records
        // about other orders. A document without order numbers is not held to this test.
        if (!requestIDs.empty() && !orders->empty()
            && std::ranges::none_of(identifierPatterns,
                                    [&](const WholeWord& pattern) { return pattern.foundIn(narrowed.text); }))
            continue;

        auto cachedFeatures = m_index.find(candidate.id);
        // The comparison is with the narrowed document, so the analysis is redone when another
        // mail narrows the same source differently. There is one entry per id, and the latest
        // narrowing replaces the earlier one.
        if (cachedFeatures == m_index.end() || cachedFeatures->second.document != narrowed) {
            // The name adds to the terms and concepts only. Identifiers and the validity date are
            // read from the text alone.
            const TextSet documentTerms = terms(narrowed.name + u'\n' + narrowed.text);
            Features computed{narrowed,
                              documentTerms,
                              concepts(documentTerms),
                              identifiers(narrowed.text),
                              *orders,
                              validUntil(narrowed.text),
                              vector(documentTerms, m_embedding),
                              {}};
            cachedFeatures = m_index.insert_or_assign(candidate.id, std::move(computed)).first;
        }
        const Features& features = cachedFeatures->second;

        const TextSet exact = intersection(requestIDs, features.identifiers);
        // Rejects a contradiction, not an absence: a request for order A drops a document that
        // lists only B, but keeps one that lists no order. The next test does the same with the
        // request's wider set of identifiers.
        if (!requestOrders.empty() && !features.orderIDs.empty() && !shares(requestOrders, features.orderIDs))
            continue;
        if (!requestIDs.empty() && !features.orderIDs.empty() && !shares(requestIDs, features.orderIDs))
            continue;

        const bool transaction = CapturedReference::needsIdentity(narrowed);
        int identity = 0;
        // A shared identifier already gives the highest tie; without one, a
        // score whose search gave up is unknown and claims nothing.
        bool identityUnknown = false;
        if (transaction) {
            bool identityTimedOut = false;
            const int score = m_identity->score(narrowed.text, mail(), &identityTimedOut);
            identityUnknown = identityTimedOut && exact.empty();
            // A score of 2 stays 2 without a shared identifier and becomes 4 with one. A score
            // below zero is raised to zero.
            if (!identityUnknown)
                identity = std::max(exact.empty() ? 0 : exactIdentity, score);
        }
        // A transaction record with no tie to the mail is dropped here even if its wording fits
        // well. An unknown tie goes on, to be settled after the loop.
        if (automatic && transaction && identity == 0 && !identityUnknown)
            continue;

        const qsizetype termOverlap = overlap(queryTerms, features.terms);
        const qsizetype conceptOverlap = overlap(requestConcepts, features.concepts);
        // A matching recipient alone is not enough: without a shared identifier the record must
        // also touch a concept the request raises.
        if (automatic && transaction && exact.empty() && conceptOverlap == 0)
            continue;

        const double similar = similarity(features.vector, queryVector);
        // A weaker similarity is accepted when the query is long enough to be telling. At 0.63, a
        // query of two terms fails, while one of three passes even without a shared term; from
        // 0.65 on, one shared term is enough.
        const bool semantic = (similar >= 0.65 && termOverlap >= 1) || (similar >= 0.62 && queryTerms.size() >= 3);

        if (automatic && !selected) {
            // Stricter for captures than the next test: similarity alone can keep an ordinary
            // document, but not a capture that shares no term, concept, identifier or tie.
            if (narrowed.isCapture() && exact.empty() && identity == 0 && termOverlap == 0 && conceptOverlap == 0)
                continue;
            // One shared term does not suffice by itself. Two terms do, as does any one of the
            // other signs.
            if (exact.empty() && identity <= 0 && conceptOverlap <= 0 && termOverlap < 2 && !semantic)
                continue;
        }

        // This applies to selected documents as well and in both modes. It follows the relevance
        // filters, so an expired document they drop raises no issue. A date equal to now already
        // counts as past.
        if (features.validUntil && *features.validUntil <= request.now) {
            issues.append({Kind::historical,
                           u"A saved source has an explicit validity date in the past and was excluded."_s,
                           {candidate.id}});
            continue;
        }
        // The rules above hold whatever the tie; a record that passed them
        // with its tie unknown may tie with the best record or beat it, so it
        // is weighed with the transaction records below.
        if (automatic && identityUnknown) {
            uncertainIdentity.append(candidate.id);
            continue;
        }

        // Added in this order, so that equal inputs give equal scores.
        double score = selected ? selectionBonus : 0;
        score += 100.0 * static_cast<double>(exact.size());
        score += 10.0 * identity;
        score += 2.0 * static_cast<double>(termOverlap);
        score += 5.0 * static_cast<double>(conceptOverlap);
        score += semantic ? 4.0 * similar : 0;
        score += 1.0 / (monthsBetween(narrowed.importedAt, request.now) + 1);
        score += narrowed.usedOCR ? 0 : 0.5;

        QList<QString> signals;
        if (!exact.empty())
            signals.append(u"Exact identifier"_s);
        if (identity > 0)
            signals.append(u"Recipient/order match"_s);
        if (conceptOverlap > 0)
            signals.append(u"Related meaning"_s);
        if (semantic)
            signals.append(u"Local semantic similarity"_s);
        if (termOverlap > 0)
            signals.append(u"Relevant terms"_s);
        // In manual mode each candidate was selected, or it would not have been admitted.
        if (!automatic || selected)
            signals.append(u"Selected by you"_s);

        matches.append({narrowed, exact, score, identity, signals});
    }

    // Of equal texts the newest stays. A match's key is kept with the
    // analysis of its document (unless a later offer of the same id took it).
    std::ranges::sort(matches, recencyOrder);
    std::set<QString> seenTexts;
    // An insertion that fails means the text was seen before, and the match is removed. The sort
    // just before decides which copy comes first and so survives.
    matches.removeIf([this, &seenTexts](const Match& match) {
        Features& features = m_index.at(match.document.id);
        // When one id was offered twice with different contents, the index holds only the later
        // one. The earlier match then needs its own key, which must not be cached under the other
        // document's analysis.
        if (features.document != match.document)
            return !seenTexts.insert(duplicateKey(match.document)).second;
        if (!features.duplicateKey)
            features.duplicateKey = duplicateKey(match.document);
        return !seenTexts.insert(*features.duplicateKey).second;
    });

    if (automatic) {
        QList<QUuid> transactionIDs;
        int bestIdentity = 0;
        for (const Match& match : matches) {
            if (CapturedReference::needsIdentity(match.document)) {
                bestIdentity = std::max(bestIdentity, match.identity);
                transactionIDs.append(match.document.id);
            }
        }
        if (!transactionIDs.isEmpty() || !uncertainIdentity.isEmpty()) {
            // Identities 4 and 2 leave a single best record, and the work goes on with it. With 4,
            // 4 and 2 there are two best ones, and all three transaction records are removed,
            // because nothing tells which order is meant. Other documents stay in either case.
            const auto best = std::ranges::count_if(matches, [bestIdentity](const Match& match) {
                return CapturedReference::needsIdentity(match.document) && match.identity == bestIdentity;
            });
            // A record whose tie is unknown fails closed, as a tie does, even
            // when it is the only one: it may be the record the mail is about.
            if (best >= 2 || !uncertainIdentity.isEmpty()) {
                removeMatches(matches, std::set<QUuid>(transactionIDs.begin(), transactionIDs.end()));
                // Uncertain records never entered matches, so they are added after the removal,
                // for the report only. Sorting makes the list independent of the order in which
                // documents were offered.
                transactionIDs += uncertainIdentity;
                std::ranges::sort(transactionIDs, idOrder);
                issues.append({Kind::ambiguous,
                               u"Several saved transaction records match this recipient. The correct order or tracking "
                               u"identifier is needed."_s,
                               transactionIDs});
            } else {
                removeWeakCaptureMatches(matches, bestIdentity);
            }
        }
    }

    std::ranges::sort(matches, relevanceOrder);
    // One more source is allowed when the user took part in the choice, in manual mode or through
    // a selection.
    const qsizetype kept = !automatic || !request.selection.empty() ? 4 : 3;
    const QList<Match> top = matches.first(std::min(matches.size(), kept));
    QList<ReferenceDocument> documents;
    for (const Match& match : top)
        documents.append(match.document);

    const QString planQuery = query + u' ' + joined(requestConcepts, u" "_s);
    ReplyContextPlan plan = ReplyContextPlan::build(planQuery, QString(), documents, request.fullText, planBudget);

    QList<QUuid> topIDs;
    for (const Match& match : top.first(std::min(top.size(), mostConflictSources)))
        topIDs.append(match.document.id);
    // Each disputed field gives one issue that names the top sources together, not just those that
    // disagree.
    for (const QString& label : conflictingFieldLabels(documents))
        issues.append({Kind::conflict,
                       u"Saved sources disagree about "_s + label
                           + u". Do not assume either value is correct; verification is required."_s,
                       topIDs});

    for (const ReferenceDocument& document : documents)
        if (document.isCapture())
            issues.append({Kind::historical, u"Screen text is a historical OCR snapshot, not a live status check."_s,
                           {document.id}});
    // Nothing is reported as missing if the mail raised no known concept and no identifier, as
    // there was nothing to look for.
    if (automatic && top.isEmpty() && (!requestConcepts.empty() || !requestIDs.empty()))
        issues.append({Kind::missing,
                       u"No authorized saved evidence matched. Use only facts supported by the conversation or the "
                       u"user's current instructions; ask for any missing details."_s,
                       {}});
    if (!top.isEmpty()) {
        TextSet covered;
        for (const ReferenceDocument& document : documents)
            covered.merge(concepts(terms(document.text)));
        TextSet uncovered;
        // If the request raises concepts A and B and the kept texts cover only A, the note names
        // B. Only document text counts as cover, not the document's name.
        std::ranges::set_difference(requestConcepts, covered, std::inserter(uncovered, uncovered.end()));
        if (!uncovered.empty())
            issues.append({Kind::missing,
                           u"Saved excerpts do not establish: "_s + joined(uncovered, u", "_s)
                               + u". The conversation or current user instructions may supply these facts; otherwise "
                                 u"ask for the missing details."_s,
                           {}});
    }

    // A set merges issues with the same wording and fixes their order, so equal findings give the
    // same note. All of them go into the plan as a single string.
    TextSet notes;
    for (const Issue& issue : reportableIssues(issues))
        notes.insert(issue.detail);
    if (!notes.empty())
        plan.verificationNotes = {joined(notes, u"\n"_s)};

    QList<SmartReplyContext::Evidence> evidenceRecords;
    for (const Match& match : top)
        if (auto record = evidence(match, plan.sources, request.documents))
            evidenceRecords.append(std::move(*record));

    // The issues are moved away here, so the notes above had to be built first. Sorting before the
    // cut means that the sort order, not the order of discovery, decides which issues are kept.
    QList<Issue> ordered = sortedIssues(std::move(issues));
    // The minimum keeps a shorter list from being padded with empty issues.
    ordered.resize(std::min(ordered.size(), mostIssues));
    return {analysis, std::move(evidenceRecords), std::move(ordered), std::move(documents), std::move(plan)};
}

} // namespace scrivla
