// What the dictionaries and the sentence say of a capitalised word, by the
// rules all six languages share.

#include "Platform/Language/HunspellNameTagging.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace scrivla::platform::nameTagging {

using namespace Qt::StringLiterals;

namespace {

// The quotation marks and brackets that open a label ("“Save”", "(Pending)").
const QString& labelOpeners()
{
    static const QString marks = QStringLiteral("\"“„«‹‘‚'([");
    return marks;
}

} // namespace

// A name on its own, decided by what the word is (its dictionaries'
// entries, the name lists that have it), what stands before it in its
// noun phrase, and what the mail says elsewhere of the same word. Where
// the evidence is even, a word a name list has is a name.
bool Tagging::isName(std::size_t at)
{
    const Lookup found = lookup(at);
    if (calendarAt(at) || inFolded(groupWords(), at) || inFolded(politePronouns(m_loaded->language), at))
        return false;
    // A sentence's, a line's or a bullet's start, after a label's colon,
    // or in Spanish and Italian after a dash or a pictograph: the capital
    // says nothing.
    const bool start = m_words[at].sentenceStart || opensAfterBreak(at);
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
        if (inTitleCase(at) && !pairAfterBarePreposition(at) && !articleOpensSentence(at)
            && !(start && bareSubject(at, found)))
            return false;
        if (inNounPhrase(at))
            return (inPersonList(at, found) || listedHere(at, found) || familyByName(at, found)
                    || disagreesWithArticle(at, found) || disagreesInGender(at, found)
                    || beforeFamilyNoun(at) || afterFrenchFamilyNoun(at) || namesOfPluralNoun(at) || afterChez(at)
                    || womansSurname(at, found) || frenchBeingAfterAdjective(at, found) || spanishFamily(at))
                && !seenAsWord(at);
        if (undeclinedAfterCzechPreposition(at))
            return false;
        if (start)
            return (((inPersonList(at, found) || listedHere(at, found)) && !opensBeforeItsObject(at))
                    || bareSingularNoun(at, found) || bareBeforeVerb(at, found) || bareSubject(at, found)
                    || afterPersonLabel(at) || underPersonLabel(at) || beforeFrenchSurname(at))
                && !opensQuestion(at, found) && !prepositionOpens(at) && !startsLabelLine(at) && !seenAsWord(at);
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

// After a label's colon where the label names persons, alone at its
// line's start ("Owner: White", "Responsable : Mercier", "Zuständig:
// Vogel"): the label says what its value holds, as a list of names does.
bool Tagging::afterPersonLabel(std::size_t at) const
{
    return at > 0 && sameLine(at) && gapBefore(at).trimmed() == QStringView(u":")
        && phraseEndsBefore(personLabels(m_loaded->language), at,
                            [this](std::size_t first) { return m_words[first].lineStart; });
}

// A list of persons' names has the word: French marks it as a given
// name or surname, Czech as a surname, German as a name, or the mail's
// own dictionary has it with a capital ("White" in English), where it is
// none of the mail's language's closed words (articles, determiners,
// pronouns, prepositions and the like, the words that join names and
// titles, the words of greetings, sign-offs and labels: "La", "It",
// "Ayer", "Gracias", "Press").
bool Tagging::inPersonList(std::size_t at, const Lookup& found) const
{
    return (found.person || found.germanName || found.ownProperNoun) && !closedWord(at);
}

// Any name list has it: the lists above, or any dictionary has it with
// a capital.
bool Tagging::inAnyNameList(std::size_t at, const Lookup& found) const
{
    return (inPersonList(at, found) || found.properElsewhere) && !closedWord(at);
}

// The list of persons' names of the mail's language has it: where the
// sentence cannot tell a name from a word, the name goes.
bool Tagging::listedHere(std::size_t at, const Lookup& found) const
{
    return (found.listedGivenName || found.listedSurname) && !closedWord(at);
}

// English and German put an imperative first, right before its object's
// article or determiner ("Mark the date", "Grant our team access"), and
// English a noun before another ("Grace period"): a name there would be the
// subject, which a verb follows.
bool Tagging::opensBeforeItsObject(std::size_t at) const
{
    const Language language = m_loaded->language;
    const std::size_t next = at + 1;
    if ((language != english && language != german) || !sameLine(next) || !onlySpacesBefore(next)
        || m_words[next].capitalised || m_words[next].hasDigit)
        return false;
    return companionAt(next) || (language == english && nounNotVerb(next));
}

// The first word of a label that opens its line and ends in a colon
// ("Prochaine étape :", "Next steps:"), which names no one.
bool Tagging::startsLabelLine(std::size_t at) const
{
    if (!m_words[at].lineStart)
        return false;
    for (std::size_t word = at; word < at + 4; ++word) {
        const QStringView gap = gapAfter(word).trimmed();
        if (gap.startsWith(u':'))
            return true;
        if (!gap.isEmpty() || !sameLine(word + 1) || m_words[word + 1].capitalised || m_words[word + 1].hasDigit)
            return false;
    }
    return false;
}

// The word is its clause's last: a sign of the sentence follows, or
// nothing.
bool Tagging::endsClause(std::size_t at) const
{
    if (!sameLine(at + 1))
        return true;
    const QStringView gap = gapBefore(at + 1).trimmed();
    return !gap.isEmpty() && QStringLiteral(".,;:!?").contains(gap.front());
}

bool Tagging::closedWord(std::size_t at) const
{
    const Language language = m_loaded->language;
    return companionAt(at) || inFolded(nameConnectors(), at) || inFolded(titleJoiners(), at)
        || inFolded(nameParticles(), at) || inFolded(politePronouns(language), at)
        || inFolded(functionWords(language), at) || opensPhrase(greetings(), at, false)
        || opensPhrase(signOffs(), at, false) || opensPhrase(labelIntroductions(language), at, true);
}

// A phrase of `list` starts at the word where it can play its part: at a
// sentence's start, its first word alone is enough ("Bonne nouvelle",
// "Hezký víkend"); inside one, the phrase stands whole, or a single word
// that introduces a label has one after it. Elsewhere the word may be a
// person's name ("Jana, Reiter und Tom", "con Gentile").
bool Tagging::opensPhrase(const Phrases& list, std::size_t at, bool introducesLabel) const
{
    if (m_words[at].sentenceStart)
        return std::any_of(list.begin(), list.end(), [&](const QStringList& phrase) {
            return textOf(m_words[at]).compare(phrase.front(), Qt::CaseInsensitive) == 0;
        });
    const std::size_t words = phraseAt(list, at);
    if (words > 1)
        return true;
    if (words == 0 || !introducesLabel || !sameLine(at + 1))
        return false;
    const QStringView gap = gapBefore(at + 1).trimmed();
    return gap.isEmpty() ? m_words[at + 1].capitalised : gap.front() == u':' || labelOpeners().contains(gap.front());
}

// An article, a determiner or a quantifier right before the word, or an
// article elided onto it ("l'Équipe").
bool Tagging::afterNounCompanion(std::size_t at) const
{
    return elidedCompanion(at) || (at > 0 && onlySpacesBefore(at) && companionAt(at - 1));
}

bool Tagging::companionAt(std::size_t at) const
{
    return inFolded(nounCompanions(m_loaded->language), at);
}

// An article elided onto the word ("l'Équipe", "l'application").
bool Tagging::elidedCompanion(std::size_t at) const
{
    const QStringView whole = textOf(m_words[at]);
    const qsizetype apostrophe = firstApostrophe(whole);
    return apostrophe > 0 && apostrophe + 1 < whole.size()
        && nounCompanions(m_loaded->language).contains(whole.left(apostrophe).toString().toLower());
}

// The word's noun phrase starts with an article, a determiner or a
// quantifier, right before it or with up to two lower-case words
// (adjectives, a noun) between: "the Board", "the new Plan", "our old
// Report", "den neuen Koch", "l'application Notes", "la pobre García".
bool Tagging::inNounPhrase(std::size_t at)
{
    return wordsAfterCompanion(at).has_value();
}

// The lower-case words between the word and the article, determiner or
// quantifier its noun phrase starts with; none outside a noun phrase.
std::optional<std::size_t> Tagging::wordsAfterCompanion(std::size_t at)
{
    if (elidedCompanion(at) || czechNounPhrase(at))
        return 0;
    std::size_t word = at;
    for (std::size_t between = 0; between <= 2 && word > 0 && onlySpacesBefore(word); ++between) {
        const std::size_t previous = word - 1;
        if (companionAt(previous))
            return between;
        if (between < 2 && elidedCompanion(previous) && !m_words[previous].capitalised)
            return between + 1;
        // "la data con Rossi": a preposition or a conjunction ends the
        // phrase before it.
        if (m_words[previous].capitalised || m_words[previous].hasDigit || in(nameConnectors(), previous)
            || inFolded(functionWords(m_loaded->language), previous) || verbBetween(previous))
            return std::nullopt;
        word = previous;
    }
    return std::nullopt;
}

// A button's, a tab's or a status's label: alone in quotes or
// parentheses ("“Save”", "(Pending)"), or after a phrase that introduces
// one ("click Save", "marked as Done") or before a word that closes one
// ("auf Speichern klicken").
bool Tagging::labelled(std::size_t at) const
{
    const QString& openers = labelOpeners();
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
bool Tagging::phraseEndsBefore(const Phrases& list, std::size_t at,
                               const std::function<bool(std::size_t)>& fits) const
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
bool Tagging::seenAsWord(std::size_t at)
{
    if (!m_wordUses) {
        m_wordUses.emplace();
        for (std::size_t word = 0; word < m_words.size(); ++word) {
            if (!m_words[word].capitalised)
                m_wordUses->insert(normalCore(word));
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
bool Tagging::inTitleCase(std::size_t at)
{
    ++m_steps.titleCaseWords;
    if (frenchPersonRun(at))
        return false;
    const bool joinedBefore = at > 0 && joinsName(at)
        && (titleWord(at - 1) || (at > 1 && titleJoiner(at - 1) && titleWord(at - 2)));
    std::optional<std::size_t> next = nextInTitleRun(at);
    if (next && m_words[*next].used)
        next.reset();
    if (!joinedBefore && !next)
        return false;
    const std::size_t last = next ? titleRunEnd(*next) : at;
    // A lone capital letter after a word a list of persons' names has is an
    // initial or "I" ("Rose and Grace and M", "Hope and I"), which makes no
    // title of a run of names, as a letter after a title's word does ("Plan
    // B").
    if (next) {
        const std::size_t named = m_titleRunWords[last];
        if (named != last && inPersonList(named, lookup(named)))
            return false;
    }
    const Lookup end = lookup(last);
    return !end.person && !end.properElsewhere && !end.listedGivenName && !end.listedSurname;
}

// Capitalised, and a word of the mail's language or the calendar's; a
// word used as part of a name or a title is not one any longer.
bool Tagging::titleWord(std::size_t word)
{
    return titleWordByItself(word) && !m_words[word].used;
}

bool Tagging::titleWordByItself(std::size_t word)
{
    return m_words[word].capitalised && !m_words[word].hasDigit
        && (lookup(word).calendar || ordinaryHere(lookup(word)));
}

// Joined by spaces, or by one of the lower-case words that join the words
// of a title ("of", "de", "di").
bool Tagging::titleJoiner(std::size_t word) const
{
    return exists(word) && joinsName(word) && !m_words[word].capitalised && in(titleJoiners(), word);
}

// The next word of the run after `at`, whether used or not.
std::optional<std::size_t> Tagging::nextInTitleRun(std::size_t at)
{
    if (joinsName(at + 1) && titleWordByItself(at + 1))
        return at + 1;
    if (titleJoiner(at + 1) && joinsName(at + 2) && titleWordByItself(at + 2))
        return at + 2;
    return std::nullopt;
}

// The last word of the run from the title word `from` on. Each run's end is
// worked out once, as if no word were used; the first of its words used
// since ends it sooner, after the word before, or before a joiner.
std::size_t Tagging::titleRunEnd(std::size_t from)
{
    if (m_titleRunEnds.empty())
        workOutTitleRuns();
    const std::size_t end = m_titleRunEnds[from];
    const auto used = m_usedCapitals.upper_bound(from);
    if (used == m_usedCapitals.end() || *used > end)
        return end;
    return m_words[*used - 1].capitalised ? *used - 1 : *used - 2;
}

// For each word, the last word of its run, and the last word up to it
// that is no lone letter, going back from word to word of its run.
void Tagging::workOutTitleRuns()
{
    const std::size_t count = m_words.size();
    std::vector<std::optional<std::size_t>> next(count);
    for (std::size_t word = 0; word < count; ++word) {
        ++m_steps.titleCaseWords;
        next[word] = nextInTitleRun(word);
    }
    m_titleRunEnds.resize(count);
    for (std::size_t word = count; word-- > 0;)
        m_titleRunEnds[word] = next[word] ? m_titleRunEnds[*next[word]] : word;
    // A word's previous in its run is capitalised: a joiner shares its next
    // word with the word before it.
    std::vector<std::optional<std::size_t>> previous(count);
    m_titleRunWords.resize(count);
    for (std::size_t word = 0; word < count; ++word) {
        m_titleRunWords[word] = loneLetter(word) && previous[word] ? m_titleRunWords[*previous[word]] : word;
        if (next[word] && m_words[word].capitalised)
            previous[*next[word]] = word;
    }
}

// A word of one unit: a lone letter ("M", "I").
bool Tagging::loneLetter(std::size_t at) const
{
    return m_words[at].coreEnd - m_words[at].coreStart < 2;
}

// A given name before a surname; a month there is one ("June Novak"), and
// so is a weekday that a language writing its weekdays in lower case has
// on its list of given names ("Domingo Bravo se une").
bool Tagging::givenNameLike(std::size_t at)
{
    const Lookup found = lookup(at);
    if (found.month || (found.calendar && found.listedGivenName && lowerCaseCalendarWord(at)))
        return true;
    return !calendarAt(at)
        && (found.germanName || found.givenName || found.listedGivenName
            || (!found.lowerKnown && !found.germanNoun && !found.germanLowerOnly && found.capitalisedEntry));
}

// The next word belongs to the name ending at `at`: a name itself, or a
// capitalised entry after a given name ("Anna Weber", "Sandra Wolf"), not
// a German noun no dictionary has as a name ("Anna Bescheid").
bool Tagging::extendsRight(std::size_t at)
{
    const std::size_t next = at + 1;
    if (!joinsName(next) || m_words[next].used || !candidate(next))
        return false;
    const Lookup found = lookup(next);
    if (calendarAt(next) || (m_loaded->language == german && found.germanNoun && objectOfHave(next)))
        return false;
    const bool surname = m_loaded->language == german && found.germanNoun
        ? germanSurnameAfter(at, found)
        : found.capitalisedEntry || found.listedSurname || surnameAfterListedGivenName(next);
    return isName(next) || (givenNameLike(at) && surname);
}

// An ordinary word of the mail's language, where that language is
// English or French or is written in the mail (English and French given
// names are words there too: "Pierre", "Will").
bool Tagging::ordinaryHere(const Lookup& found)
{
    return found.lowerKnown && (m_loaded->language == english || m_loaded->language == french || inPlay());
}

// The text is written in the mail's language, at least in part: two of
// its words in lower case are that language's, a sentence's first word
// too ("Wir haben Raum."). German's capitalised nouns are then words.
bool Tagging::inPlay()
{
    if (!m_inPlay) {
        int votes = 0;
        QSet<QString> seen;
        for (std::size_t at = 0; at < m_words.size(); ++at) {
            const Word& word = m_words[at];
            if (word.hasDigit || (word.capitalised && !word.sentenceStart))
                continue;
            const QString written = coreOf(word).toString().toLower();
            if (seen.contains(written))
                continue;
            seen.insert(written);
            if (!longerThanAnyKnown(at) && m_loaded->dictionary->knows(normalised(written).toStdString())
                && ++votes >= 2)
                break;
        }
        m_inPlay = votes >= 2;
    }
    return *m_inPlay;
}

Lookup Tagging::lookup(std::size_t at)
{
    if (longerThanAnyKnown(at))
        return {};
    const QString core = normalCore(at);
    const auto cached = m_lookups.constFind(core);
    if (cached != m_lookups.constEnd())
        return *cached;
    Lookup found;
    const QString lower = core.toLower();
    found.calendar = calendarWord(lower);
    found.month = monthName(lower);
    const std::string written = core.toStdString();
    const std::string lowered = lower.toStdString();
    const HunspellDictionary& dictionary = *m_loaded->dictionary;
    const bool inGerman = m_loaded->language == german;
    found.lowerKnown = dictionary.knows(lowered);
    // The French dictionary gives each form its parts of speech.
    if (m_loaded->language == french && found.lowerKnown)
        frenchForms(lower, found);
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
    found.listedGivenName = (marks & listedGivenName(m_loaded->language)) != 0;
    found.listedSurname = (marks & listedSurname(m_loaded->language)) != 0;
    if (inGerman)
        germanForms(core, lowerEntry, found);
    return *m_lookups.insert(core, found);
}

} // namespace scrivla::platform::nameTagging
