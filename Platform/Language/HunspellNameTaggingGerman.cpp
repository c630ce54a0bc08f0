// German's rules: its nouns are written with a capital, so a name is told
// from a noun by its entries and by what stands around it.

#include "Platform/Language/HunspellNameTagging.h"

#include <algorithm>
#include <string>

namespace scrivla::platform::nameTagging {

using namespace Qt::StringLiterals;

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
bool Tagging::germanName(std::size_t at, const Lookup& found, bool start)
{
    if (afterArticleAndAdjectives(at) && listedHere(at, found))
        return !labelled(at);
    if (found.germanName)
        return !(inNounPhrase(at) && !found.person) && !(start && (seenAsWord(at) || startsLabelLine(at)));
    if (found.germanNoun) {
        if (inNounPhrase(at) || labelled(at))
            return false;
        // "aus Wien": a place's preposition takes what a dictionary has
        // as a proper noun, but a person's name only as a noun ("in Kauf
        // nehmen", where Czech has a surname).
        if (((found.place || (found.properElsewhere && !found.person)) && afterPlacePreposition(at))
            || bareAfterPreposition(at, found))
            return true;
        if (start)
            return (((found.person || found.personNoun || listedHere(at, found)) && !pluralSubject(at, found)
                     && !frontedBeforeItsVerb(at) && !opensBeforeItsObject(at) && !germanImperative(at))
                    || afterPersonLabel(at))
                && !startsLabelLine(at) && !seenAsWord(at);
        return (found.markedName || (listedHere(at, found) && amongCapitals(at))) && !seenAsWord(at);
    }
    if (found.germanLowerOnly) {
        if (inNounPhrase(at) || (labelled(at) && !inPersonList(at, found)))
            return false;
        return start ? (((inAnyNameList(at, found) || listedHere(at, found)) && !frontedBeforeItsVerb(at)
                         && !opensBeforeItsObject(at) && !germanImperative(at)
                         && !(beforeGermanNoun(at) && !found.listedGivenName))
                        || afterPersonLabel(at))
                && !startsLabelLine(at) && !seenAsWord(at)
                     : true;
    }
    if (found.markedName || !found.lowerKnown)
        return true;
    return start ? afterPersonLabel(at) : found.properElsewhere;
}

// German puts a name after an article and its adjectives as it puts a
// noun there ("der alte Koch", "die nette Weber"): where German's list of
// persons' names has the word, the name goes. After the article alone
// ("der Koch") it stays a noun.
bool Tagging::afterArticleAndAdjectives(std::size_t at)
{
    const std::optional<std::size_t> between = wordsAfterCompanion(at);
    return between && *between > 0;
}

// A German noun goes bare after a preposition when it is a mass or an
// abstract noun ("mit Freude") or a plural ("Kurse für Anfänger", "über
// Schlagzeuger"), and in short notes a noun of a person too ("mit Jurist
// ganz gut"). Where a list of persons' names has the word (German's, or
// the French and Czech dictionaries' marks), the evidence is even and it
// goes ("mit Winter telefoniert"); another dictionary's capitalised entry,
// a place's or a firm's, says nothing of a German noun. "Ohne" takes any
// noun bare ("ohne Auto", "ohne Spediteur"), so there it tells nothing.
bool Tagging::bareAfterPreposition(std::size_t at, const Lookup& found)
{
    return (found.germanName || found.person || listedHere(at, found)) && at > 0
        && onlySpacesBefore(at)
        && inFolded(germanPrepositions(), at - 1)
        && textOf(m_words[at - 1]).compare(u"ohne"_s, Qt::CaseInsensitive) != 0 && !seenAsWord(at);
}

// A German noun after the given name at `given` is its surname where
// German's list has it ("Sandra Wolf"), where it names a person ("Markus
// Pfarrer"), where a preposition governs the two ("an Andreas Rabe", "mit
// Frank Linde über den Vertrag": a preposition takes one noun phrase, and
// a given name needs no noun after it), or where a dictionary has it with a
// capital, but not at its clause's end after a verb, where it is the verb's
// object ("Ich gebe Anna Recht.").
bool Tagging::germanSurnameAfter(std::size_t given, const Lookup& found) const
{
    // A copula takes one noun phrase as well ("Ansprechpartner ist Ingo
    // Strauß"), a bare noun as an object does not stand before another
    // object's determiner ("hat Ingo Strauß die Zahlen geschickt"), and two
    // words that open the sentence before a verb's third person are its
    // subject ("Ingo Strauß kommt am Freitag").
    static const QSet<QString> copulas{u"ist"_s, u"sind"_s, u"war"_s, u"waren"_s, u"bleibt"_s, u"heißt"_s};
    const bool governed = given > 0 && onlySpacesBefore(given)
        && (inFolded(germanPrepositions(), given - 1) || inFolded(copulas, given - 1));
    const std::size_t after = given + 2;
    const bool followed = sameLine(after) && onlySpacesBefore(after) && !m_words[after].capitalised;
    const bool beforeDeterminer = followed && companionAt(after);
    const bool subject = followed && m_words[given].sentenceStart && textOf(m_words[after]).endsWith(u't')
        && !inFolded(germanPrepositions(), after);
    return found.listedSurname || found.germanName || found.personNoun || governed || beforeDeterminer || subject
        || (found.capitalisedEntry && !endsClause(given + 1));
}

// German puts one part of its sentence before the verb, and the subject
// right after the verb when that part is not it ("Leider kann ich",
// "Gleich komme ich"): a word there is no one's name, nor one that a
// past participle follows ("Ehrlich gesagt", "Gut gemacht"). Alone
// before a comma that opens the rest of the sentence, not a list, it is
// an interjection ("Gut, dann machen wir es so", "Schade, dass").
bool Tagging::frontedBeforeItsVerb(std::size_t at)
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

// German opens a request with its verb's imperative, right before an
// object pronoun or a particle ("Schick mir bitte …", "Schau bitte noch
// einmal …"), where a name would stand before its verb.
bool Tagging::germanImperative(std::size_t at)
{
    const std::size_t next = at + 1;
    if (!sameLine(next) || !onlySpacesBefore(next) || !inFolded(germanRequestFollowers(), next))
        return false;
    const std::string stem = normalCore(at).toLower().toStdString();
    return m_loaded->dictionary->knows(stem + "en") || m_loaded->dictionary->knows(stem + "n");
}

// A comma or a conjunction joins the word to a capitalised word: one of a
// list, of names ("Fink, Strauß und Adler", "sowohl Koch als auch Weber")
// or of nouns ("Äpfel, Birnen und Trauben"), which a name list tells
// apart.
bool Tagging::amongCapitals(std::size_t at) const
{
    const auto capital = [this](std::size_t word) {
        return exists(word) && m_words[word].capitalised && !m_words[word].hasDigit;
    };
    const auto comma = [this](std::size_t right) { return sameLine(right) && gapBefore(right).trimmed() == u","; };
    // The words of the conjunction that starts at `word`.
    const auto conjunction = [this](std::size_t word) -> std::size_t {
        if (!sameLine(word) || !onlySpacesBefore(word))
            return 0;
        if (in(listConjunctions(german), word))
            return 1;
        return textOf(m_words[word]) == u"als" && sameLine(word + 1) && onlySpacesBefore(word + 1)
                && textOf(m_words[word + 1]) == u"auch"
            ? 2
            : 0;
    };
    if ((at > 0 && comma(at) && capital(at - 1)) || (comma(at + 1) && capital(at + 1)))
        return true;
    for (std::size_t length = 1; length <= 2; ++length)
        if (at > length && onlySpacesBefore(at) && conjunction(at - length) == length && capital(at - length - 1))
            return true;
    const std::size_t after = conjunction(at + 1);
    return after > 0 && onlySpacesBefore(at + 1 + after) && capital(at + 1 + after);
}

// A German noun follows: a word German has only in lower case is its
// adjective there ("Gute Nachrichten", "Kurze Info"), as a surname is
// before no noun; a given name is before its surname ("Kurt Fischer").
bool Tagging::beforeGermanNoun(std::size_t at)
{
    const std::size_t next = at + 1;
    return sameLine(next) && onlySpacesBefore(next) && m_words[next].capitalised && !m_words[next].hasDigit
        && lookup(next).germanNoun;
}

// A German past participle that is an entry of its own and of a verb
// the dictionary has ("gesagt" of "sagen", "gemeldet" of "melden",
// "gegeben" of "geben"); not a verb's present form as well ("gehört"
// of "gehören").
bool Tagging::germanParticiple(std::size_t at)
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
bool Tagging::objectOfHave(std::size_t at) const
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

// A German noun at a sentence's start is a plural when a plural verb
// follows it ("Fischer fahren"): a name is one person. Before a
// conjunction it is the first of several, of nouns ("Brot und Butter") or
// of names ("Koch und Weber sind dabei"): a word German's list of persons'
// names has goes there, as the sentence cannot tell.
bool Tagging::pluralSubject(std::size_t at, const Lookup& found) const
{
    const std::size_t next = at + 1;
    if (!sameLine(next) || !onlySpacesBefore(next) || m_words[next].capitalised)
        return false;
    return textOf(m_words[next]).endsWith(u"en") || (in(listConjunctions(german), next) && !listedHere(at, found));
}

bool Tagging::afterPlacePreposition(std::size_t at) const
{
    return at > 0 && onlySpacesBefore(at) && inFolded(placePrepositions(), at - 1);
}

// What German's dictionary says of a capitalised word beyond its entries:
// a noun, a lower-case word's form only, a noun of a person.
void Tagging::germanForms(const QString& core, bool lowerEntry, Lookup& found) const
{
    const HunspellDictionary& dictionary = *m_loaded->dictionary;
    // A compound it knows has no entry of its own ("Vorlesung").
    found.germanNoun = (found.germanNoun || (!lowerEntry && dictionary.knows(core.toStdString()))) && !found.germanName;
    found.germanLowerOnly = lowerEntry && !found.germanNoun && !found.germanName;
    if (found.germanNoun) {
        const QString feminine = (core.endsWith(u'e') ? core.chopped(1) : core) + u"in"_s;
        const std::vector<std::string> forms = dictionary.analyses(feminine.toStdString());
        found.personNoun = std::any_of(forms.begin(), forms.end(), [&](const std::string& analysis) {
            return QString::fromStdString(analysis).split(u' ', Qt::SkipEmptyParts).contains(u"st:"_s + core);
        });
    }
}

} // namespace scrivla::platform::nameTagging
