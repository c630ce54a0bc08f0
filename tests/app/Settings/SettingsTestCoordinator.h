/*
 * Drives the settings window from plain members: a test assigns a value, and afterwards reads in
 * the public counters which commands the window gave. A setter stores its value and calls
 * `notify`, which runs the registered callbacks before the setter returns, so the effect on a view
 * can be checked on the very next line. Commands such as rechecking the compose window only raise
 * a count and change nothing else. The accessibility access, the compose detector and the reply
 * keys work on services made from `world`, which makes the order of the fields below matter.
 */
#pragma once
// A hand-set coordinator for the settings window's tests: the page name, the
// tray controller, the pause and the reply shortcut, with change
// notifications on every assignment; the stores the pages read over a
// simulated Mail, in-memory hot keys and temporary settings; the commands the
// pages give, counted; key names from a table of its own.

#include "Scrivla/Settings/SettingsCoordinator.h"

#include "Platform/HotKeys/InMemoryHotKeys.h"
#include "Platform/PlatformServices.h"
#include "Platform/Workspace/ApplicationActivation.h"
#include "Scrivla/Mail/ComposeSessionDetector.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <vector>

namespace scrivla::test {

std::shared_ptr<platform::PlatformServices> makeSimulatedPlatformServices(SimulatedMailWorld& world);

class TestSettingsCoordinator final : public SettingsCoordinator {
public:
    const QString& settingsSection() const override { return m_section; }
    void setSettingsSection(QString name) override
    {
        // Equal names are not filtered out: assigning the current name again still counts and
        // still notifies, so a view sees two assignments of "Library" as two changes.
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
    void setShortcut(std::optional<KeyboardShortcut> shortcut)
    {
        m_shortcut = std::move(shortcut);
        notify();
    }
    QString keyName(quint32 keyCode, const QString& fallback) const override
    {
        // A code missing from `keyNames` gives the fallback in capitals, so with an empty table
        // "k" comes back as "K"; a name from the table is returned unchanged.
        const auto named = keyNames.find(keyCode);
        return named != keyNames.end() ? named->second : fallback.toUpper();
    }
    void recheckCompose() override { ++composeRechecks; }
    void openReplyAssistantFromSettings() override { ++replyOpenings; }
    // The returned connection is empty, so disconnecting it does nothing. A callback goes quiet
    // only when its receiver is destroyed.
    QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) override
    {
        m_observers.push_back({receiver, std::move(onChange)});
        return {};
    }

    PreferencesStore& preferences() override { return m_preferences; }
    UserDefaults& defaults() override { return m_defaults; }
    Clock& clock() override { return world.clock; }
    const std::shared_ptr<platform::PlatformServices>& services() const override { return m_services; }
    AccessibilityAccess& accessibilityAccess() override { return *m_accessibility; }
    void showSettings(std::optional<QString> page) override
    {
        // A call without a page is recorded as an empty string and leaves the section alone; a
        // call with one also raises `assignments`.
        shownPages.push_back(page.value_or(QString()));
        if (page)
            setSettingsSection(*page);
    }

    const std::optional<KeyboardShortcut>& shortcut() const override { return m_shortcut; }
    GlobalShortcutManager& shortcuts() override { return m_replyKeys; }
    // Both callbacks hold `this`, so the owner returned here must not be used after the
    // coordinator is gone.
    ShortcutOwner replyShortcutOwner() override
    {
        return ShortcutOwner{&m_replyKeys, [this] { return m_shortcut; },
                             [this](const std::optional<KeyboardShortcut>& value) { return updateShortcut(value); }};
    }
    bool updateShortcut(const std::optional<KeyboardShortcut>& value) override
    {
        // The keys are tried first: if they refuse, the stored shortcut stays as it was and no
        // observer is told. `setShortcut` skips this step and only changes the stored value.
        if (!m_replyKeys.apply(value))
            return false;
        m_shortcut = value;
        notify();
        return true;
    }
    ShortcutPlatform shortcutPlatform() const override { return ShortcutPlatform(nullptr, nullptr, nullptr); }

    const QString& diagnostic() const override { return m_diagnostic; }
    void setDiagnostic(QString text)
    {
        m_diagnostic = std::move(text);
        notify();
    }
    ComposeSessionDetector& detector() override { return m_detector; }

    const std::optional<QString>& insertionCheckStatus() const override { return m_insertionStatus; }
    void setInsertionCheckStatus(std::optional<QString> status) override
    {
        m_insertionStatus = std::move(status);
        notify();
    }
    void prepareInsertionCheck() override { ++preparedChecks; }
    void runInsertionCheck() override { ++runChecks; }

    SettingsPageSources pageSources() override { return sources; }

    // Tells the observers of a change made by a test.
    void notify()
    {
        // Runs over a copy, because a callback may register another observer and so move the
        // vector's contents. One added during a round is first called in the next round; a
        // receiver destroyed by an earlier callback is skipped, since its pointer in the copy is
        // cleared too.
        const auto observers = m_observers;
        for (const auto& [receiver, onChange] : observers)
            if (receiver)
                onChange();
    }

    int assignments = 0;
    int composeRechecks = 0;
    int replyOpenings = 0;
    int preparedChecks = 0;
    int runChecks = 0;
    std::vector<QString> shownPages;
    SettingsPageSources sources;
    // The current layout's names of key codes.
    std::map<quint32, QString> keyNames;
    // A receiver for a test's own observers.
    QObject probe;

    // Must stay above the private fields: `m_services` and the members that take its clock are
    // initialised from it and destroyed before it.
    SimulatedMailWorld world;

private:
    QString m_section = QStringLiteral("Setup");
    MenuBarController* m_menu = nullptr;
    bool m_paused = false;
    // Entries of destroyed receivers stay in the list with a null pointer, which `notify` passes
    // over.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_observers;
    TempFolder m_folder;
    // Fields are initialised in the order they are declared, so the folder has to come before the
    // defaults kept in it, and the defaults before the preferences that use them.
    UserDefaults m_defaults{m_folder.file(QStringLiteral("defaults.json"))};
    PreferencesStore m_preferences{m_defaults};
    std::shared_ptr<platform::PlatformServices> m_services = makeSimulatedPlatformServices(world);
    std::unique_ptr<AccessibilityAccess> m_accessibility = AccessibilityAccess::make(*m_services, world.clock);
    ComposeSessionDetector m_detector{*m_services->accessibility, *m_services->workspace, world.clock, m_defaults};
    GlobalShortcutManager m_replyKeys{0x53435256, *m_services->hotKeys, world.clock};
    std::optional<KeyboardShortcut> m_shortcut;
    QString m_diagnostic = QStringLiteral("Mail is not running");
    std::optional<QString> m_insertionStatus;
};

} // namespace scrivla::test
