#include "PreferencesStore.h"

#include <utility>

namespace scrivla {

namespace {

bool automaticReplyChanged(const ReplyPreferences& before, const ReplyPreferences& after)
{
    return before.autoDraftOnShortcut.value_or(false) != after.autoDraftOnShortcut.value_or(false)
           || before.autoDraftOnReply.value_or(false) != after.autoDraftOnReply.value_or(false)
           || before.autoOpenMailReplies.value_or(true) != after.autoOpenMailReplies.value_or(true)
           || before.automaticMailInsertion.value_or(true) != after.automaticMailInsertion.value_or(true);
}

// Optionals compare as optionals here: a missing value against a present one
// counts even when the effective value is the same.
bool draftingChanged(const ReplyPreferences& before, const ReplyPreferences& after)
{
    return before.automaticContext != after.automaticContext || before.tone != after.tone
           || before.length != after.length || before.moreCare != after.moreCare
           || before.nativeLanguageCodes != after.nativeLanguageCodes
           || before.quickReplyActions != after.quickReplyActions;
}

} // namespace

PreferencesStore::PreferencesStore(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_repository(defaults), m_value(m_repository.load())
{
}

void PreferencesStore::setValue(ReplyPreferences value)
{
    const ReplyPreferences before = std::exchange(m_value, std::move(value));
    Q_EMIT changed();
    m_repository.save(m_value);
    // Copies: a callback may write again.
    const ReplyPreferences after = m_value;
    if (automaticReplyChanged(before, after) && m_onAutomaticReplyChange)
        m_onAutomaticReplyChange();
    if (draftingChanged(before, after) && m_onDraftingChange)
        m_onDraftingChange();
}

void PreferencesStore::completeWelcome()
{
    ReplyPreferences completed = m_value;
    completed.welcomeCompleted = true;
    setValue(completed);
    ReplyPreferences finished = m_value;
    finished.welcomeStep = ReplyPreferences::maximumWelcomeStep;
    setValue(finished);
}

void PreferencesStore::setAutoDraftOnReply(bool on)
{
    ReplyPreferences updated = m_value;
    updated.setAutoDraftOnReply(on);
    setValue(std::move(updated));
}

void PreferencesStore::setAutoOpenMailReplies(bool on)
{
    ReplyPreferences updated = m_value;
    updated.setAutoOpenMailReplies(on);
    setValue(std::move(updated));
}

} // namespace scrivla
