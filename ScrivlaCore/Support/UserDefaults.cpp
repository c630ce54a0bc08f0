#include "UserDefaults.h"

#include "AppPaths.h"
#include "Json.h"
#include "Log.h"
#include "SerialWorker.h"
#include "SideCopies.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace scrivla {

namespace {
const Log& log()
{
    static const Log instance("Settings");
    return instance;
}

const QString unreadableSuffix = QStringLiteral(".unreadable");

// The program's entries nest three levels deep. A file nested far deeper is
// damage, and text nested without bound costs the code that walks it its
// stack.
constexpr int depthLimit = 64;

// Whether the file at `path` is there but cannot be read, as a read would
// find it, without reading it.
bool unreadableNowAt(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return errno != ENOENT || linkLeadingNowhereOn(path);
    struct stat info {};
    const bool plain = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    ::close(descriptor);
    return !plain;
}

// A record stored as data holding a JSON object.
std::optional<json::Json> recordOf(const QByteArray& bytes)
{
    try {
        json::Json record = json::parse(bytes);
        if (record.is_object())
            return record;
    } catch (const json::JsonError&) {
    }
    return std::nullopt;
}

// `ours` with the members other than `changed` as `base` holds them, in the
// order `ours` writes them, then the members only `base` holds.
json::Json overlay(const json::Json& base, const json::Json& ours, const std::set<std::string>& changed)
{
    json::Json result = json::Json::object();
    for (const auto& [name, member] : ours.items()) {
        if (changed.contains(name))
            result[name] = member;
        else if (const auto kept = base.find(name); kept != base.end())
            result[name] = *kept;
    }
    for (const auto& [name, member] : base.items()) {
        if (!ours.contains(name) && !changed.contains(name))
            result[name] = member;
    }
    return result;
}
} // namespace

UserDefaults::UserDefaults(QString filePath, Contents contents)
    : m_filePath(std::move(filePath)), m_values(std::move(contents.m_values))
{
}

UserDefaults::UserDefaults(QString filePath) : m_filePath(std::move(filePath))
{
    if (Reading reading = readFile(m_filePath)) {
        m_values = std::move(reading->m_values);
    } else {
        // Written over, it would lose every value it holds.
        m_unread = true;
        log().error(QStringLiteral("Settings file unreadable; starting empty and leaving it unchanged"));
    }
}

UserDefaults::~UserDefaults()
{
    if (m_timer && m_clockAlive && *m_clockAlive)
        m_clock->cancelTimer(m_timer);
    // Its job reaches into this store.
    m_reader.reset();
    bool unread = false;
    {
        QMutexLocker lock(&m_mutex);
        unread = m_unread;
    }
    // The program ends: a file that came back takes the run's changes now.
    // Nobody is left to tell.
    if (unread) {
        const QSignalBlocker quiet(this);
        readAgain();
    }
}

void UserDefaults::readAgainEvery(Clock& clock, Duration interval)
{
    {
        QMutexLocker lock(&m_mutex);
        m_clock = &clock;
        m_clockAlive = clock.aliveFlag();
        m_interval = interval;
        if (!m_unread)
            return;
    }
    armTimer();
}

void UserDefaults::armTimer()
{
    m_timer = m_clock->startTimer(m_interval, [this] {
        m_timer = 0;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_unread)
                return;
            queueReadLocked();
        }
        armTimer();
    });
}

QString UserDefaults::standardFilePath()
{
    return AppPaths::configFolder() + QStringLiteral("/defaults.json");
}

UserDefaults::Reading UserDefaults::readFile(const QString& path)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = readFileIfExists(path);
    } catch (const FileError& error) {
        return std::unexpected(UnreadableSettingsFile::describe(path, error.systemError()));
    }
    if (!bytes)
        return Contents{};
    try {
        return Contents(decodeEntries(*bytes));
    } catch (const json::JsonError&) {
        const QString aside = SideCopies::freeName(path, QStringLiteral(".corrupt"),
                                                   [](const QString& name) { return QFileInfo::exists(name); });
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
            const int error = errno;
            log().error(QStringLiteral("Settings file damaged and could not be kept aside; leaving it unchanged"));
            return std::unexpected(UnreadableSettingsFile::damaged(path, aside, error));
        }
        log().error(QStringLiteral("Settings file damaged; kept aside and starting empty"));
        return Contents{};
    }
}

// One entry, {"type", "value"}. Its members are found without building the
// entry: an ordered object looks every key it adds up among the ones before,
// so an entry holding a large object would cost the square of its size.
// Only a value that can be one of the stored types is parsed.
UserDefaults::Value UserDefaults::decodeEntry(const QByteArray& bytes)
{
    std::optional<QString> type;
    std::optional<QByteArray> raw;
    // As the parser takes them: the last of a repeated name holds.
    for (const json::RawMember& member : json::rawMembers(bytes)) {
        const QString name = json::decode<QString>(json::parse(member.key));
        if (name == u"type")
            type = member.value.startsWith('"') ? std::optional(json::decode<QString>(json::parse(member.value)))
                                                : std::optional(QString());
        else if (name == u"value")
            raw = member.value;
    }
    if (!type)
        throw json::JsonError(json::JsonErrorCase::missingKey, QStringLiteral("type"));
    if (!raw)
        throw json::JsonError(json::JsonErrorCase::missingKey, QStringLiteral("value"));
    if (raw->startsWith('{') || raw->startsWith('['))
        throw json::JsonError(json::JsonErrorCase::wrongType);
    const json::Json value = json::parse(*raw);
    if (*type == u"bool")
        return json::decode<bool>(value);
    if (*type == u"integer")
        return json::decode<qint64>(value);
    if (*type == u"double")
        return json::decode<double>(value);
    if (*type == u"string")
        return json::decode<QString>(value);
    if (*type == u"data")
        return json::decode<QByteArray>(value);
    throw json::JsonError(json::JsonErrorCase::wrongType);
}

UserDefaults::Values UserDefaults::decodeEntries(const QByteArray& bytes)
{
    if (json::nestsDeeperThan(bytes, depthLimit))
        throw json::JsonError(json::JsonErrorCase::malformed, QStringLiteral("nested too deep"));
    Values values;
    for (json::RawMember& member : json::rawMembers(bytes)) {
        const QString name = json::decode<QString>(json::parse(member.key));
        // One damaged entry costs only that entry, and stays as it was.
        Value value;
        try {
            value = decodeEntry(member.value);
        } catch (const json::JsonError&) {
            value = Undecoded{std::move(member.key), std::move(member.value)};
            log().error(QStringLiteral("Settings entry %1 unreadable; kept as it is").arg(Log::pub(name)));
        }
        // The file is written in key order, so each entry goes at the end:
        // loading stays linear in the number of entries.
        values.insert_or_assign(values.end(), name, std::move(value));
    }
    return values;
}

void UserDefaults::commitLocked(const QString& key)
{
    if (!m_unread) {
        saveLocked();
        return;
    }
    if (!m_changedUnread.contains(key))
        return;
    if (!std::exchange(m_refusalLogged, true))
        log().error(QStringLiteral("Settings not saved: the settings file cannot be read; reading it again"));
    queueReadLocked();
}

void UserDefaults::queueReadLocked()
{
    // The read runs off this thread, which may be the main one, and serves
    // every change made before it starts.
    if (std::exchange(m_readQueued, true))
        return;
    if (!m_reader)
        m_reader = std::make_unique<SerialWorker>(QStringLiteral("Settings file"));
    m_read = m_reader->run([this] { readAgain(); });
}

void UserDefaults::readAgain()
{
    {
        QMutexLocker lock(&m_mutex);
        m_readQueued = false;
    }
    Reading file = readFile(m_filePath);
    if (m_afterRead)
        m_afterRead();
    if (!file)
        return;
    {
        QMutexLocker lock(&m_mutex);
        // An earlier reading took the file already; this older one would
        // undo the changes saved since.
        if (!m_unread)
            return;
        // A file that comes back with nothing (gone, or damaged and kept
        // aside) would leave only this run's changes: what the run holds
        // was read from it, so that is saved whole instead.
        if (!file->m_values.empty()) {
            mergeChangesLocked(file->m_values);
            m_values = std::move(file->m_values);
        }
        m_changedUnread.clear();
        m_unread = false;
        log().info(QStringLiteral("Settings file readable again; this run's changes saved over it"));
        saveLocked();
    }
    Q_EMIT changed();
}

void UserDefaults::mergeChangesLocked(Values& file) const
{
    for (const auto& [key, change] : m_changedUnread) {
        if (change.sideCopyOf)
            continue;
        const auto mine = m_values.find(key);
        if (mine == m_values.end()) {
            file.erase(key);
            continue;
        }
        const auto theirs = file.find(key);
        const auto* ourBytes = std::get_if<QByteArray>(&mine->second);
        const auto* theirBytes = theirs == file.end() ? nullptr : std::get_if<QByteArray>(&theirs->second);
        if (!change.whole && ourBytes && theirBytes) {
            std::optional<json::Json> record = recordOf(*theirBytes);
            const std::optional<json::Json> ours = recordOf(*ourBytes);
            if (record && ours) {
                theirs->second = json::serialize(overlay(*record, *ours, change.members));
                continue;
            }
        }
        file.insert_or_assign(key, mine->second);
    }
    // After the rest, so a copy never takes a name the file's values hold.
    for (const auto& [key, change] : m_changedUnread) {
        const auto mine = m_values.find(key);
        if (!change.sideCopyOf || mine == m_values.end())
            continue;
        const QString name = !file.contains(key) ? key
                                                 : SideCopies::freeName(*change.sideCopyOf, unreadableSuffix,
                                                                        [&file](const QString& n) { return file.contains(n); });
        file.insert_or_assign(name, mine->second);
    }
}

std::optional<QString> UserDefaults::unreadableFile() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_unread)
        return std::nullopt;
    return m_filePath;
}

void UserDefaults::TestAccess::waitForRead(UserDefaults& defaults)
{
    QFuture<void> read;
    {
        QMutexLocker lock(&defaults.m_mutex);
        read = defaults.m_read;
    }
    read.waitForFinished();
}

void UserDefaults::TestAccess::setAfterRead(UserDefaults& defaults, std::function<void()> during)
{
    defaults.m_afterRead = std::move(during);
}

void UserDefaults::saveLocked()
{
    QByteArray text = "{";
    for (const auto& [key, value] : m_values) {
        if (text.size() > 1)
            text += ',';
        if (const auto* undecoded = std::get_if<Undecoded>(&value); undecoded && !undecoded->key.isEmpty())
            text += undecoded->key;
        else
            text += json::serialize(json::encode(key));
        text += ':';
        text += std::visit(
            [](const auto& v) -> QByteArray {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, Undecoded>) {
                    return v.json;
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
                    return json::serialize(entry.take());
                }
            },
            value);
    }
    text += '}';
    try {
        ensurePrivateFolder(QFileInfo(m_filePath).absolutePath());
        writeFileAtomically(m_filePath, text);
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

bool UserDefaults::stopsBeingReadableLocked()
{
    // Saved over, a file that cannot be read loses what it holds; and its
    // folder's permissions are the person's.
    if (m_unread || !unreadableNowAt(m_filePath))
        return false;
    m_unread = true;
    m_refusalLogged = true;
    log().error(QStringLiteral("Settings file no longer readable; this run's changes are saved once it is"));
    return true;
}

void UserDefaults::unreadableNow()
{
    // The interval's timer runs on the thread of the clock's loop.
    QMetaObject::invokeMethod(this, [this] {
        if (m_clock && !m_timer && m_clockAlive && *m_clockAlive)
            armTimer();
    }, Qt::QueuedConnection);
    Q_EMIT changed();
}

void UserDefaults::put(const QString& key, std::optional<Value> value)
{
    bool stopped = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!value && !m_values.contains(key) && !m_unread)
            return;
        stopped = stopsBeingReadableLocked();
        if (value)
            m_values[key] = std::move(*value);
        else
            m_values.erase(key);
        if (m_unread)
            m_changedUnread[key] = Change{.whole = true, .members = {}, .sideCopyOf = std::nullopt};
        commitLocked(key);
    }
    if (stopped)
        unreadableNow();
}

void UserDefaults::putChanges(const QString& key, const QByteArray& previous, const QByteArray& value)
{
    const json::Json before = json::parse(previous);
    const json::Json after = json::parse(value);
    std::set<std::string> changed;
    for (const auto& [name, member] : after.items()) {
        const auto found = before.find(name);
        if (found == before.end() || *found != member)
            changed.insert(name);
    }
    for (const auto& [name, member] : before.items()) {
        if (!after.contains(name))
            changed.insert(name);
    }
    bool stopped = false;
    {
        QMutexLocker lock(&m_mutex);
        stopped = stopsBeingReadableLocked();
        QByteArray bytes = value;
        if (const auto stored = m_values.find(key); stored != m_values.end()) {
            const auto* storedBytes = std::get_if<QByteArray>(&stored->second);
            if (const std::optional<json::Json> record = storedBytes ? recordOf(*storedBytes) : std::nullopt)
                bytes = json::serialize(overlay(*record, after, changed));
        }
        m_values[key] = std::move(bytes);
        if (m_unread) {
            Change& change = m_changedUnread[key];
            change.members.insert(changed.begin(), changed.end());
        }
        commitLocked(key);
    }
    if (stopped)
        unreadableNow();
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
    bool stopped = false;
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_values.find(key);
        if (found == m_values.end())
            return;
        stopped = stopsBeingReadableLocked();
        const QString aside = SideCopies::freeName(key, unreadableSuffix,
                                                   [this](const QString& name) { return m_values.contains(name); });
        Value copy = found->second;
        if (auto* undecoded = std::get_if<Undecoded>(&copy))
            undecoded->key.clear();
        m_values[aside] = std::move(copy);
        // Its name is free among this run's values; once the file is read,
        // among the file's too.
        if (m_unread)
            m_changedUnread[aside] = Change{.whole = true, .members = {}, .sideCopyOf = key};
        commitLocked(aside);
    }
    if (stopped)
        unreadableNow();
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
