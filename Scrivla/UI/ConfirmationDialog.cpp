#include "ConfirmationDialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace scrivla {

QMessageBox* openConfirmation(QWidget* parent, const Confirmation& confirmation, std::function<void()> onConfirm,
                              std::function<void()> onClosed)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(confirmation.title);
    box->setTextFormat(Qt::PlainText);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    QPushButton* action = box->addButton(
        confirmation.action, confirmation.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(action);
    QObject::connect(box, &QMessageBox::finished, box, [onClosed] {
        if (onClosed)
            onClosed();
    });
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [action, onConfirm = std::move(onConfirm)](QAbstractButton* button) {
                         if (button == action && onConfirm)
                             onConfirm();
                     });
    box->open();
    return box;
}

QAbstractButton* confirmationButton(const QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace scrivla
