/*
 * Cuts documents down to the parts that share words with a request, within a character budget.
 * build divides the budget, turns message and directions into query terms once and runs
 * selectPassages on each document. That step removes secrets first and returns short texts whole;
 * longer ones are split into passages, scored by shared terms and picked greedily, then joined in
 * document order. tokenTerms serves both the query and the passages, so both sides are folded
 * alike and can be compared as plain strings.
 */
#include "ReplyContextPlan.h"
#include "SmartContextEngine.h"

#include "ScrivlaCore/Library/CaptureSecretFilter.h"
#include "ScrivlaCore/Library/CapturedReference.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <map>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

constexpr qsizetype passageLength = 800;
// Charged for each picked passage on top of its text. It covers the label: "[Passage 12 of 40]"
// with its line break and the blank line between blocks takes 21 units.
constexpr qint64 passageOverhead = 70;
// Held back from the budget for the partial-reference note, which takes 106 units with its blank
// line.
constexpr qint64 budgetReserve = 200;
// Worth of a query term not yet covered, against a rarity weight of at most 1 per term. A passage
// with one new term found nowhere else gains 11; one with four covered terms, each in two
// passages, gains 2.
constexpr double coverageWeight = 10.0;

const TextSet& tokenStopWords()
{
    static const TextSet words = [] {
        TextSet result;
        for (const QString& word :
             u"a an and are as at be been but by can could do for from have how i in is it me my of on or our please re "
             u"reply so that the their them there these they this to us was we were what when where which who will with "
             u"would you your thanks thank dear regards"_s.split(u' ', Qt::SkipEmptyParts))
            result.insert(word);
        return result;
    }();
    return words;
}

// Folded with the terms' own folding, once.
const std::vector<std::pair<QString, QString>>& synonyms()
{
    static const std::vector<std::pair<QString, QString>> table = [] {
        const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"shipment", u"tracking"},         {u"sendungsnummer", u"tracking"}, {u"sendungsverfolgung", u"tracking"},
            {u"paketnummer", u"tracking"},      {u"parcel", u"tracking"},         {u"suivi", u"tracking"},
            {u"sledování", u"tracking"},        {u"rückgabe", u"return"},         {u"rückgaberecht", u"policy"},
            {u"garantie", u"warranty"},         {u"erstattung", u"refund"},       {u"versand", u"shipping"},
            {u"lieferung", u"delivery"},        {u"spannung", u"voltage"},        {u"kompatibilität", u"compatibility"},
            {u"preis", u"price"},               {u"záruka", u"warranty"},         {u"cena", u"price"},
            {u"livraison", u"delivery"},        {u"precio", u"price"},            {u"devolución", u"return"},
        };
        std::vector<std::pair<QString, QString>> folded;
        for (const auto& [word, term] : rows)
            folded.emplace_back(text::folded(QString::fromUtf16(word), true, true), QString::fromUtf16(term));
        return folded;
    }();
    return table;
}

// Pieces of a line longer than a passage, cut at character boundaries. A
// single character longer than a passage (a letter under hundreds of marks)
// is cut at scalar boundaries rather than left whole.
QStringList cutLongLine(const QString& line)
{
    QStringList pieces;
    qsizetype start = 0;
    // A line of 2000 plain letters gives pieces of 800, 800 and 400. The loop leaves at least one
    // unit, so the last piece of a long line is never empty.
    while (line.size() - start > passageLength) {
        const QString rest = line.sliced(start);
        qsizetype length = text::graphemePrefixWithinUnits(rest, passageLength).size();
        if (length == 0)
            length = rest.at(passageLength - 1).isHighSurrogate() ? passageLength - 1 : passageLength;
        pieces.append(rest.first(length));
        start += length;
    }
    pieces.append(line.sliced(start));
    return pieces;
}

} // namespace

TextSet ReplyContextPlan::tokenTerms(const QString& text)
{
    TextSet result = SmartContextEngine::foldedWords(text, tokenStopWords());
    // No trigger word of a concept is a stop word of either list, so these
    // words give the concepts of the engine's own terms without folding the
    // text again.
    TextSet added = SmartContextEngine::concepts(result);
    // Additions gather outside result while the table is read, so an added term cannot trigger a
    // further row. The word "preis" stays and adds "price".
    for (const auto& [word, term] : synonyms())
        if (result.contains(word))
            added.insert(term);
    result.merge(added);
    return result;
}

QStringList ReplyContextPlan::splitPassages(const QString& text)
{
    QStringList passages;
    QString current;
    for (const QString& line : text::splitLines(text)) {
        if (line.isEmpty())
            continue;
        // The 1 is the line break that would join the two. After 500 units a line of 299 still
        // fits, making 800, while one of 300 starts a new passage.
        if (!current.isEmpty() && current.size() + 1 + line.size() > passageLength) {
            passages.append(current);
            current.clear();
        }
        if (line.size() <= passageLength) {
            if (!current.isEmpty())
                current += u'\n';
            current += line;
            continue;
        }
        // The gathered text is already flushed here, since a line this long can never join it. The
        // last piece stays open, so following short lines can fill it up.
        QStringList pieces = cutLongLine(line);
        current = pieces.takeLast();
        passages.append(pieces);
    }
    if (!current.isEmpty())
        passages.append(current);
    return passages;
}

ReplyContextPlan::Source ReplyContextPlan::selectPassages(const QUuid& id, const QString& documentName,
                                                          const QString& contextText, bool fullText, qint64 budget,
                                                          const TextSet& queryTerms)
{
    // Redaction comes before splitting and scoring, so what it removes neither reaches a passage
    // nor counts against the budget.
    const CaptureSecretFilter::Redaction cleanText = CaptureSecretFilter::redact(contextText);
    const CaptureSecretFilter::Redaction cleanName = CaptureSecretFilter::redact(documentName);
    const QString& name = cleanName.text;
    const QString trimmedText = text::trimmed(cleanText.text);
    // These values describe a whole document: not partial, and counted as a match. The length is
    // measured after redaction and trimming, and stays that of the full text when only passages
    // are sent.
    Source source{id,   name, trimmedText.size(), DocumentContext(name, trimmedText), false,
                  true, qint64(cleanText.count) + cleanName.count};
    if (fullText || trimmedText.size() <= budget)
        return source;

    const QStringList passages = splitPassages(trimmedText);
    const qsizetype count = passages.size();
    std::vector<TextSet> passageTerms;
    // Counts the passages holding a query term, not its occurrences, because each passage's terms
    // form a set.
    std::map<QString, int> frequency;
    for (const QString& passage : passages) {
        passageTerms.push_back(tokenTerms(passage));
        for (const QString& term : passageTerms.back())
            if (queryTerms.contains(term))
                ++frequency[term];
    }
    std::vector<double> weights(std::size_t(count), 0.0);
    // Rare terms weigh more: one found in four passages adds 0.25 to each of them, one found in a
    // single passage adds 1.
    for (qsizetype index = 0; index < count; ++index)
        for (const QString& term : passageTerms[std::size_t(index)])
            if (queryTerms.contains(term))
                weights[std::size_t(index)] += 1.0 / frequency[term];
    std::vector<qsizetype> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps passages of equal weight in document order.
    std::stable_sort(order.begin(), order.end(),
                     [&weights](qsizetype a, qsizetype b) { return weights[std::size_t(a)] > weights[std::size_t(b)]; });

    std::vector<bool> selected(std::size_t(count), false);
    qint64 used = 0;
    // Takes a passage whole or not at all. Indexes outside the range and repeated ones are
    // ignored, so callers may pass neighbours unchecked. With a budget of 1000 there is room for
    // 800, so a first passage of 730 units just fits.
    const auto select = [&](qsizetype index) {
        if (index < 0 || index >= count || selected[std::size_t(index)])
            return;
        const qint64 cost = passages[index].size() + passageOverhead;
        if (used + cost > budget - budgetReserve)
            return;
        selected[std::size_t(index)] = true;
        used += cost;
    };
    const auto weightOf = [&weights](qsizetype index) { return weights[std::size_t(index)]; };

    // The opening passage is tried before any scoring, while the whole allowance is still free.
    select(0);

    std::vector<qsizetype> candidates;
    std::ranges::copy_if(order, std::back_inserter(candidates), [&](qsizetype index) { return weightOf(index) > 0; });
    TextSet uncovered = queryTerms;
    // Gains are computed again each round, because terms covered by an earlier pick no longer earn
    // the coverage bonus.
    while (!candidates.empty()) {
        const auto gain = [&](qsizetype index) {
            const auto& terms = passageTerms[std::size_t(index)];
            const auto newlyCovered = std::ranges::count_if(terms, [&](const QString& term) { return uncovered.contains(term); });
            return coverageWeight * double(newlyCovered) + weightOf(index);
        };
        auto best = candidates.begin();
        double bestGain = gain(*best);
        for (auto candidate = std::next(best); candidate != candidates.end(); ++candidate) {
            const double candidateGain = gain(*candidate);
            // On equal gain the earlier passage wins, which keeps the result independent of the
            // candidates' order.
            if (candidateGain > bestGain || (candidateGain == bestGain && *candidate < *best)) {
                best = candidate;
                bestGain = candidateGain;
            }
        }
        // The index is copied out before erase invalidates the iterator. Erasing even a passage
        // that does not fit is what makes the loop end.
        const qsizetype chosen = *best;
        candidates.erase(best);
        select(chosen);
        // Only a passage that is really in covers its terms. The opening passage may be in
        // already; select then does nothing, but its terms are still struck off.
        if (selected[std::size_t(chosen)])
            for (const QString& term : passageTerms[std::size_t(chosen)])
                uncovered.erase(term);
        // Stops past half the budget, leaving the rest for neighbours and further matches.
        if (used > budget / 2)
            break;
    }

    // The picks are listed before neighbours are added. Otherwise passage 5, added beside 4, would
    // pull in 6, and so on to the end.
    std::vector<qsizetype> chosenSoFar;
    for (qsizetype index = 0; index < count; ++index)
        if (selected[std::size_t(index)])
            chosenSoFar.push_back(index);
    for (const qsizetype index : chosenSoFar) {
        select(index - 1);
        select(index + 1);
    }

    // Remaining room goes to matches not yet taken, heaviest first; one that is too long is passed
    // over and shorter ones still get a try.
    for (const qsizetype index : order)
        if (weightOf(index) > 0)
            select(index);

    if (std::ranges::count(selected, true) < 2)
        select(count - 1);

    QStringList blocks;
    // Blocks follow document order, whatever the order of picking, and are numbered from 1. The
    // numbers are filled in before the passage is appended, so a "%1" in its text stays untouched.
    for (qsizetype index = 0; index < count; ++index)
        if (selected[std::size_t(index)])
            blocks.append(u"[Passage %1 of %2]\n"_s.arg(index + 1).arg(count) + passages[index]);
    const QString selection = text::trimmed(
        u"[Partial reference. Other passages were omitted. Absence here does not establish absence in the source.]\n\n"_s
        + blocks.join(u"\n\n"_s));
    source.context = DocumentContext(name, selection);
    source.isPartial = true;
    // Looks at every passage, so a match that did not fit the budget still counts.
    source.hasMatch = std::ranges::any_of(weights, [](double weight) { return weight > 0; });
    return source;
}

ReplyContextPlan::Source ReplyContextPlan::selectPassages(const ReferenceDocument& document, bool fullText,
                                                          qint64 budget, const TextSet& queryTerms)
{
    return selectPassages(document.id, document.name, CapturedReference::contextText(document), fullText, budget,
                          queryTerms);
}

ReplyContextPlan ReplyContextPlan::build(const QString& message, const QString& directions,
                                         const QList<ReferenceDocument>& documents, bool fullText,
                                         qint64 characterBudget)
{
    if (documents.isEmpty())
        return empty();
    // The floor can lift the sum above characterBudget: 900 for three documents gives 400 each,
    // 1200 together.
    const qint64 budget = std::max<qint64>(characterBudget / documents.size(), 400);
    // The space keeps the last word of the message apart from the first of the directions.
    const TextSet query = tokenTerms(message + u' ' + directions);
    ReplyContextPlan plan;
    for (const ReferenceDocument& document : documents)
        plan.sources.append(selectPassages(document, fullText, budget, query));
    return plan;
}

} // namespace scrivla
