/*
 * Checks the library page by itself and inside the settings window, from the choice of a storage
 * period to the locking of the knowledge card. The page shares a document store and a retention
 * store with the test: a chosen period is written to the settings, and the document store then
 * removes what has expired. Tests therefore look at the page, the policy and the stored documents
 * in turn, and settle the store before comparing documents it may still be removing. The harness
 * is made before a policy or documents are set. Ages are counted back from one test clock, so
 * expiry never depends on real time.
 */
#include "Scrivla/Library/KnowledgeWorkspaceView.h"

#include "Scrivla/Library/DocumentLibraryView.h"
#include "Scrivla/Library/LibraryItemRow.h"
#include "Scrivla/Library/LibraryRowList.h"
#include "Scrivla/Library/ReplyKnowledgeView.h"
#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/Settings/SettingsSidebar.h"
#include "Scrivla/Settings/SettingsView.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "ScrivlaCore/Learning/KnowledgeAccess.h"
#include "ScrivlaCore/Support/Json.h"

#include "Platform/OwnerAuthentication/InMemoryOwnerAuthentication.h"

#include "tests/app/Learning/FakeMailLearningSource.h"
#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/Library/LibraryStoreHarness.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/app/Settings/SettingsTestCoordinator.h"
#include "tests/app/Shell/MenuBarTestSources.h"
#include "tests/app/support/AccountStoreFixture.h"
#include "tests/support/TestHelpers.h"
#include "Scrivla/UI/LabelText.h"

#include <QLabel>
#include <QLayout>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// In seconds, the unit addSecs takes, and 64 bits wide like the day counts it is multiplied with.
constexpr qint64 day = 86'400;

// Clock, defaults, folder and the account store come from the base class, so they exist before the
// harness below is built from them. Here `store` is the account store; the documents are in
// `library.store`.
class KnowledgeWorkspaceTest : public AccountStoreFixture {
protected:
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override
    {
        // The base is set up first and torn down last, so the page never outlives what the base
        // provides.
        AccountStoreFixture::SetUp();
        m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        // The page is destroyed and its events are run while the locale and the base fixture's
        // objects are still in place.
        page.reset();
        processEvents();
        m_locale.reset();
        AccountStoreFixture::TearDown();
    }

    // Without a capture source the page has no capture line. The default width of 760 gives the
    // wide layout; 360 is used for the narrow one.
    KnowledgeWorkspaceView& show(int width = 760, const MenuCaptureSource* capture = nullptr)
    {
        // Replaces any earlier page, so references from previous calls are no longer valid. The
        // stores are dereferenced here, which means the harness must have been made first.
        page = std::make_unique<KnowledgeWorkspaceView>(KnowledgeWorkspaceView::Inputs{
            .documents = *library.store,
            .retention = *library.retention,
            .clock = clock,
            .typography = typography,
            .learning = &learning,
            .capture = capture,
        });
        page->resize(width, 800);
        page->show();
        processEvents();
        return *page;
    }
    // The policy as stored in the settings.
    std::optional<LibraryRetentionPolicy> stored() const { return LibraryRetentionPolicy::stored(defaults); }
    // The text is built from the name, so "Old" holds "Old text"; `days` is the age at the clock's
    // current time.
    ReferenceDocument savedAgo(const QString& name, qint64 days) const
    {
        return library.document(name, name + u" text"_s, days);
    }
    // Null while nothing is being asked, which is how the tests tell a choice that took effect at
    // once from one that waits for an answer.
    QMessageBox* dialog() const { return page->confirmation(); }

    LibraryStoreHarness library{clock, defaults, folder.path()};
    AppTypography typography{{}};
    FakeMailLearningSource learning{clock};
    // Declared last so that it is destroyed before the harness, the typography and the learning
    // source it was given.
    std::unique_ptr<KnowledgeWorkspaceView> page;
};

// Gives the screenshots a suite name of their own for test filters, with the same fixture.
class KnowledgeWorkspaceShots : public KnowledgeWorkspaceTest {};

} // namespace

TEST_F(KnowledgeWorkspaceTest, ChoosingSevenDays)
{
    struct Case {
        const char* name;
        qint64 adoptedDaysAgo;
        QList<qint64> savedDaysAgo;
        bool loaded;
        bool asks;
    };
    // The question comes only if a loaded item would expire at once. An item of 60 days under a
    // policy adopted 2 days ago counts from the adoption and has 7 - 2 = 5 days left. With
    // adoption 40 days ago, an item of 20 days counts from its saving and is past 7. Items not
    // loaded yet can't be examined, so the choice applies without a question.
    const Case cases[] = {
        {"an empty library", 40, {}, true, false},
        {"items not loaded yet", 40, {20}, false, false},
        {"adopted 2 days ago, item of 60 days: 5 days left", 2, {60}, true, false},
        {"adopted 40 days ago, item of 20 days", 40, {20}, true, true},
    };
    for (const Case& c : cases) {
        const QDateTime adopted = clock.now().addSecs(-c.adoptedDaysAgo * day);
        // True only in the first round; later rounds keep the same harness and reset the policy
        // and the documents instead.
        if (!library.retention)
            library.make();
        library.usePolicy(LibraryStorageDuration::ninetyDays, adopted);
        QList<ReferenceDocument> documents;
        for (const qint64 days : c.savedDaysAgo)
            documents.append(savedAgo(u"Item %1"_s.arg(days), days));
        if (c.loaded)
            library.startWith(documents);
        else
            library.loading(documents);
        KnowledgeWorkspaceView& shown = show();
        // Setting the index from code doesn't count as a user's choice, so the activated signal is
        // sent by hand. Index 0 is "7 days".
        shown.picker()->setCurrentIndex(0);
        Q_EMIT shown.picker()->activated(0);
        processEvents();
        EXPECT_EQ(dialog() != nullptr, c.asks) << c.name;
        if (c.asks) {
            // The choice is held as pending until the answer. Until then both the settings and the
            // policy in memory keep 90 days.
            EXPECT_EQ(shown.pendingDuration(), LibraryStorageDuration::sevenDays);
            EXPECT_EQ(stored()->duration, LibraryStorageDuration::ninetyDays) << c.name << ": nothing saved";
            EXPECT_EQ(library.retention->policy().duration, LibraryStorageDuration::ninetyDays);
            EXPECT_EQ(shown.picker()->currentText(), u"90 days"_s) << "the picker keeps the old period";
            EXPECT_EQ(dialog()->text(), u"Apply shorter storage?"_s);
            EXPECT_EQ(dialog()->windowModality(), Qt::WindowModal);
            // Dismisses the question so that it is not left open when the page is destroyed at the
            // end of the round.
            dialog()->reject();
            processEvents();
        } else {
            // Only the duration changes. The adoption date is carried over, so choosing another
            // period doesn't start the count afresh.
            EXPECT_EQ(stored(), (LibraryRetentionPolicy{LibraryStorageDuration::sevenDays, adopted})) << c.name;
            EXPECT_EQ(library.retention->policy(), *stored()) << c.name;
            EXPECT_EQ(shown.picker()->currentText(), u"7 days"_s) << c.name;
        }
        // Lets outstanding store work end, such as the load left open in the second case, before
        // the next round sets up its documents.
        library.settle();
        page.reset();
    }

    // A longer period or "Until deleted" never asks, whatever it keeps.
    library.usePolicy(LibraryStorageDuration::sevenDays, clock.now().addSecs(-40 * day));
    library.startWith({savedAgo(u"Recent"_s, 1)});
    KnowledgeWorkspaceView& shown = show();
    for (const LibraryStorageDuration longer : {LibraryStorageDuration::thirtyDays, LibraryStorageDuration::ninetyDays,
                                                LibraryStorageDuration::untilRemoved}) {
        shown.chooseDuration(longer);
        EXPECT_FALSE(dialog());
        EXPECT_EQ(library.retention->policy().duration, longer);
    }
}

TEST_F(KnowledgeWorkspaceTest, TheConfirmation)
{
    const QDateTime adopted = clock.now().addSecs(-40 * day);
    library.make();
    library.usePolicy(LibraryStorageDuration::ninetyDays, adopted);
    // Both items are within 90 days. At 7 days "Old" with its 20 days is expired and "New" with 2
    // is not, so one removal and one survivor are expected.
    const QList<ReferenceDocument> items = {savedAgo(u"Old"_s, 20), savedAgo(u"New"_s, 2)};
    library.startWith(items);
    KnowledgeWorkspaceView& shown = show();

    shown.chooseDuration(LibraryStorageDuration::sevenDays);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->informativeText(),
              u"Items older than this storage period will be permanently removed from Scrivla. Original files stay "
              u"untouched."_s);
    EXPECT_EQ(dialog()->buttonRole(confirmationButton(*dialog(), u"Apply & Delete Expired Items"_s)),
              QMessageBox::DestructiveRole);
    // Cancelling must undo the whole choice: nothing pending, the old period and both items. The
    // same choice can then be made again below.
    confirmationButton(*dialog(), u"Cancel"_s)->click();
    processEvents();
    EXPECT_FALSE(shown.pendingDuration());
    EXPECT_EQ(library.retention->policy().duration, LibraryStorageDuration::ninetyDays);
    EXPECT_EQ(library.store->documents(), items);

    shown.chooseDuration(LibraryStorageDuration::sevenDays);
    ASSERT_TRUE(dialog());
    confirmationButton(*dialog(), u"Apply & Delete Expired Items"_s)->click();
    processEvents();
    EXPECT_FALSE(shown.pendingDuration());
    const QByteArray json = defaults.dataValue(LibraryRetentionPolicy::defaultsKey).value_or(QByteArray());
    // Compares the stored bytes and not just the parsed policy, which fixes the format in the
    // settings as well as the unchanged adoption date.
    EXPECT_EQ(json, json::serialize(LibraryRetentionPolicy{LibraryStorageDuration::sevenDays, adopted}.toJson()));
    // Removal is done by the store after the policy changes, so it has to settle before the
    // documents are compared, and the events that follow bring the list up to date.
    library.settle();
    processEvents();
    EXPECT_EQ(library.store->storedDocuments(), QList<ReferenceDocument>{items[1]}) << "the store removed the old item";
    EXPECT_EQ(shown.library()->model()->rowCount(), 1);
}

TEST_F(KnowledgeWorkspaceTest, HeadingControlsAndTheExplanation)
{
    library.make();
    // A fixed date, because it is expected word for word in the explanation.
    const QDateTime adopted(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());
    library.usePolicy(LibraryStorageDuration::thirtyDays, adopted);
    library.startWith({});
    KnowledgeWorkspaceView& shown = show();
    EXPECT_EQ(shown.heading()->titleLabel()->text(), u"Library"_s);
    EXPECT_EQ(shown.heading()->subtitleLabel()->text(), u"Your saved captures, documents, and knowledge."_s);
    EXPECT_FALSE(shown.narrow());
    EXPECT_EQ(shown.picker()->accessibleName(), u"Auto-delete"_s);
    EXPECT_EQ(shown.picker()->width(), 110);
    EXPECT_EQ(shown.picker()->itemTitles(), (QStringList{u"7 days"_s, u"30 days"_s, u"90 days"_s, u"Until deleted"_s}));
    EXPECT_EQ(shown.infoButton()->accessibleName(), u"About auto-delete"_s);
    EXPECT_TRUE(shown.autoDeleteExplanation().contains(u"first full period from Mar 4, 2026. Cleanup"_s));

    // The explanation keeps the adoption date when the period changes.
    clock.advance(std::chrono::hours(24 * 3));
    shown.chooseDuration(LibraryStorageDuration::ninetyDays);
    EXPECT_TRUE(shown.autoDeleteExplanation().contains(u"from Mar 4, 2026."_s));

    shown.resize(360, 800);
    processEvents();
    EXPECT_TRUE(shown.narrow());
    // In the narrow layout the control moves below the heading, so its top edge lies further down.
    EXPECT_GT(shown.retentionControl()->y(), shown.heading()->y());
    // Going back to the first width shows that the layout switches both ways and doesn't stay
    // narrow.
    shown.resize(760, 800);
    processEvents();
    EXPECT_FALSE(shown.narrow());

    // An ampersand in a button's text is a mnemonic mark, so the comparison uses the label as it
    // is shown.
    EXPECT_EQ(shownLabel(shown.privacyButton()->text()), u"Privacy & storage"_s);
    shown.privacyButton()->click();
    processEvents();
    ASSERT_TRUE(shown.privacyPopover());
    QStringList texts;
    // findChildren follows the order of the child objects, so the title has to be created before
    // the paragraphs for the two checks below to hold.
    for (const QLabel* label : shown.privacyPopover()->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_EQ(texts.front(), u"Privacy & Storage"_s);
    EXPECT_EQ(texts.mid(1), LibraryPrivacyInfo::paragraphs());
    // The same button closes the popover again, after which the page reports none.
    shown.privacyButton()->click();
    processEvents();
    EXPECT_FALSE(shown.privacyPopover());
}

TEST_F(KnowledgeWorkspaceTest, ARunningCaptureShowsItsStepUntilItEnds)
{
    library.make();
    library.startWith({});
    // A local object, so it dies before the fixture's page. The show() call at the end replaces
    // the page that reads it while it still exists.
    TestCaptureSource capture;
    KnowledgeWorkspaceView& shown = show(760, &capture);
    ASSERT_NE(shown.captureLine(), nullptr);
    EXPECT_FALSE(shown.captureLine()->isVisible());

    const QString steps[] = {u"Reading visible screen text…"_s, u"Saving encrypted capture…"_s};
    for (const QString& step : steps) {
        // No events are processed between this and the checks, so the page has to follow the
        // source directly.
        capture.set({.processing = true, .progressText = step});
        EXPECT_TRUE(shown.captureLine()->isVisible()) << step.toStdString();
        EXPECT_EQ(shown.captureText(), step);
    }
    // The progress text is still filled in. The line must go by `processing` alone, or it would
    // stay after the capture has ended.
    capture.set({.processing = false, .progressText = steps[1], .lastSavedName = u"Screen capture"_s});
    EXPECT_FALSE(shown.captureLine()->isVisible());

    // Without a capture source the page has no such line.
    EXPECT_EQ(show().captureLine(), nullptr);
}

TEST_F(KnowledgeWorkspaceTest, TheListShowsEveryAccountAndSelects)
{
    library.make();
    // Nothing can expire under this policy, so the row count depends only on which items the list
    // admits.
    library.usePolicy(LibraryStorageDuration::untilRemoved, clock.now());
    const ReferenceDocument work = library.assigned(u"Work"_s, u"Work text"_s, {u"work"_s});
    const ReferenceDocument home = library.assigned(u"Home"_s, u"Home text"_s, {u"home"_s});
    const ReferenceDocument shot = library.capture(u"Capture · Screen"_s, u"Screen text"_s);
    library.startWith({work, home, shot});
    // Only "work" has a plan, yet the item assigned to "home" has to appear too: three rows mean
    // that the page doesn't filter by account.
    learning.state.plans = {learningPlan(u"work"_s, u"Work mail"_s)};
    KnowledgeWorkspaceView& shown = show();
    EXPECT_EQ(shown.library()->model()->rowCount(), 3);
    EXPECT_FALSE(shown.library()->titleLabel()) << "not the reply's form";
    ASSERT_TRUE(shown.library()->selectButton());
    shown.library()->toggleSelecting();
    EXPECT_TRUE(shown.library()->selecting());
}

TEST_F(KnowledgeWorkspaceTest, ShowingThePageRemovesWhatExpiredMeanwhile)
{
    library.make();
    // Adopted long before the items were saved, so their own dates decide when they expire.
    library.usePolicy(LibraryStorageDuration::sevenDays, clock.now().addSecs(-60 * day));
    // Due in 30 seconds: expired before the store's next minute comes round.
    ReferenceDocument due = savedAgo(u"Due"_s, 7);
    // Saved seven days ago less 30 seconds, the item is due 30 seconds from now. Moving the clock
    // by 40 seconds puts it 10 seconds past its end.
    due.importedAt = due.importedAt.addSecs(30);
    const ReferenceDocument kept = savedAgo(u"Kept"_s, 1);
    library.startWith({due, kept});
    clock.advance(std::chrono::seconds(40));
    processEvents();
    // Confirms that the expired item is still stored, so its removal below can only be put down to
    // showing the page.
    ASSERT_EQ(library.store->storedDocuments().size(), 2);
    show();
    library.settle();
    processEvents();
    EXPECT_EQ(library.store->storedDocuments(), QList<ReferenceDocument>{kept});
}

TEST_F(KnowledgeWorkspaceTest, TheLibraryPageOfTheSettingsWindow)
{
    library.make();
    library.startWith({});
    TestSettingsCoordinator coordinator;
    // The sources are set before any page is built, since the pages get their stores through the
    // coordinator.
    coordinator.sources.library = library.store.get();
    coordinator.sources.retention = library.retention.get();
    const SettingsPageTable table = SettingsPageTable::standard();
    const SettingsPageContext context{.coordinator = coordinator, .ai = *store, .typography = typography,
                                      .sources = {.clock = &clock}};
    // Four page names lead to the same kind of page, so each has to be accepted by the table.
    for (const QString& name : {u"Library"_s, u"Knowledge"_s, u"Documents"_s, u"Reply knowledge"_s}) {
        // The built widget is owned by the test, and each page is destroyed before the next name
        // is tried.
        std::unique_ptr<QWidget> built(table.build(name, context));
        EXPECT_TRUE(qobject_cast<KnowledgeWorkspaceView*>(built.get())) << name.toStdString();
    }

    // The second half goes through the real window: a click in the sidebar has to select the row
    // and put the library page in view.
    SettingsView view(coordinator, *store, workspace, typography, SettingsPageTable::standard(),
                      SettingsSources{.clock = &clock});
    view.resize(900, 640);
    view.show();
    processEvents();
    SettingsSidebarRow* row = view.sidebar()->row(SettingsPageName::library);
    ASSERT_TRUE(row);
    row->click();
    processEvents();
    EXPECT_TRUE(row->selected());
    EXPECT_TRUE(qobject_cast<KnowledgeWorkspaceView*>(view.page()));
}

TEST_F(KnowledgeWorkspaceShots, TheLibraryPage)
{
    library.make();
    // With adoption 3 days ago even the item of 28 days has 27 days left, so all three items stay
    // in the picture.
    library.usePolicy(LibraryStorageDuration::thirtyDays, clock.now().addSecs(-3 * day));
    ReferenceDocument shot = library.capture(u"Capture · Order details · Mail · 3 Mar"_s, u"Order AB-12345 confirmed"_s);
    shot.captureKind = CaptureKind::order;
    library.startWith({shot, savedAgo(u"Shoot schedule.txt"_s, 2), savedAgo(u"Price list.pdf"_s, 28)});
    KnowledgeWorkspaceView& shown = show();
    saveShot(&shown, u"library-page"_s);
}

TEST_F(KnowledgeWorkspaceTest, TheKnowledgeCardLocksAgainWhenThePageIsLeft)
{
    library.make();
    library.startWith({});
    TestSettingsCoordinator coordinator;
    coordinator.sources.library = library.store.get();
    coordinator.sources.retention = library.retention.get();
    PreferencesStore preferences{defaults};
    const auto owner = std::make_shared<platform::InMemoryOwnerAuthentication>();
    // Keeps an unlock request waiting until the test answers it, which allows the page to be left
    // in the middle of one.
    owner->holds = true;
    SettingsView view(coordinator, *store, workspace, typography, SettingsPageTable::standard(),
                      SettingsSources{.clock = &clock,
                                      .mailLearning = &learning,
                                      .preferences = &preferences,
                                      .activation = &activation,
                                      .ownerAuthentication = owner});
    view.resize(900, 640);
    view.show();
    processEvents();
    // Goes through the sidebar as a user would. The name must belong to an existing row, since the
    // result is used without a check.
    const auto open = [&view](const QString& name) {
        view.sidebar()->row(name)->click();
        processEvents();
    };
    // Looks the card up anew each time, because a pointer from an earlier visit to the page must
    // not be relied on after leaving it. Null means that another page is shown or that the page
    // has no card.
    const auto card = [&view] {
        auto* page = qobject_cast<KnowledgeWorkspaceView*>(view.page());
        return page ? page->knowledge() : nullptr;
    };

    open(SettingsPageName::library);
    ReplyKnowledgeView* first = card();
    ASSERT_TRUE(first);
    // Between the list and "Privacy & storage".
    auto* page = qobject_cast<KnowledgeWorkspaceView*>(view.page());
    QLayout* column = page->layout();
    EXPECT_LT(column->indexOf(page->library()), column->indexOf(first));
    EXPECT_LT(column->indexOf(first), column->indexOf(page->privacyButton()));

    first->unlockButton()->click();
    // The first request is answered with a failure, which leaves an error on the card. The second
    // is left unanswered, so leaving the page has both an old error and an open request to get rid
    // of.
    owner->release(platform::InMemoryOwnerAuthentication::Answer{false, platform::OwnerAuthenticationError::failed});
    processEvents();
    ASSERT_TRUE(first->errorLabel()->isVisible());
    first->unlockButton()->click();
    processEvents();
    ASSERT_EQ(owner->waiting(), 1);

    open(SettingsPageName::setup);
    // The dialog still asking is abandoned.
    EXPECT_EQ(owner->waiting(), 0);
    open(SettingsPageName::library);
    ReplyKnowledgeView* again = card();
    ASSERT_TRUE(again);
    // Coming back must show the card as if for the first time: locked, with the unlock button and
    // without the earlier failure.
    EXPECT_EQ(again->shownState(), ReplyKnowledgeView::ShownState::locked);
    EXPECT_FALSE(again->access().error());
    EXPECT_FALSE(again->errorLabel()->isVisible());
    EXPECT_TRUE(again->unlockButton()->isVisible());
}
