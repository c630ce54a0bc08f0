#pragma once
// The captures gathered for one reply, in memory only: tied to an owner,
// kept 15 minutes unless a reply workflow has bound them, bound to one reply
// after an explicit confirmation and handed out only for that reply.
// A value; its holder serializes its use.

#include "CapturedReplyContext.h"

#include "ScrivlaCore/Support/Clock.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace scrivla {

class TemporaryCaptureSession {
public:
    static constexpr qint64 lifetimeSeconds = 900;

    // `clock` gives the current time to `moveBinding` and `approved`.
    explicit TemporaryCaptureSession(const Clock& clock);

    // Lower-case hexadecimal SHA-256 of the UTF-8 account, one NUL byte and
    // the UTF-8 context.
    static QString replyIdentity(const QString& account, const QString& context);

    const QList<CapturedReplyContext>& items() const { return m_items; }
    const std::optional<QUuid>& owner() const { return m_owner; }
    const std::optional<QString>& replyKey() const { return m_replyKey; }
    const std::optional<QDateTime>& expiresAt() const { return m_expiresAt; }
    bool workflowActive() const { return m_workflowActive; }

    // Throws CaptureContextError when the new list fails validation.
    void add(const CapturedReplyContext& capture, const QUuid& owner, const QDateTime& now);
    void clear();
    void expire(const QDateTime& now);
    void remove(const QUuid& id);
    // Throws CaptureContextError(expired, differentReply).
    void bind(const QString& key, const QUuid& owner, bool confirmed, const QDateTime& now);
    void moveBinding(const QString& from, const QString& to, const QUuid& owner);
    QList<CapturedReplyContext> approved(const QString& key, const QUuid& owner) const;

    // The warning when the captures disagree on the delivery estimate.
    QStringList conflicts() const;

private:
    bool isBoundFor(const QString& key, const QUuid& owner) const;

    const Clock* m_clock;
    QList<CapturedReplyContext> m_items;
    std::optional<QUuid> m_owner;
    std::optional<QString> m_replyKey;
    std::optional<QDateTime> m_expiresAt;
    bool m_workflowActive = false;
};

} // namespace scrivla
