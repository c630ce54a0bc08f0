#pragma once
// The Privacy & Permissions page: for Mail automation, Accessibility, screen
// recording and notifications, what each is for, its state and the one
// button that moves towards granting it; the recent-activity subjects switch
// and "Clear activity"; the product's four pages; and what is stored and
// shared. It reads the permissions again when shown (a task of its own,
// cancelled when it is hidden) and at every activation of the program
// (tasks that may overlap; none writes once the page is gone). Main thread
// only.

#include "Scrivla/Settings/PreferencesSources.h"
#include "ScrivlaCore/Support/Task.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QLabel;

namespace scrivla {

class AccessibilityAccess;
class AppTypography;
class DisclosureButton;
class PermissionStatusRow;
class SettingsCoordinator;
class VelmSwitch;

// The four links: one row while they fit, else a column.
class PolicyLinksRow final : public QWidget {
    Q_OBJECT

public:
    explicit PolicyLinksRow(QList<QAbstractButton*> links, QWidget* parent = nullptr);

    bool stacked() const { return m_stacked; }
    const QList<QAbstractButton*>& links() const { return m_links; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool stacked);

    QList<QAbstractButton*> m_links;
    QBoxLayout* m_layout;
    int m_rowWidth = 0;
    bool m_stacked = false;
    bool m_arranged = false;
};

class PrivacyPermissionsView final : public QWidget {
    Q_OBJECT

public:
    // The notification row's words for the system's authorization status.
    struct NotificationState {
        QString status;
        bool allowed = false;
    };
    static NotificationState notificationState(int authorizationStatus);

    static inline const QString storedAndShared[3] = {
        QStringLiteral("In Cloud AI mode, generating a reply sends the current message, your instructions, derived "
                       "writing hints and relevant authorized reference text through Scrivla to OpenAI. Translation "
                       "and research process the text you choose. Private AI uses Apple’s on-device model instead; no "
                       "email content is sent to Scrivla’s AI servers. Opt-in Pre-Drafts follow your selected mode "
                       "and inboxes."),
        QStringLiteral("Local OCR and writing-style learning use no AI calls. Saved reference text and writing "
                       "profiles are encrypted on this computer with a keyring-protected key. Library retention controls "
                       "apply to captures and documents; cleanup runs while the app is open and storage is unlocked. "
                       "Prepared suggestions expire after 24 hours; writing styles stay until you remove them."),
        QStringLiteral("Your keyring stores sign-in credentials and encryption keys. Your login password protects "
                       "the writing-knowledge view. Imported original files stay untouched. The service "
                       "records usage and token costs rather than saving reply content; provider processing and "
                       "retention policies still apply."),
    };

    PrivacyPermissionsView(SettingsCoordinator& coordinator, AppTypography& typography,
                           MailPermissionsSource* windowPermissions = nullptr, QWidget* parent = nullptr);
    ~PrivacyPermissionsView() override;

    PermissionStatusRow* mailRow() const { return m_mailRow; }
    PermissionStatusRow* accessibilityRow() const { return m_accessibilityRow; }
    PermissionStatusRow* screenRow() const { return m_screenRow; }
    PermissionStatusRow* notificationsRow() const { return m_notificationsRow; }
    QLabel* errorLine() const { return m_error; }
    QAbstractButton* clearActivityButton() const { return m_clear; }
    VelmSwitch* subjectsSwitch() const { return m_subjects; }
    PolicyLinksRow* linksRow() const { return m_links; }
    DisclosureButton* storedDisclosure() const { return m_storedDisclosure; }
    QWidget* storedText() const { return m_storedText; }
    // Refreshes started and not finished yet.
    std::size_t runningRefreshes() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static QCoro::Task<void> refresh(QPointer<PrivacyPermissionsView> page, SettingsCoordinator& coordinator,
                                     SettingsPageSources sources, CancellationToken token);
    void render();
    void mailAction();
    void accessibilityAction();
    void notificationsAction();
    void openSecuritySettings(const QString& pane);
    void activated();

    SettingsCoordinator& m_coordinator;
    AccessibilityAccess& m_accessibility;
    SettingsPageSources m_sources;
    bool m_screenAllowed = false;
    QString m_notificationStatus = QStringLiteral("Checking…");
    bool m_notificationsAllowed = false;
    TaskHandle m_shownRefresh;
    std::vector<std::unique_ptr<TaskHandle>> m_activationRefreshes;
    TaskHandle m_openMail;

    PermissionStatusRow* m_mailRow;
    PermissionStatusRow* m_accessibilityRow;
    PermissionStatusRow* m_screenRow;
    PermissionStatusRow* m_notificationsRow;
    QLabel* m_error;
    QAbstractButton* m_clear;
    VelmSwitch* m_subjects;
    PolicyLinksRow* m_links;
    DisclosureButton* m_storedDisclosure;
    QWidget* m_storedText;
};

} // namespace scrivla
