#include "ConfirmationDialog.h"

#include "LabelText.h"
#include "VelmTheme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

namespace scrivla {

namespace {

// Room beside a window title for the frame's buttons, and the least width of
// a box, so a title is never cut and a short one does not make it narrow.
constexpr int titleFrameRoom = 160;
constexpr int leastBoxWidth = 420;

// Widens `box` until its title fits in the window's title bar and in its own
// bold heading, within the screen.
void fitTitle(QMessageBox& box, const QString& title)
{
    QFont heading = box.font();
    heading.setBold(true);
    const int titleWidth = std::max(QFontMetrics(QApplication::font()).horizontalAdvance(title),
                                    QFontMetrics(heading).horizontalAdvance(title));
    int width = std::max(titleWidth + titleFrameRoom, leastBoxWidth);
    if (const QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() * 3 / 4);
    // The box sizes itself from its layout: a spacer across it holds the width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

} // namespace

QMessageBox* openConfirmation(QWidget* parent, const Confirmation& confirmation, std::function<void()> onConfirm,
                              std::function<void()> onClosed)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    VelmTheme::darken(*box);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(confirmation.title);
    box->setTextFormat(Qt::PlainText);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    QPushButton* action = box->addButton(literalLabel(confirmation.action), confirmation.destructive
                                                                                 ? QMessageBox::DestructiveRole
                                                                                 : QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return or Space never removes anything: a destructive action is pressed only by choice.
    QPushButton* preferred = confirmation.destructive ? cancel : action;
    box->setDefaultButton(preferred);
    fitTitle(*box, confirmation.title);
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
    preferred->setFocus(Qt::OtherFocusReason);
    return box;
}

QAbstractButton* confirmationButton(const QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons())
        if (shownLabel(button->text()) == text)
            return button;
    return nullptr;
}

} // namespace scrivla
