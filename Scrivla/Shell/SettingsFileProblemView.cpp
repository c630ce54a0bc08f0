/*
 * Shows a settings file problem as wrapped labels and one-line read-only fields, and builds and
 * sizes the windows around that view. A window calls layOutSettingsWindow once, then for each
 * problem setProblem on the returned view and fitSettingsWindow after it, since the width is
 * measured from the texts the fields hold at that moment.
 */
#include "SettingsFileProblemView.h"

#include "Scrivla/UI/VelmTheme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace scrivla {

namespace {

constexpr int leastWidth = 440;

// One whole line: it scrolls, never wraps, and shows its start.
QLineEdit* wholeLine(QWidget* parent)
{
    auto* line = new QLineEdit(parent);
    line->setReadOnly(true);
    line->setFrame(false);
    // On the window's own ground, as the texts around it.
    QPalette ground;
    ground.setColor(QPalette::Base, Qt::transparent);
    line->setPalette(ground);
    line->setFocusPolicy(Qt::ClickFocus);
    return line;
}

void showWhole(QLineEdit& line, const QString& text)
{
    line.setText(text);
    // setText leaves the cursor at the end, which would scroll a long path to its tail.
    line.setCursorPosition(0);
    line.setToolTip(text);
}

int lineWidth(const QLineEdit& line)
{
    // The field's own margins and the room its cursor takes.
    const QMargins margins = line.textMargins() + line.contentsMargins();
    return line.fontMetrics().horizontalAdvance(line.text()) + margins.left() + margins.right() + 8;
}

// A path and the system's words come from outside the program.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Left to itself, QLabel guesses the format and could take a text with tags in it for rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

SettingsFileProblemView::SettingsFileProblemView(QWidget* parent) : QWidget(parent)
{
    m_lead = plainLabel({}, this);
    m_file = wholeLine(this);
    m_reason = plainLabel({}, this);
    m_command = wholeLine(this);
    m_command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_lead);
    layout->addWidget(m_file);
    layout->addWidget(m_reason);
    layout->addWidget(m_command);
}

void SettingsFileProblemView::setProblem(const UnreadableSettingsFile& problem)
{
    m_lead->setText(problem.lead);
    showWhole(*m_file, problem.path);
    m_reason->setText(problem.reason);
    showWhole(*m_command, problem.command);
    m_command->setVisible(!problem.command.isEmpty());
}

int SettingsFileProblemView::wholeWidth() const
{
    int wanted = lineWidth(*m_file);
    // isHidden asks only whether the field itself was hidden; isVisible would also be false before
    // the window is first shown, which is when the first fit runs.
    if (!m_command->isHidden())
        wanted = std::max(wanted, lineWidth(*m_command));
    return wanted;
}

SettingsFileProblemView* layOutSettingsWindow(QWidget& window, const QString& title, const QString& note,
                                              QPushButton* button)
{
    window.setWindowTitle(QStringLiteral("Scrivla"));
    VelmTheme::darken(window);
    auto* heading = plainLabel(title, &window);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    auto* view = new SettingsFileProblemView(&window);
    // The callers make the button without a parent; from here on the window owns it.
    button->setParent(&window);
    button->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(view);
    layout->addWidget(plainLabel(note, &window));
    layout->addSpacing(6);
    layout->addLayout(buttons);
    return view;
}

void fitSettingsWindow(QWidget& window, const SettingsFileProblemView& view)
{
    const QMargins margins = window.layout()->contentsMargins();
    const QScreen* shown = window.screen();
    // With 1000 available the limit is 900: side margins of 40 turn lines of 600 into 640, lines
    // of 300 into the least 440 and lines of 1200 into the limit. The max keeps the limit from
    // falling below 440 on a tiny screen, as std::clamp needs its bounds in order.
    const int widest = shown ? std::max(leastWidth, shown->availableGeometry().width() * 9 / 10) : leastWidth * 2;
    window.setFixedWidth(std::clamp(view.wholeWidth() + margins.left() + margins.right(), leastWidth, widest));
    window.layout()->activate();
    // The wrapped labels make the height depend on the width, so the width is fixed first. If the
    // layout gives no such height, the size hint serves.
    const int tall = window.heightForWidth(window.width());
    window.setFixedHeight(tall > 0 ? tall : window.sizeHint().height());
}

} // namespace scrivla
