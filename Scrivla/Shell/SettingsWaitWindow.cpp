#include "SettingsWaitWindow.h"

#include <QCloseEvent>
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
    auto* title = plainLabel(QStringLiteral("Scrivla can’t read your settings"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    auto* file = plainLabel(QStringLiteral("This settings file is there, but it cannot be read:"), this);
    // The path on a line of its own, whole, so it reads (and copies) as one.
    m_file = plainLabel({}, this);
    m_file->setWordWrap(false);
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
    layout->setContentsMargins(sideMargin, 20, sideMargin, 16);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(file);
    layout->addWidget(m_file);
    layout->addWidget(m_reason);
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
    m_file->setText(problem.path);
    m_reason->setText(problem.reason);
    fitToTexts();
}

void SettingsWaitWindow::fitToTexts()
{
    // Wide enough for the path on one line, as far as the screen allows;
    // a path wider still wraps rather than being cut.
    const QScreen* shown = screen();
    const int widest = shown ? std::max(leastWidth, shown->availableGeometry().width() * 9 / 10) : leastWidth * 2;
    const int wanted = m_file->fontMetrics().horizontalAdvance(m_file->text()) + 2 * sideMargin + 2;
    m_file->setWordWrap(wanted > widest);
    setFixedWidth(std::clamp(wanted, leastWidth, widest));
    // As tall as the texts at that width: no gaps spread between them.
    layout()->activate();
    const int tall = heightForWidth(width());
    setFixedHeight(tall > 0 ? tall : sizeHint().height());
}

} // namespace scrivla
