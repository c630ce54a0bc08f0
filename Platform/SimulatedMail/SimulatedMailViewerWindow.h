#pragma once
// The message viewer of the simulated Mail as a person sees it: the accounts'
// mailboxes, the messages of the one shown (Mail's marks: unread in bold with
// a dot, else a replied arrow, and a flag; sender, subject, date received in
// the locale's short form) and the text of the message selected alone,
// read-only. Choosing a mailbox or messages changes the model's viewer, so
// what scripts and Accessibility read is what is shown; the model's changes
// (new mail, marks, a script's selection) show at once. The toolbar holds
// Mail's Get New Mail, New Message, Reply, Reply All and Forward items.

#include "SimulatedMailWindow.h"

class QLabel;
class QPlainTextEdit;
class QTreeWidget;

namespace scrivla::platform {

class SimulatedMailViewerWindow final : public SimulatedMailWindow {
    Q_OBJECT

public:
    SimulatedMailViewerWindow(std::shared_ptr<SimulatedMail> mail, SimulatedMail::ElementID window);

    // The columns of the message list.
    enum Column { statusColumn, flagColumn, fromColumn, subjectColumn, dateColumn, columnCount };

    QTreeWidget* mailboxList() const { return m_mailboxes; }
    QTreeWidget* messageList() const { return m_messages; }
    // From, subject and date of the message shown.
    QLabel* headerLine() const { return m_header; }
    QPlainTextEdit* messageText() const { return m_text; }

protected:
    void modelChanged(SimulatedMail::ElementID element, SimulatedMail::Change change) override;

private:
    void showMailboxes();
    void showMessages();
    void showMessageMarks();
    void showSelection();
    void mailboxChosen();
    void messagesChosen();

    QTreeWidget* m_mailboxes = nullptr;
    QTreeWidget* m_messages = nullptr;
    QLabel* m_header = nullptr;
    QPlainTextEdit* m_text = nullptr;
    std::vector<SimulatedMail::MessageID> m_listed;
    bool m_showing = false;
};

} // namespace scrivla::platform
