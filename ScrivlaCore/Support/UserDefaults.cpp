#include "UserDefaults.h"

#include "AppPaths.h"
#include "Json.h"
#include "Log.h"
#include "SideCopies.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPromise>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace scrivla {

namespace {
const Log& log()
{
    // Never freed: a read or save let go at the program's end may still log
    // while the process ends.
    static const Log* const instance = new Log("Settings");
    return *instance;
}

const QString unreadableSuffix = QStringLiteral(".unreadable");

// How often a damaged file that another writer keeps replacing is read
// before the program waits and reads it again later.
constexpr int readAttempts = 3;

// The program's entries nest three levels deep. A file nested far deeper is
// damage, and text nested without bound costs the code that walks it its
// stack.
constexpr int depthLimit = 64;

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

UserDefaults::UserDefaults(QString filePath, Contents contents, std::shared_ptr<SettingsFileAccess> access)
    : m_filePath(std::move(filePath)), m_access(std::move(access)), m_values(std::move(contents.m_values))
{
}

UserDefaults::UserDefaults(QString filePath) : m_filePath(std::move(filePath)), m_access(SettingsFileAccess::system())
{
    if (Reading reading = readFile(m_filePath, *m_access)) {
        m_values = std::move(reading->m_values);
    } else {
        // Written over, it would lose every value it holds.
        m_unread = true;
        log().error(QStringLiteral("Settings file unreadable; starting empty and leaving it unchanged"));
    }
}

UserDefaults::~UserDefaults()
{
    m_ending = true;
    {
        QMutexLocker lock(&m_mutex);
        if (m_watchWake)
            m_watchWake->wake();
    }
    if (m_timer && m_clockAlive && *m_clockAlive)
        m_clock->cancelTimer(m_timer);
    QDeadlineTimer deadline(endWaitLimit);
    {
        QMutexLocker lock(&m_mutex);
        // The program ends: a file that came back takes the run's changes
        // now, and a change not saved yet is saved.
        if (m_unread || !m_unsaved.empty())
            queueSyncLocked();
        if (m_endBy)
            deadline = *m_endBy;
    }
    // A disk that does not answer keeps the rest; the worker lets it go.
    if (!m_worker.waitUntilIdle(deadline))
        log().error(QStringLiteral("Settings file did not answer; this run's last changes are not saved"));
}

void UserDefaults::endBy(QDeadlineTimer deadline)
{
    QMutexLocker lock(&m_mutex);
    m_endBy = deadline;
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

void UserDefaults::addMergeCheck(std::shared_ptr<MergeCheck> check)
{
    QMutexLocker lock(&m_mutex);
    m_checks.push_back(std::move(check));
}

void UserDefaults::armTimer()
{
    m_timer = m_clock->startTimer(m_interval, [this] {
        m_timer = 0;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_unread && !m_saveProblem)
                return;
            queueSyncLocked();
        }
        armTimer();
    });
}

QString UserDefaults::standardFilePath()
{
    return AppPaths::configFolder() + QStringLiteral("/defaults.json");
}

UserDefaults::Reading UserDefaults::readFile(const QString& path, SettingsFileAccess& access)
{
    for (int attempt = 1;; ++attempt) {
        std::optional<QByteArray> bytes;
        try {
            bytes = access.read(path);
        } catch (const FileError& error) {
            return std::unexpected(UnreadableSettingsFile::describe(path, error.systemError()));
        }
        if (!bytes)
            return Contents{};
        try {
            return Contents(decodeEntries(*bytes));
        } catch (const json::JsonError&) {
        }
        const QString aside = SideCopies::freeName(path, QStringLiteral(".corrupt"),
                                                   [&access](const QString& name) { return access.exists(name); });
        const int error = access.rename(path, aside);
        if (error == 0) {
            // A sync tool or another writer may have put its file in place
            // since the read: only the bytes read are set aside.
            std::optional<QByteArray> moved;
            try {
                moved = access.read(aside);
            } catch (const FileError&) {
            }
            if (moved == bytes) {
                log().error(QStringLiteral("Settings file damaged; kept aside and starting empty"));
                return Contents{};
            }
            // Back where it was, unless a newer file is there by now: then
            // it stays beside it, and the newer one is read.
            if (access.rename(aside, path) != 0)
                log().error(QStringLiteral("Settings file replaced while it was read; the replaced one kept aside"));
        }
        // Replaced or gone since the read: what is there now is read.
        const bool replaced = error == 0 || error == ENOENT;
        if (!replaced || attempt == readAttempts) {
            log().error(QStringLiteral("Settings file damaged and could not be kept aside; leaving it unchanged"));
            return std::unexpected(UnreadableSettingsFile::damaged(path, aside, replaced ? EAGAIN : error));
        }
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

UserDefaults::Change& UserDefaults::noteChangeLocked(const QString& key)
{
    Change& change = m_unsaved[key];
    change.at = ++m_changeCount;
    return change;
}

void UserDefaults::commitLocked()
{
    if (m_unread && !std::exchange(m_refusalLogged, true))
        log().error(QStringLiteral("Settings not saved: the settings file cannot be read; reading it again"));
    queueSyncLocked();
}

void UserDefaults::queueSyncLocked()
{
    // One job serves every change made before it starts.
    if (std::exchange(m_syncQueued, true))
        return;
    m_worker.run([this, access = m_access, path = m_filePath](DetachedWorker::Owner& owner) {
        sync(this, owner, *access, path);
    });
}

void UserDefaults::sync(UserDefaults* store, DetachedWorker::Owner& owner, SettingsFileAccess& access,
                        const QString& path)
{
    bool unread = false;
    bool nothingToSave = false;
    const bool reached = owner.reach([&] {
        QMutexLocker lock(&store->m_mutex);
        store->m_syncQueued = false;
        unread = store->m_unread;
        nothingToSave = !unread && store->m_unsaved.empty();
    });
    if (!reached || nothingToSave)
        return;
    if (unread) {
        readAgain(store, owner, access, path);
        return;
    }
    // Saved over, a file that cannot be read loses what it holds; and its
    // folder's permissions are the person's.
    if (access.unreadable(path)) {
        owner.reach([store] { store->stopsBeingReadable(); });
        return;
    }
    save(store, owner, access, path);
}

void UserDefaults::stopsBeingReadable()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_unread)
            return;
        m_unread = true;
        m_refusalLogged = true;
    }
    log().error(QStringLiteral("Settings file no longer readable; this run's changes are saved once it is"));
    armTimerSoon();
    tell();
}

void UserDefaults::armTimerSoon()
{
    // The interval's timer runs on the thread of the clock's loop.
    QMetaObject::invokeMethod(this, [this] {
        if (m_clock && !m_timer && m_clockAlive && *m_clockAlive)
            armTimer();
    }, Qt::QueuedConnection);
}

void UserDefaults::saveFailed(UnreadableSettingsFile problem)
{
    bool first = false;
    bool news = false;
    {
        QMutexLocker lock(&m_mutex);
        first = !m_saveProblem;
        news = m_saveProblem != problem;
        m_saveProblem = problem;
        if (first && !m_ending) {
            m_watchWake = std::make_shared<SettingsFileAccess::Wake>();
            m_watch.run([this, access = m_access, path = m_filePath, wake = m_watchWake](DetachedWorker::Owner& owner) {
                watch(this, owner, *access, path, *wake);
            });
        }
    }
    if (first) {
        log().error(QStringLiteral("Settings could not be saved (%1); kept for this run and saved once the folder "
                                   "allows")
                        .arg(Log::pub(problem.systemError != 0 ? QString::fromLocal8Bit(std::strerror(problem.systemError))
                                                               : QStringLiteral("no reason given"))));
        if (!m_ending)
            armTimerSoon();
    }
    if (news)
        tell();
}

void UserDefaults::saveLanded()
{
    std::shared_ptr<SettingsFileAccess::Wake> wake;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_saveProblem)
            return;
        m_saveProblem.reset();
        wake = std::exchange(m_watchWake, nullptr);
    }
    if (wake)
        wake->wake();
    log().info(QStringLiteral("Settings saved again"));
    tell();
}

void UserDefaults::watch(UserDefaults* store, DetachedWorker::Owner& owner, SettingsFileAccess& access,
                         const QString& path, const SettingsFileAccess::Wake& wake)
{
    while (access.waitForChange(path, wake)) {
        owner.reach([store] {
            QMutexLocker lock(&store->m_mutex);
            if (store->m_saveProblem)
                store->queueSyncLocked();
        });
    }
}

void UserDefaults::readAgain(UserDefaults* store, DetachedWorker::Owner& owner, SettingsFileAccess& access,
                             const QString& path)
{
    Reading file = readFile(path, access);
    if (!file)
        return;
    bool merged = false;
    owner.reach([&] {
        Merge merge(*store);
        std::vector<std::shared_ptr<MergeCheck>> checks;
        {
            QMutexLocker lock(&store->m_mutex);
            if (!store->m_unread)
                return;
            std::vector<std::pair<quint64, QString>> order;
            for (const auto& [key, change] : store->m_unsaved)
                order.emplace_back(change.at, key);
            std::ranges::sort(order);
            for (const auto& [at, key] : order)
                merge.m_changed.append(key);
            // A file that comes back with nothing (gone, or damaged and kept
            // aside) would leave only this run's changes: what the run holds
            // was read from it, so that is saved whole instead.
            if (!file->m_values.empty()) {
                Changes left = store->mergeChangesLocked(file->m_values);
                merge.m_run = std::exchange(store->m_values, std::move(file->m_values));
                store->m_unsaved = std::move(left);
            } else {
                merge.m_run = store->m_values;
            }
            store->m_unread = false;
            checks = store->m_checks;
        }
        for (const std::shared_ptr<MergeCheck>& check : checks)
            check->check(*store, merge);
        merged = true;
    });
    if (!merged)
        return;
    const bool saved = save(store, owner, access, path);
    owner.reach([store, saved] {
        if (saved)
            log().info(QStringLiteral("Settings file readable again; this run's changes saved over it"));
        store->tell();
    });
}

bool UserDefaults::save(UserDefaults* store, DetachedWorker::Owner& owner, SettingsFileAccess& access,
                        const QString& path)
{
    QByteArray text;
    quint64 upTo = 0;
    if (!owner.reach([&] {
            QMutexLocker lock(&store->m_mutex);
            text = store->serializeLocked();
            upTo = store->m_changeCount;
        }))
        return false;
    try {
        access.write(path, text);
    } catch (const FileError& error) {
        // The values stay in memory for this run. Looked at here: the folder
        // may not answer either.
        UnreadableSettingsFile problem = UnreadableSettingsFile::describeSave(path, error.systemError());
        owner.reach([&] { store->saveFailed(std::move(problem)); });
        return false;
    }
    // Only what the written text held counts as saved.
    owner.reach([&] {
        {
            QMutexLocker lock(&store->m_mutex);
            std::erase_if(store->m_unsaved, [upTo](const auto& entry) { return entry.second.at <= upTo; });
        }
        store->saveLanded();
    });
    return true;
}

void UserDefaults::tell()
{
    if (!m_ending)
        Q_EMIT changed();
}

std::optional<QString> UserDefaults::Merge::changedLast(const QStringList& keys) const
{
    for (auto key = m_changed.crbegin(); key != m_changed.crend(); ++key) {
        if (keys.contains(*key))
            return *key;
    }
    return std::nullopt;
}

void UserDefaults::Merge::takeRunValue(const QString& key) const
{
    const auto held = m_run.find(key);
    m_store.put(key, held == m_run.end() ? std::nullopt : std::optional<Value>(held->second));
}

UserDefaults::Changes UserDefaults::mergeChangesLocked(Values& file) const
{
    // Until a write has saved them, the changes stay as they now stand in
    // the merged values: a record's members, a copy under the name it took.
    Changes left;
    for (const auto& [key, change] : m_unsaved) {
        if (change.sideCopyOf)
            continue;
        left[key] = change;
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
    for (const auto& [key, change] : m_unsaved) {
        const auto mine = m_values.find(key);
        if (!change.sideCopyOf || mine == m_values.end())
            continue;
        const QString name = !file.contains(key) ? key
                                                 : SideCopies::freeName(*change.sideCopyOf, unreadableSuffix,
                                                                        [&file](const QString& n) { return file.contains(n); });
        file.insert_or_assign(name, mine->second);
        left[name] = Change{.whole = true, .members = {}, .sideCopyOf = std::nullopt, .at = change.at};
    }
    return left;
}

std::optional<UnreadableSettingsFile> UserDefaults::saveProblem() const
{
    QMutexLocker lock(&m_mutex);
    return m_saveProblem;
}

bool UserDefaults::hasUnsavedChanges() const
{
    QMutexLocker lock(&m_mutex);
    return !m_unsaved.empty();
}

QFuture<void> UserDefaults::saveNow()
{
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    QFuture<void> future = ended->future();
    {
        QMutexLocker lock(&m_mutex);
        if (m_unread || !m_unsaved.empty())
            queueSyncLocked();
    }
    // After that save: the worker runs its jobs in order. Dropped with the
    // worker, it finishes as cancelled.
    m_worker.run([ended](DetachedWorker::Owner&) { ended->finish(); });
    return future;
}

std::optional<QString> UserDefaults::unreadableFile() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_unread)
        return std::nullopt;
    return m_filePath;
}

void UserDefaults::TestAccess::waitForFile(UserDefaults& defaults)
{
    defaults.m_worker.waitUntilIdle();
}

QByteArray UserDefaults::serializeLocked() const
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
    return text;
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
    if (!value && !m_values.contains(key) && !m_unread)
        return;
    if (value)
        m_values[key] = std::move(*value);
    else
        m_values.erase(key);
    Change& change = noteChangeLocked(key);
    change.whole = true;
    change.members.clear();
    change.sideCopyOf.reset();
    commitLocked();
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
    QMutexLocker lock(&m_mutex);
    QByteArray bytes = value;
    if (const auto stored = m_values.find(key); stored != m_values.end()) {
        const auto* storedBytes = std::get_if<QByteArray>(&stored->second);
        if (const std::optional<json::Json> record = storedBytes ? recordOf(*storedBytes) : std::nullopt)
            bytes = json::serialize(overlay(*record, after, changed));
    }
    m_values[key] = std::move(bytes);
    Change& change = noteChangeLocked(key);
    change.members.insert(changed.begin(), changed.end());
    commitLocked();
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
    Value copy = found->second;
    if (auto* undecoded = std::get_if<Undecoded>(&copy))
        undecoded->key.clear();
    m_values[aside] = std::move(copy);
    // Its name is free among this run's values; should the file be read
    // again before it is saved, among the file's too.
    Change& change = noteChangeLocked(aside);
    change.whole = true;
    change.sideCopyOf = key;
    commitLocked();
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
