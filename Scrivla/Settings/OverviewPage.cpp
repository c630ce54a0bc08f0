/*
 * Lays out the settings home page once and afterwards updates it in place. The constructor builds
 * the cards whose sources were given, connects redraw to the change signals and calls it a first
 * time. redraw pulls its values through the small query methods, turns one snapshot into a setup
 * status and hands that to the header and the checklist. Presses travel the other way, through act
 * or a lambda, to the coordinator, the settings view or the learning source. Showing and hiding
 * the page starts and stops the refresh task, whose results come back as changes of the stores.
 */
#include "OverviewPage.h"

#include "OpenReplyCard.h"
#include "OverviewRefreshTask.h"
#include "PrivateAISettingsView.h"
#include "SettingsCoordinator.h"
#include "SettingsView.h"
#include "SetupLearningSource.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/Shell/MenuBarSources.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/Usage/RecentActivitySection.h"
#include "Scrivla/Usage/RecentActivityStore.h"
#include "Scrivla/Usage/TimeSavingsMetricView.h"
#include "Scrivla/Usage/TimeSavingsSource.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int elementSpacing = 12;
constexpr int metricSpacing = 10;
constexpr qreal cardRadius = 12;

// A glass card of radius 12 around `content`, with the given padding.
VelmGlassCard* glassCard(QWidget* content, QMargins padding)
{
    // The layout makes `content` a child of the card, which thus owns it; the caller still has to
    // place the card itself.
    auto* card = new VelmGlassCard(cardRadius, false);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(content);
    return card;
}

void shareWidthEqually(QWidget* widget)
{
    // Ignored drops the widget's own size hint, so the equal stretch of 1 given to each count
    // decides the width and a long label takes nothing from its neighbours. In a row 620 wide with
    // a spacing of 10, three counts get 200 each and, without the time saved, two get 305.
    QSizePolicy policy = widget->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    policy.setHeightForWidth(true);
    widget->setSizePolicy(policy);
}

} // namespace

// Several sources are optional: a null one leaves its card out and the matching member null, so
// timeSaved, openReplyCard and recentActivity may return null. The two other counts, the notice
// and the setup card are built in any case.
OverviewPage::OverviewPage(const SettingsPageContext& context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    assertMainThread();
    const SettingsSources& sources = m_context.sources;
    AppTypography& typography = m_context.typography;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(elementSpacing);

    // 1. Heading.
    column->addWidget(new VelmPageHeading(u"Overview"_s, u"Your next reply, a shortcut away."_s, typography));

    // 2. The counts, three of equal width.
    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(metricSpacing);
    m_replies = new OverviewMetricButton(dash, u"Replies drafted"_s, u"bubble.left.and.text.bubble.right"_s, typography);
    m_replies->setToolTip(u"Drafts you inserted or copied, counted on this computer."_s);
    connect(m_replies, &QAbstractButton::clicked, this,
            [this] { m_context.coordinator.setSettingsSection(SettingsPageName::writingStyle); });
    shareWidthEqually(m_replies);
    metrics->addWidget(m_replies, 1, Qt::AlignVCenter);
    if (sources.timeSavings) {
        m_timeSaved = new TimeSavingsMetricView(*sources.timeSavings, std::nullopt, typography);
        shareWidthEqually(m_timeSaved);
        metrics->addWidget(m_timeSaved, 1, Qt::AlignVCenter);
    }
    m_ready = new OverviewMetricButton(dash, u"Ready to review"_s, u"PreDraftIcon"_s, typography);
    m_ready->setToolTip(u"Prepared replies waiting in Pre-Drafts."_s);
    connect(m_ready, &QAbstractButton::clicked, this,
            [this] { m_context.coordinator.setSettingsSection(SettingsPageName::preDrafts); });
    shareWidthEqually(m_ready);
    metrics->addWidget(m_ready, 1, Qt::AlignVCenter);
    column->addLayout(metrics);

    // 3. The open-reply card.
    if (sources.defaults) {
        m_openReply = new OpenReplyCard(m_context.coordinator, *sources.defaults);
        column->addWidget(glassCard(m_openReply, QMargins(16, 14, 16, 14)));
    }

    // 4. The Private Mode notice, only in Private Mode.
    m_notice = new PrivateAIDevelopmentNotice;
    column->addWidget(m_notice);

    // 5. Recent activity.
    if (sources.activity && sources.clock) {
        RecentActivitySource& log = *sources.activity;
        // The calendar is asked for at each call, so a change of it in the time-savings source is
        // picked up; without that source the user's current calendar serves.
        m_activity = new RecentActivitySection(log, *sources.clock, [timeSavings = sources.timeSavings] {
            return timeSavings ? timeSavings->calendar() : UserCalendar::current();
        });
        column->addWidget(glassCard(m_activity, QMargins(14, 14, 14, 14)));
    }

    // 6. The setup card: the disclosure header, then the checklist 10 below.
    auto* setup = new QWidget;
    auto* setupColumn = new QVBoxLayout(setup);
    setupColumn->setContentsMargins(0, 0, 0, 0);
    setupColumn->setSpacing(10);
    m_setupHeader = new SetupStatusHeader;
    setupColumn->addWidget(m_setupHeader);
    m_checklist = new SetupChecklist([this](SetupAction action) { act(action); });
    setupColumn->addWidget(m_checklist);
    m_setupCard = glassCard(setup, QMargins(14, 14, 14, 14));
    column->addWidget(m_setupCard);
    // The first press turns the automatic state into a stored choice: with everything ready and
    // nothing stored the card is closed, so the press stores true. From then on the stored value
    // wins over the readiness, and redraw sets the header and the checklist from it.
    connect(m_setupHeader, &QAbstractButton::clicked, this, [this] {
        const bool expanded = !setupExpanded();
        if (m_context.view)
            m_context.view->setSetupExpanded(expanded);
        redraw();
    });
    column->addStretch(1);

    // Without a clock there is no task, and showEvent, hideEvent and refreshing all allow for the
    // null.
    if (sources.clock)
        m_refresh = std::make_unique<OverviewRefreshTask>(m_context.ai, *sources.clock, sources.activity,
                                                          m_context.permissions);

    // Every change redraws in place.
    m_context.coordinator.observeChanges(this, [this] { redraw(); });
    connect(&m_context.ai, &AccountStore::changed, this, &OverviewPage::redraw);
    if (sources.timeSavings)
        connect(sources.timeSavings, &TimeSavingsSource::changed, this, &OverviewPage::redraw);
    if (sources.preDrafts)
        connect(sources.preDrafts, &MenuPreDraftSource::changed, this, &OverviewPage::redraw);
    if (sources.learning)
        connect(sources.learning, &SetupLearningSource::changed, this, &OverviewPage::redraw);
    if (m_context.permissions)
        connect(m_context.permissions, &WelcomePermissions::changed, this, &OverviewPage::redraw);
    if (m_context.workspace)
        connect(m_context.workspace, &platform::Workspace::notified, this, &OverviewPage::redraw);
    redraw();
}

// Defined here, where OverviewRefreshTask is a complete type, because the header only declares
// that class and its unique_ptr could not be destroyed there.
OverviewPage::~OverviewPage() = default;

std::optional<QString> OverviewPage::ownerID() const
{
    if (!m_context.ai.isSignedIn() || !m_context.ai.accountInfo())
        return std::nullopt;
    return m_context.ai.accountInfo()->ownerID;
}

// An empty result means unknown and is drawn as a dash, which keeps it apart from a real count of
// 0.
std::optional<qint64> OverviewPage::draftsUsed() const
{
    const std::optional<QString> owner = ownerID();
    if (!owner || !m_context.sources.timeSavings)
        return std::nullopt;
    return m_context.sources.timeSavings->ledger(*owner).total().draftsUsed;
}

QString OverviewPage::readyValue() const
{
    if (!m_context.sources.preDrafts || !m_context.ai.isSignedIn())
        return dash;
    return QString::number(m_context.sources.preDrafts->readyCount());
}

// Fields whose source is absent keep the defaults of SetupSnapshot. Nothing is cached, and
// therefore a snapshot taken at a press can differ from the one behind the last drawing.
SetupSnapshot OverviewPage::setupSnapshot() const
{
    const AccountStore& ai = m_context.ai;
    SetupSnapshot s;
    s.paused = m_context.coordinator.paused();
    s.signedIn = ai.isSignedIn();
    s.accountInfoLoaded = ai.accountInfo().has_value();
    s.usageError = ai.usageError().has_value();
    s.aiServiceStatus = ai.aiServiceStatus();
    s.mode = ai.privateAI().mode();
    // The engine's readiness is asked for only in Private Mode; otherwise the field keeps its
    // default.
    if (s.mode == AIMode::privateAI)
        s.privateReadiness = ai.privateAI().engine().readiness();
    // Read afresh each time: neither tells when it changes.
    s.mailRunning = m_context.workspace && runningMailApplication(*m_context.workspace).has_value();
    s.accessibilityTrusted = m_context.sources.accessibility && m_context.sources.accessibility->isProcessTrusted();
    if (const WelcomePermissions* permissions = m_context.permissions) {
        s.mailAccess = permissions->mailAccess();
        s.mailStatus = permissions->mailStatus();
    } else {
        // Without a permissions object the status is derived from the default mail access, so the
        // two fields still match.
        s.mailStatus = WelcomePermissions::mailStatus(s.mailAccess);
    }
    if (const SetupLearningSource* learning = m_context.sources.learning) {
        s.learningLoading = learning->isLoading();
        s.learningCanSave = learning->canSave();
        s.learningSecretStoreMissing = learning->secretStoreMissing();
        s.learningScanning = learning->isScanning();
        s.useStyle = learning->useStyle();
        const QDateTime now = m_context.sources.clock ? m_context.sources.clock->now() : QDateTime::currentDateTimeUtc();
        s.readyProfiles = learning->readyScanCount(now);
    }
    return s;
}

bool OverviewPage::setupExpanded() const
{
    // The stored choice has three states: unset, open and closed. Only while it is unset does the
    // readiness decide, so an explicit close holds even when something needs attention.
    if (m_context.view && m_context.view->setupExpanded())
        return *m_context.view->setupExpanded();
    return !SetupStatus::evaluate(setupSnapshot()).allReady();
}

bool OverviewPage::refreshing() const
{
    return m_refresh && m_refresh->isRunning();
}

void OverviewPage::redraw()
{
    assertMainThread();
    // Taken once, so that the number, its label and the accessible name agree. Signed out, the
    // name reads "— Replies drafted"; with 1234 drafts an English locale shows 1,234.
    const std::optional<qint64> drafted = draftsUsed();
    const QString replies = drafted ? QLocale().toString(*drafted) : dash;
    const QString drafts = drafted ? forCount(*drafted, u"Reply drafted"_s, u"Replies drafted"_s) : u"Replies drafted"_s;
    m_replies->setValue(replies);
    m_replies->setLabel(drafts);
    m_replies->setAccessibleName(replies + u' ' + drafts);
    const QString ready = readyValue();
    m_ready->setValue(ready);
    m_ready->setAccessibleName(ready + u" Ready to review"_s);
    if (m_timeSaved)
        m_timeSaved->setOwnerID(ownerID());
    m_notice->setVisible(m_context.ai.privateAI().mode() == AIMode::privateAI);

    const SetupStatus status = SetupStatus::evaluate(setupSnapshot());
    m_setupHeader->present(status);
    m_checklist->present(status);
    // The same rule as in setupExpanded, applied to the status already evaluated, which saves a
    // second snapshot. The two must be changed together, or a press on the header would flip a
    // state other than the drawn one.
    const bool expanded = m_context.view && m_context.view->setupExpanded() ? *m_context.view->setupExpanded()
                                                                            : !status.allReady();
    m_setupHeader->setChecked(expanded);
    m_checklist->setVisible(expanded);
}

// Rows carry the action they were drawn with, so a press can arrive after the state has moved on.
// The three Mail actions are exchanged for the one that fits a fresh snapshot, and the two
// writing-style actions leave the switch to be decided below it. showAccount alone is carried out
// as given.
void OverviewPage::act(SetupAction action)
{
    assertMainThread();
    SettingsCoordinator& coordinator = m_context.coordinator;
    // The Apple Mail row acts on Mail and the permissions as they are now,
    // not as the row was last drawn.
    if (action == SetupAction::recheckCompose || action == SetupAction::showPrivacy ||
        action == SetupAction::openMail)
        action = SetupStatus::mailRowAction(setupSnapshot());
    switch (action) {
    case SetupAction::recheckCompose:
        coordinator.recheckCompose();
        return;
    case SetupAction::showPrivacy:
        coordinator.setSettingsSection(SettingsPageName::privacyPermissions);
        return;
    case SetupAction::openMail:
        if (m_context.view)
            m_context.view->openMail();
        return;
    case SetupAction::showAccount:
        coordinator.setSettingsSection(SettingsPageName::account);
        return;
    case SetupAction::enableStyle:
    case SetupAction::showWritingStyle:
        break;
    }
    // Decided again as pressed.
    const SetupSnapshot s = setupSnapshot();
    // With a learning source, the style off and 2 ready profiles the press turns the style on;
    // with the style already on or 0 ready profiles it opens the writing-style page. Which of the
    // two style actions was passed makes no difference.
    if (m_context.sources.learning && !s.useStyle && s.readyProfiles > 0)
        m_context.sources.learning->enableLearnedStyle();
    else
        coordinator.setSettingsSection(SettingsPageName::writingStyle);
}

void OverviewPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // isRunning is false once the task was stopped, so showing the page right after hiding it
    // starts a new run, while a second show event during a run changes nothing.
    if (m_refresh && !m_refresh->isRunning())
        m_refresh->start();
}

void OverviewPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only the polling ends here. The connections stay, so a hidden page still redraws when a
    // store changes.
    if (m_refresh)
        m_refresh->stop();
}

} // namespace scrivla
