/*
 * Runs the single steps of the welcome as real widgets, together with the cards, dots and headline
 * they are drawn with. Most tests build one step through the step table, click its controls and
 * compare the preferences store, or change the store and compare the widgets, so both directions
 * of the binding are covered. The simulated workspace records opened pages, and the counted
 * scripting shows whether a step asked for Mail access. Pieces that need no store are tested alone
 * with exact widths, dates and colors.
 */
#include "Scrivla/Welcome/WelcomeBrandPanel.h"
#include "Scrivla/Welcome/WelcomeLook.h"
#include "Scrivla/Welcome/WelcomeOptionCard.h"
#include "Scrivla/Welcome/WelcomeSteps.h"

#include "Scrivla/Settings/NativeLanguagesView.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "ScrivlaCore/Learning/HistoryWindow.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include "tests/app/Welcome/WelcomeFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds one step without the surrounding WelcomeView. The members below are destroyed in reverse
// order, so the host and its widgets go before the services and permissions they were made from.
class WelcomeStepsTest : public test::WelcomeFixture {
protected:
    // The content of `step` alone, laid out at the column's width.
    QWidget& content(int step, std::optional<QString> website = u"https://scrivla.example"_s)
    {
        // Passing no website gives the step services without a known product site.
        m_services = std::make_unique<WelcomeServices>(services(std::move(website)));
        const WelcomeStepContext context{coordinator, permissions, *m_services, std::nullopt, QUuid::createUuid()};
        host = std::make_unique<QWidget>();
        // The host is given as the parent and is replaced by the next call, so finish with the
        // widgets of one step before asking for another.
        QWidget* made = WelcomeStepTable::standard().steps[std::size_t(step)](context, host.get());
        // heightForWidth is -1 for a widget whose height does not depend on its width; 900 then
        // stands in as a height with room to spare.
        made->resize(480, made->heightForWidth(480) > 0 ? made->heightForWidth(480) : 900);
        // The host has to be shown, since isVisible is false for a child of a hidden window.
        // Handling the events afterwards lets the layout settle before positions are read.
        host->show();
        test::processEvents();
        return *made;
    }

    // Returns a list instead of one title, so that a comparison also fails when two cards are
    // selected at once or none is.
    static QStringList selectedCards(const QWidget& root)
    {
        QStringList selected;
        for (const WelcomeOptionCard* card : root.findChildren<WelcomeOptionCard*>())
            if (card->isSelected())
                selected.append(card->title());
        return selected;
    }

    // Null when the step has no label of that name.
    static QLabel* labelNamed(const QWidget& root, const QString& name)
    {
        return root.findChild<QLabel*>(name);
    }

    WelcomePermissions permissions{*world.mail, *world.workspace, scripting};
    std::unique_ptr<WelcomeServices> m_services;
    std::unique_ptr<QWidget> host;
};

// Follows the link to the simulated workspace, which records the address instead of opening a
// browser.
TEST_F(WelcomeStepsTest, TheFirstStepLinksToTheTransparencyPageOnlyWhenTheSiteIsKnown)
{
    QWidget& first = content(0);
    auto* link = first.findChild<QPushButton*>(u"aiTransparencyLink"_s);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), u"How Scrivla uses AI"_s);
    EXPECT_TRUE(link->isEnabled());
    link->click();
    ASSERT_EQ(world.workspace->openedURLs().size(), 1u);
    EXPECT_EQ(world.workspace->openedURLs().front(), QUrl(u"https://scrivla.example/ai-transparency/"_s));
    // Reading the page must not count as moving on in the welcome.
    EXPECT_EQ(preferences.value().welcomeStep, 0);

    // Without a site the button is still there but disabled, so the layout keeps its place for it.
    QWidget& unknown = content(0, std::nullopt);
    EXPECT_FALSE(unknown.findChild<QPushButton*>(u"aiTransparencyLink"_s)->isEnabled());
}

TEST_F(WelcomeStepsTest, LongTextsWrapInsteadOfBeingCut)
{
    QWidget& first = content(0);
    // Far narrower than the 480 the step was made at, so that long texts have to break.
    first.resize(220, 2000);
    test::processEvents();
    for (const QLabel* label : first.findChildren<QLabel*>()) {
        // Shorter labels may stay on one line; 40 characters is the limit from which wrapping is
        // demanded.
        if (label->text().size() > 40) {
            EXPECT_TRUE(label->wordWrap()) << label->text().toStdString();
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    const auto* header = first.findChild<WelcomeStepHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->title()->wordWrap());
    EXPECT_TRUE(header->subtitle()->wordWrap());
}

// Goes through three widths: one where the full size fits, one where only a smaller size does, and
// one where even the smallest must cut.
TEST(WelcomeHeadline, KeepsTwoLinesShrinkingBeforeItCuts)
{
    QFont font = WelcomeLook::font(38, QFont::Bold);
    const WelcomeHeadlineFit roomy = WelcomeHeadlineFit::fit(WelcomeBrandPanel::headline, font, 38, 600);
    EXPECT_EQ(roomy.pixelSize, 38);
    EXPECT_EQ(roomy.lines, (QStringList{u"Your words."_s, u"A little lighter."_s}));
    EXPECT_FALSE(roomy.elided);

    // Find a width where the full size needs a third line but 85 % does not.
    QFont full = font;
    // The width is measured at exactly the 38 pixels that the fit starts from, or the factor below
    // would mean something else.
    full.setPixelSize(38);
    const qreal wide = QFontMetricsF(full).horizontalAdvance(u"A little lighter."_s);
    // At 90 % of its full width the second line no longer fits at 38 pixels. It does fit at 33, as
    // 33 / 38 is about 87 %, so the fit has to shrink but need not cut.
    const WelcomeHeadlineFit shrunk = WelcomeHeadlineFit::fit(WelcomeBrandPanel::headline, font, 38, wide * 0.9);
    EXPECT_LT(shrunk.pixelSize, 38);
    EXPECT_GE(shrunk.pixelSize, 33);
    EXPECT_EQ(shrunk.lines.size(), 2);
    EXPECT_FALSE(shrunk.elided);

    // Far too narrow at any allowed size: the size stops at 33 (85 % of 38 is 32.3) and the text
    // is elided, still on two lines.
    const WelcomeHeadlineFit cut = WelcomeHeadlineFit::fit(WelcomeBrandPanel::headline, font, 38, 60);
    EXPECT_EQ(cut.pixelSize, 33);
    EXPECT_EQ(cut.lines.size(), 2);
    EXPECT_TRUE(cut.elided);
}

TEST(WelcomeStepDots, SevenDotsTheLongOneAtTheStoredStep)
{
    WelcomeStepDots dots;
    // The last two pairs are outside 0 to 6 and must light the first dot, as the navigation also
    // falls back to step 0.
    for (const auto& [stored, expected] : {std::pair<qint64, int>{0, 0}, {3, 3}, {6, 6}, {7, 0}, {-2, 0}}) {
        dots.setCurrent(stored);
        const QList<QRectF> rects = dots.dotRects();
        ASSERT_EQ(rects.size(), 7) << stored;
        for (int i = 0; i < rects.size(); ++i) {
            // Exactly one dot is 26 wide; checking the others for 7 also shows that the dot of the
            // previous pair went back.
            EXPECT_EQ(rects[i].width(), i == expected ? 26 : 7) << stored << " dot " << i;
            EXPECT_EQ(rects[i].height(), 5);
        }
    }
}

TEST_F(WelcomeStepsTest, TheBrandPanelFollowsTheStoredStep)
{
    // Stored before the view exists, so this covers the first reading; the change to 6 below
    // covers following the store while the view lives.
    setStep(2);
    WelcomeView& shown = makeView();
    EXPECT_EQ(shown.brandPanel()->width(), 320);
    EXPECT_EQ(shown.brandPanel()->dots()->current(), 2);
    setStep(6);
    EXPECT_EQ(shown.brandPanel()->dots()->current(), 6);
}

// Walks through one living step: the defaults, a tone click, the same click again, the length, and
// a change from outside. The parts build on each other, so their order matters.
TEST_F(WelcomeStepsTest, VoiceStoresTheToneAloneAndFollowsTheStore)
{
    QWidget& voice = content(1);
    EXPECT_EQ(selectedCards(voice), QStringList{u"Match my writing style"_s});
    EXPECT_EQ(labelNamed(voice, u"tonePreview"_s)->text(), u"Sounds good, thanks!"_s);
    auto* picker = voice.findChild<QComboBox*>(u"replyLength"_s);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), u"As needed"_s);
    EXPECT_EQ(picker->accessibleName(), u"Default reply length"_s);
    EXPECT_EQ(picker->width(), 150);

    auto* formal = voice.findChild<WelcomeOptionCard*>(u"tone.formal"_s);
    ASSERT_NE(formal, nullptr);
    EXPECT_EQ(formal->accessibleName(), u"Formal. Respectful, considered and more traditional."_s);

    // The snapshot lets the test show that a tone click leaves the neighbouring reply settings as
    // they were.
    const ReplyPreferences before = preferences.value();
    QSignalSpy drafting(&preferences, &PreferencesStore::draftingChanged);
    voice.findChild<WelcomeOptionCard*>(u"tone.friendly"_s)->click();
    EXPECT_EQ(preferences.value().tone, ReplyTone::friendly);
    EXPECT_EQ(preferences.value().automaticQuickReplyStyle, before.automaticQuickReplyStyle);
    EXPECT_EQ(preferences.value().personalDefaultApplied, before.personalDefaultApplied);
    EXPECT_EQ(drafting.size(), 1);
    EXPECT_EQ(selectedCards(voice), QStringList{u"Warm & friendly"_s});
    // The selection is also read through accessibility, so a card that only looks selected would
    // fail.
    EXPECT_TRUE(accessibleSelected(voice.findChild<WelcomeOptionCard*>(u"tone.friendly"_s)));
    EXPECT_FALSE(accessibleSelected(formal));
    EXPECT_EQ(labelNamed(voice, u"tonePreview"_s)->text(),
              u"Thanks for reaching out! I’d be happy to help—could you tell me a little more?"_s);

    // The selected tone again: nothing new for the drafting listener.
    voice.findChild<WelcomeOptionCard*>(u"tone.friendly"_s)->click();
    // Still one signal: storing an equal tone must not make a draft be written again.
    EXPECT_EQ(drafting.size(), 1);

    // The length leaves the preview alone.
    picker->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for choices by the user, so the test
    // emits it to act as one.
    Q_EMIT picker->activated(1);
    EXPECT_EQ(preferences.value().length, ReplyLength::brief);
    EXPECT_EQ(labelNamed(voice, u"tonePreview"_s)->text(),
              u"Thanks for reaching out! I’d be happy to help—could you tell me a little more?"_s);

    // A change made elsewhere shows at once.
    ReplyPreferences value = preferences.value();
    value.tone = ReplyTone::direct;
    value.length = ReplyLength::detailed;
    // Written straight to the store; the cards and the picker have to follow without a click.
    preferences.setValue(value);
    EXPECT_EQ(selectedCards(voice), QStringList{u"Direct"_s});
    EXPECT_EQ(picker->currentText(), u"Detailed"_s);
}

TEST_F(WelcomeStepsTest, VoiceEndsWithTheNativeLanguagesOverTheSameStore)
{
    QWidget& voice = content(1);
    auto* languages = voice.findChild<NativeLanguagesView*>();
    ASSERT_NE(languages, nullptr);
    EXPECT_TRUE(languages->isVisible());
    const auto* picker = voice.findChild<QComboBox*>(u"replyLength"_s);
    // Both positions are mapped to the step, because y values are comparable only within the same
    // parent.
    EXPECT_GT(languages->mapTo(&voice, QPoint()).y(), picker->mapTo(&voice, QPoint()).y()) << "below Reply length";

    const QStringList before = preferences.value().nativeLanguages();
    // Takes the first language not in the list yet, so that adding it is a real change whatever
    // the defaults are.
    const auto code = std::ranges::find_if(TranslationLanguages::codes(),
                                           [&before](const QString& candidate) { return !before.contains(candidate); });
    ASSERT_NE(code, TranslationLanguages::codes().end());
    const QList<QAction*> offered = languages->addMenu()->actions();
    // Menu texts double an ampersand, since a single one marks the shortcut letter; the name is
    // escaped the same way before comparing.
    const auto item = std::ranges::find_if(offered, [&code](const QAction* action) {
        return action->text() == TranslationLanguages::name(*code).replace(u'&', u"&&"_s);
    });
    ASSERT_NE(item, offered.end());
    (*item)->trigger();
    // The new language goes to the end, and the order of the earlier ones is kept.
    EXPECT_EQ(preferences.value().nativeLanguages(), before + QStringList{*code});
    EXPECT_EQ(languages->rows().last()->property("languageCode").toString(), *code);

    // A change made elsewhere shows at once.
    changeNativeLanguages(preferences, [&code](ReplyPreferences& value) { value.removeNativeLanguage(*code); });
    EXPECT_EQ(preferences.value().nativeLanguages(), before);
    EXPECT_EQ(languages->rows().size(), before.size());
}

TEST_F(WelcomeStepsTest, TheToneAndHistoryGridsHaveOneColumnGap)
{
    // The space between the right edge of one card and the left edge of the next, measured in the
    // step's coordinates.
    const auto gap = [](const QWidget& step, const QString& left, const QString& right) {
        const auto* first = step.findChild<WelcomeOptionCard*>(left);
        const auto* second = step.findChild<WelcomeOptionCard*>(right);
        return second->mapTo(&step, QPoint()).x() - (first->mapTo(&step, QPoint()).x() + first->width());
    };
    // Each step is measured before the next call of content replaces it.
    EXPECT_EQ(gap(content(1), u"tone.personal"_s, u"tone.balanced"_s), WelcomeOptionCard::columnGap);
    EXPECT_EQ(gap(content(2), u"history.1"_s, u"history.6"_s), WelcomeOptionCard::columnGap);
}

TEST(WelcomeHistorySince, MonthArithmeticFollowsTheCalendar)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc = QTimeZone::utc();
    // Noon in the same zone that the text is made in, so no conversion can move the date by a day.
    const auto at = [&](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0), utc); };
    struct Case {
        HistoryWindow window;
        QDateTime now;
        QString expected;
    };
    // The first two rows hit days that the target month lacks: April has no 31st and February 2023
    // no 29th, so the last day of that month is taken. The other two keep their day.
    const Case cases[] = {
        {HistoryWindow::month, at(2025, 5, 31), u"Since Apr 30, 2025"_s},
        {HistoryWindow::year, at(2024, 2, 29), u"Since Feb 28, 2023"_s},
        {HistoryWindow::sixMonths, at(2025, 9, 12), u"Since Mar 12, 2025"_s},
        {HistoryWindow::threeYears, at(2025, 3, 12), u"Since Mar 12, 2022"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(welcomeHistorySince(c.window, c.now, english, utc), c.expected) << c.expected.toStdString();
}

// The period is saved like the tone, but neither drafting nor the automatic reply may react to it.
TEST_F(WelcomeStepsTest, HistoryStoresThePeriodWithoutTellingAnyListener)
{
    QWidget& history = content(2);
    EXPECT_EQ(selectedCards(history), QStringList{u"6 months"_s});
    auto* sixMonths = history.findChild<WelcomeOptionCard*>(u"history.6"_s);
    ASSERT_NE(sixMonths, nullptr);
    EXPECT_TRUE(sixMonths->detail().startsWith(u"Since "_s));

    QSignalSpy drafting(&preferences, &PreferencesStore::draftingChanged);
    QSignalSpy automatic(&preferences, &PreferencesStore::automaticReplyChanged);
    QSignalSpy changed(&preferences, &PreferencesStore::changed);
    history.findChild<WelcomeOptionCard*>(u"history.36"_s)->click();
    EXPECT_EQ(preferences.value().historyWindow, HistoryWindow::threeYears);
    EXPECT_EQ(selectedCards(history), QStringList{u"3 years"_s});
    history.findChild<WelcomeOptionCard*>(u"history.36"_s)->click();
    // Both clicks reach the changed signal, the second one with an equal value too, while the two
    // specialised signals stay silent.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(drafting.size(), 0);
    EXPECT_EQ(automatic.size(), 0);
    EXPECT_EQ(selectedCards(history), QStringList{u"3 years"_s});

    // The dates follow the clock at the next drawing.
    const QString before = sixMonths->detail();
    // Forty days are longer than any month, so the date on the card has to move.
    clock.advance(std::chrono::hours(24 * 40));
    // repaint draws at once instead of queueing, so the new text can be read on the next line.
    history.repaint();
    EXPECT_NE(sixMonths->detail(), before);
}

TEST(WelcomeOptionCard, DetailStopsAtTwoLinesAndFillsFollowTheSelection)
{
    // The text is repeated four times so that it overflows two lines at both widths used below.
    WelcomeOptionCard longCard(u"Match my writing style"_s,
                               QString(u"Recommended. Uses the selected account’s learned habits and the current "
                                       u"conversation. "_s)
                                   .repeated(4));
    const QStringList lines = longCard.detailLines(220);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(u"…"_s));
    WelcomeOptionCard shortCard(u"1 month"_s, u"Since May 1"_s);
    EXPECT_EQ(shortCard.heightForWidth(220), 74);
    EXPECT_EQ(shortCard.detailLines(220).size(), 1);
    EXPECT_EQ(longCard.detailLines(100).size(), 2);
    // Both widths give two lines because of the limit, so the card does not grow when it gets
    // narrower.
    EXPECT_EQ(longCard.heightForWidth(220), longCard.heightForWidth(100));

    EXPECT_EQ(shortCard.symbol(), u"circle"_s);
    EXPECT_EQ(shortCard.fill(), VelmTheme::white(0.035));
    EXPECT_EQ(shortCard.border(), VelmTheme::white(0.09));
    // Symbol, fill and border all change from the selected flag alone; the values above are the
    // unselected ones.
    shortCard.setSelected(true);
    EXPECT_EQ(shortCard.symbol(), u"checkmark.circle.fill"_s);
    EXPECT_EQ(shortCard.fill(), VelmTheme::withOpacity(WelcomeLook::cream(), 0.09));
    EXPECT_EQ(shortCard.border(), VelmTheme::withOpacity(WelcomeLook::cream(), 0.7));
    EXPECT_TRUE(accessibleSelected(&shortCard));
    EXPECT_EQ(shortCard.accessibleName(), u"1 month. Since May 1"_s);
}

// Builds the step once without access and once with it, and compares all label texts.
TEST_F(WelcomeStepsTest, ThePermissionsStepIsTheSameWhateverIsGrantedAndAsksForNothing)
{
    const auto texts = [](const QWidget& root) {
        QStringList all;
        for (const QLabel* label : root.findChildren<QLabel*>())
            all.append(label->text());
        return all;
    };
    world.mail->setTrusted(false);
    // The texts are copied out as strings, as the second call of content deletes these labels.
    const QStringList none = texts(content(3));
    world.mail->setTrusted(true);
    world.mail->launch(false);
    // The refresh may itself check the permission, so the count is taken after it; from there on
    // the step must add nothing.
    test::runTask(permissions.refresh());
    const int checks = scripting.checks.load();
    QWidget& granted = content(3);
    EXPECT_EQ(texts(granted), none);
    EXPECT_TRUE(none.contains(u"Apple Mail"_s));
    EXPECT_TRUE(none.contains(u"Capture Context"_s));

    granted.findChild<QPushButton*>(u"permissionsGuideLink"_s)->click();
    ASSERT_EQ(world.workspace->openedURLs().size(), 1u);
    EXPECT_EQ(world.workspace->openedURLs().front(), QUrl(u"https://scrivla.example/permissions/"_s));
    EXPECT_EQ(scripting.checks.load(), checks);
    // Counted from the start of the test, so the refresh must not have prompted either.
    EXPECT_EQ(scripting.prompting.load(), 0);
}

} // namespace
