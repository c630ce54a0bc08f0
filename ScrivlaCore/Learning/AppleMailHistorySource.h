#pragma once
// The one reader of the user's Mail history: accounts and folders, counts,
// metadata pages, tone-sample batches, single sent mails and a period's ids,
// each read with one AppleScript (a page loop for `messageIDs`). Mail is
// never written to.
//
// Every operation is one job on the source's own serial worker, so one
// script runs at a time and the blocking script call never runs on the main
// thread. A cancelled token, or the source going, sends no further script and
// lets go of the wait for one under way, whatever Mail is doing. Await the
// operations on the main thread.
//
// The script builders are static members: each gives the full source (lines
// joined by line feeds, none at the end) and the request the simulated Mail
// answers from. Names and account ids reach a source only through `quote`,
// ids and counts only as integers.

#include "MailHistorySource.h"

#include "Platform/Scripting/Scripting.h"
#include "ScrivlaCore/Support/SerialWorker.h"

#include <QStringList>
#include <QTimeZone>

#include <chrono>
#include <memory>

namespace scrivla {

class AppleMailHistorySource final : public PagedMailHistorySource, public ToneSamplingSource {
public:
    static constexpr std::chrono::seconds foldersTimeout{30};
    static constexpr std::chrono::seconds countTimeout{12};
    static constexpr std::chrono::seconds idsTimeout{20};
    // Each command of a metadata page or a tone batch.
    static constexpr std::chrono::seconds commandTimeout{4};
    static constexpr std::chrono::seconds messageTimeout{15};
    static constexpr int maximumMetadataLimit = 200;
    static constexpr int maximumToneLimit = 12;
    static constexpr int maximumListedExclusions = 5'000;
    static constexpr int maximumBodyLength = 20'000;
    static constexpr std::size_t maximumIDs = 100'000;
    // The page size of `messageIDs`.
    static constexpr int idsPageLimit = 100;

    explicit AppleMailHistorySource(std::shared_ptr<platform::Scripting> scripting);
    ~AppleMailHistorySource() override;

    QCoro::Task<std::vector<MailFolder>> folders(CancellationToken token = {}) override;
    QCoro::Task<std::optional<std::vector<int>>> eligibleMessageIDs(MailFolder folder, QDateTime since,
                                                                    QDateTime until,
                                                                    CancellationToken token = {}) override;
    QCoro::Task<int> messageCount(MailFolder folder, CancellationToken token = {}) override;
    QCoro::Task<MailMetadataPage> metadata(MailFolder folder, int offset, int limit,
                                           CancellationToken token = {}) override;
    QCoro::Task<ToneSampleBatch> toneSamples(MailFolder folder, int start, int limit, int expectedTotal,
                                             QDateTime since, QDateTime until, std::vector<int> excludingIDs,
                                             CancellationToken token = {}) override;
    QCoro::Task<std::vector<int>> messageIDs(MailFolder folder, QDateTime since, QDateTime until,
                                             CancellationToken token = {}) override;
    QCoro::Task<std::optional<SentMailSample>> message(int id, MailFolder folder, QDateTime since, QDateTime until,
                                                       CancellationToken token = {}) override;

    // --- Scripts -------------------------------------------------------------------
    // An AppleScript string literal of `text`.
    static QString quote(const QString& text);
    // Six lines that set the AppleScript date `variable` to `date`, in
    // `zone`'s Gregorian fields, fractions of a second dropped.
    static QStringList dateLines(const QString& variable, const QDateTime& date,
                                 const QTimeZone& zone = QTimeZone::systemTimeZone());
    // Lines pointing "targetFolder" at the folder, each ending in a line feed.
    static QString folderReference(const QString& accountID, const std::vector<QString>& path);
    static platform::Script foldersScript();
    static platform::Script countScript(const MailFolder& folder);
    static platform::Script idsScript(const MailFolder& folder, const QDateTime& since, const QDateTime& until,
                                      const QTimeZone& zone = QTimeZone::systemTimeZone());
    static platform::Script metadataScript(const MailFolder& folder, int offset, int limit);
    static platform::Script toneSamplesScript(const MailFolder& folder, int start, int limit, int expectedTotal,
                                              const QDateTime& since, const QDateTime& until,
                                              const std::vector<int>& excludingIDs,
                                              const QTimeZone& zone = QTimeZone::systemTimeZone());
    static platform::Script messageScript(int id, const MailFolder& folder, const QDateTime& since,
                                          const QDateTime& until, const QTimeZone& zone = QTimeZone::systemTimeZone());

private:
    // Runs `job` on the worker with a token cancelled by `token` or by the
    // source going.
    template <typename Job>
    auto onWorker(CancellationToken token, Job job)
        -> QCoro::Task<std::invoke_result_t<Job&, const CancellationToken&>>;

    // Declared before the worker, so queued jobs finish before it goes.
    const std::shared_ptr<platform::Scripting> m_scripting;
    CancellationToken m_lifetime;
    SerialWorker m_worker;
};

} // namespace scrivla
