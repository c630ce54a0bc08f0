// Using prepared replies: the quick reply's lookup, the check before use,
// opening in Mail, the reply context and copying.

#include "InboxPreDraftStoreFixture.h"
#include "InboxPreDraftStoreTestAccess.h"

#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/support/CheckedScripting.h"
#include "Scrivla/PreDraft/InboxPreDraftView.h"
#include "Scrivla/PreDraft/PreDraftQueueSection.h"
#include "Scrivla/PreDraft/PreDraftHoverRow.h"
#include "Scrivla/UI/AppTypography.h"
#include "ScrivlaCore/Context/ReplyVerificationEngine.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Takes prepared replies through lookup, check, editing and copying against a simulated Mail
// holding one inbox message. SetUp reads that message through the store's own reader, and
// checkedReply() builds replies on what was read, so they match Mail until a test changes
// something. putReplies() makes them the saved state, and validate() or the store's own calls then
// run the check as an operation. Confirmations are counted and answered from two members, which
// lets a test refuse one.
class InboxPreDraftRepliesTest : public test::InboxPreDraftStoreFixture {
protected:
    void SetUp() override
    {
        InboxPreDraftStoreFixture::SetUp();
        platform::SimulatedMail::Message message = test::SimulatedMailWorld::sampleMessage();
        // An hour old, so the replies made with ages of 60 or 600 seconds are younger than the
        // message they answer.
        message.dateReceived = clock.now().addSecs(-3600);
        messageID = qint64(world.mail->addMessage(inbox, message));
        world.mail->launch(false);
        // The content comes from the reader and not from the sample, so a reply made from it
        // carries the same values a later check reads back.
        const std::optional<InboxMailContent> read
            = test::runTask(predrafts->reader().inspect(test::SimulatedMailWorld::accountID, messageID, false));
        ASSERT_TRUE(read);
        content = read;
        predrafts->setConfirmUse([this](const ReplyVerificationReport&) {
            ++confirmations;
            return confirmAnswer;
        });
    }

    InboxPreDraftStoreTestAccess access() { return {*predrafts}; }

    // A checked prepared reply of the inbox message, created `age` ago.
    InboxPreDraft checkedReply(std::chrono::seconds age = 60s) const
    {
        const QList<DraftSuggestion> suggestions{{u"Natural"_s, u"Friday works."_s},
                                                 {u"Alternative"_s, u"Friday works well."_s}};
        // The age is subtracted from the fake clock: with 60s the reply is created one minute
        // before now.
        InboxPreDraft reply = InboxPreDraft::make(QUuid::createUuid(), content->message, suggestions,
                                                  clock.now().addSecs(-age.count()), std::nullopt, std::nullopt);
        // Each suggestion checked with nothing left to review.
        QList<ReplyVerificationReport> reports;
        for (const DraftSuggestion& suggestion : suggestions) {
            ReplyVerificationReport report;
            // The digest ties a report to one exact text, so there is one report for each
            // suggestion, in the same order.
            report.textDigest = InboxPreDraftPolicy::digest(suggestion.text);
            report.checkedAt = clock.now();
            reports.append(report);
        }
        reply.verificationReports = reports;
        return reply;
    }

    // Evidence naming a library document saved a day ago. The id decides the case: a random one
    // stands for a document the library does not hold.
    SmartReplyContext::Evidence evidenceOf(const QUuid& document) const
    {
        SmartReplyContext::Evidence evidence;
        evidence.id = document;
        evidence.kind = SmartReplyContext::Evidence::libraryDocumentKind;
        evidence.savedAt = clock.now().addDays(-1);
        return evidence;
    }

    void putReplies(QList<InboxPreDraft> replies)
    {
        // Starts from a new enabled state each time, so replies put by an earlier call are dropped
        // and not added to.
        InboxPreDraftState state = enabledState();
        state.replies = std::move(replies);
        putState(state);
    }

    // Runs the check as the views do, through an operation.
    bool validate(const InboxPreDraft& reply)
    {
        // Shared between this frame and the coroutine. It stays empty if the check ends without an
        // answer, by an error for instance, and that counts as false below.
        auto answer = std::make_shared<std::optional<bool>>();
        InboxPreDraftStore* raw = predrafts.get();
        runOperation([raw, reply, answer](InboxPreDraftStore::Operation operation) -> QCoro::Task<void> {
            // The inner lambda captures nothing and takes all it needs as parameters. Parameters
            // are copied into the coroutine's frame, while captures would stay in the closure,
            // which is gone once the call returns at the first suspension.
            return [](InboxPreDraftStore* store, InboxPreDraft reply, InboxPreDraftStore::Operation operation,
                      std::shared_ptr<std::optional<bool>> answer) -> QCoro::Task<void> {
                auto check = store->validatePreparedReply(reply, operation, {});
                *answer = co_await std::move(check);
            }(raw, reply, operation, answer);
        });
        return answer->value_or(false);
    }

    qint64 messageID = 0;
    std::optional<InboxMailContent> content;
    int confirmations = 0;
    bool confirmAnswer = true;
};

TEST_F(InboxPreDraftRepliesTest, TheLookupOffersOnlyTrustedRepliesOfThisVeryMessage)
{
    const InboxPreDraft offered = checkedReply(60s);
    const InboxPreDraft older = checkedReply(600s);
    putReplies({offered, older});
    // Makes sure the helper yields a fully checked reply; otherwise the refusals below could come
    // from the reports and not from the change under test.
    ASSERT_TRUE(offered.factCheckedSuggestions());
    EXPECT_EQ(predrafts->preparedReply(content->message), offered.suggestions) << "the newer of two";

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // Each change is made after the lookup has been seen to offer the reply, so the refusal can
    // come from that change alone. In the last case the newer reply, 60 s old, is advanced by
    // 86400 s - 60 s to an age of exactly 86400 s: a full day is already too old.
    const std::vector<Case> cases{
        {"signed out", [this] { AccountStoreTestAccess(*store).setIsSignedIn(false); }},
        {"another owner", [this] {
             ServiceAccount account = *store->accountInfo();
             account.ownerID = otherOwner;
             AccountStoreTestAccess(*store).setAccountInfo(account);
         }},
        {"another session", [this] { store->cancelPendingWork(); }},
        {"edited", [this] {
             InboxPreDraftState state = *predrafts->saved();
             for (InboxPreDraft& reply : state.replies)
                 reply.userEdits = std::map<QString, QString>{{u"0"_s, u"Mine."_s}};
             access().setSaved(state);
         }},
        {"a day old", [this] { clock.advance(86400s - 60s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Owner and replies are put back before every case, as some changes sign out, switch the
        // account or edit the saved replies.
        signInAs(owner);
        putReplies({offered, older});
        ASSERT_TRUE(predrafts->preparedReply(content->message));
        c.change();
        EXPECT_FALSE(predrafts->preparedReply(content->message));
    }

    // Another message id of the same account.
    signInAs(owner);

    // Made anew, so it is 60 s old by the advanced clock and only its message id stands against
    // it.
    InboxPreDraft elsewhere = checkedReply();
    elsewhere.messageID = messageID + 1;
    putReplies({elsewhere});
    EXPECT_FALSE(predrafts->preparedReply(content->message));
}

TEST_F(InboxPreDraftRepliesTest, ANewerReplyWithCurrentEvidenceReplacesOneWhoseDocumentIsGone)
{
    ReferenceDocument kept;
    kept.id = QUuid::createUuid();
    library.saved = {kept};
    InboxPreDraft newer = checkedReply(60s);
    newer.contextEvidence = QList<SmartReplyContext::Evidence>{};
    // At 30 s this reply would win by age and it is also first in the list, but its evidence names
    // a document other than the one kept. The lookup has to pass over it to the 60 s reply, whose
    // evidence list is empty.
    InboxPreDraft newest = checkedReply(30s);
    newest.contextEvidence = QList<SmartReplyContext::Evidence>{evidenceOf(QUuid::createUuid())};
    putReplies({newest, newer});
    EXPECT_EQ(predrafts->preparedReply(content->message), newer.suggestions);
}

TEST_F(InboxPreDraftRepliesTest, TheCheckBeforeUseInvalidatesWhatNoLongerApplies)
{
    // Signed out: false, nothing read from Mail, no text.
    const InboxPreDraft reply = checkedReply();
    putReplies({reply});
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    EXPECT_FALSE(validate(reply));
    EXPECT_FALSE(predrafts->error());
    AccountStoreTestAccess(*store).setIsSignedIn(true);

    // A reply no longer shown.
    EXPECT_FALSE(validate(checkedReply()));
    EXPECT_FALSE(predrafts->error());

    // Current: true.
    EXPECT_TRUE(validate(reply));

    // Stale evidence: removed with the first text.
    InboxPreDraft withGoneDocument = checkedReply();
    // The library holds no document with this random id. The unedited reply is removed both from
    // the saved state and from storage.
    withGoneDocument.contextEvidence = QList<SmartReplyContext::Evidence>{evidenceOf(QUuid::createUuid())};
    putReplies({withGoneDocument});
    EXPECT_FALSE(validate(withGoneDocument));
    EXPECT_EQ(predrafts->error(), InboxPreDraftStore::contextChangedText);
    EXPECT_TRUE(predrafts->saved()->replies.isEmpty());
    EXPECT_TRUE(storedState().replies.isEmpty());

    // Mail refusing automation: the operation's error, the reply unchanged.
    putReplies({reply});
    world.mail->setAutomationAllowed(false);
    EXPECT_FALSE(validate(reply));
    EXPECT_EQ(predrafts->connection(), u"Permission needed"_s);
    EXPECT_EQ(predrafts->saved()->replies.size(), 1);
    world.mail->setAutomationAllowed(true);

    // An edited ready reply a day old no longer matches: outdated, kept.
    InboxPreDraft editedOld = checkedReply(86400s);
    // The edit is what keeps the reply: its text is the user's own, so the failed check marks it
    // outdated and does not remove it as it did the unedited reply above.
    editedOld.userEdits = std::map<QString, QString>{{u"0"_s, u"Mine."_s}};
    putReplies({editedOld});
    // Written straight into the store after putReplies(), so that the saved state is sure to hold
    // the day-old reply when the check runs.
    access().setSaved([&] {
        InboxPreDraftState state = *predrafts->saved();
        state.replies = {editedOld};
        return state;
    }());
    EXPECT_FALSE(validate(editedOld));
    EXPECT_EQ(predrafts->error(), InboxPreDraftStore::messageChangedText);
    ASSERT_EQ(predrafts->saved()->replies.size(), 1);
    EXPECT_EQ(predrafts->saved()->replies.first().status, PreDraftStatus::outdated);

    // Now outdated and edited: usable without asking Mail.
    world.mail->setAutomationAllowed(false);
    // Read back from the store, since editedOld still has the status from before the check. Mail's
    // refusal made a ready reply fail above, so true here shows that Mail was not needed.
    const InboxPreDraft outdated = predrafts->saved()->replies.first();
    EXPECT_TRUE(validate(outdated));
    world.mail->setAutomationAllowed(true);
}

TEST_F(InboxPreDraftRepliesTest, BeginningToEditAFailingReplyAnswersFalse)
{
    InboxPreDraft gone = checkedReply();
    gone.contextEvidence = QList<SmartReplyContext::Evidence>{evidenceOf(QUuid::createUuid())};
    putReplies({gone});
    // Empty until the callback runs, so a callback that is never called cannot pass for the answer
    // false.
    std::optional<bool> answered;
    predrafts->beginEditing(gone, [&](bool began) { answered = began; });
    waitIdle();
    // The callback has to be called on failure too, and the store must not be left in editing,
    // which would hold back its ticks.
    EXPECT_EQ(answered, false);
    EXPECT_FALSE(predrafts->editingReply());

    const InboxPreDraft reply = checkedReply();
    putReplies({reply});
    predrafts->beginEditing(reply, [&](bool began) { answered = began; });
    waitIdle();
    EXPECT_EQ(answered, true);
    EXPECT_EQ(predrafts->editingReply(), reply.id);
}

TEST_F(InboxPreDraftRepliesTest, APageGoneBeforeTheCheckEndsLeavesPreDraftingRunning)
{
    auto checked = std::make_shared<test::CheckedScripting>(*world.mail);
    // The scripting has to be in place before makeStore(), and the work cycle is set after it
    // because it belongs to the new store.
    scripting = checked;
    makeStore();
    auto cycles = std::make_shared<int>(0);
    predrafts->setWorkCycle([cycles](InboxPreDraftStore::Operation) -> QCoro::Task<void> {
        ++*cycles;
        co_return;
    });
    const InboxPreDraft reply = checkedReply();
    predrafts->optIn().allow(owner);
    putReplies({reply});

    // Mail is slow to answer the check; the page goes meanwhile.
    checked->scriptsHeld = true;
    AppTypography typography{{}};
    auto page = std::make_unique<InboxPreDraftView>(*predrafts, *store, InboxPreDraftView::Callbacks{},
                                                    InboxPreDraftView::Services{.typography = typography,
                                                                                .clock = clock,
                                                                                .workspace = world.workspace.get()});
    // The click starts the check, which stays suspended on the held script; busy() confirms that
    // it is under way before the page is destroyed.
    page->queueSection()->row(0)->click();
    ASSERT_TRUE(predrafts->busy());
    page.reset();
    // The check ends only now, with nobody left to edit the reply. Had it still entered editing,
    // the tick below would be held back and the cycle would not run.
    checked->releaseScripts();
    waitIdle();
    EXPECT_FALSE(predrafts->editingReply());
    predrafts->tick();
    waitIdle();
    EXPECT_EQ(*cycles, 1);
}

TEST_F(InboxPreDraftRepliesTest, TheContextRequestChoosesTheLanguageInOrder)
{
    const InboxEnvelope envelope{.accountID = test::SimulatedMailWorld::accountID};
    PreDraftAutomationSettings settings;
    // Long enough for the language to be detected, so German wins over the account's French. The
    // note "ok" below is too short for that and falls through to the settings.
    const SelectedMailMessage german(u"Termin"_s, u"Bob <bob@example.com>"_s,
                                     u"Können wir uns am Freitag treffen? Ich würde gern mit Ihnen über das neue "
                                     u"Projekt und den Zeitplan für die nächsten Wochen sprechen."_s,
                                     envelope.accountID, {});
    const SelectedMailMessage shortNote(u"Hi"_s, u"Bob <bob@example.com>"_s, u"ok"_s, envelope.accountID, {});
    settings.accountOptions[envelope.accountID] = PreDraftAccountOptions{.useLearnedStyle = std::nullopt, .language = u"fr"_s, .signature = std::nullopt};

    InboxPreDraftStore::ContextRequest detected = predrafts->contextRequest(envelope, german, settings);
    EXPECT_EQ(detected.language, u"de"_s);
    EXPECT_TRUE(detected.directions.contains(u"Reply in German."_s));
    EXPECT_TRUE(detected.directions.contains(u"Do not add a signature or sign-off; these are managed locally."_s));
    // Without a detected language the account's own choice comes first, then the default language,
    // and with neither the request names no language at all.
    EXPECT_EQ(predrafts->contextRequest(envelope, shortNote, settings).language, u"fr"_s);
    settings.accountOptions.clear();
    settings.defaultLanguage = u"es"_s;
    EXPECT_EQ(predrafts->contextRequest(envelope, shortNote, settings).language, u"es"_s);
    settings.defaultLanguage.reset();
    EXPECT_FALSE(predrafts->contextRequest(envelope, shortNote, settings).language);
    EXPECT_FALSE(predrafts->contextRequest(envelope, shortNote, settings).directions.contains(u"Reply in"_s));

    // Learned style off for the account: no examples, the recipient still named.
    learning.style = true;
    // The style is switched on in general, so the refused examples below can only come from this
    // account's option.
    settings.accountOptions[envelope.accountID] = PreDraftAccountOptions{.useLearnedStyle = false, .language = std::nullopt, .signature = std::nullopt};
    const ReplyContextPreparer::Request request = predrafts->contextRequest(envelope, shortNote, settings).request;
    EXPECT_FALSE(request.allowExamples);
    EXPECT_EQ(request.recipient, shortNote.sender());
    EXPECT_FALSE(request.recipientKey) << "a locked profile gives no key";
    EXPECT_EQ(request.accountID, envelope.accountID);
    EXPECT_TRUE(request.automaticDocuments);

    // The account's ready checkpoint goes with the request only while its
    // learned style is used.
    const auto scanFor = [](const QString& accountID) {
        return LearningCheckpoint(MailFolder{accountID, u"Work"_s, {u"me@example.com"_s}, {u"Sent"_s}},
                                  HistoryWindow::month, QDateTime::currentDateTimeUtc(), {});
    };
    // The other account's scan is first in the list, so taking the first one found would give the
    // wrong account.
    learning.scans = {{u"other"_s, u"Other"_s, scanFor(u"other"_s)},
                      {envelope.accountID, u"Work"_s, scanFor(envelope.accountID)}};
    EXPECT_FALSE(predrafts->contextRequest(envelope, shortNote, settings).request.scan) << "style off";
    // Without an option for the account the general switch decides again, and the scan that was
    // held back a moment ago is passed on.
    settings.accountOptions.clear();
    const std::optional<LearningCheckpoint> scan = predrafts->contextRequest(envelope, shortNote, settings).request.scan;
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->folder.accountID, envelope.accountID);
}

TEST_F(InboxPreDraftRepliesTest, CopyingAsksWhenNeededAndNeverPretends)
{
    const InboxPreDraft reply = checkedReply();
    putReplies({reply});
    const DraftSuggestion shown = reply.suggestions.first();

    // A kept edit of an outdated reply has nothing to be checked against:
    // the review is always asked, with or without facts in it, and Cancel
    // leaves the pasteboard untouched.
    world.pasteboard->setString(u"before"_s);
    confirmAnswer = false;
    QList<QString> warnings;
    // Replaces the callback from SetUp in order to keep the warnings shown as well as the count.
    predrafts->setConfirmUse([&](const ReplyVerificationReport& report) {
        ++confirmations;
        warnings = report.contextWarnings;
        return confirmAnswer;
    });
    // The first text has a day, a time and a number, the second no facts. Both must ask exactly
    // once, so the question depends on the kept edit and not on what is found in it.
    for (const QString& kept : {u"Tuesday at 9 works, the invoice is 4411."_s, u"Thanks, that works for me."_s}) {
        SCOPED_TRACE(kept.toStdString());
        confirmations = 0;
        warnings.clear();
        InboxPreDraft edited = reply;
        edited.userEdits = std::map<QString, QString>{{u"0"_s, kept}};
        edited.status = PreDraftStatus::outdated;
        // Puts the edited, outdated reply in place directly, so that the copy below starts from
        // just this state.
        access().setSaved([&] {
            InboxPreDraftState state = *predrafts->saved();
            state.replies = {edited};
            return state;
        }());
        predrafts->copyPreparedReply(edited, {u"Edited"_s, kept});
        waitIdle();
        EXPECT_EQ(confirmations, 1);
        EXPECT_EQ(warnings, QList<QString>{InboxPreDraftStore::keptEditUncheckedText});
        EXPECT_EQ(world.pasteboardText(), u"before"_s);
    }

    // A refused write says so.
    confirmAnswer = true;
    // Back to the unedited reply, whose reports leave nothing to review, so what follows depends
    // on the pasteboard alone.
    putReplies({reply});
    world.pasteboard->setStringAccepted(false);
    predrafts->copyPreparedReply(reply, shown);
    waitIdle();
    EXPECT_EQ(predrafts->error(), u"The reply couldn’t be copied. Try again."_s);

    world.pasteboard->setStringAccepted(true);
    predrafts->copyPreparedReply(reply, shown);
    waitIdle();
    // A copy that succeeds clears the error left by the refused one, and the pasteboard gets the
    // suggestion's text without its label.
    EXPECT_FALSE(predrafts->error());
    EXPECT_EQ(world.pasteboardText(), shown.text);
}

} // namespace
