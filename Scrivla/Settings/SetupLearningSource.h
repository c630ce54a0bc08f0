#pragma once
// What the overview's setup checklist reads of style learning, and the one
// change it makes: whether the saved learning state is loading or locked, a
// learning scan runs, the learned style is in use, how many writing profiles
// are ready, and turning the style on (stored at once). The learning store
// implements it and emits `changed()` after any of these changes. Main
// thread only.

#include <QDateTime>
#include <QObject>

namespace scrivla {

class SetupLearningSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isLoading() const = 0;
    // False while the saved learning state is locked.
    virtual bool canSave() const = 0;
    // No secret store runs: nothing can be unlocked until one starts.
    virtual bool secretStoreMissing() const = 0;
    virtual bool isScanning() const = 0;
    virtual bool useStyle() const = 0;
    // The writing profiles usable at `now`.
    virtual int readyScanCount(const QDateTime& now) const = 0;
    // Replies use the learned style from now on; stored under "useLearnedStyle".
    virtual void enableLearnedStyle() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace scrivla
