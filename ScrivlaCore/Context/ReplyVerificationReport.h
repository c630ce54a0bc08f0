#pragma once
// The claim-by-claim check of one reply text against the sources of its
// request. A plain value: the delivery and choice rules read its `state` to
// decide whether a reply may go into Mail without a confirmation.

#include "ScrivlaCore/Support/Enum.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace scrivla {

struct ReplyVerificationReport {
    enum class State { ready, needsReview, missingInformation };
    enum class Verdict { supported, contradicted, unverifiable };

    struct Evidence {
        QString sourceID;
        QString name;
        QString excerpt;
        std::optional<QDateTime> savedAt;

        bool operator==(const Evidence&) const = default;

        json::Json toJson() const;
        static Evidence fromJson(const json::Json& value);
    };

    struct Claim {
        qint64 id = 0;
        QString sentence;
        QString category;
        Verdict verdict = Verdict::unverifiable;
        QString reason;
        QList<Evidence> evidence;
        // The only field the check changes after making the claim.
        bool removed = false;

        bool operator==(const Claim&) const = default;

        json::Json toJson() const;
        static Claim fromJson(const json::Json& value);
    };

    QString textDigest;
    QDateTime checkedAt;
    QList<Claim> claims;
    QList<QString> contextWarnings;
    bool coverageLimited = false;

    bool operator==(const ReplyVerificationReport&) const = default;

    // The claims whose verdict is not `supported`, removed ones included.
    QList<Claim> attention() const;
    State state() const;
    // "Ready", "Needs review" or "Missing information".
    QString title() const;
    // The warnings, one note per claim that needs attention and the coverage
    // note last, each text once.
    QList<QString> reviewNotes() const;
    bool allowsAutomaticUse() const { return state() == State::ready; }
    // Whether the report still belongs to exactly this text.
    bool matches(const QString& text) const;

    json::Json toJson() const;
    static ReplyVerificationReport fromJson(const json::Json& value);
};

QString rawValue(ReplyVerificationReport::State state);
std::optional<ReplyVerificationReport::State> fromRawValue(std::type_identity<ReplyVerificationReport::State>,
                                                          const QString& raw);
constexpr std::array<ReplyVerificationReport::State, 3> allCases(std::type_identity<ReplyVerificationReport::State>)
{
    using S = ReplyVerificationReport::State;
    return {S::ready, S::needsReview, S::missingInformation};
}

QString rawValue(ReplyVerificationReport::Verdict verdict);
std::optional<ReplyVerificationReport::Verdict> fromRawValue(std::type_identity<ReplyVerificationReport::Verdict>,
                                                            const QString& raw);
constexpr std::array<ReplyVerificationReport::Verdict, 3>
allCases(std::type_identity<ReplyVerificationReport::Verdict>)
{
    using V = ReplyVerificationReport::Verdict;
    return {V::supported, V::contradicted, V::unverifiable};
}

} // namespace scrivla
