#pragma once
// The short, private log of what the program recently did with the user's
// mail: the 20 newest entries of the last 30 days, newest first, in one file
// sealed under the device-only key (folder 0700, file 0600, written
// atomically). Subjects are kept only while the user allows them.
//
// The file's entries must never be lost to a save made before they were read,
// so every save first waits for the file to be read, and a read that could not
// get the key or open the file is tried again by the next one. Without the key
// nothing is written. A file that opens but does not decode counts as read;
// the first save keeps its bytes as "<file>.unreadable" (numbered ".2", ".3",
// … beside an earlier copy, never over it) before replacing it. `clear()`
// removes those copies with the file, counts as a completed read and starts a
// new generation: reads and saves begun before it change neither the list nor
// the file.
// Main thread only.

#include "Scrivla/Usage/RecentActivity.h"
#include "Scrivla/Usage/RecentActivitySource.h"

#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace scrivla {

class Clock;
class LearningKeyProvider;
class UserDefaults;
template <typename T> class SharedTask;

class RecentActivityStore final : public RecentActivitySource {
    Q_OBJECT

public:
    static constexpr qsizetype maximumEntries = 20;
    static constexpr std::chrono::seconds maximumAge{2'592'000};
    static constexpr qsizetype maximumSubjectLength = 160;
    static inline const QString showSubjectsKey = QStringLiteral("recentActivity.showSubjects");

    // "<Application Support>/Activity/recent.scpw".
    static QString standardFilePath();

    // `keys` must outlive the store.
    RecentActivityStore(UserDefaults& defaults, QString filePath, LearningKeyProvider& keys, Clock& clock,
                        QObject* parent = nullptr);
    ~RecentActivityStore() override;

    // Newest first.
    const QList<RecentActivity>& items() const override { return m_items; }
    bool showSubjects() const override { return m_showSubjects; }
    // The file has been read (or found missing, damaged or cleared).
    bool loaded() const { return m_loaded; }

    // Adds an entry once the file is read, then saves.
    void record(RecentActivity::Action action, bool privateAI, const std::optional<QString>& subject);
    // Reads the file once per run and merges it into the list; silent.
    QCoro::Task<void> load();
    // Empties the list and removes the file.
    void clear() override;
    // Stored at once; switching off removes every subject, also on disk.
    void setShowSubjects(bool show) override;

private:
    QCoro::Task<void> recordAfterLoad(RecentActivity entry, quint64 generation);
    QCoro::Task<bool> readFile(quint64 generation, CancellationToken token);
    QCoro::Task<void> save(quint64 generation);
    QCoro::Task<void> sealEmptyList(quint64 generation);

    QList<RecentActivity> pruned(QList<RecentActivity> entries) const;
    void publish(QList<RecentActivity> entries);
    void write(const QByteArray& key, const QList<RecentActivity>& entries);

    UserDefaults* m_defaults;
    QString m_filePath;
    LearningKeyProvider* m_keys;
    Clock* m_clock;
    QList<RecentActivity> m_items;
    bool m_showSubjects = true;
    bool m_loaded = false;
    // The bytes of a file that did not decode, until a save keeps them aside.
    std::optional<QByteArray> m_unreadable;
    quint64 m_generation = 0;
    std::unique_ptr<SharedTask<bool>> m_load;
    // Cancelled by the destructor; see Support/Task.h.
    CancellationToken m_lifetime;
};

} // namespace scrivla
