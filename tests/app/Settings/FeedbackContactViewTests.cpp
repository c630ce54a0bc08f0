/*
 * Drives the feedback page through its widgets and checks the outcome both on the page and in the
 * form model behind it. An edit goes from a field into the model, and the model's error and notice
 * come back as two separate lines. The fixture owns one model and builds pages on it one after
 * another, so texts and messages outlive a closed page. The account store is a second source: it
 * can fill in the reply address. Events must be processed after showing a page or changing the
 * account, because the widgets are read right afterwards.
 */
#include "Scrivla/Settings/FeedbackContactView.h"

#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"
#include "Platform/Pasteboard/InMemoryPasteboard.h"
#include "Scrivla/Settings/FeedbackFormModel.h"
#include "Scrivla/Settings/SettingsView.h"
#include "Scrivla/Settings/FeedbackTopicPicker.h"
#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"

#include "tests/app/Settings/SettingsShots.h"
#include "tests/app/Settings/SettingsTestCoordinator.h"
#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/app/support/AccountStoreFixture.h"
#include "tests/app/support/Contrast.h"
#include "tests/support/TestHelpers.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using test::processEvents;

namespace {

const QString support = u"help@scrivla.example"_s;

class FeedbackContactViewTest : public test::AccountStoreFixture {
protected:
    // Fixes the group separator, so that the counter reads "4,000" on any machine. It is optional
    // because it may take effect only after the base fixture's SetUp has run.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        m_locale.emplace(QLocale(u"en_US"_s));
        // The handler reads mailAccepts when a URL is opened, not when it is registered, so a test
        // can flip the flag between two calls.
        workspace.setURLHandler(u"mailto"_s, [this](const QUrl&) { return mailAccepts; });
    }

    // Builds the page on the fixture's form instead of a new one, so a second call shows what an
    // earlier page left behind. The display preferences are attached before the page is shown, and
    // a later change to them reaches the open page. The width decides whether name and address
    // share a row.
    std::unique_ptr<FeedbackContactView> makePage(int width = 720)
    {
        auto page = std::make_unique<FeedbackContactView>(form, *store, typography);
        VelmDisplay::set(page.get(), &display);
        page->resize(width, 1000);
        page->show();
        processEvents();
        return page;
    }

    // Sets what a message needs in order to be accepted. The name is left out because a message
    // without one is valid too.
    void fillValid()
    {
        form.setEmail(u"ada@example.com"_s);
        form.setSubject(u"Hello"_s);
        form.setMessage(u"Thanks."_s);
    }

    // Reads the palette, that is, the colour the label is told to use and not the pixels on
    // screen.
    static QColor color(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

    // Writes the address straight into the store, without a sign-in, and then lets events run so
    // that an open page has reacted before the caller looks at the form.
    void setAccountEmail(std::optional<QString> email)
    {
        AccountStoreTestAccess(*store).setEmail(std::move(email));
        processEvents();
    }

    platform::InMemoryPasteboard pasteboard;
    bool mailAccepts = true;
    // Must stay below pasteboard and mailAccepts: members are built in the order they are
    // declared, and the form takes the pasteboard in its constructor. The fixed "6.1" gives the
    // system line "Linux 6.1.0" whatever system the tests run on.
    FeedbackFormModel form{workspace, pasteboard, support, [] { return u"6.1"_s; }};
    platform::InMemoryDisplayPreferences display;
    AppTypography typography{{}};
};

TEST_F(FeedbackContactViewTest, TheChipsSwitchTheTextsAndKeepWhatWasTyped)
{
    auto page = makePage();
    const auto& chips = page->topicPicker()->chips();
    EXPECT_EQ(chips[0]->text(), u"Feedback"_s);
    EXPECT_EQ(chips[1]->text(), u"Report an issue"_s);
    EXPECT_EQ(chips[2]->text(), u"Contact"_s);
    EXPECT_TRUE(accessibleSelected(chips[0]));
    EXPECT_EQ(page->topicPicker()->accessibleName(), u"Message type"_s);

    page->subjectField()->setText(u"Typed subject"_s);
    page->messageField()->setPlainText(u"Typed message"_s);
    // A change of topic swaps the placeholder and the hint. The typed subject and message have to
    // stay in the model as they are.
    chips[1]->click();
    EXPECT_EQ(form.topic(), FeedbackTopic::problem);
    EXPECT_TRUE(accessibleSelected(chips[1]));
    EXPECT_FALSE(accessibleSelected(chips[0]));
    EXPECT_EQ(page->subjectField()->placeholderText(), u"What isn’t working?"_s);
    EXPECT_EQ(page->hintLabel()->text(), u"Tell us what happened, what you expected, and how to reproduce it."_s);
    EXPECT_EQ(form.subject(), u"Typed subject"_s);
    EXPECT_EQ(form.message(), u"Typed message"_s);

    // The highlight slides there, or jumps under reduce motion.
    const QRect target = page->topicPicker()->chipRect(FeedbackTopic::problem);
    // Checked before any events run, while the slide started by the click is still under way. Its
    // end is then waited for, since the highlight has its final place only once the animation has
    // stopped.
    EXPECT_EQ(page->topicPicker()->slide().state(), QAbstractAnimation::Running);
    ASSERT_TRUE(test::waitUntil([&page] { return page->topicPicker()->slide().state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(page->topicPicker()->highlight()->geometry(), target);
    // The open page reads these preferences at the next click. That click must leave the highlight
    // in place by the time it returns, so nothing is waited for below.
    display.setSettings({.reduceMotion = true});
    chips[2]->click();
    EXPECT_EQ(page->topicPicker()->slide().state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(page->topicPicker()->highlight()->geometry(), page->topicPicker()->chipRect(FeedbackTopic::contact));
    // The curve has to begin at 0 and end at 1, otherwise the highlight would jump at the start or
    // come to rest beside its chip.
    EXPECT_NEAR(FeedbackTopicPicker::spring(0), 0, 1e-9);
    EXPECT_NEAR(FeedbackTopicPicker::spring(1), 1, 1e-6);
}

TEST_F(FeedbackContactViewTest, TheCounterCountsCharactersAsSeen)
{
    auto page = makePage();
    // Three emoji held together by two zero-width joiners: five code points and eight UTF-16
    // units, but one character to the reader. Counting QString units would show 8 here.
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    struct Case {
        QString message;
        QString shown;
        bool warm;
    };
    // The limit is inclusive: 4,000 keeps the quiet colour and 4,001 turns warm. The last case
    // shows that the counter takes the text untrimmed, as 3,999 letters and two line breaks make
    // 4,001.
    for (const Case& c : {Case{QString(128, u'a'), u"128 / 4,000"_s, false},
                          Case{QString(4000, u'a'), u"4,000 / 4,000"_s, false},
                          Case{QString(4001, u'a'), u"4,001 / 4,000"_s, true}, Case{family, u"1 / 4,000"_s, false},
                          Case{QString(3999, u'a') + u"\n\n"_s, u"4,001 / 4,000"_s, true}}) {
        page->messageField()->setPlainText(c.message);
        EXPECT_EQ(page->counterLabel()->text(), c.shown);
        EXPECT_EQ(color(page->counterLabel()), c.warm ? VelmTheme::coral() : VelmTheme::secondaryText());
    }
    // Trimmed, 3,999 characters are a valid message.
    form.setEmail(u"ada@example.com"_s);
    form.setSubject(u"Hi"_s);
    // The form still holds the last case's text, so the counter stands above the limit while the
    // copy goes through. Counter and validation deliberately measure different things here: the
    // raw text and the trimmed one.
    page->copyButton()->click();
    EXPECT_FALSE(form.error());
    EXPECT_TRUE(form.notice());
}

TEST_F(FeedbackContactViewTest, EveryEditClearsBothLinesButTheFirstShowDoesNot)
{
    using Edit = std::function<void(FeedbackContactView&)>;
    // The new values differ from those fillValid sets, because a line edit that is given the text
    // it already holds reports no change and would clear nothing.
    const Edit edits[] = {
        [](FeedbackContactView& page) { page.topicPicker()->chips()[2]->click(); },
        [](FeedbackContactView& page) { page.nameField()->setText(u"Ada"_s); },
        [](FeedbackContactView& page) { page.emailField()->setText(u"ada@example.org"_s); },
        [](FeedbackContactView& page) { page.subjectField()->setText(u"Other"_s); },
        [](FeedbackContactView& page) { page.messageField()->setPlainText(u"Other"_s); },
        [](FeedbackContactView& page) { page.appInfoSwitch()->click(); },
    };
    fillValid();
    for (const Edit& edit : edits) {
        // The copy comes first. It succeeds and leaves a notice, and the refused draft then adds
        // an error without touching that notice. In the reverse order the successful copy would
        // clear the error.
        form.copyMessage();
        mailAccepts = false;
        form.openEmailDraft();
        mailAccepts = true;
        ASSERT_TRUE(form.error() && form.notice());
        // Built after both messages exist, so that filling the fields from the model for the first
        // time would be noticed if it counted as an edit.
        auto page = makePage();
        EXPECT_TRUE(page->errorLine()->isVisible()) << "the first show removes nothing";
        EXPECT_TRUE(page->noticeLine()->isVisible());
        edit(*page);
        EXPECT_FALSE(form.error());
        EXPECT_FALSE(form.notice());
        EXPECT_FALSE(page->errorLine()->isVisible());
        // Puts the known texts back, so that the next round's edit is a real change again.
        fillValid();
    }
    // The prefill is an edit too.
    form.setEmail({});
    // The subject stays empty to the end, so the error further down disappears because of the edit
    // and not because the form has become valid.
    form.setSubject({});
    form.copyMessage();
    ASSERT_TRUE(form.error());
    // No page exists at this point. The address is already in the store when the next page opens,
    // and taking it over is the change that removes the error.
    setAccountEmail(u"ada@example.com"_s);
    auto page = makePage();
    EXPECT_EQ(form.email(), u"ada@example.com"_s);
    EXPECT_FALSE(form.error());
}

TEST_F(FeedbackContactViewTest, AnEmptyReplyAddressTakesTheAccountsAddress)
{
    struct Case {
        QString typed;
        std::optional<QString> account;
        QString expected;
    };
    // Only a truly empty address is replaced. A single space counts as typed and stays, as does an
    // address of the user's own.
    for (const Case& c : {Case{{}, u"ada@example.com"_s, u"ada@example.com"_s}, Case{u" "_s, u"ada@example.com"_s, u" "_s},
                          Case{u"mine@example.com"_s, u"ada@example.com"_s, u"mine@example.com"_s},
                          Case{{}, std::nullopt, {}}}) {
        // The account starts without an address, so that in the first three cases it arrives while
        // the page is already open.
        setAccountEmail(std::nullopt);
        form.setEmail(c.typed);
        auto page = makePage();
        setAccountEmail(c.account);
        EXPECT_EQ(form.email(), c.expected) << c.typed.toStdString();
    }
    // A cleared address is filled at the next sign-in.
    setAccountEmail(u"ada@example.com"_s);
    auto page = makePage();
    page->emailField()->clear();
    setAccountEmail(u"grace@example.com"_s);
    EXPECT_EQ(form.email(), u"grace@example.com"_s);
}

TEST_F(FeedbackContactViewTest, TheNameAndAddressStandSideBySideOnlyWhenThereIsRoom)
{
    auto wide = makePage(720);
    // Both positions are mapped to the page, since a y value by itself is relative to a widget's
    // own parent.
    EXPECT_EQ(wide->nameField()->mapTo(wide.get(), QPoint()).y(), wide->emailField()->mapTo(wide.get(), QPoint()).y());
    auto narrow = makePage(400);
    EXPECT_LT(narrow->nameField()->mapTo(narrow.get(), QPoint()).y(),
              narrow->emailField()->mapTo(narrow.get(), QPoint()).y());
    // The pair's height depends on its width: at 300 the fields are stacked and at 700 they share
    // a row. A layout that did not ask for the height at a given width could not reserve room for
    // the second row.
    EXPECT_TRUE(narrow->fieldPair()->hasHeightForWidth());
    EXPECT_GT(narrow->fieldPair()->heightForWidth(300), narrow->fieldPair()->heightForWidth(700));
}

TEST_F(FeedbackContactViewTest, TheLinesShowPlainTextErrorFirst)
{
    fillValid();
    form.copyMessage();
    mailAccepts = false;
    form.openEmailDraft();
    auto page = makePage();
    ASSERT_TRUE(page->errorLine()->isVisible() && page->noticeLine()->isVisible());
    EXPECT_LT(page->errorLine()->y(), page->noticeLine()->y());
    // Plain text keeps a message or an address from being read as markup.
    EXPECT_EQ(page->errorLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->noticeLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->errorLabel()->accessibleName(), *form.error());
    EXPECT_EQ(page->supportAddressLabel()->text(), support);
    EXPECT_EQ(page->supportAddressLabel()->textFormat(), Qt::PlainText);
}

TEST_F(FeedbackContactViewTest, TheAppInfoPreviewIsOneLineAndTheDirectRowOpensMail)
{
    auto page = makePage();
    EXPECT_TRUE(page->appInfoPreview()->isVisible());
    // The system details take several lines in the message body, but the preview has to fit them
    // on one.
    EXPECT_FALSE(page->appInfoPreview()->text().contains(u'\n'));
    EXPECT_TRUE(page->appInfoPreview()->text().endsWith(u" · Linux 6.1.0"_s));
    // The switch is on in a new form, so this click turns it off. The preview goes, while the
    // privacy line stays.
    page->appInfoSwitch()->click();
    EXPECT_FALSE(page->appInfoPreview()->isVisible());
    EXPECT_TRUE(page->privacyLine()->isVisible());

    const auto before = form.notice();
    // Mail refuses the link, yet the form's error and notice must stay as they were: the direct
    // row does not report through the form. The workspace records the URL even when the handler
    // turns it down.
    mailAccepts = false;
    page->directContactButton()->click();
    ASSERT_FALSE(workspace.openedURLs().empty());
    EXPECT_EQ(workspace.openedURLs().back(), QUrl(u"mailto:"_s + support));
    EXPECT_EQ(form.notice(), before);
    EXPECT_FALSE(form.error());
}

// The small texts of the form, the name's "Optional" note and the footnote
// under the app-info switch, are read like any text of the page: in the
// settings window, over its backdrop, card and panel, their ink stands at
// least 4.5:1 against what they are drawn on.
TEST_F(FeedbackContactViewTest, TheSmallTextsAreReadableOnTheirGround)
{
    test::TestSettingsCoordinator coordinator;
    // Chosen before the window is built, so that the window opens on the feedback page.
    coordinator.setSettingsSection(SettingsPageName::feedbackContact);
    SettingsView window(coordinator, *store, workspace, typography, SettingsPageTable::standard());
    window.resize(1024, 768);
    window.show();
    processEvents();
    auto* page = window.findChild<FeedbackContactView*>();
    ASSERT_NE(page, nullptr);
    QLabel* note = nullptr;
    // The note is looked up by its text. Should several labels read the same, the last one found
    // is measured.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text() == u"Optional"_s)
            note = label;
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(page->privacyLine()->text(), u"Only the fields above and the selected version details are included."_s);

    for (QLabel* text : {note, page->privacyLine()}) {
        // The measurement uses a picture of the window, so the text has to be scrolled into view
        // first and the scrolling has to be carried out.
        window.pageArea()->ensureWidgetVisible(text);
        processEvents();
        ASSERT_TRUE(text->isVisible());
        const QImage shown = window.grab().toImage();
        // Moves the label's contents rectangle into window coordinates, which are those of the
        // grabbed picture.
        const QRect area = text->contentsRect().translated(text->mapTo(&window, QPoint(0, 0)));
        ASSERT_TRUE(shown.rect().contains(area)) << text->text().toStdString();
        // Ink and ground are taken from the painted pixels, so the backdrop, card and panel
        // beneath the text are part of the result. A negative inkRight means that no ink was
        // found.
        const test::PaintedText painted = test::paintedText(shown, area);
        ASSERT_GE(painted.inkRight, 0) << text->text().toStdString() << " shows nothing";
        EXPECT_GE(painted.contrast(), 4.5) << text->text().toStdString() << ": " << painted.ink.name().toStdString()
                                           << " on " << painted.ground.name().toStdString();
    }
}

TEST_F(FeedbackContactViewTest, WithoutASupportAddressTheDirectRowIsHidden)
{
    auto addressed = makePage();
    EXPECT_TRUE(addressed->directContactRow()->isVisible());
    // A second model on the same workspace and pasteboard, with no support address. It is declared
    // before its page, so the page is destroyed first.
    FeedbackFormModel unaddressed(workspace, pasteboard, QString(), [] { return u"6.1"_s; });
    FeedbackContactView page(unaddressed, *store, typography);
    VelmDisplay::set(&page, &display);
    page.resize(720, 1000);
    page.show();
    processEvents();
    EXPECT_FALSE(page.directContactRow()->isVisible());
    EXPECT_TRUE(page.copyButton()->isVisible());
}

TEST_F(FeedbackContactViewTest, LeavingAndComingBackShowsTheSameForm)
{
    {
        auto page = makePage();
        page->nameField()->setText(u"Ada"_s);
        page->subjectField()->setText(u"Hi"_s);
        // No reply address was entered, so the copy ends in the error that the second page is
        // expected to show again.
        page->copyButton()->click();
        test::saveShot(page.get(), u"settings-feedback-error"_s);
    }
    auto page = makePage();
    EXPECT_EQ(page->nameField()->text(), u"Ada"_s);
    EXPECT_EQ(page->subjectField()->text(), u"Hi"_s);
    EXPECT_TRUE(page->errorLine()->isVisible());
    EXPECT_EQ(page->errorLabel()->text(), u"Enter a valid email address so we can reply."_s);
    // Removes the error for the second picture. The events have to run before the line is gone
    // from the page.
    form.clearMessages();
    processEvents();
    test::saveShot(page.get(), u"settings-feedback"_s);
}

} // namespace
