/*
 * Tests the card that drafts a fictional reply in an account's learned style, using a real
 * learning store over a temporary file and a scripted service. Most tests put profiles into
 * `state`, let show() store and open them and build the card, and then press the main button
 * through generate() or startHeld(). They go on to compare what the card shows, the request it
 * sent and the fingerprints the store excludes from learning. Finished samples and feedback cause
 * saves in the background, so a test waits for them with settle() before the file or the keys are
 * reused.
 */
#include "Scrivla/Learning/WritingStyleTestView.h"

#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/Learning/MailLearningView.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"

#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "ScrivlaCore/Learning/AccountLearningRepository.h"

#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/app/support/MailLearningStoreTestAccess.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/ScriptedReplyEngine.h"
#include "tests/support/ScriptedToneSource.h"

#include <QLabel>

#include <algorithm>
#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString draftsPath = u"v1/drafts"_s;
// The first reply contains markup on purpose: the card has to show the tags as characters and not
// as bold text.
const HTTPResult draftsReply{R"({"suggestions":[{"label":"Natural","text":"Sure, I'll <b>review</b> it tomorrow."},)"
                             R"({"label":"Alternative","text":"Yes, tomorrow works for me."}]})",
                             200};
const QString englishMessage = u"Hi, can you review the document tomorrow? Thanks!"_s;
// The style text must begin with this sentence once "too formal" feedback is stored for the
// account.
const QString tooFormalSentence =
    u"The user prefers less formal, natural language unless this conversation requires formality."_s;

class WritingStyleTestViewTest : public test::AuthorizedStoreFixture {
protected:
    void SetUp() override
    {
        AuthorizedStoreFixture::SetUp();
        service.on(draftsPath, {draftsReply});
        signIn(signedInSession());
        // The base fixture has to be set up first because it provides the service, the session and
        // the defaults used here. The preference is on before any learning store exists, so that
        // store starts with learned styles enabled.
        defaults.setBool(MailLearningStore::useStyleKey, true);
    }
    void TearDown() override
    {
        // The card and the page refer to the learning store and have to go before it. The store in
        // turn goes before the base fixture, whose defaults and clock it was given.
        card.reset();
        page.reset();
        test::processEvents();
        // A plan change's save still running would ask the test's key holder
        // for its key after the test.
        if (learning) {
            EXPECT_TRUE(test::waitUntil([this] { return access().savesRunning() == 0 && !access().activityRunning(); }));
        }
        learning.reset();
        test::processEvents();
        AuthorizedStoreFixture::TearDown();
    }

    // A ready profile of a new enabled plan, after the others, in the state
    // the store will open.
    void addProfile(const QString& id, const QString& name, test::CheckpointShape shape = {})
    {
        const AccountLearningPlan plan = test::learningPlan(id, name);
        // Plan and scan are added together, so an index means the same account in both lists.
        // Tests rely on this when they address plans[1] and scans[1].
        state.plans.push_back(plan);
        state.scans.push_back(test::learningCheckpoint(plan, clock.now(), shape));
    }
    // The learning store over `state`, sealed in a temporary file, once it
    // has opened it.
    MailLearningStore& open()
    {
        // The card refers to the old store, so it is destroyed first, and the old store is gone
        // before its file is written again.
        card.reset();
        learning.reset();
        const QString folderPath = folder.path() + u"/Learning"_s;
        // The state is written by a separate repository with the same folder and keys. The new
        // store therefore loads it from the file and does not receive it directly.
        test::runTask(AccountLearningRepository(folderPath, keys)
                          .save(std::make_shared<const AccountLearningState>(state)));
        learning = std::make_unique<MailLearningStore>(MailLearningStore::Environment{
            .source = mail,
            .defaultWindow = [] { return HistoryWindow::sixMonths; },
            .defaults = defaults,
            .clock = clock,
            .keys = keys,
            .analyzers = {words, sentences, languageRecognizer},
            .repository = std::make_shared<AccountLearningRepository>(folderPath, keys),
        });
        // The profile is opened in the background. Until that has finished, saved() need not hold
        // the test's state, and saving is only expected to be allowed afterwards.
        EXPECT_TRUE(test::waitUntil([this] { return learning->profileStartupFinished(); }));
        test::processEvents();
        EXPECT_TRUE(learning->canSave());
        return *learning;
    }
    MailLearningStoreTestAccess access() { return MailLearningStoreTestAccess(*learning); }
    // Assigns the store's state with `change` made, as a learning batch does.
    void assign(const std::function<void(AccountLearningState&)>& change)
    {
        // Works on a copy and assigns it as a whole, so the store publishes one change however
        // many fields were edited.
        AccountLearningState next = learning->saved();
        change(next);
        access().setSaved(std::move(next));
    }
    // The fingerprints the store keeps out of learning.
    std::size_t exclusions() const
    {
        // Adds up the fingerprints of all accounts; a store without the map counts as zero. Two
        // new replies therefore raise the result by two, whichever account they are filed under.
        std::size_t count = 0;
        if (learning->saved().generationExclusions)
            for (const auto& [key, fingerprints] : *learning->saved().generationExclusions)
                count += fingerprints.size();
        return count;
    }
    // Lets the store's saves finish.
    void settle()
    {
        // Events run first so that a save still waiting in the queue can start; the count of
        // running saves would otherwise be zero too early. The last pass delivers what the
        // finished saves posted.
        test::processEvents();
        EXPECT_TRUE(test::waitUntil([this] { return access().savesRunning() == 0; }));
        test::processEvents();
    }

    WritingStyleTestView& show()
    {
        // A test that has already opened the store, for example to inspect it first, keeps that
        // one. Profiles added to `state` after that point would not be seen.
        if (!learning)
            open();
        card = std::make_unique<WritingStyleTestView>(*learning, *store, clock);
        card->resize(560, 640);
        card->show();
        test::processEvents();
        return *card;
    }
    void shot(const QString& name) { test::saveShot(card.get(), name); }

    // Presses the main button and waits for the sample.
    void generate()
    {
        card->mainButton()->click();
        ASSERT_TRUE(test::waitUntil([this] { return !card->busy(); }));
        test::processEvents();
    }
    // Presses the main button while the service holds the answer.
    void startHeld()
    {
        // The hold must be in place before the click, or the scripted answer could arrive at once.
        // Comparing with the earlier number of waiting requests keeps the wait correct even if
        // another one is still held.
        service.hold(draftsPath);
        const int before = service.waiting();
        card->mainButton()->click();
        ASSERT_TRUE(card->busy());
        ASSERT_TRUE(test::waitUntil([&] { return service.waiting() == before + 1; }));
    }
    // Lets held answers through and gives them time to arrive.
    void releaseHeld()
    {
        service.release();
        ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 0; }));
        test::processEvents();
        test::processEvents();
    }
    // Returns null when no button carries the title. Tests that click the result directly depend
    // on the exact wording of the choices.
    VelmButton* feedbackButton(const QString& title) const
    {
        for (VelmButton* button : card->feedbackButtons())
            if (button->text() == title)
                return button;
        return nullptr;
    }
    bool feedbackEnabled() const
    {
        return std::ranges::all_of(card->feedbackButtons(), [](VelmButton* button) { return button->isEnabled(); });
    }
    // Not the opposite of feedbackEnabled(): a row with only some buttons enabled fails both
    // checks, so each of them is a statement about the whole row.
    bool feedbackDisabled() const
    {
        return std::ranges::none_of(card->feedbackButtons(), [](VelmButton* button) { return button->isEnabled(); });
    }
    // Reads the first profile only. A missing map and a missing key both count as 0, so a test
    // need not care which of the two the store keeps before the first feedback.
    qint64 storedFeedback(const QString& key) const
    {
        const auto& feedback = learning->saved().scans.front().feedback;
        if (!feedback)
            return 0;
        const auto found = feedback->find(key);
        return found == feedback->end() ? 0 : found->second;
    }

    AccountLearningState state;
    test::FakeKeyProvider keys;
    // The source, keys and tokenizers are handed to the learning store, so they are declared ahead
    // of it and outlive it. The card and the page come last for the same reason.
    std::shared_ptr<test::ScriptedToneSource> mail = std::make_shared<test::ScriptedToneSource>();
    platform::IcuWordTokenizer words;
    platform::IcuSentenceTokenizer sentences;
    std::unique_ptr<MailLearningStore> learning;
    PreferencesStore preferences{defaults};
    AppTypography typography{{}};
    std::unique_ptr<WritingStyleTestView> card;
    std::unique_ptr<MailLearningView> page;
};

TEST_F(WritingStyleTestViewTest, TheSampleFollowsTheProfilesLanguage)
{
    struct Case {
        std::optional<QString> language;
        QString message;
        QString instructionsEnd;
        QString expected;
    };
    // German has a sample message of its own. Portuguese has none, so the English message is used
    // while the reply is still asked for in Portuguese. A profile without a language falls back to
    // English throughout.
    const Case cases[] = {
        {u"de"_s, u"Hallo, kannst du das Dokument morgen prüfen? Danke!"_s, u"Reply in German."_s, u"de"_s},
        {u"pt"_s, englishMessage, u"Reply in Portuguese."_s, u"pt"_s},
        {std::nullopt, englishMessage, u"Reply in English."_s, u"en"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Emptied so that each case has exactly one profile; addProfile() would otherwise append
        // to the previous case's list and the card could choose the older account.
        state = {};
        addProfile(u"acc-0"_s, u"Work"_s, {.language = c.language});
        open();
        WritingStyleTestView& shown = show();
        EXPECT_EQ(shown.sampleLanguage(), c.expected);
        EXPECT_EQ(shown.messageLabel()->text(), c.message);
        generate();
        ASSERT_TRUE(shown.lastRequest());
        EXPECT_EQ(shown.lastRequest()->message(), c.message);
        EXPECT_TRUE(shown.lastRequest()->directions().endsWith(
            u"For this reply: Confirm that I can review it tomorrow. This is a fictional style sample. "_s
            + c.instructionsEnd))
            << shown.lastRequest()->directions().toStdString();
        EXPECT_EQ(shown.lastRequest()->expectedLanguage(), c.expected);
        // The generated replies are saved as exclusions: that save must end
        // before the next case writes its own profile to the same file.
        settle();
    }
    // The static helpers cover codes that no profile above has. A language without a known name
    // goes into the instruction as its bare code, here "qqx".
    EXPECT_EQ(WritingStyleTestView::sampleMessage(u"fr"_s), u"Bonjour, peux-tu relire le document demain ? Merci !"_s);
    EXPECT_EQ(WritingStyleTestView::sampleMessage(u"DE"_s), englishMessage) << "codes compare exactly";
    EXPECT_TRUE(WritingStyleTestView::sampleInstructions(u"qqx"_s).endsWith(u"Reply in qqx."_s));
}

TEST_F(WritingStyleTestViewTest, TheRequestCarriesTheStylePromptAndNoExcerpts)
{
    addProfile(u"acc-0"_s, u"Work"_s, {.mails = 8, .greeting = u"Hi"_s});
    LearningCheckpoint& profile = state.scans[0];
    // A stored excerpt together with both consents is the setup in which an excerpt could get into
    // a request. The sample must leave it out even then.
    profile.examples = std::vector<HistoricalWritingExample>{
        {.digest = QString(64, u'a'), .date = profile.observations[0].date, .language = u"en"_s,
         .recipientKey = std::nullopt, .context = WritingContext::neutral, .words = 12,
         .text = u"Hi Sam, thanks for the document, I will review it tomorrow."_s}};
    // Both choices are set before open(), so that the new store starts with them.
    defaults.setBool(MailLearningStore::keepExamplesKey, true);
    defaults.setBool(MailLearningStore::shareExamplesKey, true);
    open();
    // These two guards keep the test meaningful: without the consent or the stored excerpt, the
    // request would have no excerpts for an unrelated reason.
    ASSERT_TRUE(learning->shareExamples());
    ASSERT_TRUE(learning->saved().scans[0].examples);
    WritingStyleTestView& shown = show();
    EXPECT_EQ(shown.section()->titleLabel()->text(), u"Does this sound like you?"_s);
    EXPECT_EQ(shown.section()->subtitleLabel()->text(), u"Try a fictional reply using one account’s learned style."_s);
    EXPECT_EQ(shown.mainButton()->text(), u"Test my writing style"_s);
    EXPECT_FALSE(shown.feedbackRow()->isVisible());
    const std::size_t excludedBefore = exclusions();
    generate();

    const QString instructions =
        u"Confirm that I can review it tomorrow. This is a fictional style sample. Reply in English."_s;
    // Builds the prompt again from the stored profile with the inputs the card is expected to use.
    // The clock has not moved since the request, so time cannot make the two differ.
    const PersonalWritingContext personal =
        PersonalWriting::build(learning->saved().scans[0], englishMessage, instructions, std::nullopt, false,
                               clock.now(), store->languageRecognizer());
    ASSERT_TRUE(personal.prompt);
    // The request is compared as a whole, so an unexpected value in any compared field fails the
    // test, not just a wrong prompt.
    const DraftInput expected(englishMessage,
                              ReplyPreferences::directions(instructions, ReplyTone::personal, ReplyLength::adaptive,
                                                           false),
                              {}, ReplyFormat::email, personal.prompt, DraftEffort::standard, true, {}, {}, u"en"_s,
                              false, std::nullopt);
    ASSERT_TRUE(shown.lastRequest());
    EXPECT_EQ(*shown.lastRequest(), expected);
    EXPECT_TRUE(shown.lastRequest()->historicalExamples().isEmpty());
    EXPECT_EQ(service.count(draftsPath), 1);

    // Both replies, as received, in plain selectable text; remembered for
    // the chosen account.
    ASSERT_EQ(shown.replyCards().size(), 2u);
    EXPECT_EQ(shown.replyCards()[0].label->text(), u"Natural"_s);
    EXPECT_EQ(shown.replyCards()[0].text->text(), u"Sure, I'll <b>review</b> it tomorrow."_s);
    EXPECT_EQ(shown.replyCards()[0].text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown.replyCards()[0].text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(shown.replyCards()[1].label->text(), u"Alternative"_s);
    // One fingerprint for each of the two replies, filed under the chosen account, so the
    // program's own text is not later learned as the user's.
    EXPECT_EQ(exclusions(), excludedBefore + 2);
    ASSERT_TRUE(learning->saved().generationExclusions);
    EXPECT_TRUE(learning->saved().generationExclusions->contains(u"acc-0"_s));
    EXPECT_EQ(shown.mainButton()->text(), u"Regenerate sample"_s);
    EXPECT_TRUE(shown.feedbackRow()->isVisible());
    EXPECT_TRUE(feedbackEnabled());
    shot(u"writing-style-test-sample"_s);
}

TEST_F(WritingStyleTestViewTest, ThePickerListsReadyAccountsAndForgetsOneNoLongerReady)
{
    addProfile(u"acc-0"_s, u"Work"_s);
    addProfile(u"acc-1"_s, u"Home"_s);
    WritingStyleTestView& shown = show();
    auto* picker = shown.accountPicker()->picker();
    EXPECT_EQ(shown.accountID(), u"acc-0"_s);
    // The first option is an empty id behind the prompt to choose, so the accounts start at index
    // 1 and the picked(2) below means the second account.
    EXPECT_EQ(picker->options(), (std::vector<QString>{QString(), u"acc-0"_s, u"acc-1"_s}));
    EXPECT_EQ(picker->itemTitles(), (QStringList{u"Choose an account…"_s, u"Work"_s, u"Home"_s}));
    EXPECT_EQ(picker->currentText(), u"Work"_s);
    EXPECT_EQ(picker->accessibleName(), u"Account for writing-style sample"_s);

    generate();
    ASSERT_FALSE(shown.replies().isEmpty());
    Q_EMIT picker->picked(2);
    EXPECT_EQ(shown.accountID(), u"acc-1"_s);
    EXPECT_TRUE(shown.replies().isEmpty()) << "a new choice clears the sample";
    generate();
    ASSERT_FALSE(shown.replies().isEmpty());

    // The chosen account stops being ready: its plan is switched off.
    AccountLearningPlan home = learning->saved().plans[1];
    // Only the plan changes and the scan stays in the store, so an account counts as ready only
    // while its plan is enabled.
    home.enabled = false;
    learning->updatePlan(home);
    test::processEvents();
    ASSERT_FALSE(learning->saved().plans[1].enabled);
    EXPECT_TRUE(shown.replies().isEmpty());
    // The choice becomes empty and does not jump to the first account, although that one is still
    // ready.
    EXPECT_TRUE(shown.accountID().isEmpty());
    EXPECT_EQ(picker->currentText(), u"Choose an account…"_s);
    EXPECT_FALSE(shown.mainButton()->isEnabled());
    // No account is chosen again until the card is shown anew.
    assign([](AccountLearningState&) {});
    test::processEvents();
    EXPECT_TRUE(shown.accountID().isEmpty());
    // Hiding and showing is what makes the card choose again, and it then takes the first ready
    // account.
    shown.hide();
    shown.show();
    EXPECT_EQ(shown.accountID(), u"acc-0"_s);
    settle();
}

TEST_F(WritingStyleTestViewTest, CancelEndsAtOnceAndTheLateAnswerLeavesNoTrace)
{
    addProfile(u"acc-0"_s, u"Work"_s);
    WritingStyleTestView& shown = show();
    // A copy, since the comparison at the end would prove nothing against a reference into the
    // store's own state.
    const std::optional<std::map<QString, std::vector<GeneratedWritingFingerprint>>> excluded =
        learning->saved().generationExclusions;
    startHeld();
    test::processEvents();
    EXPECT_EQ(shown.mainButton()->text(), u"Generating sample…"_s);
    EXPECT_FALSE(shown.mainButton()->isEnabled());
    EXPECT_TRUE(shown.spinner()->isVisible());
    EXPECT_TRUE(shown.cancelButton()->isVisible());
    EXPECT_FALSE(shown.accountRow()->isEnabled());
    shot(u"writing-style-test-generating"_s);

    shown.cancelButton()->click();
    // Checked straight after the click with no events processed: the card ends the generation
    // itself and does not wait for the service.
    EXPECT_FALSE(shown.busy());
    EXPECT_FALSE(shown.spinner()->isVisible());
    EXPECT_FALSE(shown.cancelButton()->isVisible());
    EXPECT_EQ(shown.mainButton()->text(), u"Test my writing style"_s);
    EXPECT_TRUE(shown.mainButton()->isEnabled());
    // The answer is let through only after the cancellation. It must show neither replies nor an
    // error, and its text must not reach the excluded fingerprints.
    releaseHeld();
    EXPECT_TRUE(shown.replies().isEmpty());
    EXPECT_TRUE(shown.replyCards().empty());
    EXPECT_FALSE(shown.error());
    EXPECT_EQ(learning->saved().generationExclusions, excluded);
}

TEST_F(WritingStyleTestViewTest, SettingsAndAccountChangesStopAndClearTheSample)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
        QString caption;
    };
    addProfile(u"acc-0"_s, u"Work"_s);
    WritingStyleTestView& shown = show();
    AccountStoreTestAccess account(*store);
    // The first two cases also block the button and explain why in the caption. Another address
    // with the session still on clears the sample too, but leaves the caption empty and the button
    // usable, since a new sample is possible at once.
    const Case cases[] = {
        {"learned styles off", [&] { learning->setUseStyle(false); }, [&] { learning->setUseStyle(true); },
         u"Turn on learned styles above to test your profile."_s},
        {"signed out",
         [&] {
             account.setIsSignedIn(false);
             account.setEmail(std::nullopt);
         },
         [&] {
             // Restores the address before the session, the reverse of the sign-out above.
             account.setEmail(u"ada@example.com"_s);
             account.setIsSignedIn(true);
         },
         u"Sign in from Account to generate a sample."_s},
        {"another address", [&] { account.setEmail(u"grace@example.com"_s); },
         [&] { account.setEmail(u"ada@example.com"_s); }, QString()},
    };

    // Equal values assigned again change nothing.
    generate();
    feedbackButton(u"Too formal"_s)->click();
    account.setEmail(u"ada@example.com"_s);
    account.setIsSignedIn(true);
    learning->setUseStyle(true);
    test::processEvents();
    EXPECT_FALSE(shown.replies().isEmpty());
    EXPECT_TRUE(shown.feedback());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the sample and the feedback that survived the equal assignments.
        // Later cases start empty after the previous change, so both have to be made again.
        if (shown.replies().isEmpty())
            generate();
        ASSERT_FALSE(shown.replies().isEmpty());
        if (!shown.feedback())
            feedbackButton(u"Too long"_s)->click();
        ASSERT_TRUE(shown.feedback());
        c.change();
        test::processEvents();
        EXPECT_TRUE(shown.replies().isEmpty());
        EXPECT_TRUE(shown.replyCards().empty());
        EXPECT_FALSE(shown.feedback());
        EXPECT_FALSE(shown.error());
        EXPECT_EQ(shown.captionLabel()->isVisible(), !c.caption.isEmpty());
        EXPECT_EQ(shown.captionLabel()->text(), c.caption);
        EXPECT_EQ(shown.mainButton()->isEnabled(), c.caption.isEmpty());
        c.undo();
        test::processEvents();

        // A running generation stops.
        const std::size_t excluded = exclusions();
        startHeld();
        c.change();
        // The card reacts within the change itself; no events have been processed since.
        EXPECT_FALSE(shown.busy());
        releaseHeld();
        EXPECT_TRUE(shown.replies().isEmpty());
        EXPECT_EQ(exclusions(), excluded);
        c.undo();
        test::processEvents();
    }
    settle();
}

TEST_F(WritingStyleTestViewTest, OnlyAChangeOfTheChosenAccountsRequestStopsTheGeneration)
{
    addProfile(u"acc-0"_s, u"Work"_s);
    addProfile(u"acc-1"_s, u"Home"_s);
    WritingStyleTestView& shown = show();
    startHeld();

    // A batch saved for another account, and the same state again.
    assign([](AccountLearningState& next) {
        StyleObservation more = next.scans[1].observations.back();
        more.id = 99;
        more.digest = u"99"_s;
        // The id list and the processed count grow with the observation, so the other account's
        // checkpoint stays consistent.
        next.scans[1].observations.push_back(more);
        next.scans[1].ids.push_back(99);
        next.scans[1].processed += 1;
    });
    assign([](AccountLearningState&) {});
    EXPECT_TRUE(shown.busy());
    releaseHeld();
    // Both replies arrive, so the generation was left running and not stopped and started again.
    EXPECT_EQ(shown.replies().size(), 2);

    // Feedback stored for the chosen account changes its style text.
    startHeld();
    const std::size_t excluded = exclusions();
    // The style text is part of the request, and stored feedback changes it. The request under way
    // would no longer match the profile, so it is dropped quietly: no replies, no error and no new
    // fingerprints.
    assign([](AccountLearningState& next) {
        next.scans[0].feedback = std::map<QString, qint64>{{u"too_formal"_s, 1}};
    });
    EXPECT_FALSE(shown.busy());
    EXPECT_TRUE(shown.replies().isEmpty());
    EXPECT_FALSE(shown.error());
    test::processEvents();
    EXPECT_EQ(shown.mainButton()->text(), u"Test my writing style"_s);
    releaseHeld();
    EXPECT_TRUE(shown.replies().isEmpty());
    EXPECT_EQ(exclusions(), excluded);
    settle();
}

TEST_F(WritingStyleTestViewTest, FeedbackIsConfirmedOnlyWhenTheStoreCountedIt)
{
    addProfile(u"acc-0"_s, u"Work"_s);
    WritingStyleTestView& shown = show();
    generate();
    EXPECT_EQ(shown.feedbackButtons().size(), 3u);
    for (const auto& choice : WritingStyleTestView::feedbackChoices())
        EXPECT_NE(feedbackButton(choice.title), nullptr) << choice.title.toStdString();

    // Refused while the profile may not be saved: the error line, and the
    // buttons stay.
    access().setCanSave(false);
    feedbackButton(u"Too long"_s)->click();
    EXPECT_FALSE(shown.feedback());
    EXPECT_FALSE(shown.feedbackLabel()->isVisible());
    EXPECT_EQ(shown.error(), u"Couldn’t save this feedback. Please try again."_s);
    EXPECT_TRUE(shown.errorLabel()->isVisible());
    EXPECT_EQ(shown.errorLabel()->text(), u"Couldn’t save this feedback. Please try again."_s);
    EXPECT_TRUE(feedbackEnabled());
    EXPECT_EQ(storedFeedback(u"too_long"_s), 0);

    // Counted: the confirmation, and all three rest.
    access().setCanSave(true);
    // This choice is stored under the key too_formal, and the count goes from absent to 1.
    feedbackButton(u"Too formal"_s)->click();
    EXPECT_EQ(storedFeedback(u"too_formal"_s), 1);
    EXPECT_EQ(shown.feedback(), u"Saved for this account. Generate another sample to try the adjustment."_s);
    EXPECT_TRUE(shown.feedbackLabel()->isVisible());
    EXPECT_FALSE(shown.errorLabel()->isVisible());
    EXPECT_TRUE(feedbackDisabled());
    // The same kind of change stops a generation under way, but a sample that is already shown
    // stays, so the user can still read what the feedback was about.
    EXPECT_FALSE(shown.replies().isEmpty()) << "the store's new state keeps the sample";
    shot(u"writing-style-test-feedback"_s);

    // The next sample carries the feedback.
    shown.mainButton()->click();
    EXPECT_FALSE(shown.feedback()) << "a new sample clears the confirmation";
    ASSERT_TRUE(test::waitUntil([&] { return !shown.busy(); }));
    // Both optionals are asserted before the next line dereferences them. The feedback given above
    // must already shape this request.
    ASSERT_TRUE(shown.lastRequest() && shown.lastRequest()->writingStyle());
    EXPECT_TRUE(shown.lastRequest()->writingStyle()->startsWith(tooFormalSentence));
    EXPECT_TRUE(feedbackEnabled());
    settle();
}

TEST_F(WritingStyleTestViewTest, FeedbackStopsCountingAtTwenty)
{
    addProfile(u"acc-0"_s, u"Work"_s);
    // Starts at the highest count the store keeps, so a single press shows what happens at the
    // limit.
    state.scans[0].feedback = std::map<QString, qint64>{{u"too_formal"_s, 20}};
    WritingStyleTestView& shown = show();
    generate();
    feedbackButton(u"Too formal"_s)->click();
    // A press at the limit still counts as accepted: the user sees the confirmation although the
    // stored number stays at 20.
    EXPECT_TRUE(shown.feedback());
    EXPECT_EQ(storedFeedback(u"too_formal"_s), 20);
    settle();
}

TEST_F(WritingStyleTestViewTest, NotSignedInWinsOverLearnedStylesOff)
{
    struct Case {
        bool signedIn;
        bool useStyle;
        QString caption;
    };
    // The first row has both obstacles and must name the sign-in, which settles the order of the
    // two checks. The caption and the button always agree: an empty caption goes with a usable
    // button.
    const Case cases[] = {
        {false, false, u"Sign in from Account to generate a sample."_s},
        {false, true, u"Sign in from Account to generate a sample."_s},
        {true, false, u"Turn on learned styles above to test your profile."_s},
        {true, true, QString()},
    };
    addProfile(u"acc-0"_s, u"Work"_s);
    AccountStoreTestAccess account(*store);
    WritingStyleTestView& shown = show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        account.setIsSignedIn(c.signedIn);
        learning->setUseStyle(c.useStyle);
        test::processEvents();
        EXPECT_EQ(shown.captionLabel()->text(), c.caption);
        EXPECT_EQ(shown.captionLabel()->isVisible(), !c.caption.isEmpty());
        EXPECT_EQ(shown.mainButton()->isEnabled(), c.caption.isEmpty());
    }
    // Learned styles off: a press that gets through changes nothing.
    learning->setUseStyle(false);
    // No events run between the change and this press, so the card must refuse on the store's
    // current setting and not rely on the look of its button. No request is made at all.
    shown.mainButton()->click();
    EXPECT_FALSE(shown.busy());
    EXPECT_FALSE(shown.lastRequest());
}

TEST_F(WritingStyleTestViewTest, AFailureShowsItsMessageAndAnEmptyAnswerShowsNothing)
{
    service.on(draftsPath, {test::unavailableReply});
    addProfile(u"acc-0"_s, u"Work"_s);
    WritingStyleTestView& shown = show();
    const std::size_t excluded = exclusions();
    generate();
    EXPECT_EQ(shown.error(), ManagedServiceError(ManagedServiceErrorCase::unavailable).message());
    EXPECT_TRUE(shown.errorLabel()->isVisible());
    EXPECT_EQ(shown.errorLabel()->text(), *shown.error());
    EXPECT_EQ(shown.mainButton()->text(), u"Test my writing style"_s);
    EXPECT_TRUE(shown.replyCards().empty());
    // A failed request produced no text, so there is nothing to exclude from learning.
    EXPECT_EQ(exclusions(), excluded);
    shot(u"writing-style-test-failed"_s);

    // An on-device engine that drafts nothing.
    card.reset();
    auto engine = std::make_shared<test::ScriptedReplyEngine>();
    engine->answer = [](const DraftInput&) { return QList<DraftSuggestion>{}; };
    signIn(signedInSession(), {.privateEngine = engine});
    // Private mode sends the draft to the engine in place of the service; the single recorded
    // input further down confirms that route.
    test::runTask(store->privateAI().enablePrivateMode());
    WritingStyleTestView& again = show();
    generate();
    EXPECT_EQ(engine->inputs.size(), 1);
    // An answer without drafts is not an error. The card returns to its first state, with the
    // original button title and no feedback row, as if nothing had been generated.
    EXPECT_FALSE(again.error());
    EXPECT_TRUE(again.replyCards().empty());
    EXPECT_FALSE(again.feedbackRow()->isVisible());
    EXPECT_EQ(again.mainButton()->text(), u"Test my writing style"_s);
    settle();
}

TEST_F(WritingStyleTestViewTest, ThePageShowsTheCardWhileAProfileIsReadyAndRemovingItStops)
{
    // Opened with no profiles, so the page starts without the card and has to create it when a
    // ready account turns up later.
    open();
    page = std::make_unique<MailLearningView>(*learning, *store, preferences, clock, typography);
    page->resize(760, 1500);
    page->show();
    test::processEvents();
    EXPECT_EQ(page->styleTest(), nullptr);

    const AccountLearningPlan work = test::learningPlan(u"acc-0"_s, u"Work"_s);
    // The plan and its checkpoint arrive in one assignment, so the page never sees one without the
    // other.
    assign([&](AccountLearningState& next) {
        next.plans.push_back(work);
        next.scans.push_back(test::learningCheckpoint(work, clock.now(), {.mails = 12, .greeting = u"Hi"_s}));
    });
    test::processEvents();
    WritingStyleTestView* shown = page->styleTest();
    ASSERT_NE(shown, nullptr);
    test::processEvents();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->accountID(), u"acc-0"_s);
    test::saveShot(page.get(), u"writing-style-test-on-page"_s);

    const std::size_t excluded = exclusions();
    service.hold(draftsPath);
    shown->mainButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return service.waiting() == 1; }));
    // Disabling the only plan leaves no ready account and the page removes the card in the middle
    // of a request. `shown` must not be used from here on; the checks go through the page instead.
    assign([](AccountLearningState& next) { next.plans[0].enabled = false; });
    test::processEvents();
    EXPECT_EQ(page->styleTest(), nullptr);
    // The held request was given up.
    EXPECT_TRUE(test::waitUntil([&] { return service.waiting() == 0; }));
    service.release();
    test::processEvents();
    EXPECT_EQ(exclusions(), excluded);
}

} // namespace
