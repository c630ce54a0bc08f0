#pragma once
// What the views read of the settings file: whether the person's changes are
// being saved, and why not. `UserDefaults` implements it; `changed()` comes
// from whichever thread changed the state, so receivers on the main thread
// get it queued.

#include "UnreadableSettingsFile.h"

#include <QObject>
#include <QString>

#include <optional>

namespace scrivla {

class SettingsFileSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The settings file's path while it is there but cannot be read, so
    // changes hold for this run only; none while changes are saved.
    virtual std::optional<QString> unreadableFile() const = 0;
    // Why the last save of a change failed (where, why, and a command that
    // mends it where one does), while changes are left that no save could
    // write; none once a save has written them.
    virtual std::optional<UnreadableSettingsFile> saveProblem() const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace scrivla
