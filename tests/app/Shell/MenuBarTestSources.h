/*
 * Plain members hold the state, the overrides hand it straight back, and clicks leave traces such
 * as a counter that a test can read. A value written directly to a public member raises no signal,
 * so a popover that already exists learns of it when it next asks the source or when a later
 * setter emits.
 */
#pragma once
// Hand-set stand-ins for what the tray item and its popover read: the
// coordinator's surface, the capture store and the pre-draft store. Every
// setter emits `changed()`.

#include "Scrivla/Shell/MenuBarSources.h"

namespace scrivla::test {

class TestMenuCoordinator final : public MenuBarCoordinator {
public:
    bool paused() const override { return m_paused; }
    void setPaused(bool paused)
    {
        m_paused = paused;
        Q_EMIT changed();
    }
    bool menuMailActive() const override { return m_mailActive; }
    void setMenuMailActive(bool active) override
    {
        m_mailActive = active;
        Q_EMIT changed();
    }
    const MenuCommands& menuCommands() const override { return commands; }
    void setCommands(MenuCommands value)
    {
        commands = std::move(value);
        Q_EMIT changed();
    }

    // menuCommands() returns a reference to this member, so setCommands() changes what a holder of
    // that reference sees.
    MenuCommands commands;

private:
    bool m_paused = false;
    bool m_mailActive = false;
};

class TestCaptureSource final : public MenuCaptureSource {
public:
    // set() replaces the whole struct: `{.lastSavedName = …}` also ends processing and clears
    // error, text and shortcut.
    struct Values {
        bool processing = false;
        QString progressText{};
        std::optional<QString> error{};
        std::optional<QString> lastSavedName{};
        std::optional<KeyboardShortcut> shortcut{};
    };

    bool processing() const override { return values.processing; }
    QString progressText() const override { return values.progressText; }
    std::optional<QString> error() const override { return values.error; }
    std::optional<QString> lastSavedName() const override { return values.lastSavedName; }
    std::optional<KeyboardShortcut> shortcut() const override { return values.shortcut; }
    // Counts only: processing stays as it was, so the click itself does not disable the row.
    void startCapture() override { ++captures; }
    std::function<void()> manageKnowledge() const override { return manage; }

    void set(Values value)
    {
        values = std::move(value);
        Q_EMIT changed();
    }

    Values values;
    int captures = 0;
    // Kept outside Values, so set() leaves it alone.
    std::function<void()> manage;
};

class TestPreDraftSource final : public MenuPreDraftSource {
public:
    int readyCount() const override { return ready; }
    bool enabled() const override { return on; }
    QString status() const override { return text; }

    void set(int readyCount, bool enabled, QString status)
    {
        ready = readyCount;
        on = enabled;
        text = std::move(status);
        Q_EMIT changed();
    }

    int ready = 0;
    bool on = false;
    QString text;
};

} // namespace scrivla::test
