#pragma once
// A compose window of the simulated Mail as a person sees it: the recipient
// fields the model shows (their tokens, then what is being typed), Subject,
// the From and Signature pop-ups and the body as a plain-text editor, whose
// place on the screen the model's body reports.
//
// The model holds the text: typing, moving the caret and selecting edit the
// model's field (which posts what Mail posts), and a change made through
// Accessibility, a paste or a script is shown here. An outside change only
// rewrites the part of the text that differs, so the caret stays where the
// model keeps it.

#include "SimulatedMailWindow.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace scrivla::platform {

class SimulatedMailComposeWindow final : public SimulatedMailWindow {
    Q_OBJECT

public:
    SimulatedMailComposeWindow(std::shared_ptr<SimulatedMail> mail, SimulatedMail::ElementID window);
    ~SimulatedMailComposeWindow() override;

    QPlainTextEdit* body() const { return m_body; }
    QLineEdit* subject() const { return m_subject; }
    // The editor of a recipient field ("Mail.toField"…); null when not shown.
    QLineEdit* recipientEditor(SimulatedMail::ComposeField field) const;

protected:
    void modelChanged(SimulatedMail::ElementID element, SimulatedMail::Change change) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LineField {
        SimulatedMail::ElementID element = 0;
        QLineEdit* editor = nullptr;
        QLabel* tokens = nullptr; // recipient fields only
    };

    void addLineField(QFormLayout* form, const QString& title, SimulatedMail::ElementID element,
                      bool recipients);
    void bindLine(LineField& field);
    void showLine(const LineField& field);
    void showBody();
    void bodyEdited();
    void bodyCaretMoved();
    void focusChanged(QWidget* now);
    // Where the body is on the screen, as Accessibility reports it.
    void reportBodyFrame();

    SimulatedMail::ComposeWindow m_fields;
    std::vector<LineField> m_lines;
    QPlainTextEdit* m_body = nullptr;
    QLineEdit* m_subject = nullptr;
    QComboBox* m_from = nullptr;
    QComboBox* m_signature = nullptr;
    // Set while a model change is shown, so it is not sent back.
    bool m_showing = false;
    QMetaObject::Connection m_focusConnection;
};

} // namespace scrivla::platform
