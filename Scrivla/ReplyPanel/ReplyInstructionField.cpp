/*
 * Decides which key presses in the instruction text count as a submit and draws the field's state.
 * The editor reports Return through a signal that carries an out flag; the field answers in
 * editorReturn, and each submit passes the guard in submit(). State flows the other way: setInputs
 * stores the inputs and refresh hands them to the editor, the indicator and the beam. The free
 * functions turn inputs and modifiers into decisions and colours without touching a widget. The
 * editor's composing flag and the field's m_pressSubmitted carry state from one key event to the
 * next.
 */
#include "ReplyInstructionField.h"

#include "ReplyInputBeam.h"

#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/ExactPlainText.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace scrivla {

namespace {

bool isReturn(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

// The order of the tests decides mixed cases. A composition wins over every modifier, and Shift
// wins over the rest, so Control-Shift-Return is passed on and adds a line while Control-Return is
// swallowed. The keypad modifier is not tested, so the keypad's Enter submits like Return.
ReturnKeyAction returnKeyAction(bool composing, Qt::KeyboardModifiers modifiers)
{
    if (composing)
        return ReturnKeyAction::passOn;
    if (modifiers & Qt::ShiftModifier)
        return ReturnKeyAction::passOn;
    // Command, Control and Option of the Mac: Control, Alt and Meta here.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return ReturnKeyAction::consume;
    return ReturnKeyAction::submit;
}

// A completed reply does not block a submit by itself; it can be prepared again until it is
// inserted.
bool submitAllowed(const ReplyInstructionInputs& inputs)
{
    return inputs.enabled && inputs.canSubmit && !inputs.working && !inputs.inserted;
}

ReturnIndicatorLook returnIndicatorLook(const ReplyInstructionInputs& inputs, const QColor& green)
{
    ReturnIndicatorLook look;
    // Working is tested first, so a reply prepared again while completed is still set shows the
    // spinner and its texts, yet keeps the green fill and border chosen below. Inserted without
    // completed falls through to the plain Return texts.
    if (inputs.working) {
        look.accessibleLabel = u"Preparing reply"_s;
        look.help = u"Preparing your reply…"_s;
    } else if (inputs.completed && inputs.inserted) {
        look.accessibleLabel = u"Reply inserted into Mail"_s;
        look.help = u"Added to your Mail draft"_s;
    } else if (inputs.completed) {
        look.accessibleLabel = u"Reply prepared"_s;
        look.help = u"Reply prepared for review"_s;
    } else {
        look.accessibleLabel = u"Return key"_s;
        look.help = u"Press Return to prepare your reply"_s;
    }
    look.spinner = inputs.working;
    if (!inputs.working) {
        look.symbol = inputs.completed ? u"checkmark"_s : u"return"_s;
        look.symbolColor = inputs.completed ? green : VelmTheme::white(inputs.canSubmit ? 0.72 : 0.3);
    }
    look.fill = inputs.completed ? VelmTheme::withOpacity(green, 0.1) : VelmTheme::white(0.045);
    look.border = inputs.completed ? VelmTheme::withOpacity(green, 0.2) : VelmTheme::white(0.1);
    return look;
}

QColor instructionBorderColor(bool completed, bool increaseContrast, const QColor& green)
{
    // The completed green takes no account of increased contrast.
    if (completed)
        return VelmTheme::withOpacity(green, 0.35);
    return VelmTheme::white(increaseContrast ? 0.28 : 0.10);
}

// MARK: editor

ReplyInstructionEditor::ReplyInstructionEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFont(AppTypography::systemFont(12));
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, VelmTheme::primaryText());
    palette.setColor(QPalette::PlaceholderText, VelmTheme::white(0.4));
    setPalette(palette);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    // heightForLines counts line spacing and contents margins but no document margin, so any
    // margin here would cut off text.
    document()->setDocumentMargin(0);
    setAccessibleName(u"Your email instructions"_s);
    setAccessibleDescription(u"Press Return to write this email into Mail. Shift-Return adds a new line."_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Typing, wrapping at a new width and setting text can all change the document's size, so the
    // height follows this signal. The direct call below gives the field its first height, before
    // any change.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ReplyInstructionEditor::fitHeight);
    fitHeight();
}

int ReplyInstructionEditor::heightForLines(int lines) const
{
    // Five lines give the height of two, and the rest scrolls without bars. With a line spacing of
    // 15.4 two lines need 30.8, rounded up to 31 before the margins are added, so no pixel row is
    // lost.
    const int shown = std::clamp(lines, 1, 2);
    const QMargins margins = contentsMargins();
    return int(std::ceil(shown * QFontMetricsF(font()).lineSpacing())) + margins.top() + margins.bottom();
}

void ReplyInstructionEditor::fitHeight()
{
    // The plain text layout measures its document in lines.
    const int lines = int(std::ceil(document()->documentLayout()->documentSize().height()));
    setFixedHeight(heightForLines(lines));
}

void ReplyInstructionEditor::keyPressEvent(QKeyEvent* event)
{
    if (isReturn(event)) {
        bool handled = false;
        // The receiver must be connected directly, since the flag lives on this stack frame and is
        // read as soon as the signal returns.
        Q_EMIT returnPressed(event, &handled);
        if (handled) {
            event->accept();
            return;
        }
        // The base class would insert a line separator character for Shift-Return, so the break is
        // made by hand. During a composition the key goes on to the base class instead. A
        // read-only editor still accepts the key but inserts nothing.
        if (!m_composing) {
            // Shift-Return: a plain line feed, whatever the other modifiers.
            if (!isReadOnly())
                insertPlainText(u"\n"_s);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ReplyInstructionEditor::inputMethodEvent(QInputMethodEvent* event)
{
    QPlainTextEdit::inputMethodEvent(event);
    // An event that commits without new preedit text clears the flag, so the next Return counts as
    // a normal one.
    m_composing = !event->preeditString().isEmpty();
}

void ReplyInstructionEditor::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusedChanged(true);
}

void ReplyInstructionEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A composition does not outlast the focus; a flag left set would keep the next Return from
    // submitting. It is cleared before listeners hear of the change.
    m_composing = false;
    Q_EMIT focusedChanged(false);
}

// MARK: return indicator

ReplyReturnIndicator::ReplyReturnIndicator(QWidget* parent) : QWidget(parent)
{
    setFixedSize(29, 27);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner = new ProgressSpinner(10, this);
    // One element for assistive tools: the spinner says nothing of its own.
    setAccessibilityHidden(m_spinner);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_spinner->hide();
}

void ReplyReturnIndicator::setLook(const ReturnIndicatorLook& look)
{
    m_look = look;
    setAccessibleName(look.accessibleLabel);
    setAccessibleDescription(look.help);
    setToolTip(look.help);
    m_spinner->setVisible(look.spinner);
    update();
}

void ReplyReturnIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlassSurface(painter, QRectF(rect()), 6, {m_look.fill, m_look.border});
    if (m_look.symbol.isEmpty())
        return;
    const qreal side = QFontMetricsF(AppTypography::systemFont(12, QFont::DemiBold)).ascent();
    const QRectF mark((width() - side) / 2, (height() - side) / 2, side, side);
    SymbolImage::paint(painter, mark, m_look.symbol, m_look.symbolColor);
}

// MARK: field

ReplyInstructionField::ReplyInstructionField(Clock& clock, QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    m_editor = new ReplyInstructionEditor;
    row->addWidget(m_editor, 1, Qt::AlignVCenter);
    m_indicator = new ReplyReturnIndicator;
    row->addWidget(m_indicator, 0, Qt::AlignVCenter);
    // The beam is a child outside the layout, so resizeEvent has to give it its geometry.
    m_beam = new ReplyInputBeam(clock, this);
    m_beam->raise();

    connect(m_editor, &ReplyInstructionEditor::returnPressed, this, &ReplyInstructionField::editorReturn);
    connect(m_editor, &ReplyInstructionEditor::focusedChanged, this, &ReplyInstructionField::focusedChanged);
    m_exact = new ExactPlainText(m_editor);
    connect(m_exact, &ExactPlainText::edited, this, &ReplyInstructionField::textEdited);
    // refresh uses the editor, the indicator and the beam, so it must come after all three exist.
    refresh();
}

void ReplyInstructionField::setInputs(const ReplyInstructionInputs& inputs)
{
    if (m_inputs == inputs)
        return;
    m_inputs = inputs;
    refresh();
}

void ReplyInstructionField::setPlaceholder(const QString& placeholder)
{
    m_editor->setPlaceholderText(placeholder);
}

void ReplyInstructionField::setGreen(const QColor& green)
{
    m_green = green;
    refresh();
}

QString ReplyInstructionField::text() const
{
    return m_exact->text();
}

void ReplyInstructionField::setText(const QString& text)
{
    // Setting equal text returns early, which leaves the cursor where the user had it; other text
    // moves it to the end.
    if (text == m_exact->text())
        return;
    m_exact->setText(text);
    m_editor->moveCursor(QTextCursor::End);
}

bool ReplyInstructionField::focused() const
{
    return m_editor->hasFocus();
}

void ReplyInstructionField::setFocused(bool focused)
{
    if (focused)
        m_editor->setFocus(Qt::OtherFocusReason);
    else if (m_editor->hasFocus())
        m_editor->clearFocus();
}

void ReplyInstructionField::submit()
{
    if (submitAllowed(m_inputs))
        Q_EMIT submitted();
}

bool ReplyInstructionField::handleReturn(QKeyEvent* event)
{
    switch (returnKeyAction(m_editor->composing(), event->modifiers())) {
    case ReturnKeyAction::passOn:
        return false;
    case ReturnKeyAction::consume:
        return true;
    case ReturnKeyAction::submit:
        break;
    }
    // Recorded before submit(), because a listener to submitted may change the inputs at once, for
    // example to working, and the guard would then say no for a press that did submit.
    m_pressSubmitted = submitAllowed(m_inputs);
    submit();
    return true;
}

void ReplyInstructionField::editorReturn(QKeyEvent* event, bool* handled)
{
    // A new press starts with a clean flag. If Return is pressed while submitting is not allowed,
    // the flag stays false and a later repeat of the held key can still submit once the inputs
    // permit it; repeats after that stop at the flag.
    if (!event->isAutoRepeat()) {
        m_pressSubmitted = false;
        *handled = handleReturn(event);
        return;
    }
    // A held Return repeats the field's own submit, never a line break, and
    // submits at most once for the press.
    *handled = true;
    if (m_editor->composing() || m_pressSubmitted)
        return;
    m_pressSubmitted = submitAllowed(m_inputs);
    submit();
}

QColor ReplyInstructionField::borderColor() const
{
    return instructionBorderColor(m_inputs.completed, VelmDisplay::settings(this).increaseContrast, m_green);
}

void ReplyInstructionField::refresh()
{
    // Read-only rather than disabled, so the text can keep focus and be selected.
    m_editor->setReadOnly(!m_inputs.enabled);
    m_indicator->setLook(returnIndicatorLook(m_inputs, m_green));
    m_beam->setActive(m_inputs.working);
    update();
}

void ReplyInstructionField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlassSurface(painter, QRectF(rect()), radius, {VelmTheme::white(0.035), borderColor()});
}

void ReplyInstructionField::resizeEvent(QResizeEvent* event)
{
    m_beam->setGeometry(rect());
    m_beam->raise();
    QWidget::resizeEvent(event);
}

} // namespace scrivla
