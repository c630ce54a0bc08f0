#pragma once
// The words the name tagger knows apart from its dictionaries, in the six
// languages it serves: the phrases and words of mail's structure and of the
// words around names.

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <vector>

namespace scrivla::platform::nameLexicon {

// The languages served, and their two-letter codes.
enum Language : std::size_t { english, german, french, spanish, italian, czech, languageCount };
inline constexpr std::array<const char*, languageCount> languageCodes{"en", "de", "fr", "es", "it", "cs"};

// Phrases, each as its words, matched word by word without regard to case;
// the longest first, so "Sehr geehrte" wins over a shorter phrase.
using Phrases = std::vector<QStringList>;

// A closed class of words, as written.
QSet<QString> wordSet(std::initializer_list<const char16_t*> list);

const Phrases& greetings();
const Phrases& signOffs();

// Words that address a group or a role rather than a person after a
// greeting, lower-cased.
const QSet<QString>& groupWords();

// Titles before a name, as written (Czech ones are lower-case in a
// sentence). "M" counts only with its full stop.
const QSet<QString>& titles();

// Lower-case words inside a name: "Maria de la Cruz", "Ludwig van Dam".
const QSet<QString>& nameParticles();

// Words between two names in one greeting or signature line.
const QSet<QString>& nameConnectors();

// Legal forms of companies as the word tokenizer gives them (an inner full
// stop stays in the word, a final one does not).
const QSet<QString>& legalForms();

// Prepositions after which a German noun French marks as a place is one
// ("in Leipzig", not "im Internet").
const QSet<QString>& placePrepositions();

// Days of the year, set phrases and other words written with a capital
// that name no one ("Joyeux Noël", "Semana Santa", "Vánoce", "zu Hause",
// "Internet"), as phrases.
const Phrases& namelessCapitals();

// Of one language: lower-cased words after which a capitalised
// word is a noun, not a name: articles, demonstratives, possessives,
// quantifiers ("the Reviewer", "keine Rolle", "los Padres", "alles Gute").
const QSet<QString>& nounCompanions(Language language);

// Of one language: pronouns of polite address, lower-cased,
// which are written with a capital ("Könnten Sie", "děkuji za Vaši zprávu",
// "per La sua lettera").
const QSet<QString>& politePronouns(Language language);

// A German word whose shape says it is a noun, not a name: an ending of
// nouns ("Nickerchen", "Lappalie", "Mediathek") or no vowel ("Lkw").
bool germanNounShape(QStringView word);

// Of one language: lower-case phrases right before a button's, a tab's or
// a status's label ("click", "marked as", "cliquez sur"), and words right
// after one (German "auf Speichern klicken", "als Erledigt markiert").
const Phrases& labelIntroductions(Language language);
const QSet<QString>& labelClosings(Language language);

// Of one language: its closed classes of words that start sentences,
// lower-cased: pronouns, prepositions, conjunctions, auxiliary and modal
// verbs and the adverbs of time and place ("It", "Ho", "Ayer", "Pak"),
// which other dictionaries have as names too.
const QSet<QString>& functionWords(Language language);

// Of one language: lower-case labels whose value after the colon names
// persons ("Owner: White", "Attendees: Mercier, Jana and Tom", "Responsable
// : Petit"), as phrases.
const Phrases& personLabels(Language language);

// Of one language: its feminine singular articles and determiners,
// lower-cased ("la", "una"). A woman's surname after one need not agree
// with it ("la Rizzo").
const QSet<QString>& feminineSingulars(Language language);

// Of one language: its masculine singular articles and determiners that
// never stand before a feminine word, lower-cased ("le", "du"; not "mon",
// which French puts before a feminine word's vowel).
const QSet<QString>& masculineSingulars(Language language);

// English nouns after a family's name ("the White family"), lower-cased.
const QSet<QString>& familyNouns();

// German's prepositions, after which a noun of a person takes an article
// ("mit dem Jäger").
const QSet<QString>& germanPrepositions();

// German's personal pronouns that are only ever a verb's subject ("Leider
// kann ich").
const QSet<QString>& germanSubjectPronouns();

// The forms of German "haben", which takes an object ("dass Jonas Glück
// hatte").
const QSet<QString>& germanHaveForms();
// German's object pronouns and the particles of a request, which follow a
// verb's imperative ("Schick mir", "Schau bitte").
const QSet<QString>& germanRequestFollowers();
// Czech's prepositions, but "se", a pronoun as well.
const QSet<QString>& czechPrepositions();

// Of one language: the conjunctions that end a list ("and", "und", "y").
const QSet<QString>& listConjunctions(Language language);

// Lower-case words inside a Title Case run: "Head of Research", "Consiglio
// di Amministrazione".
const QSet<QString>& titleJoiners();

} // namespace scrivla::platform::nameLexicon
