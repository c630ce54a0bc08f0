#pragma once
// What a settings page reads of the settings file: whether the person's
// changes are being saved. `UserDefaults` implements it; `changed()` comes
// from whichever thread changed the state, so receivers on the main thread
// get it queued.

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

Q_SIGNALS:
    void changed();
};

} // namespace scrivla
