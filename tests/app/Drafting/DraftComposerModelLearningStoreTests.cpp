// A drafting model over the real learning store: the learned styles it may
// use, labelled with the plans' names, and recipient keys only while the
// profile is open.

#include "Scrivla/Learning/MailLearningStore.h"

#include "Platform/Language/IcuWordTokenizer.h"
#include "tests/app/Drafting/DraftComposerModelFixture.h"
#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/support/MailLearningStoreTestAccess.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/ScriptedToneSource.h"

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::StringLiterals;

namespace {

class DraftComposerModelLearningStoreTest : public DraftComposerModelTest {
protected:
    void SetUp() override
    {
        DraftComposerModelTest::SetUp();
        mailLearning = std::make_unique<MailLearningStore>(MailLearningStore::Environment{
            .source = std::make_shared<ScriptedToneSource>(),
            .defaultWindow = [] { return HistoryWindow::sixMonths; },
            .defaults = defaults,
            .clock = clock,
            .keys = keys,
            .analyzers = {words, tokenizer, recognizer},
            .repository = std::make_shared<AccountLearningRepository>(folder.file(u"Learning"_s), keys),
        });
        ASSERT_TRUE(waitUntil([this] { return mailLearning->profileStartupFinished(); }));
    }
    void TearDown() override
    {
        model.reset();
        mailLearning.reset();
        DraftComposerModelTest::TearDown();
    }

    FakeKeyProvider keys;
    platform::IcuWordTokenizer words;
    FixedRecognizer recognizer{{u"en"_s, {{u"en"_s, 0.9}}}};
    std::unique_ptr<MailLearningStore> mailLearning;
    std::unique_ptr<DraftComposerModel> model;
};

} // namespace

TEST_F(DraftComposerModelLearningStoreTest, TheModelUsesTheStoresStylesAndKeysOnlyWhileOpen)
{
    const QDateTime now = clock.now();
    AccountLearningPlan work = learningPlan(u"A1"_s, u"Work mail"_s);
    const AccountLearningPlan home = learningPlan(u"B2"_s, u"Home"_s);
    const LearningCheckpoint workScan = learningCheckpoint(work, now);
    MailLearningStoreTestAccess(*mailLearning).setSaved(
        AccountLearningState({home, work}, {learningCheckpoint(home, now), workScan}));

    model = std::make_unique<DraftComposerModel>(*store, nullptr, mailLearning.get(), ReplyPreferences(), clock,
                                                 tokenizer, workers());
    ASSERT_EQ(model->learning(), mailLearning.get());
    const QList<StyleLearningSource::ReadyScan> ready = model->learning()->readyScans(now);
    ASSERT_EQ(ready.size(), 2);
    EXPECT_EQ(ready[0].label, u"Home"_s);
    EXPECT_EQ(ready[1].label, u"Work mail"_s);
    // Two styles are ready: none is chosen by itself.
    EXPECT_EQ(model->styleAccountID(), QString());

    model->setStyleAccountID(u"A1"_s);
    model->setRecipient(u"Bob <bob@example.org>"_s);
    settle();
    ASSERT_FALSE(preparer.requests.isEmpty());
    EXPECT_EQ(preparer.requests.last().scan, workScan);
    EXPECT_TRUE(preparer.requests.last().recipientKey);

    MailLearningStoreTestAccess(*mailLearning).setCanSave(false);
    preparer.requests.clear();
    model->refreshContext();
    settle();
    ASSERT_FALSE(preparer.requests.isEmpty());
    EXPECT_EQ(preparer.requests.last().recipientKey, std::nullopt);
}
