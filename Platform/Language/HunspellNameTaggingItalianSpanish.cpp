// The rules of Spanish and Italian alone: a noun takes its article, so a
// capitalised word bare where a noun would have one is a name; a verb
// opens a question.

#include "Platform/Language/HunspellNameTagging.h"

#include <algorithm>
#include <array>

namespace scrivla::platform::nameTagging {

using namespace Qt::StringLiterals;

namespace {

bool spanishOrItalian(Language language)
{
    return language == spanish || language == italian;
}

// The unstressed pronouns that stand between a subject and its verb ("Rossi
// mi manda", "Moreno lo devolvió"), and the negation and the adverbs of time
// that do ("Rossi non ha", "Moreno ya ha").
const QSet<QString>& beforeTheVerb(Language language)
{
    static const std::array<QSet<QString>, 2> sets{
        wordSet({u"me", u"te", u"se", u"nos", u"os", u"lo", u"la", u"los", u"las", u"le", u"les", u"no", u"ya",
                 u"nunca", u"también", u"todavía", u"siempre"}),
        wordSet({u"mi", u"ti", u"ci", u"vi", u"si", u"lo", u"la", u"li", u"le", u"gli", u"ne", u"me", u"te",
                 u"ce", u"ve", u"se", u"glielo", u"gliela", u"non", u"già", u"ancora", u"anche", u"sempre",
                 u"mai", u"appena"}),
    };
    return sets[language == spanish ? 0 : 1];
}

// Adverbs of time and place that open a sentence before its verb and its
// subject ("Stamattina mi ha chiamato Rossi", "Anoche llegó Moreno").
const QSet<QString>& sentenceAdverbs(Language language)
{
    static const std::array<QSet<QString>, 2> sets{
        wordSet({u"anoche", u"anteayer", u"anteanoche", u"enseguida", u"recién", u"primero", u"ahí", u"allí",
                 u"allá", u"arriba", u"abajo", u"dentro", u"fuera", u"cerca", u"lejos", u"juntos", u"adjunto",
                 u"adjunta", u"temprano"}),
        wordSet({u"stamattina", u"stamani", u"stasera", u"stanotte", u"finora", u"ormai", u"oramai",
                 u"dopodomani", u"altrimenti", u"insieme", u"sotto", u"sopra", u"dentro", u"fuori", u"lì", u"là",
                 u"laggiù", u"lassù", u"allegato", u"allegata"}),
    };
    return sets[language == spanish ? 0 : 1];
}

// Prepositions that the closed words leave out, as they are names as well
// ("Durante", "Salvo", "Secondo"): one opens a sentence before its noun
// phrase.
const QSet<QString>& openingPrepositions(Language language)
{
    static const std::array<QSet<QString>, 2> sets{
        wordSet({u"salvo", u"excepto", u"bajo", u"menos", u"vía", u"cabe"}),
        wordSet({u"durante", u"salvo", u"secondo", u"tranne", u"eccetto", u"circa", u"malgrado", u"nonostante",
                 u"lungo", u"mediante", u"dietro", u"davanti", u"attraverso", u"riguardo", u"rispetto", u"vicino",
                 u"accanto"}),
    };
    return sets[language == spanish ? 0 : 1];
}

// The third persons of the auxiliaries and modals, which the dictionaries
// have as entries of their own rather than as forms of a verb. Not the
// copula: a noun bare before it opens a heading as well ("Budget è …").
const QSet<QString>& auxiliaries(Language language)
{
    static const std::array<QSet<QString>, 2> sets{
        wordSet({u"ha", u"han", u"había", u"habían", u"habrá", u"habrán", u"está", u"están", u"estará",
                 u"estarán", u"puede", u"pueden", u"podrá", u"podrán", u"debe", u"deben", u"va", u"van", u"hace",
                 u"hacen", u"sabe", u"saben", u"quiere", u"quieren", u"tiene", u"tienen", u"estuvo", u"hizo"}),
        wordSet({u"ha", u"hanno", u"aveva", u"avevano", u"avrà", u"avranno", u"sta", u"stanno", u"può",
                 u"possono", u"potrà", u"potranno", u"deve", u"devono", u"dovrà", u"dovranno", u"va", u"vanno",
                 u"fa", u"fanno", u"sa", u"sanno", u"vuole", u"vogliono", u"ebbe", u"fece"}),
    };
    return sets[language == spanish ? 0 : 1];
}

// The copula's third persons plural: after a single bare word the copula
// may open a heading ("Budget è …"), after a list of capitalised words its
// plural follows their subject ("Verde e Grigio saranno").
const QSet<QString>& pluralCopulas(Language language)
{
    static const std::array<QSet<QString>, 2> sets{
        wordSet({u"son", u"eran", u"serán", u"fueron", u"sean", u"serían"}),
        wordSet({u"sono", u"erano", u"saranno", u"furono", u"siano", u"sarebbero"}),
    };
    return sets[language == spanish ? 0 : 1];
}

// Spanish's plural articles and determiners: a family by its name follows
// one without its plural's ending ("los García", "los Moreno").
const QSet<QString>& spanishPlurals()
{
    static const QSet<QString> words = wordSet({u"los", u"unos", u"estos", u"esos", u"aquellos"});
    return words;
}

} // namespace

// A verb of the third person at `at` that can follow a subject: a form the
// dictionary makes of a verb with the third person's ending, singular or
// plural ("controllerà", "revisarán", "arrivano"), or an auxiliary.
bool Tagging::thirdPersonVerbAt(std::size_t at)
{
    if (!sameLine(at) || !onlySpacesBefore(at) || m_words[at].capitalised || m_words[at].hasDigit)
        return false;
    const Language language = m_loaded->language;
    if (inFolded(auxiliaries(language), at))
        return true;
    if (closedWord(at))
        return false;
    const QStringView verb = coreOf(m_words[at]);
    static const QString singularEndings = QStringLiteral("aeàèòìéáóí");
    // Not "-ón" or "-ión", which end nouns the dictionary makes of verbs.
    static const std::array<QStringView, 4> spanishPluralEndings{u"an", u"en", u"án", u"én"};
    const bool ending = !verb.isEmpty()
        && (singularEndings.contains(verb.back())
            || (language == italian ? verb.endsWith(u"no"_s)
                                    : std::ranges::any_of(spanishPluralEndings, [&](QStringView end) {
                                          return verb.endsWith(end);
                                      })));
    if (!ending)
        return false;
    // The dictionary gives some Italian futures no entry they are forms of
    // ("rivedranno"); a past participle is no person's form ("¿Sigue
    // confirmada la cita?").
    const Lookup found = lookup(at);
    return (found.verbForm && !found.participle)
        || (language == italian && found.lowerKnown && (verb.endsWith(u"rà"_s) || verb.endsWith(u"ranno"_s)));
}

// One of the pronouns and adverbs that stand between a subject and its
// verb, not the verb, though the dictionary may make it a verb's form too
// ("ancora" of "ancorare").
bool Tagging::standsBeforeVerb(std::size_t at) const
{
    return spanishOrItalian(m_loaded->language) && !m_words[at].capitalised
        && inFolded(beforeTheVerb(m_loaded->language), at);
}

// The verb after a subject that ends at `last`, across the pronouns and
// adverbs that stand between ("Rossi mi manda", "Moreno ya ha").
bool Tagging::verbAfterSubject(std::size_t last, bool list)
{
    std::size_t next = last + 1;
    bool article = false;
    for (int between = 0; between < 3 && sameLine(next) && onlySpacesBefore(next) && standsBeforeVerb(next);
         ++between) {
        article = article || companionAt(next);
        ++next;
    }
    // A pronoun that is an article too ("la", "lo") stands before a verb
    // only where the next word can be nothing else: an auxiliary, or a
    // form the dictionary has of verbs alone ("Moreno lo devolvió"; not
    // "Fijé la fecha").
    if (article && !inFolded(auxiliaries(m_loaded->language), next)
        && !(exists(next) && lookup(next).verbOnly))
        return false;
    if (list && sameLine(next) && onlySpacesBefore(next) && inFolded(pluralCopulas(m_loaded->language), next))
        return true;
    return thirdPersonVerbAt(next);
}

// A capitalised word of Spanish or Italian bare at a sentence's start, alone
// or with the others of a list of such words, as the subject of the verb
// after them ("Corvo mi manda", "Verde e Grigio saranno", "Toro, Lobo y
// Cuervo revisarán"): a noun there takes its article. Not an adverb, an
// infinitive or a verb's first person ("Finalmente arriva", "Spero vada").
bool Tagging::bareSubject(std::size_t at, const Lookup& found)
{
    const Language language = m_loaded->language;
    if (!spanishOrItalian(language) || inFolded(functionWords(language), at) || companionAt(at)
        || inFolded(sentenceAdverbs(language), at))
        return false;
    const QString lower = normalCore(at).toLower();
    if ((found.verbOnly && (!found.verbForm || lower.endsWith(u'o'))) || lower.endsWith(u"mente"_s))
        return false;
    // The list's words: capitalised, joined by commas and a conjunction.
    std::size_t last = at;
    while (sameLine(last + 1)) {
        const std::size_t next = last + 1;
        const QStringView gap = gapBefore(next).trimmed();
        if (gap == u"," && m_words[next].capitalised && !m_words[next].hasDigit) {
            last = next;
        } else if (gap.isEmpty() && in(listConjunctions(language), next) && sameLine(next + 1)
                   && onlySpacesBefore(next + 1) && m_words[next + 1].capitalised && !m_words[next + 1].hasDigit) {
            last = next + 1;
        } else {
            break;
        }
    }
    return verbAfterSubject(last, last > at);
}

// A preposition that is a name as well, opening the sentence before a
// word in lower case that is not its verb: the preposition ("Durante la
// riunione abbiamo …", "Salvo imprevisti, …", "Secondo te, …"; not "Salvo
// ha confermato", nor under a label that asks for persons).
bool Tagging::prepositionOpens(std::size_t at)
{
    const Language language = m_loaded->language;
    const std::size_t next = at + 1;
    return spanishOrItalian(language) && inFolded(openingPrepositions(language), at) && sameLine(next)
        && onlySpacesBefore(next) && !m_words[next].capitalised && !m_words[next].hasDigit
        && !verbAfterSubject(at, false) && !afterPersonLabel(at) && !underPersonLabel(at);
}

// A Spanish or Italian verb of the third person that opens a question,
// before its subject or object ("¿Llega el paquete?", "Costa molto?"); not
// a name before its verb ("Costa arriva domani?"). A verb's form that no
// name list has is the verb even before another verb's form, which is then
// an adjective's or a noun's ("Vale la pena …?", "Resta ancora valida
// l'offerta?"): a question puts its verb first, and a noun bare before a
// verb would be a name no list knows.
bool Tagging::opensQuestion(std::size_t at, const Lookup& found)
{
    if (!spanishOrItalian(m_loaded->language) || !found.verbForm)
        return false;
    if ((inPersonList(at, found) || listedHere(at, found)) && verbAfterSubject(at, false))
        return false;
    static const QString sentenceMarks = QStringLiteral(".!?…");
    if (m_questions.empty()) {
        m_questions.resize(m_words.size());
        bool question = false;
        for (std::size_t word = m_words.size(); word-- > 0;) {
            const QStringView after = gapAfter(word);
            // A full stop before a word in lower case or a number, or what
            // stands for one ("[detail]"), ends an abbreviation, not the
            // sentence ("la fattura n. 123?").
            const QStringView mark = after.trimmed();
            const bool abbreviation = mark.startsWith(u'.') && sameLine(word + 1) && !m_words[word + 1].capitalised
                && std::all_of(mark.begin() + 1, mark.end(), [](QChar c) { return c.isSpace() || c == u'['; });
            // A line that mail wraps goes on in lower case on the next.
            const bool wrapped = exists(word + 1) && mark.isEmpty() && after.count(u'\n') == 1
                && !m_words[word + 1].capitalised && !m_words[word + 1].hasDigit;
            if ((std::any_of(after.begin(), after.end(), [](QChar c) { return sentenceMarks.contains(c); })
                 && !abbreviation)
                || (!sameLine(word + 1) && !wrapped))
                question = after.contains(u'?');
            m_questions[word] = question;
        }
    }
    return m_questions[at] || gapBefore(at).contains(u'¿');
}

// A dash or a pictograph that ends the clause before the word ("Grazie —
// Arriva anche il sabato?", "Perfetto 👍 ¿Funciona también?"): Spanish
// and Italian write no capital after one but to open a sentence. A hyphen
// that joins two words is no such break.
bool Tagging::opensAfterBreak(std::size_t at) const
{
    if (!spanishOrItalian(m_loaded->language) || !sameLine(at))
        return false;
    const QStringView gap = gapBefore(at);
    const QStringView mark = gap.trimmed();
    if (mark.isEmpty() || mark.size() == gap.size())
        return false;
    const QList<uint> points = mark.toUcs4();
    return std::ranges::all_of(points, [](uint point) {
        const auto category = QChar::category(char32_t(point));
        return category == QChar::Punctuation_Dash || category == QChar::Symbol_Other
            || category == QChar::Symbol_Modifier || category == QChar::Mark_NonSpacing
            || category == QChar::Mark_Enclosing || category == QChar::Other_Format || QChar::isSpace(char32_t(point));
    });
}

// Two capitalised words joined by a conjunction right after a preposition
// that has no article ("con Verde e Grigio", "a Toro y Lobo"): Spanish and
// Italian give a noun its article there, and a heading's nouns ("Ricerca e
// Sviluppo") take one too ("con la Ricerca e Sviluppo").
bool Tagging::pairAfterBarePreposition(std::size_t at)
{
    const Language language = m_loaded->language;
    if (!spanishOrItalian(language))
        return false;
    const auto joined = [&](std::size_t first) {
        return sameLine(first + 2) && onlySpacesBefore(first + 1) && onlySpacesBefore(first + 2)
            && m_words[first].capitalised && m_words[first + 2].capitalised
            && in(listConjunctions(language), first + 1);
    };
    std::size_t first = at;
    if (at >= 2 && joined(at - 2))
        first = at - 2;
    else if (!joined(at))
        return false;
    const bool runGoesOn = sameLine(first + 3) && onlySpacesBefore(first + 3) && m_words[first + 3].capitalised;
    return first > 0 && !runGoesOn && onlySpacesBefore(first) && !m_words[first - 1].capitalised
        && inFolded(functionWords(language), first - 1) && !in(listConjunctions(language), first - 1);
}

// A given name of the mail's language's list before a capitalised word:
// the word is its surname ("Guido Corvo", "Pilar Cordero").
bool Tagging::surnameAfterListedGivenName(std::size_t at)
{
    return spanishOrItalian(m_loaded->language) && at > 0 && lookup(at - 1).listedGivenName
        && !closedWord(at) && !calendarAt(at);
}

// A word after a Spanish plural determiner without a plural's ending: a
// family by its name ("los García", "los Moreno").
bool Tagging::spanishFamily(std::size_t at) const
{
    if (m_loaded->language != spanish || at == 0 || !onlySpacesBefore(at) || !inFolded(spanishPlurals(), at - 1))
        return false;
    const QStringView word = coreOf(m_words[at]);
    return !word.endsWith(u's') && !word.endsWith(u'S');
}

// The first word of a line under a label that asks for persons ("Chi
// viene:", "Quién viene:", "Qui vient :"), each line of which names one;
// French marks them as a list's too ("Participants :\n- Mouton").
bool Tagging::underPersonLabel(std::size_t at)
{
    const Language language = m_loaded->language;
    if ((!spanishOrItalian(language) && language != french) || !m_words[at].lineStart || at == 0)
        return false;
    const QStringView gap = gapBefore(at).trimmed();
    if (gap != u":" && !(language == french && gap.startsWith(u':')))
        return false;
    // The label's line: a person's label, alone or with its verb.
    std::size_t first = at - 1;
    int words = 1;
    while (!m_words[first].lineStart && words < 4) {
        --first;
        ++words;
    }
    if (!m_words[first].lineStart)
        return false;
    const std::size_t label = phraseAt(personLabels(m_loaded->language), first);
    if (label == 0)
        return false;
    const std::size_t rest = std::size_t(words) - label;
    return rest == 0 || (rest == 1 && (language == french ? beforeFrenchVerb(first) : thirdPersonVerbAt(at - 1)));
}

// The article before the word opens the sentence, written with a capital
// only for that, or after the sentence's first word: it makes no Title Case
// run with the word ("La Farina ha confermato", "Los Moreno llegan"; "Il
// Consiglio di Amministrazione" is one without it).
bool Tagging::articleOpensSentence(std::size_t at)
{
    if (!spanishOrItalian(m_loaded->language) || at == 0 || !onlySpacesBefore(at) || !companionAt(at - 1)
        || nextInTitleRun(at))
        return false;
    // The sentence's first word may stand before the article, a capital
    // only as the first ("Secondo la Farina", "Según la Moreno"): a noun
    // phrase starts at the article.
    const std::size_t opening = at - 1;
    return m_words[opening].sentenceStart
        || (opening > 0 && onlySpacesBefore(opening) && m_words[opening - 1].sentenceStart);
}

// A Spanish or Italian verb of the third person, no adjective, between an
// article and a capitalised word: the article is its object pronoun, and
// the word after the verb its subject ("Lo controlleranno Verde o
// Grigio").
bool Tagging::verbBetween(std::size_t at)
{
    return spanishOrItalian(m_loaded->language) && thirdPersonVerbAt(at) && !lookup(at).adjective;
}

} // namespace scrivla::platform::nameTagging
