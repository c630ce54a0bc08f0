/*
 * Condenses observations of sent mails into whole-number averages, most common values and a hint
 * text made of English sentences. The constructor does all the counting: one pass collects sums
 * and values, and further passes decide the hints. It fills the averages even for a few mails, so
 * readers must ask ready() before relying on them. summary() and prompt() do so, and otherwise
 * only put the stored results into words.
 */
#include "LearnedStyle.h"

#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <ranges>

namespace scrivla {

namespace {

// An absent value matches nothing. The comparison is exact, including case, so observations must
// carry their greetings in the same lower-case form as the lists.
bool isOneOf(const std::optional<QString>& value, std::initializer_list<const char16_t*> texts)
{
    return value && std::ranges::any_of(texts, [&](const char16_t* text) { return *value == QStringView(text); });
}

template <typename Test>
qint64 countWhere(const std::vector<StyleObservation>& observations, Test test)
{
    return qint64(std::ranges::count_if(observations, test));
}

// Phrases counted at least 3 times, most frequent first; equal counts in
// code-point order.
QStringList characteristicExpressions(const std::vector<StyleObservation>& observations)
{
    // The map is ordered by code points, and the stable sort below keeps that order among equal
    // counts.
    std::map<QString, qint64, decltype(&text::scalarLess)> counts(&text::scalarLess);
    for (const StyleObservation& observation : observations)
        if (observation.characteristicPhrases)
            for (const QString& phrase : *observation.characteristicPhrases)
                ++counts[phrase];
    std::vector<std::pair<QString, qint64>> frequent;
    for (const auto& [phrase, count] : counts)
        if (count >= 3)
            frequent.emplace_back(phrase, count);
    std::ranges::stable_sort(frequent, [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList taken;
    // At most two phrases are kept. With counts a=3, b=4 and c=4 the result is b, c, and a is
    // dropped although it reached the threshold.
    for (const auto& entry : frequent | std::views::take(2))
        taken.push_back(entry.first);
    return taken;
}

// The language's name in the user's locale; the code when ICU has none.
QString languageName(const QString& code)
{
    // The temporary byte array lives until the end of this statement, long enough for the Locale
    // constructor to read the code from it.
    const icu::Locale language(code.toUtf8().constData());
    const icu::Locale user(QLocale().bcp47Name().toUtf8().constData());
    icu::UnicodeString name;
    language.getDisplayLanguage(user, name);
    if (name.isEmpty())
        return code;
    // Both sides hold UTF-16 units, so the buffer can be read as QChar. The length is passed
    // because getBuffer() does not promise a terminator, and QString copies the text before name
    // goes away.
    return QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
}

} // namespace

std::optional<QString> LearnedStyle::mostCommon(const std::vector<QString>& values)
{
    std::map<QString, qint64, decltype(&text::scalarLess)> counts(&text::scalarLess);
    for (const QString& value : values)
        ++counts[value];
    std::optional<QString> best;
    qint64 bestCount = 0;
    // In code-point order, so the first of equal counts stays.
    for (const auto& [value, count] : counts)
        if (count > bestCount) {
            best = value;
            bestCount = count;
        }
    // Two of "hi" and one of "hey" give none, since the best count is 2. An empty list leaves the
    // count at 0 and also gives none.
    return bestCount >= 3 ? best : std::nullopt;
}

LearnedStyle::LearnedStyle(const std::vector<StyleObservation>& observations)
{
    const auto n = qint64(observations.size());
    count = n;
    qint64 words = 0;
    qint64 bodyWords = 0;
    qint64 bodySentences = 0;
    qint64 paragraphs = 0;
    std::vector<QString> greetings;
    std::vector<QString> closings;
    std::vector<QString> languages;
    for (const StyleObservation& observation : observations) {
        words += observation.words;
        // An observation without separate body figures contributes its whole-mail figures. Words
        // and sentences fall back independently of each other.
        bodyWords += observation.bodyWords.value_or(observation.words);
        bodySentences += observation.bodySentences.value_or(observation.sentences);
        paragraphs += observation.paragraphs;
        if (observation.greeting)
            greetings.push_back(*observation.greeting);
        if (observation.closing)
            closings.push_back(*observation.closing);
        if (observation.language)
            languages.push_back(*observation.language);
    }
    // Integer division rounds down: 374 words in 5 mails give 74, which prompt() still calls
    // concise.
    averageWords = n == 0 ? 0 : words / n;
    // This is the mean over all sentences, not a mean of each mail's own mean, so long mails weigh
    // more. The lower bound of 1 avoids a division by zero when there are no observations.
    sentenceWords = bodyWords / std::max<qint64>(1, bodySentences);
    paragraphCount = n == 0 ? 1 : std::max<qint64>(1, paragraphs / n);
    greeting = mostCommon(greetings);
    closing = mostCommon(closings);
    language = mostCommon(languages);

    QStringList hints;
    // The shares below are compared by multiplying both sides, which keeps them exact in integers.
    if (n >= minimumCount) {
        const qint64 formal = countWhere(observations, [](const StyleObservation& o) {
            return isOneOf(o.greeting, {u"dear", u"sehr geehrte", u"vážen"});
        });
        const qint64 familiar = countWhere(observations, [](const StyleObservation& o) {
            return isOneOf(o.greeting, {u"hi", u"hey", u"ahoj"});
        });
        // More than half is needed: 3 formal greetings in 6 mails are not enough, 4 are. A mail
        // has one greeting and the two lists share no entry, so both shares cannot exceed half.
        if (2 * formal > n)
            hints.push_back(QStringLiteral("Usually uses a formal opening."));
        else if (2 * familiar > n)
            hints.push_back(QStringLiteral("Usually uses a conversational opening."));
        // Exactly half is enough here, unlike for the openings: 3 of 5 mails, or 3 of 6. An absent
        // flag counts as false.
        if (2 * countWhere(observations, [](const StyleObservation& o) { return o.courtesy.value_or(false); }) >= n)
            hints.push_back(QStringLiteral("Often uses courteous, appreciative wording."));
        // A third is enough: 2 of 5 mails give 6 against 5, while 1 gives only 3.
        if (3 * countWhere(observations, [](const StyleObservation& o) { return o.expressive.value_or(false); }) >= n)
            hints.push_back(QStringLiteral("Sometimes uses exclamation marks; keep that warmth restrained."));
        // Two thirds are needed, as for the sign-off below: 4 of 5 mails give 12 against 10, while
        // 3 give 9 and fall short.
        if (3 * countWhere(observations, [](const StyleObservation& o) { return o.noGreeting.value_or(false); })
            >= 2 * n)
            hints.push_back(
                QStringLiteral("Usually starts directly without a greeting; do not add one by default."));
        if (3 * countWhere(observations, [](const StyleObservation& o) { return o.noClosing.value_or(false); })
            >= 2 * n)
            hints.push_back(QStringLiteral("Usually omits a sign-off; do not add one by default."));
        if (2 * countWhere(observations, [](const StyleObservation& o) { return o.contractionCount.value_or(0) > 0; })
            >= n)
            hints.push_back(QStringLiteral("Keeps natural contractions and informal phrasing."));
        if (2 * countWhere(observations, [](const StyleObservation& o) { return o.sentences == 1; }) >= n)
            hints.push_back(QStringLiteral("Often answers in a single sentence or natural fragment."));
    }
    // This stands outside the minimum count, so three mails sharing a phrase already set toneHint;
    // summary() and prompt() still hold it back until ready().
    if (const QStringList expressions = characteristicExpressions(observations); !expressions.isEmpty())
        hints.push_back(QStringLiteral("Characteristic expressions: ") + expressions.join(QStringLiteral("; "))
                        + QStringLiteral(". Use only when the current intent calls for it; never infer agreement."));
    // With no hints toneHint stays unset rather than empty, so that readers can leave the part
    // out.
    if (!hints.isEmpty())
        toneHint = hints.join(u' ');
}

QString LearnedStyle::summary() const
{
    // The number in this text is written out and must be changed together with minimumCount.
    if (!ready())
        return QStringLiteral("At least 5 usable sent emails are needed to suggest a writing style.");
    const QString word = QStringLiteral("word");
    const QString words = QStringLiteral("words");
    QStringList parts{QStringLiteral("Typical reply: about ") + counted(averageWords, word, words) + u'.',
                      QStringLiteral("Sentences average ") + counted(sentenceWords, word, words) + u'.'};
    if (greeting)
        parts.push_back(QStringLiteral("Common opening: ") + *greeting + u'.');
    if (closing)
        parts.push_back(QStringLiteral("Common closing: ") + *closing + u'.');
    if (toneHint)
        parts.push_back(*toneHint);
    if (language)
        parts.push_back(QStringLiteral("Most common language: ") + languageName(*language) + u'.');
    return parts.join(u' ');
}

std::optional<QString> LearnedStyle::prompt() const
{
    if (!ready())
        return std::nullopt;
    // The limits belong to the longer class: 74 words are concise, 75 moderate-length and 180
    // detailed. Likewise an average of 15 words per sentence is no longer short.
    const QString length = averageWords < 75    ? QStringLiteral("concise")
                           : averageWords < 180 ? QStringLiteral("moderate-length")
                                                : QStringLiteral("detailed");
    const QString sentence = sentenceWords < 15 ? QStringLiteral("short") : QStringLiteral("moderate-length");
    QStringList parts{QStringLiteral("Style preferences inferred locally from ")
                      + counted(count, QStringLiteral("sent email"), QStringLiteral("sent emails"))
                      + QStringLiteral(". Prefer ") + length + QStringLiteral(" replies and ") + sentence
                      + QStringLiteral(" sentences; adapt length to the task.")};
    if (greeting)
        parts.push_back(QStringLiteral("Typical greeting style: ") + *greeting + u'.');
    if (closing)
        parts.push_back(QStringLiteral("Typical closing style: ") + *closing + u'.');
    if (toneHint)
        parts.push_back(*toneHint);
    // The language found is left out of the prompt, which tells the generator to follow the
    // current message's language; only summary() names it.
    parts.push_back(QStringLiteral("Typical paragraph count: ") + QString::number(paragraphCount)
                    + QStringLiteral("; use natural spacing suited to the reply."));
    parts.push_back(QStringLiteral("Use these as tone hints only; follow the current message's language, user "
                                   "instructions and letter/email format. They supply no facts, identity, agreements "
                                   "or policy."));
    // The cut counts whole graphemes, so no combined character is split. It takes from the end, so
    // the parts added first are the ones sure to stay.
    return text::graphemePrefix(parts.join(u' '), maximumPromptLength);
}

} // namespace scrivla
