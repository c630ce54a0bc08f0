/*
 * Shows a card that asks for the owner's authentication and, once it succeeds, opens a sheet with
 * the saved knowledge. The lock state lives in a KnowledgeAccess object: buttons and system events
 * only call its unlock, lock or applicationActivityChanged, and its changed signal brings refresh,
 * which adjusts the card and opens or closes the sheet to match. Locking is therefore the one way
 * to end a viewing, whether it starts from the lock button, hiding the card, closing the settings
 * window, sleep or a session switch. Teardown cuts the connections before it locks, so no signal
 * reaches a card being destroyed.
 */
#include "ReplyKnowledgeView.h"

#include "UnlockedReplyKnowledgeView.h"

#include "Scrivla/Learning/MailLearningSource.h"
#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassSheet.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Learning/KnowledgeAccess.h"
#include "ScrivlaCore/Support/MainThread.h"

#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// Qt reports the state of the program as a whole, so it does not matter which of its windows has
// the focus.
bool programIsActive()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// The sheet takes over the content through its scroll area but leaves the lock button unconnected;
// openSheet ties that button to the access.
ReplyKnowledgeSheet::ReplyKnowledgeSheet(UnlockedReplyKnowledgeView* content, AppTypography& typography,
                                         QWidget* parent)
    : QDialog(parent), m_content(content)
{
    setWindowTitle(u"Saved Writing Knowledge"_s);
    styleGlassSheet(this);
    setFixedSize(sheetSize);
    auto* backdrop = new VelmGlassBackdrop(VelmGlassKind::sheet, Qt::transparent, this);
    // One placement is enough because the sheet's size is fixed.
    backdrop->setGeometry(QRect(QPoint(), sheetSize));
    backdrop->lower();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(new SymbolLabel(u"lock.open"_s, u"Saved Writing Knowledge"_s,
                                      typography.font(AppTypography::Weight::semibold, 20), VelmTheme::primaryText(),
                                      false),
                      0, Qt::AlignVCenter);
    header->addStretch(1);
    m_lock = new VelmButton(u"Lock & Close"_s);
    new VelmButtonFocus(m_lock, 9);
    header->addWidget(m_lock, 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(makePlainLabel(readOnlyNote, AppTypography::systemFont(10), VelmTheme::secondaryText()));

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(content);
    // Over the sheet's glass, not a filled page.
    content->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    column->addWidget(makePlainLabel(lockNote, AppTypography::systemFont(10), VelmTheme::secondaryText()));
}

void ReplyKnowledgeSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape is "Lock & Close", not a plain rejection.
    if (event->matches(QKeySequence::Cancel)) {
        // Going through the button gives Escape the same path as a click: the access locks, and
        // the sheet closes as a result.
        m_lock->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::optional<QString> ReplyKnowledgeView::statusLine(ShownState state)
{
    switch (state) {
    case ShownState::locked:
        return std::nullopt;
    case ShownState::authenticating:
        return u"Enter your login password in the system dialog."_s;
    case ShownState::returning:
        return u"Returning to Scrivla…"_s;
    }
    return std::nullopt;
}

// The owner authentication is required, and isActive is called without a test. The learning
// source, the activation and the workspace may be null, and each is tested before use.
ReplyKnowledgeView::ReplyKnowledgeView(Inputs inputs, QWidget* parent)
    : VelmGlassCard(12, false, parent), m_learning(inputs.learning), m_preferences(inputs.preferences),
      m_clock(inputs.clock), m_typography(inputs.typography), m_services(std::move(inputs.lock))
{
    assertMainThread();
    Q_ASSERT(m_services.ownerAuthentication);
    // Made before the connections and the first refresh, which both use it.
    m_access = std::make_unique<KnowledgeAccess>(
        std::make_shared<DeviceKnowledgeAuthentication>(m_services.ownerAuthentication), m_clock, reactivationTimeout,
        m_services.isActive);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new VelmIconBadge(u"lock.shield"_s, VelmTheme::teal()), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(makePlainLabel(u"Saved Writing Knowledge"_s, AppTypography::systemFont(12, QFont::Medium),
                                     VelmTheme::primaryText()));
    m_subtitle = makePlainLabel(QString(), AppTypography::systemFont(10), VelmTheme::secondaryText());
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    header->addSpacing(8);
    m_spinner = new ProgressSpinner;
    VelmControlSize::set(m_spinner, ControlSize::small);
    header->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_cancel = new PlainSymbolButton(QString(), u"Cancel"_s, AppTypography::systemFont(10), VelmTheme::primaryText());
    connect(m_cancel, &QAbstractButton::clicked, this, &ReplyKnowledgeView::lockKnowledge);
    header->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_unlock = new VelmButton(u"Unlock & view"_s);
    m_unlock->setSymbol(u"touchid"_s);
    VelmControlSize::set(m_unlock, ControlSize::small);
    new VelmButtonFocus(m_unlock, 9);
    connect(m_unlock, &QAbstractButton::clicked, this, &ReplyKnowledgeView::unlockKnowledge);
    header->addWidget(m_unlock, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_status = makeWrappingLabel(QString(), AppTypography::systemFont(10), VelmTheme::secondaryText());
    column->addWidget(m_status);
    m_error = makeWrappingLabel(QString(), AppTypography::systemFont(10), VelmTheme::coral());
    column->addWidget(m_error);

    connect(m_access.get(), &KnowledgeAccess::changed, this, &ReplyKnowledgeView::refresh);
    if (m_learning)
        connect(m_learning, &StyleLearningSource::changed, this, &ReplyKnowledgeView::refresh);
    // Both signals go to one slot that asks for the current state afresh, so it does not depend on
    // which of them arrived.
    if (m_services.activation) {
        connect(m_services.activation, &platform::ApplicationActivation::didBecomeActive, this,
                &ReplyKnowledgeView::reportActivity);
        connect(m_services.activation, &platform::ApplicationActivation::didResignActive, this,
                &ReplyKnowledgeView::reportActivity);
    }
    if (m_services.workspace)
        connect(m_services.workspace, &platform::Workspace::notified, this, &ReplyKnowledgeView::workspaceNotified);
    // The settings window closing locks, whichever page shows.
    qApp->installEventFilter(this);
    refresh();
}

ReplyKnowledgeView::~ReplyKnowledgeView()
{
    // The filter sits on the whole application, which outlives this card.
    qApp->removeEventFilter(this);
    // Disconnected before locking: otherwise a change could run refresh on the card while it is
    // being destroyed. The sheet is then closed by hand, since refresh no longer does it.
    m_access->disconnect(this);
    // Leaving locks, and abandons a dialog still asking.
    m_access->lock();
    closeSheet();
}

ReplyKnowledgeView::ShownState ReplyKnowledgeView::shownState() const
{
    // An unlocked access that is no longer authenticating also reads as locked here: the card
    // shows its resting state while the sheet carries the open one.
    if (!m_access->isAuthenticating())
        return ShownState::locked;
    return m_access->waitingForActivation() ? ShownState::returning : ShownState::authenticating;
}

QString ReplyKnowledgeView::subtitle() const
{
    // Readiness depends on the time, so the count is the one at the last refresh; without a
    // learning source it is zero.
    const qsizetype styles = m_learning ? m_learning->readyScans(m_clock.now()).size() : 0;
    return counted(styles, u"learned style"_s, u"learned styles"_s) + u" · locked on this computer"_s;
}

// Brings the settings window and the program to the front before asking, then reports the activity
// at once, so the access has the current state when unlock begins and need not wait for a signal.
void ReplyKnowledgeView::unlockKnowledge()
{
    assertMainThread();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Found by its title only.
        if (window->windowTitle() != settingsWindowTitle)
            continue;
        window->raise();
        window->activateWindow();
        break;
    }
    if (platform::Workspace* workspace = m_services.workspace)
        workspace->activate(workspace->currentApplication().processIdentifier);
    reportActivity();
    m_access->unlock();
}

void ReplyKnowledgeView::lockKnowledge()
{
    m_access->lock();
}

void ReplyKnowledgeView::reportActivity()
{
    // The state is queried at this moment and not taken from the signal that led here.
    m_access->applicationActivityChanged(m_services.isActive());
}

void ReplyKnowledgeView::workspaceNotified(const platform::WorkspaceEvent& event)
{
    // The owner may no longer be at the screen when the session is switched away or the computer
    // goes to sleep.
    if (event.notification == platform::WorkspaceNotification::sessionDidResignActive
        || event.notification == platform::WorkspaceNotification::willSleep)
        lockKnowledge();
}

bool ReplyKnowledgeView::eventFilter(QObject* watched, QEvent* event)
{
    // Events of every object in the main thread pass through here; the widget test is what makes
    // the cast below valid.
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        const auto* window = static_cast<QWidget*>(watched);
        // isWindow leaves out child widgets that happen to carry the same title.
        if (window->isWindow() && window->windowTitle() == settingsWindowTitle)
            lockKnowledge();
    }
    // The close event is passed on, so locking does not keep the window open.
    return VelmGlassCard::eventFilter(watched, event);
}

void ReplyKnowledgeView::showEvent(QShowEvent* event)
{
    VelmGlassCard::showEvent(event);
    // Activity may have changed before the card was shown, and the subtitle's count depends on the
    // time.
    reportActivity();
    refresh();
}

void ReplyKnowledgeView::hideEvent(QHideEvent* event)
{
    VelmGlassCard::hideEvent(event);
    // A minimized window is still there; a page change or a closed window
    // is not.
    if (!event->spontaneous())
        lockKnowledge();
}

// Safe to call repeatedly in the same state: widgets are set from the access's current values, and
// the sheet is touched only when its presence disagrees with the lock.
void ReplyKnowledgeView::refresh()
{
    m_subtitle->setText(subtitle());
    const ShownState state = shownState();
    const bool authenticating = state != ShownState::locked;
    m_spinner->setVisible(authenticating);
    m_cancel->setVisible(authenticating);
    m_unlock->setVisible(!authenticating);
    const std::optional<QString> status = statusLine(state);
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
    const std::optional<QString>& error = m_access->error();
    // The unlock's help names a policy file and its folder.
    m_error->setText(keepingPathsWhole(error.value_or(QString())));
    m_error->setVisible(error.has_value());

    // The test for a sheet keeps a second change signal, or a new learning result, from opening
    // another one over the first.
    if (m_access->isUnlocked() && !m_sheet)
        openSheet();
    else if (!m_access->isUnlocked())
        closeSheet();
}

void ReplyKnowledgeView::openSheet()
{
    auto* content = new UnlockedReplyKnowledgeView({.learning = m_learning, .preferences = m_preferences,
                                                    .clock = m_clock});
    // The parent is the card's window, so the sheet is modal to that window and not to the card
    // alone.
    auto* sheet = new ReplyKnowledgeSheet(content, m_typography, window());
    m_sheet = sheet;
    connect(sheet->lockButton(), &QAbstractButton::clicked, this, &ReplyKnowledgeView::lockKnowledge);
    // A dismissal that does not come from the lock locks.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // A finish from a sheet that is no longer the current one must not lock a newer viewing.
        if (m_sheet != sheet)
            return;
        // Cleared before locking, because lockKnowledge can lead through refresh into closeSheet,
        // which then finds nothing left to close.
        m_sheet = nullptr;
        sheet->deleteLater();
        lockKnowledge();
    });
    // open returns at once, unlike exec, so lock requests and system events keep reaching this
    // card.
    sheet->open();
}

void ReplyKnowledgeView::closeSheet()
{
    ReplyKnowledgeSheet* sheet = m_sheet;
    if (!sheet)
        return;
    // Forgotten and disconnected before it closes: closing a dialog emits finished, and the
    // handler in openSheet would otherwise run and lock again.
    m_sheet = nullptr;
    sheet->disconnect(this);
    sheet->close();
    // The call may come from a click on the sheet's own lock button, so the sheet has to survive
    // until that click has been handled.
    sheet->deleteLater();
}

} // namespace scrivla
