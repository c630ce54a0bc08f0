#include "PersonalWriting.h"

#include "ScrivlaCore/Support/Regex.h"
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

} // namespace scrivla::PersonalWriting
