// Checks of a composed compact draft against the user's note and the message
// being answered. Problem texts are in the prompt's language and speak as the
// note's author.

#include "CompactLocalReplyPrompt.h"

#include "LocalTextRules.h"

#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <span>
#include <vector>

namespace scrivla::CompactLocalReplyPrompt {

using namespace Qt::StringLiterals;

namespace {

// Words too general to show that a point of the note was covered. Entries must be in lower case
// because they are compared with lower-case runs. One set serves both languages, so missingPoints
// need not choose.
const QSet<QString>& pointStopWords()
{
    static const QSet<QString> words = {
        u"that"_s,  u"this"_s,   u"with"_s,   u"have"_s,   u"will"_s,  u"they"_s,   u"them"_s,  u"their"_s,
        u"there"_s, u"would"_s,  u"could"_s,  u"should"_s, u"just"_s,  u"about"_s,  u"tell"_s,  u"give"_s,
        u"send"_s,  u"please"_s, u"also"_s,   u"only"_s,   u"still"_s, u"yet"_s,    u"sadly"_s, u"leider"_s,
        u"noch"_s,  u"nicht"_s,  u"eine"_s,   u"einen"_s,  u"einem"_s, u"einer"_s,  u"der"_s,   u"die"_s,
        u"das"_s,   u"und"_s,    u"oder"_s,   u"aber"_s,   u"bitte"_s, u"sind"_s,   u"wird"_s,  u"werden"_s,
        u"haben"_s, u"auch"_s};
    return words;
}

// The parts after the greeting line, joined with `separator`.
QString body(const QString& text, const QString& separator)
{
    // Relies on the blank line that assemble puts between greeting and paragraphs. A text without
    // a blank line gives an empty body, and the checks that look at the body then find nothing.
    return text.split(u"\n\n"_s).mid(1).join(separator);
}

// Returns the matched words themselves, so a caller can quote or examine them. Later matches are
// not reported.
std::optional<QString> firstMatchText(const FixedPattern& pattern, const QString& text)
{
    const std::vector<RegexMatch> matches = pattern.allMatches(text);
    if (matches.empty())
        return std::nullopt;
    return matches.front().captured(text);
}

// The part of `words` that also occurs in `of`; swapping the arguments changes the result. With
// four words, three of them shared, it is 0.75. `words` must not be empty, because the division
// has no guard of its own.
double share(const QSet<QString>& words, const QSet<QString>& of)
{
    const auto common = std::count_if(words.cbegin(), words.cend(), [&](const QString& w) { return of.contains(w); });
    return double(common) / double(words.size());
}

} // namespace

QStringList importantWords(const QString& text, const QSet<QString>& excluding)
{
    QStringList words;
    for (const QString& run : LocalTextRules::letterRuns(text, 4))
        if (!excluding.contains(run))
            words.append(run);
    return words;
}

QStringList sentences(const QString& text)
{
    // The look-behind leaves the mark with its sentence. White space must follow the mark, so
    // "3.50" stays whole while "Dr. Weber" is cut. Line breaks already in the text also separate
    // sentences.
    static const FixedPattern sentenceEnd(u"(?<=[.!?])\\s+"_s);
    return text::splitLines(sentenceEnd.replacedAll(text, u"\n"_s));
}

QStringList missingNumbers(const QString& text, const QString& note)
{
    // Groups joined by ".", ":" or "," form one value, such as "10:30" or "1.250,00". A full stop
    // that ends the sentence is left out because a digit must follow the separator.
    static const FixedPattern number(u"\\d+(?:[.:,]\\d+)*"_s);
    QString compact;
    // Works on code points so that a character made of two UTF-16 units is not torn apart.
    // Removing white space lets "10 000" in the draft satisfy "10000" in the note.
    for (const char32_t c : text.toUcs4())
        if (!text::isWhitespaceOrNewline(c))
            compact += QString::fromUcs4(&c, 1);
    QStringList missing;
    // The value must keep the note's punctuation: "1250" in the draft does not satisfy "1,250" in
    // the note.
    for (const QString& value : number.matchedTexts(note))
        if (!compact.contains(value) && !missing.contains(value))
            missing.append(value);
    // QString orders by UTF-16 code units: "10" before "9".
    std::sort(missing.begin(), missing.end());
    return missing;
}

// Finds places where the draft turned "us" into "you". With the note "it is back at our warehouse"
// and the draft "it is back at your warehouse", the first English rule matches both and the issue
// quotes "your warehouse".
QStringList perspectiveIssues(const QString& text, const QString& note, const QString& language)
{
    // `note` tells whether a rule applies to this note at all, `draft` finds the reversed wording.
    struct Rule {
        FixedPattern note;
        FixedPattern draft;
    };
    static const Rule english[] = {
        {FixedPattern(u"(?i)\\b(?:our|us|we)\\b"_s),
         FixedPattern(u"(?i)\\byour (?:warehouse|office|side|team)\\b|\\byou(?:'ve| have) (?:received|got)\\b"_s)},
        {FixedPattern(u"(?i)\\bwith us\\b"_s), FixedPattern(u"(?i)\\bwith you\\b"_s)},
    };
    static const Rule german[] = {
        {FixedPattern(u"(?i)\\bbei uns\\b"_s), FixedPattern(u"(?i)\\bbei (?:Ihnen|dir|euch)\\b"_s)},
        {FixedPattern(u"(?i)\\b(?:wir|uns)\\b"_s),
         FixedPattern(u"(?i)\\b(?:haben|hast) (?:Sie|du) (?:\\w+ )*(?:erhalten|bekommen)\\b"_s)},
    };
    const bool inGerman = isGerman(language);
    QStringList issues;
    // Spans give both tables one type, so the choice still compiles when the tables have different
    // lengths.
    for (const Rule& rule : inGerman ? std::span<const Rule>(german) : std::span<const Rule>(english)) {
        // When the note itself contains the suspicious wording, the draft may repeat it, so the
        // rule is skipped.
        if (!rule.note.foundIn(note) || rule.draft.foundIn(note))
            continue;
        // A rule reports its first match only, but several rules can fire: a note with "with us"
        // satisfies both English rules.
        if (const std::optional<QString> offending = firstMatchText(rule.draft, text))
            issues.append(inGerman ? u"\""_s + *offending
                                         + u"\" ist falsch: laut meiner Notiz betrifft es uns, nicht die andere Person."_s
                                   : u"\""_s + *offending
                                         + u"\" is wrong: in my note this is about us, not the other person."_s);
    }
    return issues;
}

// Detects a draft that greets a person and then talks about them. It picks one likely name, from
// the greeting or else from the note, and looks for it in the body in third-person use.
QStringList thirdPersonIssues(const QString& text, const QString& note, const QString& language)
{
    const QStringList parts = text.split(u"\n\n"_s);
    // Without a blank line there is no separate greeting, so greeting and body cannot be told
    // apart.
    if (parts.size() < 2)
        return {};
    std::vector<QString> candidates;
    // Outer commas are removed so that "Hi Anna," ends in the bare word "Anna".
    QString greetingLine = parts.constFirst();
    while (greetingLine.startsWith(u','))
        greetingLine.remove(0, 1);
    while (greetingLine.endsWith(u','))
        greetingLine.chop(1);
    const QStringList words = greetingLine.split(u' ', Qt::SkipEmptyParts);
    if (!words.isEmpty())
        candidates.push_back(words.constLast());
    // Only the verb or preposition ignores case. The name must be a capital followed by lower-case
    // letters, so "tell them" gives no candidate.
    static const FixedPattern addressee(u"(?i:with|to|tell|let|remind|ask)\\s+([A-ZÄÖÜ][a-zäöüß]+)\\b"_s);
    const std::vector<RegexMatch> mentioned = addressee.allMatches(note);
    if (!mentioned.empty())
        candidates.push_back(mentioned.front().captured(note, 1));

    static const QStringList salutations = {u"Hi"_s, u"Hello"_s, u"Hallo"_s, u"Tag"_s, u"Dear"_s};
    // The greeting comes first in the list and therefore wins. "Guten Tag," yields "Tag", which is
    // a salutation and not a name, so the search moves on to the name from the note.
    const auto name = std::find_if(candidates.cbegin(), candidates.cend(), [](const QString& candidate) {
        return LocalTextRules::startsUpperCase(candidate) && !salutations.contains(candidate);
    });
    if (name == candidates.cend())
        return {};
    // The name comes from mail text or the note: only ever a literal here.
    const QString literal = Regex::escapedLiteral(*name);
    // Built anew for each call because it contains the name. It matches "tell Anna", "Anna's" and
    // "Anna will", but not a plain "Thanks, Anna".
    const FixedPattern aboutThem(u"\\b(?:with|to|tell|let|for|ask|mit|an|für)\\s+"_s + literal + u"\\b|\\b"_s + literal
                                 + u"(?:'s|\\s+(?:will|is|has|wird|ist|hat))\\b"_s);
    // Looks at the body alone, so the name in the greeting line is not taken for third-person use.
    if (!aboutThem.foundIn(body(text, u" "_s)))
        return {};
    return {isGerman(language) ? u"Sprich "_s + *name + u" direkt an, nicht in der dritten Person."_s
                               : u"Speak to "_s + *name + u" directly as \"you\", not about "_s + *name
                                     + u" in the third person."_s};
}

QStringList addedPromise(const QString& text, const QString& note, const QString& language)
{
    // One promise anywhere in the note permits promises in the draft; the two are not compared in
    // content.
    if (!containsPromise(text, language) || containsPromise(note, language))
        return {};
    return {isGerman(language) ? u"Versprich keine weitere Rückmeldung oder Prüfung, die nicht in meiner Notiz steht."_s
                               : u"Do not promise updates or follow-ups my note doesn't mention."_s};
}

// Cuts the note into points and reports those whose important words are mostly absent from the
// draft. The comparison is by word beginnings, not by meaning.
QStringList missingPoints(const QString& text, const QString& note, const QString& language,
                          const platform::LanguageRecognizer& recognizer)
{
    // Words can be compared only within one language. A note whose language is unknown or differs
    // from the prompt's is skipped, since all its points would look missing. Two characters are
    // compared, so "en-GB" fits "en".
    const std::optional<QString> noteLanguage = PersonalWriting::language(note, QString(), recognizer);
    if (!noteLanguage || text::graphemePrefix(*noteLanguage, 2) != language)
        return {};
    const QStringList draftWords = importantWords(text, pointStopWords());
    static const FixedPattern pointBreaks(u"[.;,\\n]"_s);
    QStringList points;
    // If the pattern offers no regex, the whole note is one piece. Pieces are then cut again at
    // the English word "and".
    for (const QString& piece : pointBreaks.regex() ? pointBreaks.regex()->split(note) : QStringList{note})
        points.append(piece.split(u" and "_s));

    QStringList issues;
    for (const QString& point : points) {
        const QStringList words = importantWords(point, pointStopWords());
        // One word alone would make the share either 0 or 1, too coarse to judge a point by.
        if (words.size() < 2)
            continue;
        // Five leading characters are compared in both directions, so inflected forms match.
        // "delivery" fits "delivered" through "deliv", and a draft's "ship" fits the note's
        // "shipping" because the shorter word is used whole.
        const auto matched = std::count_if(words.cbegin(), words.cend(), [&](const QString& word) {
            return std::any_of(draftWords.cbegin(), draftWords.cend(), [&](const QString& draftWord) {
                return draftWord.startsWith(text::graphemePrefix(word, 5))
                       || word.startsWith(text::graphemePrefix(draftWord, 5));
            });
        });
        // Exactly half is enough: two of four words found passes, one of four is reported. Repeats
        // in the point count each time, because importantWords keeps them.
        if (double(matched) / double(words.size()) < 0.5)
            issues.append(isGerman(language)
                              ? u"Diesen Punkt meiner Notiz nicht weglassen: \""_s + text::trimmed(point) + u"\"."_s
                              : u"Include this point from my note: \""_s + text::trimmed(point) + u"\"."_s);
    }
    return issues;
}

QStringList missingApology(const QString& text, const QString& note, const QString& language)
{
    // Covers both languages because the note need not be in the language of the prompt. The draft
    // patterns also accept words of regret, which in the note do not count as an apology.
    static const FixedPattern noteApology(u"(?i)\\bsorry\\b|apolog|entschuldig|tut (?:mir|uns) leid"_s);
    static const FixedPattern german(u"(?i)entschuldig|tut (?:mir|uns) leid|bedauer"_s);
    static const FixedPattern english(u"(?i)\\bsorry\\b|apolog|regret"_s);
    const bool inGerman = isGerman(language);
    if (!noteApology.foundIn(note) || (inGerman ? german : english).foundIn(text))
        return {};
    return {inGerman ? u"Entschuldige dich kurz, wie in meiner Notiz."_s : u"Apologise briefly, as my note does."_s};
}

// Looks for a claim such as "we have refunded" and asks whether the note mentions that action at
// all. Only the first claim in the draft is examined.
QStringList addedCompletedAction(const QString& text, const QString& note, const QString& language)
{
    // A German participle stands at the end of its clause, so up to 60 characters may lie between
    // verb and participle. Excluding sentence marks and line breaks keeps the match within one
    // sentence.
    static const FixedPattern german(
        u"(?i)\\b(?:wir|ich)\\s+(?:haben|habe)\\b[^.!?\\n]{0,60}\\b(?:korrigiert|versendet|verschickt|erstattet|"
        u"bearbeitet|storniert|behoben|ausgestellt|überwiesen)\\b"_s);
    static const FixedPattern english(
        u"(?i)\\b(?:we|I)(?:'ve|’ve| have| already)\\s+(?:already\\s+)?(?:corrected|sent|issued|processed|shipped|"
        u"refunded|fixed|updated|resolved|cancell?ed)\\b"_s);
    const bool inGerman = isGerman(language);
    const std::optional<QString> claim = firstMatchText(inGerman ? german : english, text);
    if (!claim)
        return {};
    const QStringList words = claim->split(u' ', Qt::SkipEmptyParts);
    // The last word of the claim is the participle, cut to five characters so that other forms in
    // the note match. "refunded" becomes "refun", which a note saying "refund" contains.
    const QString stem = text::graphemePrefix(text::lowercased(words.value(words.size() - 1)), 5);
    if (text::lowercased(note).contains(stem))
        return {};
    return {inGerman ? u"Beschreibe nichts als bereits erledigt, was meine Notiz nicht als erledigt nennt."_s
                     : u"Do not say anything is already done unless my note says so."_s};
}

// Reports a draft sentence that mostly reuses the words of one sentence of the message. One hit is
// enough, so at most one issue is returned.
QStringList echoedSentences(const QString& text, const QString& source, const QString& note, const QString& language)
{
    const QSet<QString> noteWords = contentWords(note);
    std::vector<QSet<QString>> messageSentences;
    // Sentences with three or fewer content words are left out, because a short courtesy could
    // overlap by chance.
    for (const QString& sentence : sentences(source))
        if (QSet<QString> words = contentWords(sentence); words.size() > 3)
            messageSentences.push_back(std::move(words));
    // Joining with a line break ends a sentence at the paragraph boundary even when its last mark
    // is missing.
    for (const QString& sentence : sentences(body(text, u"\n"_s))) {
        // Words from the note are removed first, since the draft is expected to use them even
        // where the message does too. More than three must remain, which also keeps share from
        // dividing by zero.
        const QSet<QString> fresh = contentWords(sentence) - noteWords;
        if (fresh.size() <= 3)
            continue;
        for (const QSet<QString>& message : messageSentences)
            if (share(fresh, message) >= 0.7)
                return {isGerman(language) ? u"Wiederhole nicht ihre E-Mail; beantworte sie mit meiner Notiz."_s
                                           : u"Do not repeat their email; answer it with my note."_s};
    }
    return {};
}

// Sending and arriving are different facts. The issue arises when the note speaks of sending and
// not of arrival, but the draft does speak of arrival: "ships tomorrow" must not become "arrives
// tomorrow".
QStringList shippingBecameDelivery(const QString& text, const QString& note, const QString& language)
{
    static const FixedPattern shipping(u"(?i)\\bship|send(?:s|ing)? (?:it )?out|goes out|dispatch|versand|versend|"
                                       u"verschick|geht (?:morgen |heute )?raus|rausgeh"_s);
    static const FixedPattern german(u"(?i)ausgeliefert|zugestellt|\\bankommen\\b|\\bkommt (?:morgen|heute) an\\b|"
                                     u"erhalten Sie (?:morgen|heute)"_s);
    static const FixedPattern english(u"(?i)\\bdeliver|\\barriv|\\breceive it (?:tomorrow|today)\\b"_s);
    const bool inGerman = isGerman(language);
    const FixedPattern& delivery = inGerman ? german : english;
    if (!shipping.foundIn(note) || delivery.foundIn(note) || !delivery.foundIn(text))
        return {};
    return {inGerman ? u"Schreibe, dass es versendet wird, nicht dass es ankommt."_s
                     : u"Say it ships, not that it is delivered or arrives."_s};
}

// Works in one direction: a message that mainly uses "du" must not be answered with "Sie". A
// formal or undecided message gives no issue.
QStringList wrongGermanAddress(const QString& text, const QString& source, const QString& language)
{
    // Requires a lower-case letter or a comma before the pronoun, because a capital at the start
    // of a sentence does not prove the formal form.
    static const FixedPattern formalPronoun(u"[\\p{Ll},]\\s+(?:Sie|Ihnen|Ihr|Ihre|Ihren|Ihrem|Ihrer)\\b"_s);
    if (!isGerman(language) || addressForm(source) != u"du"_s || !formalPronoun.foundIn(body(text, u" "_s)))
        return {};
    return {u"Sprich die Person mit du an, nicht mit Sie."_s};
}

// Compares numbers of negations, not the words, so "not ready" in the note and "isn't ready" in
// the draft balance at one each. The greeting is left out of the count.
QStringList addedNegation(const QString& text, const QString& note, const QString& language)
{
    static const FixedPattern german(u"(?i)\\b(?:nicht|kein\\w*|nie|niemals)\\b"_s);
    static const FixedPattern english(u"(?i)\\b(?:not|no|never|cannot|cant|dont|wont|isnt|arent|didnt|doesnt|havent|"
                                      u"hasnt|couldnt)\\b|n't\\b"_s);
    const bool inGerman = isGerman(language);
    const FixedPattern& negation = inGerman ? german : english;
    if (negation.allMatches(note).size() >= negation.allMatches(body(text, u" "_s)).size())
        return {};
    return {inGerman ? u"Keine Verneinung hinzufügen, die nicht in meiner Notiz steht; die Bedeutung muss gleich "
                       u"bleiben."_s
                     : u"Do not add a negation my note doesn't have; keep the meaning exactly."_s};
}

// The first group of checks and the last one read `core`, while those for promises, apologies,
// completed actions, echoes, delivery and address read `full`. No check stops the others, so one
// passage can lead to several issues.
QStringList contentIssues(const QString& core, const QString& full, const LocalReplyPrompt& prompt,
                          const platform::LanguageRecognizer& recognizer)
{
    const QString& note = prompt.userDirections();
    const QString& language = prompt.language();
    const bool inGerman = isGerman(language);
    const QString source = field(data(prompt), u"source_email_and_thread"_s);
    QStringList issues;
    // missingNumbers returns bare values, unlike the checks that return finished sentences, so the
    // instruction is put around them here. The clauses from copiedInstructions are treated the
    // same way.
    for (const QString& number : missingNumbers(core, note))
        issues.append(inGerman ? u"Übernimm die Angabe \""_s + number + u"\" aus meiner Notiz."_s
                               : u"Keep \""_s + number + u"\" from my note."_s);
    issues += perspectiveIssues(core, note, language);
    issues += thirdPersonIssues(core, note, language);
    issues += addedPromise(full, note, language);
    issues += missingPoints(core, note, language, recognizer);
    issues += missingApology(full, note, language);
    issues += addedCompletedAction(full, note, language);
    issues += echoedSentences(full, source, note, language);
    issues += shippingBecameDelivery(full, note, language);
    issues += wrongGermanAddress(full, source, language);
    for (const QString& clause : copiedInstructions(core, note))
        issues.append(inGerman ? u"Setze \""_s + clause + u"\" um, statt es abzuschreiben."_s
                               : u"Carry out \""_s + clause + u"\" in the email instead of copying it."_s);
    return issues;
}

} // namespace scrivla::CompactLocalReplyPrompt
