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
    // Ends a `waitForChange` made with it, from any thread; once woken it
    // stays so.
    class Wake {
    public:
        Wake();
        ~Wake();
        Wake(const Wake&) = delete;
        Wake& operator=(const Wake&) = delete;
        void wake();
        // Readable once woken.
        int descriptor() const { return m_descriptor; }

    private:
        int m_descriptor;
    };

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
    // Waits until the folder a save of `path` goes to (the nearest one on
    // its way that is there) changes: its owner or permissions, or a name
    // made in it other than the file's own and its temporary copies. True
    // then; false once `wake` is woken, or at once when it cannot watch.
    virtual bool waitForChange(const QString& path, const Wake& wake);
};

} // namespace scrivla
