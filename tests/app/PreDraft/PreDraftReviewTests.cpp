// The review side of the Pre-Drafts page: the processing history and the
// explanation, an account's writing defaults, and the prepared-reply
// detail (its texts, mark, notice and buttons).

#include "PreDraftViewFixture.h"

#include "tests/app/support/Contrast.h"
#include "tests/app/support/ExactTextCases.h"
#include "tests/app/support/ViewShot.h"

#include "Scrivla/PreDraft/PreDraftAccountOptionsView.h"
#include "Scrivla/PreDraft/PreDraftHistorySection.h"
#include "Scrivla/PreDraft/PreparedReplyDetailView.h"
#include "Scrivla/ReplyPanel/ReplyVerificationView.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/GrowingTextField.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmSegmentedControl.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>

namespace scrivla::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Checks the review side of the page through its real widgets and through the plain functions that
// choose their wording. A test fills the fixture's store, builds the page with `make()`, operates
// the widgets by click, key or signal, and then reads the labels, the view's state and what the
// store recorded. Changes made to the store after `make()` reach the page through
// `store.publish()`, so a test that skips that call would look at old widgets. The account options
// are built on their own, with a callback that captures what Apply hands over. The prepared-reply
// tests extend the same fixture with a reply whose first text carries a matching check report.
class PreDraftReviewTest : public PreDraftViewFixture {
protected:
    // `isVisibleTo` asks whether the widget would show if the page did, so tests can tell a
    // collapsed section from an open one without putting a window on screen. A null widget counts
    // as not shown.
    bool shown(const QWidget* widget) const { return widget && widget->isVisibleTo(view.get()); }

    // The account, message ID and time are the same in each entry made here, so the key is what
    // tells rows apart. The test that opens a row in Mail recognises it by that key. Inside the
    // body the local variable hides the function's own name.
    static PreDraftHistoryEntry entry(const QString& key, PreDraftStatus status, PreDraftOutcome outcome,
                                      std::optional<PreDraftClassification> classification)
    {
        PreDraftHistoryEntry entry;
        entry.messageKey = key;
        entry.accountID = u"ann"_s;
        entry.messageID = 3;
        entry.status = status;
        entry.outcome = outcome;
        entry.classification = std::move(classification);
        entry.updatedAt = at(9, 30);
        return entry;
    }

    // Category and reason supply the wording a history row can use. The disposition defaults to
    // `generate` because the row tests do not look at it.
    static PreDraftClassification classified(PreDraftCategory category, PreDraftReason reason,
                                             PreDraftDisposition disposition = PreDraftDisposition::generate)
    {
        PreDraftClassification classification;
        classification.category = category;
        classification.reason = reason;
        classification.disposition = disposition;
        return classification;
    }
};

// The cases are used twice: first directly on `historyRowText`, then as the store's history behind
// a real page, so wording and widgets are checked against the same entries.
TEST_F(PreDraftReviewTest, HistoryRowsTellWhatHappenedToEachMessage)
{
    struct Case {
        PreDraftHistoryEntry entry;
        QString title;
        QString explanation;
        QString symbol;
        QColor color;
        bool opensMail;
    };
    // The title joins the category, or "Email" without a classification, to the status. The
    // explanation uses the classification's reason when the outcome is `classified`, as in the
    // first case. Another outcome wins over the reason: the second case has a classification too,
    // yet explains that the suggestions are over 24 hours old. In these cases coral and
    // `opensMail` go together, for the failed message and the one that needs information.
    const Case cases[] = {
        {entry(u"1"_s, PreDraftStatus::skipped, PreDraftOutcome::classified,
               classified(PreDraftCategory::newsletter, PreDraftReason::mailingList)),
         u"Newsletter or marketing · Skipped"_s, u"Mailing-list headers identify a bulk message."_s, u"minus.circle"_s,
         VelmTheme::teal(), false},
        {entry(u"2"_s, PreDraftStatus::outdated, PreDraftOutcome::expired,
               classified(PreDraftCategory::support, PreDraftReason::meaningfulQuestion)),
         u"Customer question · Outdated"_s, u"Prepared suggestions are over 24 hours old."_s, u"checklist"_s,
         VelmTheme::teal(), false},
        {entry(u"3"_s, PreDraftStatus::queued, PreDraftOutcome::classified, std::nullopt), u"Email · Queued"_s,
         u"Classified on this computer."_s, u"checklist"_s, VelmTheme::teal(), false},
        {entry(u"4"_s, PreDraftStatus::failed, PreDraftOutcome::requestFailed, std::nullopt), u"Email · Failed"_s,
         explanation(PreDraftOutcome::requestFailed), u"exclamationmark.circle"_s, VelmTheme::coral(), true},
        {entry(u"5"_s, PreDraftStatus::needsInformation, PreDraftOutcome::factualGaps,
               classified(PreDraftCategory::requiresReply, PreDraftReason::directedRequest)),
         u"Reply requested · Needs information"_s, u"Some facts need confirmation. Review before using."_s,
         u"checklist"_s, VelmTheme::coral(), true},
        {entry(u"6"_s, PreDraftStatus::ready, PreDraftOutcome::ready, std::nullopt), u"Email · Ready"_s,
         u"Two suggestions are ready for review."_s, u"checklist"_s, VelmTheme::teal(), false},
    };
    for (const Case& c : cases) {
        const PreDraftHistoryRowText text = historyRowText(c.entry);
        EXPECT_EQ(text.title, c.title);
        EXPECT_EQ(text.explanation, c.explanation) << c.title.toStdString();
        EXPECT_EQ(text.symbol, c.symbol) << c.title.toStdString();
        EXPECT_EQ(text.color, c.color) << c.title.toStdString();
        EXPECT_EQ(text.opensMail, c.opensMail) << c.title.toStdString();
    }

    store.state = stateWith({u"ann"_s});
    for (const Case& c : cases)
        store.history.append(c.entry);
    InboxPreDraftView& page = make();
    PreDraftHistorySection* history = page.historySection();
    // The section starts collapsed. The click has to reach the page's state as well as the widget,
    // which the next check confirms.
    EXPECT_FALSE(shown(history->content()));
    history->disclosure()->click();
    EXPECT_TRUE(page.state().showProcessingHistory);
    ASSERT_EQ(history->rowCount(), 6);
    EXPECT_FALSE(shown(history->emptyNote()));
    // A row without the button returns null instead of a hidden button, so callers must test the
    // pointer.
    EXPECT_EQ(history->openMailButton(0), nullptr);
    saveViewShot(page, u"predrafts-history.png"_s);
    ASSERT_NE(history->openMailButton(3), nullptr);
    // Rows count from 0 and keys from 1 here: row 3 is the failed message with key "4", the key
    // the store must receive.
    history->openMailButton(3)->click();
    EXPECT_EQ(store.calls.last(), u"openHistoryEntry 4"_s);
    store.isBusy = true;
    store.publish();
    // Row 4 is the message that needs information, the second row with a button. It is fetched
    // again after the publication, so the check also holds if the rows were rebuilt.
    EXPECT_FALSE(history->openMailButton(4)->isEnabled());
}

// A row's time is its last text; with or without "Open Mail" after it, the
// times end in one column, whatever their widths.
TEST_F(PreDraftReviewTest, HistoryTimesEndInOneColumnWhetherOrNotTheRowOpensMail)
{
    struct Row {
        PreDraftStatus status;
        PreDraftOutcome outcome;
        int hour;
        int minute;
    };
    // Failed and needs-information rows have "Open Mail" and the other two do not, so both layouts
    // alternate. The times mix one-digit and two-digit hours, which gives texts of different
    // widths.
    const Row rows[] = {
        {PreDraftStatus::skipped, PreDraftOutcome::classified, 9, 5},
        {PreDraftStatus::failed, PreDraftOutcome::requestFailed, 10, 1},
        {PreDraftStatus::ready, PreDraftOutcome::ready, 11, 48},
        {PreDraftStatus::needsInformation, PreDraftOutcome::factualGaps, 9, 30},
    };
    store.state = stateWith({u"ann"_s});
    for (const Row& row : rows) {
        // The key comes from the list's size before the append, which gives the rows "1" to "4".
        PreDraftHistoryEntry added = entry(QString::number(store.history.size() + 1), row.status, row.outcome, std::nullopt);
        added.updatedAt = at(row.hour, row.minute);
        store.history.append(added);
    }
    InboxPreDraftView& page = make();
    page.setShowProcessingHistory(true);
    page.show();
    // The page is shown and its events are processed first because positions and painted pixels
    // mean something only once the layout has run.
    QApplication::processEvents();
    PreDraftHistorySection* history = page.historySection();
    ASSERT_EQ(history->rowCount(), 4);

    // One picture of the whole page serves the four rows, so their ends are measured in the same
    // coordinates. The name hides the fixture's `shown()` for the rest of this test.
    const QImage shown = page.grab().toImage();
    // The extremes start outside the possible range, at the picture's width and at -1, so the
    // first row sets both.
    int leftmost = shown.width();
    int rightmost = -1;
    for (int index = 0; index < history->rowCount(); ++index) {
        QWidget* row = history->row(index);
        const QLabel* time = nullptr;
        // The time is taken to be the label furthest to the right among the row's direct children;
        // labels nested inside other widgets are left out. The "AM" check below confirms the
        // choice, which is why the rows' hours are all in the morning.
        for (QLabel* label : row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (!time || label->x() > time->x())
                time = label;
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(time->text().endsWith(u"AM"_s)) << time->text().toStdString();
        // The end is measured on the painted text, not on the label's rectangle: a label can be
        // wider than its text, and equal rectangles would then hide uneven ends. A negative result
        // means that no text was found there.
        const int end = paintedText(shown, QRect(time->mapTo(&page, QPoint(0, 0)), time->size())).inkRight;
        ASSERT_GE(end, 0) << "row " << index << " shows no time";
        leftmost = std::min(leftmost, end);
        rightmost = std::max(rightmost, end);
        // The column must also stay clear of the button, so the last painted pixel has to lie left
        // of the button's edge.
        if (const VelmButton* open = history->openMailButton(index)) {
            EXPECT_LT(end, open->mapTo(&page, QPoint(0, 0)).x()) << "row " << index;
        }
    }
    // Two pixels are allowed for the way glyphs are drawn at different positions. Ends at 500 and
    // 502 pass; 500 and 503 do not.
    EXPECT_LE(rightmost - leftmost, 2) << "the times end between x " << leftmost << " and " << rightmost;
}

// The summary is built from the store's `skipped` and `review` lists, not from `history`, which
// stays empty throughout this test.
TEST_F(PreDraftReviewTest, HistoryLabelCountsTodaysSkipsAndReviews)
{
    store.state = stateWith({u"ann"_s});
    InboxPreDraftView& page = make();
    PreDraftHistorySection* history = page.historySection();
    page.setShowProcessingHistory(true);
    // Zero takes the plural, and the review part is left out while nothing needs review.
    EXPECT_EQ(history->summaryLabel()->text(), u"0 recent skips"_s);
    EXPECT_TRUE(shown(history->emptyNote()));

    store.skipped = {entry(u"1"_s, PreDraftStatus::skipped, PreDraftOutcome::classified, std::nullopt)};
    store.review = {entry(u"2"_s, PreDraftStatus::needsInformation, PreDraftOutcome::classified, std::nullopt),
                    entry(u"3"_s, PreDraftStatus::needsInformation, PreDraftOutcome::classified, std::nullopt)};
    store.publish();
    // One skip takes the singular, and two entries in `review` add the second part.
    EXPECT_EQ(history->summaryLabel()->text(), u"1 recent skip · 2 need review"_s);
}

TEST_F(PreDraftReviewTest, HowItWorksFollowsTheModeAndStartsCollapsed)
{
    InboxPreDraftView& page = make();
    PreDraftHowItWorks* how = page.howItWorks();
    EXPECT_FALSE(shown(how->content()));
    // The texts are copied as strings before the mode changes, because the labels are read again
    // afterwards and would give the new wording.
    const QStringList cloud = [&] {
        QStringList texts;
        for (QLabel* label : how->paragraphs())
            texts.append(label->text());
        return texts;
    }();
    EXPECT_EQ(cloud.at(1), howItWorksDataParagraph(AIMode::cloud));
    ai.set(true, AIMode::privateAI);
    // Of the four paragraphs, the one at index 1 says where the data goes and must follow the
    // mode. The others must keep their cloud wording, so a change that leaks into them fails here.
    for (int i = 0; i < 4; ++i) {
        if (i == 1) {
            EXPECT_EQ(how->paragraphs().at(i)->text(),
                      u"Private AI prepares replies on this computer. Email content, writing hints and authorized references "
                      u"stay on this computer."_s);
        } else {
            EXPECT_EQ(how->paragraphs().at(i)->text(), cloud.at(i));
        }
    }
    how->disclosure()->click();
    EXPECT_TRUE(shown(how->content()));
    // The section was just opened on the earlier page. A new page must start collapsed again, so
    // the open state is not carried over.
    InboxPreDraftView& rebuilt = make();
    EXPECT_FALSE(shown(rebuilt.howItWorks()->content()));
}

TEST_F(PreDraftReviewTest, AccountOptionsLoadAndApplyAsStored)
{
    using Mode = PreDraftAccountOptionsView::SignatureMode;
    struct Load {
        PreDraftAccountOptions initial;
        int style;
        Mode mode;
        bool fieldShown;
    };
    // An unset value means the global setting. For the style, unset, true and false load as -1, 1
    // and 0. For the signature, unset is global, an empty string is deliberately none and other
    // text is custom; the text field shows for custom alone.
    const Load loads[] = {
        {{std::nullopt, std::nullopt, std::nullopt}, -1, Mode::global, false},
        {{true, u"de"_s, u""_s}, 1, Mode::none, false},
        {{false, std::nullopt, u"Ann"_s}, 0, Mode::custom, true},
    };
    for (const Load& l : loads) {
        // It starts empty, so the comparison after Apply also fails if the callback was not
        // called.
        std::optional<PreDraftAccountOptions> saved;
        PreDraftAccountOptionsView options({u"ann"_s, u"<b>Ann</b>"_s}, l.initial,
                                           [&](const PreDraftAccountOptions& value) { saved = value; }, typography);
        EXPECT_EQ(options.titleLabel()->text(), u"<b>Ann</b>"_s);
        EXPECT_EQ(options.titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(options.width(), 340);
        EXPECT_EQ(options.style(), l.style);
        EXPECT_EQ(options.signatureMode(), l.mode);
        EXPECT_EQ(options.signatureField()->isVisibleTo(&options), l.fieldShown);
        options.applyButton()->click();
        // Unset and empty must stay distinct on the way through the view: storing "" for an unset
        // signature would turn the global signature off for this account.
        EXPECT_EQ(saved, l.initial) << "unchanged options apply as loaded";
    }

    std::optional<PreDraftAccountOptions> saved;
    PreDraftAccountOptionsView options({u"ann"_s, u"Ann"_s}, {}, [&](const PreDraftAccountOptions& value) { saved = value; },
                                       typography);
    EXPECT_EQ(options.languagePicker()->itemTitles().first(), u"Global / conversation"_s);
    EXPECT_EQ(options.signaturePicker()->itemTitles(), (QStringList{u"Global default"_s, u"Custom"_s, u"None"_s}));
    // Emitting `picked` stands for the user's choice. The number is the row in the picker, not the
    // value of `style()`: row 2 stores false, which loads as style 0.
    Q_EMIT options.stylePicker()->picked(2);
    Q_EMIT options.signaturePicker()->picked(1);
    options.signatureField()->setPlainText(u" Ann "_s);
    options.applyButton()->click();
    // The spaces around the name are kept, so the signature is stored as typed and not trimmed.
    EXPECT_EQ(saved, (PreDraftAccountOptions{false, std::nullopt, u" Ann "_s}));
    Q_EMIT options.signaturePicker()->picked(2);
    options.applyButton()->click();
    // "None" stores an empty string, which is different from the unset value that "Global default"
    // stores below.
    EXPECT_EQ(saved->signature, u""_s);
    Q_EMIT options.signaturePicker()->picked(0);
    options.applyButton()->click();
    EXPECT_EQ(saved->signature, std::nullopt) << "typed text under a global signature is not stored";

    // The limit counts the hidden text too.
    Q_EMIT options.signaturePicker()->picked(1);
    // 500 characters are the last accepted length and 501 the first refused one. The refusal
    // disables Apply; the text is not cut.
    options.signatureField()->setPlainText(QString(500, u'x'));
    EXPECT_TRUE(options.applyButton()->isEnabled());
    options.signatureField()->setPlainText(QString(501, u'x'));
    EXPECT_FALSE(options.applyButton()->isEnabled());
    Q_EMIT options.signaturePicker()->picked(0);
    EXPECT_FALSE(options.applyButton()->isEnabled());
}

TEST_F(PreDraftReviewTest, TheAccountSignatureComesBackExactly)
{
    for (const ExactTextCase& c : exactTextCases()) {
        // Unchanged text must come back as loaded, and changed text must differ in that one
        // letter. A `QPlainTextEdit` gives back line separators and no-break spaces in a
        // normalised form, so its plain text alone would not keep such signatures exact.
        for (const bool change : {false, true}) {
            std::optional<PreDraftAccountOptions> saved;
            PreDraftAccountOptionsView options({u"ann"_s, u"Ann"_s}, {std::nullopt, std::nullopt, c.text},
                                               [&](const PreDraftAccountOptions& value) { saved = value; },
                                               typography);
            if (change)
                changeOneLetter(*options.signatureField());
            options.applyButton()->click();
            ASSERT_TRUE(saved) << c.name;
            EXPECT_EQ(saved->signature, change ? withOneLetterChanged(c.text) : c.text)
                << c.name << (change ? ", changed" : ", unchanged");
        }
    }
}

// Adds a reply with a known check report and a way to open the detail sheet on it, for the tests
// of the sheet itself.
class PreparedReplyDetailTest : public PreDraftReviewTest {
protected:
    // The reports stand in the order of the suggestions. The first carries the digest of "Natural
    // text" and so earns the mark; the second is a default report whose digest does not fit
    // "Alternative text".
    InboxPreDraft checkedReply()
    {
        InboxPreDraft checked = reply(u"Ann"_s, std::nullopt);
        ReplyVerificationReport report;
        report.textDigest = InboxPreDraftPolicy::digest(u"Natural text"_s);
        checked.verificationReports = QList<ReplyVerificationReport>{report, ReplyVerificationReport{}};
        return checked;
    }

    // The store is filled before the page is built, so the page starts with the reply in place.
    // The returned view belongs to the page's sheet and is not the caller's to delete. It can be
    // null if no sheet opened. The parameter hides the fixture's `shown()` here.
    PreparedReplyDetailView* open(const InboxPreDraft& shown)
    {
        store.state = stateWith({u"ann"_s});
        store.replies = {shown};
        InboxPreDraftView& page = make();
        page.openDetail(shown);
        return page.detailView();
    }
};

TEST_F(PreparedReplyDetailTest, MarkStandsOnlyForTheCheckedText)
{
    PreparedReplyDetailView* detail = open(checkedReply());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->editor()->toPlainText(), u"Natural text"_s);
    EXPECT_EQ(detail->suggestionPicker()->currentIndex(), 0);
    EXPECT_NE(detail->mark(), nullptr);
    EXPECT_TRUE(detail->note()->isHidden());
    saveViewShot(*view->detailSheet(), u"predrafts-detail.png"_s);

    // Ctrl+End puts the caret behind the last character, so the typed "!" yields "Natural text!"
    // whatever the caret's starting place.
    QTest::keyClick(detail->editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(detail->editor(), u"!"_s);
    EXPECT_EQ(detail->mark(), nullptr);
    EXPECT_FALSE(detail->note()->isHidden());
    EXPECT_EQ(store.savedEdits.last().second, u"Natural text!"_s);
    // Removing the "!" restores the checked text, and with it the digest. The mark therefore
    // depends on the present text and not on whether the user has ever typed.
    QTest::keyClick(detail->editor(), Qt::Key_Backspace);
    EXPECT_NE(detail->mark(), nullptr);

    // Choosing "Alternative" loads its text; its report checked something else.
    const qsizetype edits = store.savedEdits.size();
    detail->suggestionPicker()->segments().at(1)->click();
    EXPECT_EQ(view->state().choice, 1);
    EXPECT_EQ(detail->editor()->toPlainText(), u"Alternative text"_s);
    EXPECT_EQ(detail->mark(), nullptr);
    EXPECT_EQ(store.savedEdits.size(), edits) << "a load is no edit";
    EXPECT_EQ(detail->suggestionPicker()->currentIndex(), 1);

    // The arrow keys move between the two and stop at either end.
    for (const auto& [key, choice] : {std::pair{Qt::Key_Right, 1}, std::pair{Qt::Key_Left, 0},
                                      std::pair{Qt::Key_Left, 0}}) {
        // The choice is 1 at the start. Right stays at 1, Left moves to 0, and the second Left
        // stays at 0 instead of wrapping round.
        QTest::keyClick(detail->suggestionPicker(), key);
        EXPECT_EQ(view->state().choice, choice);
        EXPECT_EQ(detail->suggestionPicker()->currentIndex(), choice);
    }
    EXPECT_EQ(detail->editor()->toPlainText(), u"Natural text"_s);
}

TEST_F(PreparedReplyDetailTest, TextsWithLineSeparatorsLoadWithoutAnEdit)
{
    // The text mixes a CRLF, a U+2028 line separator, a tab and an emoji that takes two UTF-16
    // units. The editor's normalised version differs from it, so comparing that version with the
    // stored text would report an edit nobody made.
    const QString text = u"Line one\r\nLine\u2028two\tthree 😀"_s;
    InboxPreDraft checked = checkedReply();
    checked.suggestions[0].text = text;
    // The digest has to be made from the replaced text; otherwise the mark would be missing for a
    // reason that has nothing to do with the editor.
    checked.verificationReports->first().textDigest = InboxPreDraftPolicy::digest(text);
    PreparedReplyDetailView* detail = open(checked);
    EXPECT_NE(detail->mark(), nullptr);
    EXPECT_TRUE(store.savedEdits.isEmpty());
    EXPECT_EQ(view->state().editedText, text);
}

TEST_F(PreparedReplyDetailTest, TheEditorKeepsTheReplyExactlyThroughPublicationsEditsAndUndo)
{
    for (const ExactTextCase& c : exactTextCases()) {
        InboxPreDraft checked = checkedReply();
        checked.suggestions[0].text = c.text;
        checked.verificationReports->first().textDigest = InboxPreDraftPolicy::digest(c.text);
        // Each round builds a new page through `open()`, so no undo history is carried from one
        // text to the next.
        PreparedReplyDetailView* detail = open(checked);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->editor()->palette().color(QPalette::Text), VelmTheme::primaryText()) << "readable on the card";

        // A publication of the store leaves the editor, caret included, alone.
        QTest::keyClick(detail->editor(), Qt::Key_End, Qt::ControlModifier);
        // The caret is at the end on purpose: setting an editor's text again puts it back at the
        // start, so a needless reload shows as a changed position in any text that is not empty.
        const int caret = detail->editor()->textCursor().position();
        store.publish();
        EXPECT_EQ(detail->editor()->textCursor().position(), caret) << c.name;
        EXPECT_TRUE(store.savedEdits.isEmpty()) << c.name;

        changeOneLetter(*detail->editor());
        ASSERT_FALSE(store.savedEdits.isEmpty()) << c.name;
        // The expected text is derived from the original, not from the editor, so separators the
        // editor normalises must survive an edit elsewhere in the text.
        EXPECT_EQ(store.savedEdits.last().second, withOneLetterChanged(c.text)) << c.name;
        EXPECT_EQ(detail->mark(), nullptr) << c.name;

        // One change may take more than one undo step, so the loop runs until the history is empty
        // and the loaded text is back.
        while (detail->editor()->document()->isUndoAvailable())
            detail->editor()->undo();
        EXPECT_EQ(view->state().editedText, c.text) << c.name;
        EXPECT_NE(detail->mark(), nullptr) << c.name << ": undoing the edit brings the mark back";
        // The store lives through all the rounds. Without this the next text's check for no saved
        // edits would see this round's.
        store.savedEdits.clear();
    }
}

TEST_F(PreparedReplyDetailTest, NoticeFollowsTheStatusAndTheEditsLength)
{
    struct Case {
        std::optional<PreDraftStatus> status;
        qsizetype length;
        QString text;
        QColor color;
    };
    const QString plain = u"A prepared suggestion. Review facts before using."_s;
    const QString tooLong = u"This edit is too long to be saved. Shorten it to keep it; Copy reply still copies it."_s;
    // The status chooses text and colour on their own: a failed reply keeps the plain text but
    // turns coral, as does a reply with a special text. 12,500 characters can still be saved; at
    // 12,501 the length warning takes the place of the status text.
    const Case cases[] = {
        {PreDraftStatus::outdated, 10, u"Source changed · your edits are kept. Review in Mail."_s, VelmTheme::coral()},
        {PreDraftStatus::needsInformation, 10, u"Some information needs confirmation. Review the facts."_s,
         VelmTheme::coral()},
        {std::nullopt, 10, plain, VelmTheme::secondaryText()},
        {PreDraftStatus::ready, 12'500, plain, VelmTheme::secondaryText()},
        {PreDraftStatus::failed, 10, plain, VelmTheme::coral()},
        {PreDraftStatus::ready, 12'501, tooLong, VelmTheme::coral()},
    };
    for (const Case& c : cases) {
        const PreparedReplyNotice notice = preparedReplyNotice(c.status, c.length);
        EXPECT_EQ(notice.text, c.text);
        EXPECT_EQ(notice.color, c.color) << c.text.toStdString();
    }
    PreparedReplyDetailView* detail = open(reply(u"Ann"_s, PreDraftStatus::outdated));
    EXPECT_EQ(detail->noticeLabel()->text(), u"Source changed · your edits are kept. Review in Mail."_s);
    // The reply is outdated, so this also shows that the length warning comes before the status
    // text. The label follows the edit while the sheet stays open.
    view->editText(QString(12'501, u'x'));
    EXPECT_EQ(detail->noticeLabel()->text(), tooLong);
    EXPECT_TRUE(detail->copyButton()->isEnabled());
}

TEST_F(PreparedReplyDetailTest, HeaderSourcesAndButtons)
{
    // The sender holds markup, which has to appear literally. The subject is emptied to bring out
    // the fallback title, and the second suggestion is removed to leave "Alternative" without a
    // text.
    InboxPreDraft untitled = reply(u"<b>Ann</b>"_s, std::nullopt);
    untitled.subject.clear();
    untitled.suggestions.removeLast();
    PreparedReplyDetailView* detail = open(untitled);
    EXPECT_EQ(detail->titleLabel()->text(), u"Prepared reply"_s);
    EXPECT_EQ(detail->senderLabel()->text(), u"<b>Ann</b>"_s);
    EXPECT_EQ(detail->senderLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(detail->sourcesButton()->isHidden());
    EXPECT_EQ(detail->suggestionPicker()->accessibleName(), u"Suggestion"_s);
    EXPECT_EQ(detail->editor()->accessibleName(), u"Edit prepared reply"_s);

    // A single suggestion: "Alternative" is empty and cannot be copied.
    detail->suggestionPicker()->segments().at(1)->click();
    EXPECT_TRUE(detail->editor()->toPlainText().isEmpty());
    EXPECT_FALSE(detail->note()->isHidden());
    EXPECT_FALSE(detail->copyButton()->isEnabled());
    // Spaces, a line break and a tab count as nothing to copy. Opening the message in Mail does
    // not depend on the text and stays possible.
    view->editText(u" \n\t "_s);
    EXPECT_FALSE(detail->copyButton()->isEnabled());
    EXPECT_TRUE(detail->openInMailButton()->isEnabled());

    // "Copy reply" hands over the text as it was at the press.
    view->editText(u"Pressed"_s);
    detail->copyButton()->click();
    view->editText(u"Typed later"_s);
    ASSERT_TRUE(store.copied);
    // The second edit comes after the click, so the store must have been given the text itself and
    // not a way to read it later.
    EXPECT_EQ(store.copied->text, u"Pressed"_s);
    EXPECT_EQ(store.copied->label, u"Edited"_s);
    detail->openInMailButton()->click();
    EXPECT_EQ(store.calls.last(), u"openInMail"_s);
    store.isBusy = true;
    store.publish();
    EXPECT_FALSE(detail->copyButton()->isEnabled());
    EXPECT_FALSE(detail->openInMailButton()->isEnabled());

    // "Done" closes the sheet and ends the editing.
    store.isBusy = false;
    store.publish();
    detail->doneButton()->click();
    // The view is asked and not `detail`, because that belonged to the sheet which has just
    // closed.
    EXPECT_EQ(view->detailSheet(), nullptr);
    EXPECT_EQ(store.calls.last(), u"endEditing"_s);
}

TEST_F(PreparedReplyDetailTest, SourcesButtonCountsTheSavedSources)
{
    InboxPreDraft sourced = reply(u"Ann"_s, std::nullopt);
    ReplyContextPlan plan;
    // Two default sources are enough, since the button's text uses their number and not their
    // content.
    plan.sources = QList<ReplyContextPlan::Source>(2);
    sourced.replyContext = plan;
    PreparedReplyDetailView* detail = open(sourced);
    EXPECT_FALSE(detail->sourcesButton()->isHidden());
    EXPECT_EQ(detail->sourcesButton()->text(), u"Using 2 saved sources"_s);
}

} // namespace
} // namespace scrivla::test
