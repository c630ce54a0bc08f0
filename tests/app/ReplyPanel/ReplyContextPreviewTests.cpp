/*
 * Checks what the read-only preview of a request's context shows and how it closes. A test fills a
 * Content, make() builds and shows the dialog from it, and the labels and cards are read back by
 * their object names. Those names are therefore part of what the tests rely on: renaming one in
 * the dialog breaks them, or lets a check that something is absent pass for the wrong reason. The
 * locale is fixed for every test, since the expected totals contain English digit grouping.
 */
#include "Scrivla/ReplyPanel/ReplyContextPreview.h"

#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"

#include "ScrivlaCore/Support/LocalizedDate.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>

using namespace scrivla;
using scrivla::test::processEvents;
using namespace Qt::Literals::StringLiterals;

namespace {

using Content = ReplyContextPreview::Content;
using Kind = SmartReplyContext::Issue::Kind;

// The original length is given apart from the text, so the totals can differ from what is
// included, and the partial flag is not derived from either. Without an id the source gets a
// random one, which matches no evidence.
ReplyContextPlan::Source source(const QString& name, const QString& text, qint64 original, bool partial,
                                qint64 redactions = 0, QUuid id = QUuid::createUuid())
{
    ReplyContextPlan::Source result;
    result.id = id;
    result.name = name;
    result.originalCharacters = original;
    result.context.name = name;
    result.context.text = text;
    result.isPartial = partial;
    result.redactionCount = redactions;
    return result;
}

// The least a request has: no style, sources, issues or evidence. Tests add the part they are
// about.
Content requestContent()
{
    Content content;
    content.message = u"Could you send the invoice?"_s;
    content.directions = u"Keep it short."_s;
    content.modelName = u"Automatic"_s;
    return content;
}

class ReplyContextPreviewTest : public ::testing::Test {
protected:
    // Filled in SetUp and destroyed with the fixture, so each test has its own.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override { m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Takes its own copy of the content, so a test can change one field and build a second preview
    // from the same variable. It is shown and its events processed because sizes are settled by
    // the layout.
    std::unique_ptr<ReplyContextPreview> make(Content content)
    {
        auto preview = std::make_unique<ReplyContextPreview>(std::move(content), nullptr);
        preview->show();
        processEvents();
        return preview;
    }

    // An empty list means that there is no such label, which is how tests check that a line is
    // left out.
    static QStringList texts(const QWidget& root, const QString& name)
    {
        QStringList result;
        for (const QLabel* label : root.findChildren<QLabel*>(name))
            result.append(label->text());
        return result;
    }

    // Each card's title and text, in order.
    static QList<std::pair<QString, QString>> cards(const QWidget& root)
    {
        // Both labelled parts are dereferenced unchecked: a widget named sectionCard must contain
        // a cardTitle and a cardText.
        QList<std::pair<QString, QString>> result;
        for (const QWidget* card : root.findChildren<QWidget*>(u"sectionCard"_s))
            result.append({card->findChild<QLabel*>(u"cardTitle"_s)->text(),
                           card->findChild<QPlainTextEdit*>(u"cardText"_s)->toPlainText()});
        return result;
    }
};

TEST_F(ReplyContextPreviewTest, EmptyPlanShowsIssuesRequestAndClosingNoteOnly)
{
    Content content = requestContent();
    // An issue without any source: issues are shown even when the plan is empty.
    content.issues = {{Kind::missing, u"No order number was found."_s, {}}};
    const auto preview = make(content);
    EXPECT_EQ(preview->findChild<QWidget*>(u"totals"_s), nullptr);
    EXPECT_TRUE(texts(*preview, u"partialNote"_s).isEmpty());
    EXPECT_EQ(preview->findChild<QWidget*>(u"redactions"_s), nullptr);
    EXPECT_EQ(preview->findChild<QWidget*>(u"source"_s), nullptr);
    EXPECT_EQ(preview->findChildren<SymbolLabel*>(u"issue"_s).size(), 1);
    // The three request cards do not depend on the plan. No style was set, so its card says so and
    // is not left out.
    const QList<std::pair<QString, QString>> expected{{u"Message to answer"_s, content.message},
                                                      {u"Your instructions"_s, content.directions},
                                                      {u"Style summary"_s, u"No learned style selected."_s}};
    EXPECT_EQ(cards(*preview), expected);
    EXPECT_EQ(texts(*preview, u"closingNote"_s), QStringList{ReplyContextPreview::closingNote});
    EXPECT_EQ(texts(*preview, u"subtitle"_s),
              QStringList{u"Read only · the exact message, preferences and reference text for this request."_s});
    EXPECT_EQ(texts(*preview, u"modelName"_s), QStringList{u"Automatic"_s});
    EXPECT_EQ(preview->size(), QSize(610, 570));
}

TEST_F(ReplyContextPreviewTest, TotalsAreGroupedAndCardsTellCompleteFromPartial)
{
    Content content = requestContent();
    content.style = u"Warm and brief."_s;
    // The first number adds the lengths of the included texts, 12,000 + 345 = 12,345; the second
    // adds the original lengths, 30,000 + 10,000 = 40,000.
    content.plan.sources = {source(u"Offer.pdf"_s, QString(12'000, u'a'), 30'000, false),
                            source(u"Terms"_s, QString(345, u'b'), 10'000, false)};
    auto preview = make(content);
    EXPECT_EQ(texts(*preview, u"totalsLine"_s),
              QStringList{u"12,345 reference characters included from 40,000 saved characters."_s});
    EXPECT_TRUE(texts(*preview, u"partialNote"_s).isEmpty());
    QList<std::pair<QString, QString>> shown = cards(*preview);
    // Three cards for the request, then one for each of the two sources, which puts the sources at
    // 3 and 4.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[2], std::pair(u"Style summary"_s, u"Warm and brief."_s));
    // Called complete although 12,000 of 30,000 characters are included: the title follows the
    // source's partial flag and not the numbers.
    EXPECT_EQ(shown[3].first, u"Offer.pdf · complete text"_s);
    EXPECT_EQ(shown[3].second.size(), 12'000);
    EXPECT_EQ(shown[4].first, u"Terms · complete text"_s);

    // One partial source among two is enough for the note. A preview does not follow later changes
    // to the content, so it is built again.
    content.plan.sources[1].isPartial = true;
    preview = make(content);
    EXPECT_EQ(texts(*preview, u"partialNote"_s), QStringList{ReplyContextPreview::partialNote});
    EXPECT_EQ(cards(*preview)[4].first, u"Terms · selected passages"_s);
}

TEST_F(ReplyContextPreviewTest, ReferenceOnlyHidesTheRequestPart)
{
    Content content = requestContent();
    // The message, directions and model name stay set, to show that the flag hides them and not
    // their absence.
    content.referenceOnly = true;
    content.plan.sources = {source(u"Offer.pdf"_s, u"Price 40"_s, 8, false)};
    const auto preview = make(content);
    EXPECT_EQ(texts(*preview, u"subtitle"_s),
              QStringList{u"Read only · saved evidence included when this reply was prepared."_s});
    EXPECT_EQ(preview->findChild<QWidget*>(u"modelLine"_s), nullptr);
    const QList<std::pair<QString, QString>> expected{{u"Offer.pdf · complete text"_s, u"Price 40"_s}};
    EXPECT_EQ(cards(*preview), expected);
}

TEST_F(ReplyContextPreviewTest, RedactionsAreCountedWithoutGrouping)
{
    Content content = requestContent();
    // Summed over the sources: 1000 + 234 = 1234, written without the comma that the totals line
    // would use.
    content.plan.sources = {source(u"A"_s, u"x"_s, 1, false, 1000), source(u"B"_s, u"y"_s, 1, false, 234)};
    auto preview = make(content);
    auto* redactions = preview->findChild<SymbolLabel*>(u"redactions"_s);
    ASSERT_NE(redactions, nullptr);
    EXPECT_EQ(redactions->text(),
              u"1234 sensitive patterns omitted from reference context. Check the preview before generating."_s);
    EXPECT_EQ(redactions->symbol(), u"lock.shield"_s);
    EXPECT_EQ(redactions->color(), VelmTheme::coral());

    // A sum of zero leaves out the whole line. Assigning the new preview deletes the old one, and
    // with it the label held in redactions.
    content.plan.sources = {source(u"A"_s, u"x"_s, 1, false, 0)};
    preview = make(content);
    EXPECT_EQ(preview->findChild<QWidget*>(u"redactions"_s), nullptr);
}

TEST_F(ReplyContextPreviewTest, EvidenceComesFromTheFirstItemOfTheSourcesID)
{
    const QUuid id = QUuid::fromString(u"{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"_s);
    const QDateTime savedAt(QDate(2026, 3, 4), QTime(14, 5), QTimeZone::utc());
    SmartReplyContext::Evidence first;
    first.id = id;
    first.kind = u"Library document"_s;
    first.savedAt = savedAt;
    first.shared = true;
    first.signals = {u"Exact identifier"_s, u"Recipient/order match"_s};
    // Has the same id as the first but another kind and scope, so a wrong match would change the
    // evidence line.
    SmartReplyContext::Evidence second = first;
    second.kind = u"Saved capture"_s;
    second.shared = false;

    Content content = requestContent();
    // The second source gets a random id, so no evidence belongs to it.
    content.plan.sources = {source(u"Offer"_s, u"x"_s, 1, false, 0, id), source(u"Other"_s, u"y"_s, 1, false)};
    content.evidence = {first, second};
    const auto preview = make(content);
    // Built with the default locale and the system's time zone, so the expected text is right on a
    // machine in any zone, though savedAt is in UTC.
    const QString date = localizedDateTime(savedAt, QLocale(), QTimeZone::systemTimeZone(),
                                           LocalizedDateStyle::medium, LocalizedDateStyle::shortStyle);
    EXPECT_EQ(texts(*preview, u"evidenceLine"_s),
              QStringList{u"Library document · "_s + date + u" · Shared across accounts"_s});
    EXPECT_EQ(texts(*preview, u"evidenceSignals"_s), QStringList{u"Exact identifier · Recipient/order match"_s});
    // The id is shown in capitals and without braces, unlike the text it was parsed from.
    EXPECT_EQ(texts(*preview, u"evidenceSource"_s), QStringList{u"Source 1B4E28BA-2FA1-11D2-883F-0016D3CCA427"_s});
    // The source without evidence shows only its card.
    const QList<QWidget*> sources = preview->findChildren<QWidget*>(u"source"_s);
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[1]->findChildren<QLabel*>(u"evidenceLine"_s).size(), 0);
    // Asks for the lines of the second item directly, as the dialog never shows it; an item that
    // is not shared ends its first line differently.
    EXPECT_EQ(ReplyContextPreview::evidenceLines(second, QLocale(), QTimeZone::utc())[0].endsWith(u"Sending account only"_s),
              true);
}

TEST_F(ReplyContextPreviewTest, IssuesKeepTheirOrderAndColourByKind)
{
    Content content = requestContent();
    // The two equal conflicts are on purpose: four rows must appear, so repeated issues are
    // neither merged nor sorted by kind.
    content.issues = {{Kind::historical, u"Older snapshot."_s, {}},
                      {Kind::conflict, u"Two prices."_s, {}},
                      {Kind::conflict, u"Two prices."_s, {}},
                      {Kind::ambiguous, u"<b>Which</b> order?"_s, {}}};
    const auto preview = make(content);
    const QList<SymbolLabel*> rows = preview->findChildren<SymbolLabel*>(u"issue"_s);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]->symbol(), u"clock"_s);
    EXPECT_EQ(rows[0]->color(), VelmTheme::white(0.68));
    // Conflict and ambiguous look alike; of the kinds used here, historical alone has the clock
    // and the quieter colour.
    for (int index = 1; index < 4; ++index) {
        EXPECT_EQ(rows[index]->symbol(), u"exclamationmark.circle"_s);
        EXPECT_EQ(rows[index]->color(), VelmTheme::coral());
        EXPECT_EQ(rows[index]->text(), content.issues[index].detail);
    }
    // The tags in the last issue must be read as typed.
    EXPECT_EQ(rows[3]->textLabel()->textFormat(), Qt::PlainText);
}

TEST_F(ReplyContextPreviewTest, ModelLineIgnoresTheAlternativeFlag)
{
    // All four combinations. The first word depends on moreCare alone, for example "Standard · 1
    // generation, 2 suggestions" with alternative off and on.
    for (const bool alternative : {false, true}) {
        for (const bool moreCare : {false, true}) {
            Content content = requestContent();
            content.alternative = alternative;
            content.moreCare = moreCare;
            const auto preview = make(content);
            EXPECT_EQ(texts(*preview, u"modelDetail"_s),
                      QStringList{(moreCare ? u"More care"_s : u"Standard"_s) + u" · 1 generation, 2 suggestions"_s});
        }
    }
}

TEST_F(ReplyContextPreviewTest, ReturnAndDoneClose)
{
    Content content = requestContent();
    content.plan.sources = {source(u"A"_s, u"text"_s, 4, false)};
    auto preview = make(content);
    QSignalSpy finished(preview.get(), &QDialog::finished);
    // Return inside a card's selectable text still reaches the default action.
    auto* text = preview->findChild<QPlainTextEdit*>(u"cardText"_s);
    text->setFocus();
    // Sent straight to the text widget, so the dialog can close only if that widget lets the key
    // pass on to it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(text, &press);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(preview->isVisible());

    // The closed dialog is replaced and deleted, so the new one needs a spy of its own.
    preview = make(content);
    QSignalSpy again(preview.get(), &QDialog::finished);
    preview->doneButton()->click();
    EXPECT_EQ(again.size(), 1);
}

TEST_F(ReplyContextPreviewTest, CardTextsAreAsTallAsTheirWholeText)
{
    Content content = requestContent();
    QString longText;
    for (int line = 0; line < 60; ++line)
        longText += u"Line %1 of the saved document with some words to wrap.\n"_s.arg(line);
    content.plan.sources = {source(u"Long"_s, longText, longText.size(), false)};
    const auto preview = make(content);
    const QList<QPlainTextEdit*> views = preview->findChildren<QPlainTextEdit*>(u"cardText"_s);
    ASSERT_FALSE(views.isEmpty());
    // The cast relies on the dialog using FittedPlainTextView for its card texts. The last one
    // belongs to the source, whose card follows those of the request.
    auto* longView = static_cast<FittedPlainTextView*>(views.last());
    // At least 60 full lines: with whole pixels, more than the product minus 1 means the product
    // or more. Wrapped lines can only add to it.
    EXPECT_GT(longView->height(), 60 * longView->fontMetrics().lineSpacing() - 1);
    // As tall as its content, so the text has nothing to scroll within its card.
    EXPECT_EQ(longView->height(), longView->contentHeight());
    EXPECT_TRUE(longView->isReadOnly());
}

} // namespace
