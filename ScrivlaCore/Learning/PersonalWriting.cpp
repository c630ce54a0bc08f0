/*
 * Turns a learned checkpoint into writing guidance for one reply, and prepares the redacted
 * examples that such checkpoints store. For a reply, build settles the target language, picks the
 * narrowest group of recent observations that is large enough, derives a habits prompt from it
 * and, if allowed, ranks stored examples for the same message. For storage, example cuts a sent
 * mail down to its authored text and redacts it, and cleaned repeats the redaction on what is
 * already stored. No state changes between calls: the statics are patterns and tables made once.
 */
#include "PersonalWriting.h"

#include "AuthoredText.h"
#include "LearnedStyle.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"


#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace scrivla {

const PersonalWritingContext& PersonalWritingContext::empty()
{
    static const PersonalWritingContext context{std::nullopt, {}, std::nullopt, QStringLiteral("No learned profile")};
    return context;
}

} // namespace scrivla

namespace scrivla::PersonalWriting {

using namespace Qt::StringLiterals;

namespace {

struct RequestableLanguage {
    QString code;
    FixedPattern mention;
};

// In this order: the order decides between mentions at the same place.
const std::vector<RequestableLanguage>& requestableLanguages()
{
    static const std::vector<RequestableLanguage> languages = [] {
        const std::array<std::pair<const char16_t*, const char16_t*>, 6> names = {{
            {u"en", u"english|englisch|anglicky"},
            {u"de", u"german|deutsch|německy"},
            {u"cs", u"czech|češtině|česky"},
            {u"fr", u"french|français|französisch"},
            {u"es", u"spanish|español|spanisch"},
            {u"it", u"italian|italiano|italienisch"},
        }};
        std::vector<RequestableLanguage> result;
        // A language name alone is no request; a verb or preposition has to precede it. "in
        // German" matches, "the German office" does not.
        for (const auto& [code, alternatives] : names)
            result.push_back({QString::fromUtf16(code),
                              FixedPattern(u"(?i)\\b(?:reply|answer|write|respond|translate|antworte|schreibe|auf|in|"
                                           u"odpověz)\\s+(?:(?:in|auf|to)\\s+)?(?:"_s
                                           + QString::fromUtf16(alternatives) + u")\\b"_s)});
        return result;
    }();
    return languages;
}

// Looks only at the text right before the mention: "don't reply in German" is negated, while "do
// not, please, reply in German" is not, since the negation has to end where the mention starts.
bool negated(const QString& instructions, qsizetype mentionStart)
{
    // No word boundary in front: "cannot " and "one " negate as well.
    static const FixedPattern negation(u"(?i)(?:do not|don't|don’t|never|not|nicht|ne)\\s*$"_s);
    return negation.foundIn(text::graphemeSuffix(instructions.left(mentionStart), 30));
}

} // namespace

// An explicit request in the instructions beats detection from the message. Of several requests
// the one furthest into the text wins, so "write in German, no, answer in English" gives "en".
std::optional<QString> language(const QString& message, const QString& instructions,
                                const platform::LanguageRecognizer& recognizer)
{
    std::optional<QString> requested;
    // Starting at -1 lets a mention at position 0 win.
    qsizetype requestedStart = -1;
    for (const RequestableLanguage& language : requestableLanguages()) {
        for (const RegexMatch& match : language.mention.allMatches(instructions)) {
            if (negated(instructions, match.whole.start))
                continue;
            // Later languages win only further into the text.
            if (match.whole.start > requestedStart) {
                requestedStart = match.whole.start;
                requested = language.code;
            }
        }
    }
    if (requested)
        return requested;
    return TranslationLanguages::detected(message, false, recognizer);
}

// One sign is enough: the sample's own flag, a forward mark at the start of the subject, or a
// telltale phrase. "Re: Fwd: plan" does not count as forwarded, because the mark has to come
// first.
bool isAutomated(const SentMailSample& sample)
{
    static const FixedPattern forwardSubject(u"(?i)^\\s*(?:fwd?|wg):"_s);
    static const FixedPattern automatic(
        u"(?i)(begin forwarded message|automatic reply|automatische antwort|out of (?:the )?office|abwesenheitsnotiz|"
        u"automatická odpověď|auto-reply|unsubscribe|newsletter|this is an automated|do not reply to this|"
        u"dies ist eine automatisch)"_s);
    if (sample.automated)
        return true;
    const QString subject = sample.subject.value_or(QString());
    if (forwardSubject.foundIn(subject))
        return true;
    // The line break keeps a phrase from matching across the end of the subject. Only the first
    // 1,000 graphemes of the text are searched.
    return automatic.foundIn(subject + u'\n' + text::graphemePrefix(sample.text, 1'000));
}

// Formal signs are tested first, so a mail that opens with "Hi" but says "Ihnen" counts as formal;
// without any sign it is neutral.
WritingContext context(const QString& text)
{
    // The German pronouns only with their capital letter.
    static const FixedPattern formal(u"\\b(?:Ihnen|Ihre|Sie)\\b|(?i:sehr geehrte|sincerely|dear sir|dear madam|vážen)"_s);
    static const FixedPattern familiar(u"(?i)\\b(hey|hi|du|dir|dich|dein|ahoj|cheers)\\b"_s);
    const QString own = ReplyLanguage::sample(text, false);
    if (formal.foundIn(own))
        return WritingContext::formal;
    if (familiar.foundIn(own))
        return WritingContext::conversational;
    return WritingContext::neutral;
}

// Walks the source once, with `copied` as the point up to which it has been written out or
// replaced. Names at 0 to 4 and 2 to 8 give one placeholder: the second range starts before 4, so
// it only moves `copied` to 8.
QString withoutNames(const QString& text, const platform::NameTagger& tagger)
{
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    tagger.enumerateNames(text, [&](const platform::TaggedName& name) {
        // A range without an end a size can hold is no range.
        if (name.length < 0 || name.start > std::numeric_limits<qsizetype>::max() - name.length)
            return true;
        const qsizetype start = std::clamp<qsizetype>(name.start, 0, text.size());
        const qsizetype end = std::clamp<qsizetype>(name.start + name.length, start, text.size());
        if (end == start)
            return true;
        // A range reaching into the one before extends its placeholder.
        if (start >= copied) {
            result += QStringView(text).mid(copied, start - copied);
            result += u"[name]"_s;
        }
        // The maximum keeps a range lying inside an earlier one from moving back and copying
        // replaced text out again.
        copied = std::max(copied, end);
        return true;
    });
    result += QStringView(text).mid(copied);
    return result;
}

namespace {

// Addresses, links and numbers as "[detail]", names as "[name]" where a
// tagger serves, then the cut to 800 UTF-16 units.
QString redacted(const QString& text, const platform::NameTagger* nameTagger)
{
    static const FixedPattern addresses(u"[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}"_s, Regex::caseInsensitive);
    static const FixedPattern links(u"https?://\\S+|www\\.\\S+"_s, Regex::caseInsensitive);
    static const FixedPattern numbers(u"\\b\\d[\\d\\s.,:/+()-]{2,}\\b"_s, Regex::caseInsensitive);
    const QString detail = u"[detail]"_s;
    // What is kept is what the stored UTF-8 holds.
    QString result = text::withoutLoneSurrogates(text);
    // Addresses go before links: a link holding an e-mail address first gets a placeholder inside
    // it, which the link pattern then takes along, so one "[detail]" remains.
    result = addresses.replacedAll(result, detail);
    result = links.replacedAll(result, detail);
    result = numbers.replacedAll(result, detail);
    if (nameTagger)
        result = withoutNames(result, *nameTagger);
    // Keeps both ends, so an opening and a closing survive the cut: 550 + 5 + 150 gives 705 units
    // when each grapheme is one unit.
    if (result.size() > HistoricalWritingExample::maximumTextLength)
        result = text::graphemePrefix(result, 550) + u"\n[\u2026]\n"_s + text::graphemeSuffix(result, 150);
    return result;
}

} // namespace

// Date, language, recipient and context come from the observation; only the text is taken from the
// sample. A null tagger skips just the name step of the redaction.
HistoricalWritingExample example(const SentMailSample& sample, const StyleObservation& observation,
                                 const platform::NameTagger* nameTagger)
{
    return {observation.digest,
            observation.date,
            observation.language.value_or(u"und"_s),
            observation.recipientKey,
            observation.communicationContext.value_or(WritingContext::neutral),
            observation.words,
            redacted(authoredText(sample.text), nameTagger)};
}

// Unlike example, it insists on a tagger for the stored language: without one, or when the
// redacted text no longer makes a valid example, it gives none. The stored example itself is not
// altered.
std::optional<HistoricalWritingExample> cleaned(const HistoricalWritingExample& stored,
                                                platform::NameTaggerSession& nameTaggers)
{
    const std::unique_ptr<platform::NameTagger> tagger = nameTaggers.makeTagger(stored.language);
    if (!tagger)
        return std::nullopt;
    HistoricalWritingExample result = stored;
    result.text = redacted(stored.text, tagger.get());
    if (!result.valid())
        return std::nullopt;
    return result;
}

QString latestMessage(const QString& text)
{
    return ReplyLanguage::sample(text, false);
}

QSet<QString> terms(const QString& text)
{
    QSet<QString> result;
    for (const QString& piece : text::alphanumericPieces(text::lowercased(text)))
        if (text::graphemeCount(piece) >= 3)
            result.insert(piece);
    return result;
}

namespace {

constexpr qsizetype enough = 5;
constexpr qsizetype maximumExamples = 3;
constexpr qsizetype maximumPromptLength = 1'000;

// The leading language needs five observations and three fifths of those with a known language: 5
// of 8 passes as 25 against 24, 5 of 9 fails as 25 against 27. Observations without a language do
// not weigh on the total.
std::optional<QString> recipientLanguage(const std::vector<const StyleObservation*>& recent,
                                         const QString& recipientKey)
{
    std::map<QString, qsizetype> counts;
    qsizetype total = 0;
    for (const StyleObservation* observation : recent) {
        if (observation->recipientKey != recipientKey || !observation->language)
            continue;
        ++counts[*observation->language];
        ++total;
    }
    // Highest count first; the map's order settles ties by code.
    const auto best = std::ranges::max_element(
        counts, [](const auto& left, const auto& right) { return left.second < right.second; });
    if (best == counts.end() || best->second < enough || best->second * 5 < total * 3)
        return std::nullopt;
    return best->first;
}

// Shared terms over all distinct terms: 9 shared among 10 gives 0.9. Two empty sets give 0, not a
// division by zero, so examples without terms are not taken for repeats.
double overlap(const QSet<QString>& left, const QSet<QString>& right)
{
    const qsizetype shared = std::ranges::count_if(left, [&](const QString& term) { return right.contains(term); });
    const qsizetype either = left.size() + right.size() - shared;
    return double(shared) / double(std::max<qsizetype>(either, 1));
}

// Scores the recent examples, sorts them and takes up to three that differ enough. The weights
// form a ladder: the same recipient (8) outweighs style, length and shared terms together (at most
// 4 + 2 + 1), and the same style outweighs the last two.
QList<AuthorizedWritingExample> chosenExamples(const LearningCheckpoint& scan, const QString& message,
                                               const std::optional<QString>& target,
                                               const std::optional<QString>& recipientKey, WritingContext style,
                                               qint64 averageWords, const WindowPeriod& period)
{
    struct Candidate {
        const HistoricalWritingExample* example;
        QSet<QString> terms;
        double score;
    };
    const QSet<QString> messageTerms = terms(latestMessage(message));
    const double typicalWords = double(std::max<qint64>(averageWords, 20));
    std::vector<Candidate> candidates;
    static const std::vector<HistoricalWritingExample> none;
    for (const HistoricalWritingExample& example : scan.examples ? *scan.examples : none) {
        if (!period.contains(example.date) || (target && example.language != *target))
            continue;
        Candidate candidate{&example, terms(example.text), 0};
        if (recipientKey && example.recipientKey == recipientKey)
            candidate.score += 8;
        if (example.context == style)
            candidate.score += 4;
        // Adds 2 at the typical length, 1 at 50 words away and 0.5 at 150.
        candidate.score += 2 / (std::abs(double(example.words) - typicalWords) / 50 + 1);
        const qsizetype shared = std::ranges::count_if(
            messageTerms, [&](const QString& term) { return candidate.terms.contains(term); });
        candidate.score += double(shared) / double(std::max<qsizetype>(messageTerms.size(), 1));
        candidates.push_back(std::move(candidate));
    }
    std::ranges::stable_sort(candidates, [](const Candidate& left, const Candidate& right) {
        if (left.score != right.score)
            return left.score > right.score;
        return left.example->date > right.example->date;
    });

    // Points into `candidates`, which must not change from here on.
    std::vector<const Candidate*> taken;
    for (const Candidate& candidate : candidates) {
        if (qsizetype(taken.size()) == maximumExamples)
            break;
        const bool repeats = std::ranges::any_of(
            taken, [&](const Candidate* chosen) { return overlap(chosen->terms, candidate.terms) > 0.8; });
        if (!repeats)
            taken.push_back(&candidate);
    }
    QList<AuthorizedWritingExample> result;
    for (const Candidate* candidate : taken)
        result.append({candidate->example->text, candidate->example->language});
    return result;
}

} // namespace

// Settles the language first, because both the habits and the examples are filtered by it. The
// returned scope names the group the habits came from, which may be general even when examples in
// the target language are found.
PersonalWritingContext build(const LearningCheckpoint& scan, const QString& message, const QString& instructions,
                             const std::optional<QString>& recipientKey, bool allowExamples, const QDateTime& now,
                             const platform::LanguageRecognizer& recognizer, const QTimeZone& zone)
{
    const WindowPeriod period(scan.window, now, zone);
    std::vector<const StyleObservation*> recent;
    for (const StyleObservation& observation : scan.observations)
        if (period.contains(observation.date))
            recent.push_back(&observation);

    const std::optional<QString> fromRecipient
        = recipientKey ? recipientLanguage(recent, *recipientKey) : std::nullopt;
    const WritingContext messageStyle = context(message);
    // The user's instructions are tried first, then the message itself, and last the language
    // usual with this recipient.
    std::optional<QString> target = language(QString(), instructions, recognizer);
    if (!target)
        target = language(message, QString(), recognizer);
    if (!target)
        target = fromRecipient;

    // The two narrower groups are subsets of inLanguage, so if it has fewer than five
    // observations, they do too.
    std::vector<StyleObservation> inLanguage;
    std::vector<StyleObservation> withRecipient;
    std::vector<StyleObservation> inStyle;
    if (target) {
        for (const StyleObservation* observation : recent) {
            if (observation->language != target)
                continue;
            inLanguage.push_back(*observation);
            if (recipientKey && observation->recipientKey == recipientKey)
                withRecipient.push_back(*observation);
            if (observation->communicationContext == messageStyle)
                inStyle.push_back(*observation);
        }
    }

    const std::vector<StyleObservation>* chosen = nullptr;
    QString scope;
    std::vector<StyleObservation> all;
    // From narrow to wide, the first group with five observations wins: 4 with the recipient, 7 in
    // the style and 12 in the language gives the style group.
    if (qsizetype(withRecipient.size()) >= enough) {
        chosen = &withRecipient;
        scope = u"Recipient and language"_s;
    } else if (qsizetype(inStyle.size()) >= enough) {
        chosen = &inStyle;
        scope = u"Language and conversation style"_s;
    } else if (qsizetype(inLanguage.size()) >= enough) {
        chosen = &inLanguage;
        scope = u"Matching language"_s;
    } else {
        for (const StyleObservation* observation : recent)
            all.push_back(*observation);
        chosen = &all;
        scope = u"General habits; no matching language profile yet"_s;
    }

    const LearnedStyle style(*chosen);
    std::optional<QString> prompt = style.prompt();
    // Here `style` was learned from all recent observations whatever their language, so its own
    // prompt is replaced by advice on length and spacing only. An average of 74 words reads
    // "brief", one of 75 "moderate-length".
    if (target && qsizetype(inLanguage.size()) < enough && style.count >= enough)
        prompt = u"General writing habits only: prefer "_s
                 + (style.averageWords < 75 ? u"brief"_s : u"moderate-length"_s)
                 + u" replies with natural paragraph spacing. There is not enough history in the current language: "
                   u"do not import another language's greetings, sign-offs or formality. Follow this conversation "
                   u"and the current user instructions."_s;

    static const std::array<std::pair<const char16_t*, const char16_t*>, 3> feedbackSentences = {{
        {u"too_formal", u"The user prefers less formal, natural language unless this conversation requires formality."},
        {u"too_long", u"The user prefers shorter replies with unnecessary introductions removed."},
        {u"not_my_style", u"Match the supplied habits conservatively; avoid generic template embellishment."},
    }};
    QStringList sentences;
    for (const auto& [key, sentence] : feedbackSentences) {
        if (!scan.feedback)
            break;
        const auto count = scan.feedback->find(QString::fromUtf16(key));
        if (count != scan.feedback->end() && count->second > 0)
            sentences.append(QString::fromUtf16(sentence));
    }
    // Feedback goes in front, so the cut to 1,000 graphemes takes from the end of the habits.
    // Without a habits prompt the feedback is not used.
    if (prompt && !sentences.isEmpty())
        prompt = text::graphemePrefix(sentences.join(u' ') + u' ' + *prompt, maximumPromptLength);

    QList<AuthorizedWritingExample> examples;
    // The examples follow the target language even if the habits are general; the length they are
    // measured against is the average of the chosen group.
    if (allowExamples)
        examples = chosenExamples(scan, message, target, recipientKey, messageStyle, style.averageWords, period);
    return {prompt, examples, target, scope};
}

} // namespace scrivla::PersonalWriting
