/*
 * Keeps the recent activity in memory and in a sealed file. Recording and saving first wait for
 * the file to be loaded, because a list saved before that would overwrite history not yet read.
 * Clearing raises a generation number, and each coroutine compares it after waiting, so work begun
 * before a clear cannot bring old entries back. Lists reach memory through `publish`, which prunes
 * them and signals the change, and reach the disk through `write`. The key is requested without
 * prompting; if it cannot be had, the entries stay in memory and a later save tries again.
 */
#include "RecentActivityStore.h"

#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Log.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/SharedTask.h"
#include "ScrivlaCore/Support/SideCopies.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace scrivla {

namespace {

const Log log("RecentActivity");

const QString unreadableSuffix = QStringLiteral(".unreadable");

// The key without asking the user; none when it cannot be had now.
QCoro::Task<std::optional<QByteArray>> silentKey(LearningKeyProvider& keys)
{
    try {
        QCoro::Task<QByteArray> request = keys.key(false);
        QByteArray key = co_await std::move(request);
        co_return key;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

void stripSubjects(QList<RecentActivity>& entries)
{
    for (RecentActivity& entry : entries)
        entry.subject.reset();
}

} // namespace

QString RecentActivityStore::standardFilePath()
{
    return AppPaths::applicationSupport() + QStringLiteral("/Activity/recent.scpw");
}

// The defaults, the key provider and the clock are kept as pointers and must outlive the store.
// Subjects are shown when no choice has been saved.
RecentActivityStore::RecentActivityStore(UserDefaults& defaults, QString filePath, LearningKeyProvider& keys,
                                         Clock& clock, QObject* parent)
    : RecentActivitySource(parent), m_defaults(&defaults), m_filePath(std::move(filePath)), m_keys(&keys), m_clock(&clock),
      m_showSubjects(defaults.boolValue(showSubjectsKey).value_or(true))
{
}

RecentActivityStore::~RecentActivityStore()
{
    // Coroutines still waiting then find their owner gone when they resume and leave without
    // touching the store's members.
    m_lifetime.cancel();
}

void RecentActivityStore::record(RecentActivity::Action action, bool privateAI, const std::optional<QString>& subject)
{
    assertMainThread();
    std::optional<QString> kept;
    if (subject && m_showSubjects) {
        const QString trimmed = text::trimmed(*subject);
        // A subject of blanks alone counts as none. The cut falls between whole graphemes, so a
        // combined character is not split.
        if (!trimmed.isEmpty())
            kept = text::graphemePrefix(trimmed, maximumSubjectLength);
    }
    // The date is taken now, not after the load, so a slow key request does not shift it.
    RecentActivity entry{QUuid::createUuid(), m_clock->now(), action, privateAI, std::move(kept)};
    // Runs on by itself and ends with the store.
    const QCoro::Task<void> running = recordAfterLoad(std::move(entry), m_generation);
}

// The entry is taken by value because the coroutine can outlive the call that started it.
QCoro::Task<void> RecentActivityStore::recordAfterLoad(RecentActivity entry, quint64 generation)
{
    const LinkedToken alive(m_lifetime, CancellationToken());
    {
        QCoro::Task<void> loading = load();
        co_await std::move(loading);
    }
    // The order of the tests matters: once the owner is gone, `m_generation` must not be read.
    if (alive.ownerGone() || m_generation != generation)
        co_return;
    // The setting may have been switched off during the wait.
    if (!m_showSubjects)
        entry.subject.reset();
    // In front of the older entries: the sort in `pruned` is stable, so of two with the same date
    // the newer stays first. If the load failed, the entry is still listed, and the save below
    // tries the load again.
    QList<RecentActivity> entries{std::move(entry)};
    entries += m_items;
    publish(std::move(entries));
    const QCoro::Task<void> saving = save(generation);
}

QCoro::Task<void> RecentActivityStore::load()
{
    assertMainThread();
    if (m_loaded)
        co_return;
    // Callers that arrive during a read share it. A finished read that left `m_loaded` unset, for
    // want of the key for instance, is replaced by a new one.
    if (!m_load || m_load->isFinished())
        m_load = std::make_unique<SharedTask<bool>>(
            [this, generation = m_generation](CancellationToken token) { return readFile(generation, token); });
    QCoro::Task<bool> reading = m_load->result();
    try {
        co_await std::move(reading);
    } catch (const CancellationError&) {
        // Cleared meanwhile.
    }
}

QCoro::Task<bool> RecentActivityStore::readFile(quint64 generation, CancellationToken token)
{
    // Clearing moves the generation on; the shared task's own cancellation
    // needs nothing more here.
    const LinkedToken alive(m_lifetime, token);
    std::optional<QByteArray> bytes;
    try {
        bytes = readFileIfExists(m_filePath);
    } catch (const FileError&) {
        // There but not readable: not read, so never saved over; the next
        // load tries again.
        log.warning(QStringLiteral("The activity file could not be read."));
        co_return false;
    }
    // No file is a valid empty history, so saving may begin.
    if (!bytes) {
        m_loaded = true;
        co_return true;
    }
    QCoro::Task<std::optional<QByteArray>> request = silentKey(*m_keys);
    const std::optional<QByteArray> key = co_await std::move(request);
    // Without the key the file is not read yet: the next load tries again.
    if (!key || alive.ownerGone() || m_generation != generation)
        co_return false;
    // Set before decoding, so a damaged file counts as read too and does not block later saves.
    m_loaded = true;
    QList<RecentActivity> stored;
    try {
        stored = json::decodeFromBytes<QList<RecentActivity>>(LearningProtection(*key).open(*bytes));
    } catch (const std::exception&) {
        // Damaged, or sealed under another key: read, and replaced by the
        // next save, which keeps these bytes beside it first.
        m_unreadable = *bytes;
        co_return true;
    }
    if (!m_showSubjects)
        stripSubjects(stored);
    // Entries recorded while the file was unread exist only in memory, so joining the two lists
    // repeats none.
    publish(m_items + stored);
    co_return true;
}

QCoro::Task<void> RecentActivityStore::save(quint64 generation)
{
    const LinkedToken alive(m_lifetime, CancellationToken());
    {
        QCoro::Task<void> loading = load();
        co_await std::move(loading);
    }
    // Still not loaded means the file holds history that could not be read now; writing would
    // destroy it.
    if (alive.ownerGone() || m_generation != generation || !m_loaded)
        co_return;
    const QList<RecentActivity> entries = m_items;
    QCoro::Task<std::optional<QByteArray>> request = silentKey(*m_keys);
    const std::optional<QByteArray> key = co_await std::move(request);
    if (key && !alive.ownerGone() && m_generation == generation)
        write(*key, entries);
}

void RecentActivityStore::clear()
{
    assertMainThread();
    // Raised first, so reads, recordings and saves still waiting drop their results. Marking the
    // list as loaded stops a later load from reading the old file, and forgetting the unreadable
    // bytes stops the next write from putting a copy of them back.
    ++m_generation;
    m_loaded = true;
    m_unreadable.reset();
    if (m_load)
        m_load->cancel();
    publish({});
    // The copies of unreadable lists are history too.
    if (!SideCopies::removeFiles(m_filePath, unreadableSuffix))
        log.warning(QStringLiteral("A kept copy of the activity file could not be removed."));
    const QByteArray path = QFile::encodeName(m_filePath);
    const int failure = ::unlink(path.constData()) == 0 ? 0 : errno;
    // A file that never existed is as good as a removed one. After any other failure the old
    // contents are overwritten with a sealed empty list instead.
    if (failure == 0 || failure == ENOENT)
        return;
    // The history must not stay on disk while the list shows it cleared.
    log.warning(QStringLiteral("The activity file could not be removed: errno=%1").arg(Log::pub(qint64(failure))));
    const QCoro::Task<void> sealing = sealEmptyList(m_generation);
}

QCoro::Task<void> RecentActivityStore::sealEmptyList(quint64 generation)
{
    const LinkedToken alive(m_lifetime, CancellationToken());
    QCoro::Task<std::optional<QByteArray>> request = silentKey(*m_keys);
    const std::optional<QByteArray> key = co_await std::move(request);
    // A later recording saves the list itself.
    if (key && !alive.ownerGone() && m_generation == generation && m_items.isEmpty())
        write(*key, {});
}

void RecentActivityStore::setShowSubjects(bool show)
{
    assertMainThread();
    m_defaults->setBool(showSubjectsKey, show);
    m_showSubjects = show;
    // Subjects already dropped do not return; only later recordings keep theirs. The signal still
    // goes out, although the entries are the same, for views that show the setting.
    if (show) {
        Q_EMIT changed();
        return;
    }
    QList<RecentActivity> entries = m_items;
    stripSubjects(entries);
    publish(std::move(entries));
    // Saving loads the file first if need be, and the load strips subjects as well, so the saved
    // ones go even when the list had not been read yet.
    const QCoro::Task<void> saving = save(m_generation);
}

// Drops entries older than the maximum age, sorts newest first, then cuts to the maximum count.
// Sorting has to come before the cut, so that the oldest are the ones lost. An entry dated exactly
// at the cutoff stays.
QList<RecentActivity> RecentActivityStore::pruned(QList<RecentActivity> entries) const
{
    const QDateTime cutoff = m_clock->now().addSecs(-maximumAge.count());
    entries.removeIf([&](const RecentActivity& entry) { return entry.date < cutoff; });
    std::ranges::stable_sort(entries, [](const RecentActivity& a, const RecentActivity& b) { return a.date > b.date; });
    if (entries.size() > maximumEntries)
        entries.resize(maximumEntries);
    return entries;
}

void RecentActivityStore::publish(QList<RecentActivity> entries)
{
    m_items = pruned(std::move(entries));
    Q_EMIT changed();
}

// Seals the list and replaces the file, setting an unreadable predecessor aside first. If that
// copy fails, the exception skips the replacement and the bytes stay in `m_unreadable` for the
// next attempt; once it succeeds they are released, so a later failure does not lead to a second
// copy.
void RecentActivityStore::write(const QByteArray& key, const QList<RecentActivity>& entries)
{
    try {
        const QByteArray sealed = LearningProtection(key).seal(json::encodeToBytes(entries));
        ensurePrivateFolder(QFileInfo(m_filePath).absolutePath(), FolderRole::ownFiles);
        // Without its copy aside the unreadable file is not replaced; an
        // earlier episode's copy stays as it is.
        if (m_unreadable) {
            writeFileAtomically(SideCopies::freeName(m_filePath, unreadableSuffix,
                                                     [](const QString& path) { return QFileInfo::exists(path); }),
                                *m_unreadable);
            m_unreadable.reset();
        }
        writeFileAtomically(m_filePath, sealed);
    } catch (const std::exception&) {
        // The list in memory is already up to date.
        log.warning(QStringLiteral("The activity file could not be saved."));
    }
}

} // namespace scrivla
