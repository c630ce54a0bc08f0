/*
 * Checks how a reply verification report reaches the user: as a compact block, as an indicator
 * that opens a details sheet, and as a modal question before the reply is used. Two small builders
 * make the claims and reports, so the expected texts can be written out as literals. No test sets
 * a report's state directly; it follows from the claims, warnings and coverage flag put in. Most
 * checks read label texts and colours from widgets, while the last group answers a blocking alert
 * from a timer that is queued before the alert opens.
 */
#include "Scrivla/ReplyPanel/ReplyVerificationView.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

using Claim = ReplyVerificationReport::Claim;
using Evidence = ReplyVerificationReport::Evidence;
using State = ReplyVerificationReport::State;
using Verdict = ReplyVerificationReport::Verdict;

// The id is worked into the texts, so claim(3, ...) reads "Sentence 3." and "Reason 3.", and a
// test can tell from a label which claim it came from. The evidence list starts empty; a test that
// needs excerpts fills it in afterwards.
Claim claim(qint64 id, Verdict verdict, QString category = u"Order status"_s, bool removed = false)
{
    return {id, u"Sentence %1."_s.arg(id), std::move(category), verdict, u"Reason %1."_s.arg(id), {}, removed};
}

// The check time is fixed at 4 March 2026, 15:07 UTC, because the date tests compare with literal
// text. Changing it means changing the expected "Checked ..." line as well.
ReplyVerificationReport report(QList<Claim> claims, QList<QString> warnings = {}, bool coverageLimited = false)
{
    return {u"digest"_s, QDateTime(QDate(2026, 3, 4), QTime(15, 7), QTimeZone::utc()), std::move(claims),
            std::move(warnings), coverageLimited};
}

// Texts come back in the order findChildren walks the widget tree, and callers compare whole
// lists, so the order in which labels are added matters.
QStringList labelTexts(const QWidget* widget)
{
    QStringList texts;
    // isHidden() is true only for a label that was itself hidden. isVisible() would be false for
    // each label here whenever the window has not been shown, and the list would come back empty.
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (!label->isHidden())
            texts.append(label->text());
    return texts;
}

// A row that is not a plain label, such as a claim card, gives an empty string, so a wrong row
// type fails the text comparison instead of dereferencing null.
QString rowText(QWidget* row)
{
    if (auto* label = qobject_cast<QLabel*>(row))
        return label->text();
    return {};
}

} // namespace

// Covers the two lookup functions without building widgets. The row with no state stands for "no
// report": it still has a block title and icon, but its indicator and sheet texts are empty
// because neither is shown without a report.
TEST(ReplyVerificationLook, StateTable)
{
    const struct {
        std::optional<State> state;
        QString blockTitle, blockIcon, indicatorLabel, indicatorIcon, detailsTitle;
        QColor color;
    } rows[] = {
        {std::nullopt, u"Recheck the reply context"_s, u"exclamationmark.bubble"_s, {}, {}, {}, VelmTheme::coral()},
        {State::ready, u"Ready to review in Mail"_s, u"doc.text.magnifyingglass"_s, u"Ready"_s, u"checkmark.circle"_s,
         u"Ready"_s, VelmTheme::teal()},
        {State::needsReview, u"A quick check is needed"_s, u"exclamationmark.bubble"_s, u"Needs review"_s,
         u"exclamationmark.circle"_s, u"Needs review"_s, VelmTheme::coral()},
        {State::missingInformation, u"A detail is missing"_s, u"exclamationmark.bubble"_s, u"Missing information"_s,
         u"exclamationmark.circle"_s, u"Missing information"_s, VelmTheme::coral()},
    };
    for (const auto& row : rows) {
        const ReplyVerificationLook look = verificationLook(row.state);
        EXPECT_EQ(look, (ReplyVerificationLook{row.blockTitle, row.blockIcon, row.indicatorLabel, row.indicatorIcon,
                                               row.detailsTitle, row.color}))
            << row.blockTitle.toStdString();
    }
    // Contradicted and unverifiable share the coral colour, so only the wording tells them apart.
    EXPECT_EQ(verdictLook(Verdict::supported), (VerdictLook{u"Source match"_s, VelmTheme::teal()}));
    EXPECT_EQ(verdictLook(Verdict::contradicted), (VerdictLook{u"Conflicting evidence"_s, VelmTheme::coral()}));
    EXPECT_EQ(verdictLook(Verdict::unverifiable), (VerdictLook{u"Not evidenced"_s, VelmTheme::coral()}));
}

// Builds the three widgets from the same report and expects them to agree. One supported claim
// gives "Ready", one contradicted claim "Needs review" and one unverifiable claim "Missing
// information".
TEST(ReplyVerificationLook, EachStateOnTheBlockTheIndicatorAndTheSheet)
{
    AppTypography typography({});
    const struct {
        std::optional<ReplyVerificationReport> report;
        QString blockTitle;
        QString blockIcon;
        QColor color;
        QString indicator;
        QString indicatorIcon;
    } rows[] = {
        {std::nullopt, u"Recheck the reply context"_s, u"exclamationmark.bubble"_s, VelmTheme::coral(), {}, {}},
        {report({claim(1, Verdict::supported)}), u"Ready to review in Mail"_s, u"doc.text.magnifyingglass"_s,
         VelmTheme::teal(), u"Ready"_s, u"checkmark.circle"_s},
        {report({claim(1, Verdict::contradicted)}), u"A quick check is needed"_s, u"exclamationmark.bubble"_s,
         VelmTheme::coral(), u"Needs review"_s, u"exclamationmark.circle"_s},
        {report({claim(1, Verdict::unverifiable)}), u"A detail is missing"_s, u"exclamationmark.bubble"_s,
         VelmTheme::coral(), u"Missing information"_s, u"exclamationmark.circle"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.blockTitle.toStdString());
        CompactReplyReview block(row.report, u"Approach"_s, {});
        EXPECT_EQ(block.headerTitle()->text(), row.blockTitle);
        EXPECT_EQ(block.headerIcon(), row.blockIcon);
        EXPECT_EQ(block.headerColor(), row.color);
        // The indicator and the sheet need a real report, and dereferencing an empty optional is
        // undefined, so the row without one stops after the block.
        if (!row.report)
            continue;
        // Declared before its two children on purpose. Locals are destroyed in reverse order, so
        // the children detach from the window first and it does not try to delete objects that
        // live on the stack.
        QWidget window;
        ReplyVerificationIndicator indicator(*row.report, typography, &window);
        EXPECT_EQ(indicator.text(), row.indicator);
        EXPECT_EQ(indicator.symbol(), row.indicatorIcon);
        EXPECT_EQ(indicator.color(), row.color);
        EXPECT_EQ(indicator.toolTip(),
                  u"Inspect factual checks and supporting excerpts. These checks do not guarantee correctness."_s);
        ReplyVerificationDetails details(*row.report, typography, &window);
        EXPECT_EQ(details.titleLabel()->text(), row.indicator);
        // The sheet's title shares its words with the indicator but not its colour: it stays in
        // the primary text colour in each state.
        EXPECT_EQ(details.titleLabel()->palette().color(QPalette::WindowText), VelmTheme::primaryText());
    }
}

// Two notes fit in the collapsed block, and the button counts the rest: 3 notes give "1 more
// check" and 7 give "5 more checks", so singular and plural are both covered.
TEST(CompactReplyReview, NotesCollapseFromThreeOn)
{
    // Each claim gets its own category, "Fact 0", "Fact 1" and so on, because the note is built
    // from the category and not from the sentence. Without that the notes could not be told apart.
    auto reportWithNotes = [](int count) {
        QList<Claim> claims;
        for (int i = 0; i < count; ++i)
            claims.append(claim(i, Verdict::unverifiable, u"Fact %1"_s.arg(i)));
        return report(claims);
    };
    auto note = [](int i) { return u"Fact %1: no reliable confirmation was found."_s.arg(i); };

    CompactReplyReview two(reportWithNotes(2), u"Approach"_s, {});
    EXPECT_EQ(two.visibleNotes(), (QStringList{note(0), note(1)}));
    EXPECT_TRUE(two.countButton()->isHidden());

    CompactReplyReview three(reportWithNotes(3), u"Approach"_s, {});
    EXPECT_EQ(three.visibleNotes(), (QStringList{note(0), note(1)}));
    EXPECT_FALSE(three.countButton()->isHidden());
    EXPECT_EQ(three.countButton()->text(), u"1 more check"_s);
    EXPECT_EQ(three.countButton()->color(), VelmTheme::teal());
    // click() works on a button that was never shown, so the block needs no show() here. The same
    // button both expands and collapses, and its text must change each way.
    three.countButton()->click();
    EXPECT_TRUE(three.showAllChecks());
    EXPECT_EQ(three.visibleNotes(), (QStringList{note(0), note(1), note(2)}));
    EXPECT_EQ(three.countButton()->text(), u"Show fewer checks"_s);
    three.countButton()->click();
    EXPECT_EQ(three.visibleNotes(), (QStringList{note(0), note(1)}));
    EXPECT_EQ(three.countButton()->text(), u"1 more check"_s);

    CompactReplyReview seven(reportWithNotes(7), u"Approach"_s, {});
    EXPECT_EQ(seven.visibleNotes().size(), 2);
    EXPECT_EQ(seven.countButton()->text(), u"5 more checks"_s);

    // Expanded notes stay expanded when the report is replaced.
    seven.setShowAllChecks(true);
    // The new report has four notes, more than the collapsed limit of two, so a count of 4 proves
    // that the expanded flag outlived the change of content.
    seven.setContent(reportWithNotes(4), u"Approach"_s, {});
    EXPECT_EQ(seven.visibleNotes().size(), 4);
}

// The notes list is not left empty in these cases: a missing report and a ready one each get a
// fixed sentence of their own.
TEST(CompactReplyReview, SingleNotesAndTheClosingLine)
{
    CompactReplyReview missing(std::nullopt, u"Approach"_s, {});
    EXPECT_EQ(missing.visibleNotes(), QStringList{u"The email or supporting context needs to be checked again."_s});
    EXPECT_TRUE(missing.countButton()->isHidden());

    // A warning is enough to take a report out of the ready state, even with no claims at all. Its
    // text is shown as given, without the suffix that claim notes carry.
    CompactReplyReview warning(report({}, {u"The order is older than the message."_s}), u"Approach"_s, {});
    EXPECT_EQ(warning.headerTitle()->text(), u"A quick check is needed"_s);
    EXPECT_EQ(warning.visibleNotes(), QStringList{u"The order is older than the message."_s});

    CompactReplyReview ready(report({claim(1, Verdict::supported)}), u"Approach"_s, {});
    EXPECT_EQ(ready.visibleNotes(), QStringList{u"Check the final wording in your Mail draft before sending."_s});
    EXPECT_TRUE(ready.countButton()->isHidden());
}

// The lines come in a fixed order: the approach, the sources in the order given, then the closing
// disclaimer.
TEST(CompactReplyReview, ContextSectionStartsCollapsed)
{
    const QString closing = u"These are local checks and selected sources, not a guarantee of accuracy."_s;
    CompactReplyReview block(std::nullopt, u"Drafted from the email and two saved sources."_s,
                             {u"Invoice 114.pdf"_s, u"<b>Order</b> list"_s, u"Invoice 114.pdf"_s});
    // Needed for the isVisible() checks below. In a block that is not shown the content would be
    // invisible anyway, and the test for the collapsed start would prove nothing.
    block.show();
    EXPECT_EQ(block.contextToggle()->text(), u"What informed this draft"_s);
    EXPECT_EQ(block.contextToggle()->titleColor(), VelmTheme::teal());
    EXPECT_FALSE(block.showContext());
    EXPECT_FALSE(block.contextContent()->isVisible());
    // Duplicates are shown as given.
    EXPECT_EQ(block.contextLines(), (QStringList{u"Drafted from the email and two saved sources."_s,
                                                 u"Invoice 114.pdf"_s, u"<b>Order</b> list"_s, u"Invoice 114.pdf"_s,
                                                 closing}));
    block.contextToggle()->click();
    EXPECT_TRUE(block.showContext());
    EXPECT_TRUE(block.contextContent()->isVisible());
    block.contextToggle()->click();
    EXPECT_FALSE(block.contextContent()->isVisible());

    // With no sources the section still holds the approach and the disclaimer.
    CompactReplyReview empty(std::nullopt, u"Approach"_s, {});
    EXPECT_EQ(empty.contextLines(), (QStringList{u"Approach"_s, closing}));
}

// QLabel guesses the format by default and would render these tags as rich text. The loop visits
// each label in the block, so a new label must also be set to plain text, even one with fixed
// wording.
TEST(CompactReplyReview, OutsideTextIsPlain)
{
    CompactReplyReview block(report({}, {u"<b>Warning</b>"_s}), u"<i>approach</i>"_s, {});
    for (const QLabel* label : block.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

// Row order is the coverage note, then the warnings as given, then the line that stands in for an
// empty claim list.
TEST(ReplyVerificationDetails, ListOrderWithoutClaims)
{
    AppTypography typography({});
    QWidget window;
    ReplyVerificationDetails details(report({}, {u"Warning one"_s, u"Warning two"_s}, true), typography, &window);
    EXPECT_EQ(details.size(), QSize(540, 520));
    EXPECT_EQ(details.windowModality(), Qt::WindowModal);
    const QList<QWidget*> rows = details.listRows();
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rowText(rows[0]), u"Some wording, languages or long replies exceed the local checker’s coverage."_s);
    EXPECT_EQ(rowText(rows[1]), u"Warning one"_s);
    EXPECT_EQ(rowText(rows[2]), u"Warning two"_s);
    EXPECT_EQ(rowText(rows[3]), u"No supported high-risk claim patterns were detected. Review the wording before use."_s);
    // Only the coverage note and the two warnings are checked for coral; the last row is
    // information, not a warning, and is left out of the loop.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i]->palette().color(QPalette::WindowText), VelmTheme::coral());
    EXPECT_TRUE(labelTexts(&details).contains(
        u"Checks match supported claim types against the context supplied for this reply. They cannot confirm live "
        u"business records or guarantee accuracy."_s));
}

// The supported claim comes before the contradicted one, so a list sorted by severity would fail
// here. A claim already removed from the draft still gets its card.
TEST(ReplyVerificationDetails, EveryClaimAsACardInReportOrder)
{
    AppTypography typography({});
    QWidget window;
    // The first piece of evidence has a date and the second has none. In the expected labels
    // "Order list" is therefore followed directly by its excerpt, with no empty date label between
    // them.
    Claim removed = claim(7, Verdict::contradicted, u"Amount"_s, true);
    removed.evidence = {
        {u"s1"_s, u"Invoice 114"_s, u"Total due: 1,200 EUR"_s, QDateTime(QDate(2026, 2, 1), QTime(9, 30), QTimeZone::utc())},
        {u"s2"_s, u"Order list"_s, u"Total 1,100 EUR"_s, std::nullopt},
    };
    const ReplyVerificationReport checked = report({claim(3, Verdict::supported, u"Date"_s), removed});
    // Locale and time zone are passed in, so the expected texts do not depend on the machine that
    // runs the test.
    ReplyVerificationDetails details(checked, typography, &window, QLocale(QLocale::English, QLocale::UnitedStates),
                                     QTimeZone::utc());
    // The character before "PM" is a narrow no-break space, which Qt's US English time format
    // uses. An ordinary space would make the comparison fail.
    EXPECT_EQ(details.checkedLabel()->text(), u"Checked Mar 4, 2026, 3:07\u202FPM"_s);
    const QList<QWidget*> rows = details.listRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->objectName(), u"claim-3"_s);
    EXPECT_EQ(labelTexts(rows[0]), (QStringList{u"Date"_s, u"Source match"_s, u"Sentence 3."_s, u"Reason 3."_s}));

    EXPECT_EQ(labelTexts(rows[1]),
              (QStringList{u"Amount"_s, u"Conflicting evidence"_s, u"Sentence 7."_s,
                           u"Removed from the new draft. Review the remaining reply."_s, u"Reason 7."_s,
                           u"Invoice 114"_s, u"Feb 1, 2026"_s, u"Total due: 1,200 EUR"_s, u"Order list"_s,
                           u"Total 1,100 EUR"_s}));
    // Sentences and excerpts can be selected, never edited.
    for (const QLabel* label : rows[1]->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        const bool selectable = label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        // This works through the test data: the sentence starts with "Sentence" and both excerpts
        // start with "Total". If those texts change, the condition must change too, or it will
        // name the wrong labels as selectable.
        EXPECT_EQ(selectable, label->text().startsWith(u"Sentence"_s) || label->text().startsWith(u"Total"_s))
            << label->text().toStdString();
    }
}

// 15:07 UTC is 16:07 in Berlin, since on 4 March summer time has not begun and the offset is one
// hour. The evidence line gives the date alone.
TEST(ReplyVerificationDetails, DatesFollowTheLocale)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(15, 7), QTimeZone::utc());
    EXPECT_EQ(checkedAtLine(when, QLocale(QLocale::German, QLocale::Germany), QTimeZone("Europe/Berlin")),
              u"Checked 04.03.2026, 16:07"_s);
    EXPECT_EQ(evidenceDateLine(when, QLocale(QLocale::German, QLocale::Germany), QTimeZone("Europe/Berlin")),
              u"04.03.2026"_s);
    EXPECT_EQ(evidenceDateLine(when, QLocale(QLocale::English, QLocale::UnitedKingdom), QTimeZone::utc()),
              u"4 Mar 2026"_s);
}

// Follows one indicator through two openings, closed first by Escape and then by the Done button.
// Both ways must reset inspecting() and announce it, or the next click could not open a new sheet.
TEST(ReplyVerificationIndicator, OpensTheSheetAgainAfterEscape)
{
    AppTypography typography({});
    QWidget window;
    window.resize(400, 300);
    auto* indicator = new ReplyVerificationIndicator(report({claim(1, Verdict::unverifiable)}), typography, &window);
    window.show();
    QList<bool> changes;
    QObject::connect(indicator, &ReplyVerificationIndicator::inspectingChanged, [&](bool on) { changes.append(on); });

    QTest::mouseClick(indicator, Qt::LeftButton);
    ASSERT_TRUE(indicator->inspecting());
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching freed memory.
    QPointer<ReplyVerificationDetails> sheet = indicator->details();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->titleLabel()->text(), u"Missing information"_s);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(indicator->inspecting());
    // Deferred deletes normally wait for an event loop, and none is running here, so they are
    // delivered by hand. inspecting() is already false before this, so it does not depend on the
    // deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());

    QTest::mouseClick(indicator, Qt::LeftButton);
    ASSERT_TRUE(indicator->inspecting());
    // Asks the indicator for its sheet again, because the first one no longer exists.
    indicator->details()->doneButton()->click();
    EXPECT_FALSE(indicator->inspecting());
    // Exactly one signal per opening and per closing; a repeated "false" during clean-up would
    // show up here as an extra entry.
    EXPECT_EQ(changes, (QList<bool>{true, false, true, false}));
}

namespace {

// Finds the button by its text because the order of buttons depends on the desktop style. A title
// that matches nothing leaves the alert open and waiting, so it must match exactly.
void press(QMessageBox& alert, const QString& title)
{
    for (QAbstractButton* button : alert.buttons())
        if (button->text() == title)
            button->click();
}

// Holds copies of what the alert showed, because the test reads them after the gate has returned
// and the alert is closed. If no alert was found, shown stays false and the rest stays empty.
struct AlertRun {
    bool answer = false;
    bool shown = false;
    QString text;
    QString informative;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
    bool plain = false;
};

// Runs the gate and, once its alert is up, records it and lets `act` answer.
AlertRun runGate(const ReplyVerificationReport& checked, std::function<void(QMessageBox&)> act)
{
    AlertRun run;
    // Must be queued before the gate is called: that call blocks while the alert is up, and the
    // timer fires inside the alert's own event loop.
    QTimer::singleShot(0, [&] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert)
            return;
        run.shown = true;
        run.text = alert->text();
        run.informative = alert->informativeText();
        for (QAbstractButton* button : alert->buttons())
            run.buttons.append(button->text());
        if (alert->defaultButton())
            run.defaultButton = alert->defaultButton()->text();
        if (alert->escapeButton())
            run.escapeButton = alert->escapeButton()->text();
        // QMessageBox offers no access to this label, so it is looked up by the object name Qt
        // gives it. The main text and the informative text must both be plain for the flag to be
        // true.
        const auto* informative = alert->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
        run.plain = alert->textFormat() == Qt::PlainText && informative
                    && informative->textFormat() == Qt::PlainText;
        // Comes last because answering closes the alert, and the fields above have to be read
        // while it is still up.
        act(*alert);
    });
    run.answer = confirmUseAfterReview(checked);
    return run;
}

} // namespace

// Expects true with no question asked. The repeating timer is there for the failing case: it
// closes an alert that should not have appeared, so the test reports a failure instead of hanging.
TEST(ConfirmUseAfterReview, ReadyPassesWithoutAQuestion)
{
    bool sawAlert = false;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            sawAlert = true;
            modal->close();
        }
    });
    guard.start(0);
    EXPECT_TRUE(confirmUseAfterReview(report({claim(1, Verdict::supported)})));
    EXPECT_FALSE(sawAlert);
}

// Sections are separated by a blank line: warnings first without a bullet, then the claims with
// their reasons, then the fixed closing. Supported claims are left out, as the last row shows by
// listing only "Sentence 2."
TEST(ConfirmUseAfterReview, InformativeTextTable)
{
    const QString closing = u"\n\nContinue only after confirming the details yourself."_s;
    QList<Claim> six;
    // Odd ids are unverifiable, even ids contradicted, and id 2 is marked as removed. The text
    // lists ids 1 to 4 and drops 5 and 6, so the removed claim takes up one of the four places.
    for (int i = 1; i <= 6; ++i)
        six.append(claim(i, i % 2 ? Verdict::unverifiable : Verdict::contradicted, u"Fact"_s, i == 2));
    const struct {
        const char* name;
        ReplyVerificationReport report;
        QString text;
    } rows[] = {
        {"warnings then a claim", report({claim(4, Verdict::contradicted)}, {u"Warning A"_s, u"Warning B"_s}),
         u"Warning A\n\nWarning B\n\n• Sentence 4.\nReason 4."_s + closing},
        {"four of six claims, removed included", report(six),
         u"• Sentence 1.\nReason 1.\n\n• Sentence 2.\nReason 2.\n\n• Sentence 3.\nReason 3.\n\n• Sentence 4.\nReason 4."_s
             + closing},
        {"coverage only", report({}, {}, true), u"Some wording is outside the local checker's coverage."_s + closing},
        {"missing information", report({claim(1, Verdict::supported), claim(2, Verdict::unverifiable)}),
         u"• Sentence 2.\nReason 2."_s + closing},
    };
    for (const auto& row : rows)
        EXPECT_EQ(reviewConfirmationText(row.report), row.text) << row.name;
}

// Return and Escape both have to end in Cancel, so a stray key press cannot approve the reply. The
// warning carries markup to show that it reaches the alert unrendered.
TEST(ConfirmUseAfterReview, OnlyUseAfterReviewAnswersTrue)
{
    const ReplyVerificationReport checked = report({claim(1, Verdict::contradicted)}, {u"<b>warning</b>"_s});
    const struct {
        const char* name;
        std::function<void(QMessageBox&)> act;
        bool answer;
    } rows[] = {
        {"Return", [](QMessageBox& alert) { QTest::keyClick(&alert, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox& alert) { QTest::keyClick(&alert, Qt::Key_Escape); }, false},
        {"Cancel", [](QMessageBox& alert) { press(alert, u"Cancel"_s); }, false},
        {"Use after review", [](QMessageBox& alert) { press(alert, u"Use after review"_s); }, true},
    };
    for (const auto& row : rows) {
        const AlertRun run = runGate(checked, row.act);
        EXPECT_TRUE(run.shown) << row.name;
        EXPECT_EQ(run.answer, row.answer) << row.name;
        EXPECT_EQ(run.text, u"Review the facts before using this reply"_s);
        EXPECT_EQ(run.informative, reviewConfirmationText(checked));
        // The desktop's button order places them; both are there.
        EXPECT_EQ(QSet<QString>(run.buttons.begin(), run.buttons.end()),
                  (QSet<QString>{u"Cancel"_s, u"Use after review"_s}));
        // These two roles are what make the Return and Escape rows answer false.
        EXPECT_EQ(run.defaultButton, u"Cancel"_s);
        EXPECT_EQ(run.escapeButton, u"Cancel"_s);
        EXPECT_TRUE(run.plain) << row.name;
    }
}

// Approval is not remembered: the first run is answered with "Use after review", and the same
// report must still raise the question again.
TEST(ConfirmUseAfterReview, TheSameReportAsksTwice)
{
    const ReplyVerificationReport checked = report({claim(1, Verdict::unverifiable)});
    auto use = [](QMessageBox& alert) { press(alert, u"Use after review"_s); };
    EXPECT_TRUE(runGate(checked, use).shown);
    EXPECT_TRUE(runGate(checked, use).shown);
}

