/*
 * Checks the reply panel's status column and its row of alternatives with no mail session behind
 * them. The first tests feed plain values to the free functions that decide what is shown, largely
 * as tables with one row per condition. The later ones build the widgets directly with lambdas as
 * callbacks, push a whole inputs struct through setInputs and read back texts, tooltips and
 * visibility. A widget is shown before isVisible is asked of its children, because Qt answers
 * false for a child of a hidden window. An inputs struct is usually changed step by step, so each
 * push still carries what the earlier steps set.
 */
#include "Scrivla/Drafting/TovinEngineView.h"
#include "Scrivla/ReplyPanel/QuickAnswerButton.h"
#include "Scrivla/ReplyPanel/ReplyAlternativesRow.h"
#include "Scrivla/ReplyPanel/ReplyStatusColumn.h"
#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/SystemColors.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"

#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

using Outcome = ReplyInsertionOutcome;

// The requested state is never stored; it is expressed through the claims alone, with a
// contradicted claim for needsReview and an unverifiable one for missingInformation. Any other
// state, such as ready, gets a default-constructed report.
ReplyVerificationReport reportIn(ReplyVerificationReport::State state)
{
    ReplyVerificationReport report;
    using Verdict = ReplyVerificationReport::Verdict;
    if (state == ReplyVerificationReport::State::needsReview)
        report.claims = {{1, u"S"_s, u"C"_s, Verdict::contradicted, u"R"_s, {}, false}};
    if (state == ReplyVerificationReport::State::missingInformation)
        report.claims = {{1, u"S"_s, u"C"_s, Verdict::unverifiable, u"R"_s, {}, false}};
    return report;
}

// Baseline for the tests below: the mail has been read, and submitting and generating are both
// allowed. Each case changes only what it is about, so an edit here shifts the expectations of
// every case that starts from it.
ReplyStatusInputs idleReply()
{
    ReplyStatusInputs inputs;
    inputs.detection = ReplyMailDetection::ready;
    inputs.canSubmit = true;
    inputs.canGenerate = true;
    return inputs;
}

QList<QuickReplyAction> defaultActions()
{
    return QuickReplyAction::defaults();
}

} // namespace

TEST(InsertionNotice, ConditionTable)
{
    // Held as an optional so that the same object serves as the input and as the expected result,
    // with std::nullopt as the other branch.
    const std::optional<QString> message = u"Paste it by hand."_s;
    const auto ready = reportIn(ReplyVerificationReport::State::ready);
    const auto review = reportIn(ReplyVerificationReport::State::needsReview);
    // The first four rows hide the notice for an empty reply, for running work, after a confirmed
    // paste and when there is no message. In the next three there is no outcome, so the report
    // decides: needsReview or no report hides the notice, ready shows it. The last row proves that
    // a failed outcome shows the notice even though the report still needs review.
    const struct {
        const char* name;
        bool busy;
        QString reply;
        bool pasted;
        std::optional<QString> message;
        std::optional<Outcome> outcome;
        std::optional<ReplyVerificationReport> report;
        bool shown;
    } rows[] = {
        {"reply empty", false, {}, false, message, Outcome::notInserted(u"x"_s), ready, false},
        {"busy", true, u"Reply"_s, false, message, Outcome::notInserted(u"x"_s), ready, false},
        {"paste confirmed", false, u"Reply"_s, true, message, Outcome::inserted(), ready, false},
        {"no message", false, u"Reply"_s, false, std::nullopt, Outcome::notInserted(u"x"_s), ready, false},
        {"no outcome, needs review", false, u"Reply"_s, false, message, std::nullopt, review, false},
        {"no outcome, no report", false, u"Reply"_s, false, message, std::nullopt, std::nullopt, false},
        {"no outcome, ready report", false, u"Reply"_s, false, message, std::nullopt, ready, true},
        {"an outcome, needs review", false, u"Reply"_s, false, message, Outcome::needsInspection(u"x"_s), review,
         true},
    };
    // Compares against the message itself, so a notice that came back reworded would fail as well.
    // The row name is streamed because every row fails at the same source position.
    for (const auto& row : rows)
        EXPECT_EQ(insertionNotice(row.busy, row.reply, row.pasted, row.message, row.outcome, row.report),
                  row.shown ? message : std::nullopt)
            << row.name;
}

TEST(InsertionNotice, RecoveryFlags)
{
    // The second flag needs both a notInserted outcome and a true second argument; with false, the
    // same outcome sets neither flag. The first flag goes with needsInspection and with inserted,
    // and no outcome at all leaves both down.
    EXPECT_EQ(insertionRecoveryFlags(std::nullopt, true), (InsertionRecoveryFlags{false, false}));
    EXPECT_EQ(insertionRecoveryFlags(Outcome::notInserted(u"x"_s), true), (InsertionRecoveryFlags{false, true}));
    EXPECT_EQ(insertionRecoveryFlags(Outcome::notInserted(u"x"_s), false), (InsertionRecoveryFlags{false, false}));
    EXPECT_EQ(insertionRecoveryFlags(Outcome::needsInspection(u"x"_s), true), (InsertionRecoveryFlags{true, false}));
    EXPECT_EQ(insertionRecoveryFlags(Outcome::inserted(), true), (InsertionRecoveryFlags{true, false}));
}

TEST(ReplyStatusSections, VisibilityTable)
{
    // Builds fresh inputs from the baseline on each call and applies the change to that copy, so
    // no row can leak a setting into the next.
    auto with = [](auto change) {
        ReplyStatusInputs inputs = idleReply();
        change(inputs);
        return inputs;
    };
    using Result = InsertionResultSection;
    // Sections a row doesn't name keep their defaults and are compared too, so a section that
    // turns up unexpectedly fails the row just as a missing one does. The separator is expected in
    // each row but the one for a new message.
    const struct {
        const char* name;
        ReplyStatusInputs inputs;
        ReplyStatusSections sections;
    } rows[] = {
        {"idle reply", idleReply(), {.orSeparator = true}},
        {"read error while loading", with([](ReplyStatusInputs& i) {
             // The error is present, but findingEmail holds it back. The next row has the same
             // error with needsEmail, and there it is shown.
             i.detection = ReplyMailDetection::findingEmail;
             i.readError = u"Mail did not answer."_s;
         }),
         {.orSeparator = true}},
        {"read error after loading", with([](ReplyStatusInputs& i) {
             i.detection = ReplyMailDetection::needsEmail;
             i.readError = u"Mail did not answer."_s;
         }),
         {.readError = true, .orSeparator = true}},
        {"translating", with([](ReplyStatusInputs& i) { i.isTranslating = true; }),
         {.translation = true, .orSeparator = true}},
        {"a kept translation", with([](ReplyStatusInputs& i) { i.translatedIncoming = u"Hallo"_s; }),
         {.translation = true, .orSeparator = true}},
        {"new message", with([](ReplyStatusInputs& i) { i.isNewMessage = true; }), {}},
        {"consent and research", with([](ReplyStatusInputs& i) {
             // Consent and the research line have separate flags and may be up together; neither
             // replaces the other.
             i.confirmOnlineResearch = true;
             i.isResearching = true;
         }),
         {.orSeparator = true, .consent = true, .researchLine = true}},
        {"pasted wins", with([](ReplyStatusInputs& i) {
             // The insertion result is a single slot with three candidates. All three are set
             // here, and the successful paste outranks the notice and the suggestions.
             i.pasteSucceeded = true;
             i.insertionNotice = u"m"_s;
             i.hasSuggestions = true;
         }),
         {.orSeparator = true, .insertionResult = Result::inserted}},
        {"notice card", with([](ReplyStatusInputs& i) {
             // Without a paste the notice comes next, so the recovery card takes the slot from the
             // review block.
             i.insertionNotice = u"m"_s;
             i.hasSuggestions = true;
         }),
         {.orSeparator = true, .insertionResult = Result::recoveryCard}},
        {"review block", with([](ReplyStatusInputs& i) { i.hasSuggestions = true; }),
         {.orSeparator = true, .insertionResult = Result::reviewBlock}},
        {"no review block while busy", with([](ReplyStatusInputs& i) {
             // Suggestions fill the slot only while nothing is running; busy leaves it at its
             // default.
             i.hasSuggestions = true;
             i.isBusy = true;
         }),
         {.orSeparator = true}},
        {"message without a reply", with([](ReplyStatusInputs& i) { i.insertionMessage = u"m"_s; }),
         {.orSeparator = true, .insertionMessage = true}},
        {"message with a reply", with([](ReplyStatusInputs& i) {
             // The message needs an empty reply. The row above leaves replyEmpty at its default
             // and shows the message; clearing that one flag hides it.
             i.insertionMessage = u"m"_s;
             i.replyEmpty = false;
         }),
         {.orSeparator = true}},
        {"error with retry", with([](ReplyStatusInputs& i) {
             // Retrying needs canRetryGeneration and also canGenerate, which the baseline already
             // grants.
             i.generationError = u"Failed"_s;
             i.canRetryGeneration = true;
         }),
         {.orSeparator = true, .generationError = true, .tryAgain = true}},
        {"error while signing in is needed", with([](ReplyStatusInputs& i) {
             // A needed sign-in suppresses the whole error section, and the retry button with it,
             // although both of their own flags are set.
             i.generationError = u"Sign in"_s;
             i.needsSignIn = true;
             i.canRetryGeneration = true;
         }),
         {.orSeparator = true}},
        {"error, cannot generate", with([](ReplyStatusInputs& i) {
             // Here only the button goes. The error stays readable when generating is not
             // possible.
             i.generationError = u"Failed"_s;
             i.canRetryGeneration = true;
             i.canGenerate = false;
         }),
         {.orSeparator = true, .generationError = true}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(replyStatusSections(row.inputs), row.sections) << row.name;
}

TEST(ReplyStatusColumn, SectionsInOrder)
{
    // Neither callbacks nor inputs are given: the list has its full set of sections in a fixed
    // order from construction on, whatever is shown later.
    ReplyStatusColumn column({}, {});
    const QList<QWidget*> sections = column.sections();
    // Has to stop the test on a mismatch, since the lines below index up to 11.
    ASSERT_EQ(sections.size(), 12);
    EXPECT_EQ(sections[0], column.readErrorSection());
    EXPECT_EQ(sections[1], column.translationCard());
    EXPECT_EQ(sections[2], column.promptSection());
    EXPECT_EQ(sections[3], column.orSeparator());
    EXPECT_EQ(sections[4], column.alternativesRow());
    EXPECT_EQ(sections[5], column.consent());
    EXPECT_EQ(sections[6], column.researchLine());
    EXPECT_EQ(sections[7], column.insertedLine());
    EXPECT_EQ(sections[8], column.recoveryCard());
    EXPECT_EQ(sections[9], column.reviewSection());
    EXPECT_EQ(sections[10], column.insertionMessageSection());
    EXPECT_EQ(sections[11], column.generationErrorSection());

    // shownSections keeps the order of the full list and leaves out what the inputs don't call
    // for. The column itself is never shown in this test, so the answer cannot rest on isVisible.
    ReplyStatusInputs inputs = idleReply();
    inputs.hasSuggestions = true;
    column.setInputs(inputs);
    EXPECT_EQ(column.shownSections(), (QList<QWidget*>{column.promptSection(), column.orSeparator(),
                                                       column.alternativesRow(), column.reviewSection()}));
    // The separator is decoration, so screen readers are to pass over it.
    EXPECT_TRUE(isAccessibilityHidden(column.orSeparator()));
}

TEST(ReplyStatusColumn, TranslationCard)
{
    int hides = 0;
    ReplyStatusColumn column({.hideTranslation = [&] { ++hides; }}, {});
    column.show();
    ReplyStatusInputs inputs = idleReply();
    // While the translation runs, the spinner stands in for the hide button and the text, and the
    // header names the language being translated into.
    inputs.isTranslating = true;
    inputs.translatedLanguage = u"de"_s;
    column.setInputs(inputs);
    // The expected name comes from the same lookup the app has, so the test does not depend on how
    // the machine's locale spells German.
    const QString german = TranslationLanguages::name(u"de"_s);
    EXPECT_EQ(column.translationHeaderLabel()->text(), u"Translating into "_s + german + u"…"_s);
    EXPECT_TRUE(column.translationSpinner()->isVisible());
    EXPECT_FALSE(column.hideTranslationButton()->isVisible());
    EXPECT_FALSE(column.translationText()->isVisible());

    inputs.isTranslating = false;
    // The tags are part of the test. A QLabel left to detect the format would render them as bold,
    // whereas text from an email has to appear exactly as received.
    inputs.translatedIncoming = u"Hello <b>there</b>"_s;
    column.setInputs(inputs);
    EXPECT_EQ(column.translationHeaderLabel()->text(), u"Email in "_s + german);
    EXPECT_FALSE(column.translationSpinner()->isVisible());
    EXPECT_TRUE(column.hideTranslationButton()->isVisible());
    EXPECT_EQ(column.hideTranslationButton()->accessibleName(), u"Hide translation"_s);
    // Keeps the button from shrinking to the bare size of its symbol, which would make it hard to
    // hit.
    EXPECT_GE(column.hideTranslationButton()->width(), 22);
    EXPECT_EQ(column.translationText()->text(), u"Hello <b>there</b>"_s);
    EXPECT_EQ(column.translationText()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(column.translationText()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QTest::mouseClick(column.hideTranslationButton(), Qt::LeftButton);
    EXPECT_EQ(hides, 1);

    // A code the locale cannot name is shown as it stands.
    EXPECT_EQ(translationHeader(false, u"not a code"_s), u"Email in not a code"_s);
}

TEST(ReplyStatusColumn, ConsentAndResearchLine)
{
    // One shared list records every press, so the comparison below catches a wrong order, a double
    // call or two swapped callbacks.
    QStringList calls;
    ReplyStatusColumn column({.proceedResearch = [&] { calls.append(u"proceed"_s); },
                              .cancelResearch = [&] { calls.append(u"cancel"_s); },
                              .inspectContext = [&] { calls.append(u"inspect"_s); }},
                             {});
    column.show();
    ReplyStatusInputs inputs = idleReply();
    inputs.confirmOnlineResearch = true;
    column.setInputs(inputs);
    ASSERT_TRUE(column.consent()->isVisible());
    EXPECT_TRUE(column.consent()->isEnabled());
    // All three buttons can be pressed in turn because no press takes the card down by itself. It
    // follows confirmOnlineResearch, which stays true in the inputs until the end of the test.
    QTest::mouseClick(column.consent()->continueButton(), Qt::LeftButton);
    QTest::mouseClick(column.consent()->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(column.consent()->inspectButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{u"proceed"_s, u"cancel"_s, u"inspect"_s}));

    // Losing canSubmit disables the card but leaves it in place; visibility and enabled state come
    // from different inputs.
    inputs.canSubmit = false;
    column.setInputs(inputs);
    EXPECT_TRUE(column.consent()->isVisible());
    EXPECT_FALSE(column.consent()->isEnabled());

    inputs.isResearching = true;
    // The stage is appended to a fixed prefix, so this value ends up as "Online AI · Searching the
    // web…".
    inputs.generationStage = u"Searching the web…"_s;
    column.setInputs(inputs);
    EXPECT_TRUE(column.researchLine()->isVisible());
    EXPECT_EQ(column.researchLine()->symbol(), u"globe"_s);
    EXPECT_EQ(column.researchLine()->text(), u"Online AI · Searching the web…"_s);
}

TEST(ReplyStatusColumn, InsertionResultAndMessage)
{
    int rechecks = 0;
    ReplyStatusColumn column({.recheck = [&] { ++rechecks; }}, {});
    column.show();
    ReplyStatusInputs inputs = idleReply();
    inputs.pasteSucceeded = true;
    column.setInputs(inputs);
    EXPECT_TRUE(column.insertedLine()->isVisible());
    EXPECT_EQ(column.insertedLine()->text(), u"Inserted into Mail"_s);
    EXPECT_EQ(column.insertedLine()->symbol(), u"checkmark.circle.fill"_s);
    EXPECT_EQ(column.insertedLine()->color(), QColor::fromRgbF(0.25f, 0.84f, 0.56f));
    // The spoken name says more than the visible text, so the two are checked separately.
    EXPECT_EQ(column.insertedLine()->accessibleName(), u"Reply inserted into your Mail draft"_s);

    // The message shows because replyEmpty still has its default. The recovery card stays away, as
    // it answers to insertionNotice, which is a different input and is not set here.
    inputs.pasteSucceeded = false;
    inputs.insertionMessage = u"Bring your Mail draft forward."_s;
    column.setInputs(inputs);
    EXPECT_FALSE(column.recoveryCard()->isVisible());
    EXPECT_TRUE(column.insertionMessageSection()->isVisible());
    EXPECT_EQ(column.insertionMessageLabel()->text(), u"Bring your Mail draft forward."_s);
    EXPECT_EQ(column.insertionMessageLabel()->symbol(), u"envelope.badge"_s);
    EXPECT_EQ(column.insertionMessageLabel()->color(), VelmTheme::coral());
    EXPECT_EQ(column.recheckButton()->text(), u"Recheck"_s);
    QTest::mouseClick(column.recheckButton(), Qt::LeftButton);
    EXPECT_EQ(rechecks, 1);
}

TEST(ReplyStatusColumn, GenerationErrorWithItsReference)
{
    int retries = 0;
    ReplyStatusColumn column({.tryAgain = [&] { ++retries; }}, {});
    column.show();
    ReplyStatusInputs inputs = idleReply();
    // With no reference, the tooltip repeats the error text. Once a reference exists it takes the
    // tooltip over, while the label goes on showing the error.
    inputs.generationError = u"The service is busy."_s;
    column.setInputs(inputs);
    EXPECT_EQ(column.generationErrorLabel()->text(), u"The service is busy."_s);
    EXPECT_EQ(column.generationErrorLabel()->toolTip(), u"The service is busy."_s);
    EXPECT_FALSE(column.tryAgainButton()->isVisible());

    inputs.generationFailureReference = u"REF-12"_s;
    // The only thing the retry button was waiting for, since canGenerate is already true in the
    // baseline.
    inputs.canRetryGeneration = true;
    column.setInputs(inputs);
    EXPECT_EQ(column.generationErrorLabel()->toolTip(), u"Support reference: REF-12"_s);
    ASSERT_TRUE(column.tryAgainButton()->isVisible());
    EXPECT_EQ(column.tryAgainButton()->toolTip(), u"Generate again using your current instructions and context"_s);
    QTest::mouseClick(column.tryAgainButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
}

TEST(ReplyAlternativesRow, QuickAnswerSelection)
{
    using Intent = QuickReplyIntent;
    // A chip counts as selected when its intent is the current one and the instructions are
    // exactly empty. The text is not trimmed, so a single space is enough to deselect it.
    EXPECT_TRUE(quickAnswerSelected(Intent::confirm, Intent::confirm, u""_s));
    EXPECT_FALSE(quickAnswerSelected(Intent::confirm, Intent::confirm, u" "_s));
    EXPECT_FALSE(quickAnswerSelected(Intent::confirm, Intent::decline, u""_s));
    EXPECT_EQ(translateHelp(true), u"Translate this email · recommended for this language"_s);
    EXPECT_EQ(translateHelp(false), u"Translate this email · read in your native language"_s);
}

TEST(ReplyAlternativesRow, TranslationTargetTable)
{
    // The first native language wins over the locale, so "cs" is taken although "de" and a French
    // locale are there. With an empty list the locale supplies its language without script or
    // region: Canadian French gives "fr", and Chinese in traditional script for Taiwan gives "zh".
    // The C locale stands for no real language and ends at "en".
    EXPECT_EQ(translationTarget({u"cs"_s, u"de"_s}, QLocale(QLocale::French, QLocale::Canada)), u"cs"_s);
    EXPECT_EQ(translationTarget({}, QLocale(QLocale::French, QLocale::Canada)), u"fr"_s);
    EXPECT_EQ(translationTarget({}, QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)),
              u"zh"_s);
    EXPECT_EQ(translationTarget({}, QLocale::c()), u"en"_s);
    EXPECT_EQ(stopAction(true), StopAction::closePanel);
    EXPECT_EQ(stopAction(false), StopAction::cancelWork);
}

TEST(ReplyAlternativesRow, ReplyItemsAndTheirActions)
{
    // Collects the intents rather than a count, to prove that a chip hands over its own intent.
    QList<QuickReplyIntent> drafted;
    int translations = 0, research = 0, stops = 0;
    ReplyAlternativesRow row({.quickAnswer = [&](QuickReplyIntent intent) { drafted.append(intent); },
                              .translate = [&] { ++translations; },
                              .research = [&] { ++research; },
                              .stop = [&] { ++stops; }});
    // The height matters: the chips are expected to fill it, which the check for 32 below relies
    // on.
    row.resize(400, 32);
    row.show();
    ReplyAlternativesInputs inputs{.quickActions = defaultActions(), .canGenerate = true, .canSubmit = true};
    inputs.intent = QuickReplyIntent::confirm;
    row.setInputs(inputs);
    // These pointers are used again after further setInputs calls, so the row has to keep its
    // chips while quickActions is unchanged. Rebuilding them on each push would leave the pointers
    // dangling.
    const QList<QuickAnswerButton*> chips = row.quickAnswerChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(row.shownItems(), (QList<QWidget*>{chips[0], chips[1], row.translateChip(), row.researchChip()}));
    EXPECT_EQ(chips[0]->accessibleName(), u"Confirm"_s);
    EXPECT_EQ(chips[0]->toolTip(), u"Confirm · prepare a reply using this email and your context"_s);
    EXPECT_EQ(chips[0]->accent(), VelmTheme::teal());
    EXPECT_EQ(chips[1]->accent(), VelmTheme::coral());
    EXPECT_TRUE(chips[0]->selected());
    EXPECT_FALSE(chips[1]->selected());
    EXPECT_EQ(row.translateChip()->accessibleName(), u"Translate email"_s);
    EXPECT_EQ(row.researchChip()->accessibleName(), u"Tovin Engine"_s);
    EXPECT_EQ(row.researchChip()->accent(), SystemColors::blue());
    EXPECT_EQ(row.researchChip()->toolTip(),
              u"Tovin Engine uses online AI and sends this reply’s context to the cloud"_s);
    EXPECT_EQ(chips[0]->height(), 32);

    // The second chip is pressed although the first is the selected one, so the recorded intent
    // can only come from the chip itself and not from the inputs.
    QTest::mouseClick(chips[1], Qt::LeftButton);
    QTest::mouseClick(row.translateChip(), Qt::LeftButton);
    QTest::mouseClick(row.researchChip(), Qt::LeftButton);
    EXPECT_EQ(drafted, QList<QuickReplyIntent>{QuickReplyIntent::decline});
    EXPECT_EQ(translations, 1);
    EXPECT_EQ(research, 1);

    // Spaces count as instructions.
    inputs.shortAnswer = u" "_s;
    row.setInputs(inputs);
    EXPECT_FALSE(chips[0]->selected());

    // Work in progress adds the stop button after all the other items.
    inputs.isBusy = true;
    row.setInputs(inputs);
    ASSERT_TRUE(row.stopButton()->isVisible());
    EXPECT_EQ(row.shownItems().last(), row.stopButton());
    EXPECT_EQ(row.stopButton()->toolTip(), u"Cancel preparation"_s);
    EXPECT_EQ(row.stopButton()->size(), QSize(30, 32));
    QTest::mouseClick(row.stopButton(), Qt::LeftButton);
    EXPECT_EQ(stops, 1);
    // isBusy is still set, yet the button goes: an insertion under way offers no stop.
    inputs.isInserting = true;
    row.setInputs(inputs);
    EXPECT_FALSE(row.stopButton()->isVisible());
}

TEST(ReplyAlternativesRow, DisabledRules)
{
    ReplyAlternativesRow row({});
    row.show();
    ReplyAlternativesInputs inputs{.quickActions = defaultActions(), .canGenerate = true, .canSubmit = true};
    // The demo keeps quick answers usable but blocks translation and research, even though
    // canGenerate and canSubmit are both true.
    inputs.isDemo = true;
    row.setInputs(inputs);
    EXPECT_TRUE(row.quickAnswerChips()[0]->isEnabled());
    EXPECT_FALSE(row.translateChip()->isEnabled());
    EXPECT_FALSE(row.researchChip()->isEnabled());

    inputs.isDemo = false;
    // canGenerate governs the quick answers and translation. Research does not ask for it and
    // stays enabled until canSubmit is withdrawn below.
    inputs.canGenerate = false;
    row.setInputs(inputs);
    EXPECT_FALSE(row.quickAnswerChips()[0]->isEnabled());
    EXPECT_FALSE(row.translateChip()->isEnabled());
    EXPECT_TRUE(row.researchChip()->isEnabled());
    inputs.canSubmit = false;
    inputs.isTranslating = true;
    // Brings the recommended wording, the one translateHelp gives for true. canGenerate is still
    // false from the step before, so the chip can look selected without being usable.
    inputs.needsTranslation = true;
    row.setInputs(inputs);
    EXPECT_FALSE(row.researchChip()->isEnabled());
    EXPECT_TRUE(row.translateChip()->selected());
    EXPECT_EQ(row.translateChip()->toolTip(), u"Translate this email · recommended for this language"_s);
}

TEST(ReplyAlternativesRow, NewMessageAndMissingQuickAnswers)
{
    ReplyAlternativesRow row({});
    row.resize(400, 32);
    row.show();
    // Quick actions are supplied on purpose, to show that a new message drops them: there is no
    // email to answer or translate, which leaves research alone.
    ReplyAlternativesInputs inputs{.isNewMessage = true, .quickActions = defaultActions(), .canSubmit = true};
    row.setInputs(inputs);
    EXPECT_EQ(row.shownItems(), QList<QWidget*>{row.researchChip()});
    EXPECT_TRUE(row.quickAnswerChips().isEmpty());
    // Gathers the texts of the labels that have not been explicitly hidden, in a lambda called on
    // the spot so that the result can be const.
    const QStringList texts = [&] {
        QStringList shown;
        for (const QLabel* label : row.researchChip()->findChildren<QLabel*>())
            if (!label->isHidden())
                shown.append(label->text());
        return shown;
    }();
    EXPECT_EQ(texts, QStringList{u"Research"_s});
    // At the trailing edge, only as wide as its icon and word with room.
    EXPECT_EQ(row.researchChip()->geometry().right(), row.rect().right());
    EXPECT_LT(row.researchChip()->width(), 120);

    inputs.isNewMessage = false;
    // Back to a reply, with details as the only action. That intent gets no chip, so the row holds
    // just translation and research.
    inputs.quickActions = {QuickReplyAction(QuickReplyIntent::details, u"Ask Details"_s, {})};
    row.setInputs(inputs);
    EXPECT_EQ(row.shownItems(), (QList<QWidget*>{row.translateChip(), row.researchChip()}));
    // Beside other items the research chip shrinks to its icon, so each of its labels must be
    // hidden again after the new-message layout.
    for (const QLabel* label : row.researchChip()->findChildren<QLabel*>())
        EXPECT_TRUE(label->isHidden());
}
