/*
 * Keeps the field and the composition's problem text in step in both directions: typing reaches
 * setProblem() through ExactPlainText, and refresh() loads the model's text back when the two
 * differ. Focus is mirrored the same way, with the field reporting its focus events to the view
 * and followFocus() applying the view's state to the field. The field also sets its own height as
 * the text changes and turns Return into a call of generate().
 */
#include "ComposerInstructionsSection.h"

#include "ComposerStyle.h"
#include "NewEmailComposerView.h"

#include "Scrivla/Drafting/NewEmailComposerModel.h"
#include "Scrivla/UI/ExactPlainText.h"
#include "Scrivla/UI/VelmFieldStyle.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Compose/NewEmailDraft.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QVBoxLayout>

namespace scrivla {

using namespace composer;

// The fixed prefix shares the directions limit with the user's text, so its length comes off
// first. With a limit of 500 and a prefix of 20, 480 would remain; a limit of 10 would give 0, not
// -10.
qsizetype ComposerInstructionsSection::instructionLimit(const DraftComposerModel& model)
{
    return std::max<qsizetype>(0, model.directionsLimit() - NewEmailDraft::directionPrefix().size());
}

QString ComposerInstructionsSection::limitNotice(qsizetype limit)
{
    return QStringLiteral("Use up to ") + QString::number(limit) +
           QStringLiteral(" characters with these writing settings.");
}

ComposerInstructionsSection::Field::Field(ComposerInstructionsSection& section) : m_section(section)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QPlainTextEdit::textChanged, this, &Field::fitHeight);
}

// Counts lines as wrapped, not paragraphs: one short paragraph and one wrapped over two lines make
// 3. A block not laid out yet counts as one line. An empty text has one block and still shows 2
// lines; seven lines show 4 and scroll.
int ComposerInstructionsSection::Field::visibleLines() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::clamp(lines, 2, 4);
}

void ComposerInstructionsSection::Field::fitHeight()
{
    // The kit's inset lies in the viewport margins.
    const QMargins around = viewportMargins();
    const int margins = int(document()->documentMargin() * 2) + 2 * frameWidth() + around.top() + around.bottom();
    setFixedHeight(fontMetrics().lineSpacing() * visibleLines() + margins);
}

// The keypad's Enter carries KeypadModifier, which is masked out so that it submits as well.
// Return with Shift or another modifier goes on to the editor, as does Return during a
// composition, where it belongs to the input method.
void ComposerInstructionsSection::Field::keyPressEvent(QKeyEvent* event)
{
    const bool submit = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (submit && !m_composing) {
        m_section.m_view.composition().generate();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerInstructionsSection::Field::inputMethodEvent(QInputMethodEvent* event)
{
    // Committing or cancelling a composition arrives with an empty preedit text, which lets Return
    // submit again.
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void ComposerInstructionsSection::Field::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    m_section.m_view.setInstructionsFocused(true);
}

void ComposerInstructionsSection::Field::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_section.m_view.setInstructionsFocused(false);
}

ComposerInstructionsSection::ComposerInstructionsSection(NewEmailComposerView& view) : m_view(view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(makeLabel(heading, headingFont(), VelmTheme::primaryText()));
    m_field = new Field(*this);
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(accessibleName);
    m_field->setFont(defaultFont());
    VelmFieldStyle::apply(m_field);
    m_exact = new ExactPlainText(m_field);
    m_exact->setText(view.composition().problem());
    layout->addWidget(m_field);
    m_notice = makeLabel(QString(), smallFont(), tintColor());
    m_notice->setWordWrap(true);
    layout->addWidget(m_notice);
    // Needs the font, style and first text set above, because all of them enter into the height.
    m_field->fitHeight();

    // Written only on a real change, so the model's own refresh cannot loop.
    connect(m_exact, &ExactPlainText::edited, this, [this](const QString& typed) {
        if (typed != m_view.composition().problem())
            m_view.composition().setProblem(typed);
    });
}

// Loading the text moves the cursor, so equal text is left alone and typing is not interrupted; a
// text from elsewhere puts the cursor at its end. The limit is worked out anew here because it
// changes with the writing settings. Text over the limit is kept whole and just brings up the
// notice; text exactly at the limit does not.
void ComposerInstructionsSection::refresh()
{
    const QString& problem = m_view.composition().problem();
    if (m_exact->text() != problem) {
        m_exact->setText(problem);
        m_field->moveCursor(QTextCursor::End);
    }
    const qsizetype limit = instructionLimit(m_view.model());
    m_notice->setVisible(problem.size() > limit);
    m_notice->setText(limitNotice(limit));
}

// The hasFocus() checks make this a no-op when the field already agrees, so a focus change the
// field itself reported does not start another one.
void ComposerInstructionsSection::followFocus()
{
    assertMainThread();
    if (m_view.instructionsFocused()) {
        if (!m_field->hasFocus())
            m_field->setFocus(Qt::OtherFocusReason);
    } else if (m_field->hasFocus()) {
        m_field->clearFocus();
    }
}

} // namespace scrivla
