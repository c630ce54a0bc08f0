/*
 * Lets a test play the app behind the Preferences page: the page reads through the source
 * interfaces while the test keeps the concrete objects and changes their state directly. The
 * setters write their members first and emit changed() last, so a directly connected listener
 * reads the new values. They emit even when the value is the same as before. Capture shortcuts are
 * more than a stored value, because updateShortcut passes them through a GlobalShortcutManager
 * that can refuse them.
 */
#pragma once
// Hand-set stand-ins for the stores the Preferences page reads: the capture
// store (with its own hot key over in-memory hot keys), the learning store
// the pre-draft store and the settings file. Each counts the commands it receives and tells
// its change after every `set`.

#include "Scrivla/Settings/PreferencesSources.h"
#include "Scrivla/Shortcut/GlobalShortcutManager.h"

#include "Platform/HotKeys/InMemoryHotKeys.h"
#include "ScrivlaCore/Support/SettingsFileSource.h"
#include "tests/support/TestHelpers.h"

namespace scrivla::test {

class FakeCaptureSource final : public PreferencesCaptureSource {
public:
    explicit FakeCaptureSource(Clock& clock) : m_keys(0x53434150, m_hotKeys, clock) {}

    std::optional<KeyboardShortcut> shortcut() const override { return m_shortcut; }
    ShortcutOwner shortcutOwner() override
    {
        // Both lambdas hold this, so the returned owner must not be used after the fake is gone.
        // The getter reads m_shortcut at the time of the call, and writes go through
        // updateShortcut, so they are counted too.
        return ShortcutOwner{&m_keys, [this] { return m_shortcut; },
                             [this](const std::optional<KeyboardShortcut>& value) { return updateShortcut(value); }};
    }
    // The getter is const but hands out a mutable manager, hence the cast. It is valid as long as
    // the fake itself was not created const.
    GlobalShortcutManager* shortcuts() const override { return const_cast<GlobalShortcutManager*>(&m_keys); }
    bool processing() const override { return m_processing; }
    QString progressText() const override { return m_progress; }
    bool needsScreenPermission() const override { return m_needsPermission; }
    std::optional<QString> error() const override { return m_error; }

    bool updateShortcut(const std::optional<KeyboardShortcut>& value) override
    {
        // Counted before the manager is asked, so a refused shortcut raises the count as well.
        ++updates;
        // On a refusal the old shortcut stays in m_shortcut and the manager's error is copied for
        // the page to show.
        if (!m_keys.apply(value)) {
            m_error = m_keys.error();
            Q_EMIT changed();
            return false;
        }
        m_shortcut = value;
        Q_EMIT changed();
        return true;
    }
    void clearStatus() override
    {
        ++clears;
        m_processing = false;
        Q_EMIT changed();
    }

    // Changes the stored value without asking m_keys and without raising updates, as if it had
    // been changed outside the page.
    void setShortcut(std::optional<KeyboardShortcut> value)
    {
        m_shortcut = value;
        Q_EMIT changed();
    }
    // Leaving out the progress text empties it, so setProcessing(false) also removes the previous
    // text.
    void setProcessing(bool processing, QString progress = {})
    {
        m_processing = processing;
        m_progress = std::move(progress);
        Q_EMIT changed();
    }
    void setNeedsScreenPermission(bool needs)
    {
        m_needsPermission = needs;
        Q_EMIT changed();
    }
    void setError(std::optional<QString> error)
    {
        m_error = std::move(error);
        Q_EMIT changed();
    }
    platform::InMemoryHotKeys& hotKeys() { return m_hotKeys; }
    GlobalShortcutManager& keys() { return m_keys; }

    int updates = 0;
    int clears = 0;

private:
    // Must stay declared before m_keys, which is constructed with it and has to be destroyed
    // first.
    platform::InMemoryHotKeys m_hotKeys;
    GlobalShortcutManager m_keys;
    std::optional<KeyboardShortcut> m_shortcut = KeyboardShortcut::standard();
    bool m_processing = false;
    QString m_progress;
    bool m_needsPermission = false;
    std::optional<QString> m_error;
};

class FakeLearningSource final : public PreferencesLearningSource {
public:
    bool learnReplyChoices() const override { return m_learn; }
    void setLearnReplyChoices(bool on) override
    {
        m_learn = on;
        Q_EMIT changed();
    }
    bool shareExamples() const override { return m_share; }
    bool canSave() const override { return m_canSave; }
    bool secretStoreMissing() const override { return noSecretStore; }
    bool isBusy() const override { return m_busy; }
    qint64 learnedReplyChoiceCount() const override { return m_count; }
    std::optional<QString> replyChoiceNotice() const override { return m_notice; }
    // Just counts the request: the learned count stays as it was and no change is told.
    void resetReplyChoices() override { ++resets; }

    // Sets four values under one signal. Omitted arguments go back to their defaults: set(true,
    // true) after set(true, false, 5, true) leaves a count of 0 and sharing off.
    void set(bool canSave, bool busy, qint64 count = 0, bool share = false)
    {
        m_canSave = canSave;
        m_busy = busy;
        m_count = count;
        m_share = share;
        Q_EMIT changed();
    }
    void setNotice(std::optional<QString> notice)
    {
        m_notice = std::move(notice);
        Q_EMIT changed();
    }

    int resets = 0;
    // Assigned directly, so no change is told. Set it before the page reads it, or follow it with
    // a setter that emits.
    bool noSecretStore = false;

private:
    bool m_learn = true;
    bool m_share = false;
    bool m_canSave = true;
    bool m_busy = false;
    qint64 m_count = 0;
    std::optional<QString> m_notice;
};

class FakePreDraftSource final : public PreferencesPreDraftSource {
public:
    bool savedEnabled() const override { return m_enabled; }
    void setSavedEnabled(bool enabled)
    {
        m_enabled = enabled;
        Q_EMIT changed();
    }

private:
    bool m_enabled = false;
};

class FakeSettingsFileSource final : public SettingsFileSource {
public:
    std::optional<QString> unreadableFile() const override { return m_file; }
    void setUnreadableFile(std::optional<QString> file)
    {
        m_file = std::move(file);
        Q_EMIT changed();
    }
    std::optional<UnreadableSettingsFile> saveProblem() const override { return m_saveProblem; }
    void setSaveProblem(std::optional<UnreadableSettingsFile> problem)
    {
        m_saveProblem = std::move(problem);
        Q_EMIT changed();
    }

private:
    std::optional<QString> m_file;
    std::optional<UnreadableSettingsFile> m_saveProblem;
};

} // namespace scrivla::test
