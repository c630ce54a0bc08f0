/*
 * Checks how the reply's document list picks its account and when it makes the drafting model
 * prepare the context again, and then the sheet that holds the list. The fixture joins a drafting
 * model to a real library store and counts the requests that reach the preparer, since each
 * refresh shows up as one request. The list refers to the model and the store, so a test makes the
 * model first and drops the list before replacing it.
 */
#include "Scrivla/ReplyPanel/ReplyDocumentSelectionView.h"

#include "Scrivla/Library/DocumentLibraryView.h"
#include "Scrivla/Library/LibraryRowList.h"
#include "Scrivla/ReplyPanel/ReplyDocumentChooser.h"
#include "Scrivla/UI/VelmButtonStyles.h"

#include "tests/app/Drafting/DraftComposerModelFixture.h"
#include "tests/app/Library/LibraryStoreHarness.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

class ReplyDocumentSelectionTest : public DraftComposerModelTest {
protected:
    // The list refers to the model, so it goes first; events still pending are handled before the
    // base is taken down.
    void TearDown() override
    {
        selection.reset();
        model.reset();
        processEvents();
        DraftComposerModelTest::TearDown();
    }

    // A drafting model over the real library.
    DraftComposerModel& makeOverLibrary()
    {
        // Assigning a new model destroys the previous one, so no list made over that one may still
        // exist.
        model = std::make_unique<DraftComposerModel>(*store, library.store.get(), &learning, ReplyPreferences{}, clock,
                                                     tokenizer, workers());
        return *model;
    }
    ReplyDocumentSelectionView& makeSelection()
    {
        selection = std::make_unique<ReplyDocumentSelectionView>(ReplyDocumentSelectionView::Inputs{
            .model = *model, .documents = *library.store, .retention = *library.retention, .typography = nullptr});
        selection->resize(540, 460);
        return *selection;
    }
    // Settles first, so refreshes still under way are counted. The number covers the whole test,
    // which is why it is compared with an earlier one.
    qsizetype refreshes()
    {
        settle();
        return preparer.requests.size();
    }

    // Declared before the model and the list, so it is destroyed after them; both refer to its
    // store.
    LibraryStoreHarness library{clock, defaults, folder.path()};
    std::unique_ptr<DraftComposerModel> model;
    std::unique_ptr<ReplyDocumentSelectionView> selection;
};

} // namespace

TEST_F(ReplyDocumentSelectionTest, TheAccountOfTheReply)
{
    library.startWith({});
    learning.known = {{u"work"_s, u"Work"_s}, {u"home"_s, u"Home"_s}};
    struct Case {
        const char* name;
        std::optional<QString> source;
        QString style;
        QString account;
    };
    // The source account wins over the style account, which is used when there is no source: work
    // with home gives work, none with home gives home, and neither gives an empty id.
    const Case cases[] = {
        {"the source account", u"work"_s, u"home"_s, u"work"_s},
        {"the learned-style account", std::nullopt, u"home"_s, u"home"_s},
        {"neither", std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        DraftComposerModel& drafting = makeOverLibrary();
        drafting.setSourceAccountID(c.source);
        drafting.setStyleAccountID(c.style);
        ReplyDocumentSelectionView& shown = makeSelection();
        EXPECT_EQ(shown.library()->accountID(), c.account) << c.name;
        EXPECT_TRUE(shown.library()->replyReferences()) << c.name;
        // Must happen before the next pass, where makeOverLibrary destroys the model this list
        // refers to.
        selection.reset();
    }
}

TEST_F(ReplyDocumentSelectionTest, ShowingAndLibraryChangesPrepareTheContext)
{
    const ReferenceDocument first = library.document(u"First"_s, u"First text"_s);
    const ReferenceDocument second = library.document(u"Second"_s, u"Second text"_s);
    library.startWith({first});
    DraftComposerModel& drafting = makeOverLibrary();
    // Turned off beforehand, so that finding it on below proves that showing the list turns it on.
    drafting.setAutomaticDocumentSelection(false);
    const qsizetype before = refreshes();

    ReplyDocumentSelectionView& shown = makeSelection();
    EXPECT_EQ(refreshes(), before) << "nothing before it shows";
    shown.show();
    processEvents();
    EXPECT_TRUE(drafting.automaticDocumentSelection());
    EXPECT_EQ(refreshes(), before + 1) << "the first showing refreshes once";

    // The store's other fields change: no change of documents.
    library.store->reload(false);
    library.settle();
    EXPECT_EQ(refreshes(), before + 1);

    // A real change of the documents while the list is visible: one more refresh, the second since
    // the start.
    library.store->persist({first, second});
    library.settle();
    EXPECT_EQ(refreshes(), before + 2);

    // Hidden, nothing; shown again, a refresh even without a change.
    shown.hide();
    // The set of documents changes here too, but a hidden list asks for nothing; the refresh comes
    // when it is shown again, which makes three in all.
    library.store->persist({second});
    library.settle();
    EXPECT_EQ(refreshes(), before + 2);
    shown.show();
    processEvents();
    EXPECT_EQ(refreshes(), before + 3);
}

TEST_F(ReplyDocumentSelectionTest, TheChooserSheet)
{
    library.startWith({library.capture(u"Capture · Screen"_s, u"Screen text"_s)});
    makeOverLibrary();
    ReplyDocumentChooser chooser({.model = *model, .documents = *library.store, .retention = *library.retention});
    EXPECT_EQ(chooser.size(), QSize(590, 510));
    EXPECT_EQ(chooser.windowModality(), Qt::WindowModal);
    EXPECT_EQ(chooser.noteLabel()->text(), u"Delete removes an item from your saved Library."_s);
    EXPECT_EQ(chooser.doneButton()->text(), u"Done"_s);
    EXPECT_EQ(chooser.doneButton()->style(), VelmButton::Style::primary);
    // Returns at once, unlike a blocking dialog, so the test can go on and send the key itself.
    chooser.open();
    processEvents();
    EXPECT_EQ(chooser.selection()->library()->model()->rowCount(), 1);
    QTest::keyClick(&chooser, Qt::Key_Return);
    EXPECT_FALSE(chooser.isVisible()) << "Return is Done";
}
