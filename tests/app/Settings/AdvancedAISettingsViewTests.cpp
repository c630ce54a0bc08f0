/*
 * Runs the card of used models and the settings page that holds it against a scripted service and
 * a test account store. A typical test signs in, sets the answer for the diagnostics path, shows a
 * card, waits until loading has ended and then reads its labels. Holding the service keeps a
 * request unanswered, which makes the loading state and late answers testable. The page tests
 * reuse the card's fixture and add the stored preference, the folding usage section, the
 * evaluation window and the line about the last generation.
 */
#include "Scrivla/Settings/AdvancedAISettingsView.h"
#include "Scrivla/Settings/ModelsUsedCard.h"

#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Model/ReplyEngineMetadata.h"

#include "tests/app/Settings/SettingsShots.h"
#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/support/TestHelpers.h"

#include <QDialog>
#include <QLabel>
#include <QScrollArea>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using test::processEvents;
using test::waitUntil;

namespace {

const QString diagnosticsPath = u"v1/diagnostics"_s;

// Builds a successful answer: one pair ("automatic", 2) becomes
// {"days":30,"models":[{"model":"automatic","count":2}]}. The card accepts 30 days and treats 29
// as an error, so the default has to stay at 30.
HTTPResult usageReply(const QList<std::pair<QString, int>>& models, int days = 30)
{
    QStringList entries;
    for (const auto& [model, count] : models)
        entries << uR"({"model":"%1","count":%2})"_s.arg(model).arg(count);
    return {uR"({"days":%1,"models":[%2]})"_s.arg(days).arg(entries.join(u',')).toUtf8(), 200};
}

class ModelsUsedCardTest : public test::AuthorizedStoreFixture {
protected:
    // Optional so that it can be set in SetUp, once the base fixture is ready, and then held for
    // the whole test. Expected texts such as "6,000" and "88%" are written for en_US.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override
    {
        AuthorizedStoreFixture::SetUp();
        m_locale.emplace(QLocale(u"en_US"_s));
    }

    // The caller owns the card, so each call gives a fresh one on the same store, and letting go
    // of the pointer ends it.
    std::unique_ptr<ModelsUsedCard> showCard()
    {
        auto card = std::make_unique<ModelsUsedCard>(*store);
        card->resize(520, 300);
        card->show();
        return card;
    }

    // Says only that no load is running. It is also true when there are no figures, so tests that
    // need a result ask for bar() or error() as well.
    static bool settled(const ModelsUsedCard& card) { return !card.loading(); }

    // Reads one label per row, top to bottom. Each row must contain a label with that object name,
    // because the result of findChild is used without a null check.
    static QStringList column(const ModelsUsedCard& card, const QString& name)
    {
        QStringList texts;
        for (QWidget* row : card.rows())
            texts << row->findChild<QLabel*>(name)->text();
        return texts;
    }
};

TEST_F(ModelsUsedCardTest, EntriesAreOrderedColouredAndShared)
{
    struct Case {
        QList<std::pair<QString, int>> models;
        QStringList names;
        QStringList percents;
    };
    // Equal counts fall back to alphabetical order, whatever order the service sent. Exact halves
    // round to the even number: 1 of 8 is 12.5 and shows 12%, 7 of 8 is 87.5 and shows 88%, 3 of 8
    // is 37.5 and shows 38%, 5 of 8 is 62.5 and shows 62%. Shares are rounded one by one, so three
    // thirds add up to 99%.
    const Case cases[] = {
        {{{u"gpt-6.1-sol"_s, 3}, {u"automatic"_s, 3}, {u"gpt-6-luna"_s, 3}},
         {u"Automatic"_s, u"GPT-6 Luna"_s, u"GPT-6.1 Sol"_s},
         {u"33%"_s, u"33%"_s, u"33%"_s}},
        {{{u"automatic"_s, 1}, {u"gpt-6-luna"_s, 7}}, {u"GPT-6 Luna"_s, u"Automatic"_s}, {u"88%"_s, u"12%"_s}},
        {{{u"automatic"_s, 3}, {u"gpt-6-luna"_s, 5}}, {u"GPT-6 Luna"_s, u"Automatic"_s}, {u"62%"_s, u"38%"_s}},
        {{{u"o9-mini"_s, 1}}, {u"o9-mini"_s}, {u"100%"_s}},
    };
    signIn(signedInSession());
    for (const Case& c : cases) {
        service.on(diagnosticsPath, {usageReply(c.models)});
        auto card = showCard();
        ASSERT_TRUE(waitUntil([&card] { return settled(*card) && card->bar(); }));
        EXPECT_EQ(column(*card, u"name"_s), c.names);
        EXPECT_EQ(column(*card, u"percent"_s), c.percents);
    }
    // An unknown id: shown raw, in the tooltip and in the accessible name; a
    // count of 1 reads "1 generation".
    auto card = showCard();
    // The service still gives the answer of the last case, a single o9-mini generation, so this
    // part depends on that case staying last.
    ASSERT_TRUE(waitUntil([&card] { return settled(*card) && card->bar(); }));
    QWidget* row = card->rows().first();
    EXPECT_TRUE(row->findChild<QLabel*>(u"name"_s)->toolTip().contains(u"o9-mini"_s));
    EXPECT_EQ(row->accessibleName(), u"o9-mini, 1 of 1 completed generation"_s);
    EXPECT_EQ(row->findChild<QLabel*>(u"count"_s)->text(), u"1 generation"_s);

    const auto colors = ModelsUsedCard::colors();
    EXPECT_EQ(colors[0], VelmTheme::teal());
    EXPECT_EQ(colors[1], VelmTheme::coral());
    EXPECT_EQ(colors[2], VelmTheme::lavender());
}

// The list is five rows high however many entries there are, and the sixth is reached by
// scrolling.
TEST_F(ModelsUsedCardTest, SixEntriesShowFiveRowsThatScroll)
{
    signIn(signedInSession());
    service.on(diagnosticsPath, {usageReply({{u"m-a"_s, 6000}, {u"m-b"_s, 5}, {u"m-c"_s, 4}, {u"m-d"_s, 3},
                                             {u"m-e"_s, 2}, {u"m-f"_s, 1}})});
    auto card = showCard();
    ASSERT_TRUE(waitUntil([&card] { return settled(*card) && card->bar(); }));
    EXPECT_EQ(card->rows().size(), 6);
    EXPECT_EQ(card->list()->height(), 5 * card->rows().first()->height());
    // The rows stand on the card: nothing fills the list behind them.
    EXPECT_FALSE(card->list()->widget()->autoFillBackground());
    EXPECT_FALSE(card->list()->viewport()->autoFillBackground());
    EXPECT_EQ(column(*card, u"count"_s).first(), u"6,000 generations"_s);
    // The total is the sum of the six counts, 6000 + 5 + 4 + 3 + 2 + 1 = 6015.
    EXPECT_EQ(card->summaryLabel()->text(), u"6,015 completed · final model per generation"_s);
    // The accessible name leaves out the thousands separator that the visible labels have.
    EXPECT_EQ(card->rows().first()->accessibleName(), u"m-a, 6000 of 6015 completed generations"_s);
}

TEST_F(ModelsUsedCardTest, TheBarKeepsTheRatiosAndFillsTheWidthExactly)
{
    const QList<ModelShareBar::Segment> segments{{3, Qt::red}, {5, Qt::green}, {1, Qt::blue}};
    // A width of 301 does not divide evenly by the total of 9, so rounding to whole pixels would
    // be noticed. The parts are about 100.33, 167.22 and 33.44 wide, and the last must still end
    // exactly at 301.
    const QRectF bounds(0, 0, 301, 8);
    const QList<QRectF> rects = ModelShareBar::segmentRects(segments, bounds);
    ASSERT_EQ(rects.size(), 3);
    EXPECT_DOUBLE_EQ(rects[0].width() / rects[1].width(), 3.0 / 5.0);
    EXPECT_DOUBLE_EQ(rects[2].width() * 9, 301.0);
    EXPECT_DOUBLE_EQ(rects[2].right(), 301.0);
    EXPECT_DOUBLE_EQ(rects[1].left(), rects[0].right());
}

TEST_F(ModelsUsedCardTest, StatusTextsFollowTheStore)
{
    {
        auto card = showCard();
        // The state is changed directly in the store and the text is read on the next line, so the
        // card has to follow the store without waiting for the event loop.
        AccountStoreTestAccess(*store).setIsRestoringSession(false);
        EXPECT_EQ(card->statusMessage(), u"Sign in to see your model usage."_s);
        EXPECT_FALSE(card->refreshButton()->isEnabled());
        AccountStoreTestAccess(*store).setIsRestoringSession(true);
        EXPECT_EQ(card->statusMessage(), u"Checking your account…"_s);
    }
    signIn(signedInSession());
    // Holding has to start before the card is shown; otherwise the answer could arrive before the
    // loading text is read.
    service.hold(diagnosticsPath);
    service.on(diagnosticsPath, {usageReply({})});
    auto card = showCard();
    ASSERT_TRUE(waitUntil([this] { return service.waiting() == 1; }));
    EXPECT_EQ(card->statusLabel()->text(), u"Loading your model usage…"_s);
    service.release();
    ASSERT_TRUE(waitUntil([&card] { return settled(*card); }));
    // An empty list of models is a valid answer with its own text, not a failure.
    EXPECT_EQ(card->statusLabel()->text(), u"No completed model usage recorded in the last 30 days."_s);

    // A failure shows only the fixed text; a "days" of 29 is refused as invalid.
    for (const HTTPResult& failure : {HTTPResult{R"({"error":{"code":"secret detail"}})", 500},
                                            usageReply({{u"automatic"_s, 2}}, 29)}) {
        service.on(diagnosticsPath, {failure});
        auto failed = showCard();
        ASSERT_TRUE(waitUntil([&failed] { return settled(*failed) && failed->error(); }));
        EXPECT_EQ(failed->statusLabel()->text(), u"Model usage is unavailable. Try refreshing."_s);
    }
}

TEST_F(ModelsUsedCardTest, StaleLoadsLeaveNoTrace)
{
    signIn(signedInSession());
    service.on(diagnosticsPath, {usageReply({{u"automatic"_s, 2}})});
    auto card = showCard();
    ASSERT_TRUE(waitUntil([&card] { return settled(*card) && card->bar(); }));

    // Two quick refreshes send one request.
    service.clearRequests();
    service.hold(diagnosticsPath);
    card->refresh();
    card->refresh();
    ASSERT_TRUE(waitUntil([this] { return service.waiting() == 1; }));
    EXPECT_EQ(service.count(diagnosticsPath), 1);
    // The button may be hidden or disabled while loading; either will do, as long as it cannot be
    // clicked.
    EXPECT_FALSE(card->refreshButton()->isVisible() && card->refreshButton()->isEnabled());

    // A failure after figures keeps them and adds the error line.
    service.on(diagnosticsPath, {test::unavailableReply});
    // The held request gets the answer that is set at the moment of release, so the failure above
    // applies to a refresh that had already been sent.
    service.release();
    ASSERT_TRUE(waitUntil([&card] { return settled(*card); }));
    EXPECT_NE(card->bar(), nullptr);
    ASSERT_NE(card->errorLabel(), nullptr);
    EXPECT_EQ(card->errorLabel()->text(), u"Model usage is unavailable. Try refreshing."_s);

    // A load started under one revision and answered after another is never shown.
    service.hold(diagnosticsPath);
    service.on(diagnosticsPath, {usageReply({{u"gpt-6-luna"_s, 9}})});
    card->refresh();
    ASSERT_TRUE(waitUntil([this] { return service.waiting() == 1; }));
    // Signing out while the request is held makes its answer outdated: the nine generations belong
    // to a session that has ended.
    store->signOut();
    processEvents();
    service.release();
    ASSERT_TRUE(waitUntil([&card] { return settled(*card); }));
    // Gives a late handler one more chance to draw the old figures, so that the null check below
    // means something.
    processEvents();
    EXPECT_EQ(card->bar(), nullptr);
    EXPECT_EQ(card->statusMessage(), u"Sign in to see your model usage."_s);
}

class AdvancedAISettingsViewTest : public ModelsUsedCardTest {};

TEST_F(AdvancedAISettingsViewTest, ExtraCareIsStoredAtOnce)
{
    PreferencesStore preferences(defaults);
    AdvancedAISettingsView page(*store, preferences);
    EXPECT_FALSE(page.extraCareSwitch()->toggle()->isChecked());
    page.extraCareSwitch()->toggle()->click();
    // Reads through a second store over the same defaults, which shows that the click was written
    // out at once and not just kept in the page's own store.
    EXPECT_TRUE(PreferencesStore(defaults).value().moreCare);
    EXPECT_TRUE(page.extraCareSwitch()->toggle()->isChecked());
}

// The card exists only while the section is unfolded. Opening creates it and sends one request,
// folding removes it, and opening again loads afresh, which is why the second answer below is
// picked up.
TEST_F(AdvancedAISettingsViewTest, UsageLoadsOnlyWhileItsSectionIsOpen)
{
    signIn(signedInSession());
    service.on(diagnosticsPath, {usageReply({{u"automatic"_s, 2}})});
    PreferencesStore preferences(defaults);
    auto page = std::make_unique<AdvancedAISettingsView>(*store, preferences);
    page->show();
    processEvents();
    EXPECT_FALSE(page->usageDisclosure()->isChecked());
    EXPECT_EQ(page->usageCard(), nullptr);
    EXPECT_EQ(service.count(diagnosticsPath), 0);
    page->usageDisclosure()->click();
    ASSERT_NE(page->usageCard(), nullptr);
    ASSERT_TRUE(waitUntil([this] { return service.count(diagnosticsPath) == 1; }));
    page->usageDisclosure()->click();
    EXPECT_EQ(page->usageCard(), nullptr);

    // The picture of the page as a signed-in user sees it.
    service.on(diagnosticsPath, {usageReply({{u"automatic"_s, 41}, {u"gpt-6.1-sol"_s, 23}, {u"gpt-6-luna"_s, 9},
                                             {u"o9-mini"_s, 2}})});
    ReplyEngineMetadata last;
    last.model = u"gpt-6.1-sol"_s;
    last.completeMs = 2345.6;
    last.attempts = 1;
    last.inputTokens = 1200;
    last.outputTokens = 345;
    AccountStoreTestAccess(*store).setLastDiagnostics(last);
    page->resize(620, 640);
    page->usageDisclosure()->click();
    ASSERT_TRUE(waitUntil([&page] { return page->usageCard() && page->usageCard()->bar(); }));
    processEvents();
    // Height to spare stays below the page's content, not inside the card.
    const QWidget* card = page->usageCard();
    // A card whose height depends on its width is measured at its current width, any other by its
    // size hint. Being taller than that would mean it had been stretched to fill the window.
    EXPECT_LE(card->height(), card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height());
    test::saveShot(page.get(), u"ai-engine"_s);
    page->usageDisclosure()->click();

    // The new page is built before the old one is destroyed, so for a moment both exist on the
    // same store.
    page = std::make_unique<AdvancedAISettingsView>(*store, preferences);
    page->show();
    EXPECT_FALSE(page->usageDisclosure()->isChecked()) << "folded at every opening";
}

TEST_F(AdvancedAISettingsViewTest, EvaluationFollowsSignInAndOpensAFreshWindowEachTime)
{
    PreferencesStore preferences(defaults);
    int made = 0;
    // The factory puts a plain dialog in place of the real evaluation window and counts how often
    // the page asks for one.
    AdvancedAISettingsView page(*store, preferences, [&made](QWidget* parent) {
        ++made;
        return new QDialog(parent);
    });
    page.show();
    EXPECT_FALSE(page.evaluationButton()->isEnabled());
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    EXPECT_TRUE(page.evaluationButton()->isEnabled());
    page.evaluationButton()->click();
    QDialog* first = page.evaluation();
    ASSERT_NE(first, nullptr);
    first->reject();
    // Lets the page finish with the rejected dialog before the second click. The count of 2 then
    // shows that a new window was made and the old one not reused.
    processEvents();
    page.evaluationButton()->click();
    EXPECT_EQ(made, 2);
    EXPECT_NE(page.evaluation(), nullptr);
}

TEST_F(AdvancedAISettingsViewTest, TheLastGenerationLine)
{
    ReplyEngineMetadata record;
    record.model = u"gpt-6.1-sol"_s;
    record.attempts = 1;
    record.inputTokens = 12000;
    record.outputTokens = 345;
    struct Case {
        double completeMs;
        QString locale;
        QString seconds;
    };
    // Milliseconds are shown as seconds with one decimal: 2345.6 gives 2.3, 960 gives 1.0 and 0
    // gives 0.0. The locale changes the decimal sign, as in "2,3" for German, but not the words.
    // Input and output tokens are added, 12000 + 345 = 12345, and shown without grouping.
    for (const Case& c : {Case{2345.6, u"en_US"_s, u"2.3"_s}, Case{960, u"en_US"_s, u"1.0"_s},
                          Case{0, u"en_US"_s, u"0.0"_s}, Case{2345.6, u"de_DE"_s, u"2,3"_s}}) {
        record.completeMs = c.completeMs;
        EXPECT_EQ(AdvancedAISettingsView::lastGenerationLine(record, QLocale(c.locale)),
                  u"Last generation: gpt-6.1-sol · "_s + c.seconds + u" s · 1 attempt · 12345 tokens"_s);
    }
    PreferencesStore preferences(defaults);
    AdvancedAISettingsView page(*store, preferences);
    page.show();
    // With no generation recorded the line is hidden; setting the diagnostics must reveal it on
    // the open page without a reload.
    EXPECT_FALSE(page.lastGenerationLabel()->isVisible());
    AccountStoreTestAccess(*store).setLastDiagnostics(record);
    EXPECT_TRUE(page.lastGenerationLabel()->isVisible());
}

} // namespace
