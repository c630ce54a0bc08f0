#pragma once
// The field in which the user says what the reply should say. Return
// prepares the reply through one guarded submit; Shift-Return adds a line;
// an input method's composition is committed, never submitted. A return
// indicator at the trailing end tells what Return will do, and the input
// beam runs round the field while a reply is prepared. The field keeps no
// reply state: the reply view sets its inputs and hears its signals.

#include <QColor>
#include <QPlainTextEdit>
#include <QWidget>

class QKeyEvent;

namespace scrivla {

class Clock;
class ExactPlainText;
class ProgressSpinner;
class ReplyInputBeam;

struct ReplyInstructionInputs {
    bool working = false;
    bool completed = false;
    bool inserted = false;
    // The text may be edited.
    bool enabled = true;
    bool canSubmit = false;

    bool operator==(const ReplyInstructionInputs&) const = default;
};

// What a Return key-down does, before the submit guard.
enum class ReturnKeyAction {
    // Not handled: the text field commits a composition or adds a line.
    passOn,
    // Handled, nothing happens.
    consume,
    // Handled; the guarded submit runs.
    submit,
};

ReturnKeyAction returnKeyAction(bool composing, Qt::KeyboardModifiers modifiers);
bool submitAllowed(const ReplyInstructionInputs& inputs);

struct ReturnIndicatorLook {
    QString accessibleLabel;
    QString help;
    bool spinner = false;
    // Empty while the spinner shows.
    QString symbol;
    QColor symbolColor;
    QColor fill;
    QColor border;

    bool operator==(const ReturnIndicatorLook&) const = default;
};

ReturnIndicatorLook returnIndicatorLook(const ReplyInstructionInputs& inputs, const QColor& green);
QColor instructionBorderColor(bool completed, bool increaseContrast, const QColor& green);

// The text view: no frame or background, one line growing to two.
class ReplyInstructionEditor final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ReplyInstructionEditor(QWidget* parent = nullptr);

    // An input method's composition is in progress.
    bool composing() const { return m_composing; }
    // The height of `lines` lines of text, one to two.
    int heightForLines(int lines) const;

Q_SIGNALS:
    // A Return key-down or an auto-repeat; `handled` tells the editor to
    // leave the key alone.
    void returnPressed(QKeyEvent* event, bool* handled);
    void focusedChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void fitHeight();

    bool m_composing = false;
};

class ReplyReturnIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit ReplyReturnIndicator(QWidget* parent = nullptr);

    void setLook(const ReturnIndicatorLook& look);
    const ReturnIndicatorLook& look() const { return m_look; }
    ProgressSpinner* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReturnIndicatorLook m_look;
    ProgressSpinner* m_spinner;
};

class ReplyInstructionField final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal radius = 10;

    explicit ReplyInstructionField(Clock& clock, QWidget* parent = nullptr);

    const ReplyInstructionInputs& inputs() const { return m_inputs; }
    void setInputs(const ReplyInstructionInputs& inputs);
    void setPlaceholder(const QString& placeholder);
    const QColor& green() const { return m_green; }
    void setGreen(const QColor& green);

    QString text() const;
    // Sets the text without reporting it back as an edit.
    void setText(const QString& text);
    bool focused() const;
    void setFocused(bool focused);

    // Submits when the inputs allow it.
    void submit();
    // The Return decision for a key-down; true when handled.
    bool handleReturn(QKeyEvent* event);

    QColor borderColor() const;
    ReplyInstructionEditor* editor() const { return m_editor; }
    ReplyReturnIndicator* indicator() const { return m_indicator; }
    ReplyInputBeam* beam() const { return m_beam; }

Q_SIGNALS:
    void textEdited(const QString& text);
    void focusedChanged(bool focused);
    // The instructions are submitted (at most once per Return press).
    void submitted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void editorReturn(QKeyEvent* event, bool* handled);

    ReplyInstructionInputs m_inputs;
    QColor m_green = QColor::fromRgbF(0.32f, 0.86f, 0.58f);
    ReplyInstructionEditor* m_editor;
    ReplyReturnIndicator* m_indicator;
    ReplyInputBeam* m_beam;
    ExactPlainText* m_exact;
    // The current Return press has submitted already.
    bool m_pressSubmitted = false;
};

} // namespace scrivla
