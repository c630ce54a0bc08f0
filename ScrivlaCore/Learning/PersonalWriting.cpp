#include "PersonalWriting.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

constexpr qsizetype negationWindow = 30;

struct LanguageRequest {
    QString code;
    FixedPattern pattern;
};

// In table order, which decides ties.
const std::vector<LanguageRequest>& languageRequests()
{
    static const std::vector<LanguageRequest> requests = [] {
        const std::pair<QString, QString> table[] = {
            {u"en"_s, u"english|englisch|anglicky"_s}, {u"de"_s, u"german|deutsch|německy"_s},
            {u"cs"_s, u"czech|češtině|česky"_s},        {u"fr"_s, u"french|français|französisch"_s},
            {u"es"_s, u"spanish|español|spanisch"_s},   {u"it"_s, u"italian|italiano|italienisch"_s},
        };
        std::vector<LanguageRequest> built;
        for (const auto& [code, names] : table)
            built.push_back({code, FixedPattern(uR"((?i)\b(?:reply|answer|write|respond|translate|antworte|schreibe|auf|in|odpověz)\s+(?:(?:in|auf|to)\s+)?(?:)"_s
                                                + names + uR"()\b)"_s)});
        return built;
    }();
    return requests;
}

// The last `count` characters of a text.
QString graphemeSuffix(const QString& text, qsizetype count)
{
    const qsizetype total = text::graphemeCount(text);
    if (total <= count)
        return text;
    return text.sliced(text::graphemePrefix(text, total - count).size());
}

bool isNegated(const QString& instructions, qsizetype mentionStart)
{
    static const FixedPattern negation(uR"((?i)(?:do not|don't|don’t|never|not|nicht|ne)\s*$)"_s);
    return negation.foundIn(graphemeSuffix(instructions.first(mentionStart), negationWindow));
}

} // namespace

const PersonalWritingContext& PersonalWritingContext::empty()
{
    static const PersonalWritingContext context{std::nullopt, {}, std::nullopt, u"No learned profile"_s};
    return context;
}

std::optional<QString> PersonalWriting::language(const QString& message, const QString& instructions,
                                                 const platform::LanguageRecognizer& recognizer)
{
    std::optional<QString> requested;
    qsizetype latestStart = -1;
    for (const LanguageRequest& request : languageRequests()) {
        for (const RegexMatch& match : request.pattern.allMatches(instructions)) {
            const qsizetype start = match.whole.start;
            if (start > latestStart && !isNegated(instructions, start)) {
                latestStart = start;
                requested = request.code;
            }
        }
    }
    if (requested)
        return requested;
    return TranslationLanguages::detected(message, false, recognizer);
}

} // namespace scrivla
