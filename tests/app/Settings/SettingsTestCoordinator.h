#pragma once
// A hand-set coordinator for the settings window's tests: the page name, the
// tray controller, the pause and the reply shortcut, with change
// notifications on every assignment; it counts the commands it is given and
// names keys from a table of its own.

#include "Scrivla/Settings/SettingsCoordinator.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <vector>

namespace scrivla::test {

class TestSettingsCoordinator final : public SettingsCoordinator {
public:
    const QString& settingsSection() const override { return m_section; }
    void setSettingsSection(QString name) override
    {
        m_section = std::move(name);
        ++assignments;
        notify();
    }
    MenuBarController* menu() const override { return m_menu; }
    void setMenu(MenuBarController* menu)
    {
        m_menu = menu;
        notify();
    }
    bool paused() const override { return m_paused; }
    void setPaused(bool paused)
    {
        m_paused = paused;
        notify();
    }
    const std::optional<KeyboardShortcut>& shortcut() const override { return m_shortcut; }
    void setShortcut(std::optional<KeyboardShortcut> shortcut)
    {
        m_shortcut = std::move(shortcut);
        notify();
    }
    QString keyName(quint32 keyCode, const QString& fallback) const override
    {
        const auto named = keyNames.find(keyCode);
        return named != keyNames.end() ? named->second : fallback.toUpper();
    }
    void recheckCompose() override { ++composeRechecks; }
    void openReplyAssistantFromSettings() override { ++replyOpenings; }
    QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) override
    {
        m_observers.push_back({receiver, std::move(onChange)});
        return {};
    }

    int assignments = 0;
    int composeRechecks = 0;
    int replyOpenings = 0;
    // The current layout's names of key codes.
    std::map<quint32, QString> keyNames;
    // A receiver for a test's own observers.
    QObject probe;

private:
    void notify()
    {
        const auto observers = m_observers;
        for (const auto& [receiver, onChange] : observers)
            if (receiver)
                onChange();
    }

    QString m_section = QStringLiteral("Setup");
    MenuBarController* m_menu = nullptr;
    bool m_paused = false;
    std::optional<KeyboardShortcut> m_shortcut;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_observers;
};

} // namespace scrivla::test
