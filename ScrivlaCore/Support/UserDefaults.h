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
// an empty store that never writes over it: each change is refused and the
// file read again, off the calling thread, and once that read succeeds the
// run's changes are saved over what the file holds (its values for the keys
// the run left alone). An entry that does not decode reads as no value of
// any type and is written back exactly as it was read, key and value.
// Structured settings are stored as JSON bytes in a data value
// (`setEncoded` / `decoded`). Thread-safe.

#include "JsonFwd.h"
#include "SettingsFileSource.h"

#include <QByteArray>
#include <QFuture>
#include <QMutex>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>

namespace scrivla {

class SerialWorker;

class UserDefaults final : public SettingsFileSource {
    Q_OBJECT

public:
    // The settings file at `filePath` (created on first write).
    explicit UserDefaults(QString filePath);
    // Waits for a read of the file that is under way.
    ~UserDefaults() override;
    // $XDG_CONFIG_HOME/Corvane/defaults.json. The program makes one store over
    // it and shares it with every reader and writer, so no write of one is lost
    // to another's copy.
    static QString standardFilePath();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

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

    const QString& filePath() const { return m_filePath; }
    std::optional<QString> unreadableFile() const override;

    struct TestAccess {
        // Waits for the read of the file that the last refused change asked for.
        static void waitForRead(UserDefaults& defaults);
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
    // The file's values: none for a missing file or a damaged one (then kept
    // aside); no result when it is there but could not be read or kept aside.
    static std::optional<Values> read(const QString& path);
    static Values decodeEntries(const QByteArray& bytes);
    template <typename T> std::optional<T> get(const QString& key) const;
    void put(const QString& key, std::optional<Value> value);
    void commitLocked(const QString& key);
    void readAgain();
    void saveLocked();

    QString m_filePath;
    mutable QMutex m_mutex;
    Values m_values;
    // The file is there but was not read: it is never written. The keys this
    // run changed meanwhile, saved over the file once it can be read.
    bool m_unread = false;
    std::set<QString> m_changedUnread;
    bool m_refusalLogged = false;
    // Reads the file again off the writer's thread; made at the first refusal.
    std::unique_ptr<SerialWorker> m_reader;
    bool m_readQueued = false;
    QFuture<void> m_read;
};

} // namespace scrivla
