/*
 * Shows one settings page at a time beside the sidebar and follows the coordinator. `select` only
 * hands the page name to the coordinator; `coordinatorChanged` then builds a new scroll area and
 * page if the name differs from `m_shownSection`, and refreshes the sidebar in either case. The
 * page sits in a frame that limits its width, works out its height and reports when that height
 * changes. `m_sidebarFocus` names the navigation row with the keyboard focus and is written both
 * by the view and by the rows' own focus events.
 */
#include "SettingsView.h"

#include "FeedbackFormModel.h"
#include "SettingsCoordinator.h"
#include "SettingsSidebar.h"

#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/PlatformServices.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/Usage/RecentActivityStore.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

namespace scrivla {

// The page inside the scroll area: at most 780 wide, leading-aligned, 24 of
// padding on every side. Its height is the page's height at that width.
class SettingsPageFrame final : public QWidget {
public:
    SettingsPageFrame(QWidget* page, std::function<void(double)> heightChanged)
        : m_page(page), m_heightChanged(std::move(heightChanged))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The frame has no layout, so the scroll area looks at this flag before it asks
        // `heightForWidth`. Without it, wrapping pages would not get the height their width needs.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        if (m_page) {
            m_page->setParent(this);
            // The page re-lays itself out when what it shows changes; its
            // height may change with it.
            m_page->installEventFilter(this);
        }
    }

    QWidget* page() const { return m_page; }
    double measuredHeight() const { return m_measured; }

    int pageWidth(int width) const
    {
        // With 24 of padding a width of 600 gives 552, 1000 gives 780 rather than 952, and 40
        // gives 0 instead of a negative width.
        return std::clamp(width - 2 * SettingsView::pagePadding, 0, SettingsView::pageMaximumWidth);
    }

    int contentHeight(int width) const
    {
        int height = 0;
        if (m_page) {
            const int pageWidth = this->pageWidth(width);
            // A page of wrapping text knows its height only for a width; its
            // minimum hint is measured for a narrow one and does not count.
            const bool wraps = m_page->hasHeightForWidth();
            height = wraps ? m_page->heightForWidth(pageWidth) : m_page->sizeHint().height();
            // An explicit minimum wins over the hint, as in a layout.
            int minimum = m_page->minimumHeight();
            if (minimum == 0 && !wraps)
                minimum = m_page->minimumSizeHint().height();
            // The maximum is applied last and so wins over both the hint and the minimum. A page
            // without wrapping text that hints 300 but has a minimum hint of 340 gets 340, and 340
            // + 48 = 388 is returned. Without a page the result is the padding alone, 48.
            height = std::clamp(std::max(height, minimum), 0, m_page->maximumHeight());
        }
        return height + 2 * SettingsView::pagePadding;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return contentHeight(width); }

    QSize sizeHint() const override
    {
        const int width = (m_page ? std::min(m_page->sizeHint().width(), SettingsView::pageMaximumWidth) : 0)
            + 2 * SettingsView::pagePadding;
        return {width, contentHeight(width)};
    }

    // The least height is the page's at its widest: measured at the narrow
    // minimum width, wrapping text would make the scroll area show its bar
    // for a page that fits; the area lays the page out by its height for
    // the width it has.
    QSize minimumSizeHint() const override
    {
        const int width = (m_page ? std::min(m_page->minimumSizeHint().width(), SettingsView::pageMaximumWidth) : 0)
            + 2 * SettingsView::pagePadding;
        // 780 + 48 = 828 is the width at which `pageWidth` gives the full 780.
        return {width, contentHeight(SettingsView::pageMaximumWidth + 2 * SettingsView::pagePadding)};
    }

protected:
    bool event(QEvent* event) override
    {
        // As the frame has no layout, Qt posts this event to it when the page calls
        // `updateGeometry`. A change inside the page's own layout goes to the page instead, where
        // `eventFilter` sees it.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_page && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        // The event is only observed; returning true would keep the page from laying itself out.
        return false;
    }

    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place()
    {
        const int height = contentHeight(width());
        if (m_page)
            m_page->setGeometry(SettingsView::pagePadding, SettingsView::pagePadding, pageWidth(width()),
                                height - 2 * SettingsView::pagePadding);
        // Reports only a height that differs from the last one. `m_measured` starts at -1 and a
        // height is at least 48, so the first placement is always reported.
        if (height != m_measured) {
            m_measured = height;
            m_heightChanged(height);
        }
    }

    // Becomes null if the page is deleted on its own; the height then falls back to the padding.
    QPointer<QWidget> m_page;
    std::function<void(double)> m_heightChanged;
    double m_measured = -1;
};

namespace {

// A plain coloured area: the page surface, the hairline.
class SurfaceView final : public QWidget {
public:
    explicit SurfaceView(QColor color, QWidget* parent = nullptr) : QWidget(parent), m_color(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

} // namespace

SettingsView::SettingsView(SettingsCoordinator& coordinator, AccountStore& ai, platform::Workspace& workspace,
                           AppTypography& typography, SettingsPageTable pages, SettingsSources sources,
                           QWidget* parent)
    : QWidget(parent), m_coordinator(coordinator), m_ai(ai), m_workspace(workspace), m_typography(typography),
      m_pages(std::move(pages)), m_sources(sources)
{
    // Both sources are needed; otherwise pages are built with null permissions and the refresh on
    // activation is not connected.
    if (m_sources.accessibility && m_sources.scripting)
        m_permissions = new WelcomePermissions(*m_sources.accessibility, workspace, *m_sources.scripting, this);
    if (m_sources.activation && m_permissions) {
        connect(m_sources.activation, &platform::ApplicationActivation::didBecomeActive, this, [this] {
            // A refresh still running reads the state this one would.
            if (m_coordinator.settingsSection() != SettingsPageName::setup || m_activationRefresh.isRunning())
                return;
            m_activationRefresh.start([permissions = m_permissions](CancellationToken token) -> QCoro::Task<void> {
                auto refresh = permissions->refresh(token);
                co_await std::move(refresh);
            });
        });
    }

    setMinimumSize(minimumViewSize);
    QPalette palette = VelmTheme::darkPalette();
    palette.setColor(QPalette::Highlight, VelmTheme::coral());
    setPalette(palette);
    setFont(AppTypography::compactBody());
    VelmChromeKey::set(this, true);
    m_feedback = new FeedbackFormModel(workspace, *coordinator.services()->pasteboard, feedbackSupportAddress(), {},
                                       this);

    // Not part of the row layout, so `resizeEvent` has to give it its size.
    m_backdrop = new VelmGlassBackdrop(VelmGlassKind::workspace, Qt::transparent, this);
    m_backdrop->lower();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SettingsSidebar(*this);
    row->addWidget(m_sidebar);
    auto* hairline = new SurfaceView(VelmTheme::hairline());
    hairline->setFixedWidth(1);
    row->addWidget(hairline);
    m_pageSurface = new SurfaceView(VelmTheme::contentSurface());
    auto* surfaceLayout = new QVBoxLayout(m_pageSurface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->setSpacing(0);
    row->addWidget(m_pageSurface, 1);

    // Whatever page opens first, the log's list (and what acts on it) shows
    // the file's entries; the store reads its file once per run.
    if (m_sources.activity) {
        // A QCoro task starts running at the call, so nothing has to await it. The first page can
        // be on screen before the entries have arrived.
        [[maybe_unused]] const QCoro::Task<void> loading = m_sources.activity->load();
    }

    // Needs the page surface with its layout, the feedback model and the permissions, all made
    // above. Observing starts only afterwards, when there is a page to compare a change with.
    showPage();
    m_sidebar->refresh();
    coordinator.observeChanges(this, [this] { coordinatorChanged(); });
    connect(&ai, &AccountStore::changed, m_sidebar, &SettingsSidebar::refresh);
}

SettingsView::~SettingsView() = default;

void SettingsView::select(const QString& pageName)
{
    m_coordinator.setSettingsSection(pageName);
}

void SettingsView::openMail()
{
    // A running mail application is only brought forward. Otherwise it is looked up and launched,
    // and if no application is found nothing happens.
    if (const std::optional<platform::RunningApplication> mail = runningMailApplication(m_workspace)) {
        m_workspace.activate(mail->processIdentifier);
        return;
    }
    const std::optional<QUrl> url = m_workspace.applicationURL(mailBundleIdentifier);
    if (!url)
        return;
    // The launch's outcome is not looked at.
    m_openMail.start([workspace = &m_workspace, url = *url](CancellationToken) -> QCoro::Task<void> {
        auto open = workspace->openApplication(url, platform::OpenConfiguration{});
        co_await std::move(open);
    });
}

void SettingsView::setSidebarFocus(std::optional<QString> pageName)
{
    // Set before the focus moves, because `setFocus` and `clearFocus` call back into
    // `sidebarRowFocusChanged`. Going from row A to row B, A's loss then finds B recorded and
    // leaves it alone.
    m_sidebarFocus = std::move(pageName);
    for (SettingsSidebarRow* row : m_sidebar->rows()) {
        const bool focused = m_sidebarFocus == row->pageName();
        if (focused && !row->hasFocus())
            row->setFocus(Qt::OtherFocusReason);
        else if (!focused && row->hasFocus())
            row->clearFocus();
    }
    // Called here as well because an inactive window sends no focus event for `setFocus`, and the
    // ring would otherwise not follow.
    showFocusRing();
}

void SettingsView::sidebarRowFocusChanged(const QString& pageName, bool focused)
{
    if (focused)
        m_sidebarFocus = pageName;
    else if (m_sidebarFocus == pageName)
        m_sidebarFocus.reset();
    showFocusRing();
}

void SettingsView::showFocusRing()
{
    for (SettingsSidebarRow* row : m_sidebar->rows())
        row->setFocusRingShown(m_sidebarFocus == row->pageName());
}

QWidget* SettingsView::page() const
{
    return m_frame ? m_frame->page() : nullptr;
}

double SettingsView::contentHeight() const
{
    // Includes the padding, so a page 500 high gives 548. It is -1 until the frame has been placed
    // once.
    return m_frame ? m_frame->measuredHeight() : 0;
}

void SettingsView::resizeEvent(QResizeEvent*)
{
    m_backdrop->setGeometry(rect());
}

void SettingsView::coordinatorChanged()
{
    // The coordinator also reports changes that leave the section alone; these must not rebuild
    // the page, which would throw away its widgets and scroll position.
    if (m_coordinator.settingsSection() != m_shownSection) {
        showPage();
        setSidebarFocus(std::nullopt);
    }
    m_sidebar->refresh();
}

void SettingsView::showPage()
{
    // Recorded before `build`, so a coordinator change sent while the page is being made does not
    // look like a new section and build it twice.
    m_shownSection = m_coordinator.settingsSection();
    m_currentPage = m_pages.pageFor(m_shownSection);
    if (m_scroll) {
        // The old page may be the sender of the change that brought us here.
        m_scroll->hide();
        // Until the event loop deletes it, the old area stays in the layout but is hidden and
        // takes no room.
        m_scroll->deleteLater();
    }
    m_scroll = new QScrollArea(m_pageSurface);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    QWidget* page = m_pages.build(m_shownSection, SettingsPageContext{m_coordinator, m_ai, m_typography, m_sources,
                                                                      this, &m_workspace, m_permissions, m_feedback});
    m_frame = new SettingsPageFrame(page, [this](double height) { contentHeightChanged(height); });
    m_scroll->setWidget(m_frame);
    // Has to follow `setWidget`, which turns the fill on; the frame would otherwise cover the
    // surface colour.
    m_frame->setAutoFillBackground(false);
    m_pageSurface->layout()->addWidget(m_scroll);
    m_scroll->show();
}

void SettingsView::contentHeightChanged(double height)
{
    // Only the setup page's height is passed on; other pages change theirs without a report.
    if (m_heightReport && m_coordinator.settingsSection() == SettingsPageName::setup)
        m_heightReport(height);
}

} // namespace scrivla
