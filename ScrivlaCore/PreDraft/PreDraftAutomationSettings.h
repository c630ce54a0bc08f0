#pragma once
// The user's configuration of background pre-drafting: how often the inbox
// is read, local filtering, excluded senders, working hours, notifications,
// and the language and signature of prepared replies, globally and per
// account. One value per owner, inside the owner's pre-draft state.

#include "PreDraftAccountOptions.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <map>
#include <optional>

namespace scrivla {

struct PreDraftAutomationSettings {
    static constexpr qsizetype signatureLimit = 500; // UTF-16 units
    static constexpr std::size_t accountOptionsLimit = 100;
    static constexpr qsizetype exclusionsLimit = 100;

    qint64 intervalMinutes = 1; // 1, 3 or 5
    bool smartFiltering = true;
    QStringList excludedSenders; // each in the form `exclusion` gives
    bool operatingHours = false;
    qint64 startMinute = 540; // from local midnight
    qint64 endMinute = 1080;  // first minute after the window
    bool notifications = false;
    std::optional<QString> defaultLanguage;
    QString defaultSignature;
    std::map<QString, PreDraftAccountOptions> accountOptions; // by account id

    bool operator==(const PreDraftAutomationSettings&) const = default;

    // The allowed language codes, in the order offered.
    static const QStringList& languages();

    bool valid() const;
    // The stored form of one exclusion as typed: trimmed, lower case, one
    // leading "@" removed; none when it is no address or domain.
    static std::optional<QString> exclusion(const QString& text);
    // The sender's address, or its domain or a parent domain, is excluded.
    bool excludes(const QString& sender) const;
    // The date's local time in `zone` lies in the working hours (always,
    // when they are off).
    bool withinHours(const QDateTime& date, const QTimeZone& zone) const;

    json::Json toJson() const;
    static PreDraftAutomationSettings fromJson(const json::Json& value);
};

} // namespace scrivla
