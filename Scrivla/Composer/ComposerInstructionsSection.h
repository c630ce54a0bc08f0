#pragma once
// The composer's instructions: the heading, the field that grows from two to
// four lines (Return generates, outside an input method's composition) and
// the notice shown while the instructions exceed what the current writing
// settings leave room for.

#include <QPlainTextEdit>
#include <QWidget>

class QLabel;

namespace scrivla {

class DraftComposerModel;
class ExactPlainText;
class NewEmailComposerView;

class ComposerInstructionsSection final : public QWidget {
    Q_OBJECT

public:
    static inline const QString heading = QStringLiteral("What would you like to say?");
    static inline const QString placeholder =
        QStringLiteral("e.g. Explain that the invoice was already paid and ask them to check the reference.");
    static inline const QString accessibleName = QStringLiteral("New email instructions");

    // The UTF-16 units the instructions may take with the model's current
    // writing settings; never negative.
    static qsizetype instructionLimit(const DraftComposerModel& model);
    static QString limitNotice(qsizetype limit);

    class Field final : public QPlainTextEdit {
    public:
        explicit Field(ComposerInstructionsSection& section);

        // The lines shown: two to four.
        int visibleLines() const;
        void fitHeight();

    protected:
        void keyPressEvent(QKeyEvent* event) override;
        void inputMethodEvent(QInputMethodEvent* event) override;
        void focusInEvent(QFocusEvent* event) override;
        void focusOutEvent(QFocusEvent* event) override;

    private:
        ComposerInstructionsSection& m_section;
        bool m_composing = false;
    };

    explicit ComposerInstructionsSection(NewEmailComposerView& view);

    void refresh();
    // Moves the keyboard focus as the view's focus state says.
    void followFocus();

    Field* field() const { return m_field; }
    QLabel* notice() const { return m_notice; }

private:
    NewEmailComposerView& m_view;
    Field* m_field;
    ExactPlainText* m_exact;
    QLabel* m_notice;
};

} // namespace scrivla
