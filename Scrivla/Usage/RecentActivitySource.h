#pragma once
// What views read of the recent-activity log: its entries, newest first,
// and the two actions the privacy page offers on it. The
// recent-activity store implements it and emits `changed()` after every
// change of the list. Main thread only.

#include "Scrivla/Usage/RecentActivity.h"

#include <QList>
#include <QObject>

namespace scrivla {

class RecentActivitySource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Newest first.
    virtual const QList<RecentActivity>& items() const = 0;
    bool hasItems() const { return !items().isEmpty(); }
    // Empties the list.
    virtual void clear() = 0;
    // Whether entries keep their subjects; turning it off removes the saved ones.
    virtual bool showSubjects() const = 0;
    virtual void setShowSubjects(bool show) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace scrivla
