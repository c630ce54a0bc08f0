#pragma once
// Which of the two suggestions the user tends to pick for one kind of
// request: a small count of recent picks that halves every 60 days.

#include "ScrivlaCore/Support/Enum.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <array>
#include <optional>

namespace scrivla {

// Stored by the labels of the two suggestions.
enum class ReplyVariant { natural, alternative };

QString rawValue(ReplyVariant variant);
std::optional<ReplyVariant> fromRawValue(std::type_identity<ReplyVariant>, const QString& raw);
constexpr std::array<ReplyVariant, 2> allCases(std::type_identity<ReplyVariant>)
{
    return {ReplyVariant::natural, ReplyVariant::alternative};
}

struct ReplyChoicePreference {
    static constexpr qsizetype maximumEvents = 16;

    qint64 natural = 0;
    qint64 alternative = 0;
    QDateTime updatedAt; // when the counts were last decayed
    QList<QUuid> events; // picks already counted, oldest first

    explicit ReplyChoicePreference(QDateTime now);
    ReplyChoicePreference(qint64 natural, qint64 alternative, QDateTime updatedAt, QList<QUuid> events);

    // Counts within 0…100, at most 16 distinct events and a date after 1970.
    bool valid() const;

    // Needs at least 3 recent picks, of which a clear majority agree.
    std::optional<ReplyVariant> preferred(const QDateTime& now) const;

    // Counts one pick; false, changing nothing, when `event` was counted before.
    bool observe(ReplyVariant variant, const QUuid& event, const QDateTime& now);
    // The pick `event`, counted for `earlier`, is now `variant`: one count
    // moves over, so the event still counts once (none moves once the earlier
    // count has faded to 0). An event not counted yet is observed. False when
    // nothing changed.
    bool revise(ReplyVariant earlier, ReplyVariant variant, const QUuid& event, const QDateTime& now);

    bool operator==(const ReplyChoicePreference&) const = default;

    json::Json toJson() const;
    static ReplyChoicePreference fromJson(const json::Json& value);

private:
    struct Counts {
        qint64 natural = 0;
        qint64 alternative = 0;
    };
    Counts decayed(const QDateTime& now) const;
};

} // namespace scrivla
