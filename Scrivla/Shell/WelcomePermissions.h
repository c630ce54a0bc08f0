#pragma once
// What the program knows of the two permissions the Mail integration needs:
// whether it may automate Apple Mail (Apple events) and whether it is trusted
// for Accessibility. `refresh` re-reads both without ever prompting;
// `requestMailAccess` asks for Mail automation, starting Mail in the
// background first, or opens the Automation pane once access was refused.
// It never asks for Accessibility.
//
// A refresh's check that began before a request is dropped when it returns
// after that request started, so an older "not requested" never overwrites
// the person's newer answer. Each owner (the welcome, the settings window)
// has its own object; they share nothing but the system they read. Main
// thread only; `changed()` follows every change of a published field.

#include "Scrivla/Settings/PrivacyPermissionsSources.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace scrivla::platform {
class Accessibility;
class Scripting;
class Workspace;
} // namespace scrivla::platform

namespace scrivla {

class WelcomePermissions final : public MailPermissionsSource {
    Q_OBJECT

public:

    static inline const QString privacySettingsPrefix =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
    static inline const QString automationPane = QStringLiteral("Privacy_Automation");
    static inline const QString mailNotInstalledMessage =
        QStringLiteral("Apple Mail isn’t installed. Install Mail to finish its integration.");
    static inline const QString mailLaunchFailedMessage =
        QStringLiteral("Mail couldn’t open. Open Apple Mail, then try Allow Apple Mail again.");
    static inline const QString requestFailedMessage =
        QStringLiteral("Mail access couldn’t be requested. Try again, or allow it in Mail’s permission window from "
                       "Scrivla Settings → Privacy & Permissions → Apple Mail Automation.");
    static inline const QString settingsFailedMessage =
        QStringLiteral("Mail’s permission window couldn’t open. Please try again.");

    // Everything given outlives the object.
    WelcomePermissions(platform::Accessibility& accessibility, platform::Workspace& workspace,
                       platform::Scripting& scripting, QObject* parent = nullptr);
    ~WelcomePermissions() override;

    MailAccess mailAccess() const override { return m_mailAccess; }
    bool accessibilityAllowed() const { return m_accessibilityAllowed; }
    // A Mail automation request waits for its answer.
    bool requesting() const override { return m_requesting; }
    // The last failed request's or settings opening's message, until the
    // next request starts.
    std::optional<QString> error() const override { return m_error; }
    // A refresh runs (not published).
    bool checking() const { return m_checking; }

    // "Awaiting approval" while requesting, else the state's text.
    QString mailStatus() const override;
    static QString mailStatus(MailAccess access);
    // Mail may be automated and Accessibility is trusted.
    bool isReady() const { return m_mailAccess == MailAccess::allowed && m_accessibilityAllowed; }

    // 0 allowed, -1743 denied, -1744 not requested, -600 Mail closed, any
    // other code unavailable.
    static MailAccess mailAccess(int status);
    void applyAutomationStatus(int status);

    // Re-reads Accessibility trust and, while Mail runs, the automation
    // permission (on a worker, never prompting). Returns at once while a
    // request or another refresh runs. A cancelled caller leaves the
    // automation state as it was.
    QCoro::Task<void> refresh(CancellationToken token);
    QCoro::Task<void> refresh() override { return refresh(CancellationToken{}); }
    // Decides at once; a request runs in a task of its own to its end.
    void requestMailAccess() override;
    // Opens the privacy settings at `anchor`; the error says so when the
    // system will not open them.
    void openPrivacySettings(const QString& anchor);

private:
    QCoro::Task<void> performMailRequest();
    // The automation check, run on a worker.
    QCoro::Task<int> permissionToAutomateMail(bool askUserIfNeeded);
    void setMailAccess(MailAccess access);
    void publish();

    platform::Accessibility& m_accessibility;
    platform::Workspace& m_workspace;
    platform::Scripting& m_scripting;
    MailAccess m_mailAccess = MailAccess::checking;
    bool m_accessibilityAllowed = false;
    bool m_requesting = false;
    std::optional<QString> m_error;
    bool m_checking = false;
    // Counts requests: a refresh's status applies only while none started
    // after its check began.
    quint64 m_requests = 0;
    // Cancelled by the destructor; see Support/Task.h.
    CancellationToken m_lifetime;
    // The checks under way: the destructor lets them go and waits for them,
    // so none reaches Mail after this object (and the services it borrows).
    std::vector<QFuture<int>> m_checks;
};

} // namespace scrivla
