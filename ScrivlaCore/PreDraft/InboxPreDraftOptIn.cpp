/*
 * Keeps one consent flag per owner and one context revision shared by all owners in the settings.
 * `invalidateContext` replaces the revision's token, so a revision taken earlier no longer equals
 * `contextRevision`.
 */
#include "InboxPreDraftOptIn.h"

#include "InboxPreDraftPolicy.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QUuid>

namespace scrivla {

bool InboxPreDraftOptIn::allowed(const QString& owner) const
{
    // The owner test comes first, so a malformed id is never joined to the prefix and looked up.
    return InboxPreDraftPolicy::isOwner(owner) && m_defaults.boolValue(optInPrefix + owner).value_or(false);
}

void InboxPreDraftOptIn::allow(const QString& owner)
{
    if (InboxPreDraftPolicy::isOwner(owner))
        m_defaults.setBool(optInPrefix + owner, true);
}

void InboxPreDraftOptIn::revoke(const QString& owner)
{
    if (InboxPreDraftPolicy::isOwner(owner))
        m_defaults.setBool(optInPrefix + owner, false);
}

QString InboxPreDraftOptIn::contextRevision() const
{
    return revisionPrefix + m_defaults.stringValue(revisionKey).value_or(QStringLiteral("initial"));
}

QString InboxPreDraftOptIn::invalidateContext()
{
    m_defaults.setString(revisionKey, json::uuidText(QUuid::createUuid()));
    return contextRevision();
}

} // namespace scrivla
