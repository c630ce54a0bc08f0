#include "UserDefaults.h"

#include "AppPaths.h"
#include "Json.h"
#include "Log.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace scrivla {

namespace {
const Log& log()
{
    static const Log instance("Settings");
    return instance;
}
} // namespace

UserDefaults::UserDefaults(QString filePath) : m_filePath(std::move(filePath))
{
    load();
}

QString UserDefaults::standardFilePath()
{
    return AppPaths::configFolder() + QStringLiteral("/defaults.json");
}

void UserDefaults::load()
{
    std::optional<QByteArray> bytes;
    try {
        bytes = readFileIfExists(m_filePath);
    } catch (const FileError&) {
        log().error(QStringLiteral("Settings file unreadable; starting empty"));
        return;
    }
    if (!bytes)
        return;
    try {
        const json::Json root = json::parse(*bytes);
        if (!root.is_object())
            throw json::JsonError(json::JsonErrorCase::wrongType);
        for (const auto& [key, entry] : root.items()) {
            // One damaged entry costs only that entry.
            try {
                const json::ObjectReader reader(entry);
                const QString type = reader.required<QString>("type");
                const QString name = QString::fromStdString(key);
                if (type == u"bool")
                    m_values[name] = reader.required<bool>("value");
                else if (type == u"integer")
                    m_values[name] = reader.required<qint64>("value");
                else if (type == u"double")
                    m_values[name] = reader.required<double>("value");
                else if (type == u"string")
                    m_values[name] = reader.required<QString>("value");
                else if (type == u"data")
                    m_values[name] = reader.required<QByteArray>("value");
            } catch (const json::JsonError&) {
                log().error(QStringLiteral("Settings entry %1 unreadable; ignored").arg(Log::pub(QString::fromStdString(key))));
            }
        }
    } catch (const json::JsonError&) {
        m_values.clear();
        const QString aside = m_filePath + QStringLiteral(".corrupt");
        QFile::remove(aside);
        QFile::rename(m_filePath, aside);
        log().error(QStringLiteral("Settings file damaged; kept aside and starting empty"));
    }
}

void UserDefaults::saveLocked() const
{
    json::Json root = json::Json::object();
    for (const auto& [key, value] : m_values) {
        json::ObjectWriter entry;
        std::visit(
            [&entry](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, bool>)
                    entry.set("type", QStringLiteral("bool"));
                else if constexpr (std::is_same_v<V, qint64>)
                    entry.set("type", QStringLiteral("integer"));
                else if constexpr (std::is_same_v<V, double>)
                    entry.set("type", QStringLiteral("double"));
                else if constexpr (std::is_same_v<V, QString>)
                    entry.set("type", QStringLiteral("string"));
                else
                    entry.set("type", QStringLiteral("data"));
                entry.set("value", v);
            },
            value);
        root[key.toStdString()] = entry.take();
    }
    try {
        ensurePrivateFolder(QFileInfo(m_filePath).absolutePath());
        writeFileAtomically(m_filePath, json::serialize(root));
    } catch (const FileError&) {
        // The value stays in memory for this run; the next write tries again.
        log().error(QStringLiteral("Settings could not be saved"));
    }
}

template <typename T>
std::optional<T> UserDefaults::get(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    if (const T* value = std::get_if<T>(&it->second))
        return *value;
    return std::nullopt;
}

void UserDefaults::put(const QString& key, std::optional<Value> value)
{
    QMutexLocker lock(&m_mutex);
    if (value)
        m_values[key] = std::move(*value);
    else if (m_values.erase(key) == 0)
        return;
    saveLocked();
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const { return get<bool>(key); }
std::optional<qint64> UserDefaults::integerValue(const QString& key) const { return get<qint64>(key); }
std::optional<double> UserDefaults::doubleValue(const QString& key) const { return get<double>(key); }
std::optional<QString> UserDefaults::stringValue(const QString& key) const { return get<QString>(key); }
std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const { return get<QByteArray>(key); }

QString UserDefaults::unreadableKey(const QString& key)
{
    return key + QStringLiteral(".unreadable");
}

void UserDefaults::keepUnreadable(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return;
    m_values[unreadableKey(key)] = found->second;
    saveLocked();
}

bool UserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

void UserDefaults::setBool(const QString& key, bool value) { put(key, Value(value)); }
void UserDefaults::setInteger(const QString& key, qint64 value) { put(key, Value(value)); }
void UserDefaults::setDouble(const QString& key, double value)
{
    // JSON has no NaN or infinity; such a value would not survive a reload.
    if (!std::isfinite(value)) {
        log().error(QStringLiteral("Non-finite setting %1 not stored").arg(Log::pub(key)));
        return;
    }
    put(key, Value(value));
}
void UserDefaults::setString(const QString& key, const QString& value) { put(key, Value(value)); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { put(key, Value(value)); }
void UserDefaults::remove(const QString& key) { put(key, std::nullopt); }

} // namespace scrivla
