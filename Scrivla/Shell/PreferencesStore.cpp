/*
 * Keeps the reply preferences in memory, loaded from a repository, and passes each write through
 * `setValue()`. That replaces the value, emits `changed()`, saves, and then announces the narrower
 * changes. The other writers copy the current value, alter the copy and hand it over.
 */
#include "PreferencesStore.h"

#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <utility>

namespace scrivla {

namespace {

// Compares effective values, with missing flags taking their defaults. An unset
// `autoOpenMailReplies` turning true is no change; turning false is one.
bool automaticReplyDiffers(const ReplyPreferences& before, const ReplyPreferences& after)
{
    return before.autoDraftOnShortcut.value_or(false) != after.autoDraftOnShortcut.value_or(false)
           || before.autoDraftOnReply.value_or(false) != after.autoDraftOnReply.value_or(false)
           || before.autoOpenMailReplies.value_or(true) != after.autoOpenMailReplies.value_or(true)
           || before.automaticMailInsertion.value_or(true) != after.automaticMailInsertion.value_or(true);
}

// Optionals compare as optionals here: a missing value against a present one
// counts even when the effective value is the same.
bool draftingDiffers(const ReplyPreferences& before, const ReplyPreferences& after)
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
    assertMainThread();
    // Listeners of `changed()` already read the new value, though it is not saved yet. The signal
    // goes out even if nothing differs.
    const ReplyPreferences before = std::exchange(m_value, std::move(value));
    Q_EMIT changed();
    m_repository.save(m_value, before);
    tell(before);
}

void PreferencesStore::tell(const ReplyPreferences& before)
{
    // Copies: a listener may write again.
    const ReplyPreferences after = m_value;
    // One write can emit both signals; the copies keep the second check independent of what a
    // listener of the first does.
    if (automaticReplyDiffers(before, after))
        Q_EMIT automaticReplyChanged();
    if (draftingDiffers(before, after))
        Q_EMIT draftingChanged();
}

void PreferencesStore::completeWelcome()
{
    assertMainThread();
    ReplyPreferences completed = m_value;
    completed.welcomeCompleted = true;
    setValue(completed);
    // Starts again from `m_value`, so whatever listeners wrote during the first `setValue()` is
    // kept.
    ReplyPreferences finished = m_value;
    finished.welcomeStep = ReplyPreferences::maximumWelcomeStep;
    setValue(finished);
}

void PreferencesStore::setAutoDraftOnReply(bool on)
{
    assertMainThread();
    ReplyPreferences updated = m_value;
    updated.setAutoDraftOnReply(on);
    setValue(std::move(updated));
}

void PreferencesStore::setAutoOpenMailReplies(bool on)
{
    assertMainThread();
    ReplyPreferences updated = m_value;
    updated.setAutoOpenMailReplies(on);
    setValue(std::move(updated));
}

} // namespace scrivla
