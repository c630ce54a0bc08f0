#pragma once
// Every way the program touches its settings file, as the system does it. Any
// call may block for as long as the disk does (a network or removable drive
// that stops answering), so the program makes none of them on the main
// thread. Shared: a call let go at the program's end still holds it. Tests
// derive from it to watch or hold the calls.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace scrivla {

class SettingsFileAccess {
public:
    virtual ~SettingsFileAccess() = default;

    static std::shared_ptr<SettingsFileAccess> system();

    // `readFileIfExists`: the bytes, or no value when the file is truly
    // absent; throws FileError (cannotRead) otherwise.
    virtual std::optional<QByteArray> read(const QString& path);
    // Whether the file is there but cannot be read, as a read would find it,
    // without reading it.
    virtual bool unreadable(const QString& path);
    // Writes `bytes` whole or not at all, making the folder when missing;
    // throws FileError.
    virtual void write(const QString& path, const QByteArray& bytes);
    virtual bool exists(const QString& path);
    // Renames `from` to `to` in one step, never over something at `to`; 0,
    // or the errno the system gave (EEXIST when something is there).
    virtual int rename(const QString& from, const QString& to);
};

} // namespace scrivla
