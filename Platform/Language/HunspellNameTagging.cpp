// The walk of the name tagger over a text's words: the places where mail
// puts names (greetings, sign-offs, titles, legal forms, lists of names), the
// words the dictionaries name, and the same words again.

#include "Platform/Language/HunspellNameTagging.h"
#include "Platform/Language/IcuWordTokenizer.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace scrivla::platform::nameTagging {

using namespace Qt::StringLiterals;

Tagging::Tagging(const QString& text, const HunspellNameTagger::Loaded& loaded) : m_text(text), m_loaded(&loaded)
{
    IcuWordTokenizer().enumerateWords(text, [this](qsizetype start, qsizetype length) {
        m_words.push_back(makeWord(start, start + length));
        return true;
    });
}

std::vector<Span> Tagging::run()
{
    for (std::size_t at = 0; at < m_words.size(); ++at)
        namelessAt(at);
    for (std::size_t at = 0; at < m_words.size(); ++at)
        greetingAt(at);
    for (std::size_t at = 0; at < m_words.size(); ++at)
        signOffAt(at);
    for (std::size_t at = 0; at < m_words.size(); ++at)
        legalFormAt(at);
    for (std::size_t at = 0; at < m_words.size(); ++at)
        titleAt(at);
    for (std::size_t at = 0; at < m_words.size(); ++at)
        dictionaryNameAt(at);
    namesInListsOfNames();
    sameWordsAsNames();
    return merged();
}

Word Tagging::makeWord(qsizetype start, qsizetype end)
{
    Word word{.start = start, .end = end, .coreStart = start, .coreEnd = end};
    const QStringView whole = QStringView(m_text).mid(start, end - start);
    const qsizetype apostrophe = firstApostrophe(whole);
    if (apostrophe < whole.size()) {
        const QStringView before = whole.left(apostrophe);
        const QStringView after = whole.mid(apostrophe + 1);
        if (!after.isEmpty() && after.size() <= 3 && !isUpperCase(codePointAt(after, 0)))
            word.coreEnd = start + apostrophe;
        else if (!before.isEmpty() && before.size() <= 5 && before.toString().toLower() == before
                 && !after.isEmpty())
            word.coreStart = start + apostrophe + 1;
    }
    const QStringView core = coreOf(word);
    int letters = 0;
    bool lower = false;
    for (qsizetype at = 0; at < core.size(); ++at) {
        const char32_t c = codePointAt(core, at);
        ++word.codePoints;
        if (c > 0xFFFF)
            ++at;
        if (u_isdigit(UChar32(c)))
            word.hasDigit = true;
        if (u_isalpha(UChar32(c))) {
            ++letters;
            lower = lower || u_islower(UChar32(c));
        }
    }
    word.capitalised = !core.isEmpty() && isUpperCase(codePointAt(core, 0));
    word.allCapitals = word.capitalised && letters >= 2 && !lower;

    const qsizetype previousEnd = m_words.empty() ? 0 : m_words.back().end;
    const QStringView gap = QStringView(m_text).mid(previousEnd, start - previousEnd);
    word.lineStart = m_words.empty() || std::any_of(gap.begin(), gap.end(), isLineBreak);
    // Spanish opens a question or an exclamation with its own mark, a
    // sentence of its own within another ("Pero ¿llega mañana?", a space
    // after the mark or none).
    const QStringView opening = gap.trimmed();
    word.sentenceStart = word.lineStart || endsSentence(gap) || afterBulletMarker(gap) || opening.endsWith(u'¿')
        || opening.endsWith(u'¡');
    return word;
}

// The gap after a number or a letter that opens its line and a closing
// parenthesis: a numbered bullet's marker ("1) ", "b) ").
bool Tagging::afterBulletMarker(QStringView gap) const
{
    if (m_words.empty() || !m_words.back().lineStart)
        return false;
    const Word& marker = m_words.back();
    const QStringView text = textOf(marker);
    const bool numberOrLetter = marker.coreEnd - marker.coreStart == 1
        || (text.size() <= 3 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }));
    const QStringView mark = gap.trimmed();
    return numberOrLetter && !mark.isEmpty() && mark.front() == u')'
        && std::all_of(mark.begin() + 1, mark.end(), [](QChar c) { return c.isSpace() || u"¿¡\"“«"_s.contains(c); });
}

bool Tagging::endsSentence(QStringView gap)
{
    static const QString closing = QStringLiteral("\"'“”„«»‘’()[]*•–—-¡¿");
    for (qsizetype at = gap.size() - 1; at >= 0; --at) {
        const QChar c = gap[at];
        if (c.isSpace() || closing.contains(c))
            continue;
        return QStringLiteral(".!?…:;").contains(c);
    }
    return false;
}

QStringView Tagging::gapBefore(std::size_t at) const
{
    const qsizetype from = at == 0 ? 0 : m_words[at - 1].end;
    return QStringView(m_text).mid(from, m_words[at].start - from);
}

QStringView Tagging::gapAfter(std::size_t at) const
{
    const qsizetype to = at + 1 < m_words.size() ? m_words[at + 1].start : m_text.size();
    return QStringView(m_text).mid(m_words[at].end, to - m_words[at].end);
}

// Spaces, or one hyphen: the gap between the words of one name.
bool Tagging::joinsName(std::size_t at) const
{
    if (!sameLine(at))
        return false;
    const QStringView gap = gapBefore(at);
    if (gap.size() == 1 && isHyphen(gap[0]))
        return true;
    return !gap.isEmpty() && gap.size() <= 3 && std::all_of(gap.begin(), gap.end(), isHorizontalSpace);
}

bool Tagging::onlySpacesBefore(std::size_t at) const
{
    const QStringView gap = gapBefore(at);
    return sameLine(at) && std::all_of(gap.begin(), gap.end(), isHorizontalSpace);
}

// The number of words of the longest phrase that starts at `at`.
std::size_t Tagging::phraseAt(const Phrases& list, std::size_t at) const
{
    for (const QStringList& phrase : list) {
        std::size_t matched = 0;
        for (const QString& part : phrase) {
            const std::size_t index = at + matched;
            if (!exists(index) || (matched > 0 && !onlySpacesBefore(index))
                || textOf(m_words[index]).compare(part, Qt::CaseInsensitive) != 0)
                break;
            ++matched;
        }
        if (matched == std::size_t(phrase.size()))
            return matched;
    }
    return 0;
}

bool Tagging::isTitle(std::size_t at) const
{
    if (!in(titles(), at))
        return false;
    if (textOf(m_words[at]) == QStringView(u"M"))
        return gapAfter(at).startsWith(u'.');
    return true;
}

void Tagging::use(std::size_t from, std::size_t to)
{
    for (std::size_t at = from; at <= to; ++at) {
        if (m_words[at].capitalised && !m_words[at].used)
            m_usedCapitals.insert(at);
        m_words[at].used = true;
    }
}

void Tagging::addName(std::size_t from, std::size_t to, TaggedName::Kind kind, Found found)
{
    use(from, to);
    m_spans.push_back({m_words[from].coreStart, m_words[to].coreEnd, kind});
    if (kind != TaggedName::Kind::personalName)
        return;
    for (std::size_t at = from; at <= to; ++at)
        m_words[at].person = true;
    for (std::size_t at = from; at <= to; ++at) {
        if (!m_words[at].capitalised || loneLetter(at))
            continue;
        // Where the place put the capital, it says nothing of an
        // ordinary word ("Dear Reviewer").
        const Lookup word = lookup(at);
        const bool ordinary = word.lowerKnown || word.germanNoun || word.germanLowerOnly;
        if (found == Found::asName || (isName(at) && !ordinary) || givenNameLike(at))
            m_personalNames.insert(normalCore(at));
        else
            m_placedNames.insert(normalCore(at));
    }
}

// A word tagged as a person's name is one wherever else it stands in
// the mail, at a sentence's start too ("Hi Mark, … Mark will call"): a
// name left costs more than a word replaced ("Mark the date"). A word
// found only where names stand, after a greeting or under a sign-off,
// is one too ("Hi Carter, … send Carter the draft"), but not as a noun
// after an article ("Dear Reviewer, … The Reviewer notes").
void Tagging::sameWordsAsNames()
{
    for (std::size_t at = 0; at < m_words.size(); ++at) {
        if (m_words[at].used || !m_words[at].capitalised)
            continue;
        const QString core = normalCore(at);
        if (m_personalNames.contains(core) || (m_placedNames.contains(core) && !afterNounCompanion(at)))
            addName(at, at, TaggedName::Kind::personalName);
    }
}

// The word without its clitics in normal form C; a word longer than any
// known as written, which no lookup needs.
QString Tagging::normalCore(std::size_t at) const
{
    return longerThanAnyKnown(at) ? coreOf(m_words[at]).toString() : normalised(coreOf(m_words[at]));
}

// A word of more code points than normal form C can bring down to the
// longest known word's is none of them, however it is written. Bringing one
// to normal form would cost the most of all: a run of combining marks takes
// time in the square of its length.
bool Tagging::longerThanAnyKnown(std::size_t at) const
{
    return std::size_t(m_words[at].codePoints) > longestCanonicalDecomposition * m_loaded->longestKnownWord;
}

QString Tagging::normalised(QStringView text) const
{
    m_steps.normalisedUnits += std::size_t(text.size());
    return text.toString().normalized(QString::NormalizationForm_C);
}

// A run of capitalised words, with name particles between them, from
// `at` on the same line: its last word, or none.
std::optional<std::size_t> Tagging::positionRun(std::size_t at, std::size_t longest) const
{
    if (!exists(at) || !m_words[at].capitalised || m_words[at].hasDigit || inFolded(groupWords(), at))
        return std::nullopt;
    std::size_t last = at;
    for (std::size_t next = at + 1; next - at < longest && joinsName(next); ++next) {
        if (m_words[next].capitalised && !m_words[next].hasDigit && !inFolded(groupWords(), next)) {
            last = next;
        } else if (in(nameParticles(), next) && joinsName(next + 1) && m_words[next + 1].capitalised) {
            continue;
        } else {
            break;
        }
    }
    return last;
}

// "Joyeux Noël", "Semana Santa": written with a capital, no one's name.
void Tagging::namelessAt(std::size_t at)
{
    if (const std::size_t length = phraseAt(namelessCapitals(), at); length > 0 && !m_words[at].used)
        use(at, at + length - 1);
}

// The greeting's names, up to the comma or the line's end: "Hi Jana
// Novak,", "Dobrý den, pane Nováku,", "Hallo Anna und Tom".
void Tagging::greetingAt(std::size_t at)
{
    if (!m_words[at].lineStart)
        return;
    // "Liebe Grüße" closes a mail.
    const std::size_t length = phraseAt(greetings(), at);
    if (length == 0 || phraseAt(signOffs(), at) > length)
        return;
    use(at, at + length - 1);
    std::size_t next = at + length;
    opensSentenceAfterGreeting(at + length - 1);
    if (!sameLine(next))
        return;
    // Czech puts a comma between the greeting and the address, which a
    // comma or the line's end closes ("Dobrý den, pane Nováku,"); what
    // follows the greeting's comma otherwise opens a sentence ("Hola,
    // ¿Llega el paquete?").
    const QStringView gap = gapBefore(next);
    if (!std::all_of(gap.begin(), gap.end(), [](QChar c) { return isHorizontalSpace(c) || c == u','; }))
        return;
    const bool comma = gap.contains(u',');
    while (true) {
        const std::size_t first = skipTitles(next);
        const std::optional<std::size_t> last = positionRun(first);
        if (comma && first == next && last && !closesAddress(*last + 1))
            return;
        // "Dear Hiring Manager", "Dear Sales Team": the words before a
        // group's are the group's too.
        if (!last || (joinsName(*last + 1) && inFolded(groupWords(), *last + 1)))
            return;
        addName(first, *last, TaggedName::Kind::personalName, first > next ? Found::asName : Found::byPlace);
        next = *last + 1;
        if (!sameLine(next))
            return;
        if (in(nameConnectors(), next) && onlySpacesBefore(next) && sameLine(next + 1)) {
            use(next, next);
            ++next;
        } else if (gapBefore(next).trimmed() == QStringView(u"&")) {
            // "Anna & Tom"
        } else {
            return;
        }
    }
}

// A greeting ends at the first comma of its line, after its address or a
// group's ("Ciao a tutti,", "Gentile cliente,"); what follows on the line
// opens a sentence ("Hola, ¿Llega el paquete?", "Caro Marco, Arriva …?").
void Tagging::opensSentenceAfterGreeting(std::size_t last)
{
    for (std::size_t word = last; word < last + 6 && sameLine(word + 1); ++word) {
        const QStringView gap = gapAfter(word).trimmed();
        if (gap.startsWith(u',')) {
            m_words[word + 1].sentenceStart = true;
            return;
        }
        if (m_words[word + 1].sentenceStart)
            return;
    }
}

// The address of a greeting ends before `at`: at the line's end or a mark
// of the sentence.
bool Tagging::closesAddress(std::size_t at) const
{
    if (!sameLine(at))
        return true;
    const QStringView gap = gapBefore(at).trimmed();
    return !gap.isEmpty() && QStringLiteral(",.;:!?").contains(gap.front());
}

std::size_t Tagging::skipTitles(std::size_t at)
{
    while (sameLine(at) && isTitle(at)) {
        use(at, at);
        ++at;
    }
    return at;
}

// A sign-off line ("Best,", "S pozdravem", "Díky, Jana") and the name
// on it or on the next line.
void Tagging::signOffAt(std::size_t at)
{
    if (!m_words[at].lineStart)
        return;
    const std::size_t length = phraseAt(signOffs(), at);
    if (length == 0)
        return;
    std::size_t lineEnd = at;
    while (sameLine(lineEnd + 1))
        ++lineEnd;
    const std::size_t rest = at + length;
    // The name on the sign-off's own line.
    if (rest <= lineEnd) {
        const QStringView gap = gapBefore(rest);
        const bool separated = std::all_of(gap.begin(), gap.end(), [](QChar c) {
            return isHorizontalSpace(c) || c == u',' || c == u'!' || c == u'.';
        });
        if (separated && nameLine(rest, lineEnd)) {
            use(at, at + length - 1);
            return;
        }
    }
    // A short line; the name follows on its own line.
    if (lineEnd - at >= 6 || gapAfter(lineEnd).trimmed().endsWith(u'?'))
        return;
    const std::size_t next = lineEnd + 1;
    if (!exists(next) || gapBefore(next).count(u'\n') > 3)
        return;
    std::size_t nextEnd = next;
    while (sameLine(nextEnd + 1))
        ++nextEnd;
    if (nameLine(next, nextEnd))
        use(at, at + length - 1);
}

// A line that holds nothing but names ("Jana Novak", "Anna & Tom"):
// tags them.
bool Tagging::nameLine(std::size_t from, std::size_t to)
{
    if (to - from >= 6)
        return false;
    const QStringView tail = gapAfter(to);
    const qsizetype lineEnd = std::find_if(tail.begin(), tail.end(), isLineBreak) - tail.begin();
    if (!std::all_of(tail.begin(), tail.begin() + lineEnd,
                     [](QChar c) { return isHorizontalSpace(c) || c == u'.' || c == u'!' || c == u','; }))
        return false;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t at = from;
    while (at <= to) {
        // "Ing. Giorgio Monti"
        while (at < to && isTitle(at))
            ++at;
        if (m_words[at].used)
            return false;
        const std::optional<std::size_t> last = positionRun(at);
        if (!last || *last > to)
            return false;
        runs.emplace_back(at, *last);
        at = *last + 1;
        if (at > to)
            break;
        if (in(nameConnectors(), at) && at < to) {
            ++at;
            continue;
        }
        const QString gap = gapBefore(at).trimmed().toString();
        if (gap != u"&" && gap != u",")
            return false;
    }
    for (const auto& [first, last] : runs)
        addName(first, last, TaggedName::Kind::personalName, Found::byPlace);
    use(from, to);
    return true;
}

// "R&D GmbH", "Novák a syn s.r.o", "Acme Widgets Inc": the legal form
// with the capitalised words before it on its line.
void Tagging::legalFormAt(std::size_t at)
{
    if (!in(legalForms(), at))
        return;
    use(at, at);
    std::size_t first = at;
    while (first > 0 && sameLine(first)) {
        std::size_t before = first - 1;
        // "Sabores del Sur S.L."
        if (in(nameParticles(), before) && before > 0 && first < at)
            --before;
        const auto joined = [this](std::size_t right) {
            const QStringView gap = gapBefore(right);
            return sameLine(right) && std::all_of(gap.begin(), gap.end(), [](QChar c) {
                return isHorizontalSpace(c) || c == u'&' || c == u'+' || c == u'.' || isHyphen(c)
                    || isApostrophe(c);
            });
        };
        const Word& word = m_words[before];
        if (!joined(first) || !joined(before + 1) || word.used || !(word.capitalised || word.hasDigit))
            break;
        first = before;
    }
    if (first == at)
        return;
    // A sentence's first word is no part of the name ("The Acme Ltd").
    while (first + 1 < at && m_words[first].sentenceStart && lookup(first).lowerKnown)
        ++first;
    // A full stop after the form stays out, as all punctuation around
    // a name does.
    use(first, at);
    m_spans.push_back({m_words[first].coreStart, m_words[at].end, TaggedName::Kind::organizationName});
}

// "Mr Novak", "Frau Dr. Weber", "paní Nováková", "M. Dupont".
void Tagging::titleAt(std::size_t at)
{
    if (m_words[at].used || !isTitle(at))
        return;
    use(at, at);
    const std::size_t first = skipTitles(at + 1);
    if (!sameLine(first) || m_words[first].used || !m_words[first].capitalised || m_words[first].hasDigit)
        return;
    std::size_t last = first;
    while (last - first < 3 && extendsRight(last))
        ++last;
    addName(first, last, TaggedName::Kind::personalName);
}

// A capitalised word the dictionaries do not know as an ordinary word,
// with the given names and surnames beside it.
void Tagging::dictionaryNameAt(std::size_t at)
{
    // An ordinary word starts a name as a given name before another
    // ("Mark Weber", "Rose Turner"); a month only before a name found
    // on its own ("Juni Nguyen", not "im Mai Urlaub").
    if (m_words[at].used || !candidate(at)
        || !(isName(at) || (!calendarAt(at) && givenNameLike(at) && extendsRight(at))))
        return;
    std::size_t first = at;
    std::size_t last = at;
    while (last - at < 3 && extendsRight(last))
        ++last;
    while (at - first < 2 && first > 0 && joinsName(first) && candidate(first - 1) && !m_words[first - 1].used
           && givenNameLike(first - 1))
        --first;
    bool place = true;
    for (std::size_t part = first; part <= last; ++part)
        place = place && lookup(part).place;
    addName(first, last, place ? TaggedName::Kind::placeName : TaggedName::Kind::personalName);
}

bool Tagging::candidate(std::size_t at) const
{
    const Word& word = m_words[at];
    return word.capitalised && !word.allCapitals && !word.hasDigit && !loneLetter(at);
}

// In text order, overlapping spans as one, and the parts of one name
// next to each other as one.
std::vector<Span> Tagging::merged() const
{
    std::vector<Span> spans = m_spans;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> result;
    for (const Span& span : spans) {
        if (!result.empty()) {
            Span& previous = result.back();
            const QStringView gap
                = QStringView(m_text).mid(previous.end, std::max<qsizetype>(0, span.start - previous.end));
            const bool adjacent = span.start <= previous.end
                || (span.kind == previous.kind && gap.size() <= 2 && std::all_of(gap.begin(), gap.end(), [](QChar c) {
                        return isHorizontalSpace(c) || isHyphen(c);
                    }));
            if (adjacent) {
                previous.end = std::max(previous.end, span.end);
                if (span.kind == TaggedName::Kind::organizationName)
                    previous.kind = span.kind;
                continue;
            }
        }
        result.push_back(span);
    }
    return result;
}

} // namespace scrivla::platform::nameTagging
