#pragma once
// The local verdict on one inbox message: its kind, what the engine does with
// it, the deciding rule and three scores. Reading checks no range; `valid`
// does.

#include "PreDraftVocabulary.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

namespace scrivla {

struct InboxEnvelope;
struct PreDraftAutomationSettings;

struct PreDraftClassification {
    PreDraftCategory category = PreDraftCategory::uncertain;
    PreDraftDisposition disposition = PreDraftDisposition::review;
    PreDraftReason reason = PreDraftReason::uncertain;
    double confidence = 0;
    qint64 actionability = 0; // 0–100
    qint64 urgency = 0;       // 0–100
    // The body holds more than its own new part (quoted mail, a sign-off).
    bool hasThreadHistory = false;

    bool operator==(const PreDraftClassification&) const = default;

    // The version of the local rules, the first element of every cache key.
    static const QString& version();
    // What the store records for a message it could not read or classify
    // completely; never produced by the rules.
    static const PreDraftClassification& incomplete();

    // A finite confidence in [0, 1] and both scores in [0, 100].
    bool valid() const;

    // The digest under which a classification of exactly these inputs may be
    // used again.
    static QString cacheKey(const InboxEnvelope& envelope, const QString& headers, const QString& body,
                            const PreDraftAutomationSettings& settings);

    json::Json toJson() const;
    static PreDraftClassification fromJson(const json::Json& value);
};

} // namespace scrivla
