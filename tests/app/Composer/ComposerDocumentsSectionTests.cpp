/*
 * Drives the documents card of the composer through its model and through widget events, then
 * reads back what the card's widgets show. Some tests put documents and busy flags straight into
 * the model; others write files and send them through the import, which stays unfinished until the
 * test moves the fixture's clock. A test that needs a finished import therefore advances the clock
 * first and then runs the event loop until the model or the composition reports the end. The
 * checks cover the list and its limit of four, what stays enabled while busy, the line under the
 * card, drag and drop, cancelling and the review sheet.
 */
#include "tests/app/Composer/ComposerViewFixture.h"

#include "Scrivla/Composer/ComposerDocumentsSection.h"
#include "Scrivla/Composer/ComposerStyle.h"
#include "Scrivla/Composer/DocumentReviewSheet.h"
#include "Scrivla/Library/DocumentFileDropTarget.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"
#include "tests/app/support/ViewShot.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Draws a fresh id on each call, so documents with the same name stay distinct. The rows carry
// that id as their object name.
ReferenceDocument document(const QString& name, bool usedOCR, const QString& text = u"Text"_s)
{
    return ReferenceDocument(QUuid::createUuid(), name, text, QDateTime::currentDateTimeUtc(), usedOCR);
}

// The helpers reach the widgets through the fixture's view, so makeComposer() has to run before
// any of them is used.
class ComposerDocumentsTest : public test::ComposerViewTest {
protected:
    ComposerDocumentsSection& section() const { return *view->documentsSection(); }

    // Replaces the attached documents rather than adding to them. Odd positions become scans:
    // attach(4) gives Doc 0 and Doc 2 as text, Doc 1 and Doc 3 as scans.
    void attach(qsizetype count)
    {
        QList<ReferenceDocument> documents;
        for (qsizetype index = 0; index < count; ++index)
            documents.append(document(u"Doc %1"_s.arg(index), index % 2 == 1));
        model().setTemporaryDocuments(documents);
    }

    // Drags `urls` onto the card and drops them; whether the drag was
    // offered and the drop taken.
    std::pair<bool, bool> drop(const QList<QUrl>& urls)
    {
        // The drag events keep a bare pointer to this data, so it is declared before them and
        // outlives both.
        QMimeData data;
        data.setUrls(urls);
        QWidget* card = section().card();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the accepted flag is final when the call returns and the
        // event can live on the stack.
        QApplication::sendEvent(card, &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &dropped);
        return {enter.isAccepted(), dropped.isAccepted()};
    }
};

// States saved as pictures for `scripts/screenshots`.
class ComposerDocumentsShots : public ComposerDocumentsTest {};

} // namespace

TEST_F(ComposerDocumentsTest, TheCounterListAndRows)
{
    makeComposer();
    struct Case {
        qsizetype count;
        int height;
    };
    // A row is 48 high and the list stops growing at three: four documents would need 192, yet the
    // height stays 144. With no documents the list is hidden, so its height is not checked.
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 48}, {2, 96}, {3, 144}, {4, 144}}) {
        attach(c.count);
        EXPECT_EQ(section().counterLabel()->text(), u"%1 / 4"_s.arg(c.count));
        EXPECT_EQ(section().rows().size(), c.count);
        EXPECT_EQ(shown(section().list()), c.count > 0) << c.count;
        EXPECT_EQ(shown(section().dropZone()), c.count == 0) << c.count;
        if (c.count > 0) {
            EXPECT_EQ(section().list()->height(), c.height) << c.count;
        }
        EXPECT_EQ(section().addButton()->isEnabled(), c.count < 4) << c.count;
        // The kit's symbol, laid out before the title with its own gap.
        EXPECT_EQ(section().addButton()->symbol(), u"plus"_s);
        // A button with the same title and no symbol serves as the measure. The real button must
        // ask for more width, which shows that the symbol has room of its own instead of being
        // painted over the title.
        VelmButton titleOnly(section().addButton()->text(), VelmButton::Style::quiet);
        VelmControlSize::set(&titleOnly, ControlSize::small);
        EXPECT_GT(section().addButton()->sizeHint().width(), titleOnly.sizeHint().width());
        for (qsizetype index = 0; index < c.count; ++index) {
            const ComposerDocumentsSection::Row* row = section().rows()[index];
            // Comparing ids position by position also checks that the rows keep the order of the
            // model's documents.
            EXPECT_EQ(row->objectName(), model().temporaryDocuments()[index].id.toString(QUuid::WithoutBraces));
            EXPECT_EQ(row->divider() != nullptr, index + 1 < c.count) << "no divider under the last row";
            // Taken from the model rather than from the index, so the check does not depend on how
            // attach() spreads the scans.
            const bool scan = model().temporaryDocuments()[index].usedOCR;
            EXPECT_EQ(row->symbol()->symbol(), scan ? u"doc.viewfinder"_s : u"doc.text"_s);
            EXPECT_EQ(row->kindLabel()->text(), scan ? u"Scan · text recognized"_s : u"Document · text ready"_s);
            EXPECT_EQ(row->reviewButton()->toolTip(), u"Review extracted text"_s);
            EXPECT_EQ(row->reviewButton()->accessibleName(), u"Review Doc %1"_s.arg(index));
            EXPECT_EQ(row->removeButton()->toolTip(), u"Remove from this email"_s);
            EXPECT_EQ(row->removeButton()->accessibleName(), u"Remove Doc %1"_s.arg(index));
        }
    }
    EXPECT_EQ(section().card()->accessibleDescription(), u"Drop up to four documents. Text is extracted on this computer."_s);
}

TEST_F(ComposerDocumentsTest, WhatIsEnabledWhileBusy)
{
    makeComposer();
    // Adding has its own column because a full list stops the button, while dropping and removing
    // depend on the busy state alone.
    struct Case {
        const char* name;
        bool busy;
        qsizetype documents;
        bool add;
        bool dropAndRemove;
    };
    const std::vector<Case> cases = {
        {"idle", false, 2, true, true},
        {"busy", true, 2, false, false},
        {"four documents", false, 4, false, true},
        {"four documents, busy", true, 4, false, false},
    };
    for (const Case& c : cases) {
        attach(c.documents);
        // No event loop runs between this change and the checks: the card has to follow the model
        // synchronously.
        DraftComposerModelTestAccess(model()).setIsGenerating(c.busy);
        EXPECT_EQ(section().addButton()->isEnabled(), c.add) << c.name;
        EXPECT_EQ(section().dropTarget()->enabled(), c.dropAndRemove) << c.name;
        for (const ComposerDocumentsSection::Row* row : section().rows()) {
            EXPECT_EQ(row->removeButton()->isEnabled(), c.dropAndRemove) << c.name;
            // Review changes nothing in the model, so it stays available while a draft is being
            // generated.
            EXPECT_TRUE(row->reviewButton()->isEnabled()) << c.name;
        }
    }
    // The last case left the model busy with four documents. The flag is cleared so that the
    // remove button works again, and one click takes the count from four to three.
    DraftComposerModelTestAccess(model()).setIsGenerating(false);
    section().rows().front()->removeButton()->click();
    EXPECT_EQ(model().temporaryDocuments().size(), 3);
}

TEST_F(ComposerDocumentsTest, TheDropLineByPriority)
{
    makeComposer();
    EXPECT_TRUE(shown(section().hintLabel()));
    EXPECT_EQ(section().hintLabel()->text(),
              u"Add your instructions first to draft automatically when you drop files."_s);
    EXPECT_FALSE(shown(section().dropStatus()));

    // No instructions have been entered, so once the file is read the composer asks for words
    // instead of generating. That request is the status checked below.
    ASSERT_TRUE(composition().acceptDroppedFiles({writeFile(u"a.txt"_s, "A")}));
    EXPECT_FALSE(shown(section().hintLabel())) << "busy without a status: nothing";
    EXPECT_FALSE(shown(section().dropStatus()));
    EXPECT_TRUE(shown(section().readingRow()));
    clock.advance(1s);
    runUntil([&] { return !composition().isPreparingDrop(); });
    EXPECT_TRUE(shown(section().dropStatus()));
    EXPECT_EQ(section().dropStatus()->text(), NewEmailComposerModel::addWordsStatus);
    EXPECT_EQ(section().dropStatus()->symbol(), u"info.circle"_s);
    EXPECT_FALSE(shown(section().hintLabel()));

    DraftComposerModelTestAccess(model()).setIsGenerating(true);
    EXPECT_TRUE(shown(section().dropStatus())) << "a status shows while busy";
    // Cancelling drops the status. The busy flag is then set again to reach the remaining
    // combination: busy with no status, where neither line shows.
    composition().cancel();
    DraftComposerModelTestAccess(model()).setIsGenerating(true);
    EXPECT_FALSE(shown(section().dropStatus()));
    EXPECT_FALSE(shown(section().hintLabel()));
    DraftComposerModelTestAccess(model()).setIsGenerating(false);
    EXPECT_TRUE(shown(section().hintLabel()));
}

TEST_F(ComposerDocumentsTest, DropsOnTheCard)
{
    makeComposer();
    const QUrl file = writeFile(u"a.txt"_s, "A");

    // Every URL reaches the composer, whose import refuses a web address.
    EXPECT_EQ(drop({file, QUrl(u"https://example.org/a.txt"_s)}), std::pair(true, false));
    // One unsupported address refuses the whole drop: the local file beside it is not read either.
    EXPECT_FALSE(composition().isPreparingDrop());
    EXPECT_EQ(model().error(), userMessage(DocumentErrorCase::unsupported));
    EXPECT_FALSE(section().dropTarget()->highlight()->isVisible()) << "gone after the drop";

    // While busy the card still accepts the drag on entry and refuses the files at the drop, so
    // the first flag alone does not tell whether files are taken.
    DraftComposerModelTestAccess(model()).setIsGenerating(true);
    EXPECT_EQ(drop({file}), std::pair(true, false));
    // Still empty after both refused drops, so neither of them reached the reading step.
    EXPECT_TRUE(held.calls.isEmpty());
    DraftComposerModelTestAccess(model()).setIsGenerating(false);

    EXPECT_EQ(drop({file}), std::pair(true, true));
    EXPECT_TRUE(composition().isPreparingDrop());
    // The files of one drop arrive as one batch: a single call holding a list with the single
    // file.
    EXPECT_EQ(held.calls, QList<QList<QUrl>>{{file}});
    EXPECT_FALSE(section().dropTarget()->enabled()) << "busy while the drop is read";
}

TEST_F(ComposerDocumentsTest, CancelStopsTheReadingAndKeepsEarlierDocuments)
{
    makeComposer();
    // This import runs to its end, so there is an earlier document for the later cancel to spare.
    ASSERT_TRUE(model().importDocuments({writeFile(u"a.txt"_s, "A")}));
    clock.advance(1s);
    runUntil([&] { return !model().isImporting(); });
    ASSERT_EQ(model().temporaryDocuments().size(), 1);

    // The clock is not moved after this call, which keeps the second import in progress until
    // Cancel is clicked.
    ASSERT_TRUE(model().importDocuments({writeFile(u"b.txt"_s, "B")}));
    ASSERT_TRUE(shown(section().readingRow()));
    section().cancelButton()->click();
    EXPECT_FALSE(model().isImporting());
    EXPECT_FALSE(shown(section().readingRow()));
    // Gives the abandoned reading time to finish and deliver. The count staying at one shows that
    // a late result is discarded.
    clock.advance(2s);
    test::processEvents();
    EXPECT_EQ(model().temporaryDocuments().size(), 1);
}

TEST_F(ComposerDocumentsTest, MarkupInNamesAndTextShowsLiterally)
{
    makeComposer();
    const QString name = u"<b>Invoice</b> & <i>co</i>.pdf"_s;
    const QString text = u"<h1>Total</h1> due <script>x</script>"_s;
    model().setTemporaryDocuments({document(name, false, text)});
    const ComposerDocumentsSection::Row* row = section().rows().front();
    EXPECT_EQ(row->nameLabel()->text(), name);
    EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText);
    // Qt tool tips detect rich text by themselves, so a name containing tags needs the
    // plainToolTip() form to appear as written.
    EXPECT_EQ(row->nameLabel()->toolTip(), plainToolTip(name)) << "the full name, never as markup";

    show();
    row->reviewButton()->click();
    ASSERT_TRUE(view->inspectedDocument());
    DocumentReviewSheet* sheet = view->reviewSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->size(), QSize(580, 480));
    EXPECT_EQ(sheet->titleLabel()->text(), name);
    EXPECT_EQ(sheet->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->textView()->toPlainText(), text);
    EXPECT_TRUE(sheet->textView()->isReadOnly());

    // Copied before the sheet closes, to show that reviewing leaves the documents as they were.
    const QList<ReferenceDocument> before = model().temporaryDocuments();
    sheet->doneButton()->click();
    test::processEvents();
    EXPECT_FALSE(view->inspectedDocument());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(model().temporaryDocuments(), before);

    // Another row's document shows in a new sheet.
    model().setTemporaryDocuments({before.front(), document(u"Second"_s, true, u"Other text"_s)});
    // The last row belongs to the added document. The sheet is fetched from the view again because
    // the earlier pointer refers to the one already closed.
    section().rows().back()->reviewButton()->click();
    EXPECT_EQ(view->reviewSheet()->textView()->toPlainText(), u"Other text"_s);
    // Closes the sheet the way Escape closes a dialog. It must clear the inspected document just
    // as Done does.
    view->reviewSheet()->reject();
    test::processEvents();
    EXPECT_FALSE(view->inspectedDocument());
}

// Files dragged over the card, not yet dropped, highlight it until the drag
// leaves.
TEST_F(ComposerDocumentsShots, AFileDraggedOverTheCardHighlightsIt)
{
    makeComposer();
    show();
    QMimeData data;
    // The file is not created here: the highlight has to appear from the address alone, before
    // anything is read.
    data.setUrls({QUrl::fromLocalFile(u"/tmp/Shoot schedule.pdf"_s)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(section().card(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(section().dropTarget()->isTargeted());
    QWidget* highlight = section().dropTarget()->highlight();
    EXPECT_TRUE(highlight->isVisible());
    EXPECT_EQ(highlight->geometry(), section().card()->rect());
    // Taken between the enter and leave events, the span in which the highlight is visible.
    test::saveViewShot(*controller->window(), u"drop-highlight.png"_s);

    QDragLeaveEvent leave;
    QApplication::sendEvent(section().card(), &leave);
    EXPECT_FALSE(section().dropTarget()->isTargeted());
    EXPECT_FALSE(highlight->isVisible());
}
