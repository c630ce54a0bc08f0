#pragma once
// The program's settings: typed values under dotted, versioned keys
// ("replyPreferences.v1"), kept in one JSON file written atomically.
//
// Every value keeps the type it was stored with (Bool, integer, double, text or
// data); reading it as another type gives no value. The program makes its
// store only over a file it has read (`readFile`), or over one that is truly
// absent (a first run); a damaged file is kept aside as "<file>.corrupt"
// (numbered when one is there) and the store starts empty, and so is a file
// nested deeper than a settings file ever is. A file that is there but cannot
// be read gives no store at all, and so does a link on its way whose target is
// not there: the program waits until it can be read.
//
// A save that fails (a folder of another user's, a full or read-only disk)
// keeps the changes in memory and publishes why (`saveProblem`); the save is
// tried again after the next change, when the folder it goes to changes, and
// on the interval given to `readAgainEvery`, and the problem goes once a save
// lands.
//
// When the file stops being readable during a run (a save finds it so), the
// values in memory, read from it, hold; nothing is written over it and no
// permission is changed. The file is read again (after each change, on the
// interval given to `readAgainEvery`, and once more when the store goes), and
// once a read succeeds only what changed in this run meanwhile is saved over
// what the file holds: the keys set or removed, and of a record written with
// `setEncodedChanges` only the members changed. The merge is per key, so the
// checks given to `addMergeCheck` then mend settings that must agree with
// each other. An entry that does not decode reads as no value of any type and
// is written back exactly as it was read, key and value.
//
// The store never touches the file on the calling thread: every read, check
// and save runs in order on a worker of its own that nobody waits for (see
// DetachedWorker), so a disk that stops answering holds no caller. A change is
// in memory at once and counts as saved only once a write of it has ended;
// when the store goes it waits for the last read and save until the deadline
// given to `endBy` and then lets them go.
// Structured settings are stored as JSON bytes in a data value
// (`setEncoded` / `decoded`). Thread-safe.

#include "Clock.h"
#include "DetachedWorker.h"
#include "JsonFwd.h"
#include "SettingsFileAccess.h"
#include "SettingsFileSource.h"
#include "UnreadableSettingsFile.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFuture>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace scrivla {

class UserDefaults final : public SettingsFileSource {
    Q_OBJECT

public:
    // The values of a settings file that was read, or of one that is absent.
    class Contents;
    using Reading = std::expected<Contents, UnreadableSettingsFile>;
    // Reads the settings file at `filePath`; a damaged one is kept aside first
    // (then the contents are empty). It waits as long as the disk does: the
    // program reads off the main thread.
    static Reading readFile(const QString& filePath, SettingsFileAccess& access = *SettingsFileAccess::system());

    // The store over what `readFile` gave for `filePath` (created on first
    // write), touching it through `access`.
    UserDefaults(QString filePath, Contents contents,
                 std::shared_ptr<SettingsFileAccess> access = SettingsFileAccess::system());
    // Reads `filePath` itself, on the calling thread, for tools and tests; a
    // file that cannot be read gives an empty store that never writes over
    // it, as one that stops being readable during a run.
    explicit UserDefaults(QString filePath);
    // When the file could not be read, reads it once more, so the run's
    // changes are saved if it has come back; saves a change not saved yet.
    // Waits for that until the deadline given to `endBy` (`endWaitLimit`
    // from now when none was), then lets the file work go.
    ~UserDefaults() override;
    static constexpr auto endWaitLimit = std::chrono::seconds(5);
    // The latest moment the store's end waits for its file work.
    void endBy(QDeadlineTimer deadline);
    // $XDG_CONFIG_HOME/Corvane/defaults.json. The program makes one store over
    // it and shares it with every reader and writer, so no write of one is lost
    // to another's copy.
    static QString standardFilePath();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // While the file cannot be read, reads it again every `interval` of
    // `clock`'s uptime, and while a save fails, tries it again as often.
    // Call on the thread whose loop runs the clock's timers; `clock`
    // outlives the store.
    void readAgainEvery(Clock& clock, Duration interval);
    // Tries once more to save what is not saved yet (reading the file again
    // first when it could not be read); finished once the file work asked
    // for so far has ended, never when the disk does not answer.
    QFuture<void> saveNow();
    // Changes no write has saved yet.
    bool hasUnsavedChanges() const;

    class Merge;
    // Settings kept under several keys that must agree with each other. A
    // check runs after each merge of the run's changes over a file read
    // again, on the merged values before they are saved, on the store's
    // worker; it mends them through the store's setters and `Merge`.
    class MergeCheck {
    public:
        virtual ~MergeCheck() = default;
        virtual void check(UserDefaults& defaults, const Merge& merge) = 0;
    };
    void addMergeCheck(std::shared_ptr<MergeCheck> check);

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    // The key holds a value, also one that does not decode.
    bool contains(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void remove(const QString& key);
    // Copies the value under `key`, whatever its type, to a side key before a
    // writer replaces a value it cannot read, so nothing is lost without a
    // trace: `unreadableKey(key)`, or when that is taken the same numbered
    // (".2", ".3", …), never over an earlier copy. Nothing when the key holds
    // no value.
    void keepUnreadable(const QString& key);
    // `key` + ".unreadable": the first side key.
    static QString unreadableKey(const QString& key);

    // A JSON value stored as data; no value when absent or undecodable. The
    // caller includes Json.h.
    template <typename T>
    std::optional<T> decoded(const QString& key) const
    {
        const auto bytes = dataValue(key);
        if (!bytes)
            return std::nullopt;
        return json::BytesCodec<T>::tryDecode(*bytes);
    }

    template <typename T>
    void setEncoded(const QString& key, const T& value)
    {
        setData(key, json::BytesCodec<T>::encode(value));
    }

    // A record of several settings (a JSON object) changed by a writer that
    // held `previous`: only the members that differ from it are written, over
    // the record stored now (the whole `value` when none is), so a member
    // the writer did not change keeps what the store holds, read again from
    // the file meanwhile or not. The caller replaces a stored record it
    // cannot read with `setEncoded`.
    template <typename T>
    void setEncodedChanges(const QString& key, const T& previous, const T& value)
    {
        putChanges(key, json::BytesCodec<T>::encode(previous), json::BytesCodec<T>::encode(value));
    }

    const QString& filePath() const { return m_filePath; }
    std::optional<QString> unreadableFile() const override;
    std::optional<UnreadableSettingsFile> saveProblem() const override;

    struct TestAccess {
        // Waits until the file work asked for so far has ended: reads,
        // checks and saves.
        static void waitForFile(UserDefaults& defaults);
    };

private:
    // An entry of the file that does not decode, as written there.
    struct Undecoded {
        // The key's JSON text; empty in a copy kept under another key.
        QByteArray key;
        QByteArray json;
        bool operator==(const Undecoded&) const = default;
    };
    using Value = std::variant<bool, qint64, double, QString, QByteArray, Undecoded>;
    using Values = std::map<QString, Value>;

public:
    class Contents {
    public:
        Contents() = default;

    private:
        friend class UserDefaults;
        explicit Contents(Values values) : m_values(std::move(values)) {}
        Values m_values;
    };

    // One merge of the run's changes over the file read again.
    class Merge {
    public:
        // Of `keys`, the one this run changed last before the file could be
        // read again; none when it changed none of them.
        std::optional<QString> changedLast(const QStringList& keys) const;
        // `key` takes again the value the run held before the merge (none
        // when it held none), saved like any change.
        void takeRunValue(const QString& key) const;

    private:
        friend class UserDefaults;
        explicit Merge(UserDefaults& store) : m_store(store) {}
        UserDefaults& m_store;
        Values m_run;
        // The keys the run changed, the latest last.
        QStringList m_changed;
    };

private:
    // What the person changed in a key that no write has saved yet.
    struct Change {
        // The whole value (set or removed), or only these members of a record.
        bool whole = false;
        std::set<std::string> members;
        // A side copy `keepUnreadable` made of this key.
        std::optional<QString> sideCopyOf;
        // The change's place among the run's changes.
        quint64 at = 0;
    };
    using Changes = std::map<QString, Change>;

    static Values decodeEntries(const QByteArray& bytes);
    static Value decodeEntry(const QByteArray& bytes);
    template <typename T> std::optional<T> get(const QString& key) const;
    void put(const QString& key, std::optional<Value> value);
    void putChanges(const QString& key, const QByteArray& previous, const QByteArray& value);
    Change& noteChangeLocked(const QString& key);
    void commitLocked();
    void queueSyncLocked();
    void armTimer();
    void armTimerSoon();
    void tell();
    // The file work, on the worker: each reaches the store only through
    // `owner`, and never while it waits on the file.
    static void sync(UserDefaults* store, DetachedWorker::Owner& owner, SettingsFileAccess& access, const QString& path);
    static void readAgain(UserDefaults* store, DetachedWorker::Owner& owner, SettingsFileAccess& access,
                          const QString& path);
    static bool save(UserDefaults* store, DetachedWorker::Owner& owner, SettingsFileAccess& access, const QString& path);
    void stopsBeingReadable();
    void saveFailed(UnreadableSettingsFile problem);
    void saveLanded();
    // Tries the save again whenever the folder it goes to changes, until
    // one lands.
    static void watch(UserDefaults* store, DetachedWorker::Owner& owner, SettingsFileAccess& access,
                      const QString& path, const SettingsFileAccess::Wake& wake);
    // The run's changes over the file's values `file`; the changes left to
    // save once they are there.
    Changes mergeChangesLocked(Values& file) const;
    QByteArray serializeLocked() const;

    const QString m_filePath;
    const std::shared_ptr<SettingsFileAccess> m_access;
    mutable QMutex m_mutex;
    Values m_values;
    // The file is there but was not read: it is never written, and the
    // changes not saved are merged over it once it can be read.
    bool m_unread = false;
    Changes m_unsaved;
    quint64 m_changeCount = 0;
    bool m_refusalLogged = false;
    std::optional<UnreadableSettingsFile> m_saveProblem;
    // Ends the folder's watch; one per watch.
    std::shared_ptr<SettingsFileAccess::Wake> m_watchWake;
    bool m_syncQueued = false;
    std::vector<std::shared_ptr<MergeCheck>> m_checks;
    std::optional<QDeadlineTimer> m_endBy;
    // The store is going: nobody is left to tell.
    std::atomic<bool> m_ending = false;
    // The interval's timer, while the file cannot be read.
    Clock* m_clock = nullptr;
    std::shared_ptr<const bool> m_clockAlive;
    Duration m_interval{};
    Clock::TimerId m_timer = 0;
    // Last: they go first, so no file work reaches the store while it goes.
    DetachedWorker m_watch{QStringLiteral("Settings watch")};
    DetachedWorker m_worker{QStringLiteral("Settings file")};
};

} // namespace scrivla
