/*
 * Counts a folder in resumable steps: accept checks one page against the saved position, collects
 * the ids whose dates fall in the period and moves the position on. Consecutive pages overlap by
 * one entry, and that repeated id is what shows whether positions moved in between. A checkpoint
 * read back from JSON is taken as it stands, so valid has to be asked before it is resumed.
 */
#include "MailIndexCheckpoint.h"

#include "MailHistoryError.h"

#include "ScrivlaCore/Support/Json.h"

#include <algorithm>

namespace scrivla {

MailIndexCheckpoint::MailIndexCheckpoint(MailFolder folder, HistoryWindow window, QDateTime startedAt, int total)
    : m_folder(std::move(folder)), m_window(window), m_startedAt(std::move(startedAt)), m_total(total)
{
}

bool MailIndexCheckpoint::valid() const
{
    if (m_total < 0 || m_checked < 0 || m_checked > m_total)
        return false;
    // Each id comes from a checked position, so there can never be more ids than positions.
    if (m_idsRepeated || m_ids.size() > maximumIDs || m_ids.size() > std::size_t(m_checked))
        return false;
    if (!m_ids.empty() && *m_ids.begin() < 1)
        return false;
    if (m_checked == 0)
        return !m_lastID.has_value();
    return m_lastID && *m_lastID >= 1;
}

void MailIndexCheckpoint::accept(const MailMetadataPage& page, int limit, const std::optional<QDateTime>& since)
{
    if (page.total != m_total)
        throw MailIndexError(MailIndexErrorCase::changed);
    const qint64 expected = std::min<qint64>(limit, qint64(m_total) - m_checked);
    if (expected <= 0)
        throw MailIndexError(MailIndexErrorCase::invalidPage);
    const auto count = qint64(page.messages.size());
    // With 250 messages and a limit of 100, the first page may hold 1 to 100 entries, the next 2
    // to 101, and the one after 200 are checked 2 to 51. The extra entry is the repeated one; the
    // minimum of two guarantees progress.
    const bool fits = m_checked == 0 ? count >= 1 && count <= expected : count >= 2 && count <= expected + 1;
    if (!fits)
        throw MailIndexError(MailIndexErrorCase::invalidPage);
    if (std::ranges::any_of(page.messages, [](const MailMessageMetadata& message) { return message.id < 1; }))
        throw MailIndexError(MailIndexErrorCase::invalidPage);
    auto fresh = page.messages.begin();
    if (m_checked >= 1) {
        if (!m_lastID || *m_lastID != fresh->id)
            throw MailIndexError(MailIndexErrorCase::changed);
        ++fresh;
    }

    // Both ends are compared in milliseconds and belong to the period.
    const qint64 lower = (since ? *since : cutoff(m_window, m_startedAt)).toMSecsSinceEpoch();
    const qint64 upper = m_startedAt.toMSecsSinceEpoch();
    std::vector<int> added;
    for (auto message = fresh; message != page.messages.end(); ++message) {
        // Skipped entries still count as checked below; only their ids are left out.
        if (message->deleted || !message->date || m_ids.contains(message->id))
            continue;
        const qint64 sent = message->date->toMSecsSinceEpoch();
        if (lower <= sent && sent <= upper)
            added.push_back(message->id);
    }
    std::ranges::sort(added);
    const auto [end, last] = std::ranges::unique(added);
    added.erase(end, last);
    // `added` holds no id already in m_ids, so the sum is exact. Throwing here leaves the
    // checkpoint as it was.
    if (m_ids.size() + added.size() > maximumIDs)
        throw MailHistoryError(MailHistoryError::Case::tooLarge);

    // The page's ids come sorted, so each insertion starts at the one before.
    auto hint = m_ids.begin();
    for (const int id : added)
        hint = std::next(m_ids.insert(hint, id));
    // The repeated entry is not counted again: a later page of 101 entries advances by 100.
    m_checked += int(std::distance(fresh, page.messages.end()));
    m_lastID = page.messages.back().id;
}

json::Json MailIndexCheckpoint::toJson() const
{
    return json::ObjectWriter()
        .set("folder", m_folder)
        .set("window", m_window)
        .set("startedAt", m_startedAt)
        .set("total", m_total)
        .set("checked", m_checked)
        .setOptional("fastQueryAttempted", m_fastQueryAttempted)
        .setOptional("lastID", m_lastID)
        .set("ids", ids())
        .take();
}

MailIndexCheckpoint MailIndexCheckpoint::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    MailIndexCheckpoint checkpoint(reader.required<MailFolder>("folder"), reader.required<HistoryWindow>("window"),
                                   reader.required<QDateTime>("startedAt"), reader.required<int>("total"));
    checkpoint.m_checked = reader.required<int>("checked");
    checkpoint.m_fastQueryAttempted = reader.optional<bool>("fastQueryAttempted");
    checkpoint.m_lastID = reader.optional<int>("lastID");
    const auto ids = reader.required<std::vector<int>>("ids");
    checkpoint.m_ids.insert(ids.begin(), ids.end());
    // The set drops repeats, so the fact has to be noted here for valid to reject the checkpoint.
    checkpoint.m_idsRepeated = checkpoint.m_ids.size() != ids.size();
    return checkpoint;
}

} // namespace scrivla
