/*
 * Puts a permission question to the person and passes the answer to the simulated Mail. present()
 * stores the request and sets the texts from it; the stored request later decides whether a click
 * goes to the Automation consent or to the trust flag. Both buttons run through answer(), which
 * closes the window, so closeEvent() also runs after a click and relies on m_answered to tell that
 * from a plain close. present() clears that flag, since a newly shown question has no answer yet.
 */
#include "SimulatedMailPermissionWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivla::platform {

SimulatedMailPermissionWindow::SimulatedMailPermissionWindow(std::shared_ptr<SimulatedMail> mail, QWidget* parent)
    : QWidget(parent, Qt::Window), m_mail(std::move(mail))
{
    // Closing also deletes the window, so a plain pointer to it must not be used once an answer or
    // a close has happened.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    layout->addWidget(m_heading);
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    layout->addWidget(m_detail);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_deny = new QPushButton(QStringLiteral("Deny"), this);
    m_allow = new QPushButton(QStringLiteral("Allow"), this);
    m_allow->setDefault(true);
    buttons->addWidget(m_deny);
    buttons->addWidget(m_allow);
    layout->addLayout(buttons);
    connect(m_allow, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_deny, &QPushButton::clicked, this, [this] { answer(false); });
    setFixedWidth(380);
    // Fills the labels from the member's default, prompt, so the window has texts even before a
    // caller presents another request.
    present(m_request);
}

void SimulatedMailPermissionWindow::present(SimulatedMail::PermissionRequest request)
{
    m_request = request;
    m_answered = false;
    using Request = SimulatedMail::PermissionRequest;
    if (request == Request::automationPrompt) {
        setWindowTitle(QStringLiteral("Automation"));
        m_heading->setText(QStringLiteral("“Scrivla” wants access to control “Mail”."));
        m_detail->setText(QStringLiteral(
            "Allowing control will provide access to documents and data in “Mail”, and to perform actions within "
            "that app."));
    } else if (request == Request::automationSettingsPane) {
        setWindowTitle(QStringLiteral("Privacy & Security — Automation"));
        m_heading->setText(QStringLiteral("Allow Scrivla to control Mail?"));
        // The wording follows the consent at this moment; a later change shows only after another
        // present().
        m_detail->setText(m_mail->automationConsent() == SimulatedMail::AutomationConsent::allowed
                              ? QStringLiteral("Scrivla may control Mail now. Deny takes the permission away.")
                              : QStringLiteral("Scrivla may not control Mail now. Allow lets it ask Mail for "
                                               "messages."));
    } else if (request == Request::prompt) {
        setWindowTitle(QStringLiteral("Accessibility Access"));
        m_heading->setText(QStringLiteral("“Scrivla” would like to control this computer using accessibility features."));
        m_detail->setText(QStringLiteral(
            "Allowing it lets Scrivla read and write in Mail’s windows. You can change this later in the "
            "Accessibility settings."));
    } else {
        setWindowTitle(QStringLiteral("Privacy & Security — Accessibility"));
        m_heading->setText(QStringLiteral("Allow Scrivla to control this computer?"));
        m_detail->setText(m_mail->isProcessTrusted()
                              ? QStringLiteral("Scrivla is allowed now. Deny takes the permission away.")
                              : QStringLiteral("Scrivla is not allowed now. Allow lets it read and write in Mail’s "
                                               "windows."));
    }
    // The labels wrap at the fixed width, so a longer or shorter text changes the height the
    // window needs.
    adjustSize();
}

QString SimulatedMailPermissionWindow::heading() const
{
    return m_heading->text();
}

QString SimulatedMailPermissionWindow::detail() const
{
    return m_detail->text();
}

bool SimulatedMailPermissionWindow::asksForAutomation() const
{
    return m_request == SimulatedMail::PermissionRequest::automationPrompt
        || m_request == SimulatedMail::PermissionRequest::automationSettingsPane;
}

// Must set m_answered before close(), or closeEvent() would report an answered automation prompt a
// second time, as unanswered. The settings pane shares the prompt's path, so an answer given there
// also releases scripts that are waiting for consent.
void SimulatedMailPermissionWindow::answer(bool allowed)
{
    m_answered = true;
    if (asksForAutomation())
        m_mail->answerAutomationPrompt(allowed);
    else
        m_mail->setTrusted(allowed);
    close();
}

void SimulatedMailPermissionWindow::closeEvent(QCloseEvent* event)
{
    // Only the automation prompt has callers waiting on it; closing a pane or the Accessibility
    // prompt changes nothing.
    if (!m_answered && m_request == SimulatedMail::PermissionRequest::automationPrompt)
        m_mail->answerAutomationPrompt(std::nullopt);
    QWidget::closeEvent(event);
}

} // namespace scrivla::platform
