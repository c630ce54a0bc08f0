/*
 * Follows a press on the scan button from the consent question to the start request that reaches
 * the store. With consent the press goes straight to the store; without it a dialog opens and the
 * answer decides. The fake store records requests, consents and goals, while the started counter
 * shows whether the button reported a scan as running. The two can differ, because a store that is
 * loading or locked refuses the start.
 */
#include "Scrivla/Learning/LearningScanButton.h"

#include "tests/app/Learning/FakeMailLearningSource.h"
#include "tests/app/Learning/LearningFixtures.h"
#include "tests/support/TestHelpers.h"

#include <QMessageBox>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class LearningScanButtonTest : public ::testing::Test {
protected:
    // Makes a new button at each call and points m_button at it; earlier ones stay alive as
    // children of the host. A title given by the test is kept, but onStarted is replaced by the
    // counter.
    LearningScanButton& button(LearningScanButton::Options options = {})
    {
        if (options.title.isEmpty())
            options.title = u"Learn my tone"_s;
        options.onStarted = [this] { ++started; };
        // In a window of its own, as a placing view has it.
        m_button = new LearningScanButton(store, std::move(options), &host);
        return *m_button;
    }
    // Picks the answer by the caption of the dialog's button, on the most recently made scan
    // button.
    void answer(const QString& choice) { test::answer(m_button->consentDialog(), choice); }

    TestClock clock;
    test::FakeMailLearningSource store{clock};
    int started = 0;
    // Declared after the store, so the buttons it owns are destroyed while the store still exists.
    QWidget host;
    LearningScanButton* m_button = nullptr;
};

TEST_F(LearningScanButtonTest, WithConsentAPressStartsAtOnce)
{
    store.consent = true;
    button({.resume = true, .accountID = u"acc-1"_s}).click();
    EXPECT_EQ(m_button->consentDialog(), nullptr);
    ASSERT_EQ(store.starts.size(), 1u);
    EXPECT_EQ(store.starts[0], (LearningStartRequest{.resume = true, .accountID = u"acc-1"_s, .incremental = false}));
    EXPECT_EQ(started, 1);
}

TEST_F(LearningScanButtonTest, TheConsentDialogAsksOnceAndCancelStoresNothing)
{
    button().click();
    QMessageBox* box = m_button->consentDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), u"Learn from your selected Sent mail?"_s);
    EXPECT_EQ(box->informativeText(),
              u"Scrivla will read only the Sent folders and date ranges you selected. It derives language, writing "
              u"habits and keyed recipient patterns on this computer and saves the profile encrypted. Learning uses no AI "
              u"call. A short style summary can accompany future cloud-generated replies. Historical excerpts are "
              u"off unless you separately enable them in Writing style."_s);
    // Allow and Cancel, with no third way out to handle.
    EXPECT_EQ(box->buttons().size(), 2);
    EXPECT_TRUE(store.starts.empty());

    answer(u"Cancel"_s);
    EXPECT_EQ(m_button->consentDialog(), nullptr);
    EXPECT_FALSE(store.consent);
    EXPECT_EQ(store.consents, 0);
    EXPECT_TRUE(store.starts.empty());
    EXPECT_EQ(started, 0);

    // Cancelling left no trace, so the next press has to ask again.
    m_button->click();
    EXPECT_NE(m_button->consentDialog(), nullptr);
}

TEST_F(LearningScanButtonTest, ConfirmingRecordsTheConsentAndStarts)
{
    button().click();
    answer(u"Allow local analysis & learn"_s);
    EXPECT_TRUE(store.consent);
    EXPECT_EQ(store.consents, 1);
    ASSERT_EQ(store.starts.size(), 1u);
    // Default options give a default request: no resume, no single account, not incremental.
    EXPECT_EQ(store.starts[0], LearningStartRequest{});
    EXPECT_TRUE(store.scanning);
    EXPECT_EQ(started, 1);
    // Later presses skip the dialog.
    m_button->click();
    EXPECT_EQ(m_button->consentDialog(), nullptr);
    EXPECT_EQ(store.starts.size(), 2u);
}

TEST_F(LearningScanButtonTest, AConfirmationTheStoreRefusesKeepsTheConsentOnly)
{
    struct Case {
        const char* name;
        bool loading;
        bool unlocked;
    };
    // The fields are reset per row because the first row leaves the consent granted, and with
    // consent the second press would open no dialog.
    for (const Case& c : {Case{"busy", true, true}, Case{"locked", false, false}}) {
        SCOPED_TRACE(c.name);
        store.consent = false;
        store.scanning = false;
        store.loading = false;
        store.unlocked = true;
        started = 0;
        button().click();
        // The store turns busy or locked while the user reads.
        store.loading = c.loading;
        store.unlocked = c.unlocked;
        // The dialog is already open at this point, so disabling its button must not swallow the
        // answer: the consent is still recorded.
        m_button->setEnabled(false);
        store.publish();
        answer(u"Allow local analysis & learn"_s);
        EXPECT_TRUE(store.consent);
        EXPECT_FALSE(store.scanning);
        EXPECT_EQ(started, 0);
    }
}

// The store is scanning after the press, and that is what counts as started, even though this
// press did not begin the run.
TEST_F(LearningScanButtonTest, APressDuringARunReportsTheRunningScan)
{
    store.consent = true;
    store.scanning = true;
    button().click();
    EXPECT_EQ(store.starts.size(), 1u);
    EXPECT_EQ(started, 1);
}

// The goal is handed over separately from the start, so it stays at 40 although the loading store
// refuses to scan.
TEST_F(LearningScanButtonTest, TheSampleGoalIsSetEvenWhenTheStartIsRefused)
{
    store.consent = true;
    store.loading = true;
    button({.sampleGoal = 40}).click();
    EXPECT_EQ(store.goals, std::vector<int>{40});
    EXPECT_EQ(store.goal, 40);
    EXPECT_FALSE(store.scanning);
    EXPECT_EQ(started, 0);

    // Without a goal the store's stays.
    store.goal = 500;
    button().click();
    EXPECT_EQ(store.goal, 500);
}

// The arrow must add at least 18 pixels to the width, so that it has room beside the title.
TEST_F(LearningScanButtonTest, TheArrowFollowsTheTitle)
{
    const int plain = button().sizeHint().width();
    const int arrowed = button({.showsArrow = true}).sizeHint().width();
    EXPECT_GE(arrowed, plain + 18);
}

} // namespace
