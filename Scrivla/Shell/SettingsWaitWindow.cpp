#include "SettingsWaitWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivla {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The path and the system's words come from outside the program.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

SettingsWaitWindow::SettingsWaitWindow(const UnreadableSettingsFile& problem, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Scrivla"));
    auto* title = plainLabel(QStringLiteral("Scrivla can’t read your settings"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    m_file = plainLabel({}, this);
    m_reason = plainLabel({}, this);
    auto* waiting = plainLabel(QStringLiteral("Scrivla starts by itself as soon as the file can be read. Until then it "
                                              "runs nothing and changes nothing."),
                               this);
    m_quit = new QPushButton(QStringLiteral("Quit"), this);
    m_quit->setDefault(true);
    connect(m_quit, &QPushButton::clicked, this, &SettingsWaitWindow::quitRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_quit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(m_file);
    layout->addWidget(m_reason);
    layout->addWidget(waiting);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setFixedWidth(440);
    setProblem(problem);
}

void SettingsWaitWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Q_EMIT quitRequested();
}

void SettingsWaitWindow::setProblem(const UnreadableSettingsFile& problem)
{
    m_file->setText(QStringLiteral("The settings file %1 is there, but it cannot be read.").arg(problem.path));
    m_reason->setText(problem.reason);
}

} // namespace scrivla
