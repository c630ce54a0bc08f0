#pragma once
// A settings file that is there but cannot be read, the person's file out of
// reach (a link to a drive not mounted yet), or one that cannot be saved,
// described for the person: what is known of it, why, and a command that
// mends it where one does. Where the program's own settings folder belongs to
// another user, the command gives it back with all it holds, so one command
// mends the folder and the file; never a folder above it or one a link leads
// to.

#include <QString>

namespace scrivla {

struct UnreadableSettingsFile {
    QString path;
    // The errno the system gave.
    int systemError = 0;
    // The line above the path: what is known of the file.
    QString lead;
    // What cannot be read and why, in words the person can act on.
    QString reason;
    // A command for a terminal that mends it, as the person runs it; empty
    // when none does.
    QString command;
    bool operator==(const UnreadableSettingsFile&) const = default;

    // The file at `path`, which the system refused with `systemError`, as it
    // is found now.
    static UnreadableSettingsFile describe(const QString& path, int systemError);
    // A damaged file at `path` that could not be moved aside to `aside`.
    static UnreadableSettingsFile damaged(const QString& path, const QString& aside, int systemError);
    // The file at `path` while a read of it has not come back.
    static UnreadableSettingsFile unanswered(const QString& path);
    // A save of the file at `path` that failed with `systemError` (0 when
    // the system gave none), as the folder it goes to is found now.
    static UnreadableSettingsFile describeSave(const QString& path, int systemError);

    // The leads.
    static QString thereButUnreadable();
    static QString somethingElseInPlace();
    static QString outOfReach();
    static QString cannotBeRead();
    static QString cannotBeSaved();
};

// `text` as one word for a POSIX shell: as it is when it holds nothing the
// shell reads, otherwise in single quotes.
QString shellQuoted(const QString& text);

} // namespace scrivla
