#pragma once
// What the welcome window reads of the coordinator and hands back to it: the
// stores its steps show, the reply and capture shortcuts, the reply-shortcut
// card, opening the settings window and closing the welcome. The coordinator
// implements it; tests give their own. Main thread only.

#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace scrivla {

class AccountStore;
class MailLearningSource;
class PreferencesStore;

class WelcomeCoordinator {
public:
    virtual ~WelcomeCoordinator() = default;

    virtual PreferencesStore& preferences() = 0;
    virtual AccountStore& ai() = 0;
    // The writing-style learning, while the program has it.
    virtual MailLearningSource* learning() = 0;
    // The reply shortcut in force; none while it is off.
    virtual const std::optional<KeyboardShortcut>& shortcut() const = 0;
    // The screen-capture shortcut; none while it is off.
    virtual std::optional<KeyboardShortcut> captureShortcut() const = 0;
    // The compact reply-shortcut card, owned by `parent`.
    virtual QWidget* makeReplyShortcutCard(QWidget* parent) = 0;
    // Opens or raises the settings window, on `page` when given.
    virtual void showSettings(std::optional<QString> page) = 0;
    // Closes the welcome window when there is one.
    virtual void closeWelcome() = 0;
    // Calls `onChange` after every published change of the coordinator while
    // `receiver` lives.
    virtual QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) = 0;
};

} // namespace scrivla
