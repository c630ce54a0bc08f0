/*
 * Drives the personal-writing privacy card against a fake learning source and checks that the
 * widgets and the source stay in step. A test sets the source's fields, builds the card through
 * view(), operates its controls and then reads both sides. Where a test changes the source behind
 * an existing card, it calls publish() before reading the widgets again. Controls that widen what
 * is kept or shared pass through a message box first, so those tests answer the box before they
 * look for a stored change.
 */
#include "Scrivla/Learning/PersonalizationPrivacyView.h"

#include "Platform/Keychain/Keychain.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "tests/app/Learning/FakeMailLearningSource.h"
#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/support/TestHelpers.h"

#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class PersonalizationPrivacyViewTest : public ::testing::Test {
protected:
    PersonalizationPrivacyView& view()
    {
        // The new card is built before the assignment destroys the old one, so a reference
        // returned by an earlier call dangles after this line. A test that calls view() repeatedly
        // must take the reference again each time.
        m_view = std::make_unique<PersonalizationPrivacyView>(store);
        m_view->resize(560, 420);
        return *m_view;
    }

    // Declaration order matters: the source is built from the clock and the card from the source,
    // and members are destroyed in reverse, so the card goes first.
    TestClock clock;
    test::FakeMailLearningSource store{clock};
    std::unique_ptr<PersonalizationPrivacyView> m_view;
};

TEST_F(PersonalizationPrivacyViewTest, TheSubtitleAndUnlockFollowTheLock)
{
    store.unlocked = false;
    PersonalizationPrivacyView& card = view();
    EXPECT_EQ(card.section()->titleLabel()->text(), u"Personal writing intelligence"_s);
    EXPECT_EQ(card.section()->subtitleLabel()->text(), u"Unlock to protect and load your saved writing profile."_s);
    EXPECT_FALSE(card.unlockButton()->isHidden());
    EXPECT_EQ(card.unlockButton()->text(), u"Unlock local writing profile…"_s);
    // Locked and idle: the controls stay usable.
    EXPECT_TRUE(card.section()->isEnabled());
    test::saveShot(&card, u"writing-privacy-locked"_s);

    // The fake counts the request and does not finish it, which leaves the card disabled. The test
    // plays the end of the unlock itself by clearing loading, setting unlocked and publishing.
    card.unlockButton()->click();
    EXPECT_EQ(store.unlocks, 1);
    EXPECT_FALSE(card.section()->isEnabled());

    store.loading = false;
    store.unlocked = true;
    store.publish();
    EXPECT_EQ(card.section()->subtitleLabel()->text(),
              u"Encrypted on this computer. Your voice, with clear privacy choices."_s);
    EXPECT_TRUE(card.unlockButton()->isHidden());
    test::saveShot(&card, u"writing-privacy"_s);
}

TEST_F(PersonalizationPrivacyViewTest, WithoutASecretStoreItSaysSoAndOffersNoUnlock)
{
    store.unlocked = false;
    // The profile is locked as well, which alone would offer the unlock button. The hidden button
    // therefore shows that a missing secret store takes precedence over the lock.
    store.noSecretStore = true;
    PersonalizationPrivacyView& card = view();
    EXPECT_EQ(card.section()->subtitleLabel()->text(), platform::noSecretStoreMessage());
    EXPECT_TRUE(card.unlockButton()->isHidden());
    EXPECT_TRUE(card.section()->isEnabled());
}

TEST_F(PersonalizationPrivacyViewTest, TheDepthPickerOffersThreeGoals)
{
    store.goal = 500;
    PersonalizationPrivacyView& card = view();
    EXPECT_EQ(card.depthPicker()->itemTitles(), (QStringList{u"Quick start · 40 examples"_s,
                                                             u"Deeper profile · up to 500"_s,
                                                             u"Broader profile · up to 1,000"_s}));
    // The goal stored before the card was built selects the row: 500 is the second of the three
    // goals, hence index 1.
    EXPECT_EQ(card.depthPicker()->currentIndex(), 1);
    // The signal is emitted directly, without opening the popup. Row 2 must reach the source as
    // the goal 1000, and the picker must follow without a publish() from the test.
    Q_EMIT card.depthPicker()->picked(2);
    EXPECT_EQ(store.goals, std::vector<int>{1000});
    EXPECT_EQ(card.depthPicker()->currentIndex(), 2);
}

TEST_F(PersonalizationPrivacyViewTest, ExcerptsAreKeptOrSharedOnlyAfterTheirConfirmation)
{
    // Pointers to members let one loop body cover both switches: one finds the box that belongs to
    // the switch, the other the flag that the box may set.
    struct Case {
        const char* name;
        QMessageBox* (PersonalizationPrivacyView::*dialog)() const;
        QString title;
        QString action;
        bool test::FakeMailLearningSource::*stored;
    };
    const Case cases[] = {
        {"keep", &PersonalizationPrivacyView::keepDialog, u"Keep local writing excerpts?"_s,
         u"Allow encrypted local examples"_s, &test::FakeMailLearningSource::keep},
        {"share", &PersonalizationPrivacyView::shareDialog, u"Share selected style excerpts with OpenAI?"_s,
         u"Allow selected excerpts for replies"_s, &test::FakeMailLearningSource::share},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // True in the share case alone. Sharing can only be switched while keeping is on, so that
        // case starts with it on, whereas the keep case has to start from off.
        store.keep = c.stored == &test::FakeMailLearningSource::share;
        store.share = false;
        PersonalizationPrivacyView& card = view();
        QAbstractButton* toggle = c.stored == &test::FakeMailLearningSource::keep
                                      ? static_cast<QAbstractButton*>(card.keepSwitch())
                                      : static_cast<QAbstractButton*>(card.shareSwitch());
        ASSERT_TRUE(toggle->isEnabled());
        // The click returns while the box is still open, so the box must not run a blocking loop
        // of its own; the test could not go on to answer it otherwise.
        toggle->click();
        QMessageBox* box = (card.*c.dialog)();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.title);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        // The switch shows the store's value, off, while the user decides.
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_FALSE(store.*c.stored);

        test::answer(box, u"Cancel"_s);
        // An answered box is no longer reported by its getter, so the second click below has to
        // produce a new one.
        EXPECT_EQ((card.*c.dialog)(), nullptr);
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_FALSE(store.*c.stored);

        toggle->click();
        test::answer((card.*c.dialog)(), c.action);
        EXPECT_TRUE(store.*c.stored);
        EXPECT_TRUE(toggle->isChecked());
    }
}

TEST_F(PersonalizationPrivacyViewTest, KeepingOffTurnsSharingOffAndDisablesIt)
{
    store.keep = true;
    store.share = true;
    PersonalizationPrivacyView& card = view();
    EXPECT_TRUE(card.shareSwitch()->isChecked());
    EXPECT_TRUE(card.shareSwitch()->isEnabled());

    // Switching off takes effect at once and asks nothing, unlike switching on. Sharing depends on
    // keeping, so its switch goes off and becomes unusable in the same step.
    card.keepSwitch()->click();
    EXPECT_EQ(card.keepDialog(), nullptr);
    EXPECT_FALSE(store.keep);
    EXPECT_FALSE(card.keepSwitch()->isChecked());
    EXPECT_FALSE(card.shareSwitch()->isChecked());
    EXPECT_FALSE(card.shareSwitch()->isEnabled());
}

TEST_F(PersonalizationPrivacyViewTest, BackgroundLearningNeedsTheAnalysisConsent)
{
    // The stored choice is on while the consent is absent: the switch still shows the stored
    // value, but it cannot be changed.
    store.incremental = true;
    PersonalizationPrivacyView& card = view();
    EXPECT_FALSE(card.incrementalSwitch()->isEnabled());
    EXPECT_TRUE(card.incrementalSwitch()->isChecked());

    store.consent = true;
    store.publish();
    // Asserted rather than expected, because click() does nothing on a disabled button and the
    // check after it would then fail for a misleading reason.
    ASSERT_TRUE(card.incrementalSwitch()->isEnabled());
    card.incrementalSwitch()->click();
    EXPECT_FALSE(store.incremental);
}

TEST_F(PersonalizationPrivacyViewTest, ABusyStoreDisablesTheCardButNotAnOpenConfirmation)
{
    // Keeping has to be on, or the share switch would be disabled and the click below would open
    // no box.
    store.keep = true;
    PersonalizationPrivacyView& card = view();
    card.shareSwitch()->click();
    ASSERT_NE(card.shareDialog(), nullptr);

    store.scanning = true;
    store.publish();
    EXPECT_FALSE(card.section()->isEnabled());
    EXPECT_FALSE(card.depthPicker()->isEnabled());
    // The button is looked up in the box after the card was disabled. It must still work, so a
    // decision begun before the scan is stored rather than lost.
    QAbstractButton* allow = confirmationButton(*card.shareDialog(), u"Allow selected excerpts for replies"_s);
    ASSERT_NE(allow, nullptr);
    EXPECT_TRUE(allow->isEnabled());
    allow->click();
    EXPECT_TRUE(store.share);
}

} // namespace

namespace {

TEST_F(PersonalizationPrivacyViewTest, ASentenceSaysWhichExcerptsAreNotKeptForWantOfADictionary)
{
    PersonalizationPrivacyView& card = view();
    EXPECT_TRUE(card.nameRemovalNotice()->isHidden());

    // The first list holds the languages whose names can be removed, the second those without a
    // usable dictionary. Only the second is named in the sentence, here Czech.
    store.coverage = {{u"en"_s, u"de"_s}, {u"cs"_s}};
    store.publish();
    EXPECT_FALSE(card.nameRemovalNotice()->isHidden());
    EXPECT_EQ(card.nameRemovalNotice()->text(),
              u"Writing excerpts in Czech are not kept or shared: no dictionary to take names out of them can be "
              u"used on this computer."_s);
    test::saveShot(&card, u"writing-privacy-no-dictionary"_s);

    // With nothing in the first list the sentence covers all excerpts and names no language, even
    // though the second list has two.
    store.coverage = {{}, {u"en"_s, u"de"_s}};
    store.publish();
    EXPECT_EQ(card.nameRemovalNotice()->text(),
              u"No writing excerpts are kept or shared: no dictionary to take names out of them can be used on "
              u"this computer."_s);

    store.coverage = {{u"en"_s}, {}};
    store.publish();
    EXPECT_TRUE(card.nameRemovalNotice()->isHidden());

    // Languages appear in the order given, not alphabetically: de, cs, it becomes "German, Czech
    // and Italian", with commas up to the last pair.
    EXPECT_EQ(PersonalizationPrivacyView::nameRemovalText({u"en"_s}, {u"de"_s, u"cs"_s, u"it"_s}),
              u"Writing excerpts in German, Czech and Italian are not kept or shared: no dictionary to take names "
              u"out of them can be used on this computer."_s);
    // No tagger at all: no language is served.
    EXPECT_EQ(PersonalizationPrivacyView::nameRemovalText({}, {}),
              u"No writing excerpts are kept or shared: no dictionary to take names out of them can be used on "
              u"this computer."_s);
}

} // namespace
