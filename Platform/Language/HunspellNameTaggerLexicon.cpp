/*
 * Gives the tagger its fixed vocabulary, and one test for the shape of German nouns. `phrases`
 * turns texts into lists of words, the longest first, and `wordSet` makes hash sets of single
 * words. Each list function builds its table on its first call and then returns a reference into
 * it, so a call copies nothing. Functions with a Language parameter pick one table by its index;
 * the others hold several languages together or belong to one. Matches are exact: capitals,
 * accents and composed letters count, so a word must be brought to the list's form before it is
 * looked up.
 */
#include "HunspellNameTaggerLexicon.h"

#include <algorithm>
#include <array>

namespace scrivla::platform::nameLexicon {

namespace {

// Makes each text a list of its words, so that a phrase can be compared with a text word by word:
// "Good morning" becomes "Good" and "morning". The caller's list may be in any order, as the sort
// below arranges it.
Phrases phrases(std::initializer_list<const char16_t*> texts)
{
    Phrases result;
    // Split at single spaces and nowhere else. "Bon week-end" is two words and "New Year's" keeps
    // its apostrophe; two spaces in a row would leave an empty word between them.
    for (const char16_t* text : texts)
        result.push_back(QString::fromUtf16(text).split(u' '));
    // The longest first, so "Sehr geehrte" wins over a shorter phrase.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    // The order counts words, not letters, and phrases of equal length stay as they were listed.
    // "Best regards" thus comes before "Best", and a reader that takes the first match gets the
    // longest one.
    return result;
}

} // namespace

// Opening words of a mail, in the capitals they have at its start. The list takes no language, so
// a "Ciao" is found in an English mail as well. Nothing is inflected by rule: each gender and
// number needs an entry of its own, as "Lieber", "Liebe" and "Liebes" show.
const Phrases& greetings()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // it lives to the program's end. The references handed out may therefore be kept.
    static const Phrases list = phrases({
        u"Hi", u"Hello", u"Hey", u"Dear", u"Good morning", u"Good afternoon", u"Good evening",
        u"Hallo", u"Liebe", u"Lieber", u"Liebes", u"Sehr geehrte", u"Sehr geehrter", u"Guten Tag", u"Guten Morgen",
        u"Moin", u"Servus",
        u"Bonjour", u"Bonsoir", u"Salut", u"Cher", u"Chère", u"Chers", u"Chères", u"Coucou",
        u"Hola", u"Estimado", u"Estimada", u"Estimados", u"Estimadas", u"Querido", u"Querida", u"Queridos",
        u"Queridas", u"Buenos días", u"Buenas tardes", u"Buenas",
        u"Ciao", u"Salve", u"Buongiorno", u"Buonasera", u"Gentile", u"Gentili", u"Gentilissimo", u"Gentilissima",
        u"Caro", u"Cara", u"Cari", u"Egregio",
        u"Ahoj", u"Dobrý den", u"Dobré ráno", u"Dobrý večer", u"Milý", u"Milá", u"Milí", u"Vážený", u"Vážená",
        u"Vážení", u"Zdravím", u"Čau",
    });
    return list;
}

// Closing words of a mail, again for all languages at once. The entries hold no punctuation, so
// "Cheers," matches only once its comma is taken off. Short forms such as "LG" and "VG" are in
// capitals, and "lg" would be a different word.
const Phrases& signOffs()
{
    // Many entries begin with another one: "Best" and "Best wishes", "Grazie" and "Grazie mille",
    // "Merci" and "Merci beaucoup". The order made by `phrases` is what keeps the rest of the
    // longer one, such as "mille", from being left over as text of its own.
    static const Phrases list = phrases({
        u"Best", u"Best regards", u"Best wishes", u"Kind regards", u"Warm regards", u"Regards", u"Many thanks",
        u"Thanks", u"Thank you", u"Cheers", u"Sincerely", u"Yours sincerely", u"Yours faithfully", u"Yours",
        u"All the best", u"Take care", u"Talk soon",
        u"Viele Grüße", u"Beste Grüße", u"Liebe Grüße", u"Herzliche Grüße", u"Freundliche Grüße",
        u"Mit freundlichen Grüßen", u"Schöne Grüße", u"Gruß", u"Grüße", u"LG", u"VG", u"Danke", u"Vielen Dank",
        u"Bis bald",
        u"Cordialement", u"Bien cordialement", u"Bien à vous", u"Bonne journée", u"Bonne soirée", u"Bonne semaine",
        u"Bon week-end", u"Bon après-midi", u"Merci", u"Merci beaucoup",
        u"Amicalement", u"À bientôt", u"Bises", u"Salutations",
        u"Saludos", u"Un saludo", u"Un abrazo", u"Abrazos", u"Atentamente", u"Gracias", u"Muchas gracias",
        u"Hasta pronto", u"Cordialmente",
        u"Cordiali saluti", u"Distinti saluti", u"Saluti", u"Un saluto", u"Grazie", u"Grazie mille", u"A presto",
        u"Un abbraccio", u"Un caro saluto", u"Buona giornata", u"Besos",
        u"S pozdravem", u"S přátelským pozdravem", u"Děkuji", u"Díky", u"Hezký den", u"Měj se", u"Mějte se",
        u"Zdraví",
    });
    return list;
}

// Unlike `phrases` it does not split: an entry with a space would stay one string and never equal
// a single word. Word order and repeats in the list do not matter.
QSet<QString> wordSet(std::initializer_list<const char16_t*> list)
{
    // Inserting a word a second time changes nothing, so lists can name a word under two
    // languages. "parents" stands among both the English and the French group words and is held
    // once.
    QSet<QString> result;
    for (const char16_t* word : list)
        result.insert(QString::fromUtf16(word));
    return result;
}

// Words that take a name's place after a greeting but name nobody: groups, roles and forms of
// address ("Hi all", "Liebe Kolleginnen"). They are in lower case throughout, so "Team" has to be
// lowered before it is looked up.
const QSet<QString>& groupWords()
{
    // Inflected forms are listed one by one. The Czech row has the vocatives that a greeting calls
    // for, such as "kolego" and "příteli"; a form that is not listed is not recognised by its
    // stem.
    static const QSet<QString> words = wordSet({
        u"all", u"everyone", u"everybody", u"team", u"folks", u"guys", u"there", u"colleague", u"colleagues", u"sir",
        u"sirs", u"madam", u"friend", u"friends", u"customer", u"customers", u"client", u"clients", u"manager",
        u"managers", u"members", u"parents", u"neighbours", u"neighbors", u"partners", u"staff", u"applicants",
        u"candidate", u"candidates", u"students", u"recruiter", u"committee", u"residents", u"editor", u"editors",
        u"shareholders", u"volunteers", u"guests", u"teachers",
        u"zusammen", u"alle", u"allerseits", u"kolleginnen", u"kollegen", u"kollegin", u"kollege", u"damen",
        u"herren", u"kunde", u"kundin", u"kunden", u"kundinnen", u"eltern", u"freunde", u"freundinnen", u"nachbarn",
        u"mitglieder", u"mitarbeiter", u"mitarbeiterinnen", u"mitarbeitende", u"teilnehmer", u"teilnehmerinnen",
        u"teilnehmende", u"bewerber", u"bewerberin", u"bewerberinnen", u"bewerbende", u"geschäftspartner", u"leute",
        u"gäste", u"schüler", u"schülerinnen", u"mieter", u"mieterinnen", u"studierende", u"studenten",
        u"studentinnen", u"nachbarinnen", u"anwohner", u"anwohnerinnen", u"mitbewohner", u"vereinsmitglieder",
        u"tous", u"toutes", u"équipe", u"collègue", u"collègues", u"ami", u"amie", u"amis", u"amies", u"cliente",
        u"clientes", u"voisins", u"voisines", u"membres", u"partenaires", u"messieurs", u"parents", u"invités",
        u"directeur", u"directrice",
        u"mesdames",
        u"todos", u"todas", u"equipo", u"compañero", u"compañera", u"compañeros", u"compañeras", u"colega",
        u"colegas", u"amigo", u"amiga", u"amigos", u"amigas", u"padres", u"familias",
        u"vecinos", u"socios", u"miembros", u"señores", u"director", u"directora", u"invitados",
        u"tutti", u"tutte", u"collega", u"colleghi", u"colleghe", u"clienti", u"amico", u"amica", u"amici", u"amiche",
        u"genitori", u"vicini", u"soci", u"membri", u"signori", u"squadra", u"direttore", u"direttrice", u"presidente",
        u"ospiti",
        u"všichni", u"všem", u"kolego", u"kolegové", u"kolegyně", u"tým", u"týme", u"zákazníku", u"zákazníci",
        u"zákaznice", u"klienti", u"přátelé", u"příteli", u"rodiče", u"sousedé", u"členové", u"kamarádi", u"dámy",
        u"pánové"
    });
    return words;
}

// Titles before a name, with their capitals kept: "Herr" matches and "herr" does not, while
// Czech's "pan" and "Pan" are both listed. The entries lack the final full stop but keep an inner
// one, so "Dr." must be looked up as "Dr" and "Sig.ra" as it stands.
const QSet<QString>& titles()
{
    // "Familie" stands here because German puts it before the surname as it does "Frau"; the
    // English and French words for a family are in `familyNouns`. Czech's "pana", "panu" and
    // "panem" are the cases of "pan".
    static const QSet<QString> words = wordSet({
        u"Mr", u"Mrs", u"Ms", u"Miss", u"Dr", u"Dra", u"Prof", u"Lic", u"Herr", u"Herrn", u"Frau", u"Familie", u"M", u"Mme", u"Mlle",
        u"Monsieur", u"Madame", u"Sr", u"Sra", u"Srta", u"Señor", u"Señora", u"Sig", u"Sig.ra", u"Sig.na", u"Dott",
        u"Dott.ssa", u"Ing", u"Avv", u"pan", u"pana", u"panu", u"pane", u"panem", u"paní", u"slečna", u"slečno",
        u"Pan", u"Paní", u"Mgr", u"Bc", u"MUDr", u"JUDr", u"PhDr", u"RNDr"
    });
    return words;
}

// Small words inside a surname, in lower case. Each is one word, so "van der" or "de la" is
// matched as two particles in a row. Most are also articles or prepositions, so a match means
// something only between the parts of a name.
const QSet<QString>& nameParticles()
{
    static const QSet<QString> words = wordSet({
        u"van", u"von", u"der", u"den", u"de", u"del", u"della", u"di", u"da", u"dos", u"das", u"du", u"des", u"la",
        u"le", u"y", u"zu", u"ten", u"ter"
    });
    return words;
}

// Words that join two names, as in "Anna und Kurt". "y" is a particle as well, so which reading
// wins depends on the set that is asked first. "a" is Czech's "and", but also the English article,
// and this set does not know the mail's language.
const QSet<QString>& nameConnectors()
{
    static const QSet<QString> words = wordSet({
        u"and", u"und", u"et", u"y", u"e", u"a"
    });
    return words;
}

// Legal forms as companies write them, without a last full stop: "e.V." is found as "e.V" and
// "s.r.o." as "s.r.o". Capitals distinguish them from ordinary words, so each spelling in use has
// its entry, as "PLC" and "plc" or "Srl", "SRL" and "S.r.l" do.
const QSet<QString>& legalForms()
{
    static const QSet<QString> words = wordSet({
        u"GmbH", u"AG", u"KG", u"OHG", u"UG", u"GbR", u"e.V", u"Inc", u"Ltd", u"LLC", u"LLP", u"PLC", u"plc",
        u"Corp", u"S.A", u"SA", u"S.L", u"SL", u"SARL", u"SAS", u"S.p.A", u"SpA", u"S.r.l", u"Srl", u"SRL", u"s.r.o",
        u"a.s", u"B.V", u"N.V"
    });
    return words;
}

// Prepositions that stand before places. "in" serves English, German and Italian; "aus" and "nach"
// are German. The set is independent of `germanPrepositions`, which has "aus" and "nach" but not
// "in", so a change to one does not reach the other.
const QSet<QString>& placePrepositions()
{
    static const QSet<QString> words = wordSet({u"in", u"aus", u"nach"});
    return words;
}

// Phrases that are written with capitals and yet name no person, place or organisation: holidays,
// wishes and fixed German expressions. The capitals are part of the entry, so "heute Morgen" is
// listed with a small and a capital letter. Czech holidays are listed in their cases, from
// "Vánoce" to "Vánocích".
const Phrases& namelessCapitals()
{
    // Longest first matters here: were "Christmas" tried before "Christmas Eve", "Eve" would be
    // left over, and that is a given name too. For a like reason "Noël", also a given name, is
    // listed only with the word before it, as in "de Noël". The apostrophe in "New Year's" is the
    // straight one; a curly one is another character.
    static const Phrases list = phrases({
        u"Christmas", u"Christmas Eve", u"Christmas Day", u"Easter", u"Good Friday", u"Thanksgiving",
        u"Halloween", u"Boxing Day", u"New Year", u"New Year's", u"New Year's Eve", u"New Year's Day",
        u"Weihnachten", u"Heiligabend", u"Ostern", u"Karfreitag", u"Pfingsten", u"Neujahr", u"Fasching",
        u"zu Hause", u"nach Hause", u"von Hause", u"im Großen und Ganzen", u"im Voraus", u"heute Morgen",
        u"heute Abend", u"morgen Abend", u"gestern Abend", u"gestern Morgen", u"morgen Früh",
        u"Merry Christmas", u"Happy New Year", u"Happy Easter", u"Frohe Weihnachten", u"Frohe Ostern",
        u"Frohes Fest", u"Frohes neues Jahr", u"Bonne année", u"Feliz Navidad", u"Feliz Año Nuevo",
        u"Buona Pasqua", u"Buon anno", u"Veselé Vánoce", u"Veselé Velikonoce",
        u"Joyeux Noël", u"de Noël", u"la Noël", u"Pâques", u"Toussaint", u"la Toussaint",
        u"Pentecôte", u"Nouvel An", u"Saint-Sylvestre", u"Réveillon",
        u"Navidad", u"Nochebuena", u"Nochevieja", u"Semana Santa", u"Año Nuevo", u"Pascua", u"Pascuas",
        u"Buon Natale", u"Pasqua", u"Pasquetta", u"Capodanno", u"Ferragosto",
        u"Vánoce", u"Vánoc", u"Vánocům", u"Vánocemi", u"Vánocích", u"Velikonoce", u"Velikonoc",
        u"Velikonocům", u"Velikonocemi", u"Velikonocích",
        u"Internet",
    });
    // Phrases of four words come first and single words last, so "im Großen und Ganzen" is met
    // before "Internet".
    return list;
}

// Words that open a noun phrase, in lower case: articles, demonstratives, possessives and
// quantities. A capitalised word after one is more likely a noun than a name. German's
// contractions belong here since they hold an article ("im" is "in dem"), as do "etwas" and
// "nichts", which make a noun of an adjective ("etwas Neues"). The "l" of French and Italian is
// the elided article without its apostrophe.
const QSet<QString>& nounCompanions(Language language)
{
    // A table's position is its language's index: English, German, French, Spanish, Italian,
    // Czech. The compiler rejects a table too many but not one too few. Without French's, the
    // three after it would each move up a place and the last index would hold an empty set. A
    // language without words therefore needs an explicit empty set.
    static const std::array<QSet<QString>, languageCount> sets{
        wordSet({u"the", u"a", u"an", u"this", u"that", u"these", u"those", u"my", u"your", u"his", u"her", u"its",
                 u"our", u"their", u"every", u"each", u"any", u"some", u"no", u"another", u"such", u"which",
                 u"whose", u"both", u"several", u"many", u"few"}),
        wordSet({u"der", u"die", u"das", u"den", u"dem", u"des", u"ein", u"eine", u"einen", u"einem", u"einer",
                 u"eines", u"kein", u"keine", u"keinen", u"keinem", u"keiner", u"keines", u"mein", u"meine",
                 u"meinen", u"meinem", u"meiner", u"meines", u"dein", u"deine", u"deinen", u"deinem", u"deiner",
                 u"sein", u"seine", u"seinen", u"seinem", u"seiner", u"seines", u"ihr", u"ihre", u"ihren", u"ihrem",
                 u"ihrer", u"ihres", u"unser", u"unsere", u"unseren", u"unserem", u"unserer", u"euer", u"eure",
                 u"euren", u"eurem", u"dieser", u"diese", u"dieses", u"diesen", u"diesem", u"jeder", u"jede",
                 u"jedes", u"jeden", u"jedem", u"alle", u"allen", u"aller", u"manche", u"welche", u"welcher",
                 u"welches", u"im", u"am", u"ins", u"ans", u"beim", u"vom", u"zum", u"zur", u"etwas", u"nichts",
                 u"viel", u"viele", u"wenig", u"wenige", u"mehr", u"alles", u"genug"}),
        wordSet({u"le", u"la", u"les", u"l", u"un", u"une", u"des", u"du", u"au", u"aux", u"ce", u"cet", u"cette",
                 u"ces", u"mon", u"ma", u"mes", u"ton", u"ta", u"tes", u"son", u"sa", u"ses", u"notre", u"nos",
                 u"votre", u"vos", u"leur", u"leurs", u"chaque", u"quelques", u"plusieurs", u"aucun", u"aucune"}),
        wordSet({u"el", u"la", u"los", u"las", u"lo", u"un", u"una", u"unos", u"unas", u"al", u"del", u"este",
                 u"esta", u"estos", u"estas", u"ese", u"esa", u"esos", u"esas", u"mi", u"mis", u"tu", u"tus", u"su",
                 u"sus", u"nuestro", u"nuestra", u"nuestros", u"nuestras", u"cada", u"algún", u"alguna",
                 u"algunos", u"algunas", u"ningún", u"ninguna", u"varios", u"varias"}),
        wordSet({u"il", u"lo", u"la", u"i", u"gli", u"le", u"l", u"un", u"uno", u"una", u"del", u"dello",
                 u"della", u"dei", u"degli", u"delle", u"al", u"allo", u"alla", u"ai", u"agli", u"alle", u"dal",
                 u"dallo", u"dalla", u"dai", u"dagli", u"dalle", u"nel", u"nello", u"nella", u"nei", u"negli",
                 u"nelle", u"sul", u"sullo", u"sulla", u"sui", u"sugli", u"sulle", u"questo", u"questa",
                 u"questi", u"queste", u"quel", u"quello", u"quella", u"quei", u"quegli", u"quelle", u"ogni",
                 u"alcuni", u"alcune", u"qualche", u"nessun", u"nessuna", u"tuo", u"tua", u"tuoi", u"tue",
                 u"nostro", u"nostra", u"nostri", u"nostre"}),
        wordSet({u"ten", u"ta", u"to", u"ti", u"ty", u"tento", u"tato", u"toto", u"každý", u"každá", u"každé"}),
    };
    // The index is not checked, so `language` must be below `languageCount`. The first call builds
    // the sets of all languages, whichever one it asks for.
    return sets[language];
}

// Pronouns that letters capitalise out of courtesy ("Sie", "Ihnen", "Vám"), kept in lower case for
// a look-up with the lowered word. A match does not say that the pronoun was meant politely:
// lowered, German's "Sie" for "you" and "sie" for "she" are the same entry.
const QSet<QString>& politePronouns(Language language)
{
    // English has an empty set, as it gives no pronoun of address a capital. Italian's holds "la"
    // and "le", which are also articles in `nounCompanions`.
    static const std::array<QSet<QString>, languageCount> sets{
        QSet<QString>(),
        wordSet({u"sie", u"ihnen", u"ihr", u"ihre", u"ihren", u"ihrem", u"ihrer", u"ihres", u"du", u"dich", u"dir",
                 u"dein", u"deine", u"deinen", u"deinem", u"deiner", u"deines", u"euch", u"euer", u"eure",
                 u"euren", u"eurem", u"eurer"}),
        wordSet({u"vous", u"votre", u"vos"}),
        wordSet({u"usted", u"ustedes"}),
        wordSet({u"lei", u"le", u"la", u"suo", u"sua", u"suoi", u"sue", u"vi", u"voi", u"vostro", u"vostra",
                 u"vostri", u"vostre"}),
        wordSet({u"vy", u"vás", u"vám", u"vámi", u"váš", u"vaše", u"vašeho", u"vašemu", u"vašem", u"vaším",
                 u"vaši", u"vaší", u"vašich", u"vašim", u"vašimi", u"ty", u"tebe", u"tobě", u"tebou", u"tvůj", u"tvoje",
                 u"tvá", u"tvé", u"tvého", u"tvému", u"tvém", u"tvým", u"tví", u"tvých", u"tvými"}),
    };
    return sets[language];
}

// Tells a German noun by its spelling alone: by a derivational ending, or by having no vowel, as
// an abbreviation does. "Zeitung" passes by "ung" and "GmbH" by its missing vowel, while "Anna"
// has vowels and none of the endings. germanEntryOf takes a true result to mean a noun and so
// leaves the entry out of the names.
bool germanNounShape(QStringView word)
{
    // The size must equal the number of endings. If one were removed and the 12 kept, the last
    // element would be an empty view, every word ends in an empty string, and each word would
    // count as a noun.
    static const std::array<QStringView, 12> endings{u"chen", u"heit", u"keit", u"ung", u"schaft", u"tum",
                                                     u"ismus", u"thek", u"ität", u"tion", u"erei", u"elei"};
    // Both cases are listed because the search is case-sensitive. "y" counts as a vowel, so "Lynn"
    // does not pass for an abbreviation. Of the accented letters only the umlauts are listed.
    static const QString vowels = QStringLiteral("aeiouyäöüAEIOUYÄÖÜ");
    // For an empty word none_of is true, so the result is true as well.
    if (std::none_of(word.begin(), word.end(), [](QChar c) { return vowels.contains(c); }))
        return true;
    // The endings are compared in lower case only: "Zeitung" matches "ung", "ZEITUNG" does not. An
    // ending counts wherever the word carries it, with no check of what stands before it.
    return std::any_of(endings.begin(), endings.end(), [word](QStringView end) { return word.endsWith(end); });
}

// Phrases after which a capitalised word is the text of a button, a menu or a state rather than a
// name ("click on Send", "marked as Done"). They are in lower case, also where the language writes
// a capital: "Klicken Sie auf" is found as "klicken sie auf".
const Phrases& labelIntroductions(Language language)
{
    // "click on" must come before "click", or the "on" would stand between the phrase and its
    // label. `phrases` sorts each language's list by itself, so the order in the source is free.
    static const std::array<Phrases, languageCount> lists{
        phrases({u"click", u"click on", u"clicked", u"clicking", u"press", u"pressed", u"tap", u"tap on", u"select",
                 u"choose", u"hit", u"marked as", u"flagged as", u"set to", u"labelled", u"labeled", u"status",
                 u"button", u"tab", u"menu"}),
        phrases({u"klicken sie auf", u"klicke auf", u"klick auf", u"tippen sie auf", u"tippe auf", u"drücken sie",
                 u"drücke", u"wählen sie", u"wähle", u"status", u"schaltfläche", u"taste", u"knopf", u"menü",
                 u"reiter"}),
        phrases({u"cliquez sur", u"cliquer sur", u"clique sur", u"clic sur", u"appuyez sur", u"appuyer sur",
                 u"appuie sur", u"sélectionnez", u"choisissez", u"marqué comme", u"marquée comme", u"marqués comme",
                 u"statut", u"bouton", u"onglet", u"menu"}),
        phrases({u"clic en", u"haga clic en", u"haz clic en", u"pulse", u"pulsa", u"pulsar", u"presione",
                 u"presiona", u"seleccione", u"selecciona", u"elija", u"elige", u"marcado como", u"marcada como",
                 u"estado", u"botón", u"pestaña", u"menú"}),
        phrases({u"clicca su", u"cliccate su", u"cliccare su", u"clicchi su", u"premi", u"premere", u"prema",
                 u"seleziona", u"selezionare", u"scegli", u"segnato come", u"segnata come", u"contrassegnato come",
                 u"contrassegnata come", u"stato", u"pulsante", u"tasto", u"scheda", u"menu"}),
        phrases({u"klikněte na", u"klikni na", u"kliknout na", u"stiskněte", u"stiskni", u"stisknout",
                 u"vyberte", u"vyber", u"označen jako", u"označena jako", u"označeno jako", u"stav", u"tlačítko",
                 u"záložka", u"nabídka"}),
    };
    // References into the static array stay valid, so a caller can hold one language's list while
    // it works through a text.
    return lists[language];
}

// The counterpart for words that stand after a label. English puts the noun there ("the Save
// button"), and all four of its words are introductions too, since "button Save" occurs as well.
// German puts infinitives and participles at the end ("auf Senden klicken", "als Erledigt
// markiert").
const QSet<QString>& labelClosings(Language language)
{
    // The four empty sets make a look-up for French, Spanish, Italian and Czech find nothing; in
    // these languages a label is told by what introduces it.
    static const std::array<QSet<QString>, languageCount> sets{
        wordSet({u"button", u"tab", u"menu", u"status"}),
        wordSet({u"klicken", u"anklicken", u"drücken", u"tippen", u"wählen", u"auswählen", u"markiert", u"gesetzt",
                 u"markieren", u"setzen"}),
        QSet<QString>(),
        QSet<QString>(),
        QSet<QString>(),
        QSet<QString>(),
    };
    return sets[language];
}

// Words that carry grammar rather than meaning, in lower case: pronouns, prepositions,
// conjunctions, auxiliary verbs and common adverbs. At a sentence's start they have a capital
// without being names. English's articles are not among them but in `nounCompanions`, so a caller
// that wants both has to ask both.
const QSet<QString>& functionWords(Language language)
{
    // One set for each language, because the same letters mean different things: "war" is a verb
    // form in German and a noun in English, and "car" is a conjunction in French. Some entries
    // share their spelling with names even within a language: lowered, "Will" equals the English
    // verb, and the set alone cannot tell them apart.
    static const std::array<QSet<QString>, languageCount> sets{
        wordSet({u"i", u"you", u"he", u"she", u"it", u"we", u"they", u"me", u"him", u"us", u"them", u"in", u"on",
                 u"at", u"to", u"from", u"by", u"with", u"for", u"of", u"about", u"after", u"before", u"so", u"but",
                 u"or", u"if", u"as", u"then", u"also", u"yesterday", u"today", u"tomorrow", u"please", u"can",
                 u"could", u"will", u"would", u"shall", u"should", u"may", u"might", u"must", u"do", u"does", u"did",
                 u"is", u"are", u"was", u"were", u"be", u"have", u"has", u"had", u"not", u"yes", u"here", u"there",
                 u"when", u"while", u"what", u"who", u"how", u"why", u"where", u"just", u"still", u"now", u"am", u"been",
                 u"being", u"having", u"cannot"}),
        wordSet({u"ich", u"du", u"er", u"sie", u"es", u"wir", u"ihr", u"mich", u"mir", u"dich", u"dir", u"ihn",
                 u"ihm", u"uns", u"euch", u"in", u"an", u"auf", u"aus", u"bei", u"mit", u"nach", u"von", u"vor",
                 u"zu", u"für", u"über", u"unter", u"um", u"ohne", u"gegen", u"seit", u"bis", u"durch", u"und",
                 u"oder", u"aber", u"denn", u"dass", u"wenn", u"weil", u"ob", u"als", u"wie", u"dann", u"also",
                 u"auch", u"noch", u"schon", u"heute", u"morgen", u"gestern", u"bitte", u"ja", u"nein", u"nicht",
                 u"hier", u"da", u"dort", u"jetzt", u"nun", u"bin", u"bist", u"ist", u"sind", u"seid", u"war", u"waren",
                 u"habe", u"hast", u"hat", u"haben", u"hatte", u"hatten", u"wird", u"werden", u"wurde", u"kann",
                 u"können", u"muss", u"müssen", u"soll", u"sollen", u"will", u"wollen", u"darf", u"mag"}),
        wordSet({u"je", u"tu", u"il", u"elle", u"on", u"nous", u"vous", u"ils", u"elles", u"me", u"te", u"se",
                 u"lui", u"y", u"en", u"à", u"dans", u"sur", u"sous", u"avec", u"pour", u"par", u"chez", u"sans",
                 u"vers", u"et", u"ou", u"mais", u"donc", u"car", u"si", u"que", u"quand", u"comme", u"puis",
                 u"alors", u"aussi", u"hier", u"demain", u"oui", u"non", u"ici", u"là", u"maintenant", u"encore",
                 u"suis", u"es", u"est", u"sommes", u"êtes", u"sont", u"ai", u"as", u"a", u"avons", u"avez", u"ont",
                 u"était", u"avait", u"sera", u"aura", u"peut", u"doit", u"de", u"entre", u"contre", u"selon", u"après", u"avant",
                 u"pendant", u"depuis", u"malgré", u"parmi", u"envers", u"auprès", u"dès"}),
        wordSet({u"yo", u"tú", u"él", u"ella", u"nosotros", u"nosotras", u"vosotros", u"ellos", u"ellas", u"me",
                 u"te", u"se", u"le", u"les", u"nos", u"os", u"en", u"a", u"de", u"con", u"por", u"para", u"sin",
                 u"sobre", u"entre", u"desde", u"hasta", u"y", u"o", u"pero", u"si", u"que", u"cuando", u"como",
                 u"luego", u"después", u"también", u"ayer", u"hoy", u"mañana", u"sí", u"no", u"aquí", u"ahora",
                 u"todavía", u"ya", u"soy", u"eres", u"es", u"somos", u"son", u"estoy", u"está", u"estamos",
                 u"están", u"he", u"has", u"ha", u"hemos", u"han", u"fue", u"era", u"hay", u"puede", u"debe",
                 u"siempre", u"nunca", u"jamás", u"quizás", u"quizá", u"acaso", u"apenas", u"casi", u"solo", u"sólo",
                 u"aún", u"además", u"entonces", u"pues", u"así", u"bien", u"mal", u"mejor", u"peor", u"pronto",
                 u"tarde", u"antes", u"incluso", u"tampoco", u"mientras", u"porque", u"aunque", u"todo", u"todos",
                 u"todas", u"toda", u"nada", u"nadie", u"alguien", u"algo", u"esto", u"eso", u"aquello", u"ello",
                 u"mucho", u"muchos", u"muchas", u"poco", u"poca", u"pocos", u"pocas", u"otro", u"otra",
                 u"otros", u"otras", u"ambos", u"ambas",
                 u"quien", u"quienes", u"qué", u"dónde", u"cuándo", u"según", u"hacia", u"durante", u"contra",
                 u"mediante", u"tras", u"ante"}),
        wordSet({u"io", u"tu", u"lui", u"noi", u"voi", u"loro", u"mi", u"ti", u"ci", u"si", u"te", u"se", u"ne",
                 u"in", u"a", u"da", u"di", u"con", u"su", u"per", u"tra", u"fra", u"e", u"ed", u"o", u"ma",
                 u"che", u"quando", u"come", u"poi", u"anche", u"ieri", u"oggi", u"domani", u"sì", u"no", u"qui",
                 u"qua", u"ora", u"adesso", u"ancora", u"già", u"sono", u"sei", u"è", u"siamo", u"siete", u"ho", u"hai",
                 u"ha", u"abbiamo", u"avete", u"hanno", u"era", u"sta", u"stanno", u"può", u"deve", u"forse",
                 u"spesso", u"sempre", u"mai", u"quasi", u"solo", u"soltanto", u"proprio", u"purtroppo", u"magari",
                 u"infatti", u"inoltre", u"quindi", u"dunque", u"comunque", u"allora", u"invece", u"intanto",
                 u"subito", u"presto", u"tardi", u"appena", u"prima", u"dopo", u"anzi", u"perciò", u"così", u"bene",
                 u"male", u"meglio", u"peggio", u"mentre", u"perché", u"se", u"dove", u"tutto", u"tutti", u"tutte",
                 u"nessuno", u"nessuna", u"qualcuno", u"qualcosa", u"ognuno", u"niente", u"nulla", u"chi", u"cosa",
                 u"tutta", u"ciò", u"molto", u"molta", u"molti", u"molte", u"poco", u"poca", u"pochi", u"poche",
                 u"tanto", u"tanta", u"tanti", u"tante", u"troppo", u"troppa", u"troppi", u"troppe", u"altro",
                 u"altra", u"altri", u"altre", u"entrambi", u"entrambe", u"ecco", u"verso", u"senza", u"contro",
                 u"presso", u"tramite", u"entro", u"oltre"}),
        wordSet({u"já", u"ty", u"on", u"ona", u"ono", u"my", u"oni", u"mi", u"ti", u"mu", u"jí", u"nám", u"jim",
                 u"se", u"si", u"v", u"ve", u"na", u"do", u"z", u"ze", u"s", u"k", u"ke", u"o", u"u", u"po", u"pro",
                 u"za", u"od", u"před", u"a", u"i", u"ale", u"nebo", u"že", u"když", u"pak", u"potom", u"také",
                 u"taky", u"včera", u"dnes", u"zítra", u"ano", u"ne", u"tady", u"teď", u"už", u"ještě", u"jsem", u"jsi",
                 u"je", u"jsme", u"jste", u"jsou", u"byl", u"byla", u"bylo", u"bude", u"budu", u"mám", u"máme",
                 u"má", u"mají", u"můžete", u"může"}),
    };
    // A word absent from this set may still be in another language's, as only the one asked for is
    // searched.
    return sets[language];
}

// Labels whose value is a person, as in minutes, task lists and mail headers ("Owner", "Assigned
// to", "From"). Several are plain prepositions in running text, such as German's "von" and "an" or
// French's "de" and "à", so a match is evidence only where the word stands as a label.
const Phrases& personLabels(Language language)
{
    // Labels of more than one word, such as "contact person" or "odpovědná osoba", are the reason
    // for phrases in place of a set. "contact person" is sorted before "contact", so the longer
    // label is taken whole.
    static const std::array<Phrases, languageCount> lists{
        phrases({u"owner", u"owners", u"attendees", u"attendee", u"participants", u"participant", u"present",
                 u"absent", u"apologies", u"assignee", u"assigned to", u"responsible", u"contact", u"contact person",
                 u"author", u"reviewer", u"reviewers", u"approver", u"approved by", u"lead", u"host", u"organizer",
                 u"organiser", u"speaker", u"speakers", u"presenter", u"requester", u"requested by", u"chair",
                 u"who", u"from", u"to", u"cc", u"sender", u"recipient"}),
        phrases({u"zuständig", u"verantwortlich", u"teilnehmer", u"teilnehmende", u"teilnehmerinnen", u"anwesend",
                 u"abwesend", u"entschuldigt", u"ansprechpartner", u"ansprechpartnerin", u"kontakt", u"autor",
                 u"autorin", u"leitung", u"moderation", u"protokoll", u"bearbeiter", u"bearbeiterin", u"prüfer",
                 u"prüferin", u"referent", u"referentin", u"gäste", u"wer", u"von", u"an", u"cc", u"absender",
                 u"empfänger"}),
        phrases({u"responsable", u"responsables", u"participants", u"participantes", u"présents", u"présentes",
                 u"absents", u"excusés", u"contact", u"auteur", u"autrice", u"animateur", u"animatrice", u"invités",
                 u"intervenant", u"intervenants", u"rapporteur", u"relecteur", u"relectrice", u"pilote", u"qui",
                 u"de", u"à", u"cc", u"expéditeur", u"destinataire"}),
        phrases({u"responsable", u"responsables", u"asistentes", u"participantes", u"presentes", u"ausentes",
                 u"contacto", u"autor", u"autora", u"encargado", u"encargada", u"invitados", u"ponente", u"ponentes",
                 u"moderador", u"moderadora", u"revisor", u"revisora", u"quién", u"de", u"para", u"cc",
                 u"remitente", u"destinatario"}),
        phrases({u"responsabile", u"responsabili", u"partecipanti", u"presenti", u"assenti", u"contatto",
                 u"referente", u"autore", u"autrice", u"incaricato", u"incaricata", u"invitati", u"relatore",
                 u"relatori", u"relatrice", u"moderatore", u"moderatrice", u"revisore", u"chi", u"da", u"a", u"cc",
                 u"mittente", u"destinatario"}),
        phrases({u"odpovídá", u"zodpovídá", u"odpovědná osoba", u"účastníci", u"přítomni", u"přítomní",
                 u"nepřítomni", u"omluveni", u"kontakt", u"autor", u"autorka", u"řešitel", u"řešitelka", u"hosté",
                 u"přednášející", u"kdo", u"od", u"komu", u"kopie", u"odesílatel", u"příjemce"}),
    };
    return lists[language];
}

// Articles and determiners that show the noun after them to be feminine and singular, which lets a
// caller check whether the words of a noun phrase agree. Forms without a clear gender are absent:
// "les" is a plural for both, "votre" a singular for both, and "l'" hides the difference.
const QSet<QString>& feminineSingulars(Language language)
{
    // The sets for English, German and Czech are empty. A miss there says nothing about gender, so
    // it must not be read as "masculine".
    static const std::array<QSet<QString>, languageCount> sets{
        QSet<QString>(),
        QSet<QString>(),
        wordSet({u"la", u"une", u"cette", u"ma", u"ta", u"sa"}),
        wordSet({u"la", u"una", u"esta", u"esa", u"aquella", u"nuestra", u"vuestra"}),
        wordSet({u"la", u"una", u"della", u"alla", u"dalla", u"nella", u"sulla", u"questa", u"quella", u"tua",
                 u"nostra"}),
        QSet<QString>(),
    };
    return sets[language];
}

// The masculine counterpart, filled for French alone. "mon", "ton" and "son" are not in it because
// they also stand before feminine nouns that begin with a vowel ("mon amie").
const QSet<QString>& masculineSingulars(Language language)
{
    // For the other five languages a look-up finds nothing. A word in neither this set nor
    // `feminineSingulars` has no known gender.
    static const std::array<QSet<QString>, languageCount> sets{
        QSet<QString>(), QSet<QString>(), wordSet({u"le", u"du", u"au", u"ce", u"un"}),
        QSet<QString>(), QSet<QString>(), QSet<QString>(),
    };
    return sets[language];
}

// Nouns beside which a surname stands for a whole family, after it in English ("the Miller
// family") and before it in French ("la famille Martin"). They are in lower case, and both orders
// share the set, so the caller has to know on which side to look.
const QSet<QString>& familyNouns()
{
    static const QSet<QString> words = wordSet({u"family", u"families", u"household", u"clan", u"twins", u"famille",
                                                u"familles", u"foyer"});
    return words;
}

// Prepositions that a German noun or name may follow, in lower case. Contractions with an article,
// such as "beim" and "zum", are in `nounCompanions` instead, since they already say that a noun
// comes. "dank" and "laut" are other words as well, so a lowered "Dank" matches too.
const QSet<QString>& germanPrepositions()
{
    static const QSet<QString> words = wordSet({u"mit", u"von", u"bei", u"für", u"an", u"zu", u"über", u"gegen",
                                                u"ohne", u"nach", u"vor", u"hinter", u"neben", u"zwischen", u"auf",
                                                u"unter", u"um", u"durch", u"aus", u"seit", u"wegen", u"trotz",
                                                u"dank", u"laut", u"außer", u"samt", u"statt", u"anstatt",
                                                u"gegenüber"});
    return words;
}

// Pronouns that can only be a clause's subject. One of them after the verb shows that the word
// before the verb is not the subject: in "Scharf hat er eingeladen" the subject is "er". An
// ambiguous pronoun added here would make that conclusion wrong.
const QSet<QString>& germanSubjectPronouns()
{
    // Not "sie", "es" or "ihr", which are objects as well ("Scharf hat sie
    // eingeladen").
    static const QSet<QString> words = wordSet({u"ich", u"du", u"er", u"wir", u"man"});
    return words;
}

// The finite forms of "haben" in the present, the past and the subjunctive with "ä", each listed
// because no stem is worked out. The participle "gehabt" is not one of them. The "ä" is one
// composed character, so a text with a separate diaeresis has to be normalised before the look-up.
const QSet<QString>& germanHaveForms()
{
    static const QSet<QString> words = wordSet({u"habe", u"hast", u"hat", u"haben", u"habt", u"hatte", u"hattest",
                                                u"hatten", u"hattet", u"hätte", u"hättest", u"hätten", u"hättet"});
    return words;
}

// Words that come straight after the verb of a German request ("Schick mir", "Sag bitte", "Komm
// doch"). They help to tell a verb with a sentence's capital from a name in the same place. "es"
// is fit for this set though not for `germanSubjectPronouns`, as here it may be an object.
const QSet<QString>& germanRequestFollowers()
{
    static const QSet<QString> words = wordSet({u"mir", u"mich", u"dir", u"dich", u"uns", u"euch", u"ihm", u"ihn",
                                                u"es", u"bitte", u"doch", u"mal"});
    return words;
}

// Prepositions of Czech, in lower case, with the longer forms used before some consonants listed
// beside the short ones: "v" and "ve", "k", "ke" and "ku". "se", the longer form of "s", is in
// `functionWords` instead, where it is the reflexive pronoun too.
const QSet<QString>& czechPrepositions()
{
    // "díky" is here as "thanks to", while "Díky" with a capital is a sign-off. Once lowered, the
    // two are the same word, so a sign-off has to be looked for before the word is lowered.
    static const QSet<QString> words = wordSet({u"v", u"ve", u"na", u"do", u"z", u"ze", u"s", u"k", u"ke", u"ku",
                                                u"o", u"u", u"po", u"pro", u"za", u"od", u"ode", u"před", u"přede",
                                                u"přes", u"při", u"bez", u"beze", u"mezi", u"nad", u"nade", u"pod",
                                                u"pode", u"proti", u"kvůli", u"podle", u"místo", u"kromě",
                                                u"během", u"vedle", u"skrz", u"díky", u"naproti", u"okolo",
                                                u"kolem", u"vůči"});
    return words;
}

// Conjunctions between the items of a list. Unlike `nameConnectors` they are kept by language and
// include the words for "or". The separation is needed: "i" joins items in Czech but is the
// lowered pronoun "I" in English.
const QSet<QString>& listConjunctions(Language language)
{
    // Variants that depend on the next sound have their own entries, such as Spanish "e" for "y"
    // and Italian "ed" for "e".
    static const std::array<QSet<QString>, languageCount> sets{
        wordSet({u"and", u"or"}), wordSet({u"und", u"oder", u"sowie"}), wordSet({u"et", u"ou"}),
        wordSet({u"y", u"e", u"o"}), wordSet({u"e", u"ed", u"o"}), wordSet({u"a", u"i", u"nebo"}),
    };
    return sets[language];
}

// Small words that stay in lower case inside a title whose other words have capitals ("Terms and
// Conditions"), so that such a title can be followed across them. "d" is the elided "de" of French
// without its apostrophe. The set mixes the languages, so it fits only between capitalised words
// and proves nothing by itself.
const QSet<QString>& titleJoiners()
{
    static const QSet<QString> words = wordSet({
        u"of", u"and", u"for", u"on", u"the", u"de", u"du", u"des", u"d", u"et", u"la", u"le", u"les", u"del",
        u"y", u"el", u"los", u"las", u"al", u"di", u"della", u"dello", u"dei", u"degli", u"delle", u"e", u"per",
        u"für", u"und",
    });
    return words;
}

} // namespace scrivla::platform::nameLexicon
