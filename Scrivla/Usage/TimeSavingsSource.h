#pragma once
// What views read of the time-saved ledgers: one owner's ledger and the
// calendar that decides its months. The time-savings store implements it and
// emits `changed()` after each counted draft; views read again then, keeping
// no figures of their own. Main thread only.

#include "ScrivlaCore/Usage/TimeSavingsLedger.h"

#include <QObject>

namespace scrivla {

class Clock;

class TimeSavingsSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A new owner's ledger starts tracking when first asked for.
    virtual TimeSavingsLedger ledger(const QString& owner) = 0;
    // The user's calendar and time zone now.
    virtual UserCalendar calendar() const = 0;
    // The clock "now" and "this month" are read from.
    virtual const Clock& clock() const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace scrivla
