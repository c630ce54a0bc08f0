/*
 * Maps a tone to its fixed strings, with one switch for each purpose: the raw name, the texts
 * shown to the user and the wording sent to the model. These strings are independent of each
 * other: `balanced` keeps the raw name "balanced" although its title is "Professional". A new tone
 * needs a case in each switch here as well as an entry in allCases().
 */
#include "ReplyTone.h"

namespace scrivla {

// Titles can be reworded freely, but a changed raw name no longer matches text written earlier
// with the old one.
QString rawValue(ReplyTone tone)
{
    switch (tone) {
    case ReplyTone::personal: return QStringLiteral("personal");
    case ReplyTone::balanced: return QStringLiteral("balanced");
    case ReplyTone::friendly: return QStringLiteral("friendly");
    case ReplyTone::formal: return QStringLiteral("formal");
    case ReplyTone::direct: return QStringLiteral("direct");
    }
    // Reached only by a value outside the enumerators, which gives a null string. With no default
    // label, a compiler can warn when a new tone lacks its case.
    return {};
}

// The unnamed first argument carries only a type, so overloads for different enums can share this
// name and still be told apart.
std::optional<ReplyTone> fromRawValue(std::type_identity<ReplyTone>, const QString& raw)
{
    return caseWithRawValue<ReplyTone>(raw);
}

QString title(ReplyTone tone)
{
    switch (tone) {
    case ReplyTone::personal: return QStringLiteral("Match my writing style");
    case ReplyTone::balanced: return QStringLiteral("Professional");
    case ReplyTone::friendly: return QStringLiteral("Warm & friendly");
    case ReplyTone::formal: return QStringLiteral("Formal");
    case ReplyTone::direct: return QStringLiteral("Direct");
    }
    return {};
}

QString detail(ReplyTone tone)
{
    switch (tone) {
    case ReplyTone::personal:
        return QStringLiteral("Recommended. Uses the selected account’s learned habits and the current conversation.");
    case ReplyTone::balanced: return QStringLiteral("Clear, approachable and polished.");
    case ReplyTone::friendly: return QStringLiteral("A personal touch, with a little warmth.");
    case ReplyTone::formal: return QStringLiteral("Respectful, considered and more traditional.");
    case ReplyTone::direct: return QStringLiteral("Straight to the point, while staying polite.");
    }
    return {};
}

// The samples are constants: the one for `personal` is not drawn from the user's own mails.
QString example(ReplyTone tone)
{
    switch (tone) {
    case ReplyTone::personal: return QStringLiteral("Sounds good, thanks!");
    case ReplyTone::balanced:
        return QStringLiteral("Thanks for your message. Could you share a few more details so I can help?");
    case ReplyTone::friendly:
        return QStringLiteral("Thanks for reaching out! I’d be happy to help—could you tell me a little more?");
    case ReplyTone::formal:
        return QStringLiteral("Thank you for your enquiry. Please provide further details so I can assist you.");
    case ReplyTone::direct:
        return QStringLiteral("Thanks for your message. Please send the details needed to take this further.");
    }
    return {};
}

// `personal` names no style itself and points to a profile that must come with the request, so it
// alone carries a fallback for missing history.
QString instruction(ReplyTone tone)
{
    switch (tone) {
    case ReplyTone::personal:
        return QStringLiteral("Use the matching personal writing profile and the current conversation naturally. "
                              "If history is missing, be concise, clear and helpful.");
    case ReplyTone::balanced: return QStringLiteral("Use a professional, clear and approachable tone.");
    case ReplyTone::friendly: return QStringLiteral("Use a warm, friendly tone without excessive enthusiasm.");
    case ReplyTone::formal: return QStringLiteral("Use a formal, respectful tone appropriate to the recipient.");
    case ReplyTone::direct: return QStringLiteral("Use a direct, straightforward tone while remaining polite.");
    }
    return {};
}

} // namespace scrivla
