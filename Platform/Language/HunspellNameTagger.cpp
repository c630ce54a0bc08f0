#include "HunspellNameTagger.h"

#include "Platform/Language/HunspellDictionary.h"
#include "Platform/Language/HunspellNameEntries.h"
#include "Platform/Language/HunspellNameTaggerLexicon.h"
#include "Platform/Language/IcuWordTokenizer.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <malloc.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace scrivla::platform {

using namespace nameLexicon;
using namespace Qt::StringLiterals;

// The dictionary of a tagger's language, and the entries of all.
struct HunspellNameTagger::Loaded {
    Language language = english;
    std::shared_ptr<const HunspellDictionary> dictionary;
    std::shared_ptr<const NameEntries> names;
};

namespace {

std::optional<std::size_t> languageIndex(const QString& code)
{
    for (std::size_t language = 0; language < languageCount; ++language)
        if (code == QLatin1StringView(languageCodes[language]))
            return language;
    return std::nullopt;
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Month names, and the month and weekday names and the names of the six
// languages, lower-cased: capitalised in some of the languages, yet no
// one's name, except months given as first names ("April", "June").
struct CalendarWords {
    QSet<QString> months;
    QSet<QString> all;
};

const CalendarWords& calendarWords()
{
    static const CalendarWords words = [] {
        CalendarWords result;
        const auto add = [](QSet<QString>& set, const icu::UnicodeString* names, int32_t count) {
            for (int32_t at = 0; names && at < count; ++at)
                if (!names[at].isEmpty())
                    set.insert(fromIcu(names[at]).toLower());
        };
        for (const char* code : languageCodes) {
            const icu::Locale locale(code);
            UErrorCode status = U_ZERO_ERROR;
            const icu::DateFormatSymbols symbols(locale, status);
            if (U_SUCCESS(status)) {
                for (const auto context : {icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::STANDALONE}) {
                    int32_t count = 0;
                    const icu::UnicodeString* names = symbols.getMonths(count, context, icu::DateFormatSymbols::WIDE);
                    add(result.months, names, count);
                    names = symbols.getWeekdays(count, context, icu::DateFormatSymbols::WIDE);
                    add(result.all, names, count);
                }
            }
            for (const char* other : languageCodes) {
                icu::UnicodeString name;
                icu::Locale(other).getDisplayLanguage(locale, name);
                add(result.all, &name, 1);
            }
        }
        result.all.unite(result.months);
        return result;
    }();
    return words;
}

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == u'\u2019';
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029' || c == u'\u0085' || c == u'\v'
        || c == u'\f';
}

bool isHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009';
}

bool isHyphen(QChar c)
{
    return c == u'-' || c == u'\u2010' || c == u'\u2011';
}

} // namespace

namespace {

struct Word {
    qsizetype start = 0;
    qsizetype end = 0;
    // Without an elided article before an apostrophe ("l'Italia") or a
    // clitic after it ("Jana's", "I'm").
    qsizetype coreStart = 0;
    qsizetype coreEnd = 0;
    bool capitalised = false;
    bool allCapitals = false;
    bool hasDigit = false;
    bool lineStart = false;
    bool sentenceStart = false;
    // Part of a greeting, a sign-off, a title, a legal form or a name.
    bool used = false;
    // Part of a person's name.
    bool person = false;
};

struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
    TaggedName::Kind kind = TaggedName::Kind::personalName;
};

// What the dictionaries say of one capitalised word.
struct Lookup {
    bool calendar = false;
    bool month = false;
    // The mail's language has it as an ordinary, lower-case word.
    bool lowerKnown = false;
    // In German mail: German has it only as a form of a lower-case word,
    // which a capital in running text does not make a noun ("Malte" of
    // "malen", "Klein").
    bool germanLowerOnly = false;
    // In German mail: German has it as a noun, or a form of one.
    bool germanNoun = false;
    // In German mail: a noun of a person, of which German makes a woman's
    // with "-in" ("Jäger", "Jägerin").
    bool personNoun = false;
    // In German mail: German has it as a name or a form of one ("Andreas"
    // of "Andrea"): a capitalised entry its noun test finds no noun.
    bool germanName = false;
    // The mail's dictionary, other than German, has this very word as a
    // capitalised entry: a proper noun.
    bool ownProperNoun = false;
    // In French mail: French has its lower-case form only as a singular (or
    // invariable) noun or adjective.
    bool singularNounOnly = false;
    // In French mail: French has it only in the singular.
    bool singularOnly = false;
    // In French mail, of its lower-case form: a noun or an adjective that
    // is nothing else but a verb's form; a verb's third person.
    bool nounOrVerbOnly = false;
    bool thirdPersonVerb = false;
    // In French mail, of its lower-case form: a masculine noun, and no
    // adjective, of which French makes a woman's form: a person's or an
    // animal's ("mercier", "mercière"; "berger", "bergère").
    bool frenchBeing = false;
    // Of its lower-case form: an adjective. French names it; in Spanish and
    // Italian mail, one of which the dictionary makes an adverb
    // ("pobremente") or in Italian a superlative ("poverissima").
    bool adjective = false;
    // In Spanish and Italian mail, of its lower-case form: a verb's
    // conjugated form ("controllerà"), nothing but a verb's form or its
    // infinitive, and a form the dictionary makes of another entry
    // ("rossi" of "rosso").
    bool verbForm = false;
    bool verbOnly = false;
    bool formOfAnother = false;
    // In Italian mail, of its lower-case form: masculine though it ends in
    // "-a" or "-e", or a feminine plural. A noun in "-a" that makes its
    // plural in "-i" and none in "-e" is masculine ("papa", "papi"); one in
    // "-e" of which the dictionary makes a woman's in "-essa" is a man's
    // ("conte", "contessa"); one in "-e" that is another entry's form in
    // "-a" is its plural ("barbiere" of "barbiera").
    bool notFeminineSingular = false;
    // A dictionary has this very word as a proper noun: a capitalised entry
    // of a language other than German, or a German name.
    bool properElsewhere = false;
    // Some language has a capitalised entry for it (in German mail, of
    // German's own only its names).
    bool capitalisedEntry = false;
    // The French dictionary marks this very word as a name: a place, a
    // given name or a surname; `person` for either of the last two.
    bool place = false;
    bool givenName = false;
    bool person = false;
    bool markedName = false;
};

class Tagging {
public:
    Tagging(const QString& text, const HunspellNameTagger::Loaded& loaded) : m_text(text), m_loaded(&loaded)
    {
        IcuWordTokenizer().enumerateWords(text, [this](qsizetype start, qsizetype length) {
            m_words.push_back(makeWord(start, start + length));
            return true;
        });
    }

    std::vector<Span> run()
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

private:
    Word makeWord(qsizetype start, qsizetype end)
    {
        Word word{.start = start, .end = end, .coreStart = start, .coreEnd = end};
        const QStringView whole = QStringView(m_text).mid(start, end - start);
        const qsizetype apostrophe = std::find_if(whole.begin(), whole.end(), isApostrophe) - whole.begin();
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
        word.sentenceStart = word.lineStart || endsSentence(gap);
        return word;
    }

    static bool endsSentence(QStringView gap)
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

    QStringView textOf(const Word& word) const { return QStringView(m_text).mid(word.start, word.end - word.start); }
    QStringView coreOf(const Word& word) const
    {
        return QStringView(m_text).mid(word.coreStart, word.coreEnd - word.coreStart);
    }
    QStringView gapBefore(std::size_t at) const
    {
        const qsizetype from = at == 0 ? 0 : m_words[at - 1].end;
        return QStringView(m_text).mid(from, m_words[at].start - from);
    }
    QStringView gapAfter(std::size_t at) const
    {
        const qsizetype to = at + 1 < m_words.size() ? m_words[at + 1].start : m_text.size();
        return QStringView(m_text).mid(m_words[at].end, to - m_words[at].end);
    }
    bool exists(std::size_t at) const { return at < m_words.size(); }
    bool sameLine(std::size_t at) const { return exists(at) && !m_words[at].lineStart; }

    // Spaces, or one hyphen: the gap between the words of one name.
    bool joinsName(std::size_t at) const
    {
        if (!sameLine(at))
            return false;
        const QStringView gap = gapBefore(at);
        if (gap.size() == 1 && isHyphen(gap[0]))
            return true;
        return !gap.isEmpty() && gap.size() <= 3 && std::all_of(gap.begin(), gap.end(), isHorizontalSpace);
    }
    bool onlySpacesBefore(std::size_t at) const
    {
        const QStringView gap = gapBefore(at);
        return sameLine(at) && std::all_of(gap.begin(), gap.end(), isHorizontalSpace);
    }

    bool in(const QSet<QString>& set, std::size_t at) const { return set.contains(textOf(m_words[at]).toString()); }
    bool inFolded(const QSet<QString>& set, std::size_t at) const
    {
        return set.contains(textOf(m_words[at]).toString().toLower());
    }

    // The number of words of the longest phrase that starts at `at`.
    std::size_t phraseAt(const Phrases& list, std::size_t at) const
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

    bool isTitle(std::size_t at) const
    {
        if (!in(titles(), at))
            return false;
        if (textOf(m_words[at]) == QStringView(u"M"))
            return gapAfter(at).startsWith(u'.');
        return true;
    }

    void use(std::size_t from, std::size_t to)
    {
        for (std::size_t at = from; at <= to; ++at)
            m_words[at].used = true;
    }

    // How a name was found: by what the dictionaries or a title say of it,
    // or by where it stands (after a greeting, on a sign-off's line).
    enum class Found { asName, byPlace };

    void addName(std::size_t from, std::size_t to, TaggedName::Kind kind, Found found = Found::asName)
    {
        use(from, to);
        m_spans.push_back({m_words[from].coreStart, m_words[to].coreEnd, kind});
        if (kind != TaggedName::Kind::personalName)
            return;
        for (std::size_t at = from; at <= to; ++at)
            m_words[at].person = true;
        for (std::size_t at = from; at <= to; ++at) {
            if (!m_words[at].capitalised || m_words[at].coreEnd - m_words[at].coreStart < 2)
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

    // A capitalised word in a list of names, beside a person's name found
    // ("Mercier, Jana and Tom joined", "Attendees: Jana, Mercier and Tom"),
    // is a name where nothing makes it a word: the place says nothing of
    // it, and the list says what it holds. A German noun needs a name list
    // that has it ("Koch und Kellner" stay words beside no name).
    void namesInListsOfNames()
    {
        const Language language = m_loaded->language;
        for (bool added = true; added;) {
            added = false;
            for (std::size_t at = 0; at < m_words.size(); ++at) {
                if (m_words[at].used || !candidate(at))
                    continue;
                const Lookup found = lookup(at);
                if (found.calendar || inFolded(groupWords(), at) || closedWord(at) || inNounPhrase(at)
                    || labelled(at) || (language == german && found.germanNoun && !inAnyNameList(at, found)))
                    continue;
                if (listedWith(at, false) || listedWith(at, true)) {
                    addName(at, at, TaggedName::Kind::personalName);
                    added = true;
                }
            }
        }
    }

    // The word before (or after) `at` in a list, separated by a comma or the
    // conjunction that ends a list ("and", "und", "et"), is part of a
    // person's name.
    bool listedWith(std::size_t at, bool after) const
    {
        const std::size_t right = after ? at + 1 : at;
        if (!sameLine(right) || right == 0)
            return false;
        const std::size_t left = right - 1;
        const std::size_t neighbour = after ? right : left;
        const QStringView gap = gapBefore(right).trimmed();
        if (gap == QStringView(u",") || gap == QStringView(u"&"))
            return m_words[neighbour].person;
        if (!gap.isEmpty() || !in(listConjunctions(m_loaded->language), neighbour))
            return false;
        // Across the connector.
        const std::size_t beyond = after ? neighbour + 1 : neighbour - 1;
        if ((after && !onlySpacesBefore(beyond)) || (!after && (neighbour == 0 || !onlySpacesBefore(neighbour))))
            return false;
        return exists(beyond) && m_words[beyond].person;
    }

    // A word tagged as a person's name is one wherever else it stands in
    // the mail, at a sentence's start too ("Hi Mark, … Mark will call"): a
    // name left costs more than a word replaced ("Mark the date"). A word
    // found only where names stand, after a greeting or under a sign-off,
    // is one too ("Hi Carter, … send Carter the draft"), but not as a noun
    // after an article ("Dear Reviewer, … The Reviewer notes").
    void sameWordsAsNames()
    {
        for (std::size_t at = 0; at < m_words.size(); ++at) {
            if (m_words[at].used || !m_words[at].capitalised)
                continue;
            const QString core = normalCore(at);
            if (m_personalNames.contains(core) || (m_placedNames.contains(core) && !afterNounCompanion(at)))
                addName(at, at, TaggedName::Kind::personalName);
        }
    }

    QString normalCore(std::size_t at) const
    {
        return coreOf(m_words[at]).toString().normalized(QString::NormalizationForm_C);
    }

    // A run of capitalised words, with name particles between them, from
    // `at` on the same line: its last word, or none.
    std::optional<std::size_t> positionRun(std::size_t at, std::size_t longest = 5) const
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
    void namelessAt(std::size_t at)
    {
        if (const std::size_t length = phraseAt(namelessCapitals(), at); length > 0 && !m_words[at].used)
            use(at, at + length - 1);
    }

    // The greeting's names, up to the comma or the line's end: "Hi Jana
    // Novak,", "Dobrý den, pane Nováku,", "Hallo Anna und Tom".
    void greetingAt(std::size_t at)
    {
        if (!m_words[at].lineStart)
            return;
        // "Liebe Grüße" closes a mail.
        const std::size_t length = phraseAt(greetings(), at);
        if (length == 0 || phraseAt(signOffs(), at) > length)
            return;
        use(at, at + length - 1);
        std::size_t next = at + length;
        if (!sameLine(next))
            return;
        // Czech puts a comma between the greeting and the address.
        const QStringView gap = gapBefore(next);
        if (!std::all_of(gap.begin(), gap.end(), [](QChar c) { return isHorizontalSpace(c) || c == u','; }))
            return;
        while (true) {
            const std::size_t first = skipTitles(next);
            const std::optional<std::size_t> last = positionRun(first);
            // "Dear Hiring Manager", "Dear Sales Team": the words before a
            // group's are the group's too.
            if (!last || (joinsName(*last + 1) && inFolded(groupWords(), *last + 1)))
                return;
            addName(first, *last, TaggedName::Kind::personalName, first > next ? Found::asName : Found::byPlace);
            next = *last + 1;
            if (!sameLine(next))
                return;
            if (in(nameConnectors(), next) && onlySpacesBefore(next) && sameLine(next + 1)) {
                m_words[next].used = true;
                ++next;
            } else if (gapBefore(next).trimmed() == QStringView(u"&")) {
                // "Anna & Tom"
            } else {
                return;
            }
        }
    }

    std::size_t skipTitles(std::size_t at)
    {
        while (sameLine(at) && isTitle(at)) {
            m_words[at].used = true;
            ++at;
        }
        return at;
    }

    // A sign-off line ("Best,", "S pozdravem", "Díky, Jana") and the name
    // on it or on the next line.
    void signOffAt(std::size_t at)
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
    bool nameLine(std::size_t from, std::size_t to)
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
    void legalFormAt(std::size_t at)
    {
        if (!in(legalForms(), at))
            return;
        m_words[at].used = true;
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
    void titleAt(std::size_t at)
    {
        if (m_words[at].used || !isTitle(at))
            return;
        m_words[at].used = true;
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
    void dictionaryNameAt(std::size_t at)
    {
        // An ordinary word starts a name as a given name before another
        // ("Mark Weber", "Rose Turner"); a month only before a name found
        // on its own ("Juni Nguyen", not "im Mai Urlaub").
        if (m_words[at].used || !candidate(at)
            || !(isName(at) || (!lookup(at).calendar && givenNameLike(at) && extendsRight(at))))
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

    bool candidate(std::size_t at) const
    {
        const Word& word = m_words[at];
        return word.capitalised && !word.allCapitals && !word.hasDigit && word.coreEnd - word.coreStart >= 2;
    }

    // A name on its own, decided by what the word is (its dictionaries'
    // entries, the name lists that have it), what stands before it in its
    // noun phrase, and what the mail says elsewhere of the same word. Where
    // the evidence is even, a word a name list has is a name.
    bool isName(std::size_t at)
    {
        const Lookup found = lookup(at);
        if (found.calendar || inFolded(groupWords(), at) || inFolded(politePronouns(m_loaded->language), at))
            return false;
        // A sentence's, a line's or a bullet's start, or after a label's
        // colon: the capital says nothing.
        const bool start = m_words[at].sentenceStart;
        if (m_loaded->language == german && inPlay())
            return germanName(at, found, start);
        // The other languages write their words in lower case: in running
        // text, the capital on one is a name's ("I spoke with White", "con
        // Rossi"), unless it is a label ("click Save"), a Title Case run
        // ("the Loan Agreement", "Head of Research") or a noun phrase that no
        // name list explains ("the new Plan", "the Board"; not "the White
        // family", "la Rossi").
        if (m_loaded->language != german && ordinaryHere(found)) {
            if (labelled(at) && !inPersonList(at, found))
                return false;
            if (inTitleCase(at))
                return false;
            if (inNounPhrase(at))
                return (inPersonList(at, found) || familyByName(at, found) || disagreesWithArticle(at, found)
                        || beforeFamilyNoun(at) || afterChez(at) || womansSurname(at, found)
                        || frenchBeingAfterAdjective(at, found))
                    && !seenAsWord(at);
            if (start)
                return (inAnyNameList(at, found) || bareSingularNoun(at, found) || bareBeforeVerb(at, found)
                        || afterPersonLabel(at))
                    && !seenAsWord(at);
            return true;
        }
        if (found.germanName)
            return true;
        // Marked as a name by French. At a sentence's start, a word as well
        // only as a given name that the mail's languages, English and
        // French do not have in lower case ("Paolo" in Spanish; not
        // "Pierre", nor "Io" in Italian).
        if (found.markedName
            && (!start || !found.lowerKnown || (found.givenName && !ordinaryHere(found))))
            return true;
        if (!found.lowerKnown)
            return true;
        return start ? afterPersonLabel(at) : found.properElsewhere;
    }

    // German writes its nouns with a capital ("keine Rolle", "im Internet").
    // A noun is a name where French marks it as one (at a sentence's start,
    // as a person's, or a noun of a person there: "Pfarrer prüft") and no
    // article or adjective makes it a noun ("mit Koch telefoniert", "Koch
    // prüft", "von Shell"; not "der Koch", "den neuen Koch"), unless the
    // mail has the word as a noun elsewhere; a place after a preposition of
    // places ("in Leipzig").
    // A word German has only in lower case has a capital inside a sentence
    // only as a name ("mit Malte") or a label ("auf Speichern klicken"), or
    // as a noun made of it ("alles Gute"). German's own names are names but
    // as the noun a determiner makes of them ("das Abo", "vor der Uni").
    bool germanName(std::size_t at, const Lookup& found, bool start)
    {
        if (found.germanName)
            return !(inNounPhrase(at) && !found.person) && !(start && seenAsWord(at));
        if (found.germanNoun) {
            if (inNounPhrase(at) || labelled(at))
                return false;
            if ((found.place && afterPlacePreposition(at)) || bareAfterPreposition(at, found))
                return true;
            if (start)
                return (((found.person || found.personNoun) && !pluralSubject(at)
                         && !frontedBeforeItsVerb(at))
                        || afterPersonLabel(at))
                    && !seenAsWord(at);
            return found.markedName && !seenAsWord(at);
        }
        if (found.germanLowerOnly) {
            if (inNounPhrase(at) || (labelled(at) && !inPersonList(at, found)))
                return false;
            return start ? ((inAnyNameList(at, found) && !frontedBeforeItsVerb(at)) || afterPersonLabel(at))
                    && !seenAsWord(at)
                         : true;
        }
        if (found.markedName || !found.lowerKnown)
            return true;
        return start ? afterPersonLabel(at) : found.properElsewhere;
    }

    // A German noun of a person takes an article after a preposition ("mit
    // dem Jäger"): bare there, it is a name ("mit Jäger telefoniert"; not
    // "als Jäger", a role). Other nouns go bare there when they are mass or
    // abstract ("mit Freude"): where a name list has the word, the evidence
    // is even and it goes ("mit Winter telefoniert"). "Ohne" takes any noun
    // bare ("ohne Auto", "ohne Spediteur"), so there it tells nothing.
    bool bareAfterPreposition(std::size_t at, const Lookup& found)
    {
        return (found.personNoun || inAnyNameList(at, found)) && at > 0 && onlySpacesBefore(at)
            && inFolded(germanPrepositions(), at - 1)
            && textOf(m_words[at - 1]).compare(u"ohne"_s, Qt::CaseInsensitive) != 0 && !seenAsWord(at);
    }

    // After a label's colon where the label names persons, alone at its
    // line's start ("Owner: White", "Responsable : Mercier", "Zuständig:
    // Vogel"): the label says what its value holds, as a list of names does.
    bool afterPersonLabel(std::size_t at) const
    {
        return at > 0 && sameLine(at) && gapBefore(at).trimmed() == QStringView(u":")
            && phraseEndsBefore(personLabels(m_loaded->language), at,
                                [this](std::size_t first) { return m_words[first].lineStart; });
    }

    // Spanish, Italian and French: a noun takes a determiner, so an
    // ordinary word bare before a verb of the third person is a name
    // ("Rossi controllerà", "Moreno revisará", "Rocher vérifiera"). Not an
    // adverb ("Finalmente arriva"), an infinitive ("Viajar cuesta"), nor a
    // verb's first person before the verb it governs ("Spero vada");
    // another form of a verb does not stand before a finite verb, and
    // Italian's dictionary makes many nouns as a verb's forms ("Monti" of
    // "montare"). French's dictionary names the parts of speech: a noun or
    // an adjective that is nothing but these and a verb's form.
    bool bareBeforeVerb(std::size_t at, const Lookup& found)
    {
        const Language language = m_loaded->language;
        if ((language != spanish && language != italian && language != french) || closedWord(at))
            return false;
        const std::size_t next = at + 1;
        if (!sameLine(next) || !onlySpacesBefore(next) || m_words[next].capitalised || m_words[next].hasDigit)
            return false;
        if (language == french)
            return found.nounOrVerbOnly && lookup(next).thirdPersonVerb;
        const QString lower = normalCore(at).toLower();
        if ((found.verbOnly && (!found.verbForm || lower.endsWith(u'o'))) || lower.endsWith(u"mente"_s))
            return false;
        static const QString thirdPersonEndings = QStringLiteral("aeàèòìéáóí");
        const QStringView verb = coreOf(m_words[next]);
        return !verb.isEmpty() && thirdPersonEndings.contains(verb.back()) && lookup(next).verbForm;
    }

    // The article or determiner that starts the word's noun phrase, where
    // only adjectives stand between ("la povera Rossi", "le jeune Mercier";
    // "la carpeta Documentos" has a noun).
    std::optional<std::size_t> articleBeforeAdjectives(std::size_t at)
    {
        std::size_t word = at;
        for (int between = 0; between <= 2 && word > 0 && onlySpacesBefore(word); ++between) {
            const std::size_t previous = word - 1;
            if (companionAt(previous))
                return previous;
            if (m_words[previous].capitalised || m_words[previous].hasDigit || !lookup(previous).adjective)
                return std::nullopt;
            word = previous;
        }
        return std::nullopt;
    }

    // In Spanish and Italian, a feminine singular article or determiner
    // before the word and its adjectives.
    std::optional<std::size_t> feminineArticleBefore(std::size_t at)
    {
        const Language language = m_loaded->language;
        if (language != spanish && language != italian)
            return std::nullopt;
        const std::optional<std::size_t> article = articleBeforeAdjectives(at);
        return article && inFolded(feminineSingulars(language), *article) ? article : std::nullopt;
    }

    // The word's gender or number is not its article's: a woman's surname
    // after Spanish's or Italian's "la" ("la Rizzo", "la povera Rossi", "la
    // Flores", "la Soler", which as a word is an infinitive and takes "el");
    // or, in Italian, the article is not elided before its vowel,
    // as it is before an ordinary word ("la Aurora", not "l'aurora").
    bool disagreesWithArticle(std::size_t at, const Lookup& found)
    {
        const std::optional<std::size_t> article = feminineArticleBefore(at);
        if (!article)
            return false;
        const QString lower = normalCore(at).toLower();
        static const QString vowels = QStringLiteral("aeiouàèéìòù");
        const bool italianMail = m_loaded->language == italian;
        if (italianMail && *article + 1 == at && vowels.contains(lower.front())
            && textOf(m_words[*article]).endsWith(u'a'))
            return true;
        const QChar plural = italianMail ? u'i' : u's';
        return lower.endsWith(u'o') || (found.formOfAnother && lower.endsWith(plural))
            || (found.verbOnly && !found.verbForm) || found.notFeminineSingular;
    }

    // Spanish and Italian put "la" before a woman's surname ("la Costa", "la
    // povera Serra"): there a word a name list has is hers, as the evidence
    // is even ("la Oficina", on no list, stays); so is an adjective with a
    // capital at the head of the phrase, which as an adjective made a noun
    // would be written in lower case ("la giovane", "la Leal").
    bool womansSurname(std::size_t at, const Lookup& found)
    {
        return feminineArticleBefore(at) && (inAnyNameList(at, found) || found.adjective);
    }

    // German puts one part of its sentence before the verb, and the subject
    // right after the verb when that part is not it ("Leider kann ich",
    // "Gleich komme ich"): a word there is no one's name, nor one that a
    // past participle follows ("Ehrlich gesagt", "Gut gemacht"). Alone
    // before a comma that opens the rest of the sentence, not a list, it is
    // an interjection ("Gut, dann machen wir es so", "Schade, dass").
    bool frontedBeforeItsVerb(std::size_t at)
    {
        const std::size_t next = at + 1;
        if (!sameLine(next) || m_words[next].capitalised || m_words[next].hasDigit)
            return false;
        const QStringView gap = gapBefore(next).trimmed();
        if (gap == QStringView(u","))
            return true;
        if (!gap.isEmpty())
            return false;
        const std::size_t subject = next + 1;
        return germanParticiple(next)
            || (sameLine(subject) && onlySpacesBefore(subject) && inFolded(germanSubjectPronouns(), subject));
    }

    // A German past participle that is an entry of its own and of a verb
    // the dictionary has ("gesagt" of "sagen", "gemeldet" of "melden",
    // "gegeben" of "geben"); not a verb's present form as well ("gehört"
    // of "gehören").
    bool germanParticiple(std::size_t at)
    {
        if (closedWord(at))
            return false;
        const QString word = normalCore(at).toLower();
        if (word.size() < 5 || !word.startsWith(u"ge"_s))
            return false;
        const QString rest = word.mid(2);
        QString verb;
        if (word.endsWith(u"en"_s))
            verb = rest;
        else if (word.endsWith(u"et"_s))
            verb = rest.chopped(2) + u"en"_s;
        else if (word.endsWith(u't'))
            verb = rest.chopped(1) + u"en"_s;
        else
            return false;
        const HunspellDictionary& dictionary = *m_loaded->dictionary;
        const std::vector<std::string> analyses = dictionary.analyses(word.toStdString());
        const std::string own = " st:" + word.toStdString();
        const bool ownEntryOnly = !analyses.empty()
            && std::all_of(analyses.begin(), analyses.end(), [&own](const std::string& analysis) {
                   return analysis.starts_with(own) && analysis.find(" fl:") == std::string::npos;
               });
        return ownEntryOnly && dictionary.knows(verb.toStdString());
    }

    // A German noun right before a form of "haben" that ends its clause is
    // the verb's object ("dass Jonas Glück hatte"): "haben" takes one.
    bool objectOfHave(std::size_t at) const
    {
        const std::size_t verb = at + 1;
        if (!sameLine(verb) || !onlySpacesBefore(verb) || !inFolded(germanHaveForms(), verb))
            return false;
        const std::size_t after = verb + 1;
        if (!sameLine(after))
            return true;
        const QStringView gap = gapBefore(after).trimmed();
        return (!gap.isEmpty() && QStringLiteral(".,;:!?").contains(gap.front()))
            || in(listConjunctions(german), after);
    }

    // A word French has only as a singular noun or adjective, with no
    // determiner and before a lower-case word: a French noun takes a
    // determiner, a name does not ("Mercier vérifiera", not "Clients
    // fidèles", "Responsable :", "Équipe du matin", which is a verb too).
    bool bareSingularNoun(std::size_t at, const Lookup& found) const
    {
        return found.singularNounOnly && !closedWord(at) && sameLine(at + 1) && onlySpacesBefore(at + 1)
            && !m_words[at + 1].capitalised && !m_words[at + 1].hasDigit;
    }

    // English names a family by its name before the noun ("the White
    // family", "the Sparrow household").
    bool beforeFamilyNoun(std::size_t at) const
    {
        return m_loaded->language == english && sameLine(at + 1) && onlySpacesBefore(at + 1)
            && inFolded(familyNouns(), at + 1);
    }

    // French writes a noun of a person in lower case: capitalised after its
    // determiner and an adjective, it is a name ("le jeune Mercier", "la
    // petite Berger"; "le nouveau Plan" is no being's). Right after the
    // determiner it may be a title ("le Président").
    bool frenchBeingAfterAdjective(std::size_t at, const Lookup& found)
    {
        if (m_loaded->language != french || !found.frenchBeing || elidedCompanion(at))
            return false;
        const std::optional<std::size_t> article = articleBeforeAdjectives(at);
        return article && *article + 1 < at;
    }

    // French "chez" takes a person, a family or a firm, not a thing ("chez
    // les Roux", "chez le Gros"): a capitalised word right after it and
    // its determiner is their name.
    bool afterChez(std::size_t at) const
    {
        return m_loaded->language == french && at > 1 && onlySpacesBefore(at) && companionAt(at - 1)
            && onlySpacesBefore(at - 1) && textOf(m_words[at - 2]).compare(u"chez"_s, Qt::CaseInsensitive) == 0;
    }

    // A French plural determiner before a word French has only in the
    // singular: a family by its name ("chez les Mercier").
    bool familyByName(std::size_t at, const Lookup& found) const
    {
        static const QSet<QString> plural{u"les"_s, u"des"_s, u"ces"_s, u"mes"_s, u"tes"_s, u"ses"_s,
                                          u"nos"_s, u"vos"_s, u"leurs"_s, u"aux"_s};
        return found.singularOnly && at > 0 && onlySpacesBefore(at) && inFolded(plural, at - 1);
    }

    // A German noun at a sentence's start is the first of several or a
    // plural when a plural verb or a conjunction follows it ("Fischer
    // fahren", "Koch und Kellner haben"): a name is one person.
    bool pluralSubject(std::size_t at) const
    {
        const std::size_t next = at + 1;
        if (!sameLine(next) || !onlySpacesBefore(next) || m_words[next].capitalised)
            return false;
        return textOf(m_words[next]).endsWith(u"en") || in(listConjunctions(german), next);
    }

    // A list of persons' names has the word: French marks it as a given
    // name or surname, Czech as a surname, German as a name, or the mail's
    // own dictionary has it with a capital ("White" in English), where it is
    // none of the mail's language's closed words (articles, determiners,
    // pronouns, prepositions and the like, the words that join names and
    // titles, the words of greetings, sign-offs and labels: "La", "It",
    // "Ayer", "Gracias", "Press").
    bool inPersonList(std::size_t at, const Lookup& found) const
    {
        return (found.person || found.germanName || found.ownProperNoun) && !closedWord(at);
    }

    // Any name list has it: the lists above, or any dictionary has it with
    // a capital.
    bool inAnyNameList(std::size_t at, const Lookup& found) const
    {
        return (inPersonList(at, found) || found.properElsewhere) && !closedWord(at);
    }

    bool closedWord(std::size_t at) const
    {
        const Language language = m_loaded->language;
        return companionAt(at) || inFolded(nameConnectors(), at) || inFolded(titleJoiners(), at)
            || inFolded(nameParticles(), at) || inFolded(politePronouns(language), at)
            || inFolded(functionWords(language), at) || startsPhrase(greetings(), at)
            || startsPhrase(signOffs(), at) || startsPhrase(labelIntroductions(language), at);
    }

    // The word is the first of some phrase of `list`.
    bool startsPhrase(const Phrases& list, std::size_t at) const
    {
        return std::any_of(list.begin(), list.end(), [&](const QStringList& phrase) {
            return textOf(m_words[at]).compare(phrase.front(), Qt::CaseInsensitive) == 0;
        });
    }

    bool afterPlacePreposition(std::size_t at) const
    {
        return at > 0 && onlySpacesBefore(at) && inFolded(placePrepositions(), at - 1);
    }

    // An article, a determiner or a quantifier right before the word, or an
    // article elided onto it ("l'Équipe").
    bool afterNounCompanion(std::size_t at) const
    {
        return elidedCompanion(at) || (at > 0 && onlySpacesBefore(at) && companionAt(at - 1));
    }

    bool companionAt(std::size_t at) const
    {
        return inFolded(nounCompanions(m_loaded->language), at);
    }

    // An article elided onto the word ("l'Équipe", "l'application").
    bool elidedCompanion(std::size_t at) const
    {
        const QStringView whole = textOf(m_words[at]);
        const qsizetype apostrophe = std::find_if(whole.begin(), whole.end(), isApostrophe) - whole.begin();
        return apostrophe > 0 && apostrophe + 1 < whole.size()
            && nounCompanions(m_loaded->language).contains(whole.left(apostrophe).toString().toLower());
    }

    // The word's noun phrase starts with an article, a determiner or a
    // quantifier, right before it or with up to two lower-case words
    // (adjectives, a noun) between: "the Board", "the new Plan", "our old
    // Report", "den neuen Koch", "l'application Notes", "la pobre García".
    bool inNounPhrase(std::size_t at) const
    {
        if (elidedCompanion(at))
            return true;
        // Czech has no articles: a word after a noun, a verb or an adjective
        // rather than after a preposition or a conjunction stands in its
        // noun phrase ("v aplikaci Notes", not "s Rose", "i Svoboda").
        if (m_loaded->language == czech && at > 0 && onlySpacesBefore(at) && !m_words[at - 1].capitalised
            && !m_words[at - 1].hasDigit && !inFolded(functionWords(czech), at - 1)
            && !inFolded(listConjunctions(czech), at - 1))
            return true;
        std::size_t word = at;
        for (int between = 0; between <= 2 && word > 0 && onlySpacesBefore(word); ++between) {
            const std::size_t previous = word - 1;
            if (companionAt(previous) || (between < 2 && elidedCompanion(previous) && !m_words[previous].capitalised))
                return true;
            if (m_words[previous].capitalised || m_words[previous].hasDigit || in(nameConnectors(), previous))
                return false;
            word = previous;
        }
        return false;
    }

    // A button's, a tab's or a status's label: alone in quotes or
    // parentheses ("“Save”", "(Pending)"), or after a phrase that introduces
    // one ("click Save", "marked as Done") or before a word that closes one
    // ("auf Speichern klicken").
    bool labelled(std::size_t at) const
    {
        static const QString openers = QStringLiteral("\"“„«‹‘‚'([");
        static const QString closers = QStringLiteral("\"”“»›’‘')]");
        const QStringView before = gapBefore(at).trimmed();
        const QStringView after = gapAfter(at).trimmed();
        if (!before.isEmpty() && !after.isEmpty() && openers.contains(before.back()) && closers.contains(after.front()))
            return true;
        const QStringView rest = gapBefore(at);
        const bool spacedOrQuoted = std::all_of(rest.begin(), rest.end(), [](QChar c) {
            return isHorizontalSpace(c) || QStringLiteral("\"“„«‹‘‚'").contains(c);
        });
        if (sameLine(at) && spacedOrQuoted && phraseEndsBefore(labelIntroductions(m_loaded->language), at))
            return true;
        return sameLine(at + 1) && onlySpacesBefore(at + 1) && inFolded(labelClosings(m_loaded->language), at + 1);
    }

    // Some phrase of `list` ends with the word before `at`, where `fits`
    // says yes to the phrase's first word.
    bool phraseEndsBefore(const Phrases& list, std::size_t at,
                          const std::function<bool(std::size_t)>& fits = {}) const
    {
        for (const QStringList& phrase : list) {
            const auto length = std::size_t(phrase.size());
            if (length > at)
                continue;
            const std::size_t first = at - length;
            bool matched = !fits || fits(first);
            for (std::size_t part = 0; matched && part < length; ++part)
                matched = (part == 0 || onlySpacesBefore(first + part))
                    && textOf(m_words[first + part]).compare(phrase[qsizetype(part)], Qt::CaseInsensitive) == 0;
            if (matched)
                return true;
        }
        return false;
    }

    // The mail has the word as an ordinary one elsewhere: in lower case, or
    // in German as a noun after an article or the like ("der Koch").
    bool seenAsWord(std::size_t at)
    {
        if (!m_wordUses) {
            m_wordUses.emplace();
            for (std::size_t word = 0; word < m_words.size(); ++word) {
                if (!m_words[word].capitalised)
                    m_wordUses->insert(coreOf(m_words[word]).toString().normalized(QString::NormalizationForm_C));
                else if (m_loaded->language == german && inNounPhrase(word))
                    m_wordUses->insert(normalCore(word).toLower());
            }
        }
        return m_wordUses->contains(normalCore(at).toLower());
    }

    // One of a run of capitalised words of the mail's language that ends in
    // none a dictionary has as a name: a title, a heading or a role ("Loan
    // Agreement", "Line Manager"), not a person ("Rose Turner", "Grace
    // Hill"). A sentence's first word belongs to the run ("Summer School
    // starts", not "Yesterday White called").
    bool inTitleCase(std::size_t at)
    {
        const auto titleWord = [this](std::size_t word) {
            return m_words[word].capitalised && !m_words[word].hasDigit && !m_words[word].used
                && (lookup(word).calendar || ordinaryHere(lookup(word)));
        };
        // Joined by spaces, or by one of the lower-case words that join
        // the words of a title ("of", "de", "di").
        const auto joiner = [this](std::size_t word) {
            return exists(word) && joinsName(word) && !m_words[word].capitalised && in(titleJoiners(), word);
        };
        std::size_t first = at;
        std::size_t last = at;
        while (first > 0 && joinsName(first)) {
            if (titleWord(first - 1))
                --first;
            else if (first > 1 && joiner(first - 1) && joinsName(first - 1) && titleWord(first - 2))
                first -= 2;
            else
                break;
        }
        while (true) {
            if (joinsName(last + 1) && titleWord(last + 1))
                ++last;
            else if (joiner(last + 1) && joinsName(last + 2) && titleWord(last + 2))
                last += 2;
            else
                break;
        }
        if (first == last)
            return false;
        const Lookup end = lookup(last);
        return !end.person && !end.properElsewhere;
    }

    // A given name before a surname; a month there is one ("June Novak").
    bool givenNameLike(std::size_t at)
    {
        const Lookup found = lookup(at);
        if (found.month)
            return true;
        return !found.calendar
            && (found.germanName || found.givenName
                || (!found.lowerKnown && !found.germanNoun && !found.germanLowerOnly && found.capitalisedEntry));
    }

    // The next word belongs to the name ending at `at`: a name itself, or a
    // capitalised entry after a given name ("Anna Weber", "Sandra Wolf"), not
    // a German noun no dictionary has as a name ("Anna Bescheid").
    bool extendsRight(std::size_t at)
    {
        const std::size_t next = at + 1;
        if (!joinsName(next) || m_words[next].used || !candidate(next))
            return false;
        const Lookup found = lookup(next);
        if (found.calendar || (m_loaded->language == german && found.germanNoun && objectOfHave(next)))
            return false;
        return isName(next) || (givenNameLike(at) && found.capitalisedEntry);
    }

    // An ordinary word of the mail's language, where that language is
    // English or French or is written in the mail (English and French given
    // names are words there too: "Pierre", "Will").
    bool ordinaryHere(const Lookup& found)
    {
        return found.lowerKnown && (m_loaded->language == english || m_loaded->language == french || inPlay());
    }

    // The text is written in the mail's language, at least in part: two of
    // its words in lower case are that language's, a sentence's first word
    // too ("Wir haben Raum."). German's capitalised nouns are then words.
    bool inPlay()
    {
        if (!m_inPlay) {
            int votes = 0;
            QSet<QString> seen;
            for (const Word& word : m_words) {
                if (word.hasDigit || (word.capitalised && !word.sentenceStart))
                    continue;
                const QString written = coreOf(word).toString().toLower();
                if (seen.contains(written))
                    continue;
                seen.insert(written);
                if (m_loaded->dictionary->knows(written.normalized(QString::NormalizationForm_C).toStdString())
                    && ++votes >= 2)
                    break;
            }
            m_inPlay = votes >= 2;
        }
        return *m_inPlay;
    }

    Lookup lookup(std::size_t at)
    {
        const QString core = coreOf(m_words[at]).toString().normalized(QString::NormalizationForm_C);
        const auto cached = m_lookups.constFind(core);
        if (cached != m_lookups.constEnd())
            return *cached;
        Lookup found;
        const QString lower = core.toLower();
        found.calendar = calendarWords().all.contains(lower);
        found.month = calendarWords().months.contains(lower);
        const std::string written = core.toStdString();
        const std::string lowered = lower.toStdString();
        const HunspellDictionary& dictionary = *m_loaded->dictionary;
        const bool inGerman = m_loaded->language == german;
        found.lowerKnown = dictionary.knows(lowered);
        // The French dictionary gives each form its parts of speech.
        if (m_loaded->language == french && found.lowerKnown) {
            static const QSet<QString> verbFields{
                u"po:ipre"_s, u"po:ifut"_s, u"po:iimp"_s, u"po:ipsi"_s, u"po:cond"_s, u"po:spre"_s, u"po:simp"_s,
                u"po:impe"_s, u"po:ppre"_s, u"po:ppas"_s, u"po:infi"_s, u"po:1sg"_s, u"po:2sg"_s, u"po:3sg"_s,
                u"po:1pl"_s,  u"po:2pl"_s,  u"po:3pl"_s,  u"po:1isg"_s, u"po:1jsg"_s};
            bool nounOnly = true;
            bool masculineNoun = false;
            bool singular = true;
            bool nominal = false;
            bool open = true;
            for (const std::string& analysis : dictionary.analyses(lowered)) {
                for (const QString& field : QString::fromStdString(analysis).split(u' ', Qt::SkipEmptyParts)) {
                    singular = singular && field != u"is:pl" && field != u"is:inv";
                    const bool nounOrAdjective = field == u"po:nom" || field == u"po:adj";
                    nounOnly = nounOnly && field != u"is:pl" && (!field.startsWith(u"po:") || nounOrAdjective);
                    nominal = nominal || nounOrAdjective;
                    found.adjective = found.adjective || field == u"po:adj";
                    // "po:v1__t_q_zz" and the like name a verb.
                    const bool verb = verbFields.contains(field)
                        || (field.size() > 4 && field.startsWith(u"po:v") && field[4].isDigit());
                    open = open && (!field.startsWith(u"po:") || nounOrAdjective || verb);
                    found.thirdPersonVerb = found.thirdPersonVerb || field == u"po:3sg" || field == u"po:3pl";
                }
                masculineNoun = masculineNoun
                    || (analysis.find(" po:nom") != std::string::npos && analysis.find(" is:mas") != std::string::npos);
            }
            found.frenchBeing = masculineNoun && !found.adjective && hasFrenchWomansForm(lower);
            found.nounOrVerbOnly = nominal && open;
            found.singularNounOnly = nounOnly;
            found.singularOnly = singular;
        }
        if ((m_loaded->language == spanish || m_loaded->language == italian) && found.lowerKnown)
            romanceForms(lower, found);
        // The mail's language: the entries of which the word is a form.
        bool ownEntry = false;
        bool lowerEntry = false;
        for (const std::string& analysis : dictionary.analyses(written)) {
            for (const QString& field : QString::fromStdString(analysis).split(u' ', Qt::SkipEmptyParts)) {
                if (!field.startsWith(u"st:") || field.size() < 4)
                    continue;
                const QString stem = field.mid(3);
                if (!isUpperCase(codePointAt(stem, 0))) {
                    lowerEntry = true;
                    continue;
                }
                if (stem == core)
                    ownEntry = true;
                if (!inGerman) {
                    found.capitalisedEntry = true;
                } else if ((m_loaded->names->marksOf(stem.normalized(QString::NormalizationForm_C)) & germanNameEntry)
                           != 0) {
                    found.germanName = true;
                } else {
                    found.germanNoun = true;
                }
            }
        }
        // Every language: the word as an entry of its own.
        const NameMarks marks = m_loaded->names->marksOf(core);
        found.capitalisedEntry = found.capitalisedEntry || found.germanName
            || (marks & (germanNameEntry | otherEntries)) != 0;
        found.ownProperNoun = (ownEntry || (marks & languageEntry(m_loaded->language)) != 0) && !inGerman;
        found.properElsewhere = found.ownProperNoun || (marks & (germanNameEntry | otherEntries)) != 0;
        found.place = (marks & frenchProperNoun) != 0;
        found.givenName = (marks & frenchGivenName) != 0;
        found.person = (marks & (frenchGivenName | frenchSurname | czechSurname)) != 0;
        found.markedName = (marks & (frenchProperNoun | frenchGivenName | frenchSurname)) != 0;
        if (inGerman) {
            // A compound it knows has no entry of its own ("Vorlesung").
            found.germanNoun = (found.germanNoun || (!lowerEntry && dictionary.knows(written))) && !found.germanName;
            found.germanLowerOnly = lowerEntry && !found.germanNoun && !found.germanName;
            if (found.germanNoun) {
                const QString feminine = (core.endsWith(u'e') ? core.chopped(1) : core) + u"in"_s;
                const std::vector<std::string> forms = dictionary.analyses(feminine.toStdString());
                found.personNoun = std::any_of(forms.begin(), forms.end(), [&](const std::string& analysis) {
                    return QString::fromStdString(analysis).split(u' ', Qt::SkipEmptyParts).contains(u"st:"_s + core);
                });
            }
        }
        return *m_lookups.insert(core, found);
    }

    // French makes a woman's form of the word: a feminine noun of which it
    // is the entry ("mercière" of "mercier", "présidente" of "président").
    bool hasFrenchWomansForm(const QString& lower) const
    {
        QStringList forms{lower + u'e'};
        if (lower.endsWith(u"er"_s))
            forms << lower.chopped(2) + u"ère"_s;
        if (lower.endsWith(u"eur"_s))
            forms << lower.chopped(3) + u"euse"_s << lower.chopped(3) + u"rice"_s;
        if (lower.endsWith(u"en"_s) || lower.endsWith(u"on"_s) || lower.endsWith(u"et"_s) || lower.endsWith(u"el"_s))
            forms << lower + lower.back() + u'e';
        if (lower.endsWith(u'f'))
            forms << lower.chopped(1) + u"ve"_s;
        if (lower.endsWith(u'x'))
            forms << lower.chopped(1) + u"se"_s;
        const std::string entry = " st:" + lower.toStdString() + ' ';
        return std::ranges::any_of(forms, [&](const QString& form) {
            return std::ranges::any_of(m_loaded->dictionary->analyses(form.toStdString()), [&](std::string analysis) {
                analysis += ' ';
                return analysis.find(entry) != std::string::npos && analysis.find(" po:nom ") != std::string::npos
                    && analysis.find(" is:fem ") != std::string::npos;
            });
        });
    }

    // What Spanish's and Italian's dictionaries, which give no parts of
    // speech, tell of a lower-case word by its entries and their affixes.
    void romanceForms(const QString& lower, Lookup& found) const
    {
        const HunspellDictionary& dictionary = *m_loaded->dictionary;
        const bool italianMail = m_loaded->language == italian;
        const auto infinitive = [italianMail](const QString& stem) {
            static const std::array<QStringView, 4> italianEndings{u"are", u"ere", u"ire", u"rre"};
            static const std::array<QStringView, 4> spanishEndings{u"ar", u"er", u"ir", u"ír"};
            const auto& endings = italianMail ? italianEndings : spanishEndings;
            return std::any_of(endings.begin(), endings.end(), [&](QStringView end) { return stem.endsWith(end); });
        };
        bool onlyVerb = true;
        bool another = true;
        bool any = false;
        for (const std::string& analysis : dictionary.analyses(lower.toStdString())) {
            for (const QString& field : QString::fromStdString(analysis).split(u' ', Qt::SkipEmptyParts)) {
                if (!field.startsWith(u"st:") || field.size() < 4)
                    continue;
                any = true;
                const QString stem = field.mid(3);
                const bool verb = infinitive(stem);
                found.verbForm = found.verbForm || (verb && stem != lower);
                onlyVerb = onlyVerb && verb;
                another = another && stem != lower;
            }
        }
        found.verbOnly = any && onlyVerb;
        found.formOfAnother = any && another;
        // An adjective has an adverb, and in Italian a superlative: of the
        // form without its last vowel.
        const QString root = lower.chopped(1);
        const auto knows = [&dictionary](const QString& form) { return dictionary.knows(form.toStdString()); };
        // Italian drops the "e" of "-le" and "-re" before "-mente" ("vitalmente").
        const bool dropsE = italianMail && (lower.endsWith(u"le"_s) || lower.endsWith(u"re"_s));
        found.adjective = knows(lower + u"mente"_s) || (dropsE && knows(root + u"mente"_s))
            || (italianMail && (knows(root + u"issima"_s) || knows(root + u"issimo"_s)));
        if (italianMail && root.size() > 1) {
            // "duca", "duchi"
            const QString hard = root.endsWith(u'c') || root.endsWith(u'g') ? root + u'h' : root;
            found.notFeminineSingular = (lower.endsWith(u'a') && knows(hard + u'i') && !knows(hard + u'e'))
                || (lower.endsWith(u'e') && (knows(root + u"essa"_s) || (found.formOfAnother && knows(root + u'a'))));
        }
    }

    // In text order, overlapping spans as one, and the parts of one name
    // next to each other as one.
    std::vector<Span> merged() const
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

    const QString& m_text;
    const HunspellNameTagger::Loaded* m_loaded;
    std::vector<Word> m_words;
    std::vector<Span> m_spans;
    // The words of the persons' names tagged, in normal form C: found as
    // names, and found only by their place.
    QSet<QString> m_personalNames;
    QSet<QString> m_placedNames;
    QHash<QString, Lookup> m_lookups;
    std::optional<bool> m_inPlay;
    // The words the mail has as ordinary ones, lower-cased.
    std::optional<QSet<QString>> m_wordUses;
};

} // namespace

namespace {

// The name entries of every usable dictionary of `folder`, with the lists
// of persons' names the program carries. German's names come by its noun
// test: with `germanWords`, German's dictionary already loaded, or with one
// loaded for the reading.
std::shared_ptr<const NameEntries> readNameEntries(const QString& folder,
                                                   std::shared_ptr<const HunspellDictionary> germanWords)
{
    std::array<QString, languageCount> wordFiles;
    std::array<QString, languageCount> nameLists;
    for (std::size_t language = 0; language < languageCount; ++language) {
        if (usableDictionaryFiles(folder, language))
            wordFiles[language] = dictionaryWordsPath(folder, language);
        nameLists[language] = HunspellNameTaggers::nameListPath(QString::fromLatin1(languageCodes[language]));
    }
    if (!germanWords && !wordFiles[german].isEmpty())
        germanWords = loadDictionary(folder, german);
    return NameEntries::read(wordFiles, nameLists, germanWords.get());
}

class HunspellSession final : public NameTaggerSession {
public:
    explicit HunspellSession(QString folder) : m_folder(std::move(folder)) {}

    std::unique_ptr<NameTagger> makeTagger(const QString& language) override
    {
        const std::optional<std::size_t> index = languageIndex(language);
        if (!index)
            return nullptr;
        auto loaded = std::make_shared<HunspellNameTagger::Loaded>();
        loaded->language = Language(*index);
        bool read = false;
        {
            const std::lock_guard hold(m_lock);
            if (!m_tried[*index]) {
                m_tried[*index] = true;
                m_dictionaries[*index] = loadDictionary(m_folder, *index);
                read = true;
            }
            if (!m_dictionaries[*index])
                return nullptr;
            if (!m_names) {
                m_names = readNameEntries(m_folder, m_dictionaries[german]);
                read = true;
            }
            loaded->dictionary = m_dictionaries[*index];
            loaded->names = m_names;
        }
        // Reading leaves freed pages behind (lines, words, tables that
        // grew); they go back before the session's work goes on.
        if (read)
            malloc_trim(0);
        return std::make_unique<HunspellNameTagger>(std::move(loaded));
    }

private:
    const QString m_folder;
    std::mutex m_lock;
    std::array<bool, languageCount> m_tried{};
    std::array<std::shared_ptr<const HunspellDictionary>, languageCount> m_dictionaries;
    // Read with the first dictionary.
    std::shared_ptr<const NameEntries> m_names;
};

} // namespace

namespace detail {

NameEntryList::NameEntryList(const QString& folder) : m_entries(readNameEntries(folder, nullptr)) {}

NameEntryList::~NameEntryList() = default;

NameEntryList::Marks NameEntryList::marksOf(const QString& word) const
{
    const NameMarks marks = m_entries->marksOf(word);
    QStringList languages;
    QStringList givenNames;
    QStringList surnames;
    for (std::size_t language = 0; language < languageCount; ++language) {
        const QString code = QString::fromLatin1(languageCodes[language]);
        if ((marks & (language == german ? NameMarks(germanNameEntry) : languageEntry(language))) != 0)
            languages << code;
        if ((marks & listedGivenName(language)) != 0)
            givenNames << code;
        if ((marks & listedSurname(language)) != 0)
            surnames << code;
    }
    return {.germanName = (marks & germanNameEntry) != 0,
            .otherEntry = (marks & otherEntries) != 0,
            .givenName = (marks & frenchGivenName) != 0,
            .surname = (marks & frenchSurname) != 0,
            .properNoun = (marks & frenchProperNoun) != 0,
            .czechSurname = (marks & czechSurname) != 0,
            .listedGivenName = givenNames,
            .listedSurname = surnames,
            .entryLanguages = languages};
}

} // namespace detail

HunspellNameTagger::HunspellNameTagger(std::shared_ptr<const Loaded> loaded) : m_loaded(std::move(loaded))
{
}

HunspellNameTagger::~HunspellNameTagger() = default;

void HunspellNameTagger::enumerateNames(const QString& text,
                                        const std::function<bool(const TaggedName&)>& visit) const
{
    if (text.isEmpty())
        return;
    Tagging tagging(text, *m_loaded);
    for (const Span& span : tagging.run())
        if (!visit(TaggedName{span.start, span.end - span.start, span.kind}))
            return;
}

HunspellNameTaggers::HunspellNameTaggers(QString folder) : m_folder(std::move(folder)) {}

QString HunspellNameTaggers::standardFolder()
{
    return QStringLiteral("/usr/share/hunspell");
}

QString HunspellNameTaggers::nameListPath(const QString& language)
{
    return u":/scrivla/names/"_s + language + u".txt"_s;
}

std::shared_ptr<NameTaggerSession> HunspellNameTaggers::beginSession() const
{
    return std::make_shared<HunspellSession>(m_folder);
}

QStringList HunspellNameTaggers::languages() const
{
    QStringList codes;
    for (const char* code : languageCodes)
        codes << QString::fromLatin1(code);
    return codes;
}

bool HunspellNameTaggers::serves(const QString& language) const
{
    const std::optional<std::size_t> index = languageIndex(language);
    return index && usableDictionaryFiles(m_folder, *index);
}

} // namespace scrivla::platform
