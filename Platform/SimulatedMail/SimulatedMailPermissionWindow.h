#pragma once
// The small window in which a person answers for the system when Scrivla
// asks for a permission: Accessibility (its prompt or its privacy pane) or
// the Automation of Mail (its consent prompt or its pane). Allow and Deny set
// the simulated Mail's trust flag or Automation consent and close the
// window; an Automation prompt closed unanswered leaves the consent not yet
// asked. Main thread only; needs a QApplication.

#include "SimulatedMail.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace scrivla::platform {

class SimulatedMailPermissionWindow final : public QWidget {
    Q_OBJECT

public:
    explicit SimulatedMailPermissionWindow(std::shared_ptr<SimulatedMail> mail, QWidget* parent = nullptr);

    // Shows what `request` asks, with the trust as it is now.
    void present(SimulatedMail::PermissionRequest request);
    SimulatedMail::PermissionRequest request() const { return m_request; }

    QPushButton* allowButton() const { return m_allow; }
    QPushButton* denyButton() const { return m_deny; }
    QString heading() const;
    QString detail() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void answer(bool allowed);
    bool asksForAutomation() const;

    std::shared_ptr<SimulatedMail> m_mail;
    SimulatedMail::PermissionRequest m_request = SimulatedMail::PermissionRequest::prompt;
    QLabel* m_heading;
    QLabel* m_detail;
    QPushButton* m_allow;
    QPushButton* m_deny;
    bool m_answered = false;
};

} // namespace scrivla::platform
