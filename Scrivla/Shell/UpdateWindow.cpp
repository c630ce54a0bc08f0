/*
 * Shows each outcome of an update check in a message box of its own. Each goes through
 * replaceWindow(), which deletes the previous box and leaves texts and buttons of the new one to
 * the caller. The boxes have no parent and delete themselves on closing, when the QPointer
 * m_window turns null, so a later delete does nothing.
 */
#include "UpdateWindow.h"

#include "Scrivla/UI/VelmTheme.h"

#include <QMessageBox>
#include <QPushButton>

namespace scrivla {

UpdateWindow::UpdateWindow() = default;

UpdateWindow::~UpdateWindow()
{
    delete m_window;
}

QMessageBox* UpdateWindow::replaceWindow()
{
    delete m_window;
    auto* box = new QMessageBox;
    VelmTheme::darken(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Software Update"));
    // The version comes from the feed: never read as markup.
    box->setTextFormat(Qt::PlainText);
    m_window = box;
    return box;
}

void UpdateWindow::showUpToDate(const QString& currentVersion)
{
    QMessageBox* box = replaceWindow();
    box->setIcon(QMessageBox::Information);
    box->setText(QStringLiteral("You’re up to date!"));
    box->setInformativeText(QStringLiteral("Scrivla %1 is the newest version available.").arg(currentVersion));
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

void UpdateWindow::offerUpdate(const QString& version, std::function<void(bool open)> answer)
{
    QMessageBox* box = replaceWindow();
    box->setIcon(QMessageBox::Information);
    box->setText(QStringLiteral("A new version of Scrivla is available!"));
    box->setInformativeText(QStringLiteral("Scrivla %1 is available. Open its download page?").arg(version));
    QPushButton* open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(open);
    // Shared because the lambda's captures are const, while the callback must be emptied when it
    // is used.
    auto once = std::make_shared<std::function<void(bool)>>(std::move(answer));
    QObject::connect(box, &QMessageBox::finished, box, [box, open, once] {
        // Emptied as it is called, so it runs at most once; an empty callback is skipped. The
        // download button gives true, Later or closing the box gives false.
        if (*once)
            std::exchange(*once, nullptr)(box->clickedButton() == open);
    });
    box->open();
}

void UpdateWindow::showFailure(const QString& message)
{
    QMessageBox* box = replaceWindow();
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("Update Error!"));
    box->setInformativeText(message);
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

} // namespace scrivla
