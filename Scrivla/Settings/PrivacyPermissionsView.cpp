/*
 * Shows what access the program has to Mail, Accessibility, the screen and notifications, and
 * sends each row's button to the place where that access can be changed. Showing the page or
 * activating the program starts a refresh() coroutine, which asks the sources again and then calls
 * render(). The Mail, Accessibility and activity states are read from their sources at each
 * render, while the screen and notification answers are kept in members that refresh() fills.
 * Button labels chosen in render() and the branches taken in the action methods depend on the same
 * states, so the two must change together.
 */
#include "PrivacyPermissionsView.h"

#include "PermissionStatusRow.h"
#include "PrivacyPermissionsSources.h"
#include "SettingsCoordinator.h"
#include "SettingsPages.h"

#include "Platform/PlatformServices.h"
#include "Platform/ScreenCapture/ScreenCapture.h"
#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QBoxLayout>
#include <QLabel>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// The macOS scheme that opens the security settings; openSecuritySettings() adds the pane's name
// after the question mark.
const QString settingsPanePrefix = u"x-apple.systempreferences:com.apple.preference.security?"_s;
// Opens Mail's own permission window, where this build grants Mail access.
const QString changeAccess = u"Change access…"_s;

// Without an address the link is still made, but disabled and not connected, so the row keeps the
// same four entries. The workspace is captured by reference and must outlive the button; the
// address is copied.
QAbstractButton* linkButton(const QString& title, const std::optional<QUrl>& url, platform::Workspace& workspace)
{
    auto* link = new PlainSymbolButton({}, title, AppTypography::systemFont(11), VelmTheme::teal());
    link->setEnabled(url.has_value());
    if (url)
        QObject::connect(link, &QAbstractButton::clicked, link, [&workspace, url = *url] { workspace.openURL(url); });
    return link;
}

} // namespace

PolicyLinksRow::PolicyLinksRow(QList<QAbstractButton*> links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    for (QAbstractButton* link : m_links) {
        m_layout->addWidget(link, 0, Qt::AlignLeading | Qt::AlignVCenter);
        m_rowWidth += link->sizeHint().width();
    }
    // One gap of 16 between neighbours. Four links of 80 each need 4 × 80 + 3 × 16 = 368, so the
    // row stacks below a width of 368.
    m_rowWidth += 16 * (static_cast<int>(m_links.size()) - 1);
    arrange(false);
}

// Reports the widest single link as the minimum width, not the whole row. Otherwise a surrounding
// layout could hold the widget at row width and it would never become narrow enough to stack.
QSize PolicyLinksRow::minimumSizeHint() const
{
    int widest = 0;
    for (QAbstractButton* link : m_links)
        widest = std::max(widest, link->sizeHint().width());
    return {widest, QWidget::minimumSizeHint().height()};
}

void PolicyLinksRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // At exactly m_rowWidth the links still fit side by side.
    arrange(width() < m_rowWidth);
}

void PolicyLinksRow::arrange(bool stacked)
{
    // Resizing that does not cross the limit stops here, so updateGeometry() below does not ask
    // for a new layout at every step. m_arranged lets the first call through even when the
    // requested direction equals the initial one.
    if (m_arranged && stacked == m_stacked)
        return;
    m_arranged = true;
    m_stacked = stacked;
    m_layout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The 16 must match the gap counted into m_rowWidth in the constructor, or the row would
    // switch at the wrong width.
    m_layout->setSpacing(stacked ? 10 : 16);
    // In a row the links keep to the leading edge: a stretch follows them.
    if (QLayoutItem* last = m_layout->itemAt(m_layout->count() - 1); last && last->spacerItem())
        delete m_layout->takeAt(m_layout->count() - 1);
    // An earlier stretch was removed just above, so going back and forth between row and stack
    // leaves at most one.
    if (!stacked)
        m_layout->addStretch(1);
    // Stacking changes the height the links need, so the parent layout has to ask for the hints
    // again.
    updateGeometry();
}

PrivacyPermissionsView::NotificationState PrivacyPermissionsView::notificationState(int authorizationStatus)
{
    switch (authorizationStatus) {
    case 0:
        // render() and notificationsAction() compare the status with this exact text to decide
        // whether alerts can be set up; change all three together.
        return {u"Not requested"_s, false};
    case 1:
        return {u"Denied"_s, false};
    case 2:
        return {u"Allowed"_s, true};
    case 3:
        // Provisional authorization counts as allowed, because macOS then does deliver
        // notifications, only without interrupting.
        return {u"Quiet delivery"_s, true};
    default:
        return {u"Unavailable"_s, false};
    }
}

PrivacyPermissionsView::PrivacyPermissionsView(SettingsCoordinator& coordinator, AppTypography& typography,
                                               MailPermissionsSource* windowPermissions, QWidget* parent)
    : QWidget(parent), m_coordinator(coordinator), m_accessibility(coordinator.accessibilityAccess()),
      m_sources(coordinator.pageSources())
{
    // The settings window's own permission state, unless the program gives one.
    if (!m_sources.permissions)
        m_sources.permissions = windowPermissions;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new VelmPageHeading(u"Privacy & Permissions"_s, u"Choose what Scrivla can access on this computer."_s,
                                          typography));

    m_mailRow = new PermissionStatusRow(
        u"Apple Mail Automation"_s, u"envelope"_s, u"Read selected messages and the mail folders you choose."_s,
        u"Needed to read selected messages. Writing Style reads only chosen Sent folders and dates; opt-in Pre-Drafts "
        u"check selected inboxes. Sign-in is separate from access on this computer."_s,
        [this] { mailAction(); });
    m_accessibilityRow = new PermissionStatusRow(
        u"Accessibility"_s, u"cursorarrow.click"_s, u"Identify Mail drafts and insert the replies you choose."_s,
        u"Needed for Mail draft detection and insertion. It does not send emails. This computer does not tell Scrivla "
        u"whether ungranted access was denied or has never been requested; Mail’s permission window shows the current "
        u"entry."_s,
        [this] { accessibilityAction(); });
    auto* mail = new CompactPreferenceGroup(u"Apple Mail integration"_s);
    mail->addRows({m_mailRow, m_accessibilityRow});
    column->addWidget(mail);

    m_screenRow = new PermissionStatusRow(
        u"Screen Recording"_s, u"viewfinder"_s, u"Capture visible screen text when you use Capture Context."_s,
        u"OCR runs on this computer; recognized text is saved encrypted in Library. Screenshot images are not saved or "
        u"uploaded. The desktop does not distinguish an unrequested permission from a denied one here."_s,
        // No settings place grants screen reading on this desktop.
        [] {});
    m_notificationsRow = new PermissionStatusRow(
        u"Notifications"_s, u"bell"_s, u"Optional alerts when Pre-Drafts are ready to review."_s,
        u"Enable notifications in Pre-Drafts to request access. Changing this permission does not enable automatic "
        u"drafting. Prepared replies are never sent automatically."_s,
        [this] { notificationsAction(); });
    auto* optional = new CompactPreferenceGroup(u"Optional features"_s);
    optional->addRows({m_screenRow, m_notificationsRow});
    column->addWidget(optional);

    // Starts without text; render() fills it with the Mail source's last error and hides it when
    // there is none.
    m_error = makeWrappingLabel({}, AppTypography::systemFont(10), VelmTheme::coral());
    column->addWidget(m_error);

    auto* information = new CompactPreferenceGroup(u"Privacy & Information"_s);
    auto* content = new QWidget;
    content->setFont(AppTypography::systemFont(11));
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(14, 14, 14, 14);
    contentColumn->setSpacing(12);

    auto* subjectsRow = new QHBoxLayout;
    auto* subjectsTexts = new QVBoxLayout;
    subjectsTexts->setSpacing(3);
    subjectsTexts->addWidget(makePlainLabel(u"Show email subjects in Recent activity"_s, AppTypography::systemFont(12),
                                            VelmTheme::primaryText()));
    subjectsTexts->addWidget(makeWrappingLabel(
        u"Subjects are encrypted on this computer. Turning this off removes saved subjects."_s, AppTypography::systemFont(10),
        VelmTheme::secondaryText()));
    subjectsRow->addLayout(subjectsTexts, 1);
    subjectsRow->addSpacing(8);
    m_clear = new PlainSymbolButton({}, u"Clear activity"_s, AppTypography::systemFont(10), VelmTheme::teal());
    subjectsRow->addWidget(m_clear);
    m_subjects = new VelmSwitch;
    m_subjects->setAccessibleName(u"Show email subjects in Recent activity"_s);
    subjectsRow->addWidget(m_subjects);
    contentColumn->addLayout(subjectsRow);

    platform::Workspace& workspace = *coordinator.services()->workspace;
    m_links = new PolicyLinksRow({linkButton(u"Permissions guide"_s, m_sources.permissionsGuidePage, workspace),
                                  linkButton(u"AI transparency"_s, m_sources.aiTransparencyPage, workspace),
                                  linkButton(u"Subprocessors"_s, m_sources.subprocessorsPage, workspace),
                                  linkButton(u"Privacy policy"_s, m_sources.privacyPolicyPage, workspace)});
    contentColumn->addWidget(m_links);

    m_storedDisclosure = new DisclosureButton(u"What is stored and shared"_s, AppTypography::systemFont(11),
                                              VelmTheme::primaryText(), VelmTheme::secondaryText());
    m_storedDisclosure->setCheckable(true);
    contentColumn->addWidget(m_storedDisclosure, 0, Qt::AlignLeading);
    m_storedText = new QWidget;
    auto* storedColumn = new QVBoxLayout(m_storedText);
    storedColumn->setContentsMargins(0, 8, 0, 0);
    storedColumn->setSpacing(9);
    for (const QString& paragraph : storedAndShared)
        storedColumn->addWidget(makeWrappingLabel(paragraph, AppTypography::systemFont(11), VelmTheme::secondaryText()));
    // Hidden by hand, because the disclosure starts unchecked and setting it to unchecked again
    // emits no `toggled` signal that would hide the text.
    m_storedText->hide();
    contentColumn->addWidget(m_storedText);
    information->addRow(content);
    column->addWidget(information);
    column->addStretch(1);

    connect(m_storedDisclosure, &QAbstractButton::toggled, m_storedText, &QWidget::setVisible);
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        if (m_sources.activity)
            m_sources.activity->clear();
    });
    connect(m_subjects, &QAbstractButton::toggled, this, [this](bool on) {
        // render() also moves this switch to match the store, which emits `toggled` too. The
        // comparison keeps that from being written back as if the user had chosen it.
        if (m_sources.activity && m_sources.activity->showSubjects() != on)
            m_sources.activity->setShowSubjects(on);
    });
    connect(&m_accessibility, &AccessibilityAccess::changed, this, &PrivacyPermissionsView::render);
    if (m_sources.permissions)
        connect(m_sources.permissions, &MailPermissionsSource::changed, this, &PrivacyPermissionsView::render);
    if (m_sources.activity)
        connect(m_sources.activity, &RecentActivitySource::changed, this, &PrivacyPermissionsView::render);
    // A permission may have been changed in the system's settings while another program was in
    // front, so coming back reads the states again.
    connect(coordinator.services()->activation.get(), &platform::ApplicationActivation::didBecomeActive, this,
            &PrivacyPermissionsView::activated);
    // Draws what the sources hold now. The screen and notification answers are asked for only once
    // the page is shown or the program is activated.
    render();
}

PrivacyPermissionsView::~PrivacyPermissionsView() = default;

std::size_t PrivacyPermissionsView::runningRefreshes() const
{
    // Finished activation tasks can stay in the list until the next activation, so the list's size
    // would count too many. Two running activations and a running refresh from showing give 3.
    return std::ranges::count_if(m_activationRefreshes, [](const auto& task) { return task->isRunning(); })
        + (m_shownRefresh.isRunning() ? 1 : 0);
}

void PrivacyPermissionsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Folded at each showing.
    m_storedDisclosure->setChecked(false);
    // The coroutine can still be waiting when the page is destroyed, so it gets a QPointer that
    // turns null and its own copy of the sources. The coordinator is held by reference and must
    // outlive the task.
    m_shownRefresh.start([page = QPointer(this), &coordinator = m_coordinator, sources = m_sources](
                             CancellationToken token) { return refresh(page, coordinator, sources, std::move(token)); });
}

void PrivacyPermissionsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Cancels only the refresh begun by showing the page; those begun by activation run on.
    m_shownRefresh.cancel();
}

void PrivacyPermissionsView::activated()
{
    // Each activation has its own handle, so several refreshes can overlap. Finished ones are
    // dropped here, which keeps the list from growing with every return to the program.
    std::erase_if(m_activationRefreshes, [](const std::unique_ptr<TaskHandle>& task) { return !task->isRunning(); });
    auto task = std::make_unique<TaskHandle>();
    task->start([page = QPointer(this), &coordinator = m_coordinator, sources = m_sources](CancellationToken token) {
        return refresh(page, coordinator, sources, std::move(token));
    });
    // A refresh that never had to wait is already done when start() returns and need not be kept.
    if (task->isRunning())
        m_activationRefreshes.push_back(std::move(task));
}

// Works through the page pointer and its arguments alone. After each wait it checks for
// cancellation first and then whether the page still exists, before touching any member.
QCoro::Task<void> PrivacyPermissionsView::refresh(QPointer<PrivacyPermissionsView> page,
                                                  SettingsCoordinator& coordinator, SettingsPageSources sources,
                                                  CancellationToken token)
{
    if (!page)
        co_return;
    page->m_accessibility.refresh();
    if (sources.permissions) {
        auto permissions = sources.permissions->refresh();
        co_await std::move(permissions);
        // Throws out of the coroutine when cancelled, so a refresh whose page was hidden during
        // the wait draws nothing.
        token.throwIfCancelled();
    }
    if (!page)
        co_return;
    // Reads the state only; it never asks.
    const platform::ScreenCapture* capture = coordinator.services()->screenCapture.get();
    // Without a screen capture service the permission counts as not granted.
    page->m_screenAllowed = capture && capture->canReadScreen();
    // Drawn before the notification question, so the Mail and screen states do not wait for that
    // answer.
    page->render();
    // Without a notification source the row keeps the status it already had.
    if (!sources.notifications)
        co_return;
    auto asked = sources.notifications->authorizationStatus();
    const int status = co_await std::move(asked);
    token.throwIfCancelled();
    if (!page)
        co_return;
    const NotificationState state = notificationState(status);
    page->m_notificationStatus = state.status;
    page->m_notificationsAllowed = state.allowed;
    page->render();
}

void PrivacyPermissionsView::render()
{
    using MailAccess = MailPermissionsSource::MailAccess;
    if (MailPermissionsSource* permissions = m_sources.permissions) {
        const MailAccess access = permissions->mailAccess();
        // The label for the checking, not requested and unavailable states, which mailAction()
        // answers with a request for access.
        QString action = u"Allow access…"_s;
        if (access == MailAccess::mailClosed)
            action = u"Open Mail"_s;
        else if (access == MailAccess::allowed || access == MailAccess::denied)
            action = changeAccess;
        m_mailRow->setState({permissions->mailStatus(), access == MailAccess::allowed, action,
                             permissions->requesting()});
        const std::optional<QString> error = permissions->error();
        m_error->setText(error.value_or(QString()));
        m_error->setVisible(error.has_value());
    } else {
        // With no Mail source the row stays in this state, and mailAction() returns without doing
        // anything.
        m_mailRow->setState({u"Checking…"_s, false, u"Allow access…"_s, true});
        m_error->hide();
    }

    // Granted access wins over a request still marked as waiting. Both states offer the change
    // label, because accessibilityAction() opens the system settings for both.
    if (m_accessibility.allowed())
        m_accessibilityRow->setState({u"Allowed"_s, true, changeAccess, false});
    else if (m_accessibility.waiting())
        m_accessibilityRow->setState({u"Awaiting approval"_s, false, changeAccess, false});
    else
        m_accessibilityRow->setState({u"Not granted"_s, false, u"Allow access…"_s, false});

    // Neither screen reading nor the desktop's notifications have a
    // settings place the program can open here: no button.
    m_screenRow->setState({m_screenAllowed ? u"Allowed"_s : u"Not granted"_s, m_screenAllowed, QString(), false});
    // Only the not requested state has a button; any other status passes an empty label.
    m_notificationsRow->setState({m_notificationStatus, m_notificationsAllowed,
                                  m_notificationStatus == u"Not requested"_s ? u"Set up alerts…"_s : QString(),
                                  false});

    const bool hasItems = m_sources.activity && m_sources.activity->hasItems();
    // Without an activity store both this button and the switch below are disabled, and the switch
    // shows off.
    m_clear->setEnabled(hasItems);
    m_subjects->setEnabled(m_sources.activity != nullptr);
    const bool subjects = m_sources.activity && m_sources.activity->showSubjects();
    // Set only on a difference, so an ordinary redraw does not touch the switch.
    if (m_subjects->isChecked() != subjects)
        m_subjects->setChecked(subjects);
}

// Picks the step from the Mail state at the moment of the click, which may be newer than the label
// the user saw.
void PrivacyPermissionsView::mailAction()
{
    MailPermissionsSource* permissions = m_sources.permissions;
    if (!permissions)
        return;
    using MailAccess = MailPermissionsSource::MailAccess;
    switch (permissions->mailAccess()) {
    case MailAccess::mailClosed: {
        platform::Workspace& workspace = *m_coordinator.services()->workspace;
        // The reported state can lag behind: if Mail has been started since, it is brought to the
        // front instead of being launched again.
        if (const std::optional<platform::RunningApplication> mail = runningMailApplication(workspace)) {
            workspace.activate(mail->processIdentifier);
            return;
        }
        // No address means the system knows no installed Mail, and the click then does nothing.
        const std::optional<QUrl> url = workspace.applicationURL(mailBundleIdentifier);
        if (!url)
            return;
        // The launch's outcome is not looked at.
        m_openMail.start([&workspace, url = *url](CancellationToken) -> QCoro::Task<void> {
            auto open = workspace.openApplication(url, platform::OpenConfiguration{});
            co_await std::move(open);
        });
        return;
    }
    case MailAccess::allowed:
    case MailAccess::denied:
        // macOS asks for Automation access only once per program pair. After an answer, whether
        // yes or no, the change has to be made in its settings.
        openSecuritySettings(u"Privacy_Automation"_s);
        return;
    case MailAccess::checking:
    case MailAccess::notRequested:
    case MailAccess::unavailable:
        permissions->requestMailAccess();
        return;
    }
}

void PrivacyPermissionsView::accessibilityAction()
{
    // While a request is waiting, a second click leads to the settings pane instead of asking
    // again.
    if (m_accessibility.allowed() || m_accessibility.waiting())
        openSecuritySettings(u"Privacy_Accessibility"_s);
    else
        m_accessibility.request();
}

void PrivacyPermissionsView::notificationsAction()
{
    // Only leads to the Pre-Drafts page; nothing is requested from the system here. In other
    // states the row has no button, and a call does nothing.
    if (m_notificationStatus == u"Not requested"_s)
        m_coordinator.setSettingsSection(SettingsPageName::preDrafts);
}

void PrivacyPermissionsView::openSecuritySettings(const QString& pane)
{
    // Strict parsing makes a malformed address invalid instead of repairing it, so the check below
    // then opens nothing.
    const QUrl url(settingsPanePrefix + pane, QUrl::StrictMode);
    if (url.isValid())
        m_coordinator.services()->workspace->openURL(url);
}

} // namespace scrivla
