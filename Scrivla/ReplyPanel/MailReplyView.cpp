/*
 * Lays out the reply panel as a top bar, a scrolling status area and a controls column over a
 * glass backdrop, and keeps the view state around them. Changes in the session, the composer
 * model, the account and the library meet in sourcesChanged, which compares a snapshot with the
 * previous one, runs handlers for the differences and emits changed(). Heights travel outwards:
 * layout requests and resizes lead to measureRegions, setHeights and reportContentHeight, which
 * asks the owner for a new size. Answer focus is taken in two steps, a pending flag and a task
 * that acts one event-loop turn later if the request still holds.
 */
#include "MailReplyView.h"

#include "ReplyContextPreview.h"

#include "Scrivla/Account/AccountSource.h"
#include "Scrivla/Drafting/DocumentLibrarySource.h"
#include "Scrivla/Drafting/StyleLearningSource.h"
#include "Scrivla/Library/DocumentFileDropTarget.h"
#include "Scrivla/ReplyPanel/ReplyDocumentChooser.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmOverlay.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/WrappingScrollBody.h"

#include "ScrivlaCore/Model/DraftingModel.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/Text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace scrivla {

namespace {

// A plain layer of one colour, under the content and over the glass.
class ShadeLayer final : public QWidget {
public:
    // Takes neither clicks nor focus, so that it does not get in the way of the panel's own input.
    explicit ShadeLayer(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Black at a quarter opacity: 0.25 * 255 is 63.75, which rounds to an alpha of 64.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, qRound(0.25 * 255))); }
};

// The height `widget` needs at `width`, within its own limits.
double heightAt(const QWidget* widget, int width)
{
    // Wrapped text gets taller as the width shrinks, so a plain size hint would be wrong for
    // widgets whose height depends on their width.
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    if (height < 0)
        height = widget->sizeHint().height();
    // A size hint can be -1 too; the clamp raises it to the minimum height. For the top bar, whose
    // minimum and maximum are both topBarHeight, the result is that height at any width.
    return std::clamp(height, widget->minimumHeight(), widget->maximumHeight());
}

} // namespace

// The session is held by reference and must outlive the view. The document library and the
// learning source may be null and are then not connected.
MailReplyView::MailReplyView(MailReplySession& session, AccountSource& ai, DocumentLibrarySource* documents,
                             StyleLearningSource* learning, Callbacks callbacks, Appearance appearance,
                             ReplyChooserLibrary chooser, QWidget* parent)
    : QWidget(parent), m_session(session), m_ai(ai), m_documents(documents), m_learning(learning),
      m_callbacks(std::move(callbacks)), m_appearance(appearance), m_chooser(chooser)
{
    assertMainThread();
    // Dark whatever the desktop uses, warm tint, 12-point text, glass chrome.
    QPalette palette = VelmTheme::darkPalette();
    palette.setColor(QPalette::Highlight, VelmTheme::coral());
    setPalette(palette);
    setFont(AppTypography::compactBody());
    VelmChromeKey::set(this, true);
    if (m_appearance.display)
        VelmDisplay::set(this, m_appearance.display);

    // Siblings created later lie on top, so the order here is the stacking order: backdrop, shade,
    // content, then the border overlay.
    auto* backdrop = new VelmGlassBackdrop(VelmGlassKind::floating, Qt::transparent, this);
    auto* shade = new ShadeLayer(this);
    // resizeEvent finds the backdrop and the shade by these object names. A renamed layer would no
    // longer follow the panel's size.
    backdrop->setObjectName(QStringLiteral("backdrop"));
    shade->setObjectName(QStringLiteral("shade"));

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    column->setSpacing(regionSpacing);

    m_topBar = new QWidget;
    m_topBar->setObjectName(QStringLiteral("topBar"));
    m_topBar->setFixedHeight(topBarHeight);
    m_topBarLayout = new QHBoxLayout(m_topBar);
    m_topBarLayout->setContentsMargins(0, 0, 0, 0);
    m_topBarLayout->setSpacing(6);
    column->addWidget(m_topBar);

    m_statusScroll = new QScrollArea;
    m_statusScroll->setObjectName(QStringLiteral("statusScroll"));
    m_statusScroll->setFrameShape(QFrame::NoFrame);
    m_statusScroll->setWidgetResizable(true);
    m_statusScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_statusScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_statusScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Gives up height first when the panel is shorter than its content.
    m_statusScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_statusScroll->setMinimumHeight(0);
    // Sized by its height at the width it gets: a least height measured
    // with every text wrapped at its narrowest would scroll over empty space.
    m_statusColumn = new WrappingScrollBody;
    m_statusColumn->setObjectName(QStringLiteral("statusColumn"));
    m_statusLayout = new QVBoxLayout(m_statusColumn);
    m_statusLayout->setContentsMargins(0, 0, 0, statusBottomPadding);
    m_statusLayout->setSpacing(regionSpacing);
    m_statusLayout->setAlignment(Qt::AlignTop);
    m_statusScroll->setWidget(m_statusColumn);
    // No background of its own: the panel's glass shows through.
    m_statusScroll->viewport()->setAutoFillBackground(false);
    m_statusColumn->setAutoFillBackground(false);
    column->addWidget(m_statusScroll, 1);

    m_controlsColumn = new QWidget;
    m_controlsColumn->setObjectName(QStringLiteral("controlsColumn"));
    m_controlsColumn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_controlsLayout = new QVBoxLayout(m_controlsColumn);
    m_controlsLayout->setContentsMargins(0, 0, 0, 0);
    m_controlsLayout->setSpacing(regionSpacing);
    column->addWidget(m_controlsColumn);
    // Takes up the height left over once the status area has reached the maximum set by
    // setHeights, so that the controls stay directly below it.
    column->addStretch(0);

    new VelmOverlay(this, [this](QPainter& painter, const QRectF& bounds) {
        // Read at each paint, so a changed contrast setting needs only a repaint.
        const bool increased = VelmDisplay::settings(this).increaseContrast;
        strokeInnerBorder(painter, bounds, cornerRadius, VelmTheme::white(increased ? 0.28 : 0.09));
    });

    // Sees the regions' layout requests, the instruction field's focus, and
    // Tab and clicks anywhere in the panel; consumes nothing.
    qApp->installEventFilter(this);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape closes the panel only while the focus is in it or in one of its children.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_callbacks.close)
            m_callbacks.close();
    });

    // Asks acceptsFileDrop() again at the drop, because a draft may have started since the target
    // was last enabled. The current edits go along with the files.
    m_dropTarget = new DocumentFileDropTarget(this, cornerRadius, [this](const QList<QUrl>& urls) {
        return acceptsFileDrop() && m_callbacks.filesDropped && m_callbacks.filesDropped(urls, m_session.currentEdits());
    });
    m_dropTarget->setEnabled(acceptsFileDrop());

    connect(&m_session, &MailReplySession::changed, this, &MailReplyView::sourcesChanged);
    connect(&model(), &DraftComposerModel::changed, this, &MailReplyView::sourcesChanged);
    m_ai.observeChanges(this, [this] { sourcesChanged(); });
    if (m_documents)
        connect(m_documents, &DocumentLibrarySource::changed, this, &MailReplyView::sourcesChanged);
    // Goes straight to changed(): nothing that observe() records comes from the learning source,
    // so there is no handler to run.
    if (m_learning)
        connect(m_learning, &StyleLearningSource::changed, this, &MailReplyView::changed);

    // Handlers run on changes only, not for the values found at the start.
    m_observed = observe();
    // A finished paste locks the whole content; sourcesChanged keeps this up to date from here on.
    m_content->setEnabled(!m_session.pasteSucceeded());
}

// Stops waiting focus tasks and deletes open sheets while this object is still whole. Left to the
// QWidget destructor, the sheets would go only after the view's own members were destroyed.
MailReplyView::~MailReplyView()
{
    for (const auto& task : m_focusTasks)
        task->cancel();
    if (m_contextSheet)
        delete m_contextSheet.data();
    if (m_documentChooser)
        delete m_documentChooser.data();
}

// MARK: view state

void MailReplyView::setChooseDocuments(bool value)
{
    // Without a library there is no sheet to close the flag again, and a
    // raised flag would keep the answer field from taking focus.
    if (m_chooseDocuments == value || (value && !canChooseDocuments()))
        return;
    // Set before the sheet opens or closes, so that a nested call with the same value returns at
    // the check above.
    m_chooseDocuments = value;
    if (value)
        openDocumentChooser();
    else
        closeDocumentChooser();
    stateChanged();
}

void MailReplyView::setInspectContext(bool value)
{
    if (m_inspectContext == value)
        return;
    m_inspectContext = value;
    if (value)
        openContextSheet();
    else
        closeContextSheet();
    stateChanged();
}

void MailReplyView::setTranslatedIncoming(QString value)
{
    if (m_translatedIncoming == value)
        return;
    m_translatedIncoming = std::move(value);
    stateChanged();
}

void MailReplyView::setTranslatedLanguage(QString value)
{
    if (m_translatedLanguage == value)
        return;
    m_translatedLanguage = std::move(value);
    stateChanged();
}

// Holds the short answer as it was when the translation arrived. isCompleted compares it with the
// present answer, so editing the answer makes the panel count as unfinished again.
void MailReplyView::setTranslationAnswer(std::optional<QString> value)
{
    if (m_translationAnswer == value)
        return;
    m_translationAnswer = std::move(value);
    stateChanged();
}

void MailReplyView::setShowOptions(bool value)
{
    if (m_showOptions == value)
        return;
    m_showOptions = value;
    stateChanged();
}

void MailReplyView::setExplainReplies(bool value)
{
    if (m_explainReplies == value)
        return;
    m_explainReplies = value;
    stateChanged();
}

void MailReplyView::setConfirmOnlineResearch(bool value)
{
    if (m_confirmOnlineResearch == value)
        return;
    m_confirmOnlineResearch = value;
    stateChanged();
}

void MailReplyView::setPendingAnswerFocus(bool value)
{
    if (m_pendingAnswerFocus == value)
        return;
    m_pendingAnswerFocus = value;
    stateChanged();
}

// Moves the real keyboard focus if a field is bound, then brings the flag into line. Without a
// field only the flag changes.
void MailReplyView::setAnswerFocused(bool value)
{
    if (m_answerField) {
        if (value && !m_answerField->hasFocus())
            m_answerField->setFocus(Qt::OtherFocusReason);
        else if (!value && m_answerField->hasFocus())
            m_answerField->clearFocus();
    }
    // In an active window setFocus() delivers its event at once, so eventFilter may already have
    // stored the new value and nothing is emitted here. The flag is written below when no such
    // event came, for instance with no field bound.
    if (m_answerFocused == value)
        return;
    m_answerFocused = value;
    stateChanged();
}

// Adopts the focus the field already has, since its focus event may have come before the view was
// watching it. A null field counts as unfocused.
void MailReplyView::bindAnswerField(QWidget* field)
{
    m_answerField = field;
    const bool focused = field && field->hasFocus();
    if (m_answerFocused != focused) {
        m_answerFocused = focused;
        stateChanged();
    }
}

void MailReplyView::stateChanged() { Q_EMIT changed(); }

// MARK: derived conditions

ReplyMailDetection MailReplyView::detection() const
{
    return replyMailDetection(m_session.loading(), m_session.waitingForMail(), m_session.source().has_value(),
                              m_session.readError().has_value(), m_session.accessibilityRequired());
}

// Wider than isAnswerEditable: preparing the context or drafting automatically blocks a new
// generation, but does not by itself lock the answer field.
bool MailReplyView::isBusy() const
{
    return m_session.busy() || model().isPreparingContext() || m_session.isAutomaticallyDrafting()
        || m_session.isDeliveringDirectly();
}

bool MailReplyView::isAnswerEditable() const
{
    return !(m_session.busy() || m_session.isDeliveringDirectly());
}

// While a session is being restored, being signed out does not count yet, so the sign-in prompt
// does not flash up at launch. needsSignInToDraft() still decides in that case.
bool MailReplyView::needsSignIn() const
{
    if (!m_ai.isSignedIn() && !m_ai.isRestoringSession())
        return true;
    return m_ai.needsSignInToDraft();
}

namespace {

// Work may go on if there is no outcome or nothing was inserted. Any other outcome blocks
// generating and dropping files until the recovery is reset.
bool outcomeAllowsWork(const ReplyInsertionRecovery& recovery)
{
    return !recovery.outcome() || recovery.outcome()->kind() == ReplyInsertionOutcome::Kind::notInserted;
}

} // namespace

bool MailReplyView::canGenerate() const
{
    return !isBusy() && m_ai.isSignedIn() && !m_ai.isRestoringSession() && m_session.source().has_value()
        && !needsSignIn() && outcomeAllowsWork(m_session.insertionRecovery());
}

// The limit itself is allowed: with a limit of 500, 500 characters pass and 501 do not. A reply
// may be requested with an empty answer, but a new message needs some text that is not blank.
bool MailReplyView::canSubmit() const
{
    if (!canGenerate() || m_session.shortAnswer().size() > m_session.shortAnswerLimit())
        return false;
    return !m_session.isNewMessageDraft() || !text::trimmed(m_session.shortAnswer()).isEmpty();
}

// The order matters. A successful paste counts even while work is running, whereas suggestions and
// translations count only once the panel is idle.
bool MailReplyView::isCompleted() const
{
    if (m_session.pasteSucceeded())
        return true;
    if (isBusy())
        return false;
    if (!m_session.suggestions().isEmpty())
        return true;
    return !m_translatedIncoming.isEmpty() && model().currentTranslation() && m_translationAnswer
        && *m_translationAnswer == m_session.shortAnswer();
}

// Hides a stale sign-in error once the account is signed in and its usage has loaded without an
// error. The error is recognised by its user-visible text, and the model's own value stays as it
// is.
std::optional<QString> MailReplyView::generationError() const
{
    const std::optional<QString>& error = model().error();
    if (error && *error == userMessage(ManagedServiceErrorCase::signInRequired) && m_ai.isSignedIn()
        && !m_ai.needsSignInToDraft() && !m_ai.usageError() && m_ai.usageUpdatedAt())
        return std::nullopt;
    return error;
}

bool MailReplyView::acceptsFileDrop() const
{
    return m_session.isNewMessageDraft() && !isBusy() && outcomeAllowsWork(m_session.insertionRecovery())
        && !m_session.pasteSucceeded();
}

// MARK: change handlers

MailReplyView::Observed MailReplyView::observe() const
{
    // The values runHandlers compares between two passes. A handler for a further value needs that
    // value recorded here as well.
    return Observed{
        .translationResult = model().translationResult(),
        .message = model().message(),
        .focusRequest = m_session.focusRequest(),
        .mode = m_ai.aiMode(),
        .isInserting = m_session.insertionRecovery().isInserting(),
        .pasteSucceeded = m_session.pasteSucceeded(),
        .answerEditable = isAnswerEditable(),
    };
}

// Repeats the handlers until a pass triggers no further change, and only then updates the enabled
// states and emits. Handlers therefore have to settle: one that changed a source on every pass
// would keep the loop going.
void MailReplyView::sourcesChanged()
{
    // A handler's own writes come back here: run again once it is done.
    if (m_handling) {
        m_handleAgain = true;
        return;
    }
    m_handling = true;
    do {
        m_handleAgain = false;
        runHandlers();
    } while (m_handleAgain);
    m_handling = false;
    m_content->setEnabled(!m_session.pasteSucceeded());
    m_dropTarget->setEnabled(acceptsFileDrop());
    Q_EMIT changed();
}

void MailReplyView::runHandlers()
{
    const Observed now = observe();
    // Replaced before any handler runs, so that a change made by a handler is compared with these
    // values in the next pass and no difference is handled twice.
    const Observed before = std::exchange(m_observed, now);

    // Only a result without a reply counts as a plain translation of the incoming mail; one that
    // brings a reply leaves the translated text as it was.
    if (now.translationResult != before.translationResult && now.translationResult
        && now.translationResult->reply.isEmpty() && model().currentTranslation()) {
        setTranslatedIncoming(now.translationResult->translation);
        setTranslationAnswer(m_session.shortAnswer());
    }
    // After the translation handler, so that when both change in one pass the translation is
    // cleared and not left standing over another message.
    if (now.message != before.message) {
        setTranslatedIncoming(QString());
        setTranslationAnswer(std::nullopt);
    }
    if (now.focusRequest != before.focusRequest) {
        setConfirmOnlineResearch(false);
        focusRequested();
    }
    // A confirmation asked for under one mode must not be answered under another.
    if (now.mode != before.mode)
        setConfirmOnlineResearch(false);
    // Only the end of an insertion is reported, not its start.
    if (before.isInserting && !now.isInserting)
        reportContentHeight();
    if (now.pasteSucceeded != before.pasteSucceeded)
        reportContentHeight();
    // A focus request refused while the field was locked is still pending, and gets its next
    // chance here.
    if (!before.answerEditable && now.answerEditable)
        requestAnswerFocus();
}

// MARK: height

void MailReplyView::measureRegions()
{
    // Before the first show the regions have no settled width to measure. showEvent sets the flag
    // and then measures.
    if (!m_shown)
        return;
    const int width = std::max(0, this->width() - 2 * horizontalPadding);
    const int viewport = m_statusScroll->viewport()->width();
    // The viewport is narrower than the column when a scroll bar takes space, and can be zero or
    // too wide before the first layout. For a column of 368, a viewport of 352 is used as it is,
    // while 0 or 640 gives 368.
    const int statusWidth = viewport > 0 && viewport <= width ? viewport : width;
    setHeights(heightAt(m_topBar, width), heightAt(m_statusColumn, statusWidth), heightAt(m_controlsColumn, width));
}

void MailReplyView::setHeights(double subject, double body, double controls)
{
    const double before = m_subjectHeight + m_bodyHeight + m_controlsHeight;
    const bool changedBody = body != m_bodyHeight;
    m_subjectHeight = subject;
    m_bodyHeight = body;
    m_controlsHeight = controls;
    // Caps the scroll area at its content, so it does not spread into empty space. Fractions round
    // up, 120.5 to 121, because a pixel too few would bring up the scroll bar. A height of zero
    // lifts the cap.
    if (changedBody)
        m_statusScroll->setMaximumHeight(body > 0 ? int(std::ceil(body)) : QWIDGETSIZE_MAX);
    // Compares only the sum: going from 40, 200 and 60 to 40, 180 and 80 stays at 300, and the
    // window need not change.
    if (subject + body + controls != before)
        reportContentHeight();
}

// Says nothing until all three regions have a height, since a partial sum would shrink the window
// for a moment.
void MailReplyView::reportContentHeight()
{
    if (m_subjectHeight <= 0 || m_bodyHeight <= 0 || m_controlsHeight <= 0)
        return;
    if (m_callbacks.resizeContent)
        m_callbacks.resizeContent(m_subjectHeight + m_bodyHeight + m_controlsHeight + heightAllowance);
}

// MARK: focus

void MailReplyView::focusRequested()
{
    reportContentHeight();
    // Focus is released first and taken again by the task below. In a passive presentation the
    // pending flag stays off, so that task ends without touching the focus.
    setAnswerFocused(false);
    setPendingAnswerFocus(!m_session.isPassivePresentation());
    requestAnswerFocus();
}

void MailReplyView::requestAnswerFocus()
{
    // Compared again in finishAnswerFocus, so that a task started for an older request cannot take
    // the focus for a newer one.
    const QUuid noted = m_session.focusRequest();
    // Nothing removes a handle when its task ends, so finished ones are cleared out whenever a new
    // one is made.
    std::erase_if(m_focusTasks, [](const std::unique_ptr<TaskHandle>& task) { return !task->isRunning(); });
    auto task = std::make_unique<TaskHandle>();
    // The view may be deleted during the wait, so the task holds a guarded pointer and checks it
    // before use.
    task->start([view = QPointer<MailReplyView>(this), noted](CancellationToken token) -> QCoro::Task<void> {
        // Lets the current update finish first.
        auto turn = nextEventLoopTurn();
        co_await std::move(turn);
        if (token.isCancelled() || !view)
            co_return;
        view->finishAnswerFocus(noted);
    });
    // A task that has already ended by now is not worth keeping; the destructor only needs those
    // still waiting.
    if (task->isRunning())
        m_focusTasks.push_back(std::move(task));
}

// Takes the focus only if the request is still pending and current, the field is editable and no
// sheet is open. When refused, the pending flag stays set, so a later requestAnswerFocus can
// succeed.
void MailReplyView::finishAnswerFocus(const QUuid& noted)
{
    if (!m_pendingAnswerFocus || m_session.focusRequest() != noted || m_session.isPassivePresentation()
        || !isAnswerEditable() || m_chooseDocuments || m_inspectContext)
        return;
    setAnswerFocused(true);
    setPendingAnswerFocus(false);
}

void MailReplyView::windowBecameKey()
{
    if (m_answerFocused || m_chooseDocuments || m_inspectContext)
        return;
    // A window the user has activated is no longer passive. This has to come before the request,
    // because finishAnswerFocus refuses a passive presentation.
    m_session.setIsPassivePresentation(false);
    setPendingAnswerFocus(true);
    requestAnswerFocus();
}

// MARK: sheets

void MailReplyView::openContextSheet()
{
    if (m_contextSheet)
        return;
    const DraftComposerModel& drafting = model();
    // Filled once at opening. The sheet shows the context as it was then and does not follow later
    // changes in the model.
    ReplyContextPreview::Content content;
    content.plan = drafting.contextPlan();
    content.message = drafting.message();
    content.directions = drafting.preferenceDirections(drafting.directions());
    content.style = drafting.activeWritingStyle();
    content.modelName = name(drafting.draftingModel());
    content.moreCare = drafting.moreCare();
    content.alternative = false;
    if (const std::optional<SmartReplyContext>& smart = drafting.smartContext()) {
        content.evidence = smart->evidence;
        content.issues = smart->issues;
    }
    content.referenceOnly = false;
    auto* sheet = new ReplyContextPreview(std::move(content), m_appearance.typography, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_contextSheet = sheet;
    // However it closes, the flag follows.
    connect(sheet, &QDialog::finished, this, [this] { setInspectContext(false); });
    sheet->open();
}

// Null while no chooser is open. The cast relies on openDocumentChooser storing nothing but a
// ReplyDocumentChooser in this pointer.
ReplyDocumentChooser* MailReplyView::documentChooser() const
{
    return static_cast<ReplyDocumentChooser*>(m_documentChooser.data());
}

bool MailReplyView::canChooseDocuments() const
{
    return m_chooser.store && m_chooser.retention;
}

void MailReplyView::openDocumentChooser()
{
    if (m_documentChooser || !canChooseDocuments())
        return;
    auto* sheet = new ReplyDocumentChooser({.model = model(),
                                            .documents = *m_chooser.store,
                                            .retention = *m_chooser.retention,
                                            .typography = m_appearance.typography},
                                           this);
    // The sheet deletes itself after closing, so it is kept in a guarded pointer that turns null
    // by itself.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_documentChooser = sheet;
    // However it closes, the flag follows.
    connect(sheet, &QDialog::finished, this, [this] { setChooseDocuments(false); });
    sheet->open();
}

// Clears the pointer and disconnects before closing, because close() emits finished, which would
// call setChooseDocuments(false) again. The same path runs when the user closes the sheet, through
// that very signal.
void MailReplyView::closeDocumentChooser()
{
    if (QDialog* sheet = m_documentChooser) {
        m_documentChooser = nullptr;
        sheet->disconnect(this);
        sheet->close();
    }
}

// Follows the same order as closeDocumentChooser, for the same reason.
void MailReplyView::closeContextSheet()
{
    if (QDialog* sheet = m_contextSheet) {
        m_contextSheet = nullptr;
        sheet->disconnect(this);
        sheet->close();
    }
}

// MARK: events

bool MailReplyView::event(QEvent* event)
{
    // Queued, so that the layout has dealt with the request before heights are read; measuring
    // right away would give the old ones.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::PolishRequest)
        QMetaObject::invokeMethod(this, &MailReplyView::measureRegions, Qt::QueuedConnection);
    return QWidget::event(event);
}

// Installed on the application, so it is called for events of every object on the main thread and
// should stay cheap. It hands each event on unchanged.
bool MailReplyView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_answerField && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        // Only the state: focus also moves while windows hide or go away,
        // when the sections must not rebuild.
        m_answerFocused = type == QEvent::FocusIn;
    } else if ((watched == m_topBar || watched == m_statusColumn || watched == m_controlsColumn)
               && type == QEvent::LayoutRequest) {
        QMetaObject::invokeMethod(this, &MailReplyView::measureRegions, Qt::QueuedConnection);
    } else if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) {
        // Tab and clicks inside the panel end a pending focus; the event goes on.
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf() is true only within the same window, so clicks and Tab in an open sheet
        // do not count as inside the panel.
        const bool inside = widget && (widget == this || isAncestorOf(widget));
        if (inside) {
            if (type == QEvent::MouseButtonPress)
                setPendingAnswerFocus(false);
            else if (const int key = static_cast<QKeyEvent*>(event)->key(); key == Qt::Key_Tab || key == Qt::Key_Backtab)
                setPendingAnswerFocus(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The backdrop, the shade and the content belong to no layout of the view, so they are stretched
// by hand. Measuring follows because a new width wraps the texts differently.
void MailReplyView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->objectName() == QLatin1String("backdrop") || child->objectName() == QLatin1String("shade")
            || child == m_content)
            child->setGeometry(rect());
    applyMask();
    measureRegions();
}

void MailReplyView::applyMask()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // Cuts the panel itself to the rounded shape, so the corners neither paint nor take clicks. It
    // depends on the size and is rebuilt at each resize.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void MailReplyView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_shown = true;
    measureRegions();
    // setHeights reports only a changed sum. A panel shown again with the same content would
    // otherwise not ask for its height.
    reportContentHeight();
    setAnswerFocused(false);
    setPendingAnswerFocus(!m_session.isPassivePresentation());
    requestAnswerFocus();
    m_ai.prewarmPrivateEngine();
}

// A focus task still waiting at this point finds no pending request and ends without effect.
void MailReplyView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only the state: a hide also comes while the window is torn down, when
    // the sections must not rebuild.
    m_pendingAnswerFocus = false;
    m_answerFocused = false;
}

} // namespace scrivla
