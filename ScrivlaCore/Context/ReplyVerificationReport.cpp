#include "ReplyVerificationReport.h"

#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/Support/Json.h"

#include <algorithm>

namespace scrivla {

using State = ReplyVerificationReport::State;
using Verdict = ReplyVerificationReport::Verdict;

QString rawValue(State state)
{
    switch (state) {
    case State::ready: return QStringLiteral("ready");
    case State::needsReview: return QStringLiteral("needsReview");
    case State::missingInformation: return QStringLiteral("missingInformation");
    }
    return {};
}

std::optional<State> fromRawValue(std::type_identity<State>, const QString& raw)
{
    return caseWithRawValue<State>(raw);
}

QString rawValue(Verdict verdict)
{
    switch (verdict) {
    case Verdict::supported: return QStringLiteral("supported");
    case Verdict::contradicted: return QStringLiteral("contradicted");
    case Verdict::unverifiable: return QStringLiteral("unverifiable");
    }
    return {};
}

std::optional<Verdict> fromRawValue(std::type_identity<Verdict>, const QString& raw)
{
    return caseWithRawValue<Verdict>(raw);
}

QList<ReplyVerificationReport::Claim> ReplyVerificationReport::attention() const
{
    QList<Claim> result;
    for (const Claim& claim : claims)
        if (claim.verdict != Verdict::supported)
            result.append(claim);
    return result;
}

State ReplyVerificationReport::state() const
{
    const QList<Claim> open = attention();
    const bool contradicted
        = std::ranges::any_of(open, [](const Claim& claim) { return claim.verdict == Verdict::contradicted; });
    if (contradicted || !contextWarnings.isEmpty() || coverageLimited)
        return State::needsReview;
    if (!open.isEmpty())
        return State::missingInformation;
    return State::ready;
}

QString ReplyVerificationReport::title() const
{
    switch (state()) {
    case State::ready: return QStringLiteral("Ready");
    case State::needsReview: return QStringLiteral("Needs review");
    case State::missingInformation: return QStringLiteral("Missing information");
    }
    return {};
}

QList<QString> ReplyVerificationReport::reviewNotes() const
{
    QList<QString> notes = contextWarnings;
    for (const Claim& claim : attention()) {
        QString suffix;
        if (claim.removed)
            suffix = QStringLiteral(": unsupported wording was left out of the draft.");
        else if (claim.verdict == Verdict::contradicted)
            suffix = QStringLiteral(": the available sources disagree.");
        else if (claim.reason.startsWith(QStringLiteral("Only an older snapshot")))
            suffix = QStringLiteral(": confirm that the saved status is still current.");
        else
            suffix = QStringLiteral(": no reliable confirmation was found.");
        notes.append(claim.category + suffix);
    }
    if (coverageLimited)
        notes.append(QStringLiteral("Some wording is outside the local factual checker\u2019s coverage."));
    QList<QString> unique;
    for (const QString& note : notes)
        if (!unique.contains(note))
            unique.append(note);
    return unique;
}

bool ReplyVerificationReport::matches(const QString& text) const
{
    return InboxPreDraftPolicy::digest(text) == textDigest;
}

json::Json ReplyVerificationReport::Evidence::toJson() const
{
    return json::ObjectWriter()
        .set("sourceID", sourceID)
        .set("name", name)
        .set("excerpt", excerpt)
        .setOptional("savedAt", savedAt)
        .take();
}

ReplyVerificationReport::Evidence ReplyVerificationReport::Evidence::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("sourceID"), reader.required<QString>("name"),
            reader.required<QString>("excerpt"), reader.optional<QDateTime>("savedAt")};
}

json::Json ReplyVerificationReport::Claim::toJson() const
{
    return json::ObjectWriter()
        .set("id", id)
        .set("sentence", sentence)
        .set("category", category)
        .set("verdict", verdict)
        .set("reason", reason)
        .set("evidence", evidence)
        .set("removed", removed)
        .take();
}

ReplyVerificationReport::Claim ReplyVerificationReport::Claim::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<qint64>("id"),          reader.required<QString>("sentence"),
            reader.required<QString>("category"),   reader.required<Verdict>("verdict"),
            reader.required<QString>("reason"),     reader.required<QList<Evidence>>("evidence"),
            reader.required<bool>("removed")};
}

json::Json ReplyVerificationReport::toJson() const
{
    return json::ObjectWriter()
        .set("textDigest", textDigest)
        .set("checkedAt", checkedAt)
        .set("claims", claims)
        .set("contextWarnings", contextWarnings)
        .set("coverageLimited", coverageLimited)
        .take();
}

ReplyVerificationReport ReplyVerificationReport::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("textDigest"), reader.required<QDateTime>("checkedAt"),
            reader.required<QList<Claim>>("claims"), reader.required<QList<QString>>("contextWarnings"),
            reader.required<bool>("coverageLimited")};
}

} // namespace scrivla
