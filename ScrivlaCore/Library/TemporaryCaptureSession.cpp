/*
 * Holds captures in memory through a small state cycle: `add` collects them for one owner and
 * starts a 900-second clock, `bind` ties them to a reply key and stops that clock from removing
 * them, and `approved` hands them out for that key alone. `moveBinding` swaps the key while the
 * binding stands. `clear` resets all the state at once and is the only way back to unbound.
 */
#include "TemporaryCaptureSession.h"

#include "CaptureContextError.h"
#include "CaptureParser.h"

#include "ScrivlaCore/Support/Crypto.h"

#include <algorithm>

namespace scrivla {

TemporaryCaptureSession::TemporaryCaptureSession(const Clock& clock) : m_clock(&clock) {}

QString TemporaryCaptureSession::replyIdentity(const QString& account, const QString& context)
{
    QByteArray bytes = account.toUtf8();
    // The separator keeps the boundary between the parts: without it "ab" with "c" and "a" with
    // "bc" would give the same hash.
    bytes.append('\0');
    bytes.append(context.toUtf8());
    return crypto::sha256Hex(bytes);
}

void TemporaryCaptureSession::clear()
{
    m_items.clear();
    m_owner.reset();
    m_replyKey.reset();
    m_expiresAt.reset();
    m_workflowActive = false;
}

void TemporaryCaptureSession::expire(const QDateTime& now)
{
    // A bound session outlives its expiry time, so a running reply keeps its captures until
    // `clear`.
    if (m_workflowActive || !m_expiresAt)
        return;
    // The end counts as expired: captures added at 12:00:00 are gone at 12:15:00.
    if (*m_expiresAt <= now)
        clear();
}

void TemporaryCaptureSession::add(const CapturedReplyContext& capture, const QUuid& owner, const QDateTime& now)
{
    // Another owner's captures go first, even when a reply is bound to them.
    if (m_owner && *m_owner != owner)
        clear();
    expire(now);
    // Changes are made on a copy, so when `validate` throws the stored list stays as it was. A
    // known id is replaced in place; a new id whose text is already held is skipped, yet still
    // renews the expiry.
    QList<CapturedReplyContext> items = m_items;
    const auto sameId = std::ranges::find(items, capture.id, &CapturedReplyContext::id);
    if (sameId != items.end())
        *sameId = capture;
    else if (std::ranges::none_of(items, [&capture](const CapturedReplyContext& item) { return item.text == capture.text; }))
        items.append(capture);
    CapturedReplyContext::validate(items, now);
    m_items = items;
    m_owner = owner;
    m_expiresAt = now.addSecs(lifetimeSeconds);
}

void TemporaryCaptureSession::remove(const QUuid& id)
{
    m_items.removeIf([&id](const CapturedReplyContext& item) { return item.id == id; });
    // Removing the last capture also drops owner, key and binding.
    if (m_items.isEmpty())
        clear();
}

void TemporaryCaptureSession::bind(const QString& key, const QUuid& owner, bool confirmed, const QDateTime& now)
{
    expire(now);
    if (m_items.isEmpty() || !m_owner || *m_owner != owner)
        throw CaptureContextError(CaptureContextErrorCase::expired);
    if (!confirmed)
        throw CaptureContextError(CaptureContextErrorCase::differentReply);
    m_replyKey = key;
    m_workflowActive = true;
    m_expiresAt = now.addSecs(lifetimeSeconds);
}

bool TemporaryCaptureSession::isBoundFor(const QString& key, const QUuid& owner) const
{
    return m_owner && *m_owner == owner && m_workflowActive && m_replyKey && *m_replyKey == key;
}

void TemporaryCaptureSession::moveBinding(const QString& from, const QString& to, const QUuid& owner)
{
    if (!isBoundFor(from, owner) || m_items.isEmpty())
        throw CaptureContextError(CaptureContextErrorCase::differentReply);
    CapturedReplyContext::validate(m_items, m_clock->now());
    m_replyKey = to;
}

QList<CapturedReplyContext> TemporaryCaptureSession::approved(const QString& key, const QUuid& owner) const
{
    // Having no captures is no error, whatever the key, so a reply without captures passes.
    if (m_items.isEmpty())
        return {};
    if (!isBoundFor(key, owner))
        throw CaptureContextError(CaptureContextErrorCase::differentReply);
    CapturedReplyContext::validate(m_items, m_clock->now());
    return m_items;
}

QStringList TemporaryCaptureSession::conflicts() const
{
    QStringList estimates;
    for (const CapturedReplyContext& item : m_items)
        for (const CaptureField& field : CaptureParser::analyze({CaptureTextLine{item.text, 1.0f, {}}}, {}).fields)
            if (field.label == QStringLiteral("Delivery estimate") && !estimates.contains(field.value))
                estimates.append(field.value);
    // Equal values were collected once, so two entries mean two differently written estimates.
    if (estimates.size() > 1)
        return {QStringLiteral("Different delivery estimates were captured. Review them before generating; neither is "
                               "assumed correct.")};
    return {};
}

} // namespace scrivla
