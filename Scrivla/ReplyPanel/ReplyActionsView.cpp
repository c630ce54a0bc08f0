/*
 * Builds the reply panel's sections for read errors, the instruction, the finished reply, the
 * account state and a failed insertion. Each section creates its widgets once, connects its
 * refresh to the view's changed signal and calls it once itself, so it starts out current. Refresh
 * copies state from the session, the model or the account into the widgets; clicks go the other
 * way, to session methods or the view's callbacks, and show up through the next refresh. The free
 * functions ahead of the sections work out the texts the review shows.
 */
#include "ReplyActionsView.h"

#include "MailReplyView.h"
#include "ReplyInstructionField.h"
#include "ReplyStatusColumn.h"
#include "ReplyVerificationView.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SuggestionTextCard.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmSegmentedControl.h"
#include "Scrivla/UI/VelmTheme.h"

#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"
#include "Scrivla/UI/LabelText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Compared with QString sizes, which count UTF-16 units, so a character outside the basic plane,
// such as most emoji, counts as two.
constexpr qsizetype replyLimit = MailReplySession::insertionLimit;

// No recorded outcome means nothing is suspected in Mail. Any outcome other than notInserted
// counts as possibly there, which includes results that are merely uncertain.
bool mayAlreadyBeInMail(const ReplyInsertionRecovery& recovery)
{
    return recovery.outcome() && recovery.outcome()->kind() != ReplyInsertionOutcome::Kind::notInserted;
}

// Returns the row's widget and hands its layout back through the reference, so the caller can go
// on filling it. Without a parent, the widget gets one when it is added to a layout.
QWidget* row(QBoxLayout*& layout, int spacing, QWidget* parent = nullptr)
{
    auto* widget = new QWidget(parent);
    layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// MARK: pure parts

QString replyApproach(bool newMessage, const QString& shortAnswer, QuickReplyIntent intent, bool learnedStyle,
                      const std::optional<QString>& languageName, bool automaticStyle, ReplyTone tone,
                      ReplyLength length)
{
    // The parts keep this order and those that do not apply are left out. A conversation with a
    // typed instruction, no learned style, the language German and automatic style gives "Email
    // conversation · your instructions · German conversation · automatic tone and length".
    QStringList parts{newMessage ? u"New outgoing email"_s : u"Email conversation"_s};
    // Typed instructions hide the quick answer, so at most one of the two is named. Text of blanks
    // alone counts as empty and lets the quick answer through.
    if (!text::trimmed(shortAnswer).isEmpty())
        parts.append(u"your instructions"_s);
    else if (intent != QuickReplyIntent::automatic)
        parts.append(u"your quick answer"_s);
    if (learnedStyle)
        parts.append(u"your learned writing style"_s);
    if (languageName)
        parts.append(*languageName + u" conversation"_s);
    if (automaticStyle)
        parts.append(u"automatic tone and length"_s);
    else
        parts.append(title(tone) + u" · "_s + title(length));
    return parts.join(u" · "_s);
}

QString replyApproach(const MailReplyView& view)
{
    const MailReplySession& session = view.session();
    const DraftComposerModel& model = view.model();
    std::optional<QString> language;
    // Without a language code the name stays unset and the language part is dropped.
    if (const std::optional<QString> code = model.messageLanguage())
        language = TranslationLanguages::name(*code);
    return replyApproach(session.isNewMessageDraft(), session.shortAnswer(), session.intent(),
                         model.activeWritingStyle().has_value(), language, model.automaticStyle(), model.tone(),
                         model.length());
}

// Names keep the order in which they first appear, the plan's before the research's, and exact
// duplicates are dropped. A plan with "Notes" and "Prices" and research titled "Prices" and
// "Rates" gives Notes, Prices, Rates.
QStringList replySourceNames(const ReplyContextPlan& plan, const std::optional<ResearchReply>& research)
{
    QStringList names;
    const auto add = [&names](const QString& name) {
        if (!names.contains(name))
            names.append(name);
    };
    for (const ReplyContextPlan::Source& source : plan.sources)
        add(source.name);
    if (research)
        for (const ResearchSource& source : research->sources)
            add(source.title);
    return names;
}

QString instructionLimitWarning(qsizetype limit, const QLocale& locale)
{
    // The locale groups the digits: a limit of 4000 reads "4,000" in US English. The cast settles
    // on one integer overload whatever the width of qsizetype.
    return u"Use up to "_s + locale.toString(qint64(limit)) + u" characters."_s;
}

// MARK: read error

ReplyReadErrorNotice::ReplyReadErrorNotice(MailReplyView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    QVBoxLayout* layout = column(this, 6);
    m_message = new SymbolLabel(u"envelope.badge"_s, QString(), AppTypography::systemFont(11), VelmTheme::coral(), true);
    m_message->setObjectName(u"readError"_s);
    layout->addWidget(m_message);
    QBoxLayout* buttons = nullptr;
    QWidget* buttonRow = row(buttons, 8);
    VelmControlSize::set(buttonRow, ControlSize::small);
    m_retry = new VelmButton(u"Retry"_s);
    // Created without a label because its purpose varies; refresh names it.
    m_fix = new VelmButton(QString());
    buttons->addWidget(m_retry);
    buttons->addWidget(m_fix);
    buttons->addStretch(1);
    layout->addWidget(buttonRow);
    connect(m_retry, &QAbstractButton::clicked, this, [this] {
        if (m_view.callbacks().retryOpenCompose)
            m_view.callbacks().retryOpenCompose();
    });
    connect(m_fix, &QAbstractButton::clicked, this, [this] {
        const MailReplyView::Callbacks& callbacks = m_view.callbacks();
        // Asked at the click with the same condition that refresh uses for the label, so the
        // button does what it says: the accessibility request when that is required, the settings
        // otherwise.
        if (m_view.session().accessibilityRequired()) {
            if (callbacks.requestAccessibility)
                callbacks.requestAccessibility();
        } else if (callbacks.configure) {
            callbacks.configure();
        }
    });
    connect(&view, &MailReplyView::changed, this, &ReplyReadErrorNotice::refresh);
    refresh();
}

void ReplyReadErrorNotice::refresh()
{
    m_message->setText(m_view.session().readError().value_or(QString()));
    m_fix->setText(literalLabel(m_view.session().accessibilityRequired() ? u"Allow Accessibility…"_s : u"Mail access & settings"_s));
    // The two labels differ in width, so the row's layout has to ask for the size again.
    m_fix->updateGeometry();
}

// MARK: instruction prompt

ReplyInstructionPrompt::ReplyInstructionPrompt(MailReplyView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    QVBoxLayout* layout = column(this, 4);
    m_field = new ReplyInstructionField(view.model().clock());
    m_field->setGreen(green);
    layout->addWidget(m_field);
    m_warning = makeWrappingLabel(QString(), AppTypography::compactFootnote(), VelmTheme::coral());
    m_warning->setObjectName(u"limitWarning"_s);
    layout->addWidget(m_warning);

    // The inner editor is bound rather than the field around it, since it is the widget that takes
    // the keyboard focus.
    view.bindAnswerField(m_field->editor());
    connect(m_field, &ReplyInstructionField::textEdited, this,
            [this](const QString& text) { m_view.session().setShortAnswer(text); });
    connect(m_field, &ReplyInstructionField::submitted, this, [this] { m_view.session().insertChosenReply(); });
    connect(&view, &MailReplyView::changed, this, &ReplyInstructionPrompt::refresh);
    refresh();
}

void ReplyInstructionPrompt::refresh()
{
    const MailReplySession& session = m_view.session();
    // Typing goes to the session and comes back here through changed. Without the comparison, each
    // typed letter would be set again on the field being edited.
    if (m_field->text() != session.shortAnswer())
        m_field->setText(session.shortAnswer());
    m_field->setPlaceholder(session.isNewMessageDraft() ? u"What would you like to write?"_s
                                                        : u"What would you like to say?"_s);
    m_field->setInputs(ReplyInstructionInputs{
        .working = m_view.isBusy(),
        .completed = m_view.isCompleted(),
        .inserted = session.pasteSucceeded(),
        .enabled = m_view.isAnswerEditable(),
        .canSubmit = m_view.canSubmit(),
    });
    const qsizetype limit = session.shortAnswerLimit();
    // Text exactly at the limit passes; one unit more shows the warning. The text is not cut here,
    // and the warning keeps its last wording while hidden.
    const bool over = session.shortAnswer().size() > limit;
    if (over)
        m_warning->setText(instructionLimitWarning(limit, QLocale()));
    m_warning->setVisible(over);
}

// MARK: review block

ReplyReviewBlock::ReplyReviewBlock(MailReplyView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    QVBoxLayout* layout = column(this, 8);
    m_choice = new QWidget;
    m_choice->setObjectName(u"suggestionChoice"_s);
    QVBoxLayout* choice = column(m_choice, 6);
    m_reason = makeWrappingLabel(QString(), AppTypography::compactFootnote(), VelmTheme::secondaryText());
    m_reason->setObjectName(u"choiceReason"_s);
    choice->addWidget(m_reason);
    m_picker = new VelmSegmentedControl(ControlSize::small);
    m_picker->setAccessibleName(u"Suggestion"_s);
    choice->addWidget(m_picker, 0, Qt::AlignLeft);
    m_text = new SuggestionTextCard(10, AppTypography::compactBody(), suggestionTextLimit);
    m_text->setObjectName(u"suggestionText"_s);
    choice->addWidget(m_text);
    layout->addWidget(m_choice);
    // A click names a suggestion by its index, a step moves relative to the present one. Both go
    // to the session, and refreshChoice sets the picker from the session's selection.
    connect(m_picker, &VelmSegmentedControl::segmentClicked, this,
            [this](int index) { m_view.session().showSuggestion(index); });
    connect(m_picker, &VelmSegmentedControl::stepped, this,
            [this](int step) { m_view.session().moveSuggestion(step); });

    // Starts empty; refresh fills it as soon as there is a reply with content to show.
    m_review = new CompactReplyReview(std::nullopt, QString(), {});
    layout->addWidget(m_review);

    QBoxLayout* actions = nullptr;
    QWidget* actionRow = row(actions, 10);
    VelmControlSize::set(actionRow, ControlSize::small);
    m_primary = new VelmButton(QString(), VelmButton::Style::primary);
    m_primary->setObjectName(u"primaryAction"_s);
    m_regenerate = new PlainSymbolButton(u"arrow.clockwise"_s, QString(), AppTypography::systemFont(12),
                                         VelmTheme::coral());
    m_regenerate->setObjectName(u"regenerate"_s);
    m_regenerate->setMinimumFrame(QSize(22, 22));
    m_regenerate->setToolTip(plainToolTip(u"Regenerate reply"_s));
    m_regenerate->setAccessibleName(u"Regenerate reply"_s);
    actions->addWidget(m_primary);
    actions->addStretch(1);
    actions->addWidget(m_regenerate);
    layout->addWidget(actionRow);

    m_tooLong = new SymbolLabel(u"exclamationmark.circle"_s, tooLongMessage, AppTypography::systemFont(11),
                                VelmTheme::coral(), true);
    m_tooLong->setObjectName(u"tooLong"_s);
    layout->addWidget(m_tooLong);

    // The button has two roles, and the click tests the same condition that refresh used to label
    // it.
    connect(m_primary, &QAbstractButton::clicked, this, [this] {
        if (showsReviewButton())
            reviewInMail();
        else if (m_view.callbacks().retryOpenCompose)
            m_view.callbacks().retryOpenCompose();
    });
    connect(m_regenerate, &QAbstractButton::clicked, this, &ReplyReviewBlock::regenerateReply);
    // The review button's keyboard shortcut (Command-Shift-Return on the Mac);
    // the instruction field leaves this combination to it.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // One shortcut for the main Return key and one for the keypad's Enter, which Qt treats as
        // different keys.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The shortcut belongs to the block and not to the button, so it must itself check
            // what a click takes for granted: the button is in its review role, enabled and on
            // screen.
            if (showsReviewButton() && m_primary->isEnabled() && isVisible())
                reviewInMail();
        });
    }
    connect(&view, &MailReplyView::changed, this, &ReplyReviewBlock::refresh);
    refresh();
}

void ReplyReviewBlock::refreshChoice()
{
    const MailReplySession& session = m_view.session();
    const QList<DraftSuggestion>& suggestions = session.suggestions();
    // The choice is shown for exactly two suggestions. With any other number it is hidden and its
    // widgets keep their old content, which the next pair replaces.
    m_choice->setVisible(suggestions.size() == 2);
    if (suggestions.size() != 2)
        return;
    // The drafting model's reason is for its own pair, not a prepared one.
    const QString reason = session.usingPreparedReply() || !m_view.model().needsReplyChoice()
                               ? QString()
                               : m_view.model().replyChoiceReason();
    m_reason->setText(reason);
    m_reason->setVisible(!reason.isEmpty());
    QStringList labels;
    QStringList texts;
    for (const DraftSuggestion& suggestion : suggestions) {
        labels.append(suggestion.label);
        texts.append(suggestion.text);
    }
    m_picker->setTitles(labels);
    m_picker->setCurrentIndex(int(session.suggestionSelection().index()));
    m_picker->setEnabled(session.canChooseSuggestion());
    // The one on show is the reply, with any change made to it; the card
    // keeps the taller one's room, so switching moves nothing below it.
    m_text->setRoomFor(texts);
    m_text->setText(session.reply());
}

// The report is looked up by the reply's present text, so the button's role can change when the
// text does. A demo shows the review role without any report.
bool ReplyReviewBlock::showsReviewButton() const
{
    const MailReplySession& session = m_view.session();
    return session.isDemo() || m_view.model().verificationReport(session.reply()).has_value();
}

// Any one reason is enough: the reply may already be in Mail, where a second insertion could
// double it; an insertion is running; the text is over the limit; or the reply rests on research
// that the model no longer holds as current. A reply exactly at the limit is allowed.
bool ReplyReviewBlock::reviewDisabled() const
{
    const MailReplySession& session = m_view.session();
    return mayAlreadyBeInMail(session.insertionRecovery()) || session.insertionRecovery().isInserting()
        || session.reply().size() > replyLimit
        || (session.reviewedResearch() && !m_view.model().currentResearch());
}

void ReplyReviewBlock::reviewInMail()
{
    // Checked again here because the state may have moved on since refresh last set the button.
    if (reviewDisabled())
        return;
    if (m_view.session().isDemo())
        m_view.session().copyReply();
    else
        m_view.session().insertForReview();
}

void ReplyReviewBlock::regenerateReply()
{
    if (!m_view.canGenerate())
        return;
    // A reply made from research is renewed through the research request; submitting it the
    // ordinary way would take the path meant for replies without research.
    if (m_view.session().reviewedResearch())
        requestResearch(m_view);
    else
        m_view.session().submit(std::nullopt, false);
}

void ReplyReviewBlock::refresh()
{
    const MailReplySession& session = m_view.session();
    const QString& reply = session.reply();
    setVisible(!reply.isEmpty());
    // With no reply the block is hidden and its children are left as they were; the next reply
    // runs the whole refresh and brings them up to date.
    if (reply.isEmpty())
        return;
    refreshChoice();
    const std::optional<ReplyVerificationReport> report = m_view.model().verificationReport(reply);
    // Gathered into one value so that a single comparison covers the report, the approach line and
    // the source names.
    ReviewContent content{report, replyApproach(m_view),
                          replySourceNames(m_view.model().contextPlan(), session.reviewedResearch())};
    // The review rebuilds its rows: only for new content.
    if (content != m_shownContent) {
        m_shownContent = content;
        m_review->setContent(content.report, content.approach, content.sourceNames);
    }
    if (showsReviewButton()) {
        m_primary->setText(session.isDemo() ? u"Copy sample"_s : u"Review in Mail"_s);
        m_primary->setSymbol(u"arrow.up.right"_s);
        m_primary->setFixedHeight(18);
        m_primary->setToolTip(plainToolTip(u"Place the unsent reply in Mail to review and edit it there. Nothing is sent."_s));
        m_primary->setEnabled(!reviewDisabled());
    } else {
        m_primary->setText(u"Recheck Mail"_s);
        m_primary->setSymbol(QString());
        // Undoes the fixed height of the review role. setFixedHeight sets both minimum and
        // maximum, so both must be released or the button would stay 18 high.
        m_primary->setMinimumHeight(0);
        m_primary->setMaximumHeight(QWIDGETSIZE_MAX);
        m_primary->setToolTip(QString());
        // Rechecking inserts nothing, so the conditions in reviewDisabled do not hold it back.
        m_primary->setEnabled(true);
    }
    m_primary->updateGeometry();
    // The same condition guards regenerateReply, so the button is not offered when a click would
    // do nothing.
    m_regenerate->setEnabled(m_view.canGenerate());
    m_tooLong->setVisible(reply.size() > replyLimit);
}

// MARK: account notice

ReplyAccountNotice::ReplyAccountNotice(MailReplyView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    QVBoxLayout* layout = column(this, 0);
    QBoxLayout* restoring = nullptr;
    m_restoring = row(restoring, 7);
    m_restoring->setObjectName(u"restoring"_s);
    restoring->addWidget(new ProgressSpinner(10));
    m_restoringText = makePlainLabel(u"Restoring your saved login…"_s, AppTypography::compactFootnote(),
                                     VelmTheme::secondaryText());
    restoring->addWidget(m_restoringText);
    restoring->addStretch(1);
    layout->addWidget(m_restoring);

    QBoxLayout* reconnect = nullptr;
    m_reconnect = row(reconnect, 8);
    m_reconnect->setObjectName(u"reconnect"_s);
    reconnect->setContentsMargins(0, 3, 0, 3);
    m_reconnectText = makePlainLabel(QString(), AppTypography::compactFootnote(), VelmTheme::secondaryText());
    reconnect->addWidget(m_reconnectText);
    reconnect->addStretch(1);
    m_reconnectButton = new PlainSymbolButton(QString(), u"Reconnect"_s, AppTypography::systemFont(11),
                                              VelmTheme::coral());
    reconnect->addWidget(m_reconnectButton);
    layout->addWidget(m_reconnect);
    connect(m_reconnectButton, &QAbstractButton::clicked, this, [this] {
        if (m_view.callbacks().configure)
            m_view.callbacks().configure();
    });
    connect(&view, &MailReplyView::changed, this, &ReplyAccountNotice::refresh);
    refresh();
}

void ReplyAccountNotice::refresh()
{
    const AccountSource& ai = m_view.ai();
    const bool restoring = ai.isRestoringSession() || ai.isRenewingSession();
    // Restoring takes precedence, so the two rows never show together: with a session being
    // restored and a sign-in needed, only the spinner row appears.
    const bool reconnect = !restoring && m_view.needsSignIn();
    m_restoring->setVisible(restoring);
    m_reconnect->setVisible(reconnect);
    m_reconnectText->setText(ai.canRestoreSession() ? u"Unlock your saved login in Account."_s
                                                    : u"Reconnect your account to draft replies."_s);
    // Hides the whole notice when neither row applies, so it takes no room in its column.
    setVisible(restoring || reconnect);
}

// MARK: insertion recovery

ReplyInsertionRecoveryActions::Form ReplyInsertionRecoveryActions::form(bool mayAlreadyBeInMail, bool hasCheckReport)
{
    // Tested first, so a reply that may have reached Mail leads to inspection even when a check
    // report exists; inserting again could double the text.
    if (mayAlreadyBeInMail)
        return Form::inspect;
    return hasCheckReport ? Form::insertAgain : Form::readAgain;
}

// The message and both flags are fixed for the widget's life, and the icon, title and recovery
// button are chosen from them here. Refresh changes only the copy button and what is enabled, so a
// different outcome needs a new widget.
ReplyInsertionRecoveryActions::ReplyInsertionRecoveryActions(MailReplyView& view, QString message,
                                                             bool mayAlreadyBeInMail, bool hasCheckReport,
                                                             QWidget* parent)
    : QWidget(parent), m_view(view), m_mayAlreadyBeInMail(mayAlreadyBeInMail), m_hasCheckReport(hasCheckReport)
{
    QVBoxLayout* layout = column(this, 10);

    QBoxLayout* heading = nullptr;
    QWidget* headingRow = row(heading, 9);
    heading->setAlignment(Qt::AlignTop);
    m_iconSymbol = mayAlreadyBeInMail ? u"doc.text.magnifyingglass"_s : u"envelope.badge"_s;
    auto* icon = new SymbolLabel(m_iconSymbol, QString(), AppTypography::systemFont(14), VelmTheme::coral(), false);
    icon->setContentsMargins(0, 2, 0, 0);
    heading->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QWidget;
    QVBoxLayout* textColumn = column(texts, 4);
    m_title = makePlainLabel(mayAlreadyBeInMail ? u"Check your Mail draft"_s : u"Let’s reconnect to your draft"_s,
                             AppTypography::systemFont(12, QFont::Medium), VelmTheme::primaryText());
    m_message = makeWrappingLabel(message, AppTypography::compactFootnote(), VelmTheme::secondaryText());
    textColumn->addWidget(m_title);
    textColumn->addWidget(m_message);
    heading->addWidget(texts, 1);
    layout->addWidget(headingRow);

    QBoxLayout* buttons = nullptr;
    QWidget* buttonRow = row(buttons, 8);
    VelmControlSize::set(buttonRow, ControlSize::small);
    // Settled once for label, symbol and tooltip; recover derives the same form again from the
    // stored flags, so the wording and the action agree.
    const Form shape = form();
    m_recovery = new VelmButton(shape == Form::inspect       ? u"Inspect in Mail"_s
                                : shape == Form::insertAgain ? u"Recheck & insert"_s
                                                             : u"Recheck Mail"_s,
                                VelmButton::Style::primary);
    m_recovery->setObjectName(u"recovery"_s);
    m_recovery->setSymbol(shape == Form::inspect ? u"arrow.up.right"_s : u"arrow.clockwise"_s);
    m_recovery->setToolTip(plainToolTip(shape == Form::inspect
                                            ? u"Open Mail to inspect the result. This does not paste again."_s
                                            : u"Verify the intended draft before continuing"_s));
    m_copy = new VelmButton(QString());
    m_copy->setObjectName(u"copy"_s);
    buttons->addWidget(m_recovery);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    layout->addWidget(buttonRow);

    if (hasCheckReport) {
        m_note = makePlainLabel(u"Retries this reply · no extra generation"_s, AppTypography::compactFootnote(),
                                VelmTheme::secondaryText());
        m_note->setObjectName(u"retryNote"_s);
        layout->addWidget(m_note);
    }

    connect(m_recovery, &QAbstractButton::clicked, this, &ReplyInsertionRecoveryActions::recover);
    connect(m_copy, &QAbstractButton::clicked, this, &ReplyInsertionRecoveryActions::copy);
    connect(&view, &MailReplyView::changed, this, &ReplyInsertionRecoveryActions::refresh);
    refresh();
}

// Inspecting shows the original draft and requests no insertion, inserting again goes through the
// session with the present reply, and reading again needs the view's callback and does nothing
// without it. There is no default case, so a compiler that checks enum switches can point out a
// form added later.
void ReplyInsertionRecoveryActions::recover()
{
    switch (form()) {
    case Form::inspect:
        m_view.session().showOriginalDraft();
        return;
    case Form::insertAgain:
        m_view.session().insertForReview();
        return;
    case Form::readAgain:
        if (m_view.callbacks().retryOpenCompose)
            m_view.callbacks().retryOpenCompose();
        return;
    }
}

void ReplyInsertionRecoveryActions::copy()
{
    // With a known Mail draft the reply is copied and Mail opened; otherwise it is just copied.
    // Refresh picks the label and tooltip by the same test.
    if (m_view.session().composeTarget())
        m_view.session().copyAndOpenMail();
    else
        m_view.session().copyReply();
}

void ReplyInsertionRecoveryActions::refresh()
{
    const MailReplySession& session = m_view.session();
    const bool busy = m_view.isBusy();
    // Inserting again also needs the session's consent through canInsert; the other two forms wait
    // only for the panel to be idle.
    m_recovery->setEnabled(form() == Form::insertAgain ? !busy && session.canInsert() : !busy);

    const bool target = session.composeTarget().has_value();
    // The confirmation replaces the label and symbol while the session reports the copy. The
    // tooltip still follows the target, as the button can be pressed again.
    if (session.copied()) {
        m_copy->setSymbol(u"checkmark"_s);
        m_copy->setText(u"Copied"_s);
    } else {
        m_copy->setSymbol(u"doc.on.doc"_s);
        m_copy->setText(literalLabel(target ? u"Copy & open Mail"_s : u"Copy reply"_s));
    }
    // The simulated Mail pastes with Ctrl+V.
    m_copy->setToolTip(plainToolTip(
        target ? u"Copy the reply and return to this Mail draft. Place your cursor and press Ctrl+V to paste."_s
               : u"Copy this draft for pasting into Mail"_s));
    m_copy->setEnabled(!session.reply().isEmpty() && !busy);
    // The label's width differs between "Copied" and the two longer texts, so the layout must
    // measure the button again.
    m_copy->updateGeometry();
}

} // namespace scrivla
