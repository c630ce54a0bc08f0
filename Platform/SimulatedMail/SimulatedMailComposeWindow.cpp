/*
 * Keeps a Qt window and the model's compose fields in step, in both directions. The constructor
 * builds the editors, fills them from the model and only then connects their signals. From then on
 * typing goes from an editor's signal to the model's editText, and a model change comes back
 * through modelChanged to showLine or showBody. Text crosses as a single replaced range worked out
 * by difference. m_showing is shared by both directions: while it is set, the signal handlers and
 * modelChanged return early, so a change is not echoed to the side it came from.
 */
#include "SimulatedMailComposeWindow.h"

#include "Platform/Accessibility/AXNames.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

namespace scrivla::platform {

namespace {

// The smallest replacement turning `before` into `after`: the range of
// `before` it replaces and the text put there.
std::pair<AXRange, QString> difference(const QString& before, const QString& after)
{
    // Counts the equal characters at the front, then at the back, and replaces what lies between.
    // "Hello world" to "Hello, world" has prefix 5 and suffix 6, which gives the range {5, 0} and
    // the text ",". Equal strings give an empty range at the end and an empty text.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may only use characters the prefix has not taken. For "aa" to "aaa" the prefix is
    // 2, so the suffix stays 0 and "a" is inserted at 2; without the limit the suffix would reach
    // 2 and the range length would be -2.
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return {AXRange{prefix, before.size() - prefix - suffix}, after.mid(prefix, after.size() - prefix - suffix)};
}

// selectionStart is never after selectionEnd, whichever way the selection was made, so the length
// is not negative but the direction is lost. With no selection both are the caret position and the
// length is 0.
AXRange cursorRange(const QTextCursor& cursor)
{
    return AXRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

AXRange lineSelection(const QLineEdit& editor)
{
    // QLineEdit reports a selection start of -1 when nothing is selected, so a bare caret has to
    // be read from cursorPosition.
    if (editor.hasSelectedText())
        return AXRange{editor.selectionStart(), editor.selectionLength()};
    return AXRange{editor.cursorPosition(), 0};
}

// A recipient without a name is shown by address. No recipients give an empty string, which
// showLine takes as the sign to hide the label.
QString tokenText(const std::vector<SimulatedMail::Address>& recipients)
{
    QStringList shown;
    for (const SimulatedMail::Address& recipient : recipients)
        shown << (recipient.name.isEmpty() ? recipient.address : recipient.name);
    return shown.join(QStringLiteral(", "));
}

} // namespace

// The parameter `mail` hides the accessor of the same name and has been moved from by the time
// m_fields is set, hence `this->mail()` here and below. The result of composeWindow is
// dereferenced without a check, so `window` must be a compose window the model knows. m_fields is
// a copy of its element IDs.
SimulatedMailComposeWindow::SimulatedMailComposeWindow(std::shared_ptr<SimulatedMail> mail,
                                                       SimulatedMail::ElementID window)
    : SimulatedMailWindow(std::move(mail), window), m_fields(*this->mail().composeWindow(window))
{
    QToolBar* tools = addToolBar(QStringLiteral("Compose"));
    tools->setMovable(false);
    QAction* send = tools->addAction(QStringLiteral("Send"));
    // The simulated Mail never sends: the button is there as Mail's is.
    send->setEnabled(false);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const std::pair<QString, SimulatedMail::ElementID> recipientFields[] = {{QStringLiteral("To:"), m_fields.to},
                                                                           {QStringLiteral("Cc:"), m_fields.cc},
                                                                           {QStringLiteral("Bcc:"), m_fields.bcc},
                                                                           {QStringLiteral("Reply To:"), m_fields.replyTo}};
    // An element ID of 0 means the field is not shown: it gets no row, and recipientEditor later
    // returns null for it.
    for (const auto& [title, element] : recipientFields)
        if (element)
            addLineField(form, title, element, true);
    addLineField(form, QStringLiteral("Subject:"), m_fields.subject, false);
    // Relies on Subject being the line added last, so no other addLineField call may come between
    // these two statements.
    m_subject = m_lines.back().editor;

    // The box holds one item, the value the model has now. It is read once here; modelChanged does
    // not refresh it. An element without a value gives an empty item.
    const auto popUp = [&](const QString& title, SimulatedMail::ElementID element) {
        auto* box = new QComboBox(central);
        const auto value = this->mail().plainAttribute(element, AXAttribute::value);
        box->addItem(value ? value->text().value_or(QString()) : QString());
        if (const auto help = this->mail().plainAttribute(element, AXAttribute::help))
            box->setToolTip(help->text().value_or(QString()));
        form->addRow(title, box);
        return box;
    };
    m_from = popUp(QStringLiteral("From:"), m_fields.from);
    m_signature = popUp(QStringLiteral("Signature:"), m_fields.signature);

    m_body = new QPlainTextEdit(central);
    // Tab moves on to the next widget instead of typing a tab character into the mail.
    m_body->setTabChangesFocus(true);
    layout->addWidget(m_body, 1);
    setCentralWidget(central);

    // The first fill comes before the connections below, so putting the model's text into the
    // editors does not run the edit handlers.
    for (LineField& field : m_lines)
        showLine(field);
    showBody();
    for (LineField& field : m_lines)
        bindLine(field);
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] { bodyEdited(); });
    // The caret can move with nothing selected, and a selection can be dropped with the caret
    // staying put, so both signals lead to the same handler.
    connect(m_body, &QPlainTextEdit::cursorPositionChanged, this, [this] { bodyCaretMoved(); });
    connect(m_body, &QPlainTextEdit::selectionChanged, this, [this] { bodyCaretMoved(); });
    routePasteThroughMenu(m_body);
    m_body->installEventFilter(this);
    // The sender is the application, which outlives this window, so the connection is kept for the
    // destructor to cut.
    m_focusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });

    // The field the model focused has the keyboard when the window is active.
    modelChanged(this->mail().focusedElement(), SimulatedMail::Change::focus);
}

SimulatedMailComposeWindow::~SimulatedMailComposeWindow()
{
    // The editors go after this part of the window: nothing they report
    // while they go may reach it.
    disconnect(m_focusConnection);
    // Child widgets are deleted by QWidget's destructor, when m_fields and m_lines are already
    // gone. Given only a receiver, disconnect cuts every signal from the editor to this window.
    m_body->disconnect(this);
    for (const LineField& field : m_lines)
        field.editor->disconnect(this);
}

void SimulatedMailComposeWindow::reportBodyFrame()
{
    // While the window is hidden nothing is reported; showEvent catches up. The model's element
    // can also be gone while the window is still there.
    if (!isVisible() || !mail().exists(m_fields.body))
        return;
    // The frame is in screen coordinates, so it changes when the window moves even though the body
    // keeps its place inside it.
    const QPoint origin = m_body->mapToGlobal(QPoint(0, 0));
    mail().setFrame(m_fields.body, AXRect{{double(origin.x()), double(origin.y())},
                                          {double(m_body->width()), double(m_body->height())}});
}

void SimulatedMailComposeWindow::moveEvent(QMoveEvent* event)
{
    SimulatedMailWindow::moveEvent(event);
    // Moving the window sends the body no move event of its own, so the event filter alone would
    // miss this.
    reportBodyFrame();
}

void SimulatedMailComposeWindow::resizeEvent(QResizeEvent* event)
{
    SimulatedMailWindow::resizeEvent(event);
    reportBodyFrame();
}

void SimulatedMailComposeWindow::showEvent(QShowEvent* event)
{
    SimulatedMailWindow::showEvent(event);
    // Reports made before this point were dropped by the visibility check, so this gives the model
    // its first frame.
    reportBodyFrame();
}

bool SimulatedMailComposeWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Header rows coming and going move the body inside the window.
    if (watched == m_body && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        reportBodyFrame();
    // The event is only observed; it goes on to the base class and its answer decides whether the
    // body receives it.
    return SimulatedMailWindow::eventFilter(watched, event);
}

QLineEdit* SimulatedMailComposeWindow::recipientEditor(SimulatedMail::ComposeField field) const
{
    const SimulatedMail::ElementID element = [&] {
        switch (field) {
        case SimulatedMail::ComposeField::to: return m_fields.to;
        case SimulatedMail::ComposeField::cc: return m_fields.cc;
        case SimulatedMail::ComposeField::bcc: return m_fields.bcc;
        case SimulatedMail::ComposeField::replyTo: return m_fields.replyTo;
        // Fields that are not recipient fields map to 0, which the loop below refuses to match, so
        // asking for one of them gives null.
        default: return SimulatedMail::ElementID(0);
        }
    }();
    for (const LineField& line : m_lines)
        if (element && line.element == element)
            return line.editor;
    return nullptr;
}

// Adds one form row and records it in m_lines. A recipient row puts a token label and the editor
// side by side in one container; on a plain row `tokens` stays null, and showLine uses that to
// tell the two apart.
void SimulatedMailComposeWindow::addLineField(QFormLayout* form, const QString& title,
                                              SimulatedMail::ElementID element, bool recipients)
{
    LineField field{element, new QLineEdit(this), nullptr};
    if (recipients) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        field.tokens = new QLabel(row);
        // Names come from mail data; as plain text, a name such as "<b>Bob</b>" is shown literally
        // instead of being rendered as markup.
        field.tokens->setTextFormat(Qt::PlainText);
        layout->addWidget(field.tokens);
        layout->addWidget(field.editor, 1);
        form->addRow(title, row);
    } else {
        form->addRow(title, field.editor);
    }
    routePasteThroughMenu(field.editor);
    m_lines.push_back(field);
}

// The handlers capture the editor and the element ID by value, not the LineField, so they do not
// depend on where m_lines keeps its entries.
void SimulatedMailComposeWindow::bindLine(LineField& field)
{
    QLineEdit* editor = field.editor;
    const SimulatedMail::ElementID element = field.element;
    // textEdited reports edits by the person but not setText, so showLine's rewriting does not
    // arrive here.
    connect(editor, &QLineEdit::textEdited, this, [this, editor, element] {
        if (m_showing || !mail().exists(element))
            return;
        // The model still holds the text from before the edit. With "Jo" in the model and "Jon" in
        // the editor this sends the range {2, 0}, the text "n" and the caret {3, 0}. m_showing is
        // not set here; if the change is reported back, showLine finds text and selection equal
        // and leaves them alone.
        const auto [range, inserted] = difference(mail().text(element), editor->text());
        mail().editText(element, range, inserted, lineSelection(*editor));
    });
    const auto caretMoved = [this, editor, element] {
        // Differing text means an edit is still on its way, and the caret would refer to a text
        // the model does not have yet. The edit handler sends the caret along with the text.
        if (m_showing || !mail().exists(element) || mail().text(element) != editor->text())
            return;
        mail().setSelection(element, lineSelection(*editor));
    };
    connect(editor, &QLineEdit::cursorPositionChanged, this, caretMoved);
    connect(editor, &QLineEdit::selectionChanged, this, caretMoved);
}

void SimulatedMailComposeWindow::showLine(const LineField& field)
{
    // The earlier value is restored at the end, so a call made while the guard is already set does
    // not clear it for the outer caller.
    const bool showing = std::exchange(m_showing, true);
    if (field.tokens) {
        const QString tokens = tokenText(mail().recipients(field.element));
        field.tokens->setText(tokens);
        field.tokens->setVisible(!tokens.isEmpty());
    }
    const QString text = mail().text(field.element);
    // setText clears the selection and the undo history and moves the caret to the end, so it is
    // avoided when the text already matches.
    if (field.editor->text() != text)
        field.editor->setText(text);
    // The selection comes after the text because its positions count in the model's current text.
    const AXRange selection = mail().selection(field.element);
    if (lineSelection(*field.editor) != selection) {
        // An empty range is only a caret; setCursorPosition places it and drops a selection left
        // in the editor.
        if (selection.length > 0)
            field.editor->setSelection(int(selection.location), int(selection.length));
        else
            field.editor->setCursorPosition(int(selection.location));
    }
    m_showing = showing;
}

void SimulatedMailComposeWindow::showBody()
{
    const bool showing = std::exchange(m_showing, true);
    const QString shown = m_body->toPlainText();
    const QString text = mail().text(m_fields.body);
    if (shown != text) {
        // Only the part that changed is rewritten: the view keeps its scroll
        // position and the rest of the text stays as it is.
        const auto [range, inserted] = difference(shown, text);
        // A separate cursor on the document makes the change, so the person's own cursor is not
        // used for the edit. insertText first removes what is selected: "Dear Bob" to "Dear Rob"
        // selects {5, 1} and puts "R" there.
        QTextCursor edit(m_body->document());
        edit.setPosition(int(range.location));
        edit.setPosition(int(range.location + range.length), QTextCursor::KeepAnchor);
        edit.insertText(inserted);
    }
    const AXRange selection = mail().selection(m_fields.body);
    QTextCursor caret = m_body->textCursor();
    // Equal ranges are left alone, which also keeps a selection made backwards: the range has no
    // direction, and setting it again would put the caret at its end.
    if (cursorRange(caret) != selection) {
        caret.setPosition(int(selection.location));
        caret.setPosition(int(selection.location + selection.length), QTextCursor::KeepAnchor);
        m_body->setTextCursor(caret);
    }
    m_showing = showing;
}

void SimulatedMailComposeWindow::bodyEdited()
{
    if (m_showing || !mail().exists(m_fields.body))
        return;
    const QString shown = m_body->toPlainText();
    const QString text = mail().text(m_fields.body);
    // textChanged is also emitted when only formatting changes; there is nothing to send then.
    if (shown == text)
        return;
    const auto [range, inserted] = difference(text, shown);
    // With the guard set, modelChanged returns before showBody if the model reports this edit
    // while it is being made.
    const bool showing = std::exchange(m_showing, true);
    mail().editText(m_fields.body, range, inserted, cursorRange(m_body->textCursor()));
    m_showing = showing;
}

void SimulatedMailComposeWindow::bodyCaretMoved()
{
    if (m_showing || !mail().exists(m_fields.body))
        return;
    // During an edit the caret moves before the text is sent; the edit
    // carries the caret with it.
    if (m_body->toPlainText() != mail().text(m_fields.body))
        return;
    const bool showing = std::exchange(m_showing, true);
    mail().setSelection(m_fields.body, cursorRange(m_body->textCursor()));
    m_showing = showing;
}

void SimulatedMailComposeWindow::focusChanged(QWidget* now)
{
    // `now` is null when the application loses the focus, and it may belong to another window.
    // Neither case changes which field the model has focused.
    if (m_showing || !now || now->window() != this || !mail().exists(element()))
        return;
    // Widgets that are neither the body nor a line editor, such as the pop-ups, leave this at 0,
    // and the model's focus stays where it was.
    SimulatedMail::ElementID focused = now == m_body ? m_fields.body : 0;
    for (const LineField& field : m_lines)
        if (field.editor == now)
            focused = field.element;
    if (focused && mail().focusedElement() != focused) {
        const bool showing = std::exchange(m_showing, true);
        mail().focus(focused);
        m_showing = showing;
    }
}

void SimulatedMailComposeWindow::modelChanged(SimulatedMail::ElementID element, SimulatedMail::Change change)
{
    // The base class is told of every change, even while m_showing is set or after the window's
    // element is gone.
    SimulatedMailWindow::modelChanged(element, change);
    if (m_showing || !mail().exists(this->element()))
        return;
    using Change = SimulatedMail::Change;
    if (change == Change::text || change == Change::selection) {
        if (element == m_fields.body)
            showBody();
        // A recipient field's tokens are refreshed here too, since showLine reads them along with
        // the text.
        for (const LineField& field : m_lines)
            if (field.element == element)
                showLine(field);
        return;
    }
    // A focus change in another compose window or viewer must not move the keyboard focus inside
    // this one.
    if (change != Change::focus || mail().focusedWindow() != this->element())
        return;
    const SimulatedMail::ElementID focused = mail().focusedElement();
    QWidget* target = focused == m_fields.body ? static_cast<QWidget*>(m_body) : nullptr;
    for (const LineField& field : m_lines)
        if (field.element == focused)
            target = field.editor;
    // focusWidget is the child this window remembers even while inactive. Setting the focus can
    // run focusChanged at once, hence the guard around it.
    if (target && focusWidget() != target) {
        const bool showing = std::exchange(m_showing, true);
        target->setFocus(Qt::OtherFocusReason);
        m_showing = showing;
    }
}

} // namespace scrivla::platform
