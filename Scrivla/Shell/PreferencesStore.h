#pragma once
// The one live holder of the reply settings for the whole run. Every write is
// stored at once and tells the coordinator which kind of setting changed:
// the automatic-reply callback first, then the drafting callback. There is
// no reload from the stored JSON after construction. Main thread only.

#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/Model/ReplyPreferencesRepository.h"

#include <QObject>

#include <functional>

namespace scrivla {

class UserDefaults;

class PreferencesStore final : public QObject {
    Q_OBJECT

public:
    explicit PreferencesStore(UserDefaults& defaults, QObject* parent = nullptr);

    const ReplyPreferences& value() const { return m_value; }
    // Stores (when valid) and fires the callbacks, also for an unchanged value.
    void setValue(ReplyPreferences value);

    // Opening or drafting replies automatically, or inserting them, changed
    // in effect.
    void setOnAutomaticReplyChange(std::function<void()> callback) { m_onAutomaticReplyChange = std::move(callback); }
    // A setting that shapes the drafts changed.
    void setOnDraftingChange(std::function<void()> callback) { m_onDraftingChange = std::move(callback); }

    // Two writes: completed, then the last welcome step.
    void completeWelcome();
    // Drafting on reply turns opening on reply on with it.
    void setAutoDraftOnReply(bool on);
    // Opening on reply turned off turns drafting on reply off with it.
    void setAutoOpenMailReplies(bool on);

Q_SIGNALS:
    void changed();

private:
    ReplyPreferencesRepository m_repository;
    ReplyPreferences m_value;
    std::function<void()> m_onAutomaticReplyChange;
    std::function<void()> m_onDraftingChange;
};

} // namespace scrivla
