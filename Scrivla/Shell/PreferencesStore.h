#pragma once
// The one live holder of the reply settings for the whole run. Every write is
// stored at once (the fields it changes) and tells which kind of setting
// changed: `changed` for every write, then `automaticReplyChanged`, then
// `draftingChanged`. Main thread only.

#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/Model/ReplyPreferencesRepository.h"

#include <QObject>

namespace scrivla {

class UserDefaults;

class PreferencesStore final : public QObject {
    Q_OBJECT

public:
    explicit PreferencesStore(UserDefaults& defaults, QObject* parent = nullptr);

    const ReplyPreferences& value() const { return m_value; }
    // Stores (when valid) and tells `changed`, also for an unchanged value.
    void setValue(ReplyPreferences value);

    // Two writes: completed, then the last welcome step.
    void completeWelcome();
    // Drafting on reply turns opening on reply on with it.
    void setAutoDraftOnReply(bool on);
    // Opening on reply turned off turns drafting on reply off with it.
    void setAutoOpenMailReplies(bool on);

Q_SIGNALS:
    void changed();
    // Opening or drafting replies automatically, or inserting them, changed
    // in effect.
    void automaticReplyChanged();
    // A setting that shapes the drafts changed.
    void draftingChanged();

private:
    // The signals for a change from `before`.
    void tell(const ReplyPreferences& before);

    ReplyPreferencesRepository m_repository;
    ReplyPreferences m_value;
};

} // namespace scrivla
