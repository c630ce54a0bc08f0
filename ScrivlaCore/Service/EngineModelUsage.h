#pragma once
// How many generations each model completed for the account in the service's
// last 30 days ("v1/diagnostics" read as model usage).

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QList>
#include <QString>

namespace scrivla {

struct EngineModelUsage {
    struct Entry {
        QString model; // the service's model identifier
        qint64 count = 0;

        bool operator==(const Entry&) const = default;
        static Entry fromJson(const json::Json& value);
    };

    qint64 days = 0;
    QList<Entry> models;

    bool operator==(const EngineModelUsage&) const = default;

    // A 30-day window of at most 100 distinct models, each with a lower-case
    // identifier of up to 80 characters and a count from 1 to 1,000,000.
    bool valid() const;
    // The sum of the counts; read it only from a valid value (it cannot
    // overflow then).
    qint64 total() const;

    static EngineModelUsage fromJson(const json::Json& value);
};

} // namespace scrivla
