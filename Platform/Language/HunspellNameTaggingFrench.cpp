// French's rules beyond those it shares with Spanish and Italian: French
// writes its nouns with a determiner that agrees with them, in lower case,
// and capitalises only the first word of a body's or a title's name.

#include "Platform/Language/HunspellNameTagging.h"

#include <algorithm>

namespace scrivla::platform::nameTagging {

using namespace Qt::StringLiterals;

namespace {

// The object pronouns and the negation that stand between a subject and
// its verb ("Mercier nous rejoint", "Mercier ne viendra pas").
const QSet<QString>& frenchCliticsBeforeVerb()
{
    static const QSet<QString> words{u"me"_s, u"te"_s, u"se"_s, u"le"_s, u"la"_s, u"les"_s, u"lui"_s, u"leur"_s,
        u"nous"_s, u"vous"_s, u"y"_s, u"en"_s, u"ne"_s};
    return words;
}

} // namespace

// A verb of the third person follows the word, right after it or after
// the pronouns that go before a verb ("Mercier vérifiera", "Mercier l'a
// renvoyé", "Mercier nous rejoint"): the word is that verb's subject.
bool Tagging::beforeFrenchVerb(std::size_t at)
{
    std::size_t next = at + 1;
    for (int clitics = 0; clitics <= 2; ++clitics, ++next) {
        if (!sameLine(next) || !onlySpacesBefore(next) || m_words[next].capitalised || m_words[next].hasDigit)
            return false;
        if (lookup(next).thirdPersonVerb || elidedBeforeVerb(next))
            return true;
        if (!inFolded(frenchCliticsBeforeVerb(), next))
            return false;
    }
    return false;
}

// A pronoun elided onto a verb of the third person ("l'a", "m'envoie",
// "n'est").
bool Tagging::elidedBeforeVerb(std::size_t at) const
{
    static const QSet<QString> elided{u"l"_s, u"m"_s, u"t"_s, u"s"_s, u"n"_s};
    const QStringView whole = textOf(m_words[at]);
    const qsizetype apostrophe = firstApostrophe(whole);
    if (longerThanAnyKnown(at) || apostrophe + 1 >= whole.size()
        || !elided.contains(whole.left(apostrophe).toString().toLower()))
        return false;
    Lookup verb;
    frenchForms(normalised(whole.mid(apostrophe + 1)).toLower(), verb);
    return verb.thirdPersonVerb;
}

// A lower-case word on the same line after the word that starts its
// complement, as a heading's noun takes one ("Budget du bureau", "Point
// sur le budget"), or joins it to another ("Budget et coûts"): a
// preposition, a determiner, or a conjunction before a lower-case word.
// Nothing in lower case follows: a capital, a digit, a sign.
bool Tagging::beforeComplement(std::size_t at) const
{
    static const QSet<QString> prepositions{u"à"_s, u"au"_s, u"aux"_s, u"de"_s, u"d"_s, u"dans"_s, u"sur"_s, u"sous"_s,
        u"avec"_s, u"pour"_s, u"par"_s, u"chez"_s, u"sans"_s, u"vers"_s, u"entre"_s, u"contre"_s, u"selon"_s,
        u"après"_s, u"avant"_s, u"pendant"_s, u"depuis"_s};
    if (!sameLine(at) || !onlySpacesBefore(at) || m_words[at].capitalised || m_words[at].hasDigit)
        return true;
    const QString word = textOf(m_words[at]).toString().toLower();
    const qsizetype apostrophe = firstApostrophe(word);
    return prepositions.contains(word.left(apostrophe)) || companionAt(at)
        || (in(listConjunctions(french), at) && sameLine(at + 1) && !m_words[at + 1].capitalised);
}

// No Title Case run, though its words are capitalised: French gives a
// body's or a title's name its article and capitalises its first word ("le
// Conseil d'administration", "la Recherche et Développement"). Two
// capitalised words with no article before them, joined by "et" or "ou",
// are two persons ("Caron et Poirier arrivent", "avec Mouton et Lion"; at a
// sentence's start only before their verb), and a given name before a
// capitalised word, or two capitalised words that open a sentence before
// its verb, are a person's name ("Pierre Mouton"), where no other
// capitalised word runs on either side; a determiner with a capital opens
// its sentence ("Les Mercier arrivent").
bool Tagging::frenchPersonRun(std::size_t at)
{
    if (m_loaded->language != french)
        return false;
    const auto given = [this](std::size_t word) {
        const Lookup found = lookup(word);
        return (found.givenName || found.listedGivenName) && !calendarAt(word) && !closedWord(word);
    };
    const auto joined = [this](std::size_t word) { return exists(word) && joinsName(word) && candidate(word); };
    const auto conjunction = [this](std::size_t word) {
        return exists(word) && onlySpacesBefore(word) && !m_words[word].capitalised
            && in(listConjunctions(french), word);
    };
    // A pronoun or an article elided onto the next word takes the
    // sentence's capital, not a title's ("C'est Mouton et Lion qui …").
    const auto elidedStart = [this](std::size_t word) {
        const QStringView whole = textOf(m_words[word]);
        const qsizetype apostrophe = firstApostrophe(whole);
        return m_words[word].sentenceStart && apostrophe > 0 && apostrophe <= 2 && apostrophe + 1 < whole.size();
    };
    const auto alone = [&](std::size_t first, std::size_t last) {
        const bool titleBefore = first > 0 && joinsName(first)
            && ((m_words[first - 1].capitalised && !elidedStart(first - 1))
                || (first > 1 && titleJoiner(first - 1) && m_words[first - 2].capitalised));
        const bool titleAfter = joined(last + 1) || (titleJoiner(last + 1) && joined(last + 2));
        return !titleBefore && !titleAfter && (!inNounPhrase(first) || namesOfPluralNoun(first))
            && !closedWord(first) && !closedWord(last);
    };
    if (!candidate(at))
        return false;
    if (at > 0 && joinsName(at) && m_words[at - 1].sentenceStart && companionAt(at - 1) && !joined(at + 1)
        && !(titleJoiner(at + 1) && joined(at + 2)))
        return true;
    // A person's name opens a sentence before its verb; a body's would
    // take its article ("Cerise Mignon nous rejoint").
    const auto named = [&](std::size_t first) {
        return (given(first) || (m_words[first].sentenceStart && beforeFrenchVerb(first + 1)))
            && alone(first, first + 1);
    };
    if (joined(at + 1) && named(at))
        return true;
    if (at > 0 && joinsName(at) && candidate(at - 1) && named(at - 1))
        return true;
    // At a sentence's or a line's start, a heading joins its nouns too
    // ("Budget et Suivi"); persons there are the subject of a verb.
    const auto pair = [&](std::size_t first, std::size_t last) {
        return alone(first, last) && (!m_words[first].sentenceStart || beforeFrenchVerb(last));
    };
    if (conjunction(at + 1) && exists(at + 2) && onlySpacesBefore(at + 2) && candidate(at + 2) && pair(at, at + 2))
        return true;
    return at > 1 && conjunction(at - 1) && onlySpacesBefore(at) && candidate(at - 2) && pair(at - 2, at);
}

// Before a surname of French's list or one a dictionary marks, or a name
// that is no French word ("Abdias"; not "Joyeux Noël"), with a space
// between and no other capitalised word beside them, a capitalised word is
// its given name, at a sentence's start too ("Alizée Pasteur nous
// rejoint"); so is any there, where the two open the sentence before its
// verb ("Cerise Mignon nous rejoint").
bool Tagging::beforeFrenchSurname(std::size_t at)
{
    const std::size_t next = at + 1;
    if (m_loaded->language != french || !exists(next) || !joinsName(next) || !candidate(next) || closedWord(at)
        || closedWord(next) || (exists(next + 1) && joinsName(next + 1) && candidate(next + 1)))
        return false;
    const Lookup surname = lookup(next);
    if (calendarAt(next) || calendarAt(at))
        return false;
    return surname.listedSurname || (surname.person && (!surname.givenName || !surname.lowerKnown))
        || (m_words[at].sentenceStart && beforeFrenchVerb(next));
}

// A French noun agrees with its determiner and adjectives: a word French
// has only as feminine after a masculine one ("le jeune Vallée", "notre
// cher vieux Vallée"), or only as masculine after a feminine one ("la
// petite Mouton"), is a name, as French writes no word there.
bool Tagging::disagreesInGender(std::size_t at, const Lookup& found)
{
    if (m_loaded->language != french || (!found.feminineOnly && !found.masculineOnly) || elidedCompanion(at))
        return false;
    const std::optional<std::size_t> article = articleBeforeAdjectives(at);
    if (!article)
        return false;
    bool masculine = inFolded(masculineSingulars(french), *article);
    bool feminine = inFolded(feminineSingulars(french), *article);
    for (std::size_t adjective = *article + 1; adjective < at; ++adjective) {
        const Lookup between = lookup(adjective);
        masculine = masculine || between.masculineOnly;
        feminine = feminine || between.feminineOnly;
    }
    return (found.feminineOnly && masculine && !feminine) || (found.masculineOnly && feminine && !masculine);
}

// Capitalised words in a list or a pair after a plural noun are its
// members' names ("mes collègues Mouton et Lion", "nos clients Mouton,
// Lion et Faucon").
bool Tagging::namesOfPluralNoun(std::size_t at)
{
    if (m_loaded->language != french || at == 0 || !onlySpacesBefore(at) || m_words[at - 1].capitalised
        || companionAt(at - 1) || !lookup(at - 1).pluralOnly)
        return false;
    const std::size_t next = at + 1;
    const QStringView gap = gapAfter(at).trimmed();
    if (gap == QStringView(u","))
        return sameLine(next) && candidate(next);
    return gap.isEmpty() && exists(next) && in(listConjunctions(french), next) && exists(next + 1)
        && onlySpacesBefore(next + 1) && candidate(next + 1);
}

// French names a family by its name after the noun ("la famille Mouton").
bool Tagging::afterFrenchFamilyNoun(std::size_t at) const
{
    return m_loaded->language == french && at > 0 && onlySpacesBefore(at) && inFolded(familyNouns(), at - 1);
}

} // namespace scrivla::platform::nameTagging
