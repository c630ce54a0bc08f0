/*
 * Reduces wordings from reply texts to canonical strings, so that numbers, dates, order numbers
 * and time spans in English, German or French style can be compared as plain text. The fixed
 * patterns sit in one shared table that is built once and only read afterwards. Digit runs found
 * in a text pass through the value conversion, which strips currency and unit, settles the decimal
 * mark and trims zeros. The date conversion folds nothing itself, so its input must already be
 * lower case for the day words to be found.
 */
#include "ReplyVerificationEngine.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

QString foldedAndTrimmed(const QString& text)
{
    return text::trimmed(text::folded(text, true, true));
}

struct TextPatterns {
    // Number words, in table order, with their digits.
    std::vector<std::pair<FixedPattern, QString>> numberWords;
    // A match needs a digit followed by at least two more letters, digits or hyphens, so "order
    // 123" counts and "order 12" does not. The word list repeats the alternation that begins every
    // match; keep the two in step.
    FixedPattern orderPhrase{
        uR"(\b(?:order|bestellung|commande|invoice|rechnung)\s*(?:number|nummer|no\.?|nr\.?)?\s*[:#]?\s*[\p{L}-]*\d[\p{L}\d-]{2,})"_s,
        Regex::caseInsensitive,
        {u"order"_s, u"bestellung"_s, u"commande"_s, u"invoice"_s, u"rechnung"_s}};
    FixedPattern identifierToken{uR"([\p{L}-]*\d[\p{L}\d-]*)"_s, Regex::caseInsensitive};
    FixedPattern unit{
        uR"((?:years?|months?|weeks?|days?|jahre\w*|monate\w*|woche\w*|tage\w*|khz|mhz|ghz|hz|mah|wh|gb|mb|mm|cm|kg|v|w|g)$)"_s,
        Regex::caseInsensitive};
    FixedPattern yearUnit{uR"(^(?:year|jahr))"_s, Regex::caseInsensitive};
    FixedPattern monthUnit{uR"(^(?:month|monat))"_s, Regex::caseInsensitive};
    FixedPattern weekUnit{uR"(^(?:week|woche))"_s, Regex::caseInsensitive};
    FixedPattern dayUnit{uR"(^(?:day|tag))"_s, Regex::caseInsensitive};
    FixedPattern decimal{uR"(^-?\d+(?:\.\d+)?\z)"_s};
    FixedPattern number{uR"(\b\d[\d.,:-]*\b)"_s, Regex::caseInsensitive};
    FixedPattern dottedDate{uR"(^\d{1,2}\.\d{1,2}\.\d{4}\z)"_s};

    TextPatterns()
    {
        const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"one|ein|eine|un|une", u"1"}, {u"two|zwei|deux", u"2"},   {u"three|drei|trois", u"3"},
            {u"four|vier|quatre", u"4"},    {u"five|funf|cinq", u"5"},  {u"six|sechs", u"6"},
            {u"ten|zehn|dix", u"10"},       {u"twelve|zwolf|douze", u"12"},
        };
        // The words are spelled without umlauts because the clause is folded before the search.
        // The first branch swallows the gap before a time unit, so "two-year" becomes "2 year";
        // the second only looks ahead to a technical unit and leaves its gap in place.
        for (const auto& [words, digits] : rows)
            numberWords.emplace_back(
                FixedPattern(u"\\b(?:"_s + QString::fromUtf16(words)
                             + uR"()(?:[- ]+(?=year|month|day|week|jahr|monat|tag|woche)|(?=\s+(?:v|w|gb|mm|cm)\b)))"_s),
                QString::fromUtf16(digits) + u' ');
    }
};

const TextPatterns& patterns()
{
    static const TextPatterns instance;
    return instance;
}

// English day words have no entry and pass through canonicalDate unchanged, which makes "montag"
// and "monday" equal.
const std::map<QString, QString>& dayWords()
{
    static const std::map<QString, QString> words{
        {u"montag"_s, u"monday"_s},   {u"dienstag"_s, u"tuesday"_s}, {u"mittwoch"_s, u"wednesday"_s},
        {u"donnerstag"_s, u"thursday"_s}, {u"freitag"_s, u"friday"_s}, {u"samstag"_s, u"saturday"_s},
        {u"sonntag"_s, u"sunday"_s},  {u"gestern"_s, u"yesterday"_s}, {u"heute"_s, u"today"_s},
        {u"morgen"_s, u"tomorrow"_s}, {u"hier"_s, u"yesterday"_s},    {u"demain"_s, u"tomorrow"_s},
    };
    return words;
}

// The canonical text of a decimal number ("-?digits(.digits)?"), worked on
// its digits so that long amounts keep every one: no leading zeros, no
// trailing fractional zeros, no bare point.
QString canonicalDecimal(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    const QString digits = negative ? text.sliced(1) : text;
    const qsizetype point = digits.indexOf(u'.');
    QString whole = point < 0 ? digits : digits.first(point);
    QString fraction = point < 0 ? QString() : digits.sliced(point + 1);
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    QString result = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    // Zero carries no sign: "-0.00" loses its whole fraction and gives "0".
    if (negative && result != u"0")
        result.prepend(u'-');
    return result;
}

} // namespace

QStringList ReplyVerificationEngine::matchedTexts(const QString& pattern, const QString& text)
{
    const FixedPattern compiled(pattern, Regex::caseInsensitive);
    return compiled.matchedTexts(text);
}

QStringList ReplyVerificationEngine::matchedTexts(const FixedPattern& pattern, const QString& text)
{
    return pattern.matchedTexts(text);
}

TextSet ReplyVerificationEngine::orderIdentifiers(const QString& text)
{
    TextSet result;
    for (const QString& match : patterns().orderPhrase.matchedTexts(text)) {
        const QString folded = foldedAndTrimmed(match);
        // "Order No. AB-1234" is folded to "order no. ab-1234" and yields "ab-1234", the last
        // token that holds a digit.
        const QStringList tokens = patterns().identifierToken.matchedTexts(folded);
        result.insert(tokens.isEmpty() ? folded : tokens.back());
    }
    return result;
}

QString ReplyVerificationEngine::normalizedClause(const QString& text)
{
    QString result = foldedAndTrimmed(text);
    for (const auto& [pattern, digits] : patterns().numberWords)
        result = pattern.replacedAll(result, digits);
    return result;
}

// Takes the text as it comes, without folding, so both sides of a comparison need the same
// treatment beforehand.
TextSet ReplyVerificationEngine::factTerms(const QString& text)
{
    TextSet result;
    for (const QString& piece : text::alphanumericPieces(text))
        if (text::graphemeCount(piece) >= 2)
            result.insert(piece);
    return result;
}

QString ReplyVerificationEngine::canonicalValue(const QString& input)
{
    QString text = foldedAndTrimmed(input);
    text.remove(u' ');
    // The plural comes first: with "euro" ahead of "euros", a stray "s" would be left behind.
    const std::pair<const char16_t*, const char16_t*> replacements[] = {
        {u"euros", u"eur"}, {u"euro", u"eur"}, {u"€", u"eur"}, {u"dollars", u"usd"}, {u"$", u"usd"}, {u"£", u"gbp"},
    };
    for (const auto& [from, to] : replacements)
        text.replace(QString::fromUtf16(from), QString::fromUtf16(to));

    // The code found first is taken out and put in front at the end, so "5 €" and "EUR 5" both
    // give "eur5".
    QString currency;
    for (const QString& code : {u"eur"_s, u"usd"_s, u"gbp"_s}) {
        if (text.contains(code)) {
            currency = code;
            text.remove(code);
            break;
        }
    }

    const bool hasComma = text.contains(u',');
    const bool hasPoint = text.contains(u'.');
    // With both marks present, the later one is the decimal mark: "1.234,50" and "1,234.50" both
    // end as "1234.5". A lone comma is read as decimal, so "12,50" gives "12.5".
    if (hasComma && hasPoint) {
        if (text.lastIndexOf(u',') > text.lastIndexOf(u'.')) {
            text.remove(u'.');
            text.replace(u',', u'.');
        } else {
            text.remove(u',');
        }
    } else if (hasComma) {
        text.replace(u',', u'.');
    }

    QString unit;
    const TextPatterns& p = patterns();
    // The spaces are gone by now, so "24 Monate" arrives as "24monate" and ends as "24month", the
    // same as "24 months". The pattern is anchored at the end, which is why chopping the matched
    // length removes exactly the unit.
    if (const QStringList units = p.unit.matchedTexts(text); !units.isEmpty()) {
        const QString& matched = units.front();
        text.chop(matched.size());
        if (p.yearUnit.foundIn(matched))
            unit = u"year"_s;
        else if (p.monthUnit.foundIn(matched))
            unit = u"month"_s;
        else if (p.weekUnit.foundIn(matched))
            unit = u"week"_s;
        else if (p.dayUnit.foundIn(matched))
            unit = u"day"_s;
        else
            unit = matched;
    }

    // Text that is no plain decimal, such as "12:30" or "12.05.2024", stays as it is.
    if (p.decimal.foundIn(text))
        text = canonicalDecimal(text);
    return currency + text + unit;
}

TextSet ReplyVerificationEngine::numericValues(const QString& text)
{
    TextSet result;
    for (const QString& match : patterns().number.matchedTexts(text))
        result.insert(canonicalValue(match));
    return result;
}

QString ReplyVerificationEngine::canonicalDate(const QString& text)
{
    if (const auto found = dayWords().find(text); found != dayWords().end())
        return found->second;
    // "5.3.2024" becomes "2024-03-05", while a day or month out of range, as in "45.3.2024",
    // returns the text unchanged. The pattern limits each part to four digits at most, so the
    // conversions below cannot overflow.
    if (!patterns().dottedDate.foundIn(text))
        return text;
    const QStringList parts = text.split(u'.');
    const int day = parts[0].toInt();
    const int month = parts[1].toInt();
    const int year = parts[2].toInt();
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return text;
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

} // namespace scrivla
