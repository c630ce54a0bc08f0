#pragma once
// The resumable count of one Mail folder over one learning period. It walks
// the folder page by page (offset = `checked`, the same limit as given to
// `accept`), keeps the distinct ids of the period's messages and notices a
// folder that changed under it: another count, or positions that moved. A
// plain value, stored in the learning state.

#include "HistoryWindow.h"
#include "MailFolder.h"
#include "MailMetadataPage.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>

#include <optional>
#include <set>
#include <vector>

namespace scrivla {

class MailIndexCheckpoint {
public:
    static constexpr std::size_t maximumIDs = 100'000;

    MailIndexCheckpoint(MailFolder folder, HistoryWindow window, QDateTime startedAt, int total);

    const MailFolder& folder() const { return m_folder; }
    HistoryWindow window() const { return m_window; }
    // When the count began; the upper end of the period.
    const QDateTime& startedAt() const { return m_startedAt; }
    // The folder's count when the count began.
    int total() const { return m_total; }
    // Positions 1 through `checked` are done.
    int checked() const { return m_checked; }
    // Kept for the owner; nothing here reads or sets it.
    std::optional<bool> fastQueryAttempted() const { return m_fastQueryAttempted; }
    void setFastQueryAttempted(std::optional<bool> attempted) { m_fastQueryAttempted = attempted; }
    // Mail's id at position `checked`; absent while `checked` is 0.
    std::optional<int> lastID() const { return m_lastID; }
    // The period's distinct ids found so far, ascending.
    std::vector<int> ids() const { return {m_ids.begin(), m_ids.end()}; }
    std::size_t idCount() const { return m_ids.size(); }

    bool complete() const { return m_checked == m_total; }
    bool valid() const;

    // Takes in one page read with offset `checked` and `limit`. The lower end
    // of the period is `since`, else the window's cut-off from `startedAt`.
    // Throws `MailIndexError` (changed, invalidPage) or
    // `MailHistoryError::tooLarge`; every check runs before the first change.
    void accept(const MailMetadataPage& page, int limit, const std::optional<QDateTime>& since);

    bool operator==(const MailIndexCheckpoint&) const = default;

    json::Json toJson() const;
    static MailIndexCheckpoint fromJson(const json::Json& value);

private:
    MailFolder m_folder;
    HistoryWindow m_window;
    QDateTime m_startedAt;
    int m_total = 0;
    int m_checked = 0;
    std::optional<bool> m_fastQueryAttempted;
    std::optional<int> m_lastID;
    // Stored ids may come out of order or repeated from a file: `valid` says so.
    std::set<int> m_ids;
    bool m_idsRepeated = false;
};

} // namespace scrivla
