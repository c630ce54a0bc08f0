/*
 * Shows why the settings cannot be read and turns both ways of leaving, the button and closing the
 * window, into quitRequested, so that whoever listens decides what happens.
 */
#include "SettingsWaitWindow.h"

#include <QCloseEvent>
#include <QPushButton>

namespace scrivla {

SettingsWaitWindow::SettingsWaitWindow(const UnreadableSettingsFile& problem, QWidget* parent)
    : QWidget(parent, Qt::Window), m_quit(new QPushButton(QStringLiteral("Quit")))
{
    m_problem = layOutSettingsWindow(*this, QStringLiteral("Scrivla can’t read your settings"),
                                     QStringLiteral("Scrivla starts by itself as soon as the file can be read. Until "
                                                    "then it runs nothing and changes nothing."),
                                     m_quit);
    connect(m_quit, &QPushButton::clicked, this, &SettingsWaitWindow::quitRequested);
    setProblem(problem);
}

void SettingsWaitWindow::closeEvent(QCloseEvent* event)
{
    // An accepted close would hide the window while the wait goes on; ignored, it stays until its
    // owner acts.
    event->ignore();
    Q_EMIT quitRequested();
}

void SettingsWaitWindow::setProblem(const UnreadableSettingsFile& problem)
{
    m_problem->setProblem(problem);
    fitSettingsWindow(*this, *m_problem);
}

} // namespace scrivla
