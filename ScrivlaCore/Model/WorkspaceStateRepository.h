#pragma once
// Remembers across launches which settings section was open last and whether
// the assistant is paused. A save over a stored value that does not read
// (an unknown page, a pause flag of another type) first keeps that value
// under the key + ".unreadable".

#include <QString>

namespace scrivla {

class UserDefaults;

class WorkspaceStateRepository {
public:
    explicit WorkspaceStateRepository(UserDefaults& defaults);

    UserDefaults& defaults() const { return *m_defaults; }

    // A section name of the settings window; the old names of the library
    // page read as "Library", anything unknown as "Setup". Exact comparison.
    static QString normalizedSection(const QString& name);

    QString section() const;
    bool paused() const;
    void saveSection(const QString& name) const;
    void savePaused(bool paused) const;

private:
    UserDefaults* m_defaults;
};

} // namespace scrivla
