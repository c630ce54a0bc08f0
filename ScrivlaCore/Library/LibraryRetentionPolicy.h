#pragma once
// How long library items are kept, and the moment from which that counts for
// items saved before it. Every reader of the library applies it when it reads.

#include "LibraryStorageDuration.h"
#include "ReferenceDocument.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace scrivla {

class UserDefaults;

struct LibraryRetentionPolicy {
    LibraryStorageDuration duration = LibraryStorageDuration::sevenDays;
    QDateTime adoptedAt;

    bool operator==(const LibraryRetentionPolicy&) const = default;

    static inline const QString defaultsKey = QStringLiteral("library.retention.v1");

    // The later of `savedAt` and `adoptedAt` plus the period; no value when
    // items are kept until removed.
    std::optional<QDateTime> expiry(const QDateTime& savedAt) const;
    // True from the very instant of expiry on.
    bool isExpired(const QDateTime& savedAt, const QDateTime& now) const;
    // The documents, in order, less the expired ones (saved at `importedAt`).
    QList<ReferenceDocument> retaining(const QList<ReferenceDocument>& documents, const QDateTime& now) const;

    // The policy under `defaultsKey`; no value when it is absent, not data, or
    // not a valid policy. Never writes.
    static std::optional<LibraryRetentionPolicy> stored(const UserDefaults& defaults);

    json::Json toJson() const;
    static LibraryRetentionPolicy fromJson(const json::Json& value);
};

} // namespace scrivla
