/*
 * Checks the reply panel's top bar at two levels. The ReplyTopBarLook tests call the pure
 * functions that turn a set of inputs into icon, title and documents looks; the fixture tests feed
 * the same inputs to a real bar through setInputs() and read its child widgets. Each call passes a
 * complete set of inputs, so a field left out returns to its default and does not keep its earlier
 * value. Motion depends on the display preferences as well, which the fixture holds in memory and
 * can change while the bar is shown.
 */
#include "Scrivla/ReplyPanel/ReplyPanelTopBar.h"
#include "Scrivla/Settings/PrivateAISettingsView.h"
#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"

#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"

#include "tests/app/support/AccountStoreFixture.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

// Inputs with a subject and all else at its default, which counts as a ready source. An empty
// subject is still a source; only std::nullopt means that there is none.
ReplyTopBarInputs readyWith(std::optional<QString> subject)
{
    ReplyTopBarInputs inputs;
    inputs.sourceSubject = std::move(subject);
    return inputs;
}

class ReplyPanelTopBarTest : public test::AccountStoreFixture {
protected:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        window = std::make_unique<QWidget>();
        // The preferences are attached to the window and not to the bar, so the bar has to find
        // them through its parent.
        VelmDisplay::set(window.get(), &display);
        auto* layout = new QHBoxLayout(window.get());
        bar = new ReplyPanelTopBar(*store, clock);
        layout->addWidget(bar);
        window->resize(420, 40);
        // The window has to be shown because isVisible(), used by several checks, is false for a
        // child of a hidden window.
        window->show();
    }

    void TearDown() override
    {
        // The bar was built on *store, so it is destroyed with its window before the base fixture
        // tears down.
        window.reset();
        AccountStoreFixture::TearDown();
    }

    // The visible items after the title, in order.
    QList<QWidget*> trailingItems() const
    {
        QList<QWidget*> items;
        QLayout* row = bar->layout();
        // Starts at 2 to pass over the icon and the title. Layout entries without a widget are
        // skipped, and isHidden() leaves out widgets that were hidden explicitly.
        for (int i = 2; i < row->count(); ++i)
            if (QWidget* widget = row->itemAt(i)->widget(); widget && !widget->isHidden())
                items.append(widget);
        return items;
    }

    // Declared before the window, so it is destroyed after the widgets that read it.
    platform::InMemoryDisplayPreferences display;
    std::unique_ptr<QWidget> window;
    ReplyPanelTopBar* bar = nullptr;
};

} // namespace

// The rows also fix which input wins. Waiting for Mail changes the wording of loading, while
// missing access and a read error both override a subject that is present.
TEST(ReplyTopBarLook, DetectionTable)
{
    const QColor dim = VelmTheme::white(0.45);
    const struct {
        const char* name;
        ReplyTopBarInputs inputs;
        QString symbol;
        QColor iconColor;
        QString title;
        QColor titleColor;
        bool pulses;
    } rows[] = {
        {"finding", {.loading = true}, u"envelope"_s, VelmTheme::teal(), u"Finding your email…"_s,
         VelmTheme::white(0.72), true},
        {"reading", {.loading = true, .waitingForMail = true}, u"envelope"_s, VelmTheme::teal(),
         u"Reading your Mail draft…"_s, VelmTheme::white(0.72), true},
        {"access", {.sourceSubject = u"Hi"_s, .accessibilityRequired = true}, u"envelope.badge"_s, VelmTheme::coral(),
         u"Mail access needs attention"_s, VelmTheme::coral(), true},
        {"read error", {.sourceSubject = u"Hi"_s, .readError = true}, u"envelope.badge"_s, VelmTheme::coral(),
         u"Select an email in Mail"_s, VelmTheme::coral(), true},
        {"no source", {}, u"envelope.badge"_s, VelmTheme::coral(), u"Select an email in Mail"_s, VelmTheme::coral(),
         true},
        {"ready", readyWith(u"Invoice 114"_s), u"envelope"_s, dim, u"Invoice 114"_s, VelmTheme::white(0.72), false},
        {"ready, empty subject", readyWith(u""_s), u"envelope"_s, dim, u"Mail reply"_s, VelmTheme::white(0.72), false},
    };
    for (const auto& row : rows) {
        const ReplyMailDetection detection = row.inputs.detection();
        // The second argument is reduced motion. With it off the pulse follows the table; with it
        // on, below, no state pulses.
        EXPECT_EQ(replyStatusIconLook(detection, false), (ReplyStatusIconLook{row.symbol, row.iconColor, row.pulses}))
            << row.name;
        EXPECT_FALSE(replyStatusIconLook(detection, true).pulses) << row.name;
        const ReplyTopBarTitle title = replyTopBarTitle(row.inputs);
        EXPECT_EQ(title.text, row.title) << row.name;
        // In these rows the help repeats the title. They differ for a new email without a subject,
        // which has its own test.
        EXPECT_EQ(title.help, row.title) << row.name;
        EXPECT_EQ(title.color, row.titleColor) << row.name;
    }
}

// An empty subject normally reads "Mail reply". For a new message just the visible text becomes
// "New email", while the help keeps the detected wording. A real subject takes precedence over
// both.
TEST(ReplyTopBarLook, NewEmailTitleKeepsTheDetectionHelp)
{
    ReplyTopBarInputs inputs = readyWith(u""_s);
    inputs.isNewMessage = true;
    EXPECT_EQ(replyTopBarTitle(inputs), (ReplyTopBarTitle{u"New email"_s, u"Mail reply"_s, VelmTheme::white(0.72)}));
    inputs.sourceSubject = u"Quarterly plan"_s;
    EXPECT_EQ(replyTopBarTitle(inputs).text, u"Quarterly plan"_s);
    // Without a source, no "New email" title.
    inputs.sourceSubject.reset();
    EXPECT_EQ(replyTopBarTitle(inputs).text, u"Select an email in Mail"_s);
}

TEST(ReplyTopBarLook, DocumentsIndicatorStates)
{
    const QColor glow = VelmTheme::withOpacity(VelmTheme::teal(), 0.8);
    // Matching wins when documents are also included, so the indicator shows the running work
    // first.
    EXPECT_EQ(supportingDocumentsState(true, true), SupportingDocumentsState::matching);
    EXPECT_EQ(supportingDocumentsState(false, true), SupportingDocumentsState::included);
    EXPECT_EQ(supportingDocumentsState(false, false), SupportingDocumentsState::none);
    // The count of 2 does not appear in these texts; it is spoken only once the documents are
    // included.
    EXPECT_EQ(supportingDocumentsLook(SupportingDocumentsState::matching, 2, false),
              (SupportingDocumentsLook{u"Matching supporting documents…"_s, u"Matching supporting documents"_s,
                                       VelmTheme::teal(), glow, false, true}));
    EXPECT_FALSE(supportingDocumentsLook(SupportingDocumentsState::matching, 2, true).pulses);
    EXPECT_EQ(supportingDocumentsLook(SupportingDocumentsState::included, 2, false),
              (SupportingDocumentsLook{u"Supporting documents are included in this reply. Click to review."_s,
                                       u"Supporting documents, 2 included in this reply"_s, VelmTheme::teal(), glow,
                                       true, false}));
    // With nothing included the glow is fully transparent, and the accessible name says "none"
    // where it would otherwise give a number.
    EXPECT_EQ(supportingDocumentsLook(SupportingDocumentsState::none, 0, false),
              (SupportingDocumentsLook{u"Add supporting documents"_s, u"Supporting documents, none included"_s,
                                       VelmTheme::white(0.5), QColor(Qt::transparent), false, false}));
}

TEST_F(ReplyPanelTopBarTest, LoadingThenWaitingCrossFadesTheTitle)
{
    bar->setInputs({.loading = true});
    EXPECT_EQ(bar->titleLabel()->text(), u"Finding your email…"_s);
    EXPECT_EQ(bar->statusIcon()->symbol(), u"envelope"_s);
    EXPECT_EQ(bar->statusIcon()->color(), VelmTheme::teal());
    EXPECT_TRUE(bar->statusIcon()->pulsing());
    EXPECT_TRUE(bar->readingIndicator()->isVisible());
    EXPECT_EQ(bar->readingIndicator()->accessibleName(), u"Reading Mail"_s);
    EXPECT_TRUE(isAccessibilityHidden(bar->statusIcon()));

    // The new text is in the label at once while the fade is still running, so the title can be
    // read back without waiting for the 180 ms animation.
    bar->setInputs({.loading = true, .waitingForMail = true});
    EXPECT_EQ(bar->titleLabel()->text(), u"Reading your Mail draft…"_s);
    EXPECT_TRUE(bar->titleFading());
    EXPECT_EQ(bar->titleFade()->duration(), 180);
    EXPECT_EQ(bar->titleFade()->easingCurve().type(), QEasingCurve::InOutQuad);

    // Leaving the loading state stops the pulse, hides the spinner and dims the icon in one call.
    bar->setInputs(readyWith(u"Invoice 114"_s));
    EXPECT_FALSE(bar->statusIcon()->pulsing());
    EXPECT_FALSE(bar->readingIndicator()->isVisible());
    EXPECT_EQ(bar->statusIcon()->color(), VelmTheme::white(0.45));
}

TEST_F(ReplyPanelTopBarTest, ReduceMotionStopsPulsesAndTheFade)
{
    // The third setting is reduced motion. It is set before the first inputs, so neither a pulse
    // nor a fade gets started.
    display.setSettings({false, false, true});
    bar->setInputs({.loading = true});
    EXPECT_FALSE(bar->statusIcon()->pulsing());
    bar->setInputs({.loading = true, .waitingForMail = true});
    EXPECT_EQ(bar->titleLabel()->text(), u"Reading your Mail draft…"_s);
    // The title still changes; it is replaced directly, without a fade.
    EXPECT_FALSE(bar->titleFading());
    ReplyTopBarInputs matching = readyWith(u"Hi"_s);
    matching.matchingDocuments = true;
    bar->setInputs(matching);
    EXPECT_FALSE(bar->documentsButton()->pulsing());

    // Motion is allowed again with no new inputs. The bar has to react to the preference itself
    // and remember that documents are still being matched.
    display.setSettings({});
    EXPECT_TRUE(bar->documentsButton()->pulsing());
}

TEST_F(ReplyPanelTopBarTest, AccessRequiredIsWarm)
{
    // A subject is present, but the missing access decides the icon, the title and the colour.
    bar->setInputs({.sourceSubject = u"Hi"_s, .accessibilityRequired = true});
    EXPECT_EQ(bar->statusIcon()->symbol(), u"envelope.badge"_s);
    EXPECT_EQ(bar->statusIcon()->color(), VelmTheme::coral());
    EXPECT_TRUE(bar->statusIcon()->pulsing());
    EXPECT_EQ(bar->titleLabel()->text(), u"Mail access needs attention"_s);
    // QLabel draws its text in the WindowText colour, so the palette is where the warning colour
    // has to arrive.
    EXPECT_EQ(bar->titleLabel()->palette().color(QPalette::WindowText), VelmTheme::coral());
}

TEST_F(ReplyPanelTopBarTest, LongSubjectIsCutInTheMiddleWithTheFullSubjectAsHelp)
{
    // Contains markup characters on purpose and is far wider than the 420 pixel window, so one
    // subject tests both escaping and shortening.
    const QString subject = u"Re: <b>Order</b> 4411 – delivery date, invoice correction and the new address for "
                            u"the second shipment to Brno"_s;
    bar->setInputs(readyWith(subject));
    EXPECT_EQ(bar->titleLabel()->text(), subject);
    // Plain text keeps "<b>" literal in the label. Qt tooltips detect rich text by themselves, so
    // the help has to carry the escaped form.
    EXPECT_EQ(bar->titleLabel()->textFormat(), Qt::PlainText);
    // text() still returns the whole subject, so the shortening is seen from the label being
    // narrower than its text.
    EXPECT_LT(bar->titleLabel()->width(), bar->titleLabel()->fontMetrics().horizontalAdvance(subject));
    // Shown as written, not as markup.
    EXPECT_TRUE(bar->titleLabel()->toolTip().contains(u"&lt;b&gt;Order&lt;/b&gt;"_s));
}

TEST_F(ReplyPanelTopBarTest, NewEmailBadgeReadingIndicatorAndPreviewMarkerInOrder)
{
    ReplyTopBarInputs inputs = readyWith(u""_s);
    inputs.isNewMessage = true;
    inputs.isDemo = true;
    inputs.loading = true;
    bar->setInputs(inputs);
    const QList<QWidget*> items = trailingItems();
    // Stops the test here on a mismatch, because the checks below index into the list.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0], bar->newEmailBadge());
    // The spinner sits inside a container, and it is the container that is the layout item.
    EXPECT_EQ(items[1]->findChild<ProgressSpinner*>(), bar->readingIndicator());
    EXPECT_EQ(items[2], bar->previewMarker());
    EXPECT_EQ(bar->previewMarker()->text(), u"PREVIEW"_s);
    EXPECT_EQ(bar->previewMarker()->font().pixelSize(), 7);
    EXPECT_EQ(items[3], bar->documentsButton());
    EXPECT_EQ(items[4], bar->modeControl());
    EXPECT_EQ(items[5], bar->closeButton());

    // With loading off the count drops from six to five, so the container has to be hidden and not
    // just the spinner in it; otherwise an empty gap would stay in the row.
    inputs.loading = false;
    bar->setInputs(inputs);
    EXPECT_EQ(bar->titleLabel()->text(), u"New email"_s);
    EXPECT_TRUE(bar->titleLabel()->toolTip().contains(u"Mail reply"_s));
    EXPECT_EQ(trailingItems().size(), 5);

    inputs.isNewMessage = false;
    inputs.isDemo = false;
    bar->setInputs(inputs);
    EXPECT_FALSE(bar->newEmailBadge()->isVisible());
    EXPECT_FALSE(bar->previewMarker()->isVisible());
}

TEST_F(ReplyPanelTopBarTest, DocumentsIndicatorWithTwoDocuments)
{
    ReplyTopBarInputs inputs = readyWith(u"Hi"_s);
    inputs.includesDocuments = true;
    inputs.documentCount = 2;
    bar->setInputs(inputs);
    SupportingDocumentsButton* documents = bar->documentsButton();
    EXPECT_EQ(documents->countText(), u"2"_s);
    EXPECT_EQ(documents->accessibleName(), u"Supporting documents, 2 included in this reply"_s);
    EXPECT_EQ(documents->toolTip(), u"Supporting documents are included in this reply. Click to review."_s);
    EXPECT_TRUE(documents->glow()->isEnabled());
    EXPECT_EQ(documents->glow()->color(), VelmTheme::withOpacity(VelmTheme::teal(), 0.8));
    EXPECT_EQ(documents->glow()->blurRadius(), 5);
    EXPECT_EQ(documents->glow()->offset(), QPointF(0, 0));
    // The button stays at least 24 by 24 however small its symbol and count are.
    EXPECT_GE(documents->width(), 24);
    EXPECT_GE(documents->height(), 24);

    // documentCount is still 2. The includesDocuments flag alone takes away the number and the
    // glow.
    inputs.includesDocuments = false;
    bar->setInputs(inputs);
    EXPECT_EQ(documents->countText(), QString());
    EXPECT_FALSE(documents->glow()->isEnabled());
    EXPECT_EQ(documents->accessibleName(), u"Supporting documents, none included"_s);

    QSignalSpy choose(bar, &ReplyPanelTopBar::chooseDocumentsRequested);
    // Clicks one pixel inside the corner, so the whole button area has to respond and not just the
    // symbol in the middle.
    QTest::mouseClick(documents, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(choose.count(), 1);
}

// Busy blocks the controls that would change the reply's inputs, while the panel can still be
// closed. Clearing the flag enables both controls again.
TEST_F(ReplyPanelTopBarTest, BusyDisablesDocumentsAndModeButNeverClose)
{
    ReplyTopBarInputs inputs = readyWith(u"Hi"_s);
    inputs.isBusy = true;
    bar->setInputs(inputs);
    EXPECT_FALSE(bar->documentsButton()->isEnabled());
    EXPECT_FALSE(bar->modeControl()->isEnabled());
    EXPECT_TRUE(bar->closeButton()->isEnabled());

    QSignalSpy close(bar, &ReplyPanelTopBar::closeRequested);
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_EQ(close.count(), 1);
    EXPECT_EQ(bar->closeButton()->toolTip(), u"Close quick reply"_s);
    EXPECT_EQ(bar->closeButton()->accessibleName(), u"Close quick reply"_s);
    EXPECT_EQ(bar->closeButton()->size(), QSize(24, 24));

    inputs.isBusy = false;
    bar->setInputs(inputs);
    EXPECT_TRUE(bar->documentsButton()->isEnabled());
    EXPECT_TRUE(bar->modeControl()->isEnabled());
    // The window was asked to be 40 high, so the bar keeps its own height and does not stretch
    // with it.
    EXPECT_EQ(bar->height(), 24);
}
