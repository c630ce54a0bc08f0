#include "UserDefaults.h"

#include "AppPaths.h"
#include "Json.h"
#include "Log.h"
#include "SideCopies.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <utility>

namespace scrivla {

namespace {
const Log& log()
{
    static const Log instance("Settings");
    return instance;
}

const QString unreadableSuffix = QStringLiteral(".unreadable");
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
        // Written over, it would lose every value it holds.
        m_unread = true;
        log().error(QStringLiteral("Settings file unreadable; starting empty and leaving it unchanged"));
        return;
    }
    if (!bytes)
        return;
    try {
        const json::Json root = json::parse(*bytes);
        if (!root.is_object())
            throw json::JsonError(json::JsonErrorCase::wrongType);
        for (const auto& [key, entry] : root.items()) {
            const QString name = QString::fromStdString(key);
            // One damaged entry costs only that entry, and stays as it was.
            try {
                const json::ObjectReader reader(entry);
                const QString type = reader.required<QString>("type");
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
                else
                    throw json::JsonError(json::JsonErrorCase::wrongType);
            } catch (const json::JsonError&) {
                m_values[name] = Undecoded{json::serialize(entry)};
                log().error(QStringLiteral("Settings entry %1 unreadable; kept as it is").arg(Log::pub(name)));
            }
        }
    } catch (const json::JsonError&) {
        m_values.clear();
        const QString aside = SideCopies::freeName(m_filePath, QStringLiteral(".corrupt"),
                                                   [](const QString& path) { return QFileInfo::exists(path); });
        if (!QFile::rename(m_filePath, aside)) {
            m_unread = true;
            log().error(QStringLiteral("Settings file damaged and could not be kept aside; leaving it unchanged"));
            return;
        }
        log().error(QStringLiteral("Settings file damaged; kept aside and starting empty"));
    }
}

void UserDefaults::saveLocked()
{
    if (m_unread) {
        if (!std::exchange(m_refusalLogged, true))
            log().error(QStringLiteral("Settings not saved: the settings file could not be read at start"));
        return;
    }
    json::Json root = json::Json::object();
    for (const auto& [key, value] : m_values) {
        root[key.toStdString()] = std::visit(
            [](const auto& v) -> json::Json {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, Undecoded>) {
                    return json::parse(v.json);
                } else {
                    json::ObjectWriter entry;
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
                    return entry.take();
                }
            },
            value);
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
    return key + unreadableSuffix;
}

void UserDefaults::keepUnreadable(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return;
    const QString aside = SideCopies::freeName(key, unreadableSuffix,
                                               [this](const QString& name) { return m_values.contains(name); });
    m_values[aside] = found->second;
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
