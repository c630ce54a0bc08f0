/*
 * Scores a drafted reply against its fixture by fixed text rules and, separately, counts the word
 * edits between a draft and its edited form. evaluate lower-cases the reply once and tests
 * greeting, sign-off, anchors and filler on that copy; the writer's originals, joined and
 * lower-cased, are the measure for filler and vocabulary. The phrase tables are compared as they
 * stand, so their entries must be lower case. evaluate and wordEdits share wordsOf, and so the
 * same idea of a word.
 */
#include "WritingEvaluationScore.h"

#include "WritingEvaluationFixture.h"

#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <QSet>

#include <unicode/uchar.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// Consulted when the fixture expects no greeting. "hi" carries a space or a comma so that a reply
// starting with "Hier" is not taken for one.
const std::array<QString, 13>& WritingEvaluationScore::greetingOpeners()
{
    static const std::array<QString, 13> openers{
        u"hi "_s,      u"hi,"_s,   u"hello"_s, u"hey"_s,       u"dear"_s,    u"hallo"_s,     u"guten tag"_s,
        u"sehr geehrte"_s, u"ahoj"_s, u"dobrý den"_s, u"bonjour"_s, u"hola"_s, u"buongiorno"_s};
    return openers;
}

// Consulted only when the fixture expects no sign-off.
const std::array<QString, 8>& WritingEvaluationScore::closingPhrases()
{
    static const std::array<QString, 8> phrases{u"kind regards"_s,  u"best regards"_s, u"cheers"_s,
                                                u"mit freundlichen grüßen"_s, u"viele grüße"_s, u"beste grüße"_s,
                                                u"s pozdravem"_s,   u"cordialement"_s};
    return phrases;
}

const std::array<QString, 6>& WritingEvaluationScore::fillerPhrases()
{
    static const std::array<QString, 6> phrases{u"hope this email finds you well"_s, u"thank you for reaching out"_s,
                                                u"don't hesitate"_s,                 u"more than happy"_s,
                                                u"continued support"_s,              u"at your earliest convenience"_s};
    return phrases;
}

namespace {

// The beginning of `text`, compared as "contains" compares.
bool startsWith(const QString& text, const QString& prefix)
{
    return text::nfc(text).startsWith(text::nfc(prefix));
}

// The distinct pieces of letters, marks and numbers of three or more
// characters, in their composed form.
QSet<QString> vocabulary(const QString& text)
{
    QSet<QString> pieces;
    for (const QString& piece : text::alphanumericPieces(text))
        if (text::graphemeCount(piece) > 2)
            pieces.insert(text::nfc(piece));
    return pieces;
}

} // namespace

QStringList WritingEvaluationScore::wordsOf(const QString& text)
{
    QStringList words;
    QString current;
    for (const char32_t codePoint : text.toUcs4()) {
        if (u_isUWhiteSpace(UChar32(codePoint))) {
            // Hands over the finished word and empties the buffer in one step; the test keeps a
            // run of spaces from adding empty words.
            if (!current.isEmpty())
                words.append(std::exchange(current, QString()));
            continue;
        }
        current.append(QString::fromUcs4(&codePoint, 1));
    }
    // The last word has no white space after it to end it.
    if (!current.isEmpty())
        words.append(current);
    return words;
}

WritingEvaluationScore WritingEvaluationScore::evaluate(const QString& text, const WritingEvaluationFixture& fixture,
                                                        const platform::LanguageRecognizer& recognizer)
{
    WritingEvaluationScore score;
    score.words = wordsOf(text).size();
    score.language = PersonalWriting::language(text, QString(), recognizer);
    // When no language is recognized, the match stays unset, which is neither a pass nor a
    // failure.
    if (score.language)
        score.languageMatches = *score.language == fixture.language;

    const QString lower = text::lowercased(text);
    const QString trimmed = text::trimmed(lower);

    const bool opens = std::ranges::any_of(greetingOpeners(), [&](const QString& opener) {
        return startsWith(trimmed, opener);
    });
    // An expected greeting accepts only itself: for "dear", "Dear Alex" passes and "Hello Alex"
    // fails. With none expected, any known opener fails.
    score.greetingMatches = fixture.expectedGreeting
        ? startsWith(trimmed, text::lowercased(*fixture.expectedGreeting))
        : !opens;

    QStringList lines = text::splitLines(trimmed);
    // Without the blank lines, the last two entries are lines with text, which the sign-off test
    // below relies on.
    lines.removeIf([](const QString& line) { return line.isEmpty(); });
    // An expected sign-off is looked for in the whole reply, an unwanted one only at its end.
    if (fixture.expectedClosing) {
        score.closingMatches = text::canonicallyContains(lower, text::lowercased(*fixture.expectedClosing));
    } else if (lines.size() < 2) {
        score.closingMatches = true;
    } else {
        // Two lines, because a name may follow the sign-off: "kind regards" and then "alex" is
        // still found.
        const QString ending = lines.at(lines.size() - 2) + u' ' + lines.last();
        score.closingMatches = std::ranges::none_of(closingPhrases(), [&](const QString& phrase) {
            return text::canonicallyContains(ending, phrase);
        });
    }

    score.lengthMatches = score.words <= fixture.maximumWords;
    score.anchorsCovered = std::ranges::all_of(fixture.requiredAnchors, [&](const QString& anchor) {
        return text::canonicallyContains(lower, text::lowercased(anchor));
    });

    const QString writer = text::lowercased(fixture.originals.join(u' '));
    // Counts each phrase once, however often it occurs, and skips those the writer uses in the
    // originals.
    score.unfamiliarFiller = std::ranges::count_if(fillerPhrases(), [&](const QString& phrase) {
        return text::canonicallyContains(lower, phrase) && !text::canonicallyContains(writer, phrase);
    });

    const QSet<QString> reply = vocabulary(lower);
    const QSet<QString> own = vocabulary(writer);
    // intersect and unite change the set they are called on, so each works on a copy.
    const qsizetype shared = QSet<QString>(reply).intersect(own).size();
    const qsizetype either = QSet<QString>(reply).unite(own).size();
    // Shared words over all distinct words: {tuesday, works, great} against {tuesday, works,
    // thanks, good} share 2 of 5, giving 0.4. Two empty sets give 0 instead of a division by zero.
    score.vocabularyOverlap = double(shared) / double(either == 0 ? 1 : either);
    return score;
}

// Counts the fewest words to insert, delete or replace to get from one text to the other, keeping
// only two rows of the table. "see you" to "see you soon" runs through the rows 0 1 2 3, then 1 0
// 1 2, then 2 1 0 1, and the last number, 1, is the result.
qint64 WritingEvaluationScore::wordEdits(const QString& original, const QString& edited)
{
    // Each word composed once, so every comparison is a plain one.
    auto prepared = [](const QString& text) {
        // The work grows with the product of both lengths, so words past the limit are left out of
        // the comparison.
        QStringList words = wordsOf(text).mid(0, maximumEditWords);
        for (QString& word : words)
            word = text::nfc(word);
        return words;
    };
    const QStringList draft = prepared(original);
    const QStringList edit = prepared(edited);
    std::vector<qint64> previous(std::size_t(edit.size()) + 1);
    std::vector<qint64> current(previous.size());
    // The row for an empty draft: reaching the first j edited words takes j insertions.
    std::iota(previous.begin(), previous.end(), qint64(0));
    for (qsizetype i = 0; i < draft.size(); ++i) {
        // Reaching an empty edit from i + 1 draft words takes as many deletions.
        current[0] = i + 1;
        for (qsizetype j = 0; j < edit.size(); ++j) {
            const qint64 substitution = previous[std::size_t(j)] + (draft[i] == edit[j] ? 0 : 1);
            current[std::size_t(j) + 1] = std::min({substitution, previous[std::size_t(j) + 1] + 1,
                                                    current[std::size_t(j)] + 1});
        }
        // The finished row becomes the previous one; the old one is fully overwritten in the next
        // round.
        std::swap(previous, current);
    }
    // After the swap the latest row is here. For an empty draft the loop never ran, and this is
    // the number of edited words.
    return previous.back();
}

json::Json WritingEvaluationScore::toJson() const
{
    return json::ObjectWriter()
        .set("words", words)
        .setOptional("language", language)
        .setOptional("languageMatches", languageMatches)
        .set("greetingMatches", greetingMatches)
        .set("closingMatches", closingMatches)
        .set("lengthMatches", lengthMatches)
        .set("anchorsCovered", anchorsCovered)
        .set("unfamiliarFiller", unfamiliarFiller)
        .set("vocabularyOverlap", vocabularyOverlap)
        .take();
}

// Only the language and its match may be missing, as evaluate leaves both unset when it recognizes
// none.
WritingEvaluationScore WritingEvaluationScore::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    WritingEvaluationScore score;
    score.words = reader.required<qint64>("words");
    score.language = reader.optional<QString>("language");
    score.languageMatches = reader.optional<bool>("languageMatches");
    score.greetingMatches = reader.required<bool>("greetingMatches");
    score.closingMatches = reader.required<bool>("closingMatches");
    score.lengthMatches = reader.required<bool>("lengthMatches");
    score.anchorsCovered = reader.required<bool>("anchorsCovered");
    score.unfamiliarFiller = reader.required<qint64>("unfamiliarFiller");
    score.vocabularyOverlap = reader.required<double>("vocabularyOverlap");
    return score;
}

} // namespace scrivla
