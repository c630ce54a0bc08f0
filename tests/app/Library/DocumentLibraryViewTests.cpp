/*
 * Drives a DocumentLibraryView with Google Test over a harness that controls the store, the
 * keychain and the text recognizer. A test first puts the library into a state, then calls show()
 * to build the page over it, acts through widgets or page methods, lets pending work finish with
 * settle() and processEvents(), and compares the widgets with the stored documents. The fixture
 * holds one view at a time, and loops over cases destroy it before they start the library again.
 * The last tests only save pictures and compare nothing.
 */
#include "Scrivla/Library/DocumentLibraryView.h"

#include "Scrivla/Library/DocumentPreview.h"
#include "Scrivla/Library/LibraryFilterBar.h"
#include "Scrivla/Library/LibraryRowList.h"
#include "Scrivla/Library/LibrarySearchBox.h"
#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "ScrivlaCore/Library/LearningProtection.h"

#include "tests/app/Library/LibraryStoreHarness.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/support/TestHelpers.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

class DocumentLibraryViewTest : public ::testing::Test {
protected:
    // Optional so that the override starts in SetUp and ends at a chosen point in TearDown. The
    // tests compare whole English texts, so the result must not depend on the locale of the
    // machine.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override { m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override
    {
        // The view goes first, while the store and the retention it was built over still exist.
        // Queued events then get their turn before the locale is given back.
        view.reset();
        processEvents();
        m_locale.reset();
    }

    // Builds a page over the current library and makes it the fixture's view. A page from an
    // earlier call is destroyed by the assignment, so references returned before must not be used
    // again. With the defaults it is the ordinary library page; replyReferences turns it into the
    // list of references for accountID, where an empty ID means no account.
    DocumentLibraryView& show(QString accountID = {}, bool replyReferences = false,
                              QList<StyleLearningSource::Account> accounts = {})
    {
        view = std::make_unique<DocumentLibraryView>(DocumentLibraryView::Inputs{
            .store = *library.store,
            .retention = *library.retention,
            .clock = clock,
            .typography = nullptr,
            .accounts = std::move(accounts),
            .accountID = std::move(accountID),
            .replyReferences = replyReferences,
        });
        // The size is set before the page is shown, so the first layout already uses it. The list
        // heights and the unstacked filter row expected below are those of a page 640 wide.
        view->resize(640, 760);
        view->show();
        processEvents();
        return *view;
    }

    // Asks whether the widget would show if its window did, so a hidden parent counts but the
    // state of the window itself does not. A null widget counts as not shown, which lets callers
    // pass optional parts of the page directly.
    static bool shown(const QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

    // Reads the page's model rather than the store, so the names come after filter, search and
    // sort, in the order of the rows.
    QStringList listedNames() const
    {
        QStringList names;
        for (const ReferenceDocument& document : view->model()->items())
            names.append(document.name);
        return names;
    }
    // Five documents of different ages, newest first in the list.
    QList<ReferenceDocument> five() const
    {
        QList<ReferenceDocument> documents;
        for (int index = 0; index < 5; ++index)
            documents.append(library.document(u"Note %1"_s.arg(index), u"Text %1"_s.arg(index), index + 1));
        // Two texts hold the same word in different case while no name holds it. A search for
        // "order" therefore finds Note 1 and Note 3 only if it reads the text and ignores case.
        documents[1].text = u"Order 4711"_s;
        documents[3].text = u"order 99"_s;
        return documents;
    }
    // Looks the question up in the page at each call, so it is usable only between asking for a
    // deletion and answering.
    QMessageBox& confirmation() const
    {
        EXPECT_TRUE(view->deleteConfirmation());
        return *view->deleteConfirmation();
    }
    // Clicks the real button and lets the page react. The deletion itself may still be running on
    // return, so callers settle the library before they count documents. The assertion leaves only
    // this helper, not the calling test.
    void answer(const QString& button)
    {
        QAbstractButton* choice = confirmationButton(confirmation(), button);
        ASSERT_TRUE(choice);
        choice->click();
        processEvents();
    }

    // The order of these members matters: the library is built from the clock, the defaults and
    // the folder, so it must come after them, and it is destroyed before them. The view comes last
    // because it uses the library.
    TempFolder folder;
    // A set moment instead of the time of the machine, so that ages and expiry come out the same
    // on every run.
    TestClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc())};
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    LibraryStoreHarness library{clock, defaults, folder.path()};
    std::unique_ptr<DocumentLibraryView> view;
};

// States saved as pictures for people to look at.
class DocumentLibraryViewShots : public DocumentLibraryViewTest {};

} // namespace

// Exactly one of the four areas (locked, list, empty, progress) shows in each state, while the
// controls around them stay. Each row of the table names the one area that is expected.
TEST_F(DocumentLibraryViewTest, TheMainAreaByState)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool locked;
        bool list;
        bool empty;
        bool progress;
    };
    const Case cases[] = {
        {"items", [&] { library.startWith(five()); }, false, true, false, false},
        {"empty", [&] { library.startWith({}); }, false, false, true, false},
        // A library while it loads: nothing listed yet, only the progress line.
        {"loading", [&] { library.loading(five()); }, false, false, false, true},
        {"locked", [&] {
             // The documents go in while the keychain is open and are locked away afterwards, so
             // the locked card stands over a library that does have items.
             library.startWith(five());
             library.relock();
         }, true, false, false, false},
    };
    for (const Case& c : cases) {
        // Undoes a lock left by an earlier case, so the rows of the table can be reordered.
        library.keychain->setLocked(false);
        // The state is arranged before the page exists, so this checks how a new page reads the
        // store, not how it follows a change.
        c.arrange();
        DocumentLibraryView& page = show();
        EXPECT_EQ(shown(page.lockedArea()), c.locked) << c.name;
        EXPECT_EQ(shown(page.listCard()), c.list) << c.name;
        EXPECT_EQ(shown(page.emptyCard()), c.empty) << c.name;
        EXPECT_EQ(shown(page.progressLine()), c.progress) << c.name;
        // Search, filter, sort and "Add document" stay in every state.
        EXPECT_TRUE(shown(page.searchBox())) << c.name;
        EXPECT_TRUE(shown(page.filterBar())) << c.name;
        EXPECT_TRUE(shown(page.addButton())) << c.name;
        // Adding is off only while the library is busy. In the locked state the button stays
        // enabled.
        EXPECT_EQ(page.addButton()->isEnabled(), !c.progress) << c.name;
        if (c.locked) {
            EXPECT_EQ(page.lockedTitle()->text(), u"Your local library is locked."_s);
            EXPECT_EQ(page.lockedHelp()->text(), LearningPrivacyError::keychainHelp());
            EXPECT_TRUE(shown(page.lockedHelp()));
            EXPECT_TRUE(shown(page.unlockButton()));
            EXPECT_TRUE(page.unlockButton()->isEnabled());
        }
        // Loading shares the progress line with importing, but there is nothing to cancel, so the
        // button must stay away.
        if (c.progress) {
            EXPECT_EQ(page.progressLabel()->text(), u"Updating library…"_s);
            EXPECT_FALSE(shown(page.cancelImportButton()));
        }
        // Lets a load that is still under way finish before the view goes and the next case starts
        // the library again.
        library.settle();
        view.reset();
    }
}

// Without a secret store the card says so, once, and offers no unlock; the
// library lists its items once a store starts.
TEST_F(DocumentLibraryViewTest, WithoutASecretStoreTheCardSaysSoAndOffersNoUnlock)
{
    // The five documents are stored before the secret store is taken away, so there is something
    // to list when one starts later.
    library.startWith(five());
    library.withoutSecretStore();
    DocumentLibraryView& page = show();
    EXPECT_TRUE(shown(page.lockedArea()));
    EXPECT_EQ(page.lockedTitle()->text(), platform::noSecretStoreMessage());
    EXPECT_FALSE(shown(page.unlockButton()));
    EXPECT_FALSE(shown(page.lockedHelp()));
    EXPECT_FALSE(shown(page.listCard()));
    // Searches every label of the page, not just the card's title, so a second visible copy of the
    // message, for instance in an error line, makes the count 2 and fails.
    const QList<QLabel*> labels = page.findChildren<QLabel*>();
    EXPECT_EQ(std::ranges::count_if(labels, [](const QLabel* label) {
                  return shown(label) && label->text() == platform::noSecretStoreMessage();
              }),
              1);

    // The page is not built again here: the one that showed the card has to change over by itself.
    // Waiting for canSave() covers the time the store needs, and the events after it bring the
    // change to the widgets.
    library.startSecretStore();
    ASSERT_TRUE(waitUntil([&] { return library.store->canSave(); }));
    processEvents();
    EXPECT_FALSE(shown(page.lockedArea()));
    EXPECT_TRUE(shown(page.listCard()));
    EXPECT_EQ(library.store->documents().size(), 5);
}

// The recognizer keeps hold of the picture, which freezes the import in its reading stage so the
// progress line can be examined for as long as the test needs.
TEST_F(DocumentLibraryViewTest, AnImportShowsItsProgressUntilCancelled)
{
    library.startWith({});
    DocumentLibraryView& page = show();
    library.chooseHeldPicture(u"Scan.png"_s);
    page.addButton()->click();
    // Without this wait the checks below would race the import, which may not have reached the
    // recognizer yet.
    ASSERT_TRUE(waitUntil([this] { return library.recognizer.holding(); }));
    EXPECT_TRUE(shown(page.progressLine()));
    EXPECT_EQ(page.progressLabel()->text(), u"Reading document…"_s);
    EXPECT_TRUE(shown(page.cancelImportButton()));
    EXPECT_FALSE(page.addButton()->isEnabled());

    // Cancelling does not end the work at once. The line stays with the general text while the
    // import winds down, the cancel button goes so it cannot be pressed twice, and only after
    // settle() does the line disappear.
    page.cancelImportButton()->click();
    EXPECT_EQ(page.progressLabel()->text(), u"Updating library…"_s);
    EXPECT_FALSE(shown(page.cancelImportButton()));
    EXPECT_TRUE(shown(page.progressLine()));
    library.settle();
    EXPECT_FALSE(shown(page.progressLine()));
    EXPECT_TRUE(library.store->documents().isEmpty()) << "the cancelled import stores nothing";
    EXPECT_FALSE(page.preview());
}

// Goes through the list from its height to its footer: how many rows fit, when rows are built,
// what the clear button depends on, what the counts include and how selection mode changes the
// page.
TEST_F(DocumentLibraryViewTest, ListHeightsClearButtonCountsAndSelect)
{
    QList<ReferenceDocument> seven;
    for (int index = 0; index < 7; ++index)
        seven.append(library.document(u"Item %1"_s.arg(index), u"Text %1"_s.arg(index), index + 1));
    struct Height {
        int count;
        int height;
    };
    // The list grows by 47 for each row up to six rows: 3 rows give 141 and 6 give 282. The
    // seventh leaves the height at 282 and makes the list scroll instead.
    for (const Height& h : {Height{3, 141}, Height{6, 282}, Height{7, 282}}) {
        library.startWith(seven.mid(0, h.count));
        DocumentLibraryView& page = show();
        // Checks the model's own consistency while the page uses it. In this mode it writes
        // warnings and does not fail the test.
        QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        EXPECT_EQ(page.list()->height(), h.height) << h.count;
        EXPECT_EQ(page.list()->verticalScrollBar()->maximum() > 0, h.count == 7) << h.count;
        // Dividers stand between rows, so the last row has none: with 3 rows, rows 0 and 1 have
        // one and row 2 does not.
        for (int index = 0; index < h.count; ++index)
            EXPECT_EQ(page.list()->hasDivider(index), index + 1 < h.count) << h.count << " row " << index;
        view.reset();
    }

    // Rows are built as they scroll into view.
    QList<ReferenceDocument> twenty;
    // Far more than the six rows that fit, so a list that built everything at once would be
    // noticed.
    for (int index = 0; index < 20; ++index)
        twenty.append(library.document(u"Item %1"_s.arg(index), u"Text %1"_s.arg(index), index + 1));
    library.startWith(twenty);
    {
        DocumentLibraryView& page = show();
        // Six full rows fit, which leaves room for one more at the edge. The last item has no row
        // yet, so row() gives null for it.
        EXPECT_LE(page.list()->builtRowCount(), 7);
        EXPECT_FALSE(page.list()->row(page.model()->item(19).id));
        // Jumps straight to the end. The last row must now exist, while the total stays below 20
        // because the rows passed over in between need not be built.
        page.list()->verticalScrollBar()->setValue(page.list()->verticalScrollBar()->maximum());
        EXPECT_TRUE(page.list()->row(page.model()->item(19).id));
        EXPECT_LT(page.list()->builtRowCount(), 20);
        view.reset();
    }

    library.startWith(five());
    DocumentLibraryView& page = show();
    EXPECT_FALSE(shown(page.searchBox()->clearButton()));
    // Types into the real field instead of calling setSearch(), which also checks that the field
    // is connected to the page.
    QTest::keyClick(page.searchBox()->field(), Qt::Key_Space);
    EXPECT_EQ(page.search(), u" "_s);
    EXPECT_TRUE(shown(page.searchBox()->clearButton())) << "one space is enough";
    page.searchBox()->clearButton()->click();
    EXPECT_EQ(page.search(), QString());
    EXPECT_FALSE(shown(page.searchBox()->clearButton()));

    // The search narrows the rows but not the filter's counts: 2 rows are listed while All and
    // Documents stay at 5 and Captures at 0. The footer joins both numbers as "2 of 5 items".
    page.setSearch(u"order"_s);
    EXPECT_EQ(listedNames(), (QStringList{u"Note 1"_s, u"Note 3"_s}));
    EXPECT_EQ(page.filterBar()->button(LibraryCategory::all)->count(), 5) << "counts ignore the search";
    EXPECT_EQ(page.filterBar()->button(LibraryCategory::documents)->count(), 5);
    EXPECT_EQ(page.filterBar()->button(LibraryCategory::captures)->count(), 0);
    EXPECT_EQ(page.filterBar()->button(LibraryCategory::all)->accessibleName(), u"All, 5 items"_s);
    EXPECT_TRUE(accessibleSelected(page.filterBar()->button(LibraryCategory::all)));
    EXPECT_FALSE(accessibleSelected(page.filterBar()->button(LibraryCategory::captures)));
    EXPECT_EQ(page.filterBar()->filterControl()->accessibleName(), u"Filter library"_s);
    EXPECT_EQ(page.filterBar()->sortPicker()->accessibleName(), u"Sort library"_s);
    EXPECT_EQ(page.filterBar()->sortPicker()->width(), 132);
    EXPECT_EQ(page.filterBar()->sortPicker()->itemTitles(),
              (QStringList{u"Newest"_s, u"Oldest"_s, u"Name"_s, u"Expiring Soon"_s}));
    EXPECT_EQ(page.countLabel()->text(), u"2 of 5 items · 300 capacity"_s);

    // The search is still on, so items 0 and 1 are the two matches. Once something is selected,
    // the footer gives the number selected in place of the item count.
    page.toggleSelecting();
    page.choose(page.model()->item(0).id);
    page.choose(page.model()->item(1).id);
    EXPECT_EQ(page.countLabel()->text(), u"2 selected"_s);
    EXPECT_TRUE(shown(page.deleteSelectedButton()));
    EXPECT_EQ(page.selectButton()->text(), u"Done"_s);
    page.toggleSelecting();
    EXPECT_TRUE(page.selectedIDs().empty()) << "Done empties the selection";
    EXPECT_EQ(page.selectButton()->text(), u"Select"_s);

    // Select is off for an empty library.
    view.reset();
    library.startWith({});
    EXPECT_FALSE(show().selectButton()->isEnabled());
}

// The positions are compared as well as the flag, so the picker must really have moved below the
// filter. Going back to 640 shows that the change works in both directions.
TEST_F(DocumentLibraryViewTest, TheFilterAndSortRowStacksWhenNarrow)
{
    library.startWith(five());
    DocumentLibraryView& page = show();
    EXPECT_FALSE(page.filterBar()->stacked());
    page.resize(300, 760);
    processEvents();
    EXPECT_TRUE(page.filterBar()->stacked());
    EXPECT_GT(page.filterBar()->sortPicker()->y(), page.filterBar()->filterControl()->y());
    page.resize(640, 760);
    processEvents();
    EXPECT_FALSE(page.filterBar()->stacked());
}

// A row's trash button and the button for the selection lead to the same question, and nothing is
// removed until it is answered. Starting from five documents, the number remaining shows what each
// answer did.
TEST_F(DocumentLibraryViewTest, DeletingAsksFirst)
{
    struct Case {
        const char* name;
        int selected;       // 0: the first row's trash button
        QString answer;
        QString title;
        int remaining;
    };
    const Case cases[] = {
        {"one row", 0, u"Delete"_s, u"Delete this saved item?"_s, 4},
        {"one selected", 1, u"Delete"_s, u"Delete this saved item?"_s, 4},
        {"three selected", 3, u"Delete"_s, u"Delete 3 saved items?"_s, 2},
        {"cancel", 3, u"Cancel"_s, u"Delete 3 saved items?"_s, 5},
    };
    for (const Case& c : cases) {
        const QList<ReferenceDocument> documents = five();
        library.startWith(documents);
        DocumentLibraryView& page = show();
        // Stays empty for the trash button case, where nothing was selected and there is nothing
        // to look for afterwards.
        std::set<QUuid> chosen;
        if (c.selected == 0) {
            LibraryItemRow* row = page.list()->row(page.model()->item(0).id);
            ASSERT_TRUE(row) << c.name;
            // The trash button appears when the pointer is over the row. No real pointer is there,
            // so the test sends the enter event itself; clicking before that would skip the way a
            // user reaches the button.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(row, &enter);
            ASSERT_TRUE(row->deleteButton()->isVisible()) << c.name;
            row->deleteButton()->click();
        } else {
            page.toggleSelecting();
            for (int index = 0; index < c.selected; ++index) {
                page.choose(page.model()->item(index).id);
                chosen.insert(page.model()->item(index).id);
            }
            page.deleteSelectedButton()->click();
        }
        EXPECT_EQ(confirmation().text(), c.title) << c.name;
        EXPECT_EQ(confirmation().informativeText(), DocumentLibraryView::deleteMessage) << c.name;
        // Window modal, so the question blocks the page's own window and not the whole
        // application.
        EXPECT_EQ(confirmation().windowModality(), Qt::WindowModal) << c.name;
        EXPECT_EQ(confirmation().buttonRole(confirmationButton(confirmation(), u"Delete"_s)),
                  QMessageBox::DestructiveRole);
        // Taken before the answer, because Cancel has to leave exactly this selection, while
        // Delete has to remove the deleted items from it.
        const std::set<QUuid> before = page.selectedIDs();
        answer(c.answer);
        library.settle();
        processEvents();
        // After the work has finished, no item may still be marked as being deleted and the
        // question must be gone, whichever answer was given.
        EXPECT_TRUE(page.deleting().empty()) << c.name;
        EXPECT_FALSE(page.deleteConfirmation()) << c.name;
        EXPECT_EQ(library.store->documents().size(), c.remaining) << c.name;
        if (c.answer == u"Cancel"_s) {
            EXPECT_EQ(page.selectedIDs(), before) << c.name;
        } else {
            for (const QUuid& id : chosen)
                EXPECT_FALSE(page.selectedIDs().contains(id)) << c.name;
        }
        // Deleting never switches the mode: it stays on where the case turned it on and stays off
        // for the trash button.
        EXPECT_EQ(page.selecting(), c.selected > 0) << c.name << ": selection mode stays";
        view.reset();
    }
}

// A deletion may touch only its own items in the selection. First an item outside the selection is
// removed, then all that is left.
TEST_F(DocumentLibraryViewTest, DeletingKeepsOtherSelectionsAndTheModeAfterTheLastItem)
{
    library.startWith(five());
    DocumentLibraryView& page = show();
    page.toggleSelecting();
    const QUuid gone = page.model()->item(0).id;
    const QUuid kept = page.model()->item(1).id;
    page.choose(kept);
    page.remove(gone);
    answer(u"Delete"_s);
    library.settle();
    processEvents();
    EXPECT_EQ(page.selectedIDs(), std::set<QUuid>{kept});
    EXPECT_TRUE(page.selecting());

    // Delete the rest: "Done" stays, disabled, and the mode stays on.
    page.choose(kept);
    // Four documents remain, kept among them. The IDs come from the store, so the next deletion
    // covers the whole library and not just the rows on screen.
    for (const ReferenceDocument& document : library.store->documents())
        page.choose(document.id);
    page.deleteSelected();
    answer(u"Delete"_s);
    library.settle();
    processEvents();
    EXPECT_TRUE(library.store->documents().isEmpty());
    // Selection mode survives an empty library, although the button that would end it is disabled
    // because there is nothing to select.
    EXPECT_TRUE(page.selecting());
    EXPECT_EQ(page.selectButton()->text(), u"Done"_s);
    EXPECT_FALSE(page.selectButton()->isEnabled());
}

// The question can stay open while the library changes underneath it. The state is therefore
// checked again when the answer arrives, and a Delete that can no longer be carried out is dropped
// silently with all five documents kept.
TEST_F(DocumentLibraryViewTest, AConfirmationTooLateDoesNothing)
{
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    };
    // Local to this test, while the library belongs to the fixture and lives longer. That is why
    // the store is reset explicitly at the end.
    FakeKeyProvider keys;
    const Case cases[] = {
        // The load waits for its key until the answer is given, however fast
        // the build reads the file.
        {"the store became busy", [&] {
             // The hold must be in place before the reload starts, or the load could get its key
             // and finish before the answer.
             keys.hold();
             library.store->reload(false);
         }},
        {"the library cannot be saved", [&] {
             // Here the load is allowed to end, in failure, so the answer meets a library that is
             // idle but cannot save.
             keys.setMode(FakeKeyProvider::Mode::fail);
             library.store->reload(false);
             library.settle();
         }},
    };
    for (const Case& c : cases) {
        // Takes back the failing mode of an earlier case before the library is loaded with these
        // keys again.
        keys.setMode(FakeKeyProvider::Mode::answer);
        library.startWith(five(), &keys);
        DocumentLibraryView& page = show();
        page.remove(page.model()->item(0).id);
        c.meanwhile();
        // The failed load may have left an error of its own. Comparing with this copy checks that
        // the answer adds or changes nothing, rather than that there is no error.
        const std::optional<QString> error = library.store->error();
        answer(u"Delete"_s);
        EXPECT_EQ(library.store->error(), error) << c.name << ": no message";
        // Has to come before settle(), since the held load cannot finish without its key.
        keys.release();
        library.settle();
        EXPECT_EQ(library.store->storedDocuments().size(), 5) << c.name;
        view.reset();
    }
    // The store goes before the key it holds.
    library.store.reset();
    processEvents();
}

// What is selected and what is previewed must remain something the page can still show. The first
// half narrows the list and watches the selection shrink, the second changes the stored items
// under an open preview.
TEST_F(DocumentLibraryViewTest, ChangeHandlersKeepSelectionAndPreviewInStep)
{
    library.startWith(five());
    DocumentLibraryView& page = show();
    page.toggleSelecting();
    for (int index = 0; index < 5; ++index)
        page.choose(page.model()->item(index).id);
    // The newest item, Note 0. Its text has no "order" in it, so the search drops it from the
    // selection.
    const QUuid hidden = page.model()->item(0).id;

    page.setSort(LibrarySort::name);
    EXPECT_EQ(page.selectedIDs().size(), 5u) << "a sort change keeps the selection";
    // Only the matches, Note 1 and Note 3, stay selected, which takes the selection from 5 to 2.
    // Items that come back into view later are not selected again.
    page.setSearch(u"order"_s);
    EXPECT_EQ(page.selectedIDs().size(), 2u);
    page.setSearch({});
    EXPECT_EQ(page.selectedIDs().size(), 2u) << "clearing the search selects nothing again";
    EXPECT_FALSE(page.selectedIDs().contains(hidden));
    // None of the five documents is a capture, so this filter hides the last two selected items
    // and the selection ends up empty.
    page.setCategory(LibraryCategory::captures);
    EXPECT_TRUE(page.selectedIDs().empty());
    page.setCategory(LibraryCategory::all);
    page.toggleSelecting();

    // The preview follows its item: open over an old item, another item's
    // change leaves it, a shorter period that expires it closes it.
    library.usePolicy(LibraryStorageDuration::untilRemoved, clock.now().addDays(-60));
    // Old enough to fall outside a seven-day period, yet kept for now because the policy just set
    // holds items until they are removed.
    ReferenceDocument old = library.document(u"Old"_s, u"Old text"_s, 20);
    QList<ReferenceDocument> documents = library.store->documents();
    documents.append(old);
    library.store->persist(documents);
    library.settle();
    page.open(old);
    ASSERT_TRUE(page.previewSheet());
    EXPECT_TRUE(page.previewSheet()->isVisible());

    // A different item from the one in the preview is changed, so closing on any change of the
    // store would fail here.
    ReferenceDocument renamed = library.store->documents().front();
    renamed.name = u"Renamed"_s;
    library.store->save(renamed, library.store->documents().front());
    library.settle();
    processEvents();
    EXPECT_TRUE(page.preview()) << "another item's change leaves the preview open";

    // The shorter period expires the old item but not the five others, whose ages run from 1 to 5.
    // Events are processed before settle() so the change of policy can start its work, and after
    // it so the page can react.
    library.usePolicy(LibraryStorageDuration::sevenDays, clock.now().addDays(-60));
    processEvents();
    library.settle();
    processEvents();
    EXPECT_FALSE(page.preview());
    EXPECT_FALSE(page.previewSheet());
}

// One page goes through all the cases over an empty library, so the card must change its symbol
// and texts in place. Each case sets both category and search, which leaves nothing over from the
// one before.
TEST_F(DocumentLibraryViewTest, TheEmptyStates)
{
    struct Case {
        const char* name;
        LibraryCategory category;
        QString search;
        QString symbol;
        QString title;
        QString help;
    };
    const Case cases[] = {
        {"all", LibraryCategory::all, {}, u"doc.text"_s, u"Your library starts here"_s,
         u"Add a document to keep useful reference text nearby."_s},
        {"captures", LibraryCategory::captures, {}, u"viewfinder"_s, u"No saved captures"_s,
         u"Capture screen text from the quick menu."_s},
        {"documents", LibraryCategory::documents, {}, u"doc.text"_s, u"No documents yet"_s,
         u"Add a document to keep useful reference text nearby."_s},
        {"one space", LibraryCategory::captures, u" "_s, u"magnifyingglass"_s, u"No matching items"_s,
         u"Try another name or a word from the saved text."_s},
    };
    library.startWith({});
    DocumentLibraryView& page = show();
    // A search takes precedence over the category: with a single space typed under Captures, the
    // card speaks of no matching items and not of missing captures.
    for (const Case& c : cases) {
        page.setCategory(c.category);
        page.setSearch(c.search);
        EXPECT_TRUE(shown(page.emptyCard())) << c.name;
        EXPECT_EQ(page.emptySymbol(), c.symbol) << c.name;
        EXPECT_EQ(page.emptyTitle()->text(), c.title) << c.name;
        EXPECT_EQ(page.emptyHelp()->text(), c.help) << c.name;
    }
}

// One item reads in the singular; the plural texts stay as they are for
// every other count.
TEST_F(DocumentLibraryViewTest, CountsOfOneReadInTheSingular)
{
    // Shared: without an account, only shared items are references.
    ReferenceDocument only = library.document(u"Only"_s, u"Only text"_s);
    only.sharedAcrossAccounts = true;
    library.startWith({only});
    DocumentLibraryView& references = show({}, true);
    EXPECT_EQ(references.countLabel()->text(),
              u"1 saved reference · relevant permitted excerpts are matched automatically"_s);
    // This call destroys the page behind `references`, which must not be used from here on.
    DocumentLibraryView& page = show();
    EXPECT_EQ(page.countLabel()->text(), u"1 of 1 item · 300 capacity"_s);
    // Zero takes the plural, so one library gives "1 item" and "0 items" side by side.
    EXPECT_EQ(page.filterBar()->button(LibraryCategory::all)->accessibleName(), u"All, 1 item"_s);
    EXPECT_EQ(page.filterBar()->button(LibraryCategory::captures)->accessibleName(), u"Captures, 0 items"_s);
    // The noun follows the total and not the number found: nothing matches, yet it reads "0 of 1
    // item".
    page.setSearch(u"nothing like it"_s);
    EXPECT_EQ(page.countLabel()->text(), u"0 of 1 item · 300 capacity"_s);
}

// Checks which items a page for replies lists for an account, and what happens to a document added
// there.
TEST_F(DocumentLibraryViewTest, ReplyReferencesForOneAccount)
{
    // Each document differs in who may use it. The work account gets its own, the shared one and
    // the capture, which makes 3; without an account only the shared one and the capture remain,
    // which makes 2. The item assigned to "home" is listed in neither case.
    ReferenceDocument mine = library.assigned(u"Mine"_s, u"Mine text"_s, {u"work"_s});
    ReferenceDocument theirs = library.assigned(u"Theirs"_s, u"Theirs text"_s, {u"home"_s});
    ReferenceDocument shared = library.document(u"Shared"_s, u"Shared text"_s);
    shared.sharedAcrossAccounts = true;
    const ReferenceDocument capture = library.capture(u"Capture · Screen"_s, u"Captured text"_s);

    struct Case {
        const char* name;
        QString account;
        QStringList listed;
        QString footer;
    };
    const Case cases[] = {
        {"work account", u"work"_s, {u"Mine"_s, u"Shared"_s, u"Capture · Screen"_s},
         u"3 saved references · relevant permitted excerpts are matched automatically"_s},
        {"no account", {}, {u"Shared"_s, u"Capture · Screen"_s},
         u"2 saved references · relevant permitted excerpts are matched automatically"_s},
    };
    for (const Case& c : cases) {
        library.startWith({mine, theirs, shared, capture});
        DocumentLibraryView& page = show(c.account, true);
        ASSERT_TRUE(page.titleLabel()) << c.name;
        EXPECT_EQ(page.titleLabel()->text(), u"Saved references"_s);
        QStringList listed = listedNames();
        // Both lists are sorted because this is about which items are listed, not in what order.
        listed.sort();
        QStringList expected = c.listed;
        expected.sort();
        EXPECT_EQ(listed, expected) << c.name;
        EXPECT_EQ(page.countLabel()->text(), c.footer) << c.name;
        // Unlike the ordinary page's "2 of 5 items", this footer counts the usable references and
        // ignores the search. The page also has no select button at all, so the pointer is null.
        page.setSearch(u"mine"_s);
        EXPECT_EQ(page.countLabel()->text(), c.footer) << c.name << ": whatever the search";
        EXPECT_FALSE(page.selectButton()) << "no selection mode";
        EXPECT_EQ(page.headingsTrailingSlot()->width(), 20);
        // The search has to be cleared before a row is fetched: without an account nothing matches
        // "mine", and there would be no item 0.
        page.setSearch({});
        LibraryItemRow* row = page.list()->row(page.model()->item(0).id);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->state().compactDelete);
        view.reset();
    }

    // An added document opens its preview only when the account cannot use it.
    struct Added {
        const char* name;
        QString account;
        bool reply;
        bool preview;
    };
    const Added added[] = {
        {"assigned to the page's account", u"work"_s, true, false},
        {"no account to assign", {}, true, true},
        {"the settings page", {}, false, true},
    };
    // Numbers the files so that each has its own name and text. An import whose text is already
    // stored counts as a duplicate, and these cases are about new documents.
    int file = 0;
    for (const Added& a : added) {
        library.startWith({});
        DocumentLibraryView& page = show(a.account, a.reply);
        library.choose(u"Added %1.txt"_s.arg(file), u"Added text %1"_s.arg(file));
        ++file;
        page.addButton()->click();
        library.settle();
        processEvents();
        EXPECT_EQ(library.store->documents().size(), 1) << a.name;
        EXPECT_EQ(page.preview().has_value(), a.preview) << a.name;
        view.reset();
    }
}

// The name contains tags and an ampersand that a label could interpret as rich text. The plain
// format must be set and the text must come through unchanged.
TEST_F(DocumentLibraryViewTest, NamesAndMessagesShowAsText)
{
    ReferenceDocument marked = library.document(u"<b>Bold</b> & co"_s, u"Text"_s);
    library.startWith({marked});
    DocumentLibraryView& page = show();
    LibraryItemRow* row = page.list()->row(marked.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row->titleLabel()->text(), marked.name);

    // A duplicate import leaves the store's notice; notice above error.
    library.choose(u"Again.txt"_s, u"Text"_s);
    // The chosen file has another name but the same text as the stored item, which is enough to
    // make it a duplicate. The notice names the item already stored, and so carries the markup
    // into a second label that must also be plain.
    page.addButton()->click();
    library.settle();
    processEvents();
    ASSERT_TRUE(shown(page.noticeLine()));
    EXPECT_EQ(page.noticeLine()->text(), DocumentLibraryStore::duplicateNotice(marked.name));
    EXPECT_EQ(page.noticeLine()->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(page.preview()) << "the duplicate already stored opens";
}

// The picture brings together an item limited to one account, a capture with a long name, and
// selection mode with one row chosen.
TEST_F(DocumentLibraryViewShots, TheLibraryList)
{
    QList<ReferenceDocument> documents = five();
    documents[0].allowedAccountIDs = std::set<QString>{u"work"_s};
    documents.append(library.capture(u"Capture · Order details · Mail · 3 Mar"_s, u"Order AB-12345 confirmed"_s));
    library.startWith(documents);
    DocumentLibraryView& page = show();
    page.toggleSelecting();
    page.choose(page.model()->item(1).id);
    saveShot(&page, u"library-list"_s);
}

TEST_F(DocumentLibraryViewShots, TheLibraryLockedAndWithoutASecretStore)
{
    library.startWith(five());
    library.relock();
    saveShot(&show(), u"library-locked"_s);
    view.reset();
    // The keychain is opened again before the secret store is taken away, so the second picture
    // shows the missing store and not the lock of the first.
    library.keychain->setLocked(false);
    library.withoutSecretStore();
    saveShot(&show(), u"library-no-secret-store"_s);
}
