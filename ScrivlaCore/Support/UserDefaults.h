#pragma once
// The program's settings: typed values under dotted, versioned keys
// ("replyPreferences.v1"), kept in one JSON file written atomically.
//
// Every value keeps the type it was stored with (Bool, integer, double, text or
// data); reading it as another type gives no value. Loading never fails, and
// nothing stored is lost: a missing file is an empty store; a damaged one is
// kept aside as "<file>.corrupt" (numbered when one is there) before the store
// starts empty, and so is a file nested deeper than a settings file ever is;
// a file that is there but cannot be read (permissions, an I/O error) gives
// an empty store that never writes over it. Meanwhile the file is read again
// off the calling thread (after each change, on the interval given to
// `readAgainEvery`, and once more when the store goes), and once a read
// succeeds only what the person changed in this run is saved over what the
// file holds: the keys set or removed, and of a record written with
// `setEncodedChanges` only the members changed. Values the program derived
// because a key held nothing (inside a `Derived` scope) hold for this run
// only and give way to the file's. Then `reread()` tells the stores to read
// their values again. An entry that does not decode reads as no value of any
// type and is written back exactly as it was read, key and value.
// Structured settings are stored as JSON bytes in a data value
// (`setEncoded` / `decoded`). Thread-safe.

#include "Clock.h"
#include "JsonFwd.h"
#include "SettingsFileSource.h"

#include <QByteArray>
#include <QFuture>
#include <QMutex>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace scrivla {

class SerialWorker;

class UserDefaults final : public SettingsFileSource {
    Q_OBJECT

public:
    // The settings file at `filePath` (created on first write).
    explicit UserDefaults(QString filePath);
    // Waits for a read of the file that is under way; when the file could not
    // be read, reads it once more, so the run's changes are saved if it has
    // come back.
    ~UserDefaults() override;
    // $XDG_CONFIG_HOME/Corvane/defaults.json. The program makes one store over
    // it and shares it with every reader and writer, so no write of one is lost
    // to another's copy.
    static QString standardFilePath();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // While it lives, the writes of this thread to `defaults` are values the
    // program derived because a key held none it could use (a default, a
    // migration, a first date, an empty ledger): saved like any other while
    // the file can be read; while it cannot, they hold for this run only,
    // never count as the person's change and are never merged over the file.
    class Derived {
    public:
        explicit Derived(const UserDefaults& defaults);
        ~Derived();
        Derived(const Derived&) = delete;
        Derived& operator=(const Derived&) = delete;

    private:
        const UserDefaults* m_previous;
    };

    // While the file cannot be read, reads it again every `interval` of
    // `clock`'s uptime (the read runs off the calling thread). Call on the
    // thread whose loop runs the clock's timers; `clock` outlives the store.
    void readAgainEvery(Clock& clock, Duration interval);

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

    struct TestAccess {
        // Waits for the read of the file that was asked for last.
        static void waitForRead(UserDefaults& defaults);
        // Runs `during` on the reader's thread after it has read the file and
        // before it takes what it read.
        static void setAfterRead(UserDefaults& defaults, std::function<void()> during);
    };

Q_SIGNALS:
    // The file was read again after it could not be read: any value may have
    // changed, and a store that keeps a value it read or derived before reads
    // it again. Comes from the reader's thread.
    void reread();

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
    // The file's values: none for a missing file or a damaged one (then kept
    // aside); no result when it is there but could not be read or kept aside.
    static std::optional<Values> read(const QString& path);
    static Values decodeEntries(const QByteArray& bytes);
    template <typename T> std::optional<T> get(const QString& key) const;
    bool deriving() const;
    void put(const QString& key, std::optional<Value> value);
    void putChanges(const QString& key, const QByteArray& previous, const QByteArray& value);
    void commitLocked(const QString& key);
    void queueReadLocked();
    void armTimer();
    void readAgain();
    // The run's changes over the file's values `file`.
    void mergeChangesLocked(Values& file) const;
    void saveLocked();

    // What the person changed in a key while the file could not be read.
    struct Change {
        // The whole value (set or removed), or only these members of a record.
        bool whole = false;
        std::set<std::string> members;
        // A side copy `keepUnreadable` made of this key.
        std::optional<QString> sideCopyOf;
    };

    QString m_filePath;
    mutable QMutex m_mutex;
    Values m_values;
    // The file is there but was not read: it is never written. The changes
    // this run made meanwhile, saved over the file once it can be read.
    bool m_unread = false;
    std::map<QString, Change> m_changedUnread;
    bool m_refusalLogged = false;
    // Reads the file again off the writer's thread; made at the first need.
    std::unique_ptr<SerialWorker> m_reader;
    bool m_readQueued = false;
    QFuture<void> m_read;
    std::function<void()> m_afterRead;
    // The interval's timer, while the file cannot be read.
    Clock* m_clock = nullptr;
    std::shared_ptr<const bool> m_clockAlive;
    Duration m_interval{};
    Clock::TimerId m_timer = 0;
};

} // namespace scrivla
