#pragma once
// The settings window's home page ("Setup"): the heading, the three counts
// ("Replies drafted" and "Ready to review" lead to their pages, the time
// saved opens its details), the open-reply card, the Private Mode notice
// while Private Mode is on, the recent activity and the setup card, which
// opens by itself while Mail or AI drafting needs attention until the user
// opens or closes it. Everything is read afresh at each redraw, which every
// change of the coordinator, the account, the pre-drafts, the time saved,
// learning and the permissions brings; the cards are updated in place. While
// shown it keeps the account, permissions and service status current.
// Main thread only.

#include "SettingsPages.h"
#include "SetupChecklist.h"

#include <QWidget>

#include <memory>

namespace scrivla {

class OpenReplyCard;
class OverviewMetricButton;
class OverviewRefreshTask;
class PrivateAIDevelopmentNotice;
class RecentActivitySection;
class SetupChecklist;
class SetupStatusHeader;
class TimeSavingsMetricView;

class OverviewPage final : public QWidget {
    Q_OBJECT

public:
    static inline const QString dash = QStringLiteral("\u2014");

    explicit OverviewPage(const SettingsPageContext& context, QWidget* parent = nullptr);
    ~OverviewPage() override;

    // The signed-in account's owner digest; none signed out or while the
    // account information is missing.
    std::optional<QString> ownerID() const;
    // The drafts used, none signed out.
    std::optional<qint64> draftsUsed() const;
    QString readyValue() const;
    // The snapshot the setup card shows now (trust and Mail read afresh).
    SetupSnapshot setupSnapshot() const;
    bool setupExpanded() const;

    OverviewMetricButton* repliesDrafted() const { return m_replies; }
    TimeSavingsMetricView* timeSaved() const { return m_timeSaved; }
    OverviewMetricButton* readyToReview() const { return m_ready; }
    OpenReplyCard* openReplyCard() const { return m_openReply; }
    PrivateAIDevelopmentNotice* notice() const { return m_notice; }
    RecentActivitySection* recentActivity() const { return m_activity; }
    SetupStatusHeader* setupHeader() const { return m_setupHeader; }
    SetupChecklist* setupChecklist() const { return m_checklist; }
    bool refreshing() const;

    // Reads everything again and updates the cards.
    void redraw();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void act(SetupAction action);

    SettingsPageContext m_context;
    OverviewMetricButton* m_replies;
    TimeSavingsMetricView* m_timeSaved = nullptr;
    OverviewMetricButton* m_ready;
    OpenReplyCard* m_openReply = nullptr;
    PrivateAIDevelopmentNotice* m_notice;
    RecentActivitySection* m_activity = nullptr;
    QWidget* m_setupCard;
    SetupStatusHeader* m_setupHeader;
    SetupChecklist* m_checklist;
    std::unique_ptr<OverviewRefreshTask> m_refresh;
    bool m_redrawQueued = false;
};

} // namespace scrivla
