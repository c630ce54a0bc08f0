/*
 * Decides whether a translation result can be accepted for its mode, and moves its four texts to
 * and from a JSON object. Reading checks only what the object reader requires; lengths and mode
 * rules are applied by a separate call to `valid`.
 */
#include "TranslatedEmail.h"

#include "ReplyTextValidation.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

namespace scrivla {

bool TranslatedEmail::valid(TranslationMode mode) const
{
    // Goes first: the label search below runs regular expressions over both texts.
    if (!repliesWithinLimits())
        return false;
    if (ReplyTextValidation::containsAlternativeDrafts(reply)
        || ReplyTextValidation::containsAlternativeDrafts(replyTranslation))
        return false;
    if (sourceLanguage.isEmpty() || sourceLanguage.size() > maximumSourceLanguageLength)
        return false;
    if (text::isBlank(translation) || translation.size() > maximumTranslationLength)
        return false;
    switch (mode) {
    // Empty, not blank: a reply of one space fails here.
    case TranslationMode::read: return reply.isEmpty() && replyTranslation.isEmpty();
    case TranslationMode::reply: return !text::isBlank(reply) && !text::isBlank(replyTranslation);
    }
    // Reached only by a mode value outside the enumerators.
    return false;
}

bool TranslatedEmail::repliesWithinLimits() const
{
    return reply.size() <= maximumReplyLength && replyTranslation.size() <= maximumTranslationLength;
}

json::Json TranslatedEmail::toJson() const
{
    return json::ObjectWriter()
        .set("sourceLanguage", sourceLanguage)
        .set("translation", translation)
        .set("reply", reply)
        .set("replyTranslation", replyTranslation)
        .take();
}

TranslatedEmail TranslatedEmail::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // Positional: the order must follow the struct's fields. All four are QString, so a swap would
    // still compile.
    return {reader.required<QString>("sourceLanguage"), reader.required<QString>("translation"),
            reader.required<QString>("reply"), reader.required<QString>("replyTranslation")};
}

} // namespace scrivla
