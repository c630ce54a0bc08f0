#pragma once
// The hosted service's pre-draft counts of one service day.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

namespace scrivla {

struct PreDraftUsage {
    QString day; // "yyyy-MM-dd"
    qint64 attempts = 0;
    qint64 successful = 0;
    qint64 pending = 0;
    qint64 queued = 0;
    qint64 maxDaily = 0;

    bool operator==(const PreDraftUsage&) const = default;

    // A day in the yyyy-MM-dd digit pattern (the date itself is not checked),
    // the service's daily maximum of 50 and counts from 0 to 10,000. Reading
    // does not apply it; the service client does.
    bool valid() const;

    json::Json toJson() const;
    static PreDraftUsage fromJson(const json::Json& value);
};

} // namespace scrivla
