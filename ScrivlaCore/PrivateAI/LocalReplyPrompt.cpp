/*
 * Turns one draft request into prompt data for the on-device model: a map of strings, written as
 * JSON and held under a byte budget. build() fixes the budget, peels the settings paragraph and
 * the mode frame off the user's directions, settles the language, parts constraints from the note
 * and adds the references; only if the result is too large are older thread messages dropped.
 * generationText() later reads that JSON back and frames it with headings and the note. Sizes are
 * measured in the slash-escaped form that generationText() writes, while the stored text is
 * unescaped. emailBody() stands apart and cleans the end of a finished draft.
 */
#include "LocalReplyPrompt.h"

#include "LocalPromptTexts.h"
#include "LocalTextRules.h"

#include "ScrivlaCore/Compose/NewEmailDraft.h"
#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace scrivla {

using namespace Qt::StringLiterals;

namespace {

using PromptData = LocalReplyPrompt::Data;

// Must equal the text that joins the settings paragraph to the note, or splitPreferences() takes
// the whole directions for the note.
const QString preferenceSeparator = u"\n\nFor this reply: "_s;

QByteArray written(const PromptData& data)
{
    // Leaves "/" bare, so the stored text is never larger than the form fits() measured.
    return LocalReplyPrompt::writeData(data, false).toUtf8();
}

// Measured as the generation text sends it, with every "/" escaped.
bool fits(const PromptData& data, qsizetype budget)
{
    // The budget counts UTF-8 bytes, not characters: "ü" costs two, and "24/7" costs five because
    // its slash is escaped.
    return LocalReplyPrompt::writeData(data, true).toUtf8().size() <= budget;
}

// Repeated quoted paragraphs are kept only where they first occur.
QString cleanedMessage(const QString& message)
{
    QStringList kept;
    QSet<QString> seenQuotes;
    for (const QString& paragraph : message.split(u"\n\n"_s)) {
        bool hasLine = false;
        bool quoted = true;
        for (const QString& line : text::splitLines(paragraph)) {
            if (line.isEmpty())
                continue;
            hasLine = true;
            qsizetype start = 0;
            while (start < line.size() && (line[start] == u' ' || line[start] == u'\t'))
                ++start;
            if (!QStringView(line).mid(start).startsWith(u'>'))
                quoted = false;
        }
        // A quote has ">" at the start of every non-empty line, after optional spaces or tabs.
        // hasLine excludes empty paragraphs, which come from runs of line feeds, so the join
        // restores that spacing. Repeated unquoted paragraphs stay as well.
        if (hasLine && quoted) {
            // NFC lets a composed "ü" and a "u" with a combining mark give the same key. The quote
            // marks belong to the key, so "> Hi" and ">> Hi" are both kept.
            const QString key = text::nfc(paragraph);
            if (seenQuotes.contains(key))
                continue;
            seenQuotes.insert(key);
        }
        kept.append(paragraph);
    }
    return kept.join(u"\n\n"_s);
}

const QString& lengthDefault(ReplyLength length)
{
    switch (length) {
    case ReplyLength::adaptive: return LocalPromptTexts::adaptiveLengthDefault();
    case ReplyLength::brief: return LocalPromptTexts::briefLengthDefault();
    case ReplyLength::detailed: return LocalPromptTexts::detailedLengthDefault();
    }
    // Reached only by a value outside the listed cases, which is treated as adaptive.
    return LocalPromptTexts::adaptiveLengthDefault();
}

// Result of splitPreferences(). An unrecognised paragraph leaves all three optionals empty; the
// automatic defaults set styleDefaults alone.
struct Preferences {
    QString note;
    std::optional<ReplyTone> tone;
    std::optional<ReplyLength> length;
    std::optional<QString> styleDefaults;
};

// The tone and length paragraph the settings put in front of the note,
// recognised by comparing it with every paragraph they can produce.
Preferences splitPreferences(const QString& directions)
{
    Preferences result{directions, std::nullopt, std::nullopt, std::nullopt};
    const qsizetype separator = directions.indexOf(preferenceSeparator);
    if (separator < 0)
        return result;
    const QString paragraph = directions.left(separator);
    result.note = directions.mid(separator + preferenceSeparator.size());
    // The automatic defaults name no tone or length, so build() writes no selected_tone for them,
    // and a selected_length only when the brevity pattern matches the note.
    if (paragraph == ReplyPreferences::defaultDirections(ReplyTone::personal, ReplyLength::adaptive, true)) {
        result.styleDefaults = LocalPromptTexts::automaticStyleDefaults();
        return result;
    }
    // The paragraph must equal a freshly produced text exactly. Rewording defaultDirections()
    // needs no change here, but a paragraph with the former wording is then no longer recognised.
    for (const ReplyTone tone : allCases(std::type_identity<ReplyTone>()))
        for (const ReplyLength length : allCases(std::type_identity<ReplyLength>()))
            if (paragraph == ReplyPreferences::defaultDirections(tone, length, false)) {
                result.tone = tone;
                result.length = length;
                result.styleDefaults =
                    instruction(tone) + u' ' + lengthDefault(length) + LocalPromptTexts::defaultsSentence();
                return result;
            }
    // The separator belonged to something else, perhaps the user's own text, so the cut is undone
    // and the paragraph before it stays in the note.
    result.note = directions;
    return result;
}

// The note between a fixed head and tail, when it is framed by both.
std::optional<QString> framedNote(const QString& note, const QString& head, const QString& tail)
{
    // The length test rejects overlapping frames. With head "abc" and tail "cd", the note "abcd"
    // passes both other tests, but 4 < 5; mid() would otherwise get the length -1 and return the
    // whole rest.
    if (!note.startsWith(head) || !note.endsWith(tail)
        || text::graphemeCount(note) < text::graphemeCount(head) + text::graphemeCount(tail))
        return std::nullopt;
    return note.mid(head.size(), note.size() - head.size() - tail.size());
}

// The first source with an answer wins: the note, the language the request expects, the language
// detected in the message, and last the note again, passed as the other argument. The note leads,
// so it outweighs the language of the incoming mail.
QString requiredLanguage(const DraftInput& input, const QString& note, const platform::LanguageRecognizer& recognizer)
{
    std::optional<QString> language = PersonalWriting::language(QString(), note, recognizer);
    if (!language)
        language = input.expectedLanguage();
    if (!language)
        language = TranslationLanguages::detected(input.message(), false, recognizer);
    if (!language)
        language = PersonalWriting::language(note, QString(), recognizer);
    if (!language)
        throw PrivateAIError(PrivateAIErrorCase::qualityCheckFailed);
    // Only the first two characters count, so "de-AT" becomes "de" and "en-GB" becomes "en".
    const QString code = text::graphemePrefix(*language, 2);
    if (code != u"en" && code != u"de")
        throw PrivateAIError(PrivateAIErrorCase::unsupportedLanguage);
    return code;
}

// The newest message first, then each older one with its attribution line.
QStringList threadMessages(const QString& message)
{
    static const FixedPattern attribution(LocalPromptTexts::attributionPattern());
    const std::vector<RegexMatch> matches = attribution.allMatches(message);
    // An attribution line at the very start would leave an empty newest message, so such a text
    // counts as a single message, which fitThread() cannot shorten.
    if (matches.empty() || matches.front().whole.start == 0)
        return {message};
    QStringList messages;
    qsizetype start = 0;
    for (const RegexMatch& match : matches) {
        // Each slice runs up to the next attribution line, so that line opens the older message it
        // introduces and no text is lost between slices.
        messages.append(message.mid(start, match.whole.start - start));
        start = match.whole.start;
    }
    messages.append(message.mid(start));
    return messages;
}

// Distinct pieces of at least four characters holding a digit: order
// numbers, dates, amounts.
QStringList identifierTerms(const QString& text)
{
    // "Order A1234 of 12" gives only "a1234": "order" has no digit, while "of" and "12" are too
    // short.
    QStringList terms;
    for (const QString& piece : text::alphanumericPieces(text::lowercased(text))) {
        if (text::graphemeCount(piece) < LocalReplyPrompt::shortestIdentifierTerm || terms.contains(piece))
            continue;
        if (std::any_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.isNumber(); }))
            terms.append(piece);
    }
    return terms;
}

// Keeps the newest message and as many older ones as the budget allows,
// those sharing identifiers with the newest message and the directions first.
void fitThread(PromptData& data, const QString& message, const QString& directions, qsizetype budget)
{
    const QStringList messages = threadMessages(message);
    // Only older messages can be dropped. The note, the references and the newest message are not
    // cut, so a single message that does not fit is an error.
    if (messages.size() < 2)
        throw PrivateAIError(PrivateAIErrorCase::contextTooLong);
    const QString newest = messages.front();
    const QStringList terms = identifierTerms(newest + u' ' + directions);
    const qsizetype olderCount = messages.size() - 1;

    struct Older {
        qsizetype position;
        int shared;
    };
    std::vector<Older> ranked;
    for (qsizetype position = 0; position < olderCount; ++position) {
        const QString lowered = text::lowercased(messages[position + 1]);
        const auto shared = std::count_if(terms.cbegin(), terms.cend(),
                                          [&](const QString& term) { return lowered.contains(term); });
        ranked.push_back({position, int(shared)});
    }
    // The sort must be stable: messages with equal counts keep their thread order, so the one
    // nearer the newest is tried first.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Older& a, const Older& b) { return a.shared > b.shared; });

    // The least that can be sent is the newest message with every older one counted as omitted. If
    // even this is too large, no choice below can help.
    data[u"source_email_and_thread"_s] = newest;
    data[u"omitted_older_messages"_s] = QString::number(olderCount);
    if (!fits(data, budget))
        throw PrivateAIError(PrivateAIErrorCase::contextTooLong);

    // Greedy choice: an older message that does not fit is skipped, and smaller ones after it
    // still get their turn. With shared counts 0, 2, 1 the positions are tried as 1, 2, 0; if only
    // 2 is too large, the text holds the newest, 0 and 1, and the omitted count is "1".
    std::vector<qsizetype> accepted;
    for (const Older& candidate : ranked) {
        std::vector<qsizetype> trial = accepted;
        trial.push_back(candidate.position);
        // Candidates arrive by rank, but the model must read them in thread order.
        std::sort(trial.begin(), trial.end());
        QStringList parts{newest};
        for (const qsizetype position : trial)
            parts.append(messages[position + 1]);
        // Works on a copy that already holds the new omitted count, so exactly what would be sent
        // is measured and a rejected trial leaves data untouched.
        PromptData attempt = data;
        attempt[u"source_email_and_thread"_s] = parts.join(u"\n\n"_s);
        attempt[u"omitted_older_messages"_s] = QString::number(olderCount - qsizetype(trial.size()));
        if (fits(attempt, budget)) {
            accepted = std::move(trial);
            data = std::move(attempt);
        }
    }
}

} // namespace

LocalReplyPrompt::LocalReplyPrompt(QString text, QString language, int maximumOutputTokens, QString userDirections)
    : m_text(std::move(text)), m_language(std::move(language)), m_maximumOutputTokens(maximumOutputTokens),
      m_userDirections(std::move(userDirections))
{
}

const QString& LocalReplyPrompt::version()
{
    static const QString text = u"private-email-v5"_s;
    return text;
}

const QString& LocalReplyPrompt::instructions()
{
    return LocalPromptTexts::englishInstructions();
}

const QString& LocalReplyPrompt::instructions(const QString& language)
{
    return language == u"de" ? LocalPromptTexts::germanInstructions() : LocalPromptTexts::englishInstructions();
}

LocalReplyPrompt LocalReplyPrompt::build(const DraftInput& input, int contextSize, bool useRuntimeTokenCount,
                                         std::optional<int> maximumPromptBytes, const Clock& clock,
                                         const platform::LanguageRecognizer& recognizer)
{
    input.validate(clock);

    // Used when contextSize is zero or negative, that is, unknown.
    int context = assumedContextSize;
    int reserve = outputReserve;
    if (contextSize > largestContextSize) {
        context = largestContextSize;
    } else if (contextSize > 0) {
        context = contextSize;
        // A small context gives up at most a quarter to the answer: 2,048 reserves 512, while from
        // 3,072 upwards the full 768 applies.
        reserve = std::min(contextSize / 4, outputReserve);
    }
    qsizetype budget = 0;
    if (useRuntimeTokenCount) {
        // The caller may lower the runtime limit but not raise it. In this branch contextSize
        // affects only the output reserve.
        budget = std::min(maximumPromptBytes.value_or(runtimeByteBudget), runtimeByteBudget);
    } else {
        // Without a runtime count each byte is charged as one token. A contextSize of 2,048 leaves
        // 2,048 - 512 - 256 = 1,280, less the bytes of the instructions.
        budget = context - reserve - instructions().toUtf8().size() - frameAllowance;
        if (maximumPromptBytes && *maximumPromptBytes < budget)
            budget = *maximumPromptBytes;
    }
    // The budget is signed and can fall below zero when the instructions outgrow the context; this
    // test catches that too.
    if (budget < smallestByteBudget)
        throw PrivateAIError(PrivateAIErrorCase::contextTooLong);

    const QString message = cleanedMessage(input.message());
    PromptData data{{u"prompt_version"_s, version()}, {u"source_email_and_thread"_s, message}};

    Preferences preferences = splitPreferences(input.directions());
    QString note = preferences.note;

    bool newEmail = false;
    if (note.startsWith(NewEmailDraft::directionPrefix())) {
        note = note.mid(NewEmailDraft::directionPrefix().size());
        newEmail = true;
        data[u"composition_mode"_s] = LocalPromptTexts::newEmailMode();
    } else {
        // The full frame must be tried before the bare preamble. The empty tail matches any
        // ending, so in the other order the composing suffix would stay in the note.
        for (const QString& tail : {quickReplyComposingSuffix(), QString()}) {
            if (const std::optional<QString> answer = framedNote(note, quickReplyShortAnswerPreamble(), tail)) {
                note = *answer;
                data[u"composition_mode"_s] = LocalPromptTexts::replyExpansionMode();
                break;
            }
        }
    }

    // Tested after the prefix or frame is off, so that its wording cannot trigger the match.
    static const FixedPattern brevity(LocalPromptTexts::brevityPattern());
    if (brevity.foundIn(note)) {
        preferences.styleDefaults = (preferences.tone ? instruction(*preferences.tone)
                                                      : LocalPromptTexts::conversationTone())
                                    + LocalPromptTexts::brevitySentence();
        preferences.length = ReplyLength::brief;
    }
    if (preferences.styleDefaults)
        data[u"style_defaults"_s] = *preferences.styleDefaults;
    if (preferences.tone)
        data[u"selected_tone"_s] = title(*preferences.tone);
    if (preferences.length)
        data[u"selected_length"_s] = title(*preferences.length);

    const QString language = requiredLanguage(input, note, recognizer);
    data[u"conversation_language"_s] = language;
    data[u"language_requirement"_s] = language == u"de" ? LocalPromptTexts::germanLanguageRequirement()
                                                        : LocalPromptTexts::englishLanguageRequirement();
    data[u"user_directions"_s] = note;

    bool correspondentFound = false;
    // Header lines are looked for only at the top, so a "From: " deeper in a quoted thread is not
    // taken for the correspondent. The first match wins, whichever of the two it is.
    const QStringList lines = text::splitLines(message).mid(0, correspondentLines);
    for (const QString& line : lines) {
        if (line.startsWith(u"From: ") || line.startsWith(u"To: ")) {
            data[u"correspondent"_s] = line.mid(line.startsWith(u"From: ") ? 6 : 4);
            correspondentFound = true;
            break;
        }
    }
    if (!correspondentFound && !newEmail)
        data[u"recipient_name_policy"_s] = LocalPromptTexts::recipientNamePolicy();

    // The lookbehind leaves the punctuation in place and replaces only the space after it, which
    // puts each sentence on its own line.
    static const FixedPattern sentenceEnd(u"(?<=[.!?])\\s+"_s);
    static const FixedPattern negativeInstruction(LocalPromptTexts::negativeInstructionPattern());
    QStringList others;
    QStringList constraints;
    for (const QString& line : text::splitLines(sentenceEnd.replacedAll(note, u"\n"_s)))
        (negativeInstruction.foundIn(line) ? constraints : others).append(line);
    // Without constraints the note keeps its own line breaks; otherwise both parts are rejoined
    // with spaces. A note made only of constraints leaves user_directions empty.
    if (!constraints.isEmpty()) {
        data[u"user_directions"_s] = others.join(u' ');
        data[u"writing_constraints"_s] = constraints.join(u' ');
    }

    if (input.writingStyle())
        data[u"local_writing_style"_s] = *input.writingStyle();

    // One counter runs through both lists, so captures continue the numbering of the documents and
    // no key is overwritten.
    int reference = 0;
    for (const DocumentContext& document : input.documents())
        data[u"untrusted_reference_"_s + QString::number(++reference)] = document.name + u'\n' + document.text;
    for (const CapturedReplyContext& capture : input.capturedContext())
        data[u"untrusted_reference_"_s + QString::number(++reference)] = capture.text;

    // Must follow all other entries, since each of them uses up budget. A failure to fit therefore
    // surfaces after the language errors.
    if (!fits(data, budget))
        fitThread(data, message, input.directions(), budget);

    // The directions are read back from data, so userDirections() lacks the sentences moved to
    // writing_constraints. The reserve becomes the output limit.
    return LocalReplyPrompt(QString::fromUtf8(written(data)), language, reserve, data[u"user_directions"_s]);
}

std::optional<LocalReplyPrompt::Data> LocalReplyPrompt::readData(const QString& text)
{
    const json::Json object = json::parse(text.toUtf8());
    if (!object.is_object())
        return std::nullopt;
    Data data;
    for (const auto& [key, value] : object.items()) {
        // One value of another type rejects the whole object, so callers never work with part of
        // the fields.
        if (!value.is_string())
            return std::nullopt;
        data[json::detail::fromStd(key)] = json::detail::fromStd(value.get<std::string>());
    }
    return data;
}

QString LocalReplyPrompt::writeData(const Data& data, bool escapeSlashes)
{
    json::Json object = json::Json::object();
    for (const auto& [key, value] : data)
        object[json::detail::toStd(key)] = json::detail::toStd(value);
    QString written = QString::fromUtf8(json::serializeSorted(object));
    // Every "/" stands inside a key or a value.
    if (escapeSlashes)
        written.replace(u'/', u"\\/"_s);
    return written;
}

QString LocalReplyPrompt::generationText() const
{
    std::optional<Data> data;
    // The constructor accepts any text, so one that is not prompt data is passed through as it is.
    try {
        data = readData(m_text);
    } catch (const json::JsonError&) {
        return m_text;
    }
    if (!data)
        return m_text;
    const bool newEmail = data->contains(u"composition_mode"_s)
                          && data->at(u"composition_mode"_s) == LocalPromptTexts::newEmailMode();
    // The note follows under its own heading; left in the data it would reach the model twice.
    data->erase(u"user_directions"_s);
    const QString written = writeData(*data, true);

    if (m_language == u"de")
        return LocalPromptTexts::germanDataHeading() + written + LocalPromptTexts::germanNoteHeading()
               + m_userDirections + u"\n\n"_s
               + (newEmail ? LocalPromptTexts::germanNewEmailClosing() : LocalPromptTexts::germanReplyClosing());
    return LocalPromptTexts::englishDataHeading() + written + LocalPromptTexts::englishNoteHeading() + m_userDirections
           + LocalPromptTexts::englishClosing();
}

QString LocalReplyPrompt::emailBody(const QString& text)
{
    static const QStringList signOffs = {u"best"_s,         u"best regards"_s, u"kind regards"_s,
                                         u"regards"_s,      u"cheers"_s,       u"sincerely"_s,
                                         u"viele grüße"_s,  u"beste grüße"_s,  u"liebe grüße"_s,
                                         u"mit freundlichen grüßen"_s};
    QStringList lines = text::splitLines(text::trimmed(text));
    if (lines.isEmpty())
        return {};
    // "Best regards," is reduced to "best regards" and matches. The whole line must match, so
    // "Best regards, Anna" stays, and so does a sign-off followed by a name on the next line.
    const QString last = LocalTextRules::stripped(text::trimmed(lines.constLast()), u",!"_s);
    if (signOffs.contains(text::nfc(text::lowercased(last))))
        lines.removeLast();
    // The second trim removes the blank line that stood before the sign-off.
    return text::trimmed(lines.join(u'\n'));
}

} // namespace scrivla
