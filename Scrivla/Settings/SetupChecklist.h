#pragma once
// The overview's setup checklist: whether Apple Mail and AI drafting are
// ready, with the writing style beside them, each row offering its fix.
//
// `SetupStatus::evaluate` is pure: it turns one snapshot of what the stores
// publish (and of Accessibility trust and whether Mail runs, read afresh by
// the caller at each evaluation) into the drafting status line, the
// readiness and the three rows. `SetupStatusHeader` and `SetupChecklist`
// draw it. Main thread only.

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "ScrivlaCore/Model/AIMode.h"
#include "ScrivlaCore/Model/LocalModelReadiness.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>

namespace scrivla {

struct SetupSnapshot {
    bool paused = false;
    bool signedIn = false;
    bool accountInfoLoaded = false;
    bool usageError = false;
    AccountStore::AIServiceStatus aiServiceStatus = AccountStore::AIServiceStatus::unknown;
    AIMode mode = AIMode::cloud;
    // The on-device engine's readiness; read in Private Mode only.
    std::optional<LocalModelReadiness> privateReadiness;
    bool mailRunning = false;
    bool accessibilityTrusted = false;
    WelcomePermissions::MailAccess mailAccess = WelcomePermissions::MailAccess::checking;
    // The permission state's Mail automation text.
    QString mailStatus;
    bool learningLoading = false;
    bool learningCanSave = true;
    bool learningSecretStoreMissing = false;
    bool learningScanning = false;
    bool useStyle = false;
    int readyProfiles = 0;
};

// What a row's button does.
enum class SetupAction { recheckCompose, showPrivacy, openMail, showAccount, enableStyle, showWritingStyle };

struct SetupRow {
    QString title;
    QString symbol;
    bool ready = false;
    QString detail;
    QString actionLabel;
    SetupAction action = SetupAction::showAccount;

    // "action · detail" and "title: detail. action".
    QString toolTip() const;
    QString accessibleName() const;
    bool operator==(const SetupRow&) const = default;
};

struct SetupStatus {
    QString draftingStatus;
    bool mailReady = false;
    bool accountReady = false;
    bool aiReady = false;
    // Apple Mail, AI drafting, Writing style.
    std::array<SetupRow, 3> rows;

    static SetupStatus evaluate(const SetupSnapshot& snapshot);
    static QString draftingStatusLine(const SetupSnapshot& snapshot);
    // What pressing the Apple Mail row does with Mail and the permissions as
    // `snapshot` reads them.
    static SetupAction mailRowAction(const SetupSnapshot& snapshot);
    // Mail and AI drafting only; the writing style never counts.
    int itemsNeedingAttention() const { return int(!mailReady) + int(!aiReady); }
    // "Mail and AI ready", "1 item needs attention", "2 items need attention".
    QString summary() const;
    bool allReady() const { return mailReady && aiReady; }
};

// The checklist's disclosure label: a chevron, "Setup status", the dot (teal
// when all is ready, soft orange otherwise) and the summary. Checked while
// the checklist is open.
class SetupStatusHeader final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SetupStatusHeader(QWidget* parent = nullptr);

    void present(const SetupStatus& status);
    const QString& summary() const { return m_summary; }
    QColor dotColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_summary;
    bool m_ready = false;
};

// The three rows, 12 apart; each is a flat button over its whole rectangle
// that calls `act` with its action.
class SetupChecklist final : public QWidget {
    Q_OBJECT

public:
    explicit SetupChecklist(std::function<void(SetupAction)> act, QWidget* parent = nullptr);

    void present(const SetupStatus& status);
    QAbstractButton* rowButton(int index) const;
    const SetupRow& row(int index) const;

private:
    std::function<void(SetupAction)> m_act;
    std::array<QAbstractButton*, 3> m_buttons{};
};

} // namespace scrivla
