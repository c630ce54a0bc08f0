/*
 * Checks what the unlocked view shows: the line of reply defaults, the count of saved choice
 * signals, the empty line and one card per ready style. The fixture feeds it from a preferences
 * store and a fake learning source, and both can change while the view is up. Changed preferences
 * show at once, while the tests call publish() after changing the source. The last test puts the
 * view into its sheet and saves a picture of it.
 */
#include "Scrivla/Library/UnlockedReplyKnowledgeView.h"

#include "Scrivla/Library/ReplyKnowledgeView.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/app/Learning/FakeMailLearningSource.h"
#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/support/TestHelpers.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

class UnlockedReplyKnowledgeTest : public ::testing::Test {
protected:
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    // The expected date, “Mar 4, 2026”, is written the American way, so the result must not depend
    // on the locale of the machine.
    void SetUp() override { m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override
    {
        // The view goes before the source and the preferences it reads, and the locale is given
        // back only after the remaining events have run.
        view.reset();
        processEvents();
        m_locale.reset();
    }

    UnlockedReplyKnowledgeView& show(MailLearningSource* source)
    {
        view = std::make_unique<UnlockedReplyKnowledgeView>(
            UnlockedReplyKnowledgeView::Inputs{.learning = source, .preferences = preferences, .clock = clock});
        view->resize(540, 500);
        view->show();
        processEvents();
        return *view;
    }
    UnlockedReplyKnowledgeView& show() { return show(&learning); }

    void setDefaults(ReplyTone tone, ReplyLength length, bool moreCare)
    {
        // Starts from the stored value, so the preferences not named here keep their setting.
        ReplyPreferences value = preferences.value();
        value.tone = tone;
        value.length = length;
        value.moreCare = moreCare;
        preferences.setValue(value);
    }

    // A missing label gives an empty string, the same as a label without text. To prove that a
    // label is absent, look for the label itself, as the undated case does.
    static QString text(const QWidget* card, const QString& name)
    {
        const auto* label = card->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    // The titles of the style cards, in order.
    QStringList titles() const
    {
        QStringList result;
        for (const QWidget* card : view->cards())
            result.append(text(card, u"title"_s));
        return result;
    }

    TestClock clock;
    TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    PreferencesStore preferences{defaults};
    FakeMailLearningSource learning{clock};
    std::unique_ptr<UnlockedReplyKnowledgeView> view;
};

// Adds nothing to the fixture, but gives the picture test a suite name of its own, so that a test
// filter can pick it or leave it out.
class UnlockedReplyKnowledgeShots : public UnlockedReplyKnowledgeTest {};

} // namespace

TEST_F(UnlockedReplyKnowledgeTest, TheDefaultsLine)
{
    struct Case {
        ReplyTone tone;
        ReplyLength length;
        bool moreCare;
        QString line;
    };
    // The words shown aren't the names of the values: balanced reads “Professional” and adaptive
    // reads “As needed”.
    const Case cases[] = {
        {ReplyTone::personal, ReplyLength::adaptive, false, u"Match my writing style · As needed · Standard reasoning"_s},
        {ReplyTone::balanced, ReplyLength::brief, true, u"Professional · Brief · More care"_s},
        {ReplyTone::friendly, ReplyLength::detailed, false, u"Warm & friendly · Detailed · Standard reasoning"_s},
        {ReplyTone::formal, ReplyLength::adaptive, true, u"Formal · As needed · More care"_s},
        {ReplyTone::direct, ReplyLength::brief, false, u"Direct · Brief · Standard reasoning"_s},
    };
    // Shown once, before the loop, so the cases prove that an open view follows the preferences.
    show();
    for (const Case& c : cases) {
        // A change of the settings shows at once.
        setDefaults(c.tone, c.length, c.moreCare);
        EXPECT_EQ(view->defaultsLabel()->text(), c.line);
    }
}

TEST_F(UnlockedReplyKnowledgeTest, NothingReadyShowsTheEmptyLineAndTheDefaults)
{
    learning.learnChoices = false;
    // A missing source must look like one with nothing learned and learning switched off. The real
    // source comes last because the view left open is the one that publish() updates below.
    for (MailLearningSource* source : std::array<MailLearningSource*, 2>{nullptr, &learning}) {
        show(source);
        EXPECT_TRUE(view->cards().isEmpty());
        EXPECT_TRUE(view->emptyLabel()->isVisible());
        EXPECT_EQ(view->emptyLabel()->text(),
                  u"No learned styles yet. Choose accounts in Writing style to get started."_s);
        EXPECT_TRUE(view->divider()->isVisible());
        EXPECT_EQ(view->defaultsHeading()->text(), u"Reply defaults"_s);
        EXPECT_EQ(view->signalsLabel()->text(), u"0 saved reply-choice signals · preference learning off"_s);
    }

    learning.learnChoices = true;
    learning.choiceSignals = 12'345;
    learning.publish();
    // The number is written without a thousands separator, even with the American locale set.
    EXPECT_EQ(view->signalsLabel()->text(), u"12345 saved reply-choice signals · preference learning on"_s);
}

TEST_F(UnlockedReplyKnowledgeTest, OneCardPerReadyStyle)
{
    const QDateTime now = clock.now();
    // Mail's own name stays with the folder when no plan carries its id.
    AccountLearningPlan moved = learningPlan(u"moved"_s, u"Moved"_s);
    // The folder's id “old-id” matches no plan, so the card falls back on the name kept in the
    // folder and not on the plan's “Moved”.
    moved.folder = sentFolder(u"old-id"_s, u"Old Mail name"_s);
    const AccountLearningPlan work = learningPlan(u"work"_s, u"Work"_s);
    learning.state.plans = {work, moved, learningPlan(u"unready"_s, u"Unready"_s)};
    LearningCheckpoint workScan = learningCheckpoint(work, now, {.mails = 6});
    // Differs from the plan's name on purpose of the check: a plan with this id exists, so the
    // title has to be “Work”.
    workScan.folder.accountName = u"Mail’s name"_s;
    // Given in the system's own time zone, so that the local date is 4 March wherever the test
    // runs.
    workScan.completedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 41), QTimeZone::systemTimeZone());
    // Three scans go in, but the one with 2 mails isn't ready, which leaves two cards in the order
    // of the plans.
    learning.state.scans = {workScan, learningCheckpoint(moved, now),
                            learningCheckpoint(learning.state.plans[2], now, {.mails = 2})};
    show();
    // Stops the test here if the count is wrong, as first() must not be called on an empty list.
    ASSERT_EQ(view->cards().size(), 2);
    EXPECT_EQ(titles(), (QStringList{u"Work"_s, u"Old Mail name"_s}));
    const QWidget* first = view->cards().first();
    EXPECT_EQ(text(first, u"examples"_s), u"6 usable examples"_s);
    EXPECT_EQ(text(first, u"summary"_s), workScan.style(now).summary());
    EXPECT_TRUE(first->findChild<QLabel*>(u"summary"_s)->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Only the beginning is fixed, so the line may go on after the date.
    EXPECT_TRUE(text(first, u"learned"_s).startsWith(u"Learned Mar 4, 2026"_s)) << text(first, u"learned"_s).toStdString();
    EXPECT_FALSE(view->emptyLabel()->isVisible());

    // A ready scan without a completion date has no date line.
    LearningCheckpoint undated = workScan;
    undated.completedAt.reset();
    // A list set here takes the place of what the state would give: two styles there are still
    // ready, yet a single card remains.
    learning.readyList = QList<StyleLearningSource::ReadyScan>{{u"work"_s, u"Work"_s, undated}};
    learning.publish();
    ASSERT_EQ(view->cards().size(), 1);
    EXPECT_FALSE(view->cards().first()->findChild<QLabel*>(u"learned"_s));
}

TEST_F(UnlockedReplyKnowledgeShots, TheUnlockedSheet)
{
    const QDateTime now = clock.now();
    const AccountLearningPlan work = learningPlan(u"work"_s, u"Work"_s);
    const AccountLearningPlan home = learningPlan(u"home"_s, u"Home"_s);
    learning.state.plans = {work, home};
    // With 12 and 7 mails both styles are ready, so the picture holds two cards, one learned from
    // English and one from German.
    learning.state.scans = {learningCheckpoint(work, now, {.mails = 12, .language = u"en"_s, .greeting = u"Hi"_s}),
                            learningCheckpoint(home, now, {.mails = 7, .language = u"de"_s, .greeting = u"Hallo"_s})};
    learning.choiceSignals = 14;
    // Set before the view is built, so the defaults line in the picture reads “Warm & friendly ·
    // Brief · More care”.
    setDefaults(ReplyTone::friendly, ReplyLength::brief, true);
    // Declared before the sheet that uses it, and therefore destroyed after it.
    AppTypography typography{{}};
    ReplyKnowledgeSheet sheet(new UnlockedReplyKnowledgeView({.learning = &learning, .preferences = preferences,
                                                              .clock = clock}),
                              typography);
    sheet.show();
    // Lets the pending events run, so that the sheet is laid out before its cards are counted and
    // the picture is taken.
    processEvents();
    EXPECT_EQ(sheet.content()->cards().size(), 2);
    saveShot(&sheet, u"knowledge-unlocked"_s);
}
