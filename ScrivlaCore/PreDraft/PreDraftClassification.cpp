/*
 * Supplies the fixed values, range check, cache key and JSON form of a message's classification.
 * The cache key joins the rule version, the message's content and flags, and the two results drawn
 * from the settings, then digests them. A change in one of these inputs thus leads to a different
 * key, while other settings do not affect it.
 */
#include "PreDraftClassification.h"

#include "InboxEnvelope.h"
#include "InboxPreDraftPolicy.h"
#include "PreDraftAutomationSettings.h"

#include "ScrivlaCore/Support/Json.h"

#include <cmath>

namespace scrivla {

// Changing this text changes every cache key, so classifications stored under the old rules are no
// longer found.
const QString& PreDraftClassification::version()
{
    static const QString text = QStringLiteral("local-intent-v1");
    return text;
}

// One shared constant; its zero scores lie within the bounds that valid() checks.
const PreDraftClassification& PreDraftClassification::incomplete()
{
    static const PreDraftClassification value{PreDraftCategory::uncertain, PreDraftDisposition::review,
                                              PreDraftReason::incomplete,  0, 0, 0, false};
    return value;
}

bool PreDraftClassification::valid() const
{
    // Both ends of each range are allowed; a NaN or infinite confidence is refused.
    return std::isfinite(confidence) && confidence >= 0 && confidence <= 1 && actionability >= 0
        && actionability <= 100 && urgency >= 0 && urgency <= 100;
}

QString PreDraftClassification::cacheKey(const InboxEnvelope& envelope, const QString& headers, const QString& body,
                                         const PreDraftAutomationSettings& settings)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // Only the answer for this sender enters, not the exclusion list: excluding an unrelated
    // domain keeps the key, while excluding this sender's domain changes it.
    const QStringList parts{version(),
                            envelope.accountID,
                            envelope.key(),
                            envelope.subject,
                            envelope.sender,
                            headers,
                            body,
                            flag(envelope.unread),
                            flag(envelope.replied),
                            flag(envelope.junk),
                            flag(settings.smartFiltering),
                            flag(settings.excludes(envelope.sender))};
    // The null character marks where each part ends; without it, "ab" and "c" would join to the
    // same text as "a" and "bc".
    return InboxPreDraftPolicy::digest(parts.join(QChar(u'\0')));
}

json::Json PreDraftClassification::toJson() const
{
    return json::ObjectWriter()
        .set("category", category)
        .set("disposition", disposition)
        .set("reason", reason)
        .set("confidence", confidence)
        .set("actionability", actionability)
        .set("urgency", urgency)
        .set("hasThreadHistory", hasThreadHistory)
        .take();
}

PreDraftClassification PreDraftClassification::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // Every field is required, but ranges are not checked, so a confidence of 2 is read as it
    // stands and only valid() refuses it.
    return {
        .category = reader.required<PreDraftCategory>("category"),
        .disposition = reader.required<PreDraftDisposition>("disposition"),
        .reason = reader.required<PreDraftReason>("reason"),
        .confidence = reader.required<double>("confidence"),
        .actionability = reader.required<qint64>("actionability"),
        .urgency = reader.required<qint64>("urgency"),
        .hasThreadHistory = reader.required<bool>("hasThreadHistory"),
    };
}

} // namespace scrivla
