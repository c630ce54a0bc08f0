#include "SettingsWaitWindow.h"

#include "Scrivla/UI/VelmTheme.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace scrivla {

namespace {

constexpr int leastWidth = 440;
constexpr int sideMargin = 20;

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
    VelmTheme::darken(*this);
    auto* title = plainLabel(QStringLiteral("Scrivla can’t read your settings"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    m_lead = plainLabel({}, this);
    // The path and the command on lines of their own, whole, so each reads
    // (and copies) as one.
    m_file = plainLabel({}, this);
    m_file->setWordWrap(false);
    m_reason = plainLabel({}, this);
    m_command = plainLabel({}, this);
    m_command->setWordWrap(false);
    m_command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
    layout->setContentsMargins(sideMargin, 20, sideMargin, 16);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(m_lead);
    layout->addWidget(m_file);
    layout->addWidget(m_reason);
    layout->addWidget(m_command);
    layout->addWidget(waiting);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setProblem(problem);
}

void SettingsWaitWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Q_EMIT quitRequested();
}

void SettingsWaitWindow::setProblem(const UnreadableSettingsFile& problem)
{
    m_lead->setText(problem.lead);
    m_file->setText(problem.path);
    m_reason->setText(problem.reason);
    m_command->setText(problem.command);
    m_command->setVisible(!problem.command.isEmpty());
    fitToTexts();
}

void SettingsWaitWindow::fitToTexts()
{
    // Wide enough for the path and the command each on one line, as far as
    // the screen allows; one wider still wraps rather than being cut.
    const QScreen* shown = screen();
    const int widest = shown ? std::max(leastWidth, shown->availableGeometry().width() * 9 / 10) : leastWidth * 2;
    int wanted = 0;
    for (QLabel* whole : {m_file, m_command}) {
        const int width = whole->fontMetrics().horizontalAdvance(whole->text()) + 2 * sideMargin + 2;
        whole->setWordWrap(width > widest);
        if (!whole->isHidden())
            wanted = std::max(wanted, width);
    }
    setFixedWidth(std::clamp(wanted, leastWidth, widest));
    // As tall as the texts at that width: no gaps spread between them.
    layout()->activate();
    const int tall = heightForWidth(width());
    setFixedHeight(tall > 0 ? tall : sizeHint().height());
}

} // namespace scrivla
