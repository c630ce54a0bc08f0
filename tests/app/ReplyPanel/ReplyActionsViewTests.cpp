/*
 * Drives the small widgets around a mail reply (notices, instruction prompt, review block,
 * recovery actions) against a real reply view and session, and checks what they show and trigger.
 * A test builds a session, make() shows a view bound to it, and place() usually adds the widget
 * under test. The test then changes the session or account store, or clicks a button, and reads
 * the result back from widget state, the pasteboard, the recorded pastes or the callback counters.
 * make() must come before any widget, since widgets are built on the current view, and a later
 * make() destroys the widgets placed in the earlier one.
 */
#include "Scrivla/ReplyPanel/ReplyActionsView.h"

#include "Scrivla/ReplyPanel/MailReplyView.h"
#include "Scrivla/ReplyPanel/ReplyInstructionField.h"
#include "Scrivla/ReplyPanel/ReplyVerificationView.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"

#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include "tests/app/ReplyPanel/ReplyInsertionFixture.h"
#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/support/TestHelpers.h"
#include "Scrivla/UI/LabelText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = ReplyInsertionOutcome::Kind;

// Adds one visible window with one reply view to the insertion fixture. The view's callbacks do
// nothing but count, so a test can tell which way a button leads.
class ReplyActionsTest : public ReplyInsertionTest {
protected:
    // Fixes number formatting to US English, because expected texts contain grouped digits such as
    // 1,400. Being optional, it can be set after the base setup and released before the base
    // teardown.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override
    {
        ReplyInsertionTest::SetUp();
        m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void TearDown() override
    {
        // The window goes first because its view was built on a reference to the session. The base
        // fixture, whose store the view also uses, is torn down last.
        window.reset();
        session.reset();
        m_locale.reset();
        ReplyInsertionTest::TearDown();
    }

    // Replaces the session and the view together. The counters are not reset, so a test that calls
    // this twice sees running totals.
    void make(std::unique_ptr<MailReplySession> replySession)
    {
        // Destroys the old view while the session it refers to still exists; assigning the new
        // session first would leave that view with a dangling reference.
        window.reset();
        session = std::move(replySession);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        MailReplyView::Callbacks callbacks{
            .configure = [this] { ++configures; },
            .requestAccessibility = [this] { ++accessibilityRequests; },
            .retryOpenCompose = [this] { ++retries; },
            .filesDropped = {},
            .close = {},
            .resizeContent = {},
        };
        view = new MailReplyView(*session, *store, &library, &learning, std::move(callbacks), {});
        layout->addWidget(view);
        window->resize(460, 500);
        // Child widgets report isVisible() as true only when their window is shown, and many
        // checks below depend on that.
        window->show();
        processEvents();
    }

    // Builds a widget on the current view, passing further arguments on, and puts it in the status
    // area. The widget tree owns it, so the returned pointer is good until the next make() or
    // TearDown.
    template <typename T, typename... Args>
    T* place(Args&&... args)
    {
        auto* widget = new T(*view, std::forward<Args>(args)...);
        view->statusLayout()->addWidget(widget);
        processEvents();
        return widget;
    }

    // Declared before the window so that plain member destruction, which runs in reverse, also
    // removes the view before its session.
    std::unique_ptr<MailReplySession> session;
    std::unique_ptr<QWidget> window;
    // Not owned here: the layout hands the view to the window, which deletes it.
    MailReplyView* view = nullptr;
    int configures = 0;
    int accessibilityRequests = 0;
    int retries = 0;
};

TEST_F(ReplyActionsTest, ReadErrorNoticeOffersRetryAndTheFixForItsCause)
{
    make(makeSession());
    auto* notice = place<ReplyReadErrorNotice>();
    // Both causes run through the same notice, so the second pass also proves that an existing
    // notice updates. The retry button is clicked in both passes, the fix button once per cause,
    // which gives the totals 2, 1 and 1.
    for (const bool accessibility : {true, false}) {
        session->showReadFailure(u"Mail did not answer."_s, accessibility);
        EXPECT_EQ(notice->message()->text(), u"Mail did not answer."_s);
        // Plain text keeps an error message containing angle brackets from being rendered as
        // markup.
        EXPECT_EQ(notice->message()->textLabel()->textFormat(), Qt::PlainText);
        // Qt reads a single ampersand in a button text as a shortcut marker, so the visible label
        // is compared rather than the raw text.
        EXPECT_EQ(shownLabel(notice->fixButton()->text()), accessibility ? u"Allow Accessibility…"_s : u"Mail access & settings"_s);
        notice->retryButton()->click();
        notice->fixButton()->click();
    }
    EXPECT_EQ(retries, 2);
    EXPECT_EQ(accessibilityRequests, 1);
    EXPECT_EQ(configures, 1);
}

TEST_F(ReplyActionsTest, PlaceholderFollowsTheMessageKind)
{
    make(makeSession());
    auto* prompt = place<ReplyInstructionPrompt>();
    // Only a new message asks what to write; an unknown kind is worded like a reply.
    const struct {
        ComposeKind kind;
        QString placeholder;
    } rows[] = {{ComposeKind::newMessage, u"What would you like to write?"_s},
                {ComposeKind::reply, u"What would you like to say?"_s},
                {ComposeKind::replyAll, u"What would you like to say?"_s},
                {ComposeKind::forward, u"What would you like to say?"_s},
                {ComposeKind::unknown, u"What would you like to say?"_s}};
    for (const auto& row : rows) {
        // The session is reloaded under an existing prompt, so the placeholder has to change in
        // place.
        session->loadComposeMessage(composeMessage(row.kind), snapshot(row.kind), composeBounds);
        EXPECT_EQ(prompt->field()->editor()->placeholderText(), row.placeholder) << int(row.kind);
    }
}

TEST_F(ReplyActionsTest, TheLimitWarningShowsOnlyAboveTheLimitAndReturnThenDraftsNothing)
{
    make(composeSession(ComposeKind::newMessage));
    settle();
    auto* prompt = place<ReplyInstructionPrompt>();
    const qsizetype limit = session->shortAnswerLimit();
    // A limit above 1000 guarantees a grouping comma in the warning, which is checked further
    // down.
    ASSERT_GT(limit, 1000);
    prompt->field()->setText(QString(limit, u'a'));
    // Emitted by hand to act as a user's edit, which carries the text into the session. Exactly
    // the limit is still allowed.
    Q_EMIT prompt->field()->textEdited(QString(limit, u'a'));
    EXPECT_EQ(session->shortAnswer().size(), limit);
    EXPECT_FALSE(prompt->limitWarning()->isVisible());

    // An emoji is two UTF-16 units.
    session->setShortAnswer(QString(limit - 1, u'a') + u"😀"_s);
    // The text is limit - 1 letters plus two units, so limit + 1. Counted by visible characters it
    // would be exactly the limit and raise no warning.
    EXPECT_TRUE(prompt->limitWarning()->isVisible());
    EXPECT_EQ(prompt->limitWarning()->text(), u"Use up to "_s + QLocale().toString(qint64(limit)) + u" characters."_s);
    EXPECT_TRUE(prompt->limitWarning()->text().contains(u','));
    EXPECT_FALSE(prompt->field()->inputs().canSubmit);
    // Remembered so that a refused Return can be shown not to request focus either.
    const QUuid request = session->focusRequest();
    prompt->field()->editor()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(prompt->field()->editor(), &press);
    processEvents();
    EXPECT_FALSE(session->composer().isGenerating());
    EXPECT_EQ(session->focusRequest(), request);
    // The text is refused, not shortened: the extra unit is still there for the user to edit.
    EXPECT_EQ(session->shortAnswer().size(), limit + 1);
}

TEST_F(ReplyActionsTest, TheFieldFollowsTheSessionAndTheViewsFocus)
{
    make(replySession());
    auto* prompt = place<ReplyInstructionPrompt>();
    session->setShortAnswer(u"Say yes"_s);
    EXPECT_EQ(prompt->field()->text(), u"Say yes"_s);
    // The view finds the editor of the placed prompt, which is how setAnswerFocused() below can
    // reach it.
    EXPECT_EQ(view->answerField(), prompt->field()->editor());
    view->setAnswerFocused(true);
    EXPECT_TRUE(prompt->field()->editor()->hasFocus());
}

TEST_F(ReplyActionsTest, AnEmptyReplyShowsNoReviewBlock)
{
    make(replySession());
    auto* block = place<ReplyReviewBlock>();
    session->setSuggestions({{u"Natural"_s, readyText}});
    // Having a suggestion is not enough; the block depends on the reply text itself.
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_FALSE(block->isVisible());
    show(*session, readyText);
    EXPECT_TRUE(block->isVisible());
}

TEST_F(ReplyActionsTest, ThePrimaryActionFollowsTheReportAndItsRules)
{
    make(replySession());
    auto* block = place<ReplyReviewBlock>();

    // No report for the text: read Mail again.
    show(*session, u"A text nobody checked."_s);
    // This text is not the one the session was set up with, so there is no report to place it by
    // and the button leads to the retry callback instead.
    EXPECT_EQ(block->primaryButton()->text(), u"Recheck Mail"_s);
    block->primaryButton()->click();
    EXPECT_EQ(retries, 1);

    // A report: place it in Mail for review.
    show(*session, readyText);
    EXPECT_EQ(block->primaryButton()->text(), u"Review in Mail"_s);
    EXPECT_EQ(block->primaryButton()->symbol(), u"arrow.up.right"_s);
    EXPECT_EQ(block->primaryButton()->height(), 18);
    EXPECT_TRUE(block->primaryButton()->isEnabled());

    // While a paste runs, then after it may be in Mail.
    holdInsert = true;
    // With holdInsert set the paste stays open, so the state in between can be observed.
    block->primaryButton()->click();
    processEvents();
    EXPECT_TRUE(session->insertionRecovery().isInserting());
    EXPECT_FALSE(block->primaryButton()->isEnabled());
    holdInsert = false;
    outcome = ReplyInsertionOutcome::needsInspection(u"Check Mail."_s);
    // The outcome must be set before this call, which lets the held paste end with it.
    finishDelivery();
    EXPECT_FALSE(session->insertionRecovery().isInserting());
    // The text may already be in Mail, so the button stays disabled; another paste could put the
    // reply there twice.
    EXPECT_FALSE(block->primaryButton()->isEnabled());
    EXPECT_EQ(pasted.size(), 1);
}

TEST_F(ReplyActionsTest, ATooLongReplyWarnsAndCannotBePlaced)
{
    const QString longText = QString(12'001, u'a');
    // The session is set up with the long text so that the button reaches its review state.
    // Otherwise it would be disabled or relabelled for a different reason than length.
    make(replySession({longText}));
    auto* block = place<ReplyReviewBlock>();
    show(*session, longText);
    EXPECT_TRUE(block->tooLongWarning()->isVisible());
    EXPECT_EQ(block->tooLongWarning()->text(), ReplyReviewBlock::tooLongMessage);
    ASSERT_EQ(block->primaryButton()->text(), u"Review in Mail"_s);
    EXPECT_FALSE(block->primaryButton()->isEnabled());
    // Length blocks placing but not regenerating, which is the way to get a shorter reply.
    EXPECT_EQ(block->regenerateButton()->isEnabled(), view->canGenerate());
    EXPECT_TRUE(view->canGenerate());
    EXPECT_EQ(block->regenerateButton()->accessibleName(), u"Regenerate reply"_s);

    // The bound is inclusive: 12,000 units pass and 12,001 warn.
    show(*session, QString(12'000, u'a'));
    EXPECT_FALSE(block->tooLongWarning()->isVisible());
}

TEST_F(ReplyActionsTest, ControlShiftReturnInTheFieldPlacesTheReplyWithoutALineBreak)
{
    make(replySession());
    auto* prompt = place<ReplyInstructionPrompt>();
    auto* block = place<ReplyReviewBlock>();
    show(*session, readyText);
    ASSERT_TRUE(block->primaryButton()->isEnabled());
    // Keyboard focus needs an active window, so this comes before setFocus().
    window->activateWindow();
    prompt->field()->editor()->setFocus();
    processEvents();
    QTest::keyClick(prompt->field()->editor(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    finishDelivery();
    EXPECT_EQ(pasted, QStringList{readyText + u"\n\n"_s});
    // An empty field also proves that the editor did not take the key press as a line break.
    EXPECT_TRUE(prompt->field()->text().isEmpty());
    EXPECT_TRUE(session->shortAnswer().isEmpty());

    // Shift-Return still adds a line.
    make(replySession());
    // make() destroyed the earlier widgets, so the prompt is created anew; block is stale from
    // here on and must not be used.
    prompt = place<ReplyInstructionPrompt>();
    window->activateWindow();
    prompt->field()->editor()->setFocus();
    processEvents();
    QTest::keyClick(prompt->field()->editor(), Qt::Key_A);
    QTest::keyClick(prompt->field()->editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(session->shortAnswer(), u"a\n"_s);
}

TEST_F(ReplyActionsTest, RegenerateDraftsAgainFromTheInstructions)
{
    make(replySession());
    auto* block = place<ReplyReviewBlock>();
    show(*session, readyText);
    ASSERT_TRUE(block->regenerateButton()->isEnabled());
    block->regenerateButton()->click();
    // Checked before events are processed, so the click itself must have started the task.
    EXPECT_TRUE(session->hasLoadingTask());
    // Ends the draft just started so that it does not run on into teardown.
    session->cancel();
    settle();
}

TEST_F(ReplyActionsTest, ANewResearchAnswerBecomesTheReplyAndRegeneratingAsksForResearchAgain)
{
    service.on(u"v1/research"_s, {researchAnswer()});
    make(replySession({readyText}, reviewFirst()));
    auto* block = place<ReplyReviewBlock>();
    session->startResearch(true);
    // Research ends asynchronously. The events processed afterwards give the view its chance to
    // turn the answer into a suggestion.
    runUntil([&] { return !session->composer().isResearching(); });
    processEvents();
    ASSERT_TRUE(session->composer().researchResult());
    // The view handed the answer over once: one suggestion, from research.
    ASSERT_EQ(session->suggestions().size(), 1);
    EXPECT_EQ(session->reply(), session->composer().researchResult()->emailText());
    ASSERT_TRUE(session->reviewedResearch());
    // The sum holds because the plan and the research share no source name here; shared names
    // would be merged.
    EXPECT_EQ(replySourceNames(session->composer().contextPlan(), session->reviewedResearch()).size(),
              session->composer().contextPlan().sources.size() + session->reviewedResearch()->sources.size());

    // Clearing the answer hands nothing over.
    session->composer().clearResearch();
    EXPECT_EQ(session->suggestions().size(), 1);

    // A reply from research is regenerated by research: in Private Mode the
    // consent comes first.
    ASSERT_EQ(store->privateAI().mode(), AIMode::privateAI);
    ASSERT_TRUE(block->regenerateButton()->isEnabled());
    block->regenerateButton()->click();
    EXPECT_TRUE(view->confirmOnlineResearch());
}

TEST_F(ReplyActionsTest, ApproachTellsHowTheDraftWasMade)
{
    const QString german = TranslationLanguages::name(u"de"_s);
    // Typed instructions are named when present. An answer of blanks counts as none, so the second
    // row reports the quick answer instead. Tone and length are named only in the first row, where
    // automatic is false: balanced reads as Professional and brief as Brief.
    const struct {
        const char* name;
        bool newMessage;
        QString answer;
        QuickReplyIntent intent;
        bool style;
        std::optional<QString> language;
        bool automatic;
        QString expected;
    } rows[] = {
        {"german reply with instructions", false, u"Say yes"_s, QuickReplyIntent::automatic, false, german, false,
         u"Email conversation · your instructions · "_s + german + u" conversation · Professional · Brief"_s},
        {"quick answer", false, u"  "_s, QuickReplyIntent::confirm, false, std::nullopt, true,
         u"Email conversation · your quick answer · automatic tone and length"_s},
        {"new message with learned style", true, QString(), QuickReplyIntent::automatic, true, std::nullopt, true,
         u"New outgoing email · your learned writing style · automatic tone and length"_s},
    };
    // Tone and length are the same in all rows, so the automatic rows also prove that they are
    // ignored there.
    for (const auto& row : rows)
        EXPECT_EQ(replyApproach(row.newMessage, row.answer, row.intent, row.style, row.language, row.automatic,
                                ReplyTone::balanced, ReplyLength::brief),
                  row.expected)
            << row.name;
}

TEST_F(ReplyActionsTest, SourceNamesKeepTheirFirstPlace)
{
    ReplyContextPlan plan;
    // The repeated name must appear once, at its first position.
    for (const QString& name : {u"Offer.pdf"_s, u"Notes"_s, u"Offer.pdf"_s}) {
        ReplyContextPlan::Source source;
        source.name = name;
        plan.sources.append(source);
    }
    ResearchReply research;
    // Notes comes back with an address of its own. Names alone decide, so it keeps its second
    // place from the plan and only Vendor page is appended.
    research.sources = {{u"Vendor page"_s, u"https://example.com"_s}, {u"Notes"_s, u"https://example.org"_s}};
    EXPECT_EQ(replySourceNames(plan, research), (QStringList{u"Offer.pdf"_s, u"Notes"_s, u"Vendor page"_s}));
    EXPECT_EQ(replySourceNames(plan, std::nullopt), (QStringList{u"Offer.pdf"_s, u"Notes"_s}));
    EXPECT_EQ(instructionLimitWarning(1400, QLocale(QLocale::English, QLocale::UnitedStates)),
              u"Use up to 1,400 characters."_s);
}

TEST_F(ReplyActionsTest, AccountNoticeTable)
{
    make(makeSession());
    // Built by hand because place() would put it in the status area instead of the controls.
    auto* notice = new ReplyAccountNotice(*view);
    view->controlsLayout()->addWidget(notice);
    processEvents();
    // Signed in: nothing.
    EXPECT_FALSE(notice->isVisible());

    // Restoring wins over a needed sign-in; renewing reads the same.
    AccountStoreTestAccess(*store).setRequiresReauthentication(true);
    AccountStoreTestAccess(*store).setIsRestoringSession(true);
    EXPECT_TRUE(notice->restoringRow()->isVisible());
    EXPECT_FALSE(notice->reconnectRow()->isVisible());
    EXPECT_EQ(notice->restoringText()->text(), u"Restoring your saved login…"_s);
    AccountStoreTestAccess(*store).setIsRestoringSession(false);
    AccountStoreTestAccess(*store).setIsRenewingSession(true);
    // Restoring is already off, so the row can be visible only because of the renewal.
    EXPECT_TRUE(notice->restoringRow()->isVisible());
    AccountStoreTestAccess(*store).setIsRenewingSession(false);

    // Signed out (the fixture drafts in Private Mode, where no renewal is needed).
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    // Guards the checks below: the reconnect row is expected because the view needs a sign-in.
    ASSERT_TRUE(view->needsSignIn());
    EXPECT_TRUE(notice->reconnectRow()->isVisible());
    EXPECT_EQ(notice->reconnectText()->text(), u"Reconnect your account to draft replies."_s);
    AccountStoreTestAccess(*store).setCanRestoreSession(true);
    // The row stays and its text changes once a saved login can be unlocked.
    EXPECT_EQ(notice->reconnectText()->text(), u"Unlock your saved login in Account."_s);
    notice->reconnectButton()->click();
    EXPECT_EQ(configures, 1);

    AccountStoreTestAccess(*store).setIsSignedIn(true);
    // The reauthentication flag set at the start was not reset by this test, yet being signed in
    // hides the notice in Private Mode.
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(ReplyActionsTest, RecoveryActionsByWhatMailMayHold)
{
    make(replySession());
    show(*session, readyText);
    // A reply that may be in Mail is inspected, never inserted again. Otherwise the report decides
    // between inserting after a recheck and merely reading Mail again.
    const struct {
        bool inMail;
        bool report;
        QString title;
        QString icon;
        QString button;
        bool note;
    } rows[] = {
        {true, false, u"Check your Mail draft"_s, u"doc.text.magnifyingglass"_s, u"Inspect in Mail"_s, false},
        {false, true, u"Let’s reconnect to your draft"_s, u"envelope.badge"_s, u"Recheck & insert"_s, true},
        {false, false, u"Let’s reconnect to your draft"_s, u"envelope.badge"_s, u"Recheck Mail"_s, false},
    };
    for (const auto& row : rows) {
        ReplyInsertionRecoveryActions actions(*view, u"Mail did not take the paste."_s, row.inMail, row.report);
        EXPECT_EQ(actions.title()->text(), row.title);
        EXPECT_EQ(actions.iconSymbol(), row.icon);
        EXPECT_EQ(shownLabel(actions.recoveryButton()->text()), row.button);
        // The note is created just for the button that inserts, so its absence shows as a null
        // pointer.
        EXPECT_EQ(actions.retryNote() != nullptr, row.note);
        EXPECT_EQ(actions.message()->textFormat(), Qt::PlainText);
    }

    // Reading Mail again goes to the coordinator.
    ReplyInsertionRecoveryActions readAgain(*view, u"No report."_s, false, false);
    readAgain.recoveryButton()->click();
    // The loop above clicked nothing, so this one click accounts for the whole count.
    EXPECT_EQ(retries, 1);

    // "Recheck & insert" needs a compose target.
    make(makeSession());
    show(*session, readyText);
    ReplyInsertionRecoveryActions noTarget(*view, u"Not inserted."_s, false, true);
    // A report alone does not enable inserting when there is no draft to insert into.
    EXPECT_FALSE(noTarget.recoveryButton()->isEnabled());
}

TEST_F(ReplyActionsTest, CopyButtonsAndWhatTheyPutOnThePasteboard)
{
    // Blank lines and spaces at both ends make the untouched and the trimmed copy easy to tell
    // apart.
    const QString padded = u"\n\n  Thank you, I will send them.  \n"_s;
    confirmAnswer = true;
    // Without a compose target: the reply as typed.
    make(makeSession());
    settle();
    show(*session, padded);
    {
        // The inner scope destroys these actions before make() replaces the view they were built
        // on.
        ReplyInsertionRecoveryActions actions(*view, u"Not inserted."_s, false, false);
        EXPECT_EQ(actions.copyButton()->text(), u"Copy reply"_s);
        EXPECT_EQ(actions.copyButton()->symbol(), u"doc.on.doc"_s);
        EXPECT_EQ(actions.copyButton()->toolTip(), plainToolTip(u"Copy this draft for pasting into Mail"_s));
        actions.copyButton()->click();
        processEvents();
        EXPECT_EQ(world.pasteboardText(), padded);
        EXPECT_EQ(actions.copyButton()->text(), u"Copied"_s);
        EXPECT_EQ(actions.copyButton()->symbol(), u"checkmark"_s);
    }

    // With a compose target: trimmed, then two line feeds.
    make(replySession({padded}));
    settle();
    show(*session, padded);
    ReplyInsertionRecoveryActions actions(*view, u"Not inserted."_s, false, true);
    EXPECT_EQ(shownLabel(actions.copyButton()->text()), u"Copy & open Mail"_s);
    EXPECT_EQ(actions.copyButton()->toolTip(),
              plainToolTip(u"Copy the reply and return to this Mail draft. Place your cursor and press Ctrl+V to paste."_s));
    actions.copyButton()->click();
    processEvents();
    // Leading and trailing white space is gone, and the two line feeds match what a direct paste
    // delivers.
    EXPECT_EQ(world.pasteboardText(), u"Thank you, I will send them.\n\n"_s);

    // An empty reply disables it.
    session->setReply(QString());
    // The existing button follows the session, so clearing the reply disables it without
    // rebuilding the widget.
    EXPECT_FALSE(actions.copyButton()->isEnabled());
}

} // namespace
