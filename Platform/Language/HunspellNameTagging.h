#pragma once
// The name tagger's walk over one text: its words, the places names stand,
// and what the dictionaries and the sentence say of a capitalised word.
// Each language's own rules live in a file of their own.

#include "Platform/Language/HunspellDictionary.h"
#include "Platform/Language/HunspellNameEntries.h"
#include "Platform/Language/HunspellNameTagger.h"
#include "Platform/Language/HunspellNameTaggerLexicon.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace scrivla::platform {

// The dictionary of a tagger's language, and the entries of all.
struct HunspellNameTagger::Loaded {
    nameLexicon::Language language = nameLexicon::english;
    std::shared_ptr<const HunspellDictionary> dictionary;
    std::shared_ptr<const NameEntries> names;
    // The code points of the longest word in normal form C that the
    // dictionary, the name entries or the calendar's words can know.
    std::size_t longestKnownWord = 0;
};

namespace nameTagging {

using namespace nameLexicon;

inline bool isApostrophe(QChar c)
{
    return c == u'\'' || c == u'\u2019';
}

// Where the word's first apostrophe stands; its length when it has none.
inline qsizetype firstApostrophe(QStringView word)
{
    return std::find_if(word.begin(), word.end(), isApostrophe) - word.begin();
}

inline bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029' || c == u'\u0085' || c == u'\v'
        || c == u'\f';
}

inline bool isHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009';
}

inline bool isHyphen(QChar c)
{
    return c == u'-' || c == u'\u2010' || c == u'\u2011';
}

// Lower-cased words of the calendar: a weekday's, a month's or one of the
// languages' names in any of the languages; a month's.
bool calendarWord(const QString& lower);
bool monthName(const QString& lower);

// Unicode decomposes no character into more than four code points, so
// normal form C keeps at least a quarter of a word's.
inline constexpr std::size_t longestCanonicalDecomposition = 4;

struct Word {
    qsizetype start = 0;
    qsizetype end = 0;
    // Without an elided article before an apostrophe ("l'Italia") or a
    // clitic after it ("Jana's", "I'm").
    qsizetype coreStart = 0;
    qsizetype coreEnd = 0;
    qsizetype codePoints = 0;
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
    // In French mail: French has it only in the singular; only in the
    // plural.
    bool singularOnly = false;
    bool pluralOnly = false;
    // In French mail, of its lower-case form: a noun or an adjective that
    // is nothing else but a verb's form; a verb's third person.
    bool nounOrVerbOnly = false;
    bool thirdPersonVerb = false;
    // In French mail, of its lower-case form: French has it only as a
    // feminine word ("vallée", "joyeuse").
    bool feminineOnly = false;
    // In French mail, of its lower-case form: French has it only as a
    // masculine word ("mouton").
    bool masculineOnly = false;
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
    // In Spanish and Italian mail: every verb the dictionary makes it of
    // makes it as its past participle ("confirmada", "confermata"), no
    // person's form.
    bool participle = false;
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
    // The list of persons' names of the mail's language has it: as a given
    // name, as a surname.
    bool listedGivenName = false;
    bool listedSurname = false;
};

// The names of one text, found in one walk.
class Tagging {
public:
    Tagging(const QString& text, const HunspellNameTagger::Loaded& loaded);

    std::vector<Span> run();
    HunspellNameTagger::Steps steps() const { return m_steps; }

private:
    // How a name was found: by what the dictionaries or a title say of it,
    // or by where it stands (after a greeting, on a sign-off's line).
    enum class Found { asName, byPlace };

    // The walk over the places where names stand.
    Word makeWord(qsizetype start, qsizetype end);
    static bool endsSentence(QStringView gap);
    bool afterBulletMarker(QStringView gap) const;
    QStringView textOf(const Word& word) const { return QStringView(m_text).mid(word.start, word.end - word.start); }
    QStringView coreOf(const Word& word) const
    {
        return QStringView(m_text).mid(word.coreStart, word.coreEnd - word.coreStart);
    }
    QStringView gapBefore(std::size_t at) const;
    QStringView gapAfter(std::size_t at) const;
    bool exists(std::size_t at) const { return at < m_words.size(); }
    bool sameLine(std::size_t at) const { return exists(at) && !m_words[at].lineStart; }
    bool joinsName(std::size_t at) const;
    bool onlySpacesBefore(std::size_t at) const;
    bool in(const QSet<QString>& set, std::size_t at) const { return set.contains(textOf(m_words[at]).toString()); }
    bool inFolded(const QSet<QString>& set, std::size_t at) const
    {
        return set.contains(textOf(m_words[at]).toString().toLower());
    }
    std::size_t phraseAt(const Phrases& list, std::size_t at) const;
    bool isTitle(std::size_t at) const;
    void use(std::size_t from, std::size_t to);
    void addName(std::size_t from, std::size_t to, TaggedName::Kind kind, Found found = Found::asName);
    void namesInListsOfNames();
    bool mayBeListedName(std::size_t at);
    struct ListLink {
        std::size_t word;
        // Across the conjunction that ends the list, not a comma.
        bool conjunction;
    };
    std::optional<ListLink> listLink(std::size_t at, bool after) const;
    bool listedWith(std::size_t at, bool after) const;
    bool amongPersons(std::size_t at) const;
    void sameWordsAsNames();
    QString normalCore(std::size_t at) const;
    bool longerThanAnyKnown(std::size_t at) const;
    QString normalised(QStringView text) const;
    std::optional<std::size_t> positionRun(std::size_t at, std::size_t longest = 5) const;
    void namelessAt(std::size_t at);
    void greetingAt(std::size_t at);
    bool closesAddress(std::size_t at) const;
    void opensSentenceAfterGreeting(std::size_t last);
    std::size_t skipTitles(std::size_t at);
    void signOffAt(std::size_t at);
    bool nameLine(std::size_t from, std::size_t to);
    void legalFormAt(std::size_t at);
    void titleAt(std::size_t at);
    void dictionaryNameAt(std::size_t at);
    bool candidate(std::size_t at) const;
    std::vector<Span> merged() const;

    // What a word is, in every language.
    bool isName(std::size_t at);
    bool afterPersonLabel(std::size_t at) const;
    bool inPersonList(std::size_t at, const Lookup& found) const;
    bool inAnyNameList(std::size_t at, const Lookup& found) const;
    bool listedHere(std::size_t at, const Lookup& found) const;
    bool opensBeforeItsObject(std::size_t at) const;
    bool startsLabelLine(std::size_t at) const;
    bool endsClause(std::size_t at) const;
    bool closedWord(std::size_t at) const;
    bool calendarAt(std::size_t at);
    bool numberAt(std::size_t at) const;
    bool lowerCaseCalendarWord(std::size_t at) const;
    bool opensPhrase(const Phrases& list, std::size_t at, bool introducesLabel) const;
    bool afterNounCompanion(std::size_t at) const;
    bool companionAt(std::size_t at) const;
    bool elidedCompanion(std::size_t at) const;
    bool inNounPhrase(std::size_t at);
    std::optional<std::size_t> wordsAfterCompanion(std::size_t at);
    bool labelled(std::size_t at) const;
    bool phraseEndsBefore(const Phrases& list, std::size_t at,
                          const std::function<bool(std::size_t)>& fits = {}) const;
    bool seenAsWord(std::size_t at);
    bool inTitleCase(std::size_t at);
    bool titleWord(std::size_t word);
    bool titleWordByItself(std::size_t word);
    bool titleJoiner(std::size_t word) const;
    std::optional<std::size_t> nextInTitleRun(std::size_t at);
    std::size_t titleRunEnd(std::size_t from);
    void workOutTitleRuns();
    bool loneLetter(std::size_t at) const;
    bool givenNameLike(std::size_t at);
    bool extendsRight(std::size_t at);
    bool ordinaryHere(const Lookup& found);
    bool inPlay();
    Lookup lookup(std::size_t at);

    // German.
    bool germanName(std::size_t at, const Lookup& found, bool start);
    bool afterArticleAndAdjectives(std::size_t at);
    bool bareAfterPreposition(std::size_t at, const Lookup& found);
    bool frontedBeforeItsVerb(std::size_t at);
    bool germanParticiple(std::size_t at);
    bool germanImperative(std::size_t at);
    bool beforeGermanNoun(std::size_t at);
    bool amongCapitals(std::size_t at) const;
    bool germanSurnameAfter(std::size_t given, const Lookup& found) const;
    bool objectOfHave(std::size_t at) const;
    bool pluralSubject(std::size_t at, const Lookup& found) const;
    bool afterPlacePreposition(std::size_t at) const;
    void germanForms(const QString& core, bool lowerEntry, Lookup& found) const;

    // French, Spanish and Italian.
    bool bareBeforeVerb(std::size_t at, const Lookup& found);
    std::optional<std::size_t> articleBeforeAdjectives(std::size_t at);
    std::optional<std::size_t> feminineArticleBefore(std::size_t at);
    bool disagreesWithArticle(std::size_t at, const Lookup& found);
    bool womansSurname(std::size_t at, const Lookup& found);
    bool bareSingularNoun(std::size_t at, const Lookup& found);
    bool frenchBeingAfterAdjective(std::size_t at, const Lookup& found);
    bool afterChez(std::size_t at) const;
    bool familyByName(std::size_t at, const Lookup& found) const;
    void frenchForms(const QString& lower, Lookup& found) const;
    bool hasFrenchWomansForm(const QString& lower) const;
    void romanceForms(const QString& lower, Lookup& found) const;

    // Spanish and Italian.
    bool thirdPersonVerbAt(std::size_t at);
    bool standsBeforeVerb(std::size_t at) const;
    bool verbAfterSubject(std::size_t last, bool list);
    bool bareSubject(std::size_t at, const Lookup& found);
    bool opensQuestion(std::size_t at, const Lookup& found);
    bool prepositionOpens(std::size_t at);
    bool opensAfterBreak(std::size_t at) const;
    bool pairAfterBarePreposition(std::size_t at);
    bool surnameAfterListedGivenName(std::size_t at);
    bool spanishFamily(std::size_t at) const;
    bool underPersonLabel(std::size_t at);
    bool articleOpensSentence(std::size_t at);
    bool verbBetween(std::size_t at);

    // French.
    bool beforeFrenchVerb(std::size_t at);
    bool elidedBeforeVerb(std::size_t at) const;
    bool beforeComplement(std::size_t at) const;
    bool frenchPersonRun(std::size_t at);
    bool beforeFrenchSurname(std::size_t at);
    bool disagreesInGender(std::size_t at, const Lookup& found);
    bool afterFrenchFamilyNoun(std::size_t at) const;
    bool namesOfPluralNoun(std::size_t at);

    // English.
    bool beforeFamilyNoun(std::size_t at) const;
    bool nounNotVerb(std::size_t at) const;

    // Czech.
    bool czechNounPhrase(std::size_t at) const;
    bool undeclinedAfterCzechPreposition(std::size_t at) const;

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
    // The last word of each word's Title Case run as if none were used,
    // and the word a run ending there is judged by, worked out when first
    // asked; the capitalised words used so far.
    std::vector<std::size_t> m_titleRunEnds;
    std::vector<std::size_t> m_titleRunWords;
    std::set<std::size_t> m_usedCapitals;
    // Whether each word's sentence ends in a question mark, worked out when
    // first asked.
    std::vector<bool> m_questions;
    mutable HunspellNameTagger::Steps m_steps;
};

} // namespace nameTagging

} // namespace scrivla::platform
