/*
 * Builds the middle column of the reply panel and decides which of its sections are on screen.
 * Data flows one way: replyStatusInputs reads the view into a plain value, setInputs stores it,
 * and refresh turns it into visibility and text through the free function replyStatusSections,
 * which touches no widget. Clicks go back the other way through the ReplyStatusActions callbacks,
 * which change the view, its session or its model. The view's changed signal then runs the same
 * path again. makeReplyStatusColumn ties both directions together and also feeds the row of
 * alternatives.
 */
#include "ReplyStatusColumn.h"

#include "MailReplyView.h"
#include "QuickAnswerButton.h"

#include "Scrivla/Drafting/TovinEngineView.h"
#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace scrivla {

namespace {

QColor insertedGreen()
{
    return QColor::fromRgbF(0.25f, 0.84f, 0.56f);
}

// Installs a vertical layout on the owner. The margins are set even when left at their zero
// default, because a new Qt layout otherwise takes its margins from the style and the sections
// would no longer line up.
QVBoxLayout* column(QWidget* owner, int spacing, QMargins margins = {})
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

VelmButton* smallButton(const QString& title)
{
    auto* button = new VelmButton(title);
    VelmControlSize::set(button, ControlSize::small);
    new VelmButtonFocus(button, 8);
    return button;
}

// A 1-point hairline that takes the remaining width.
class SeparatorLine final : public QWidget {
public:
    SeparatorLine()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), VelmTheme::white(0.09)); }
};

// Both lines have stretch 1 and the label 0, so the lines share the leftover width equally and
// keep the word centred.
QWidget* makeOrSeparator()
{
    auto* separator = new QWidget;
    auto* row = new QHBoxLayout(separator);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(10);
    row->addWidget(new SeparatorLine, 1, Qt::AlignVCenter);
    QFont font = AppTypography::systemFont(8, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    row->addWidget(makePlainLabel(u"OR"_s, font, VelmTheme::tertiaryText()), 0, Qt::AlignVCenter);
    row->addWidget(new SeparatorLine, 1, Qt::AlignVCenter);
    setAccessibilityHidden(separator);
    // Hides the lines and the label one by one as well as their container. This has to run after
    // the addWidget calls, since it is the layout that makes them children of the separator and
    // findChildren would find nothing earlier.
    for (QWidget* child : separator->findChildren<QWidget*>())
        setAccessibilityHidden(child);
    return separator;
}

} // namespace

// Returns the message unchanged or nothing; it composes no text of its own. A busy view, an empty
// reply, a successful paste or a missing message each rule the notice out before the outcome and
// report are looked at.
std::optional<QString> insertionNotice(bool busy, const QString& reply, bool pasteSucceeded,
                                       const std::optional<QString>& message,
                                       const std::optional<ReplyInsertionOutcome>& outcome,
                                       const std::optional<ReplyVerificationReport>& report)
{
    if (busy || reply.isEmpty() || pasteSucceeded || !message)
        return std::nullopt;
    // A recorded outcome is enough whatever the report says; without one, the report has to be
    // ready. For example, a message with no outcome and a report in another state gives no notice,
    // and the review block may take the place instead.
    if (outcome || (report && report->state() == ReplyVerificationReport::State::ready))
        return message;
    return std::nullopt;
}

// At most one flag comes out true, because they need different outcome kinds: needsInspection or
// inserted for the first, notInserted together with a report for the second. Without an outcome
// both stay false, even when a report exists.
InsertionRecoveryFlags insertionRecoveryFlags(const std::optional<ReplyInsertionOutcome>& outcome, bool hasReport)
{
    using Kind = ReplyInsertionOutcome::Kind;
    InsertionRecoveryFlags flags;
    if (!outcome)
        return flags;
    flags.mayAlreadyBeInMail = outcome->kind() == Kind::needsInspection || outcome->kind() == Kind::inserted;
    flags.hasCheckReport = outcome->kind() == Kind::notInserted && hasReport;
    return flags;
}

ReplyStatusSections replyStatusSections(const ReplyStatusInputs& inputs)
{
    ReplyStatusSections sections;
    // An error left in the inputs is held back while the detection still counts as searching, so
    // it shows only once the search is over.
    sections.readError = !isSearching(inputs.detection) && inputs.readError.has_value();
    // The card appears as soon as translating starts, before there is any text, and stays
    // afterwards for as long as the text is not empty. Clearing the text is therefore what closes
    // it.
    sections.translation = inputs.isTranslating || !inputs.translatedIncoming.isEmpty();
    sections.orSeparator = !inputs.isNewMessage;
    sections.consent = inputs.confirmOnlineResearch;
    sections.researchLine = inputs.isResearching;
    // The first match wins, which keeps the three results exclusive. With pasteSucceeded and
    // hasSuggestions both true only the inserted line shows; with isBusy true, suggestions but
    // neither a paste nor a notice, the result stays none.
    if (inputs.pasteSucceeded)
        sections.insertionResult = InsertionResultSection::inserted;
    else if (inputs.insertionNotice)
        sections.insertionResult = InsertionResultSection::recoveryCard;
    else if (!inputs.isBusy && inputs.hasSuggestions)
        sections.insertionResult = InsertionResultSection::reviewBlock;
    // Needs an empty reply, whereas insertionNotice needs a non-empty one. With inputs from
    // replyStatusInputs the same message thus appears either in the recovery card or in this line,
    // not in both.
    sections.insertionMessage = inputs.insertionMessage.has_value() && inputs.replyEmpty;
    // A required sign-in suppresses the error section, and with it the retry button, which is
    // derived from this value on the next line.
    sections.generationError = inputs.generationError.has_value() && !inputs.needsSignIn;
    sections.tryAgain = sections.generationError && inputs.canRetryGeneration && inputs.canGenerate;
    return sections;
}

QString translationHeader(bool translating, const QString& language)
{
    const QString name = TranslationLanguages::name(language);
    return translating ? u"Translating into "_s + name + u"…"_s : u"Email in "_s + name;
}

ReplyStatusColumn::ReplyStatusColumn(ReplyStatusActions actions, ReplyAlternativesActions rowActions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    // Calling an empty std::function throws, so every button action goes through this check and an
    // action left unset makes its button do nothing. The click handlers capture this and read
    // m_actions at the moment of the click.
    auto call = [](const std::function<void()>& action) {
        if (action)
            action();
    };
    // The order of the addWidget calls below is the order on screen. Sections are hidden and shown
    // later but not moved, and sections() has to list them in the same order.
    QVBoxLayout* sections = column(this, 6);

    // 1: the read-error notice.
    m_readError = new QWidget;
    // Only the empty layout is made here and kept in a member, so that another view can add its
    // content to it. The prompt, recovery and review places work the same way.
    m_readErrorPlace = column(m_readError, 8, {2, 4, 2, 4});
    sections->addWidget(m_readError);

    // 2: the translated incoming e-mail.
    m_translation = new VelmGlassCard(12, false);
    QVBoxLayout* card = column(m_translation, 6, {10, 10, 10, 10});
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_translationSpinner = new ProgressSpinner(12);
    header->addWidget(m_translationSpinner, 0, Qt::AlignVCenter);
    // Sizes the symbol by the ascent of the header's 11-point font, so that it matches the height
    // of the text beside it.
    m_translationSymbol = new TintedSymbol(u"translate"_s, QFontMetricsF(AppTypography::systemFont(11)).ascent());
    // The palette is a copy, so the new colour takes effect only when it is set back on the
    // symbol.
    QPalette teal = m_translationSymbol->palette();
    teal.setColor(QPalette::WindowText, VelmTheme::teal());
    m_translationSymbol->setPalette(teal);
    header->addWidget(m_translationSymbol, 0, Qt::AlignVCenter);
    m_translationHeader = makePlainLabel(QString(), AppTypography::systemFont(11), VelmTheme::primaryText());
    header->addWidget(m_translationHeader, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_hideTranslation = new PlainSymbolButton(u"xmark"_s, QString(), AppTypography::systemFont(11),
                                              VelmTheme::secondaryText());
    m_hideTranslation->setMinimumFrame({22, 22});
    m_hideTranslation->setAccessibleName(u"Hide translation"_s);
    connect(m_hideTranslation, &QAbstractButton::clicked, this, [this, call] { call(m_actions.hideTranslation); });
    header->addWidget(m_hideTranslation, 0, Qt::AlignVCenter);
    card->addLayout(header);
    m_translationText = makeWrappingLabel(QString(), AppTypography::systemFont(12), VelmTheme::primaryText());
    m_translationText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    card->addWidget(m_translationText);
    sections->addWidget(m_translation);

    // 3: the instruction prompt.
    m_prompt = new QWidget;
    m_promptPlace = column(m_prompt, 4);
    sections->addWidget(m_prompt);

    // 4, 5: "OR" and the row of alternatives.
    m_or = makeOrSeparator();
    sections->addWidget(m_or);
    m_row = new ReplyAlternativesRow(std::move(rowActions));
    sections->addWidget(m_row);

    // 6, 7: the research consent and progress.
    m_consent = new PrivateResearchConsentView([this, call] { call(m_actions.proceedResearch); },
                                               [this, call] { call(m_actions.cancelResearch); },
                                               [this, call] { call(m_actions.inspectContext); });
    sections->addWidget(m_consent);
    m_researchLine = new SymbolLabel(u"globe"_s, QString(), AppTypography::systemFont(10), VelmTheme::secondaryText(),
                                     true);
    m_researchLine->setContentsMargins(2, 0, 2, 0);
    sections->addWidget(m_researchLine);

    // 8: the insertion result.
    m_inserted = new SymbolLabel(u"checkmark.circle.fill"_s, u"Inserted into Mail"_s, AppTypography::systemFont(11),
                                 insertedGreen(), false);
    m_inserted->setContentsMargins(0, 4, 0, 4);
    // Assistive tools get a fuller sentence than the short text on screen.
    m_inserted->setAccessibleName(u"Reply inserted into your Mail draft"_s);
    sections->addWidget(m_inserted);
    m_recovery = new VelmGlassCard(10, false);
    m_recoveryPlace = column(m_recovery, 10, {12, 12, 12, 12});
    sections->addWidget(m_recovery);
    m_review = new QWidget;
    m_reviewPlace = column(m_review, 8, {0, 4, 0, 0});
    sections->addWidget(m_review);

    // 9: an insertion message without a reply.
    m_message = new QWidget;
    auto* message = new QHBoxLayout(m_message);
    message->setContentsMargins(0, 4, 0, 4);
    message->setSpacing(8);
    m_messageLabel = new SymbolLabel(u"envelope.badge"_s, QString(), AppTypography::systemFont(11), VelmTheme::coral(),
                                     true);
    // The label takes all spare width and both items are aligned to the top, so the button stays
    // beside the first line when a long message wraps.
    message->addWidget(m_messageLabel, 1, Qt::AlignTop);
    m_recheck = smallButton(u"Recheck"_s);
    connect(m_recheck, &QAbstractButton::clicked, this, [this, call] { call(m_actions.recheck); });
    message->addWidget(m_recheck, 0, Qt::AlignTop);
    sections->addWidget(m_message);

    // 10: the last generation error.
    m_error = new QWidget;
    QVBoxLayout* error = column(m_error, 6);
    m_errorLabel = new SymbolLabel(u"exclamationmark.circle"_s, QString(), AppTypography::systemFont(11),
                                   VelmTheme::coral(), true);
    error->addWidget(m_errorLabel);
    m_tryAgain = smallButton(u"Try again"_s);
    m_tryAgain->setToolTip(u"Generate again using your current instructions and context"_s);
    connect(m_tryAgain, &QAbstractButton::clicked, this, [this, call] { call(m_actions.tryAgain); });
    error->addWidget(m_tryAgain, 0, Qt::AlignLeft);
    sections->addWidget(m_error);

    // Needed because setInputs ignores inputs equal to the current ones: a first call with default
    // values would otherwise leave every section visible. It must come last, as refresh uses all
    // the widgets created above.
    refresh();
}

// Equal inputs return early, so a change of the view that does not concern this column costs no
// new text or layout. Any new field in ReplyStatusInputs takes part in this comparison through its
// defaulted operator.
void ReplyStatusColumn::setInputs(const ReplyStatusInputs& inputs)
{
    if (m_inputs == inputs)
        return;
    m_inputs = inputs;
    refresh();
}

// Twelve widgets stand for the ten sections, because the insertion result has three alternatives:
// the inserted line, the recovery card and the review block.
QList<QWidget*> ReplyStatusColumn::sections() const
{
    return {m_readError, m_translation, m_prompt,   m_or,      m_row,   m_consent,
            m_researchLine, m_inserted, m_recovery, m_review, m_message, m_error};
}

// Tests isHidden rather than isVisible: a child of a window not yet on screen is not visible, but
// it counts as hidden only if it was hidden itself. The answer is therefore right before the panel
// is first shown.
QList<QWidget*> ReplyStatusColumn::shownSections() const
{
    QList<QWidget*> shown;
    for (QWidget* section : sections())
        if (!section->isHidden())
            shown.append(section);
    return shown;
}

// Sets every visibility and text anew from m_inputs, so nothing depends on what was shown before.
// The prompt and the row of alternatives are not touched here; the row gets its own inputs.
void ReplyStatusColumn::refresh()
{
    const ReplyStatusSections shown = replyStatusSections(m_inputs);

    m_readError->setVisible(shown.readError);

    m_translation->setVisible(shown.translation);
    // The spinner and the symbol share one place in the header and swap on the same flag. The hide
    // button goes away with the symbol, so the card cannot be closed while a translation runs.
    m_translationSpinner->setVisible(m_inputs.isTranslating);
    m_translationSymbol->setVisible(!m_inputs.isTranslating);
    m_translationHeader->setText(translationHeader(m_inputs.isTranslating, m_inputs.translatedLanguage));
    m_hideTranslation->setVisible(!m_inputs.isTranslating);
    m_translationText->setText(m_inputs.translatedIncoming);
    m_translationText->setVisible(!m_inputs.translatedIncoming.isEmpty());

    m_or->setVisible(shown.orSeparator);

    m_consent->setVisible(shown.consent);
    m_consent->setEnabled(m_inputs.canSubmit);
    m_researchLine->setVisible(shown.researchLine);
    m_researchLine->setText(u"Online AI · "_s + m_inputs.generationStage);

    m_inserted->setVisible(shown.insertionResult == InsertionResultSection::inserted);
    m_recovery->setVisible(shown.insertionResult == InsertionResultSection::recoveryCard);
    m_review->setVisible(shown.insertionResult == InsertionResultSection::reviewBlock);

    m_message->setVisible(shown.insertionMessage);
    m_messageLabel->setText(m_inputs.insertionMessage.value_or(QString()));

    m_error->setVisible(shown.generationError);
    const QString error = m_inputs.generationError.value_or(QString());
    m_errorLabel->setText(error);
    // The tooltip carries the support reference when there is one and otherwise repeats the error;
    // the label shows the error in both cases.
    m_errorLabel->setToolTip(plainToolTip(m_inputs.generationFailureReference
                                              ? u"Support reference: "_s + *m_inputs.generationFailureReference
                                              : error));
    // Without the view's action there is nothing to try again with.
    m_tryAgain->setVisible(shown.tryAgain && m_actions.tryAgain);
}

// MARK: over the reply view

ReplyStatusInputs replyStatusInputs(const MailReplyView& view)
{
    const MailReplySession& session = view.session();
    const DraftComposerModel& model = view.model();
    // Looked up once for the current reply text and used for both the notice and the recovery
    // flags, so the two cannot judge by different reports.
    const std::optional<ReplyVerificationReport> report = model.verificationReport(session.reply());
    const std::optional<ReplyInsertionOutcome>& outcome = session.insertionRecovery().outcome();
    ReplyStatusInputs inputs;
    inputs.detection = view.detection();
    inputs.readError = session.readError();
    inputs.isTranslating = model.isTranslating();
    inputs.translatedIncoming = view.translatedIncoming();
    inputs.translatedLanguage = view.translatedLanguage();
    inputs.isNewMessage = session.isNewMessageDraft();
    inputs.confirmOnlineResearch = view.confirmOnlineResearch();
    inputs.canSubmit = view.canSubmit();
    inputs.isResearching = model.isResearching();
    inputs.generationStage = model.generationStage();
    inputs.isBusy = view.isBusy();
    inputs.pasteSucceeded = session.pasteSucceeded();
    // Reads inputs.isBusy, so it has to stay below the line that sets it; moved above, it would
    // see the default false and could give a notice while the view is busy.
    inputs.insertionNotice = insertionNotice(inputs.isBusy, session.reply(), session.pasteSucceeded(),
                                             session.insertionMessage(), outcome, report);
    inputs.recoveryFlags = insertionRecoveryFlags(outcome, report.has_value());
    inputs.hasSuggestions = !session.suggestions().isEmpty();
    inputs.insertionMessage = session.insertionMessage();
    inputs.replyEmpty = session.reply().isEmpty();
    inputs.generationError = view.generationError();
    inputs.needsSignIn = view.needsSignIn();
    inputs.generationFailureReference = model.generationFailureReference();
    inputs.canRetryGeneration = model.canRetryGeneration();
    inputs.canGenerate = view.canGenerate();
    return inputs;
}

ReplyAlternativesInputs replyAlternativesInputs(const MailReplyView& view)
{
    const MailReplySession& session = view.session();
    const DraftComposerModel& model = view.model();
    ReplyAlternativesInputs inputs;
    inputs.isNewMessage = session.isNewMessageDraft();
    inputs.quickActions = session.quickActions();
    inputs.intent = session.intent();
    inputs.shortAnswer = session.shortAnswer();
    inputs.isDemo = session.isDemo();
    inputs.isTranslating = model.isTranslating();
    inputs.isResearching = model.isResearching();
    inputs.needsTranslation = model.needsTranslation();
    inputs.isBusy = view.isBusy();
    inputs.isInserting = session.insertionRecovery().isInserting();
    inputs.canGenerate = view.canGenerate();
    inputs.canSubmit = view.canSubmit();
    return inputs;
}

void translateIncoming(MailReplyView& view, const QLocale& locale)
{
    // The old text and answer are cleared before the new run starts, so the card does not show an
    // earlier translation under the header of the new language.
    view.setTranslatedIncoming(QString());
    view.setTranslationAnswer(std::nullopt);
    const QString target = translationTarget(view.model().nativeLanguages(), locale);
    // The header takes its language name from the view, so the target is stored there before the
    // model starts translating into it.
    view.setTranslatedLanguage(target);
    view.session().prepareForTranslation();
    // No text: the model translates the incoming e-mail itself (an empty
    // text would be sent and refused).
    view.model().translate(target, u"auto"_s, std::nullopt);
}

// In Private Mode this only raises the flag that shows the consent. Its proceed button then lowers
// the flag and calls startResearch(true), while the other modes come straight to
// startResearch(false) here.
void requestResearch(MailReplyView& view)
{
    if (view.ai().aiMode() == AIMode::privateAI) {
        view.setConfirmOnlineResearch(true);
        return;
    }
    view.session().startResearch(false);
}

void stopPreparation(MailReplyView& view)
{
    // The loading state decides between the two ways to stop. In the closing case the function
    // returns without calling cancel, also when no close callback is set.
    if (stopAction(view.session().loading()) == StopAction::closePanel) {
        if (view.callbacks().close)
            view.callbacks().close();
        return;
    }
    view.session().cancel();
}

// Returns a column without a parent, so the caller has to put it into a layout or otherwise take
// ownership.
ReplyStatusColumn* makeReplyStatusColumn(MailReplyView& view)
{
    // The column may outlive the view. The QPointer turns null when the view is destroyed, and
    // each callback and refresh checks it before use.
    QPointer<MailReplyView> target(&view);
    // Wraps an action on the view as a callback without arguments that does nothing once the view
    // is gone. The quickAnswer callback takes an intent, so it is written out with the same check.
    auto on = [target](auto action) {
        return [target, action] {
            if (target)
                action(*target);
        };
    };
    ReplyStatusActions actions{
        .hideTranslation = on([](MailReplyView& v) { v.setTranslatedIncoming(QString()); }),
        .proceedResearch = on([](MailReplyView& v) {
            // The consent flag is lowered before the research starts, so a refresh set off by the
            // start no longer shows the question.
            v.setConfirmOnlineResearch(false);
            v.session().startResearch(true);
        }),
        .cancelResearch = on([](MailReplyView& v) { v.setConfirmOnlineResearch(false); }),
        .inspectContext = on([](MailReplyView& v) { v.setInspectContext(true); }),
        .recheck = on([](MailReplyView& v) {
            if (v.callbacks().retryOpenCompose)
                v.callbacks().retryOpenCompose();
        }),
        // With no suggestion yet the session drafts again from the current
        // instructions and context.
        .tryAgain = on([](MailReplyView& v) { v.session().insertChosenReply(); }),
    };
    ReplyAlternativesActions rowActions{
        .quickAnswer =
            [target](QuickReplyIntent intent) {
                if (target)
                    target->session().submit(intent, false);
            },
        .translate = on([](MailReplyView& v) { translateIncoming(v); }),
        .research = on([](MailReplyView& v) { requestResearch(v); }),
        .stop = on([](MailReplyView& v) { stopPreparation(v); }),
    };
    auto* column = new ReplyStatusColumn(std::move(actions), std::move(rowActions));
    auto refresh = [column, target] {
        if (!target)
            return;
        column->setInputs(replyStatusInputs(*target));
        // The row is updated in the same pass as the column, so both reflect the same state of the
        // view.
        column->alternativesRow()->setInputs(replyAlternativesInputs(*target));
    };
    // With the column as context object, Qt drops the connection when the column is destroyed, so
    // the plain pointer captured by refresh is not used after that.
    QObject::connect(&view, &MailReplyView::changed, column, refresh);
    // The signal reports only later changes, so the state the view already has is applied once by
    // hand.
    refresh();
    return column;
}

} // namespace scrivla
