#pragma once
// A Mail history source for the learning store's tests, answered by hand: the
// folder list, each folder's count and each tone-sample batch come from what
// the test queued, or fail with a queued error. Without a queued batch a
// request reads the positions from `sent` (position → mail) and counts every
// position as checked. It can hold every answer until released, and records
// each request.

#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "ScrivlaCore/Learning/MailHistorySource.h"
#include "ScrivlaCore/Learning/MailMetadataPage.h"

#include <QFuture>
#include <QPromise>

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <variant>

namespace scrivla::test {

class ScriptedToneSource final : public ToneSamplingSource {
public:
    struct Request {
        MailFolder folder;
        int start = 0;
        int limit = 0;
        int expectedTotal = 0;
        QDateTime since;
        QDateTime until;
        std::vector<int> excludingIDs;
    };
    using Batch = std::variant<ToneSampleBatch, std::exception_ptr>;

    static std::exception_ptr failure(MailHistoryError::Case code)
    {
        return std::make_exception_ptr(MailHistoryError(code));
    }
    static std::exception_ptr mailError(int number)
    {
        return std::make_exception_ptr(MailHistoryError::mailError(number));
    }
    static std::exception_ptr indexError(MailIndexErrorCase code)
    {
        return std::make_exception_ptr(MailIndexError(code));
    }

    // Answers of `folders()`; `foldersError` fails it instead.
    std::vector<MailFolder> folderList;
    std::exception_ptr foldersError;
    // Counts by folder id; a folder without one counts `sent.size()`.
    std::map<QString, int> counts;
    // Failures of the next counts, in order.
    std::deque<std::exception_ptr> countErrors;
    // Answers of the next batch requests, in order.
    std::deque<Batch> batches;
    // The mails by folder position, from 1.
    std::map<int, SentMailSample> sent;

    // What was asked.
    std::vector<Request> requests;
    int countCalls = 0;
    int folderCalls = 0;

    // Answers wait from now on until `release()`.
    void hold();
    void release();
    bool holding() const { return bool(m_gate); }

    QCoro::Task<std::vector<MailFolder>> folders(CancellationToken token = {}) override;
    QCoro::Task<std::vector<int>> messageIDs(MailFolder folder, QDateTime since, QDateTime until,
                                             CancellationToken token = {}) override;
    QCoro::Task<std::optional<SentMailSample>> message(int id, MailFolder folder, QDateTime since, QDateTime until,
                                                       CancellationToken token = {}) override;
    QCoro::Task<int> messageCount(MailFolder folder, CancellationToken token = {}) override;
    QCoro::Task<ToneSampleBatch> toneSamples(MailFolder folder, int start, int limit, int expectedTotal,
                                             QDateTime since, QDateTime until, std::vector<int> excludingIDs,
                                             CancellationToken token = {}) override;

private:
    QCoro::Task<void> gate(const CancellationToken& token);

    std::shared_ptr<QPromise<void>> m_gate;
};

} // namespace scrivla::test
