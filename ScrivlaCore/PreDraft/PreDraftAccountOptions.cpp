/*
 * Checks one account's overrides, works out its reply tone from them and the global choice, and
 * converts them to and from JSON. An unset override stays unset through a round trip.
 */
#include "PreDraftAccountOptions.h"

#include "PreDraftAutomationSettings.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla {

bool PreDraftAccountOptions::valid() const
{
    return (!language || PreDraftAutomationSettings::languages().contains(*language))
        && (!signature || signature->size() <= PreDraftAutomationSettings::signatureLimit);
}

ReplyTone PreDraftAccountOptions::replyTone(ReplyTone global, bool learnedStyleEnabled) const
{
    // The account's own choice wins over any global tone: true gives personal and false gives
    // balanced.
    if (useLearnedStyle)
        return *useLearnedStyle ? ReplyTone::personal : ReplyTone::balanced;
    // The global personal tone depends on the learned style; while that is disabled, it becomes
    // balanced.
    if (global == ReplyTone::personal)
        return learnedStyleEnabled ? ReplyTone::personal : ReplyTone::balanced;
    return global;
}

json::Json PreDraftAccountOptions::toJson() const
{
    return json::ObjectWriter()
        .setOptional("useLearnedStyle", useLearnedStyle)
        .setOptional("language", language)
        .setOptional("signature", signature)
        .take();
}

PreDraftAccountOptions PreDraftAccountOptions::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.optional<bool>("useLearnedStyle"), reader.optional<QString>("language"),
            reader.optional<QString>("signature")};
}

} // namespace scrivla
