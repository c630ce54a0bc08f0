#pragma once
// A hand-set coordinator for the settings window's tests: the page name and
// the tray controller, with change notifications on every assignment.

#include "Scrivla/Settings/SettingsCoordinator.h"

#include <QObject>
#include <QPointer>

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
    QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) override
    {
        m_observers.push_back({receiver, std::move(onChange)});
        return {};
    }

    int assignments = 0;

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
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_observers;
};

} // namespace scrivla::test
