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
bool Tagging::bareAfterPreposition(std::size_t at, const Lookup& found)
{
    return (found.personNoun || inAnyNameList(at, found)) && at > 0 && onlySpacesBefore(at)
        && inFolded(germanPrepositions(), at - 1)
        && textOf(m_words[at - 1]).compare(u"ohne"_s, Qt::CaseInsensitive) != 0 && !seenAsWord(at);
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

// A German noun at a sentence's start is the first of several or a
// plural when a plural verb or a conjunction follows it ("Fischer
// fahren", "Koch und Kellner haben"): a name is one person.
bool Tagging::pluralSubject(std::size_t at) const
{
    const std::size_t next = at + 1;
    if (!sameLine(next) || !onlySpacesBefore(next) || m_words[next].capitalised)
        return false;
    return textOf(m_words[next]).endsWith(u"en") || in(listConjunctions(german), next);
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
