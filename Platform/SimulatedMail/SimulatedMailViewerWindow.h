#pragma once
// The message viewer of the simulated Mail as a person sees it: the accounts'
// mailboxes, the messages of the one shown (sender, subject, date) and the
// text of the message selected alone, read-only. Choosing a mailbox or
// messages changes the model's viewer, so what scripts and Accessibility read
// is what is shown. The toolbar holds Mail's New Message, Reply, Reply All
// and Forward items.

#include "SimulatedMailWindow.h"

class QLabel;
class QPlainTextEdit;
class QTreeWidget;

namespace scrivla::platform {

class SimulatedMailViewerWindow final : public SimulatedMailWindow {
    Q_OBJECT

public:
    SimulatedMailViewerWindow(std::shared_ptr<SimulatedMail> mail, SimulatedMail::ElementID window);

    QTreeWidget* mailboxList() const { return m_mailboxes; }
    QTreeWidget* messageList() const { return m_messages; }
    QPlainTextEdit* messageText() const { return m_text; }

protected:
    void modelChanged(SimulatedMail::ElementID element, SimulatedMail::Change change) override;

private:
    void showMailboxes();
    void showMessages();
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
