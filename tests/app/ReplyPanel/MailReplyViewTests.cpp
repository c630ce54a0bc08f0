/*
 * Drives a MailReplyView inside a plain host window and checks its region heights, file drops,
 * sign-in and generation conditions, focus rules and sheets. The fixture's make() builds the view
 * over a session and an account store, with callbacks that only count or record what the view asks
 * for. A test then changes the session, the store or a flag of the view, turns the event loop, and
 * compares the view's state with those records. Queued work makes the turns part of each scenario:
 * a check placed before them sees the request, one placed after them sees its effect.
 */
#include "Scrivla/ReplyPanel/MailReplyView.h"

#include "Scrivla/ReplyPanel/ReplyDocumentChooser.h"
#include "Scrivla/ReplyPanel/ReplyContextPreview.h"
#include "Scrivla/ReplyPanel/ReplyPanelTopBar.h"
#include "Scrivla/ReplyPanel/ReplyStatusColumn.h"
#include "Scrivla/UI/VelmButtonStyles.h"

#include "ScrivlaCore/Service/ManagedServiceError.h"

#include "tests/app/Library/LibraryStoreHarness.h"
#include "tests/app/ReplyPanel/MailReplySessionFixture.h"
#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/support/ScriptedReplyEngine.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Fills a region with a known height, so the expected sums can be worked out by hand. The widget
// has no parent here; the layout it is added to takes it over.
QWidget* block(int height)
{
    auto* widget = new QWidget;
    widget->setFixedHeight(height);
    return widget;
}

// Adds a hosted view and its recorders to the session fixture. Tests call make() themselves,
// because several need to prepare the session, the chooser or the regions first.
class MailReplyViewTest : public MailReplySessionTest {
protected:
    // The view is built on references to the session and the store, so the window that owns it
    // goes first, then the session, then what the base set up. The window must also not wait for
    // the fixture's destructor: the counters and vectors are declared after it, would be destroyed
    // before it, and the callbacks write to them.
    void TearDown() override
    {
        window.reset();
        session.reset();
        MailReplySessionTest::TearDown();
    }

    // The view in a window of the panel's width; shown when asked.
    void make(bool show = true)
    {
        // A session that already exists is kept, so a test can load a message before the view is
        // built.
        if (!session)
            session = makeSession();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The callbacks capture the fixture, so they are valid only while it lives.
        MailReplyView::Callbacks callbacks{
            .configure = [this] { ++configures; },
            .requestAccessibility = [this] { ++accessibilityRequests; },
            .retryOpenCompose = [this] { ++retries; },
            .filesDropped =
                [this](const QList<QUrl>& urls, const MailReplySession::Edits& edits) {
                    // Recorded before the answer is given, so a drop that the callback refuses
                    // still counts as asked.
                    drops.push_back({urls, edits});
                    return acceptDrops;
                },
            .close = [this] { ++closes; },
            .resizeContent = [this](double height) { heights.push_back(height); },
        };
        // The chooser is empty unless a test has filled it before calling make().
        view = new MailReplyView(*session, *store, &library, &learning, std::move(callbacks), {}, chooser);
        layout->addWidget(view);
        window->resize(460, 436);
        // Tests that add blocks or bind a field pass false and show the window later, so the first
        // layout already sees their widgets.
        if (show) {
            window->show();
            processEvents();
        }
    }

    // One turn can post work that runs only in the next, as with layout followed by a height
    // report or a focus change. Three turns let such chains finish before the checks.
    void settleView()
    {
        for (int turn = 0; turn < 3; ++turn)
            processEvents();
    }

    // Message and snapshot are given the same kind, which turns the panel from a reply into a new
    // email.
    void loadNewMessage()
    {
        session->loadComposeMessage(composeMessage(ComposeKind::newMessage), snapshot(ComposeKind::newMessage),
                                    composeBounds);
    }

    // Plays a whole drag on the view and returns whether the drop event ended up accepted. Both
    // events hold only a pointer to the mime data, which therefore has to outlive them; sendEvent
    // handles each one before it returns.
    bool drop(const QList<QUrl>& urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        // The drop goes to the target the drag entered.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
        return event.isAccepted();
    }

    std::unique_ptr<MailReplySession> session;
    std::unique_ptr<QWidget> window;
    // Not owned here: adding it to the window's layout makes it a child of the window, which
    // deletes it.
    MailReplyView* view = nullptr;
    // Left empty, it gives the view no document library, and the documents flag then cannot be
    // raised.
    ReplyChooserLibrary chooser;
    int configures = 0;
    int accessibilityRequests = 0;
    int retries = 0;
    int closes = 0;
    // What the filesDropped callback answers; false plays a receiver that was asked and said no.
    bool acceptDrops = true;
    // Every height the view asked for, in order, so back() is the latest request.
    std::vector<double> heights;
    // The dropped URLs together with the edits that the view passed along at that moment.
    std::vector<std::pair<QList<QUrl>, MailReplySession::Edits>> drops;
};

// Adds the regions one after the other to show that a partial sum is not reported: a panel sized
// from it would jump once the rest arrived.
TEST_F(MailReplyViewTest, HeightIsReportedOnceAllThreeRegionsAreLaidOut)
{
    make(false);
    // The bottom padding counts towards the body height, so the block is made smaller by it and
    // bodyHeight() comes out at exactly 300.
    view->statusLayout()->addWidget(block(300 - MailReplyView::statusBottomPadding));
    window->show();
    settleView();
    // No controls yet: nothing is reported.
    EXPECT_TRUE(heights.empty());
    EXPECT_EQ(view->controlsHeight(), 0);

    view->controlsLayout()->addWidget(block(80));
    settleView();
    ASSERT_FALSE(heights.empty());
    // The three regions give 24 + 300 + 80 = 404; the other 32 lie outside them.
    EXPECT_EQ(heights.back(), 436);
    EXPECT_EQ(view->subjectHeight(), 24);
    EXPECT_EQ(view->bodyHeight(), 300);
    EXPECT_EQ(view->controlsHeight(), 80);

    // A new focus request reports again, with the same height.
    const std::size_t reports = heights.size();
    // Presenting the panel actively counts as a focus request. The report count is compared as
    // well as the height, since the height alone would look the same without a new report.
    session->markPresented(true);
    settleView();
    EXPECT_GT(heights.size(), reports);
    EXPECT_EQ(heights.back(), 436);

    // A change of the sum reports the new sum.
    view->statusLayout()->addWidget(block(50));
    // The second block brings its own 50 and one more gap, because regionSpacing also separates
    // blocks within the status column.
    settleView();
    EXPECT_EQ(heights.back(), 436 + 50 + MailReplyView::regionSpacing);
}

// Only the status column may give way when the window is too short; the top bar and the controls
// must stay fully visible.
TEST_F(MailReplyViewTest, ATallStatusColumnScrollsWhileTheOtherRegionsKeepTheirHeights)
{
    make(false);
    view->statusLayout()->addWidget(block(800));
    view->controlsLayout()->addWidget(block(80));
    window->show();
    settleView();
    // With the window back at 436, the fixed parts leave 436 - 24 - 80 - 32 = 300 for the scroll
    // area, which lies between the two bounds checked below.
    window->resize(460, 436);
    settleView();
    EXPECT_EQ(view->topBar()->height(), 24);
    EXPECT_EQ(view->controlsColumn()->height(), 80);
    EXPECT_LT(view->statusScrollArea()->height(), 800);
    EXPECT_GT(view->statusScrollArea()->height(), 200);
    // The panel is asked for the whole content; it keeps its own limits.
    EXPECT_EQ(heights.back(), 24 + 804 + 80 + 32);
}

// Tells two kinds of refusal apart: the view's own, which leaves the drops list unchanged, and the
// callback's, which adds an entry to it.
TEST_F(MailReplyViewTest, FilesAreTakenOnlyOnAnIdleNewEmailPanel)
{
    const QList<QUrl> files{QUrl::fromLocalFile(u"/tmp/offer.pdf"_s)};
    make();
    // A reply panel refuses without asking the coordinator.
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    EXPECT_FALSE(view->acceptsFileDrop());
    EXPECT_FALSE(drop(files));
    EXPECT_TRUE(drops.empty());

    loadNewMessage();
    // Only an idle panel takes files, so the loading has to finish before the view is asked.
    settle();
    EXPECT_TRUE(view->acceptsFileDrop());
    EXPECT_TRUE(drop(files));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].first, files);
    // The edits travel with the files, so the receiver gets what the user had entered at the time
    // of the drop.
    EXPECT_EQ(drops[0].second, session->currentEdits());

    // The view asks here and passes the answer on: the list grows to two, yet the event is not
    // accepted.
    acceptDrops = false;
    EXPECT_FALSE(drop(files));
    EXPECT_EQ(drops.size(), 2u);

    // Busy: refused without asking.
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    EXPECT_FALSE(view->acceptsFileDrop());
    // Set back to true, so the refusal that follows can only come from the view's own busy check.
    acceptDrops = true;
    EXPECT_FALSE(drop(files));
    EXPECT_EQ(drops.size(), 2u);
}

// Walks one condition at a time and restores it before the next, so each failing check has a
// single cause. The view caches nothing the test can notice: the getters are read straight after
// each change, without a turn of the event loop.
TEST_F(MailReplyViewTest, SignInAndGenerationConditions)
{
    make();
    // Signed out and not restoring: sign-in needed, nothing can be generated.
    EXPECT_TRUE(view->needsSignIn());
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    settle();
    EXPECT_FALSE(view->canGenerate());

    // While a stored session is being restored the user is not asked to sign in, but generating
    // has to wait all the same.
    AccountStoreTestAccess(*store).setIsRestoringSession(true);
    EXPECT_FALSE(view->needsSignIn());
    EXPECT_FALSE(view->canGenerate());
    AccountStoreTestAccess(*store).setIsRestoringSession(false);

    signIn(signedInSession());
    session.reset();
    make();
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    settle();
    EXPECT_FALSE(view->needsSignIn());
    EXPECT_TRUE(view->canGenerate());
    EXPECT_TRUE(view->canSubmit());
    // A signed-in account that must authenticate again counts as needing sign-in.
    AccountStoreTestAccess(*store).setRequiresReauthentication(true);
    EXPECT_TRUE(view->needsSignIn());
    EXPECT_FALSE(view->canGenerate());
    AccountStoreTestAccess(*store).setRequiresReauthentication(false);

    // Each busy flag stops generating.
    DraftComposerModelTestAccess(session->composer()).setIsPreparingContext(true);
    EXPECT_TRUE(view->isBusy());
    EXPECT_FALSE(view->canGenerate());
    EXPECT_TRUE(view->isAnswerEditable());
    DraftComposerModelTestAccess(session->composer()).setIsPreparingContext(false);
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    EXPECT_FALSE(view->isAnswerEditable());
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(false);

    // The instruction limit, counted in UTF-16 units.
    const qsizetype limit = session->shortAnswerLimit();
    // Exactly the limit still passes and one character more does not. Only submitting looks at the
    // length, so canGenerate() stays true for the overlong text.
    session->setShortAnswer(QString(limit, u'a'));
    EXPECT_TRUE(view->canSubmit());
    session->setShortAnswer(QString(limit + 1, u'a'));
    EXPECT_FALSE(view->canSubmit());
    EXPECT_TRUE(view->canGenerate());

    // A new message needs instructions that are not blank.
    loadNewMessage();
    settle();
    // Spaces and a line break count as no instructions, so text of non-zero length is not enough.
    session->setShortAnswer(u"  \n "_s);
    EXPECT_FALSE(view->canSubmit());
    session->setShortAnswer(u"Ask for the invoice"_s);
    EXPECT_TRUE(view->canSubmit());
}

// The old error may disappear only when the usage was loaded, has no error and no new
// authentication is required. Each of these is broken alone, and the message has to come back each
// time.
TEST_F(MailReplyViewTest, ALeftOverSignInErrorIsHiddenOnlyOnceTheAccountIsFine)
{
    signIn(signedInSession());
    make();
    // The composer holds its error as text, so the test uses the very wording that the sign-in
    // case produces.
    const QString signInMessage = userMessage(ManagedServiceErrorCase::signInRequired);
    session->composer().setError(signInMessage);
    AccountStoreTestAccess(*store).setUsageError(std::nullopt);
    AccountStoreTestAccess(*store).setUsageUpdatedAt(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(view->generationError(), std::nullopt);
    AccountStoreTestAccess(*store).setUsageUpdatedAt(std::nullopt);
    EXPECT_EQ(view->generationError(), signInMessage);
    // Repairs the previous condition, so the usage error set next is the only thing wrong.
    AccountStoreTestAccess(*store).setUsageUpdatedAt(QDateTime::currentDateTimeUtc());
    AccountStoreTestAccess(*store).setUsageError(u"Usage unavailable"_s);
    EXPECT_EQ(view->generationError(), signInMessage);
    AccountStoreTestAccess(*store).setUsageError(std::nullopt);
    AccountStoreTestAccess(*store).setRequiresReauthentication(true);
    EXPECT_EQ(view->generationError(), signInMessage);
    AccountStoreTestAccess(*store).setRequiresReauthentication(false);
    // The account is in order again, yet this message stays: the hiding applies to the sign-in
    // text alone.
    session->composer().setError(u"The service is busy."_s);
    EXPECT_EQ(view->generationError(), u"The service is busy."_s);
}

TEST_F(MailReplyViewTest, CompletedByPasteSuggestionsOrACurrentTranslation)
{
    make();
    settle();
    EXPECT_FALSE(view->isCompleted());
    session->setSuggestions({DraftSuggestion{u"Natural"_s, u"Thanks!"_s}});
    EXPECT_TRUE(view->isCompleted());
    // The suggestions are still set at this point, so a running generation outranks them.
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    EXPECT_FALSE(view->isCompleted());
}

// A shown translation belongs to one message and a copied mark to one reply text; both would
// mislead once their source has changed.
TEST_F(MailReplyViewTest, MessageChangesDropTheShownTranslationAndReplyChangesClearCopied)
{
    make();
    view->setTranslatedIncoming(u"Can we meet on Friday?"_s);
    view->setTranslationAnswer(u""_s);
    session->composer().setMessage(u"Another message"_s);
    EXPECT_TRUE(view->translatedIncoming().isEmpty());
    // The answer goes together with the translation it was kept for, back to having no value at
    // all.
    EXPECT_EQ(view->translationAnswer(), std::nullopt);

    // The mark has to be set first, so that the change of the reply is what clears it.
    session->setCopied(true);
    session->setReply(u"Dear Bob"_s);
    EXPECT_FALSE(session->copied());
}

TEST_F(MailReplyViewTest, ACurrentIncomingTranslationIsShown)
{
    signIn(signedInSession());
    // The account response below names the same owner of 64 letters, so the two agree.
    setOwner(QString(64, u'a'));
    service.on(accountPath, {HTTPResult{QByteArray(R"({"email":"ada@example.com","ownerID":")") + QByteArray(64, 'a')
                                            + "\"}",
                                        200}});
    make();
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    settle();
    // Set before translating, because the view keeps the answer that was current then and the test
    // reads it back below.
    session->setShortAnswer(u"Yes"_s);
    // The response has to be in place before translate() sends its request.
    service.on(u"v1/translate"_s,
               {HTTPResult{R"({"sourceLanguage":"de","translation":"Can we meet?","reply":"","replyTranslation":""})",
                           200}});
    session->composer().translate(u"en"_s, u"auto"_s);
    ASSERT_TRUE(waitUntil([&] { return !session->composer().isTranslating(); }));
    // The composer is finished at this point; one more turn lets the view take over the result.
    processEvents();
    EXPECT_EQ(view->translatedIncoming(), u"Can we meet?"_s);
    EXPECT_EQ(view->translationAnswer(), u"Yes"_s);

    // A translation of a reply leaves what is shown.
    TranslatedEmail ofReply{u"de"_s, u"Other"_s, u"Ja"_s, u"Yes"_s};
    DraftComposerModelTestAccess(session->composer()).setTranslationResult(ofReply);
    EXPECT_EQ(view->translatedIncoming(), u"Can we meet?"_s);
}

// Consent belongs to the situation in which it was asked for; a new presentation or another AI
// mode must not inherit an open question.
TEST_F(MailReplyViewTest, FocusRequestsAndModeChangesCloseTheResearchConsent)
{
    signIn(signedInSession());
    make();
    view->setConfirmOnlineResearch(true);
    session->markPresented(true);
    // Read without a turn of the event loop: the flag falls while the session is being marked as
    // presented.
    EXPECT_FALSE(view->confirmOnlineResearch());

    view->setConfirmOnlineResearch(true);
    store->usePrivateMode();
    processEvents();
    // Makes sure the mode really changed, so the check after it tests that cause.
    ASSERT_EQ(store->privateAI().mode(), AIMode::privateAI);
    EXPECT_FALSE(view->confirmOnlineResearch());
}

// Separates the effect of showing from that of switching modes by hiding the window before the
// switch.
TEST_F(MailReplyViewTest, ShowingTheViewInPrivateModePrewarmsTheEngine)
{
    auto engine = std::make_shared<ScriptedReplyEngine>();
    signIn(signedInSession(), {.privateEngine = engine});
    make();
    // The view is already shown here, but not in private mode, so the engine is left alone.
    EXPECT_EQ(engine->prewarms, 0);
    window->hide();
    store->usePrivateMode();
    processEvents();
    ASSERT_EQ(store->privateAI().mode(), AIMode::privateAI);
    // Taken after the switch, so a prewarm caused by the switch itself would not be counted;
    // showing the window must add exactly one.
    const int before = engine->prewarms;
    window->show();
    processEvents();
    EXPECT_EQ(engine->prewarms, before + 1);
}

// The suggestions reveal whether the research has started: starting drops them, while waiting for
// consent keeps them.
TEST_F(MailReplyViewTest, ResearchAsksForConsentOnlyInPrivateMode)
{
    signIn(signedInSession());
    make();
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    settle();
    session->setSuggestions({DraftSuggestion{u"Natural"_s, u"Thanks!"_s}});
    // Cloud AI: the research starts at once, dropping the suggestions.
    requestResearch(*view);
    EXPECT_FALSE(view->confirmOnlineResearch());
    EXPECT_TRUE(session->suggestions().isEmpty());

    store->usePrivateMode();
    processEvents();
    // The first request removed the suggestions, so they are set again to give the second one
    // something to keep.
    session->setSuggestions({DraftSuggestion{u"Natural"_s, u"Thanks!"_s}});
    requestResearch(*view);
    EXPECT_TRUE(view->confirmOnlineResearch());
    EXPECT_EQ(session->suggestions().size(), 1);
}

// A panel presented passively must not take the keyboard from the program the user is typing in.
// Focus is requested only when its window becomes key, and it arrives in a later turn.
TEST_F(MailReplyViewTest, ThePassivePanelLeavesTheFieldAloneUntilItsWindowBecomesKey)
{
    make(false);
    auto* field = new QPlainTextEdit;
    view->statusLayout()->addWidget(field);
    view->bindAnswerField(field);
    session->markPresented(false);
    window->show();
    window->activateWindow();
    settleView();
    EXPECT_FALSE(view->answerFocused());
    EXPECT_FALSE(view->pendingAnswerFocus());

    view->windowBecameKey();
    // Becoming key ends the passive presentation at once, while the focus itself is still pending.
    EXPECT_FALSE(session->isPassivePresentation());
    EXPECT_TRUE(view->pendingAnswerFocus());
    settleView();
    EXPECT_TRUE(view->answerFocused());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(view->pendingAnswerFocus());

    // Already focused: nothing is requested again.
    view->windowBecameKey();
    EXPECT_FALSE(view->pendingAnswerFocus());
}

TEST_F(MailReplyViewTest, StaleRequestsSheetsAndBusyFieldsDoNotFocus)
{
    make(false);
    auto* field = new QPlainTextEdit;
    view->statusLayout()->addWidget(field);
    view->bindAnswerField(field);
    window->show();
    settleView();
    // Showing the window may have focused the field, so the test starts again from an unfocused
    // one.
    field->clearFocus();

    // A request overtaken by a newer one before the turn: only the newer focuses.
    session->markPresented(true);
    view->requestAnswerFocus();
    // The newest presentation is passive, so it asks for no focus and also overtakes the two
    // earlier requests.
    session->markPresented(false);
    settleView();
    EXPECT_FALSE(view->answerFocused());

    // A sheet open: no focus.
    session->markPresented(true);
    view->setInspectContext(true);
    settleView();
    EXPECT_FALSE(view->answerFocused());
    // The request is kept, not dropped, while the sheet is open.
    EXPECT_TRUE(view->pendingAnswerFocus());
    view->setInspectContext(false);

    // Without a library the documents flag stays down and blocks nothing.
    view->setChooseDocuments(true);
    EXPECT_FALSE(view->chooseDocuments());

    // Not editable: the focus waits until it is.
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    session->markPresented(true);
    settleView();
    EXPECT_FALSE(view->answerFocused());
    // Ending the generation makes the field editable again, and the waiting request is then served
    // without a new one.
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(false);
    settleView();
    EXPECT_TRUE(view->answerFocused());
}

// Once the user tabs or clicks elsewhere, a late focus change would pull the keyboard away, so
// either action drops the request.
TEST_F(MailReplyViewTest, TabAndClicksCancelAPendingFocusAndEscapeCloses)
{
    make();
    // Raised directly and without a turn of the event loop, so it is still pending when the key
    // arrives.
    view->setPendingAnswerFocus(true);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(view->statusColumn(), &tab);
    EXPECT_FALSE(view->pendingAnswerFocus());

    view->setPendingAnswerFocus(true);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view->controlsColumn(), &click);
    EXPECT_FALSE(view->pendingAnswerFocus());

    window->activateWindow();
    view->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    // Qt offers a key as a shortcut override before it sends the key press. Both are sent here,
    // and the count of one shows that a single Escape does not close twice.
    QApplication::sendEvent(view, &shortcut);
    QApplication::sendEvent(view, &escape);
    processEvents();
    EXPECT_EQ(closes, 1);
}

TEST_F(MailReplyViewTest, TheContextPreviewOpensFromTheModelAndItsFlagFollowsIt)
{
    make();
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    settle();
    view->setInspectContext(true);
    auto* sheet = qobject_cast<ReplyContextPreview*>(view->contextSheet());
    // An assertion, because the lines below dereference the sheet.
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content().message, session->composer().message());
    // The sheet shows the directions after preferenceDirections() has worked on them, so the raw
    // ones would be the wrong thing to compare.
    EXPECT_EQ(sheet->content().directions,
              session->composer().preferenceDirections(session->composer().directions()));
    EXPECT_EQ(sheet->content().plan, session->composer().contextPlan());
    EXPECT_FALSE(sheet->content().alternative);
    EXPECT_FALSE(sheet->content().referenceOnly);
    // Window modality blocks the panel under the sheet and leaves other windows usable.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Done has to reset the flag too; if it stayed up, setting it again would be no change.
    sheet->doneButton()->click();
    processEvents();
    EXPECT_FALSE(view->inspectContext());
    EXPECT_EQ(view->contextSheet(), nullptr);
}

} // namespace

// Checks both directions: closing the sheet lowers the flag, and lowering the flag closes the
// sheet.
TEST_F(MailReplyViewTest, TheDocumentsChooserFollowsItsFlag)
{
    LibraryStoreHarness references{clock, defaults, folder.path()};
    references.startWith({});
    // Has to be filled before make(), which hands it to the view.
    chooser = {references.store.get(), references.retention.get()};
    session = makeSession();
    session->loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    settle();
    make();
    auto* bar = makeReplyTopBar(*view, *store, clock);
    view->topBarLayout()->addWidget(bar);

    processEvents();
    ASSERT_FALSE(view->isBusy());
    ASSERT_TRUE(bar->inputs().canChooseDocuments);
    // A disabled button ignores click(), so these assertions name the cause before the missing
    // sheet would.
    ASSERT_TRUE(bar->documentsButton()->isEnabled());
    bar->documentsButton()->click();
    processEvents();
    ASSERT_TRUE(view->documentChooser());
    EXPECT_TRUE(view->documentChooser()->isVisible());
    EXPECT_EQ(view->documentChooser()->windowModality(), Qt::WindowModal);
    view->documentChooser()->doneButton()->click();
    processEvents();
    EXPECT_FALSE(view->chooseDocuments()) << "Done resets the flag";
    EXPECT_FALSE(view->documentChooser());

    // Any other way of closing resets it too.
    view->setChooseDocuments(true);
    processEvents();
    ASSERT_TRUE(view->documentChooser());
    view->documentChooser()->reject();
    processEvents();
    EXPECT_FALSE(view->chooseDocuments());

    // The flag turned off closes the sheet.
    view->setChooseDocuments(true);
    processEvents();
    // Held in a QPointer because the closed sheet may be deleted during the turn; the check
    // accepts either a deleted or a hidden one.
    QPointer<ReplyDocumentChooser> sheet = view->documentChooser();
    view->setChooseDocuments(false);
    processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    // The library harness is local to this test and is destroyed before TearDown runs, so the view
    // that uses its stores has to go here.
    window.reset();
    processEvents();
}
