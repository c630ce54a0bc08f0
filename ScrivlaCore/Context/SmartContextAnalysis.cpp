/*
 * Breaks text into comparable features and applies the rules for ordering, dropping and cutting
 * saved documents. Words come from folded text minus stop words; topic concepts and the summed
 * word vector are derived from such words, while identifiers and order numbers are searched in the
 * text itself. Order numbers also drive two later steps: cutting one order out of a list, and
 * deciding whether differing field values in two documents conflict. Nothing here changes engine
 * state; the shared word lists and patterns are function-local statics, built on first use and
 * then only read.
 */
#include "SmartContextEngine.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

using Kind = SmartReplyContext::Issue::Kind;

constexpr qsizetype taggedCharacters = 6000;
constexpr std::size_t mostNames = 32;
constexpr std::size_t mostVectorWords = 192;

TextSet wordsOf(const QString& literal)
{
    TextSet words;
    for (const QString& word : literal.split(u' ', Qt::SkipEmptyParts))
        words.insert(word);
    return words;
}

// The token pattern wants one to ten letters, an optional "-" or "_", a digit and at least two
// more characters, or else five or more digits: "ab-123" and "12345" fit, "ab-12" and "1234" do
// not. It lists lower-case letters only, so the text is folded first.
struct IdentifierPatterns {
    // Both kept in this order.
    FixedPattern token{uR"((?<![\p{L}\d])(?:[a-z]{1,10}[-_]?\d[\da-z_-]{2,}|\d{5,})(?![\p{L}\d]))"_s};
    // A short number such as "invoice 1234" is accepted here because of the word in front. The
    // group need not hold a digit ("order status" captures "status"), so the caller checks for
    // one.
    FixedPattern afterPhrase{
        uR"((?i)\b(?:order|invoice|tracking|bestellung|bestellnummer|rechnung|sendungsnummer)\s*(?:number|no\.?|nummer|id)?\s*[:#-]?\s*([a-z0-9][a-z0-9_-]{2,})\b)"_s,
        0,
        {u"order"_s, u"invoice"_s, u"tracking"_s, u"bestellung"_s, u"bestellnummer"_s, u"rechnung"_s,
         u"sendungsnummer"_s}};
};

const IdentifierPatterns& identifierPatterns()
{
    static const IdentifierPatterns patterns;
    return patterns;
}

// The places `IdentifierPatterns::token` may match from, ascending: the
// first character of a word when it is a digit, or begins a run of at most
// ten a-z followed by a digit, with or without one "-" or "_" between.
// Characters beyond ASCII are left to the pattern.
std::vector<qsizetype> tokenStarts(const QString& text)
{
    // A place too many costs one failed try; a place left out would lose an identifier, since the
    // search is handed these places only.
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    const auto isLetter = [](char16_t unit) { return unit >= u'a' && unit <= u'z'; };
    const auto isDigit = [](char16_t unit) { return unit >= u'0' && unit <= u'9'; };
    std::vector<qsizetype> starts;
    for (qsizetype index = 0; index < size; ++index) {
        const char16_t unit = data[index];
        // The look-behind: no letter or digit before.
        if (index > 0) {
            const char16_t before = data[index - 1];
            if (isLetter(before) || isDigit(before) || (before >= u'A' && before <= u'Z'))
                continue;
        }
        if (unit >= 0x80) {
            // A low surrogate behind its high one is the second half of a character, where no
            // match may start.
            if (!QChar::isLowSurrogate(unit) || index == 0 || !QChar::isHighSurrogate(data[index - 1]))
                starts.push_back(index);
            continue;
        }
        if (isDigit(unit)) {
            starts.push_back(index);
            continue;
        }
        if (!isLetter(unit))
            continue;
        // In "order ab-123" the run "order" ends at a space and is passed over; "ab" is followed
        // by "-" and a digit, so 6 is a start. The bare digits add 9 as well, which the pattern
        // then turns down as too short. Each run is walked once, because its later letters fail
        // the look-behind above.
        qsizetype end = index;
        while (end < size && isLetter(data[end]))
            ++end;
        if (end - index > 10)
            continue;
        if (end < size && (data[end] == u'-' || data[end] == u'_'))
            ++end;
        if (end < size && (isDigit(data[end]) || data[end] >= 0x80))
            starts.push_back(index);
    }
    return starts;
}

bool hasDecimalDigit(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

// Whether a pattern that needs a digit can match: in ASCII text a plain
// look-up decides and saves the search; other text (with digits beyond
// ASCII) always goes to the pattern. Where the pattern's words stand is
// found by the search itself.
bool mayMatch(const QString& text)
{
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    bool digit = false;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (data[index] >= 0x80)
            return true;
        digit = digit || (data[index] >= u'0' && data[index] <= u'9');
    }
    return digit;
}

// Label and value of a "label: value" line, lower case.
std::optional<std::pair<QString, QString>> lowercaseField(const QString& line)
{
    auto field = text::labelledLine(line);
    if (field)
        field = std::pair{text::lowercased(field->first), text::lowercased(field->second)};
    return field;
}

} // namespace

const TextSet& SmartContextEngine::stopWords()
{
    static const TextSet words = wordsOf(
        u"a an and are as at be been but by can could do does for from have how i in is it me my of on or our please re "
        u"reply so that the their them there these they this to us was we were what when where which who will with would "
        u"you your thanks thank dear regards hello hi"_s);
    return words;
}

// Triggers are compared with single folded words, so they are written without umlauts or accents,
// as in "ruckgabe". A phrase of two words would be split into two separate triggers.
const std::vector<std::pair<QString, TextSet>>& SmartContextEngine::conceptLexicon()
{
    static const std::vector<std::pair<QString, TextSet>> lexicon{
        {u"order"_s, wordsOf(u"order orders bestellung bestellnummer"_s)},
        {u"tracking"_s, wordsOf(u"tracking shipment parcel whereabouts sendungsnr sendungsnummer sendungsverfolgung paketnummer suivi"_s)},
        {u"delivery"_s, wordsOf(u"delivery arrive arrival dispatch shipping shipped versand lieferung livraison"_s)},
        {u"refund"_s, wordsOf(u"refund reimbursement reimburse money erstattung remboursement"_s)},
        {u"returns"_s, wordsOf(u"return returns sendback ruckgabe zuruckschicken devolucion retour"_s)},
        {u"warranty"_s, wordsOf(u"warranty guarantee coverage covered defective garantie zaruka"_s)},
        {u"power"_s, wordsOf(u"voltage volt power electrical supply spannung stromversorgung"_s)},
        {u"compatibility"_s, wordsOf(u"compatible compatibility works supported support fit suitable kompatibel"_s)},
        {u"invoice"_s, wordsOf(u"invoice billing receipt rechnung facture"_s)},
        {u"price"_s, wordsOf(u"price cost pricing fee charge preis cena precio"_s)},
        {u"installation"_s, wordsOf(u"installation install mount mounting setup assemble montage"_s)},
        {u"availability"_s, wordsOf(u"availability available stock inventory lieferbar verfugbar"_s)},
    };
    return lexicon;
}

namespace {

// The words every match of the order number pattern begins with.
const std::vector<QString>& orderNumberWords()
{
    // The search for order numbers starts only where one of these words stands, so a word added to
    // the pattern alone would not be found.
    static const std::vector<QString> words{u"order"_s, u"invoice"_s, u"bestellung"_s, u"bestellnummer"_s,
                                            u"rechnung"_s};
    return words;
}

} // namespace

const Regex* SmartContextEngine::orderNumberPattern()
{
    // The gaps allow tabs and spaces but no line break, so a label at the end of a line does not
    // take a number from the next one. The group needs a digit but has no minimum length: "Order
    // 7" yields "7".
    static const FixedPattern pattern(
        uR"((?i)\b(?:order|invoice|bestellung|bestellnummer|rechnung)[\t ]*(?:number|no\.?|nummer|id)?[\t ]*[:#-]?[\t ]*([a-z0-9_-]*\d[a-z0-9_-]*)\b)"_s);
    return pattern.regex();
}

const QString& SmartContextEngine::transactionCuePattern()
{
    // The first two words also match inside longer ones, such as "trackingnummer"; the others need
    // word boundaries.
    static const QString pattern
        = uR"((?i)tracking|sendungsnummer|\brecipien[tt]\b|\bempfänger\b|\binvoice\b|\brechnung\b|\border\b|\bbestellung\b)"_s;
    return pattern;
}

// The id as tie-break puts equal scores in the same order however they arrive. Scores must not be
// NaN, which would break the strict ordering that sorting relies on.
bool SmartContextEngine::relevanceOrder(const Match& a, const Match& b)
{
    if (a.score != b.score)
        return a.score > b.score;
    return idOrder(a.document.id, b.document.id);
}

bool SmartContextEngine::recencyOrder(const Match& a, const Match& b)
{
    if (a.document.importedAt != b.document.importedAt)
        return a.document.importedAt > b.document.importedAt;
    return idOrder(a.document.id, b.document.id);
}

bool SmartContextEngine::idOrder(const QUuid& a, const QUuid& b)
{
    // The order of the upper-case texts, whose hexadecimal digits stand for
    // the bytes in order: the order of the bytes, without writing any text.
    if (a.data1 != b.data1)
        return a.data1 < b.data1;
    if (a.data2 != b.data2)
        return a.data2 < b.data2;
    if (a.data3 != b.data3)
        return a.data3 < b.data3;
    return std::memcmp(a.data4, b.data4, sizeof a.data4) < 0;
}

// A document without a capture kind stays, as does one whose identity reaches the threshold. With
// a threshold of 3, an order capture of identity 2 goes and one of 3 stays, while a general
// capture of 2 goes only if its text holds a transaction cue.
void SmartContextEngine::removeWeakCaptureMatches(QList<Match>& matches, int threshold)
{
    static const FixedPattern cue(transactionCuePattern());
    matches.removeIf([threshold](const Match& match) {
        const std::optional<CaptureKind> kind = match.document.captureKind;
        if (!kind || match.identity >= threshold)
            return false;
        switch (*kind) {
        case CaptureKind::shipment:
        case CaptureKind::order:
        case CaptureKind::invoice:
        case CaptureKind::correspondence:
            return true;
        case CaptureKind::technical:
        case CaptureKind::general:
            return cue.foundIn(match.document.text);
        }
        return false;
    });
}

void SmartContextEngine::removeMatches(QList<Match>& matches, const std::set<QUuid>& ids)
{
    matches.removeIf([&ids](const Match& match) { return ids.contains(match.document.id); });
}

TextSet SmartContextEngine::terms(const QString& text)
{
    return foldedWords(text, stopWords());
}

// Stop words are looked up after folding, so the list must be folded too. Length is counted in
// graphemes, so a single character made of several code units is still dropped.
TextSet SmartContextEngine::foldedWords(const QString& text, const TextSet& stop)
{
    TextSet result;
    for (const QString& piece : text::alphanumericPieces(text::folded(text, true, true)))
        if (!stop.contains(piece) && text::graphemeCount(piece) >= 2)
            result.insert(piece);
    return result;
}

// Expects folded words, as terms() returns them: "parcel" and "arrival" give the concepts
// "tracking" and "delivery".
TextSet SmartContextEngine::concepts(const TextSet& terms)
{
    TextSet result;
    for (const auto& [name, triggers] : conceptLexicon())
        if (std::any_of(triggers.begin(), triggers.end(), [&terms](const QString& word) { return terms.contains(word); }))
            result.insert(name);
    return result;
}

TextSet SmartContextEngine::identifiers(const QString& text)
{
    const QString folded = text::folded(text, true, false);
    const IdentifierPatterns& patterns = identifierPatterns();
    TextSet result;
    // Both searches feed one set, so a number found twice counts once. For "Order ABC, AB-1234"
    // the phrase search captures "abc", which is discarded for want of a digit, and the token
    // search adds "ab-1234".
    const auto collect = [&](const std::vector<RegexMatch>& matches, int group) {
        for (const RegexMatch& match : matches) {
            const QString candidate = match.captured(folded, group);
            if (hasDecimalDigit(candidate))
                result.insert(candidate);
        }
    };
    // Every identifier holds a digit.
    if (mayMatch(folded)) {
        collect(patterns.token.allMatchesAt(folded, tokenStarts(folded)), 0);
        collect(patterns.afterPhrase.allMatches(folded), 1);
    }
    return result;
}

// Searches the text as written and lower-cases the capture, so "Order No: AB-77" gives "ab-77". An
// uncompiled pattern and a text without order numbers both return an empty set.
TextSet SmartContextEngine::orderIDs(const QString& text)
{
    const Regex* pattern = orderNumberPattern();
    if (!pattern)
        return {};
    TextSet result;
    if (!mayMatch(text))
        return result;
    const std::vector<qsizetype> starts = Regex::caselessStarts(text, orderNumberWords());
    for (const RegexMatch& match : allMatchesAtWithinLimit(*pattern, text, starts))
        result.insert(text::lowercased(match.captured(text, 1)));
    return result;
}

TextSet SmartContextEngine::entities(const QString& text, const platform::NameTagger* tagger)
{
    TextSet result;
    if (!tagger)
        return result;
    const QString tagged = text::graphemePrefix(text, taggedCharacters);
    // Offsets refer to the shortened text, so the names are cut from it. Returning false ends the
    // enumeration once the set is full; a repeated name does not count again.
    tagger->enumerateNames(tagged, [&result, &tagged](const platform::TaggedName& name) {
        result.insert(tagged.mid(name.start, name.length));
        return result.size() < mostNames;
    });
    return result;
}

std::optional<std::vector<double>> SmartContextEngine::vector(const TextSet& terms,
                                                              const platform::WordEmbedding* embedding)
{
    if (!embedding)
        return std::nullopt;
    std::vector<QString> words(terms.begin(), terms.end());
    // Sorting fixes which words survive the cut and the order of the additions, so equal sets give
    // equal sums.
    std::sort(words.begin(), words.end(), text::scalarLess);
    if (words.size() > mostVectorWords)
        words.resize(mostVectorWords);
    std::optional<std::vector<double>> sum;
    int known = 0;
    for (const QString& word : words) {
        const std::optional<std::vector<double>> wordVector = embedding->vector(word);
        if (!wordVector)
            continue;
        ++known;
        if (!sum)
            sum = std::vector<double>(wordVector->size(), 0.0);
        const std::size_t length = std::min(sum->size(), wordVector->size());
        for (std::size_t index = 0; index < length; ++index)
            (*sum)[index] += (*wordVector)[index];
    }
    if (known < 2)
        return std::nullopt;
    // The sum is not divided by the number of words, since cosine similarity ignores scale.
    return sum;
}

double SmartContextEngine::similarity(const std::optional<std::vector<double>>& a,
                                      const std::optional<std::vector<double>>& b)
{
    if (!a || !b || a->size() != b->size())
        return 0;
    double dot = 0;
    double squaresA = 0;
    double squaresB = 0;
    for (std::size_t index = 0; index < a->size(); ++index) {
        dot += (*a)[index] * (*b)[index];
        squaresA += (*a)[index] * (*a)[index];
        squaresB += (*b)[index] * (*b)[index];
    }
    // Empty or all-zero vectors make this 0 and score 0 instead of dividing by it. For (1, 0) and
    // (1, 1) the result is 1 / sqrt(1 * 2), about 0.71.
    const double denominator = std::sqrt(squaresA * squaresB);
    return denominator > 0 ? dot / denominator : 0;
}

int SmartContextEngine::issueRank(Kind kind)
{
    switch (kind) {
    case Kind::conflict: return 0;
    case Kind::ambiguous: return 1;
    case Kind::missing: return 2;
    case Kind::historical: return 3;
    }
    return 3;
}

QList<SmartReplyContext::Issue> SmartContextEngine::sortedIssues(QList<SmartReplyContext::Issue> issues)
{
    std::stable_sort(issues.begin(), issues.end(), [](const auto& a, const auto& b) {
        return issueRank(a.kind) < issueRank(b.kind);
    });
    return issues;
}

QList<SmartReplyContext::Issue> SmartContextEngine::reportableIssues(const QList<SmartReplyContext::Issue>& issues)
{
    QList<SmartReplyContext::Issue> result;
    for (const auto& issue : issues)
        if (issue.kind == Kind::conflict || issue.kind == Kind::ambiguous)
            result.append(issue);
    return result;
}

std::optional<QString> SmartContextEngine::orderSection(const QString& text, const TextSet& wanted)
{
    if (wanted.empty())
        return std::nullopt;
    const QStringList lines = text::splitLines(text);
    // Each line with an order number opens a section that runs to the next such line or to the
    // end. With the lines "Your orders", "Order 1001", "Shipped", "Order 1002", "Pending" and 1002
    // wanted, this holds 1 and 3, and the result is the last two lines.
    std::vector<qsizetype> orderLines;
    for (qsizetype index = 0; index < lines.size(); ++index)
        if (!orderIDs(lines[index]).empty())
            orderLines.push_back(index);
    if (orderLines.size() < 2)
        return std::nullopt;
    // Lines above the first order belong to no section and are lost in the cut. An identifier
    // among them could concern any of the orders, so the text is not cut at all.
    for (qsizetype index = 0; index < orderLines.front(); ++index)
        if (!identifiers(lines[index]).empty())
            return std::nullopt;

    std::optional<QString> kept;
    int keptCount = 0;
    for (std::size_t section = 0; section < orderLines.size(); ++section) {
        const qsizetype first = orderLines[section];
        const qsizetype end = section + 1 < orderLines.size() ? orderLines[section + 1] : lines.size();
        const QString sectionText = lines.sliced(first, end - first).join(u'\n');
        const TextSet numbers = orderIDs(sectionText);
        // A section naming two different numbers, say an order and its invoice on one line, cannot
        // be tied to a single order and is passed over.
        if (numbers.size() == 1 && wanted.contains(*numbers.begin())) {
            kept = sectionText;
            ++keptCount;
        }
    }
    // Two fitting sections leave the choice open. That also happens when one order's number stands
    // on two lines, as each line opens a section.
    if (keptCount != 1)
        return std::nullopt;
    return text::trimmed(*kept);
}

// Whole lower-case labels are compared, and translations stay apart: a "price" is not set against
// a "preis".
const TextSet& SmartContextEngine::comparableFieldLabels()
{
    static const TextSet labels{u"tracking"_s,   u"tracking number"_s, u"carrier"_s,        u"status"_s,
                                u"order status"_s, u"payment status"_s, u"voltage"_s,        u"voltage rating"_s,
                                u"price"_s,      u"warranty"_s,        u"delivery date"_s,  u"delivery"_s,
                                u"refund"_s,     u"amount"_s,          u"sendungsnummer"_s, u"garantie"_s,
                                u"spannung"_s,   u"preis"_s};
    return labels;
}

QList<QString> SmartContextEngine::conflictingFieldLabels(const QList<ReferenceDocument>& documents)
{
    constexpr qsizetype longestValue = 150;
    struct Seen {
        QString label;
        QString value;
        TextSet orders;
    };
    const TextSet& labels = comparableFieldLabels();
    TextSet conflicting;
    std::vector<Seen> seen;
    for (const ReferenceDocument& document : documents) {
        const QString& text = document.text;
        const TextSet orders = orderIDs(text);
        for (const QString& line : text::splitLines(text)) {
            const auto field = lowercaseField(line);
            if (!field || !labels.contains(field->first) || field->second.isEmpty()
                || field->second.size() > longestValue)
                continue;
            // Earlier fields of the same document take part too. Values are compared in lower case
            // but otherwise literally, so "12V" and "12 V" differ.
            for (const Seen& earlier : seen) {
                if (earlier.label != field->first || earlier.value == field->second)
                    continue;
                // "Status: shipped" in a document for order 1001 and "Status: pending" in one for
                // 1002 do not conflict, as they describe different orders. If either document
                // names no order number, or the two share one, the difference counts.
                const bool differentOrders = !orders.empty() && !earlier.orders.empty()
                                             && std::none_of(orders.begin(), orders.end(), [&](const QString& order) {
                                                    return earlier.orders.contains(order);
                                                });
                if (!differentOrders)
                    conflicting.insert(field->first);
            }
            seen.push_back({field->first, field->second, orders});
        }
    }
    return QList<QString>(conflicting.begin(), conflicting.end());
}

} // namespace scrivla
