#pragma once
// A confirmation asked on a window: a window-modal message box in the dark
// appearance, wide enough for its title, with a title, an explaining message,
// the one action and "Cancel". The action runs only when the user picks it;
// the box deletes itself once it closes, either way.

#include <QString>

#include <functional>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace scrivla {

struct Confirmation {
    QString title;
    QString message;
    QString action;
    // The action removes something: shown as a destructive choice, with
    // "Cancel" the default and focused button.
    bool destructive = false;
};

// Opens the box on `parent`'s window. `onConfirm` runs when the action is
// picked; `onClosed` then runs as the box closes, by the action or by
// cancelling.
QMessageBox* openConfirmation(QWidget* parent, const Confirmation& confirmation, std::function<void()> onConfirm,
                              std::function<void()> onClosed = {});

// The button of `box` showing `text`; null when it has none.
QAbstractButton* confirmationButton(const QMessageBox& box, const QString& text);

} // namespace scrivla
