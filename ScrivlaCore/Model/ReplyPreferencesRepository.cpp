/*
 * Reads one JSON record under a fixed key and checks its validity on the way in and on the way
 * out. load() and both save() overloads go through stored(), which treats a value that does not
 * decode and one that decodes but is invalid alike. load() can itself write, because it saves the
 * moved tone straight away.
 */
#include "ReplyPreferencesRepository.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

ReplyPreferencesRepository::ReplyPreferencesRepository(UserDefaults& defaults)
    : m_defaults(&defaults), m_key(QStringLiteral("replyPreferences.v1"))
{
}

std::optional<ReplyPreferences> ReplyPreferencesRepository::stored() const
{
    std::optional<ReplyPreferences> value = m_defaults->decoded<ReplyPreferences>(m_key);
    if (!value || !value->isValid())
        return std::nullopt;
    return value;
}

ReplyPreferences ReplyPreferencesRepository::load() const
{
    assertMainThread();
    std::optional<ReplyPreferences> value = stored();
    if (!value)
        return ReplyPreferences();
    // An absent flag also compares unequal to true, so a record without it takes this branch.
    // Because the flag is saved as well, a user who later picks `balanced` keeps it.
    if (value->personalDefaultApplied != true) {
        if (value->tone == ReplyTone::balanced)
            value->tone = ReplyTone::personal;
        value->personalDefaultApplied = true;
        save(*value);
    }
    return *value;
}

void ReplyPreferencesRepository::save(const ReplyPreferences& value) const
{
    assertMainThread();
    if (!value.isValid())
        return;
    if (!stored())
        m_defaults->keepUnreadable(m_key);
    // Encoding these fields cannot fail: text that is not valid Unicode is
    // written with replacement characters.
    m_defaults->setEncoded(m_key, value);
}

void ReplyPreferencesRepository::save(const ReplyPreferences& value, const ReplyPreferences& previous) const
{
    assertMainThread();
    if (!value.isValid())
        return;
    // A stored value that does not load is replaced whole, and kept aside.
    if (!stored() && m_defaults->contains(m_key)) {
        // The field-by-field write needs a readable record to merge into. An absent key does not
        // come here, as there is nothing to keep aside.
        save(value);
        return;
    }
    m_defaults->setEncodedChanges(m_key, previous, value);
}

} // namespace scrivla
