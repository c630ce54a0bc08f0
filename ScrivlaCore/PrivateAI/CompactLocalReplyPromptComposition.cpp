// The compact model answers in parts (greeting, opening, paragraphs,
// closing); these operations turn such an answer into the e-mail text.

#include "CompactLocalReplyPrompt.h"

#include "GreetingPolicy.h"
#include "LocalReplyQuality.h"
#include "LocalTextRules.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

namespace scrivla::CompactLocalReplyPrompt {

using namespace Qt::StringLiterals;

namespace {

// Dropping blank paragraphs lets later code take the first element as real text once the list is
// known not to be empty.
QStringList trimmedParagraphs(const QStringList& paragraphs)
{
    QStringList result;
    for (const QString& paragraph : paragraphs)
        if (const QString trimmed = text::trimmed(paragraph); !trimmed.isEmpty())
            result.append(trimmed);
    return result;
}

// Spaces and tabs (category Zs and U+0009) at both ends; line breaks stay.
QString trimmedHorizontally(const QString& text)
{
    const auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && horizontal(text[start]))
        ++start;
    while (end > start && horizontal(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool endsWithLetter(const QString& text)
{
    if (text.isEmpty())
        return false;
    // A letter outside the basic plane takes two UTF-16 units, so the last two units are decoded
    // and the last code point is tested. Looking at one unit would see half a letter.
    const QList<uint> codePoints = QStringView(text).right(2).toUcs4();
    return QChar::isLetter(char32_t(codePoints.constLast()));
}

// Stands in for a closing that is missing or makes a promise. German uses the "du" sentence only
// when the message clearly does; an undecided message gets the formal one.
QString defaultClosing(const LocalReplyPrompt::Data& data, const QString& language)
{
    if (isGerman(language))
        return addressForm(field(data, u"source_email_and_thread"_s)) == u"du"_s
                   ? u"Melde dich gern, wenn du Fragen hast."_s
                   : u"Bei Fragen stehe ich Ihnen gern zur Verfügung."_s;
    return field(data, u"selected_tone"_s) == u"Warm & friendly"
               ? u"Let me know if there's anything else I can help with."_s
               : u"Please let me know if you have any questions."_s;
}

// The separators become line breaks and the text is then cut into lines, so line breaks already
// present divide it too. What a pattern matches is lost, which is why the patterns here hold
// punctuation in look-behinds when it should stay.
QStringList pieces(const FixedPattern& breaks, const QString& text)
{
    QStringList result;
    for (const QString& piece : text::splitLines(breaks.replacedAll(text, u"\n"_s)))
        result.append(trimmedHorizontally(piece));
    return result;
}

} // namespace

// Builds the body first and leaves the greeting to assemble. The opening survives only as the
// start of the first paragraph, never as a paragraph of its own.
QString compose(const QString& greeting, const QString& opening, const QStringList& paragraphs,
                const QString& closing, const LocalReplyPrompt& prompt)
{
    const Length chosenLength = length(prompt);
    const LocalReplyPrompt::Data fields = data(prompt);
    QStringList body = trimmedParagraphs(paragraphs);

    // Stray separators go first, then a full stop is added if no end mark remains, so "Thanks for
    // your message," becomes "Thanks for your message."
    QString lead = LocalTextRules::stripped(text::trimmed(opening), u",;:–—-"_s);
    if (!lead.isEmpty() && !lead.endsWith(u'.') && !lead.endsWith(u'!') && !lead.endsWith(u'?'))
        lead += u'.';
    // Words of courtesy say nothing about content, so they are left out when the opening is
    // compared with the first paragraph.
    static const QSet<QString> ignored = {u"thanks"_s, u"thank"_s,      u"message"_s,  u"danke"_s,
                                          u"vielen"_s, u"nachricht"_s, u"sorry"_s};
    const QSet<QString> significant = contentWords(lead) - ignored;

    // For a direct tone, a new e-mail or the brief length the opening is discarded without further
    // tests.
    if (!isDirect(fields) && !isNewEmail(fields) && chosenLength != Length::brief) {
        static const FixedPattern thanks(u"(?i)^(?:thank|thanks|many thanks|danke|vielen dank|herzlichen dank)"_s);
        // The order of the tests matters: body.isEmpty() must come before body.constFirst(), which
        // needs an element. An opening that makes a promise is dropped, and so is one before a
        // paragraph that already gives thanks.
        bool drop = lead.isEmpty() || body.isEmpty() || containsPromise(lead, prompt.language())
                    || thanks.foundIn(body.constFirst());
        // An opening made only of ignored or short words has nothing to compare. The test also
        // prevents a division by zero.
        if (!drop && !significant.isEmpty()) {
            const QSet<QString> firstWords = contentWords(body.constFirst());
            const auto shared = std::count_if(significant.cbegin(), significant.cend(),
                                              [&](const QString& word) { return firstWords.contains(word); });
            // An opening is redundant when at least half of its significant words recur: two of
            // four give 0.5 and drop it, one of four keeps it.
            drop = double(shared) / double(significant.size()) >= 0.5;
        }
        // The opening now ends a sentence, so the paragraph after it has to begin like a new one.
        if (!drop)
            body.first() = lead + u' ' + LocalReplyQuality::capitalizingOpening(body.constFirst());
    }

    // At this length a closing is added in every case: the model's own unless it is empty or makes
    // a promise, otherwise the default. At the other lengths the model's closing is discarded.
    if (chosenLength == Length::detailed) {
        const QString last = text::trimmed(closing);
        body.append(!last.isEmpty() && !containsPromise(last, prompt.language())
                        ? last
                        : defaultClosing(fields, prompt.language()));
    }
    return assemble(greeting, body);
}

QString assemble(const QString& greeting, const QStringList& paragraphs)
{
    QStringList body = trimmedParagraphs(paragraphs);
    QString salutation = text::trimmed(greeting);
    // "Hi Anna" gains its comma here, while a greeting that already ends in punctuation stays as
    // it is. This has to come before the next step, whose pattern expects the final comma.
    if (endsWithLetter(salutation))
        salutation += u',';
    // Removes the inner comma when a single word follows, so "Hallo, Anna," becomes "Hallo Anna,".
    static const FixedPattern nameComma(u"^(Guten Tag|Hallo|Hi|Hello),\\s+(?=\\S+,$)"_s);
    salutation = nameComma.replacedAll(salutation, u"$1 "_s);

    // After the greeting word only capitalised words may follow up to the comma, so "Hello there,"
    // is not taken for a greeting with a name.
    static const FixedPattern ownGreeting(
        u"^(?:Hi|Hey|Hello|Dear|Hallo|Guten Tag|Sehr geehrte\\w*)(?:,?\\s+[A-ZÄÖÜ][\\w.-]*(?:\\s+[A-ZÄÖÜ][\\w.-]*)*)?,"
        u"\\s*"_s);
    // Without a salutation the greeting inside the paragraph is the only one and must stay.
    if (!salutation.isEmpty() && !body.isEmpty()) {
        const std::vector<RegexMatch> repeated = ownGreeting.allMatches(body.constFirst());
        if (!repeated.empty()) {
            const QString rest = text::trimmed(body.constFirst().mid(repeated.front().whole.end));
            // A paragraph that held nothing but the greeting is removed; otherwise "Hi Anna, the
            // parcel ships." keeps "the parcel ships."
            if (rest.isEmpty())
                body.removeFirst();
            else
                body.first() = rest;
        }
    }
    // Starts at 1 because the first paragraph continues the line after the salutation's comma and
    // may begin in lower case. It has to run before the salutation is put in front, which shifts
    // the positions.
    for (qsizetype i = 1; i < body.size(); ++i)
        body[i] = LocalReplyQuality::capitalizingOpening(body[i]);
    if (!salutation.isEmpty())
        body.prepend(salutation);
    // The blank line is the boundary that body, germanCourtesy, thirdPersonIssues and
    // replacingGreeting split on.
    return body.join(u"\n\n"_s);
}

// Does not test the language itself, so the caller must use it for German drafts only. A brief or
// direct draft, or one without a blank line, comes back unchanged.
QString germanCourtesy(const QString& text, const LocalReplyPrompt& prompt)
{
    const LocalReplyPrompt::Data fields = data(prompt);
    const Length chosenLength = length(prompt);
    if (chosenLength == Length::brief || isDirect(fields))
        return text;
    QStringList parts = text.split(u"\n\n"_s);
    if (parts.size() < 2)
        return text;
    const bool informal = addressForm(field(fields, u"source_email_and_thread"_s)) == u"du"_s;
    static const FixedPattern thanks(u"(?i)^\\s*(?:danke|vielen dank|herzlichen dank)"_s);
    // parts[1] is the first paragraph after the greeting. The thanks begin in lower case because
    // they follow the greeting's comma, and the old beginning becomes a new sentence. A new e-mail
    // has no message to give thanks for.
    if (!isNewEmail(fields) && !thanks.foundIn(parts[1]))
        parts[1] = (informal ? u"danke für deine Nachricht. "_s : u"vielen Dank für Ihre Nachricht. "_s)
                   + LocalReplyQuality::capitalizingOpening(parts[1]);
    // Both German default closings contain "Fragen", so a draft that compose has already closed
    // with one does not get a second.
    static const FixedPattern offersHelp(u"(?i)\\bfragen\\b|\\bmelde dich\\b"_s);
    if (chosenLength == Length::detailed && !offersHelp.foundIn(parts.constLast()))
        parts.append(informal ? u"Melde dich gern, wenn du Fragen hast."_s
                              : u"Bei Fragen stehe ich Ihnen gern zur Verfügung."_s);
    return parts.join(u"\n\n"_s);
}

std::optional<QString> policyGreeting(const LocalReplyPrompt& prompt)
{
    const LocalReplyPrompt::Data fields = data(prompt);
    const QString message = field(fields, u"source_email_and_thread"_s);
    // Searched directly so that a missing correspondent is passed on as no value, distinct from an
    // empty one.
    const auto correspondent = fields.find(u"correspondent"_s);
    const std::optional<GreetingPolicy::Person> person = GreetingPolicy::person(
        correspondent == fields.end() ? std::nullopt : std::optional(correspondent->second), message);
    const bool formal = isFormal(fields);
    // A formal conversation gets a greeting even without a known person; an informal one then
    // leaves the draft's own greeting alone.
    if (!person && !formal)
        return std::nullopt;
    return GreetingPolicy::greeting(person, prompt.language(), formal, addressForm(message) == u"du"_s);
}

QString replacingGreeting(const QString& text, const LocalReplyPrompt& prompt)
{
    const std::optional<QString> greeting = policyGreeting(prompt);
    if (!greeting)
        return text;
    QStringList parts = text.split(u"\n\n"_s);
    // Up to 60 characters may stand between salutation and comma, all on one line. A first part
    // without such a greeting leaves the whole text unchanged.
    static const FixedPattern salutation(
        u"^(?:Hi|Hey|Hello|Dear|Hallo|Liebe[rs]?|Guten Tag|Sehr geehrte[rs]?)\\b[^,\\n]{0,60},"_s);
    const std::vector<RegexMatch> matches = salutation.allMatches(parts.constFirst());
    if (matches.empty())
        return text;
    // Text that followed the greeting on its line is kept as a paragraph of its own, so "Hi Anna,
    // it ships today." loses only "Hi Anna,".
    const QString rest = trimmedHorizontally(parts.constFirst().mid(matches.front().whole.end));
    parts.first() = *greeting;
    if (!rest.isEmpty())
        parts.insert(1, rest);
    return parts.join(u"\n\n"_s);
}

// For the note "Tell Anna it ships Monday and ask for her address" the clauses begin with "tell"
// and "ask". A draft sentence starting "Please ask for" then reports the second clause as copied.
QStringList copiedInstructions(const QString& draft, const QString& note)
{
    // "and" or "und" divides clauses only after a comma or before a word such as "ask" or "sag",
    // so an ordinary pair like "red and blue" stays together.
    static const FixedPattern clauseBreaks(
        u"(?i)(?<=[.!?])\\s+|,\\s+(?:and|und)\\s+|\\s+(?:and|und)\\s+(?=(?:ask|tell|frag|sag))"_s);
    static const FixedPattern instruction(
        u"(?i)^(?:please\\s+|bitte\\s+)?(?:ask|tell|remind|let (?:him|her|them) know|mention|say|frag\\w*|sag\\w*|"
        u"erinner\\w*|teil\\w* (?:ihm|ihr|ihnen) mit)\\b"_s);
    // The draft is also cut at commas, so an instruction copied into the middle of a sentence
    // still stands at the start of a piece.
    static const FixedPattern sentenceBreaks(u"(?<=[.!?,])\\s+"_s);

    QStringList draftSentences;
    for (const QString& sentence : pieces(sentenceBreaks, draft))
        draftSentences.append(text::lowercased(sentence));

    QStringList copied;
    for (const QString& clause : pieces(clauseBreaks, note)) {
        if (!instruction.foundIn(clause))
            continue;
        const QString lowered = text::lowercased(clause);
        const QStringList words = lowered.split(u' ', Qt::SkipEmptyParts);
        // After "please" or "bitte" the first word alone would match any polite sentence, so the
        // verb is included.
        const bool polite = lowered.startsWith(u"please") || lowered.startsWith(u"bitte");
        const QString lead = words.mid(0, polite ? 2 : 1).join(u' ');
        const bool found = std::any_of(draftSentences.cbegin(), draftSentences.cend(), [&](const QString& sentence) {
            return sentence.startsWith(lead) || sentence.startsWith(u"bitte "_s + lead)
                   || sentence.startsWith(u"please "_s + lead);
        });
        // The clause is returned in its original case, because contentIssues quotes it back from
        // the note.
        if (found)
            copied.append(clause);
    }
    return copied;
}

} // namespace scrivla::CompactLocalReplyPrompt
