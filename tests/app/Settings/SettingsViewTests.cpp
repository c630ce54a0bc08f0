/*
 * Checks the settings window by putting a page name on the test coordinator, or by clicking in the
 * sidebar, and reading what the view then shows. A click assigns a name to the coordinator, whose
 * notification makes the view look the name up in its page table and build that page with its
 * factory. The pages here are simple widgets, told apart by object name. Page changes are checked
 * straight after the assignment, while sizes, height reports and permission readings first need
 * the event loop to run. The last tests take the sidebar's utility button on its own.
 */
#include "Scrivla/Settings/SettingsView.h"

#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"
#include "Scrivla/Settings/SettingsSidebar.h"
#include "Scrivla/Settings/SidebarUtilityButton.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/Usage/RecentActivityStore.h"
#include "tests/app/Settings/SettingsTestCoordinator.h"
#include "tests/app/Shell/MenuBarTestSources.h"
#include "tests/app/support/AccountStoreFixture.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// A page of the tests: a label named after the page, `height` high.
SettingsPageFactory labelPage(const QString& name, int height = 100)
{
    // Name and height are captured by value because the factory runs long after this call has
    // returned. The label has no parent when it is handed over.
    return [name, height](const SettingsPageContext&) {
        auto* page = new QLabel(name);
        page->setObjectName(name);
        page->setMinimumHeight(height);
        return page;
    };
}

// The object names are the tests' own and differ from the section names: "Privacy & Permissions"
// leads to the page called "privacy".
SettingsPageTable allPages(int height = 100)
{
    SettingsPageTable table;
    table.add(SettingsPage::overview, labelPage(u"overview"_s, height));
    table.add(SettingsPage::account, labelPage(u"account"_s, height));
    table.add(SettingsPage::writingStyle, labelPage(u"writing style"_s, height));
    table.add(SettingsPage::preDrafts, labelPage(u"pre-drafts"_s, height));
    table.add(SettingsPage::library, labelPage(u"library"_s, height));
    table.add(SettingsPage::preferences, labelPage(u"preferences"_s, height));
    table.add(SettingsPage::privacyPermissions, labelPage(u"privacy"_s, height));
    table.add(SettingsPage::feedbackContact, labelPage(u"feedback"_s, height));
    return table;
}

// The account store, defaults, folder, clock, activation and `workspace` come from the base
// fixture. Views are locals of the tests, so they are destroyed before the coordinator and
// typography they were given.
class SettingsViewTest : public test::AccountStoreFixture {
protected:
    // The view is shown at once, since widgets that were never shown are not laid out and the size
    // checks would read meaningless values.
    std::unique_ptr<SettingsView> makeView(SettingsPageTable pages = allPages())
    {
        auto view = std::make_unique<SettingsView>(coordinator, *store, *world.workspace, typography, std::move(pages));
        view->resize(900, 640);
        view->show();
        return view;
    }

    // An empty string stands for a slot without a page, so a comparison with a page's name fails
    // instead of reading through a null pointer.
    static QString shownPage(const SettingsView& view) { return view.page() ? view.page()->objectName() : QString(); }

    // Gives page names, not the titles on screen, and gives all selected rows, so two rows marked
    // at once would show up as a failure.
    static QStringList selectedRows(const SettingsView& view)
    {
        QStringList selected;
        for (const SettingsSidebarRow* row : view.sidebar()->rows())
            if (row->selected())
                selected << row->pageName();
        return selected;
    }

    static QStringList ringedRows(const SettingsView& view)
    {
        QStringList ringed;
        for (const SettingsSidebarRow* row : view.sidebar()->rows())
            if (row->focusRingShown())
                ringed << row->pageName();
        return ringed;
    }

    test::TestSettingsCoordinator coordinator;
    // Separate from `coordinator.world`. The view gets its workspace from this one, so a test that
    // starts or closes Mail for the view has to do it here.
    test::SimulatedMailWorld world;
    AppTypography typography{{}};
};

TEST_F(SettingsViewTest, PageNamesAreMatchedExactlyInTheTablesOrder)
{
    // Library has three further names that lead to it. Anything else falls back to the overview:
    // "Account " with a trailing space, "knowledge" in lower case and the empty name all count as
    // unknown.
    const std::vector<std::pair<QString, QString>> cases{
        {u"Setup"_s, u"overview"_s},           {u"Account"_s, u"account"_s},
        {u"Writing style"_s, u"writing style"_s}, {u"Pre-drafts"_s, u"pre-drafts"_s},
        {u"Library"_s, u"library"_s},          {u"Knowledge"_s, u"library"_s},
        {u"Documents"_s, u"library"_s},        {u"Reply knowledge"_s, u"library"_s},
        {u"Preferences"_s, u"preferences"_s},  {u"Privacy & Permissions"_s, u"privacy"_s},
        {u"Feedback & Contact"_s, u"feedback"_s}, {u"Overview"_s, u"overview"_s},
        {u"preferences"_s, u"overview"_s},     {u""_s, u"overview"_s},
        {u"Account "_s, u"overview"_s},        {u"knowledge"_s, u"overview"_s},
    };
    auto view = makeView();
    for (const auto& [name, page] : cases) {
        coordinator.setSettingsSection(name);
        EXPECT_EQ(shownPage(*view), page) << name.toStdString();
    }
}

TEST_F(SettingsViewTest, ANameWhosePageIsMissingGetsTheEmptyOverviewSlot)
{
    SettingsPageTable table;
    table.add(SettingsPage::account, labelPage(u"account"_s));
    EXPECT_EQ(table.pageFor(u"Account"_s), SettingsPage::account);
    EXPECT_EQ(table.pageFor(u"Writing style"_s), SettingsPage::overview);
    EXPECT_EQ(table.pageFor(u"Library"_s), SettingsPage::overview);

    coordinator.setSettingsSection(u"Writing style"_s);
    // The table is passed as a copy and holds the account page alone. The fallback to the overview
    // therefore lands on a slot that has no factory, and the view must cope with having no page.
    auto view = makeView(table);
    EXPECT_EQ(view->currentPage(), SettingsPage::overview);
    EXPECT_EQ(view->page(), nullptr);
    // Only what exists is listed: no navigation row, no feedback button.
    EXPECT_TRUE(view->sidebar()->rows().isEmpty());
    // The account page does exist here, yet the row list is empty: the account has a row of its
    // own outside `rows()`.
    EXPECT_EQ(view->sidebar()->feedbackButton(), nullptr);
    coordinator.setSettingsSection(u"Account"_s);
    EXPECT_EQ(shownPage(*view), u"account"_s);
}

TEST_F(SettingsViewTest, TheSidebarMarksTheRowOfTheCurrentPage)
{
    // `rows` holds the page names expected to be selected; the feedback button and the account row
    // are not among the rows and have their own flags.
    struct Case {
        QString section;
        QStringList rows;
        bool feedback;
        bool account;
    };
    // Selection goes by section name, not by the page shown. "Knowledge" marks the Library row,
    // but "Overview" marks nothing although the overview page is on screen, because that row's
    // name is "Setup".
    const std::vector<Case> cases{
        {u"Setup"_s, {u"Setup"_s}, false, false},
        {u"Library"_s, {u"Library"_s}, false, false},
        {u"Reply knowledge"_s, {u"Library"_s}, false, false},
        {u"Knowledge"_s, {u"Library"_s}, false, false},
        {u"Privacy & Permissions"_s, {u"Privacy & Permissions"_s}, false, false},
        {u"Account"_s, {}, false, true},
        {u"Feedback & Contact"_s, {}, true, false},
        {u"Overview"_s, {}, false, false},
    };
    auto view = makeView();
    SettingsSidebar& sidebar = *view->sidebar();
    QStringList titles;
    for (const SettingsSidebarRow* row : sidebar.rows())
        titles << row->text();
    // Titles can differ from page names: the row named "Setup" reads "Overview", and "Privacy &
    // Permissions" reads "Privacy". Rows are therefore looked up by page name below.
    EXPECT_EQ(titles, (QStringList{u"Overview"_s, u"Writing style"_s, u"Pre-drafts"_s, u"Library"_s,
                                   u"Preferences"_s, u"Privacy"_s}));
    EXPECT_EQ(sidebar.row(u"Library"_s)->assetImage(), u"LibraryIcon"_s);
    // A row without an image of its own falls back on a symbol, which is why both are checked for
    // Setup.
    EXPECT_EQ(sidebar.row(u"Setup"_s)->assetImage(), std::nullopt);
    EXPECT_EQ(sidebar.row(u"Setup"_s)->symbol(), u"square.grid.2x2"_s);

    for (const Case& c : cases) {
        coordinator.setSettingsSection(c.section);
        EXPECT_EQ(selectedRows(*view), c.rows) << c.section.toStdString();
        EXPECT_EQ(sidebar.feedbackButton()->selected(), c.feedback) << c.section.toStdString();
        EXPECT_EQ(sidebar.accountRow()->selected(), c.account) << c.section.toStdString();
        // `fill` is static and knows nothing of the row, so the row's real state picks the
        // argument: 0.065 when selected, 0.025 when not.
        EXPECT_EQ(sidebar.accountRow()->selected() ? SettingsAccountRow::fill(true) : SettingsAccountRow::fill(false),
                  VelmTheme::white(c.account ? 0.065 : 0.025));
        // The selected state given to assistive technology is checked apart from the painted one,
        // as a row could update one and forget the other.
        for (SettingsSidebarRow* row : sidebar.rows()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
            ASSERT_NE(accessible, nullptr);
            EXPECT_EQ(accessible->state().selected, c.rows.contains(row->pageName()));
        }
        EXPECT_EQ(QAccessible::queryAccessibleInterface(sidebar.accountRow())->state().selected, c.account);
    }
    // The quick menu is never selected.
    EXPECT_FALSE(sidebar.quickMenuButton()->selected());
}

TEST_F(SettingsViewTest, RowsSelectTheirPagesByName)
{
    auto view = makeView();
    SettingsSidebar& sidebar = *view->sidebar();
    // One click goes the whole way round: the row assigns the name, the coordinator notifies, and
    // the view has changed its page before `click` returns.
    sidebar.row(u"Privacy & Permissions"_s)->click();
    EXPECT_EQ(coordinator.settingsSection(), u"Privacy & Permissions"_s);
    EXPECT_EQ(shownPage(*view), u"privacy"_s);
    sidebar.accountRow()->click();
    EXPECT_EQ(coordinator.settingsSection(), u"Account"_s);
    sidebar.feedbackButton()->click();
    EXPECT_EQ(coordinator.settingsSection(), u"Feedback & Contact"_s);
    // Choosing it again sets the same name again.
    const int before = coordinator.assignments;
    sidebar.feedbackButton()->click();
    EXPECT_EQ(coordinator.assignments, before + 1);
    EXPECT_EQ(coordinator.settingsSection(), u"Feedback & Contact"_s);
}

TEST_F(SettingsViewTest, APageChangeStartsANewPageAtTheTop)
{
    // At 3000 high, the pages are far taller than the 640 high window, so there is something to
    // scroll.
    auto view = makeView(allPages(3000));
    QScrollArea* first = view->pageArea();
    first->verticalScrollBar()->setValue(first->verticalScrollBar()->maximum());
    // Without a real scroll offset here, the zero expected after the page change would prove
    // nothing.
    ASSERT_GT(first->verticalScrollBar()->value(), 0);
    QPointer<QWidget> oldPage = view->page();

    coordinator.setSettingsSection(u"Knowledge"_s);
    EXPECT_NE(view->pageArea(), first);
    EXPECT_EQ(view->pageArea()->verticalScrollBar()->value(), 0);
    // "Knowledge" and "Library" both resolve to the library page, so only a fresh scroll area can
    // bring this offset back to 0.
    view->pageArea()->verticalScrollBar()->setValue(500);
    // The same kind of page under another name is a new page too.
    coordinator.setSettingsSection(u"Library"_s);
    EXPECT_EQ(shownPage(*view), u"library"_s);
    EXPECT_EQ(view->pageArea()->verticalScrollBar()->value(), 0);
    // Objects released with `deleteLater` survive an ordinary `processEvents` call, so their
    // deletion events are sent explicitly before checking that the old page is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldPage.isNull());
}

TEST_F(SettingsViewTest, APageOfWrappingTextScrollsOnlyWhenItOverflows)
{
    // Narrow, such a page is far taller than the area; at its width it is not.
    for (const int sentences : {20, 400}) {
        // The sentence is 44 characters long, so the two pages hold 880 and 17,600 characters: one
        // fits the window at its real width, the other cannot.
        SettingsPageTable table;
        table.add(SettingsPage::overview, [sentences](const SettingsPageContext&) {
            auto* page = new QLabel(QString(u"Replies follow the conversation’s language. "_s).repeated(sentences));
            page->setObjectName(u"overview"_s);
            page->setWordWrap(true);
            return page;
        });
        auto view = makeView(std::move(table));
        test::processEvents();
        const QScrollBar* bar = view->pageArea()->verticalScrollBar();
        // The range and the visibility are checked separately: a bar could be hidden with a range
        // left over, or shown with nothing to scroll.
        EXPECT_EQ(bar->maximum() > 0, sentences == 400) << sentences;
        EXPECT_EQ(bar->isVisible(), sentences == 400) << sentences;
    }
}

TEST_F(SettingsViewTest, TheFocusRingFollowsKeyboardFocusAndAPageChangeRemovesIt)
{
    auto view = makeView();
    // Only a widget in the active window can hold the keyboard focus, so without this the focus
    // checks below would have nothing to observe.
    QApplication::setActiveWindow(view.get());
    // As the window does when it opens: nothing keeps the focus.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    SettingsSidebar& sidebar = *view->sidebar();
    EXPECT_TRUE(ringedRows(*view).isEmpty());

    // The tab reason makes this count as focus from the keyboard, the case in which a ring is
    // wanted.
    sidebar.row(u"Setup"_s)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(view->sidebarFocus(), u"Setup"_s);
    EXPECT_EQ(ringedRows(*view), QStringList{u"Setup"_s});
    // Keys go to whichever widget has the focus at that moment, so this also proves that the Tab
    // order leads from Setup to the next row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(view->sidebarFocus(), u"Writing style"_s);
    EXPECT_EQ(ringedRows(*view), QStringList{u"Writing style"_s});
    // A click does not take focus; choosing a page clears it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(coordinator.settingsSection(), u"Writing style"_s);
    EXPECT_EQ(view->sidebarFocus(), std::nullopt);
    EXPECT_TRUE(ringedRows(*view).isEmpty());
    EXPECT_FALSE(sidebar.row(u"Writing style"_s)->hasFocus());
    // With this policy a row can be reached by Tab, while a mouse click leaves the focus where it
    // was.
    EXPECT_EQ(sidebar.row(u"Library"_s)->focusPolicy(), Qt::TabFocus);
}

TEST_F(SettingsViewTest, TheSidebarKeepsItsWidthAndPagesTheirLimit)
{
    auto view = makeView();
    EXPECT_EQ(view->minimumSize(), QSize(700, 520));
    // The widths run from the minimum to well past the point where the page stops growing; only
    // the page area takes up the difference, never the sidebar.
    for (const int width : {700, 900, 1400, 2400}) {
        view->resize(width, 600);
        QApplication::processEvents();
        EXPECT_EQ(view->sidebar()->width(), 200) << width;
        QWidget* page = view->page();
        ASSERT_NE(page, nullptr);
        const int available = view->pageArea()->viewport()->width();
        // The margins take 24 on each side, 48 together. The page reaches its limit of 780 when
        // the viewport is 828 wide; beyond that the space is left on the right, as `x` stays at
        // 24.
        EXPECT_EQ(page->width(), std::min(780, available - 48)) << width;
        EXPECT_EQ(page->x(), 24);
        EXPECT_EQ(page->y(), 24);
    }
    // Qt holds a resize to the minimum size, so asking for 300 by 200 gives 700 by 520.
    view->resize(300, 200);
    EXPECT_EQ(view->size(), QSize(700, 520));
}

TEST_F(SettingsViewTest, TheListScrollsWhileTheFootStaysVisible)
{
    auto view = makeView();
    view->resize(700, 520);
    QApplication::processEvents();
    SettingsSidebar& sidebar = *view->sidebar();
    EXPECT_GE(sidebar.list()->height(), sidebar.list()->widget()->sizeHint().height());

    // The minimum has to be lifted first, or the resize to 260 would stop at 520 and the list
    // would never run short of room.
    view->setMinimumSize(0, 0);
    view->resize(700, 260);
    QApplication::processEvents();
    // The list alone gives up height. It can still be scrolled, since a scroll bar that is always
    // off keeps its range.
    EXPECT_LT(sidebar.list()->height(), sidebar.list()->widget()->sizeHint().height());
    EXPECT_GT(sidebar.list()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(sidebar.list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QRect foot = sidebar.foot()->geometry();
    // `QRect::bottom` names the last row inside the rectangle, one less than its outer edge.
    EXPECT_LE(foot.bottom(), sidebar.height() - SettingsSidebar::padding);
    EXPECT_EQ(foot.height(), sidebar.foot()->sizeHint().height());
}

TEST_F(SettingsViewTest, HeightsAreReportedOnlyForSetup)
{
    std::vector<double> reports;
    // Chosen before the view exists, so the overview is never the current page while the first
    // check runs.
    coordinator.setSettingsSection(u"Preferences"_s);
    auto view = makeView(allPages(400));
    // The callback writes to `reports` by reference, so the vector is declared before the view and
    // outlives it.
    view->setOverviewHeightReport([&](double height) { reports.push_back(height); });
    QApplication::processEvents();
    EXPECT_TRUE(reports.empty());

    coordinator.setSettingsSection(u"Setup"_s);
    QApplication::processEvents();
    ASSERT_FALSE(reports.empty());
    // The report is the page's height plus 24 above and below: 400 + 48 = 448, not the height of
    // the window. Only the last one is compared, because a layout may settle in several passes.
    EXPECT_EQ(reports.back(), 400 + 48);

    reports.clear();
    coordinator.setSettingsSection(u"Account"_s);
    // The page really grows here, so the silence that follows comes from the section's name and
    // not from a lack of change.
    view->page()->setMinimumHeight(700);
    QApplication::processEvents();
    EXPECT_TRUE(reports.empty());
    // An unknown name shows the overview but reports nothing either.
    coordinator.setSettingsSection(u"Overview"_s);
    QApplication::processEvents();
    EXPECT_EQ(shownPage(*view), u"overview"_s);
    EXPECT_TRUE(reports.empty());

    coordinator.setSettingsSection(u"Setup"_s);
    QApplication::processEvents();
    // Growing the page while Setup is current must bring a new report without any change of
    // section: 650 + 48 = 698.
    view->page()->setMinimumHeight(650);
    QApplication::processEvents();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 650 + 48);
}

TEST_F(SettingsViewTest, APageThatGrowsWhereItIsShownIsMeasuredAgain)
{
    // Filled in by the factory when the view builds the page, so it may only be used after
    // `makeView`.
    QPointer<QWidget> extra;
    SettingsPageTable table;
    table.add(SettingsPage::overview, [&extra](const SettingsPageContext&) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* label = new QLabel(u"A wrapping line of text"_s);
        // A wrapping label makes the layout's height depend on its width, while the fixed 40 keeps
        // the sums below exact.
        label->setWordWrap(true);
        label->setFixedHeight(40);
        column->addWidget(label);
        // Deeper down, as a card's content is.
        auto* card = new QWidget;
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        extra = new QWidget;
        extra->setFixedHeight(300);
        extra->hide();
        cardColumn->addWidget(extra);
        column->addWidget(card);
        column->addStretch();
        return page;
    });
    std::vector<double> reports;
    auto view = makeView(table);
    view->setOverviewHeightReport([&](double height) { reports.push_back(height); });
    QApplication::processEvents();
    // The hidden widget takes no room, so the page is the label alone: 40 + 48 = 88.
    EXPECT_EQ(view->contentHeight(), 40 + 48);
    extra->show();
    QApplication::processEvents();
    // Showing it two layouts further down adds its 300, and the change has to travel up to the
    // view: 340 + 48 = 388.
    EXPECT_EQ(view->contentHeight(), 340 + 48);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 340 + 48);
    // The page keeps its own height of 340 and is not stretched to fill the taller page area.
    EXPECT_EQ(view->page()->height(), 340);
}

TEST_F(SettingsViewTest, TheActivityLogFollowsItsFileOnEveryPage)
{
    const QString path = folder.file(u"Activity/recent.scpw"_s);
    // One key provider and one path serve all three stores, so each later store can read what an
    // earlier one wrote.
    test::FakeKeyProvider keys;
    {
        // An earlier run recorded two replies.
        RecentActivityStore earlier(defaults, path, keys, clock);
        earlier.record(RecentActivity::Action::copied, false, u"Budget"_s);
        earlier.record(RecentActivity::Action::inserted, true, std::nullopt);
        // Both entries have to be in before the block ends and the first store is destroyed.
        ASSERT_TRUE(test::waitUntil([&] { return earlier.items().size() == 2; }));
    }
    RecentActivityStore activity(defaults, path, keys, clock);
    activity.setShowSubjects(true);
    coordinator.setSettingsSection(u"Privacy & Permissions"_s);
    auto view = std::make_unique<SettingsView>(coordinator, *store, *world.workspace, typography, allPages(),
                                               SettingsSources{.activity = &activity});
    EXPECT_EQ(shownPage(*view), u"privacy"_s);
    // The test does not ask this store to load, as it does with `next` below; it waits for both
    // entries to arrive while the view is open on the privacy page.
    ASSERT_TRUE(test::waitUntil([&] { return activity.items().size() == 2; }));

    // Clearing empties the list at once and removes the file, but the choice to show subjects is a
    // setting and has to survive.
    activity.clear();
    EXPECT_TRUE(activity.items().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(activity.showSubjects());
    // A third store reads from the same path, to show that the cleared entries do not come back on
    // the next start.
    RecentActivityStore next(defaults, path, keys, clock);
    test::runTask(next.load());
    EXPECT_TRUE(next.items().isEmpty());
}

TEST_F(SettingsViewTest, PermissionsAreReadAgainWhenTheProgramComesBackToSetup)
{
    world.mail->launch(false);
    world.mail->setAutomationAllowed(true);
    // The simulated Mail serves as both the accessibility and the scripting source, so the answers
    // come from the state set on it above. Sources not named here keep their defaults.
    auto view = std::make_unique<SettingsView>(
        coordinator, *store, *world.workspace, typography, allPages(),
        SettingsSources{.accessibility = world.mail.get(), .scripting = world.mail.get(), .activation = &activation});
    WelcomePermissions* permissions = view->permissions();
    ASSERT_NE(permissions, nullptr);
    // This is the state before any reading has finished; building the view does not settle it.
    EXPECT_EQ(permissions->mailAccess(), WelcomePermissions::MailAccess::checking);
    int changes = 0;
    QObject::connect(permissions, &WelcomePermissions::changed, [&] { ++changes; });

    // On another page, coming back reads nothing.
    coordinator.setSettingsSection(u"Account"_s);
    activation.announceActivation();
    // Lets any queued work run first, otherwise a count of 0 could simply mean that a reading had
    // not got round to reporting.
    test::processEvents();
    EXPECT_EQ(changes, 0);

    coordinator.setSettingsSection(u"Setup"_s);
    activation.announceActivation();
    // `checking()` is also false before a reading begins, so a change has to have been counted as
    // well.
    ASSERT_TRUE(test::waitUntil([&] { return !permissions->checking() && changes > 0; }));
    EXPECT_EQ(permissions->mailAccess(), WelcomePermissions::MailAccess::allowed);

    // Once per activation.
    world.mail->setAutomationAllowed(false);
    activation.announceActivation();
    // The permission was switched off without telling the view, so "denied" can only come from a
    // second reading.
    ASSERT_TRUE(test::waitUntil([&] { return permissions->mailAccess() == WelcomePermissions::MailAccess::denied; }));
    // "Setup" exactly: "Overview" shows the overview but is another name.
    world.mail->setAutomationAllowed(true);
    coordinator.setSettingsSection(u"Overview"_s);
    activation.announceActivation();
    // Mail would now answer "allowed". That "denied" is still there afterwards shows that nothing
    // was read under this name.
    test::processEvents();
    EXPECT_FALSE(permissions->checking());
    EXPECT_EQ(permissions->mailAccess(), WelcomePermissions::MailAccess::denied);
}

TEST_F(SettingsViewTest, QuickMenuOpensThePopoverWhenThereIsAController)
{
    auto view = makeView();
    coordinator.setSettingsSection(u"Library"_s);
    SidebarUtilityButton* quickMenu = view->sidebar()->quickMenuButton();
    EXPECT_TRUE(quickMenu->external());
    EXPECT_EQ(quickMenu->icon(), u"menubar.rectangle"_s);
    // Taken after the section was set, so it stays the reference for both clicks: neither the one
    // without a controller nor the one with it may assign a section.
    const int assignments = coordinator.assignments;
    quickMenu->click();
    EXPECT_EQ(coordinator.assignments, assignments);

    test::TestMenuCoordinator menuCoordinator;
    PreferencesStore preferences{defaults};
    platform::InMemoryDisplayPreferences display;
    MenuBarController controller({&menuCoordinator, store.get(), &preferences, nullptr, nullptr}, workspace,
                                 {&display, nullptr, u"1.0"_s});
    // The view is already built; the button has to find the controller at the moment of the click.
    coordinator.setMenu(&controller);
    quickMenu->click();
    EXPECT_TRUE(controller.popoverShown());
    EXPECT_EQ(coordinator.settingsSection(), u"Library"_s);
    EXPECT_EQ(coordinator.assignments, assignments);
    EXPECT_FALSE(quickMenu->selected());
    controller.removeItem();
}

TEST_F(SettingsViewTest, TheAccountRowFollowsSignIn)
{
    auto view = makeView();
    SettingsAccountRow& row = *view->sidebar()->accountRow();
    EXPECT_FALSE(row.signedIn());
    // The static functions give text and symbol for a state without needing a row; the row's
    // description is compared with the same wording further down.
    EXPECT_EQ(SettingsAccountRow::status(false), u"Sign in to Scrivla"_s);
    EXPECT_EQ(SettingsAccountRow::symbol(false), u"person.crop.circle"_s);
    // Sets the flag directly on the store, without a sign-in, and the row has to follow before the
    // next line.
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    EXPECT_TRUE(row.signedIn());
    EXPECT_EQ(row.accessibleDescription(), u"Connected"_s);
    EXPECT_EQ(SettingsAccountRow::symbol(true), u"person.crop.circle.fill"_s);
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    EXPECT_FALSE(row.signedIn());
    EXPECT_EQ(row.accessibleDescription(), u"Sign in to Scrivla"_s);
}

TEST_F(SettingsViewTest, OpenMailBringsMailForwardOrStartsIt)
{
    auto view = makeView();
    // Installed but closed: started and brought forward.
    ASSERT_TRUE(runningMailApplication(*world.workspace) == std::nullopt);
    view->openMail();
    // The start is given a turn of the event loop before Mail is looked for, while the activation
    // further down is checked at once.
    QApplication::processEvents();
    const std::optional<platform::RunningApplication> mail = runningMailApplication(*world.workspace);
    ASSERT_TRUE(mail);
    EXPECT_EQ(world.workspace->frontmostApplication(), mail);

    // Running behind another application: activated, not started again.
    world.workspace->activate(world.workspace->currentApplication().processIdentifier);
    view->openMail();
    EXPECT_EQ(world.workspace->frontmostApplication(), runningMailApplication(*world.workspace));
    // Exactly one running Mail shows that the second call reused the process and did not start
    // another.
    EXPECT_EQ(world.workspace->runningApplications(u"com.apple.mail"_s).size(), 1U);

    // Not installed: nothing happens.
    world.workspace->terminate(mail->processIdentifier);
    // Mail is both stopped and removed, which leaves `openMail` with nothing to bring forward and
    // nothing to start.
    world.workspace->uninstall(u"com.apple.mail"_s);
    view->openMail();
    QApplication::processEvents();
    EXPECT_EQ(runningMailApplication(*world.workspace), std::nullopt);
}

TEST(SidebarUtilityButtonTest, ColoursFollowSelectionAndHover)
{
    struct Case {
        bool selected;
        bool hovering;
        QColor foreground;
        QColor background;
    };
    // All four combinations are listed. Selection wins over hovering for the text colour, and
    // either of them is enough for the background; with neither, the background is transparent.
    const std::vector<Case> cases{
        {true, true, VelmTheme::teal(), VelmTheme::white(0.055)},
        {true, false, VelmTheme::teal(), VelmTheme::white(0.055)},
        {false, true, VelmTheme::white(0.85), VelmTheme::white(0.055)},
        {false, false, VelmTheme::white(0.60), Qt::transparent},
    };
    for (const Case& c : cases) {
        const SidebarUtilityButton::Look look = SidebarUtilityButton::look(c.selected, c.hovering);
        EXPECT_EQ(look.foreground, c.foreground) << c.selected << c.hovering;
        EXPECT_EQ(look.background, c.background) << c.selected << c.hovering;
    }
}

TEST(SidebarUtilityButtonTest, TheWholeRowTakesClicksAndLongTitlesStayOnOneLine)
{
    int clicks = 0;
    SidebarUtilityButton button(u"Feedback & contact and a title far too long for the row"_s,
                                u"bubble.left.and.bubble.right"_s, false, false, [&] { ++clicks; });
    // The height asked for is 40, but the button holds itself to 30; the click positions below
    // rely on that, with 15 as the vertical middle.
    button.resize(172, 40);
    button.show();
    EXPECT_EQ(button.height(), 30);
    EXPECT_EQ(button.sizeHint().height(), 30);
    // Outside the rounded corner.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 0);
    // Far from the text, in the gap before the trailing edge; at the edge.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(160, 15), 500);
    // At half height the rounded corners no longer cut in, so even 3 from the left edge counts.
    // The delays of 500 ms keep the two clicks from being taken for a double click.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(3, 15), 500);
    EXPECT_EQ(clicks, 2);

    EXPECT_FALSE(button.hovering());
    // The events are built by hand and sent directly, so hovering does not depend on where the
    // real pointer is. `sendEvent` delivers at once and does not take ownership, which allows
    // events on the stack.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.hovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.hovering());

    EXPECT_FALSE(accessibleSelected(&button));
    // The state is read through the helper and through Qt's accessibility interface, and both have
    // to follow the setter.
    button.setSelected(true);
    EXPECT_TRUE(accessibleSelected(&button));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&button)->state().selected);
}

} // namespace
