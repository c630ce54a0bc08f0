/*
 * Runs the welcome flow around a step number kept in the preferences. The button handlers check a
 * fresh WelcomeNavigation and store a new number; the preferences' change signal then leads to
 * refresh(), which rebuilds the scrolled content if the step differs and updates the bottom bar.
 * On the learning step the primary button may first ask for consent and start a scan, and the flow
 * moves on once that scan runs. While the view is visible and on a late enough step, a cancellable
 * loop keeps the permission states up to date.
 */
#include "WelcomeView.h"

#include "OnboardingAnimationState.h"
#include "WelcomeBottomBar.h"
#include "WelcomeBrandPanel.h"
#include "WelcomeContinueButton.h"
#include "WelcomeCoordinator.h"
#include "WelcomeLook.h"

#include "Scrivla/Learning/LearningScanButton.h"
#include "Scrivla/Learning/MailLearningSource.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace scrivla {

namespace {

// Between the step's content and its scroll bar, while the bar shows.
constexpr int barClearance = 10;

// The space between the step's parts of the column: after the header, and
// above the bottom bar (smaller on the learning step).
int headerGap(int step)
{
    return step == WelcomeNavigation::learningStep ? 18 : 25;
}

int barGap(int step)
{
    return step == WelcomeNavigation::learningStep ? 12 : 20;
}

} // namespace

// `services` has been moved from once m_services is set, so WelcomePermissions and the body below
// read the member instead.
WelcomeView::WelcomeView(WelcomeCoordinator& coordinator, OnboardingAnimationState& animation,
                         WelcomeServices services, WelcomeStepTable steps, QWidget* parent)
    : QWidget(parent), m_coordinator(coordinator), m_services(std::move(services)),
      m_steps(std::move(steps)),
      m_permissions(std::make_unique<WelcomePermissions>(m_services.accessibility, m_services.workspace,
                                                         m_services.scripting))
{
    assertMainThread();
    setPalette(VelmTheme::darkPalette());
    setFont(WelcomeLook::font(12));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_brand = new WelcomeBrandPanel(
        WelcomeBrandPanel::Sources{coordinator.preferences(), animation, m_services.clock, m_services.typography,
                                   m_services.display, m_services.resources},
        this);
    m_brand->setFixedWidth(brandPanelWidth);
    row->addWidget(m_brand);

    auto* column = new QWidget(this);
    // Auto-fill paints the palette's Window colour, which is why the column's ground is set
    // through that role.
    column->setAutoFillBackground(true);
    QPalette ground = column->palette();
    ground.setColor(QPalette::Window, WelcomeLook::columnBackground());
    column->setPalette(ground);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(40, WelcomeLook::topPadding, 40, 30);
    m_column->setSpacing(0);

    auto* header = new QHBoxLayout;
    m_title = WelcomeLook::label(QString(), WelcomeLook::font(10, QFont::DemiBold, 2.5), WelcomeLook::cream(), false,
                                 column);
    m_counter = WelcomeLook::label(QString(), WelcomeLook::font(11, QFont::Medium), VelmTheme::tertiaryText(), false,
                                   column);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_counter);
    m_column->addLayout(header);
    // The two spacers stand in with step 0's sizes; buildStep() resizes both for the step it
    // builds. Until the first step area is inserted, the bar gap is item 2.
    m_column->addSpacing(headerGap(0));
    // The step area comes in at index 2, then the gap and the bar.
    m_column->addSpacing(barGap(0));
    m_bar = new WelcomeBottomBar(column);
    m_column->addWidget(m_bar);
    row->addWidget(column, 1);

    connect(m_bar, &WelcomeBottomBar::backPressed, this, &WelcomeView::goBack);
    connect(m_bar, &WelcomeBottomBar::setUpLaterPressed, this, &WelcomeView::setUpLater);
    connect(m_bar, &WelcomeBottomBar::primaryPressed, this, &WelcomeView::pressPrimary);
    connect(m_bar, &WelcomeBottomBar::chooseFolderPressed, this, &WelcomeView::fixFolder);
    // The store is asked for at each press, and without one the press does nothing.
    connect(m_bar, &WelcomeBottomBar::unlockPressed, this, [this] {
        if (MailLearningSource* learning = m_coordinator.learning())
            learning->unlockProfile();
    });

    connect(&coordinator.preferences(), &PreferencesStore::changed, this, &WelcomeView::refresh);
    connect(m_permissions.get(), &WelcomePermissions::changed, this, &WelcomeView::refresh);
    if (MailLearningSource* learning = coordinator.learning())
        connect(learning, &MailLearningSource::changed, this, [this] {
            // Redraws for the new store state first. Advancing may then store another step, which
            // brings its own refresh through the preferences.
            refresh();
            advanceWhenScanning();
        });
    refresh();
}

WelcomeView::~WelcomeView()
{
    // The permission loop holds a plain pointer to m_permissions and a reference to the clock, so
    // it is told to stop before the members are destroyed.
    m_lifetime.cancel();
    m_permissionCheck.cancel();
}

int WelcomeView::step() const
{
    // buildStep() indexes the step table with this result, so callers use it and not the raw
    // stored number.
    return WelcomeNavigation::step(m_coordinator.preferences().value().welcomeStep);
}

StyleLearningSetup WelcomeView::learningSetup() const
{
    if (MailLearningSource* learning = m_coordinator.learning())
        return learning->setup();
    // Without learning nothing can be selected: the step offers "Set up later".
    return StyleLearningSetup(AccountLearningState(), {}, LearningActivity{}, m_services.clock.now());
}

WelcomeNavigation WelcomeView::navigation() const
{
    // Made anew on each call, so a handler judges the state at the moment of the press and not the
    // one the bar last drew. A missing store counts as neither busy nor scanning.
    const MailLearningSource* learning = m_coordinator.learning();
    return WelcomeNavigation::make({.storedStep = m_coordinator.preferences().value().welcomeStep,
                                    .setup = learningSetup(),
                                    .learningBusy = learning && learning->isBusy(),
                                    .scanning = learning && learning->isScanning(),
                                    .requesting = m_permissions->requesting()});
}

void WelcomeView::refresh()
{
    const int current = step();
    m_title->setText(WelcomeSteps::title(current));
    m_counter->setText(WelcomeSteps::counter(current));
    // Store and permission changes within one step leave the content widgets and the scroll
    // position alone; a changed step number replaces them.
    if (m_builtStep != current)
        buildStep(current);
    m_bar->present(navigation(), learningSetup());
}

void WelcomeView::buildStep(int current)
{
    // Set before anything is built, so a refresh() triggered while the factory runs does not start
    // building the same step again.
    m_builtStep = current;
    // The header gap, the area and the bar gap are items 1 to 3.
    if (m_scroll) {
        // Taking the old area out moves the bar gap back to item 2, so the insertion below works
        // the same way for the first step and for later ones. Deletion is deferred because the
        // step change may come from a signal of a widget inside the old content; hiding it keeps
        // it off the screen until then.
        m_column->removeWidget(m_scroll);
        m_scroll->hide();
        m_scroll->deleteLater();
    }
    m_column->itemAt(1)->spacerItem()->changeSize(0, headerGap(current), QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_scroll = new QScrollArea(m_column->parentWidget());
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A step taller than the area (the tour, the voice step with its
    // languages) shows its bar, so that what lies below the fold is known to
    // be there; a step that fits shows none.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 12);
    stack->setSpacing(22);
    m_content = nullptr;
    // An empty table entry and a factory that returns null both leave m_content null. The area
    // then holds just the stretch, and fixFolder() finds nothing to address.
    if (const WelcomeStepTable::Factory& factory = m_steps.steps[std::size_t(current)]) {
        const WelcomeStepContext context{m_coordinator, *m_permissions, m_services, m_folderToFix, m_folderRequest};
        m_content = factory(context, inner);
    }
    if (m_content)
        stack->addWidget(m_content);
    stack->addStretch(1);
    // The area takes the content's height for its width. Its minimum height
    // would otherwise count each wrapping text at its narrowest, leaving a
    // blank stretch below the last control.
    if (inner->hasHeightForWidth())
        inner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // The scroll area takes ownership of `inner`, so deleting the area deletes the step too. The
    // layout has to be filled before this call for the widget to be sized properly.
    m_scroll->setWidget(inner);
    // Room between the content and a bar that shows, so cards do not touch it.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, stack, [stack](int, int maximum) {
        // A maximum above 0 means the content is taller than the viewport: 120 gives a right
        // margin of 10, 0 gives none. With `stack` as the context object, the connection ends when
        // that layout is destroyed.
        stack->setContentsMargins(0, 0, maximum > 0 ? barClearance : 0, 12);
    });
    m_column->insertWidget(2, m_scroll, 1);
    m_column->itemAt(3)->spacerItem()->changeSize(0, barGap(current), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer's new size has no effect until its layout is invalidated.
    m_column->invalidate();
    // The new step may lie on the other side of the limit at which the permission loop runs.
    restartPermissionCheck();
}

void WelcomeView::storeStep(int next)
{
    // Changes one field of a copy, so the other preferences are written back as they were. The
    // range is not checked here; the callers check the navigation before they pass a neighbouring
    // step.
    PreferencesStore& preferences = m_coordinator.preferences();
    ReplyPreferences value = preferences.value();
    value.welcomeStep = next;
    preferences.setValue(std::move(value));
}

void WelcomeView::goBack()
{
    const WelcomeNavigation shown = navigation();
    if (!shown.showsBack || !shown.backEnabled)
        return;
    storeStep(step() - 1);
}

void WelcomeView::advance()
{
    if (!navigation().canAdvance)
        return;
    const int current = step();
    // Any step before the last just stores the next number. On the last one the welcome is marked
    // complete before it closes, and Settings opens after that.
    if (current < WelcomeNavigation::lastStep) {
        storeStep(current + 1);
        return;
    }
    m_coordinator.preferences().completeWelcome();
    m_coordinator.closeWelcome();
    m_coordinator.showSettings(QStringLiteral("Setup"));
}

void WelcomeView::setUpLater()
{
    if (!navigation().showsSetUpLater)
        return;
    // Goes straight to the tour step without starting a scan or asking for consent.
    storeStep(WelcomeNavigation::tourStep);
}

void WelcomeView::pressPrimary()
{
    const WelcomeNavigation shown = navigation();
    if (!shown.canAdvance)
        return;
    if (shown.learnsOnPrimary)
        startLearning();
    else
        advance();
}

void WelcomeView::startLearning()
{
    MailLearningSource* learning = m_coordinator.learning();
    if (!learning)
        return;
    // Without consent this run ends here. If the user allows it, the dialog's handler grants
    // consent and calls this method again, which then gets past this check.
    if (!learning->hasAnalysisConsent()) {
        askConsent();
        return;
    }
    learning->setSampleGoal(learningSampleGoal);
    // Raised before the start because the store may publish its change during the call, and that
    // handler advances only while the flag is up. The direct call afterwards covers a scan that is
    // running without such a signal. Lowering the flag at the end means a scan that starts later
    // does not move the user.
    m_advanceOnScan = true;
    LearningStartRequest request;
    request.resume = learning->canResume();
    learning->startLearning(request);
    advanceWhenScanning();
    m_advanceOnScan = false;
}

void WelcomeView::askConsent()
{
    // A further press while the question is open does not stack a second dialog.
    if (m_consent)
        return;
    const Confirmation& consent = LearningScanButton::consent;
    auto* dialog = new QMessageBox(QMessageBox::Question, consent.title, consent.message, QMessageBox::Cancel, this);
    VelmTheme::darken(*dialog);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QPushButton* allow = dialog->addButton(literalLabel(consent.action), QMessageBox::AcceptRole);
    dialog->setDefaultButton(allow);
    // open() returns at once, so the answer is handled here. Cancel, or any button other than
    // `allow`, leaves consent and the step as they were.
    connect(dialog, &QMessageBox::buttonClicked, this, [this, allow](QAbstractButton* pressed) {
        if (pressed != allow)
            return;
        if (MailLearningSource* learning = m_coordinator.learning()) {
            // Must come before startLearning(), which would otherwise find no consent and ask
            // again.
            learning->grantAnalysisConsent();
            startLearning();
        }
    });
    m_consent = dialog;
    dialog->open();
}

void WelcomeView::advanceWhenScanning()
{
    MailLearningSource* learning = m_coordinator.learning();
    if (!m_advanceOnScan || !learning || !learning->isScanning())
        return;
    // Lowered before the step is stored, so neither a nested store change nor the second call in
    // startLearning() can advance twice for one start.
    m_advanceOnScan = false;
    storeStep(WelcomeNavigation::tourStep);
}

void WelcomeView::fixFolder(const QString& planID)
{
    // Kept in members as well, so a learning step built later gets the request through its
    // context. The fresh id tells two presses for the same account apart.
    m_folderToFix = planID;
    m_folderRequest = QUuid::createUuid();
    // Null on steps that have no folders to fix, and also when there is no content.
    auto* fixing = dynamic_cast<WelcomeFolderFixing*>(m_content);
    if (!fixing)
        return;
    fixing->requestFolder(planID, m_folderRequest);
    if (QWidget* row = fixing->rowForPlan(planID)) {
        // The row's top is measured in the scrolled widget's coordinates, which are the scroll
        // bar's units. The bar limits the value to its range: a row at 340 with a maximum of 200
        // scrolls to 200.
        const QPoint top = row->mapTo(m_scroll->widget(), QPoint(0, 0));
        m_scroll->verticalScrollBar()->setValue(top.y());
    }
}

void WelcomeView::restartPermissionCheck()
{
    // The old loop is stopped first, so at most one is meant to run. The constructor's call ends
    // at the check below because the view is not visible yet; showEvent() starts the loop.
    m_permissionCheck.cancel();
    if (!isVisible() || step() < 3)
        return;
    WelcomePermissions* permissions = m_permissions.get();
    Clock& clock = m_services.clock;
    const CancellationToken lifetime = m_lifetime;
    // The loop captures no `this`, and it ends when either the view's lifetime or this particular
    // run is cancelled. It refreshes before it sleeps, so the first result does not wait for an
    // interval, and it checks for cancellation between the two.
    m_permissionCheck.start([permissions, &clock, lifetime](CancellationToken token) -> QCoro::Task<void> {
        const LinkedToken alive(lifetime, token);
        while (!alive.isCancelled()) {
            auto refreshing = permissions->refresh(alive.token());
            co_await std::move(refreshing);
            alive.token().throwIfCancelled();
            auto waiting = sleepFor(clock, permissionCheckInterval, alive.token());
            co_await std::move(waiting);
        }
    });
}

void WelcomeView::pressDefaultButton()
{
    // Goes through the button's own click, so the keyboard takes the same path and the same checks
    // in pressPrimary() as the mouse.
    WelcomeContinueButton* primary = m_bar->primaryButton();
    if (primary->isEnabled())
        primary->click();
}

void WelcomeView::keyPressEvent(QKeyEvent* event)
{
    // Reached when the focused child has not used the key itself. Key_Enter is the keypad's key.
    // The event is accepted even if the button is disabled, so it does not travel on to a parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pressDefaultButton();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WelcomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Picks the loop up again after each hide, beginning with an immediate refresh, so a
    // permission changed in the meantime is noticed.
    restartPermissionCheck();
}

void WelcomeView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_permissionCheck.cancel();
}

} // namespace scrivla
