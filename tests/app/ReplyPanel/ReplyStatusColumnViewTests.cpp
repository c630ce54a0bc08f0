/*
 * Runs the reply view, the status column and the top bar together over a real session from the
 * shared fixture. A click travels through the view into the session or its composer, and the
 * result comes back as inputs for the widgets. That way back needs the event loop, so tests call
 * processEvents between a change and a visibility check, while effects expected within the click
 * itself are checked before it. Where a test has to see drafting, translation or research finish,
 * runUntil drives the fixture's clock until it does.
 */
#include "Scrivla/Drafting/TovinEngineView.h"
#include "Scrivla/ReplyPanel/MailReplyView.h"
#include "Scrivla/ReplyPanel/QuickAnswerButton.h"
#include "Scrivla/ReplyPanel/ReplyPanelTopBar.h"
#include "Scrivla/ReplyPanel/ReplyStatusColumn.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmButtonStyles.h"

#include "ScrivlaCore/Support/Json.h"

#include "tests/app/ReplyPanel/MailReplySessionFixture.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// The reply view with the status column and the top bar in their regions,
// over a session on a reply draft, signed in.
class ReplyStatusViewTest : public MailReplySessionTest {
protected:
    void SetUp() override
    {
        MailReplySessionTest::SetUp();
        signInWithOwner();
    }

    // Research needs the account's owner; the refresh after a request keeps it.
    void signInWithOwner()
    {
        signIn(signedInSession());
        setOwner(owner);
        // The raw literal stops inside the ownerID value; the owner, the closing quote and the
        // brace are appended to complete the JSON.
        service.on(accountPath,
                   {HTTPResult{QByteArray(R"({"email":"ada@example.com","ownerID":")") + owner.toUtf8() + "\"}", 200}});
    }

    void usePrivateMode()
    {
        store->usePrivateMode();
        processEvents();
        // Inside a helper a failed ASSERT returns only from the helper, so the calling test
        // records the failure but carries on.
        ASSERT_EQ(store->privateAI().mode(), AIMode::privateAI);
    }

    void TearDown() override
    {
        // The order matters: the view holds references to the session and the store, so the window
        // goes first, then the session, and the fixture's own state last.
        window.reset();
        session.reset();
        MailReplySessionTest::TearDown();
    }

    // May be called several times in one test. The old window is dropped before the session it
    // refers to is replaced, and the new session has settled before a view is built on it. Without
    // a kind, the message is made with none while the snapshot falls back to a reply.
    void make(std::optional<ComposeKind> kind = ComposeKind::reply)
    {
        window.reset();
        session = makeSession();
        session->loadComposeMessage(composeMessage(kind), snapshot(kind.value_or(ComposeKind::reply)), composeBounds);
        settle();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        MailReplyView::Callbacks callbacks;
        callbacks.retryOpenCompose = [this] { ++retries; };
        callbacks.close = [this] { ++closes; };
        view = new MailReplyView(*session, *store, &library, &learning, std::move(callbacks), {});
        layout->addWidget(view);
        bar = makeReplyTopBar(*view, *store, clock);
        view->topBarLayout()->addWidget(bar);
        column = makeReplyStatusColumn(*view);
        view->statusLayout()->addWidget(column);
        window->resize(460, 600);
        window->show();
        processEvents();
    }

    ReplyAlternativesRow& row() const { return *column->alternativesRow(); }

    // Counts over everything the fake service has received, so a result of 0 shows that no
    // research request has gone out since the test began.
    int researchRequests() const
    {
        int count = 0;
        for (const HTTPRequest& request : service.requests())
            if (request.url.path().endsWith(u"v1/research"_s))
                ++count;
        return count;
    }

    // The qualifier is needed, because inside the class the plain name would find this member
    // instead of the helper.
    void runUntil(const std::function<bool()>& done) { test::runUntil(clock, done); }

    const QString owner = QString(64, u'a');
    // Declared before the window so that implicit destruction, which runs in reverse, also takes
    // the view down before its session.
    std::unique_ptr<MailReplySession> session;
    std::unique_ptr<QWidget> window;
    // The window's widget tree owns these three. Each make replaces them, and any chip or button
    // fetched earlier dies with the old window.
    MailReplyView* view = nullptr;
    ReplyPanelTopBar* bar = nullptr;
    ReplyStatusColumn* column = nullptr;
    int retries = 0;
    int closes = 0;
};

} // namespace

TEST_F(ReplyStatusViewTest, TheRowFollowsTheComposeKind)
{
    make(ComposeKind::reply);
    const QList<QuickAnswerButton*> chips = row().quickAnswerChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(row().shownItems(), (QList<QWidget*>{chips[0], chips[1], row().translateChip(), row().researchChip()}));
    EXPECT_TRUE(column->orSeparator()->isVisible());
    EXPECT_TRUE(chips[0]->isEnabled());

    // The chips fetched above belong to the first window and must not be touched once this loop
    // has called make again.
    for (const ComposeKind kind : {ComposeKind::replyAll, ComposeKind::forward, ComposeKind::unknown}) {
        make(kind);
        EXPECT_TRUE(column->orSeparator()->isVisible()) << int(kind);
    }

    make(ComposeKind::newMessage);
    EXPECT_FALSE(column->orSeparator()->isVisible());
    EXPECT_EQ(row().shownItems(), QList<QWidget*>{row().researchChip()});
    EXPECT_TRUE(bar->newEmailBadge()->isVisible());
}

TEST_F(ReplyStatusViewTest, AQuickAnswerDraftsWithItsIntent)
{
    make();
    QTest::mouseClick(row().quickAnswerChips()[1], Qt::LeftButton);
    // The intent is set within the click, before any events are processed, and the instructions
    // stay empty: the chip passes an intent, not text.
    EXPECT_EQ(session->intent(), QuickReplyIntent::decline);
    EXPECT_TRUE(session->shortAnswer().isEmpty());
    runUntil([&] { return !session->loading() && !session->composer().isGenerating(); });
}

TEST_F(ReplyStatusViewTest, TranslateClearsTheShownTranslationEachTime)
{
    make();
    // Fixes the target language, since the first native language is preferred to the machine's
    // locale.
    session->composer().setNativeLanguages({u"cs"_s});
    // The second round starts with the language already at "cs", which shows that clearing does
    // not depend on the language changing. Both values must be gone before the new translation has
    // had a chance to arrive.
    for (int press = 0; press < 2; ++press) {
        view->setTranslatedIncoming(u"Earlier translation"_s);
        view->setTranslationAnswer(u"Earlier answer"_s);
        processEvents();
        ASSERT_TRUE(column->translationCard()->isVisible());
        QTest::mouseClick(row().translateChip(), Qt::LeftButton);
        EXPECT_TRUE(view->translatedIncoming().isEmpty()) << press;
        EXPECT_FALSE(view->translationAnswer()) << press;
        EXPECT_EQ(view->translatedLanguage(), u"cs"_s);
        runUntil([&] { return !session->composer().isTranslating(); });
    }
}

TEST_F(ReplyStatusViewTest, HidingTheTranslationEmptiesItAndTheCardGoes)
{
    make();
    view->setTranslatedIncoming(u"Hallo"_s);
    view->setTranslatedLanguage(u"de"_s);
    processEvents();
    ASSERT_TRUE(column->translationCard()->isVisible());
    QTest::mouseClick(column->hideTranslationButton(), Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(view->translatedIncoming().isEmpty());
    // Only the text is emptied. The language is kept, and the card disappears because it follows
    // the text.
    EXPECT_EQ(view->translatedLanguage(), u"de"_s);
    EXPECT_FALSE(column->translationCard()->isVisible());
}

TEST_F(ReplyStatusViewTest, CloudResearchStartsAtOnce)
{
    make();
    QTest::mouseClick(row().researchChip(), Qt::LeftButton);
    // Checked straight after the click: outside private mode there is no question to answer, and
    // research is already running.
    EXPECT_FALSE(view->confirmOnlineResearch());
    EXPECT_TRUE(session->composer().isResearching());
    processEvents();
    EXPECT_TRUE(column->researchLine()->isVisible());
    // Only the prefix is compared, because the stage after it changes as the work advances.
    EXPECT_TRUE(column->researchLine()->text().startsWith(u"Online AI · "_s));
}

TEST_F(ReplyStatusViewTest, PrivateModeResearchWaitsForTheConsent)
{
    usePrivateMode();
    make();
    QTest::mouseClick(row().researchChip(), Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(view->confirmOnlineResearch());
    ASSERT_TRUE(column->consent()->isVisible());
    EXPECT_FALSE(session->composer().isResearching());

    QTest::mouseClick(column->consent()->cancelButton(), Qt::LeftButton);
    processEvents();
    EXPECT_FALSE(column->consent()->isVisible());
    EXPECT_FALSE(session->composer().isResearching());
    EXPECT_EQ(researchRequests(), 0);

    // Never remembered: the next press asks again.
    QTest::mouseClick(row().researchChip(), Qt::LeftButton);
    processEvents();
    ASSERT_TRUE(column->consent()->isVisible());
    QTest::mouseClick(column->consent()->inspectButton(), Qt::LeftButton);
    processEvents();
    // Inspecting is a side step that neither answers the question nor closes it.
    EXPECT_TRUE(view->inspectContext());
    EXPECT_TRUE(column->consent()->isVisible());
    // Lowers the flag by hand, as no sheet is there to do it when dismissed.
    view->setInspectContext(false);

    QTest::mouseClick(column->consent()->continueButton(), Qt::LeftButton);
    processEvents();
    EXPECT_FALSE(view->confirmOnlineResearch());
    EXPECT_FALSE(column->consent()->isVisible());
    EXPECT_TRUE(session->composer().isResearching());
    runUntil([&] { return !session->composer().isResearching(); });
    // Exactly one request over the whole test: neither the cancelled round nor the inspection sent
    // anything.
    EXPECT_EQ(researchRequests(), 1);
}

TEST_F(ReplyStatusViewTest, TheConsentIsDisabledForABlankNewMessage)
{
    make(ComposeKind::newMessage);
    // Raised directly instead of through the chip, so the card can be looked at while there is
    // nothing to submit.
    view->setConfirmOnlineResearch(true);
    processEvents();
    ASSERT_TRUE(column->consent()->isVisible());
    EXPECT_FALSE(column->consent()->isEnabled());
    session->setShortAnswer(u"Ask Bob for the numbers"_s);
    processEvents();
    EXPECT_TRUE(column->consent()->isEnabled());
    // One character over the limit disables the card again, so both blank and overlong
    // instructions block it.
    session->setShortAnswer(QString(session->shortAnswerLimit() + 1, u'x'));
    processEvents();
    EXPECT_FALSE(column->consent()->isEnabled());
}

TEST_F(ReplyStatusViewTest, AModeChangeClosesTheConsent)
{
    usePrivateMode();
    make();
    QTest::mouseClick(row().researchChip(), Qt::LeftButton);
    processEvents();
    ASSERT_TRUE(column->consent()->isVisible());
    store->useCloudAI();
    // The switch is not complete when useCloudAI returns, so the mode is awaited before the card
    // is checked.
    ASSERT_TRUE(test::waitUntil([&] { return store->privateAI().mode() == AIMode::cloud; }));
    processEvents();
    EXPECT_FALSE(column->consent()->isVisible());
}

TEST_F(ReplyStatusViewTest, StopClosesWhileLoadingAndCancelsOtherwise)
{
    make();
    // Taken before the stop, because with nothing loading the cancel shows only as a new revision
    // while the panel stays open.
    const QUuid before = session->revision();
    stopPreparation(*view);
    EXPECT_EQ(closes, 0);
    EXPECT_NE(session->revision(), before);

    // Gives the session an email to read, so that it is loading when the second stop arrives; this
    // time the panel closes.
    world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
    session->startReading(false, std::nullopt);
    ASSERT_TRUE(session->loading());
    stopPreparation(*view);
    EXPECT_EQ(closes, 1);
    // Lets the read come to its end before the fixture is torn down.
    ASSERT_TRUE(test::waitUntil([&] { return !session->loading(); }));
    settle();
}

TEST_F(ReplyStatusViewTest, AReadFailureShowsItsSection)
{
    make();
    session->showReadFailure(u"Mail did not answer."_s, false);
    processEvents();
    EXPECT_TRUE(column->readErrorSection()->isVisible());
    // The same failure also reaches the top bar, which falls back to asking for an email.
    EXPECT_EQ(bar->titleLabel()->text(), u"Select an email in Mail"_s);
}

TEST_F(ReplyStatusViewTest, TryAgainDraftsAnewFromTheCurrentInstructions)
{
    make();
    session->setIntent(QuickReplyIntent::decline);
    session->composer().setError(u"The service is busy."_s);
    // The reference and the retry flag are set through the test access class, which spares the
    // test a failing request.
    DraftComposerModelTestAccess(session->composer()).setGenerationFailureReference(u"REF-7"_s);
    processEvents();
    ASSERT_TRUE(column->generationErrorSection()->isVisible());
    EXPECT_EQ(column->generationErrorLabel()->toolTip(), u"Support reference: REF-7"_s);
    EXPECT_FALSE(column->tryAgainButton()->isVisible());

    DraftComposerModelTestAccess(session->composer()).setCanRetryGeneration(true);
    processEvents();
    ASSERT_TRUE(column->tryAgainButton()->isVisible());
    QTest::mouseClick(column->tryAgainButton(), Qt::LeftButton);
    // The earlier decline is dropped in favour of automatic, so the retry follows the current
    // instructions and not the last chip.
    EXPECT_EQ(session->intent(), QuickReplyIntent::automatic);
    // Either state will do, since a new draft may pass through loading before it generates.
    EXPECT_TRUE(session->loading() || session->composer().isGenerating());
    processEvents();
    EXPECT_FALSE(column->tryAgainButton()->isVisible());
    runUntil([&] { return !session->loading() && !session->composer().isGenerating(); });
}

TEST_F(ReplyStatusViewTest, TheTopBarClosesAndAsksForDocuments)
{
    make();
    EXPECT_EQ(bar->titleLabel()->text(), composeMessage().subject());
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    // No library here: the indicator stays disabled rather than raising a
    // flag no sheet would lower.
    EXPECT_FALSE(bar->documentsButton()->isEnabled());
    QTest::mouseClick(bar->documentsButton(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(view->chooseDocuments());
}
