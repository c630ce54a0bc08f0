#include "PersonalWriting.h"

#include "AuthoredText.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"


#include <array>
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
        for (const auto& [code, alternatives] : names)
            result.push_back({QString::fromUtf16(code),
                              FixedPattern(u"(?i)\\b(?:reply|answer|write|respond|translate|antworte|schreibe|auf|in|"
                                           u"odpověz)\\s+(?:(?:in|auf|to)\\s+)?(?:"_s
                                           + QString::fromUtf16(alternatives) + u")\\b"_s)});
        return result;
    }();
    return languages;
}

bool negated(const QString& instructions, qsizetype mentionStart)
{
    // No word boundary in front: "cannot " and "one " negate as well.
    static const FixedPattern negation(u"(?i)(?:do not|don't|don’t|never|not|nicht|ne)\\s*$"_s);
    return negation.foundIn(text::graphemeSuffix(instructions.left(mentionStart), 30));
}

} // namespace

std::optional<QString> language(const QString& message, const QString& instructions,
                                const platform::LanguageRecognizer& recognizer)
{
    std::optional<QString> requested;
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
    return automatic.foundIn(subject + u'\n' + text::graphemePrefix(sample.text, 1'000));
}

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

HistoricalWritingExample example(const SentMailSample& sample, const StyleObservation& observation,
                                 const platform::NameTagger* nameTagger)
{
    static const FixedPattern addresses(u"[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}"_s, Regex::caseInsensitive);
    static const FixedPattern links(u"https?://\\S+|www\\.\\S+"_s, Regex::caseInsensitive);
    static const FixedPattern numbers(u"\\b\\d[\\d\\s.,:/+()-]{2,}\\b"_s, Regex::caseInsensitive);
    const QString detail = u"[detail]"_s;
    QString text = authoredText(sample.text);
    text = addresses.replacedAll(text, detail);
    text = links.replacedAll(text, detail);
    text = numbers.replacedAll(text, detail);

    if (nameTagger) {
        // The tagger names the names in text order; each is found after the last.
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
        qsizetype from = 0;
        nameTagger->enumerateNames(text, [&](const platform::TaggedName& name) {
            const qsizetype at = name.text.isEmpty() ? -1 : text.indexOf(name.text, from);
            if (at >= 0) {
                ranges.emplace_back(at, name.text.size());
                from = at + name.text.size();
            }
            return true;
        });
        for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
            text.replace(range->first, range->second, u"[name]"_s);
    }

    if (text.size() > HistoricalWritingExample::maximumTextLength)
        text = text::graphemePrefix(text, 550) + u"\n[\u2026]\n"_s + text::graphemeSuffix(text, 150);

    return {observation.digest,
            observation.date,
            observation.language.value_or(u"und"_s),
            observation.recipientKey,
            observation.communicationContext.value_or(WritingContext::neutral),
            observation.words,
            text};
}

} // namespace scrivla::PersonalWriting
