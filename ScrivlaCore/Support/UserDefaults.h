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
// When the file stops being readable during a run (a write finds it so), the
// values in memory, read from it, hold; nothing is written over it and no
// permission is changed. The file is read again off the calling thread
// (after each change, on the interval given to `readAgainEvery`, and once
// more when the store goes), and once a read succeeds only what changed in
// this run meanwhile is saved over what the file holds: the keys set or
// removed, and of a record written with `setEncodedChanges` only the members
// changed. An entry that does not decode reads as no value of any type and is
// written back exactly as it was read, key and value.
// Structured settings are stored as JSON bytes in a data value
// (`setEncoded` / `decoded`). Thread-safe.

#include "Clock.h"
#include "JsonFwd.h"
#include "SettingsFileSource.h"
#include "UnreadableSettingsFile.h"

#include <QByteArray>
#include <QFuture>
#include <QMutex>
#include <QString>

#include <expected>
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
    // The values of a settings file that was read, or of one that is absent.
    class Contents;
    using Reading = std::expected<Contents, UnreadableSettingsFile>;
    // Reads the settings file at `filePath`, on any thread; a damaged one is
    // kept aside first (then the contents are empty).
    static Reading readFile(const QString& filePath);

    // The store over what `readFile` gave for `filePath` (created on first
    // write).
    UserDefaults(QString filePath, Contents contents);
    // Reads `filePath` itself, for tools and tests; a file that cannot be
    // read gives an empty store that never writes over it, as one that stops
    // being readable during a run.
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

private:
    static Values decodeEntries(const QByteArray& bytes);
    static Value decodeEntry(const QByteArray& bytes);
    template <typename T> std::optional<T> get(const QString& key) const;
    // Before a change is recorded: true when the file turned out unreadable
    // just now (the store then holds the run's changes until it can be read).
    bool stopsBeingReadableLocked();
    void unreadableNow();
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
