/*
 * Decodes the account description and checks the parts that are present; decoding does not call
 * valid(), so the caller must.
 */
#include "ServiceAccount.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"

namespace scrivla {

bool ServiceAccount::valid() const
{
    static const Regex ownerPattern(QStringLiteral("^[a-f0-9]{64}$"));
    if (ownerID && !ownerPattern.matches(*ownerID))
        return false;
    // Missing usage counts as valid, just as a missing owner id does above.
    return !preDraftUsage || preDraftUsage->valid();
}

ServiceAccount ServiceAccount::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {
        .ownerID = reader.optional<QString>("ownerID"),
        .email = reader.optional<QString>("email"),
        .preDraftUsage = reader.optional<PreDraftUsage>("preDraftUsage"),
    };
}

} // namespace scrivla
