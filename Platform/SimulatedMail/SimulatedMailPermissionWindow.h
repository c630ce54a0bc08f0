#pragma once
// The small window in which a person answers for the system when Scrivla
// asks for the Accessibility permission: for the prompt, or for the privacy
// pane of the settings. Allow and Deny set the simulated Mail's trust flag
// and close the window. Main thread only; needs a QApplication.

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

private:
    void answer(bool allowed);

    std::shared_ptr<SimulatedMail> m_mail;
    SimulatedMail::PermissionRequest m_request = SimulatedMail::PermissionRequest::prompt;
    QLabel* m_heading;
    QLabel* m_detail;
    QPushButton* m_allow;
    QPushButton* m_deny;
};

} // namespace scrivla::platform
