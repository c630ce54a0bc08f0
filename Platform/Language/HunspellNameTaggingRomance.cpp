// The rules of French, Spanish and Italian: their nouns take a determiner
// that agrees with them, so a bare word or one that disagrees is a name.

#include "Platform/Language/HunspellNameTagging.h"

#include <algorithm>
#include <array>
#include <string>

namespace scrivla::platform::nameTagging {

using namespace Qt::StringLiterals;

// Spanish, Italian and French: a noun takes a determiner, so an
// ordinary word bare before a verb of the third person is a name
// ("Rossi controllerà", "Moreno revisará", "Rocher vérifiera"). Not an
// adverb ("Finalmente arriva"), an infinitive ("Viajar cuesta"), nor a
// verb's first person before the verb it governs ("Spero vada");
// another form of a verb does not stand before a finite verb, and
// Italian's dictionary makes many nouns as a verb's forms ("Monti" of
// "montare"). French's dictionary names the parts of speech: a noun or
// an adjective that is nothing but these and a verb's form. A pronoun or
// an adverb between a subject and its verb is not the verb ("Arriva
// ancora il link"), though a verb may have its form, nor a past
// participle ("¿Sigue confirmada la cita?").
bool Tagging::bareBeforeVerb(std::size_t at, const Lookup& found)
{
    const Language language = m_loaded->language;
    if ((language != spanish && language != italian && language != french) || closedWord(at))
        return false;
    const std::size_t next = at + 1;
    if (!sameLine(next) || !onlySpacesBefore(next) || m_words[next].capitalised || m_words[next].hasDigit)
        return false;
    if (language == french)
        return found.nounOrVerbOnly && beforeFrenchVerb(at);
    const QString lower = normalCore(at).toLower();
    if ((found.verbOnly && (!found.verbForm || lower.endsWith(u'o'))) || lower.endsWith(u"mente"_s))
        return false;
    if (standsBeforeVerb(next))
        return false;
    static const QString thirdPersonEndings = QStringLiteral("aeàèòìéáóí");
    const QStringView verb = coreOf(m_words[next]);
    const Lookup verbFound = lookup(next);
    return !verb.isEmpty() && thirdPersonEndings.contains(verb.back()) && verbFound.verbForm && !verbFound.participle;
}

// The article or determiner that starts the word's noun phrase, where
// only adjectives stand between ("la povera Rossi", "le jeune Mercier";
// "la carpeta Documentos" has a noun).
std::optional<std::size_t> Tagging::articleBeforeAdjectives(std::size_t at)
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
std::optional<std::size_t> Tagging::feminineArticleBefore(std::size_t at)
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
bool Tagging::disagreesWithArticle(std::size_t at, const Lookup& found)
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
bool Tagging::womansSurname(std::size_t at, const Lookup& found)
{
    return feminineArticleBefore(at) && (inAnyNameList(at, found) || found.adjective);
}

// A word French has only as a singular noun or adjective, with no
// determiner and before its verb: a French noun takes a determiner, a
// name does not ("Mercier vérifiera", not "Clients fidèles",
// "Responsable :", nor a heading's noun before its complement, "Budget du
// bureau", or joined to another, "Budget et coûts").
bool Tagging::bareSingularNoun(std::size_t at, const Lookup& found)
{
    return found.singularNounOnly && !closedWord(at) && !beforeComplement(at + 1);
}

// French writes a noun of a person in lower case: capitalised after its
// determiner and an adjective, it is a name ("le jeune Mercier", "la
// petite Berger"; "le nouveau Plan" is no being's). Right after the
// determiner it may be a title ("le Président").
bool Tagging::frenchBeingAfterAdjective(std::size_t at, const Lookup& found)
{
    if (m_loaded->language != french || !found.frenchBeing || elidedCompanion(at))
        return false;
    const std::optional<std::size_t> article = articleBeforeAdjectives(at);
    return article && *article + 1 < at;
}

// French "chez" takes a person, a family or a firm, not a thing ("chez
// les Roux", "chez le Gros"): a capitalised word right after it and
// its determiner is their name.
bool Tagging::afterChez(std::size_t at) const
{
    return m_loaded->language == french && at > 1 && onlySpacesBefore(at) && companionAt(at - 1)
        && onlySpacesBefore(at - 1) && textOf(m_words[at - 2]).compare(u"chez"_s, Qt::CaseInsensitive) == 0;
}

// A French plural determiner before a word French has only in the
// singular: a family by its name ("chez les Mercier").
bool Tagging::familyByName(std::size_t at, const Lookup& found) const
{
    static const QSet<QString> plural{u"les"_s, u"des"_s, u"ces"_s, u"mes"_s, u"tes"_s, u"ses"_s,
                                      u"nos"_s, u"vos"_s, u"leurs"_s, u"aux"_s};
    return found.singularOnly && at > 0 && onlySpacesBefore(at) && inFolded(plural, at - 1);
}

// What the French dictionary says of a lower-case word: the parts of
// speech, gender and number of its forms.
void Tagging::frenchForms(const QString& lower, Lookup& found) const
{
    const HunspellDictionary& dictionary = *m_loaded->dictionary;
    static const QSet<QString> verbFields{
        u"po:ipre"_s, u"po:ifut"_s, u"po:iimp"_s, u"po:ipsi"_s, u"po:cond"_s, u"po:spre"_s, u"po:simp"_s,
        u"po:impe"_s, u"po:ppre"_s, u"po:ppas"_s, u"po:infi"_s, u"po:1sg"_s, u"po:2sg"_s, u"po:3sg"_s,
        u"po:1pl"_s,  u"po:2pl"_s,  u"po:3pl"_s,  u"po:1isg"_s, u"po:1jsg"_s};
    bool nounOnly = true;
    bool masculineNoun = false;
    bool singular = true;
    bool plural = false;
    bool notPlural = false;
    bool nominal = false;
    bool open = true;
    bool feminine = false;
    bool masculine = false;
    bool epicene = false;
    for (const std::string& analysis : dictionary.analyses(lower.toStdString())) {
        for (QString field : QString::fromStdString(analysis).split(u' ', Qt::SkipEmptyParts)) {
            // The dictionary marks some forms of its commonest verbs with a
            // "!" ("seront po:3pl!").
            if (field.endsWith(u'!'))
                field.chop(1);
            feminine = feminine || field == u"is:fem";
            masculine = masculine || field == u"is:mas";
            epicene = epicene || field == u"is:epi";
            singular = singular && field != u"is:pl" && field != u"is:inv";
            plural = plural || field == u"is:pl";
            notPlural = notPlural || field == u"is:sg" || field == u"is:inv";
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
    found.feminineOnly = feminine && !masculine && !epicene;
    found.masculineOnly = masculine && !feminine && !epicene;
    found.nounOrVerbOnly = nominal && open;
    found.singularNounOnly = nounOnly;
    found.singularOnly = singular;
    found.pluralOnly = plural && !notPlural;
}

// French makes a woman's form of the word: a feminine noun of which it
// is the entry ("mercière" of "mercier", "présidente" of "président").
bool Tagging::hasFrenchWomansForm(const QString& lower) const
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
void Tagging::romanceForms(const QString& lower, Lookup& found) const
{
    const HunspellDictionary& dictionary = *m_loaded->dictionary;
    const bool italianMail = m_loaded->language == italian;
    const auto infinitive = [italianMail](const QString& stem) {
        static const std::array<QStringView, 4> italianEndings{u"are", u"ere", u"ire", u"rre"};
        static const std::array<QStringView, 4> spanishEndings{u"ar", u"er", u"ir", u"ír"};
        const auto& endings = italianMail ? italianEndings : spanishEndings;
        return std::any_of(endings.begin(), endings.end(), [&](QStringView end) { return stem.endsWith(end); });
    };
    // The regular past participle of the infinitive `stem`, in either
    // gender and number ("confirmada" of "confirmar", "confermate" of
    // "confermare").
    const auto participleOf = [italianMail](const QString& stem, const QString& form) {
        const qsizetype ending = italianMail ? 3 : 2;
        const QString root = stem.chopped(ending);
        const QChar vowel = stem.at(stem.size() - ending) == u'a'   ? u'a'
            : italianMail && stem.endsWith(u"ere"_s) ? u'u'
                                                      : u'i';
        if (form.size() < root.size() + 3 || !form.startsWith(root) || form.at(root.size()) != vowel)
            return false;
        const QStringView rest = QStringView(form).mid(root.size() + 1);
        static const std::array<QStringView, 4> italianEndings{u"to", u"ta", u"ti", u"te"};
        static const std::array<QStringView, 4> spanishEndings{u"do", u"da", u"dos", u"das"};
        const auto& endings = italianMail ? italianEndings : spanishEndings;
        return std::ranges::find(endings, rest) != endings.end();
    };
    bool onlyVerb = true;
    bool another = true;
    bool any = false;
    bool participle = true;
    // Spanish's feminine of an entry in "-o": an adjective's, or a being's
    // that agrees as one ("simpática" of "simpático", "querida").
    bool feminineOfO = false;
    for (const std::string& analysis : dictionary.analyses(lower.toStdString())) {
        for (const QString& field : QString::fromStdString(analysis).split(u' ', Qt::SkipEmptyParts)) {
            if (!field.startsWith(u"st:") || field.size() < 4)
                continue;
            any = true;
            const QString stem = field.mid(3);
            feminineOfO = feminineOfO
                || (!italianMail && lower.endsWith(u'a') && stem.endsWith(u'o') && stem.chopped(1) == lower.chopped(1));
            const bool verb = infinitive(stem);
            found.verbForm = found.verbForm || (verb && stem != lower);
            if (verb && stem != lower)
                participle = participle && participleOf(stem, lower);
            onlyVerb = onlyVerb && verb;
            another = another && stem != lower;
        }
    }
    found.verbOnly = any && onlyVerb;
    found.participle = found.verbForm && participle;
    found.formOfAnother = any && another;
    // An adjective has an adverb, and in Italian a superlative: of the
    // form without its last vowel.
    const QString root = lower.chopped(1);
    const auto knows = [&dictionary](const QString& form) { return dictionary.knows(form.toStdString()); };
    // Italian drops the "e" of "-le" and "-re" before "-mente" ("vitalmente").
    const bool dropsE = italianMail && (lower.endsWith(u"le"_s) || lower.endsWith(u"re"_s));
    found.adjective = feminineOfO || knows(lower + u"mente"_s) || (dropsE && knows(root + u"mente"_s))
        || (italianMail && (knows(root + u"issima"_s) || knows(root + u"issimo"_s)));
    if (italianMail && root.size() > 1) {
        // "duca", "duchi"
        const QString hard = root.endsWith(u'c') || root.endsWith(u'g') ? root + u'h' : root;
        found.notFeminineSingular = (lower.endsWith(u'a') && knows(hard + u'i') && !knows(hard + u'e'))
            || (lower.endsWith(u'e') && (knows(root + u"essa"_s) || (found.formOfAnother && knows(root + u'a'))));
    }
}

} // namespace scrivla::platform::nameTagging
