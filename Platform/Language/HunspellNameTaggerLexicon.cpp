#include "HunspellNameTaggerLexicon.h"

#include <algorithm>
#include <array>

namespace scrivla::platform::nameLexicon {

namespace {

Phrases phrases(std::initializer_list<const char16_t*> texts)
{
    Phrases result;
    for (const char16_t* text : texts)
        result.push_back(QString::fromUtf16(text).split(u' '));
    // The longest first, so "Sehr geehrte" wins over a shorter phrase.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return result;
}

} // namespace

const Phrases& greetings()
{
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

const Phrases& signOffs()
{
    static const Phrases list = phrases({
        u"Best", u"Best regards", u"Best wishes", u"Kind regards", u"Warm regards", u"Regards", u"Many thanks",
        u"Thanks", u"Thank you", u"Cheers", u"Sincerely", u"Yours sincerely", u"Yours faithfully", u"Yours",
        u"All the best", u"Take care", u"Talk soon",
        u"Viele Grüße", u"Beste Grüße", u"Liebe Grüße", u"Herzliche Grüße", u"Freundliche Grüße",
        u"Mit freundlichen Grüßen", u"Schöne Grüße", u"Gruß", u"Grüße", u"LG", u"VG", u"Danke", u"Vielen Dank",
        u"Bis bald",
        u"Cordialement", u"Bien cordialement", u"Bien à vous", u"Bonne journée", u"Merci", u"Merci beaucoup",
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

namespace {

QSet<QString> wordSet(std::initializer_list<const char16_t*> list)
{
    QSet<QString> result;
    for (const char16_t* word : list)
        result.insert(QString::fromUtf16(word));
    return result;
}

} // namespace

const QSet<QString>& groupWords()
{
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

const QSet<QString>& titles()
{
    static const QSet<QString> words = wordSet({
        u"Mr", u"Mrs", u"Ms", u"Miss", u"Dr", u"Dra", u"Prof", u"Lic", u"Herr", u"Herrn", u"Frau", u"M", u"Mme", u"Mlle",
        u"Monsieur", u"Madame", u"Sr", u"Sra", u"Srta", u"Señor", u"Señora", u"Sig", u"Sig.ra", u"Sig.na", u"Dott",
        u"Dott.ssa", u"Ing", u"Avv", u"pan", u"pana", u"panu", u"pane", u"panem", u"paní", u"slečna", u"slečno",
        u"Pan", u"Paní", u"Mgr", u"Bc", u"MUDr", u"JUDr", u"PhDr", u"RNDr"
    });
    return words;
}

const QSet<QString>& nameParticles()
{
    static const QSet<QString> words = wordSet({
        u"van", u"von", u"der", u"den", u"de", u"del", u"della", u"di", u"da", u"dos", u"das", u"du", u"des", u"la",
        u"le", u"y", u"zu", u"ten", u"ter"
    });
    return words;
}

const QSet<QString>& nameConnectors()
{
    static const QSet<QString> words = wordSet({
        u"and", u"und", u"et", u"y", u"e", u"a"
    });
    return words;
}

const QSet<QString>& legalForms()
{
    static const QSet<QString> words = wordSet({
        u"GmbH", u"AG", u"KG", u"OHG", u"UG", u"GbR", u"e.V", u"Inc", u"Ltd", u"LLC", u"LLP", u"PLC", u"plc",
        u"Corp", u"S.A", u"SA", u"S.L", u"SL", u"SARL", u"SAS", u"S.p.A", u"SpA", u"S.r.l", u"Srl", u"SRL", u"s.r.o",
        u"a.s", u"B.V", u"N.V"
    });
    return words;
}

const QSet<QString>& placePrepositions()
{
    static const QSet<QString> words = wordSet({u"in", u"aus", u"nach"});
    return words;
}

const Phrases& namelessCapitals()
{
    static const Phrases list = phrases({
        u"Christmas", u"Christmas Eve", u"Christmas Day", u"Easter", u"Good Friday", u"Thanksgiving",
        u"Halloween", u"Boxing Day", u"New Year", u"New Year's", u"New Year's Eve", u"New Year's Day",
        u"Weihnachten", u"Heiligabend", u"Ostern", u"Karfreitag", u"Pfingsten", u"Neujahr", u"Fasching",
        u"Joyeux Noël", u"de Noël", u"la Noël", u"Pâques", u"Toussaint", u"la Toussaint",
        u"Pentecôte", u"Nouvel An", u"Saint-Sylvestre", u"Réveillon",
        u"Navidad", u"Nochebuena", u"Nochevieja", u"Semana Santa", u"Año Nuevo", u"Pascua", u"Pascuas",
        u"Buon Natale", u"Pasqua", u"Pasquetta", u"Capodanno", u"Ferragosto",
        u"Vánoce", u"Vánoc", u"Vánocům", u"Vánocemi", u"Vánocích", u"Velikonoce", u"Velikonoc",
        u"Velikonocům", u"Velikonocemi", u"Velikonocích",
        u"Internet",
    });
    return list;
}

const QSet<QString>& nounCompanions(Language language)
{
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
                 u"alcuni", u"alcune", u"qualche", u"nessun", u"nessuna"}),
        wordSet({u"ten", u"ta", u"to", u"ti", u"ty", u"tento", u"tato", u"toto", u"každý", u"každá", u"každé"}),
    };
    return sets[language];
}

const QSet<QString>& politePronouns(Language language)
{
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

const QSet<QString>& germanNounsLikeNames()
{
    static const QSet<QString> words = wordSet({
        u"Abo", u"Abi", u"Akku", u"Alu", u"Azubi", u"Bio", u"Cabrio", u"Deko", u"Demo", u"Disko", u"Doku",
        u"Expo", u"Fax", u"Gassi", u"Hiwi", u"Info", u"Kita", u"Kombi", u"Kripo", u"Limo", u"Mathe", u"Muskat",
        u"Lappalie", u"Navi", u"Promi", u"Reha", u"Roaming", u"Soja", u"Uni", u"Bammel", u"Chose", u"Dung", u"Gedöns",
        u"Habenichts", u"Mumpitz", u"Schwatz", u"Tusch", u"Ungemach", u"Zenit", u"Garaus", u"Gedeih", u"Krux",
        u"Imam", u"Dinar", u"Aspirin", u"Cannabis", u"Caipirinha", u"Benziner", u"Supervisor", u"Tempomat",
    });
    return words;
}

bool germanNounShape(QStringView word)
{
    static const std::array<QStringView, 12> endings{u"chen", u"heit", u"keit", u"ung", u"schaft", u"tum",
                                                     u"ismus", u"thek", u"ität", u"tion", u"erei", u"elei"};
    static const QString vowels = QStringLiteral("aeiouyäöüAEIOUYÄÖÜ");
    if (std::none_of(word.begin(), word.end(), [](QChar c) { return vowels.contains(c); }))
        return true;
    return std::any_of(endings.begin(), endings.end(), [word](QStringView end) { return word.endsWith(end); });
}

const QSet<QString>& germanObjectNouns()
{
    static const QSet<QString> words = wordSet({
        u"Bescheid", u"Glück", u"Recht", u"Unrecht", u"Zeit", u"Danke", u"Hallo", u"Mut", u"Geld", u"Spaß",
        u"Lust", u"Ruhe", u"Platz", u"Zugang", u"Auskunft", u"Feedback", u"Grüße", u"Blumen",
    });
    return words;
}

} // namespace scrivla::platform::nameLexicon
