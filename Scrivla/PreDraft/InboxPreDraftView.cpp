/*
 * Builds the Pre-Drafts page and keeps it in step with the store, the account and its own m_state.
 * User actions go through setters that change m_state and call render(), which refreshes the cards
 * and then opens or closes the questions, the detail sheet and the options popover to match.
 * Changes of the store and the account come in through storeChanged() and accountChanged(), which
 * adjust the page's state before rendering. When the user closes a window, its handler clears the
 * window pointer and the matching state before it renders, because the present methods compare the
 * two to decide what to open.
 */
#include "InboxPreDraftView.h"

#include "InboxPreDraftSource.h"
#include "PreDraftAccountOptionsView.h"
#include "PreDraftAccountsCard.h"
#include "PreDraftFilteringCard.h"
#include "PreDraftHeaderCard.h"
#include "PreDraftHistorySection.h"
#include "PreDraftPaneActions.h"
#include "PreDraftQueueSection.h"
#include "PreDraftScheduleCard.h"
#include "PreparedReplyDetailView.h"

#include "Scrivla/Account/AccountSource.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/ReplyPanel/ReplyContextPreview.h"
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Shown while no state is loaded. The store's remainingToday() falls back to the same number, so
// the two have to stay equal.
constexpr qint64 defaultLimit = 5;

// A window-modal question whose title is also its text.
QMessageBox* question(const QString& title, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    VelmTheme::darken(*box);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(title);
    box->setText(title);
    // Plain text keeps Qt from reading the title as markup.
    box->setTextFormat(Qt::PlainText);
    return box;
}

// Closes a question the state no longer asks, without its answer.
void dismiss(QPointer<QMessageBox>& slot, QObject* owner)
{
    // The slot is cleared and the box disconnected before close(), so the finished handler does
    // not run and no answer is taken. That handler would also have deleted the box, so it is
    // deleted here. The slot must hold a box, which the callers check first.
    QMessageBox* box = slot;
    slot = nullptr;
    box->disconnect(owner);
    box->close();
    box->deleteLater();
}

// A glass card holding `content`, padded.
VelmGlassCard* cardAround(QWidget* content, qreal radius, int padding)
{
    // The card starts without a parent; the caller has to add it to a layout, which gives it one
    // and with it an owner.
    auto* card = new VelmGlassCard(radius);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(content);
    return card;
}

} // namespace

// Builds both the signed-out card and the signed-in content once; later changes only show, hide or
// refresh them. The actions object is created before the body because the cards receive this view
// while it is still being built. render() comes last, since it uses the widget pointers set on the
// way.
InboxPreDraftView::InboxPreDraftView(InboxPreDraftSource& store, AccountSource& ai, Callbacks callbacks,
                                     Services services, QWidget* parent)
    : QWidget(parent), m_store(store), m_ai(ai), m_callbacks(std::move(callbacks)), m_services(services),
      m_actions(std::make_unique<PreDraftPaneActions>(*this))
{
    m_signedIn = ai.isSignedIn();
    // Records what is already loaded, so the first change of the store is not mistaken for a
    // change of the daily limit.
    if (const auto& saved = store.saved()) {
        m_seenState = true;
        m_seenLimit = saved->dailyLimit;
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* heading = new VelmPageHeading(u"Pre-Drafts"_s, u"Your replies, ready before you open Mail."_s, typography());
    heading->setContentsMargins(0, 0, 0, 3);
    column->addWidget(heading);

    // Signed out: only the way to the account page.
    auto* signedOut = new QWidget;
    auto* signedOutRow = new QHBoxLayout(signedOut);
    signedOutRow->setContentsMargins(0, 0, 0, 0);
    signedOutRow->setSpacing(14);
    signedOutRow->addWidget(makeSymbolLabel(u"envelope.badge"_s, 24, VelmTheme::teal()));
    auto* signedOutTexts = new QVBoxLayout;
    signedOutTexts->setSpacing(6);
    signedOutTexts->addWidget(makePlainLabel(u"A head start on your inbox."_s,
                                             AppTypography::systemFont(13, QFont::DemiBold), VelmTheme::primaryText()));
    signedOutTexts->addWidget(makeWrappingLabel(
        u"Sign in to prepare replies to new unread emails before you open Mail."_s, AppTypography::systemFont(11),
        VelmTheme::secondaryText()));
    signedOutRow->addLayout(signedOutTexts, 1);
    auto* openAccount = new VelmButton(u"Open Account"_s, VelmButton::Style::primary);
    connect(openAccount, &QAbstractButton::clicked, this, [this] {
        // The callback may be unset, in which case the button does nothing.
        if (m_callbacks.openAccount)
            m_callbacks.openAccount();
    });
    m_signedOutButton = openAccount;
    signedOutRow->addWidget(openAccount);
    m_signedOut = cardAround(signedOut, 12, 16);
    column->addWidget(m_signedOut);

    m_signedInContent = new QWidget;
    auto* content = new QVBoxLayout(m_signedInContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(14);

    auto* header = new QWidget;
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(10);
    m_header = new PreDraftHeaderCard(*this);
    m_statusLines = new PreDraftStatusLines(*this);
    headerColumn->addWidget(m_header);
    headerColumn->addWidget(m_statusLines);
    content->addWidget(header);

    m_errorCard = new PreDraftErrorCard(*this);
    auto* errorFrame = new VelmGlassCard(12);
    // The frame is kept apart from the card inside it so that render() can hide the whole glass
    // card when there is no error.
    m_errorFrame = errorFrame;
    auto* errorLayout = new QVBoxLayout(errorFrame);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(m_errorCard);
    content->addWidget(m_errorFrame);

    auto* queueColumn = new QWidget;
    auto* queueLayout = new QVBoxLayout(queueColumn);
    queueLayout->setContentsMargins(0, 0, 0, 0);
    queueLayout->setSpacing(10);
    m_queue = new PreDraftQueueSection(*this);
    m_history = new PreDraftHistorySection(*this);
    queueLayout->addWidget(m_queue);
    queueLayout->addWidget(m_history);
    m_queueCard = cardAround(queueColumn, 13, 12);
    content->addWidget(m_queueCard);

    m_accounts = new PreDraftAccountsCard(*this);
    m_accountsFrame = cardAround(m_accounts, 12, 15);
    content->addWidget(m_accountsFrame);

    auto* automation = new QWidget;
    auto* automationColumn = new QVBoxLayout(automation);
    automationColumn->setContentsMargins(0, 0, 0, 0);
    automationColumn->setSpacing(0);
    m_automationDisclosure = new DisclosureButton(u"Automation settings"_s, AppTypography::systemFont(13, QFont::DemiBold),
                                                  VelmTheme::primaryText(), VelmTheme::teal());
    // The button reports to the setter, and render() writes the state back to the button with its
    // signals blocked.
    connect(m_automationDisclosure, &QAbstractButton::toggled, this, &InboxPreDraftView::setShowAutomationSettings);
    automationColumn->addWidget(m_automationDisclosure, 0, Qt::AlignLeft);
    // The block is separate from its disclosure button, so it can be hidden or disabled while the
    // button itself stays usable.
    m_automationBlock = new QWidget;
    auto* block = new QVBoxLayout(m_automationBlock);
    block->setContentsMargins(0, 10, 0, 0);
    block->setSpacing(12);
    m_schedule = new PreDraftScheduleCard(*this);
    m_filtering = new PreDraftFilteringCard(*this);
    block->addWidget(cardAround(m_schedule, 12, 0));
    block->addWidget(cardAround(m_filtering, 12, 0));
    automationColumn->addWidget(m_automationBlock);
    m_automationFrame = cardAround(automation, 12, 14);
    content->addWidget(m_automationFrame);

    m_howItWorks = new PreDraftHowItWorks(*this);
    content->addWidget(m_howItWorks);
    column->addWidget(m_signedInContent);
    column->addStretch();

    // Changes are followed only from here on, when the widgets that render() touches exist.
    connect(&store, &InboxPreDraftSource::changed, this, &InboxPreDraftView::storeChanged);
    ai.observeChanges(this, [this] { accountChanged(); });
    render();
}

// Ends what is still open while the members are alive. Qt deletes child widgets in the QWidget
// destructor, after this class's members are gone, so a window still connected then could call a
// handler that uses destroyed members.
InboxPreDraftView::~InboxPreDraftView()
{
    // An editor losing its focus finishes its editing: while the page still
    // stands, not from the hiding of a half-destroyed one.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // The sheets and popover go first: their closing reaches back here.
    for (QWidget* window : std::initializer_list<QWidget*>{m_detailSheet, m_optionsPopover, m_consentDialog,
                                                           m_clearDialog})
        if (window)
            window->disconnect(this);
    // The open detail's editing ends with the page, or pre-drafting would
    // wait for it until the program restarts.
    if (m_state.selected)
        m_actions->finishEditing();
}

QMessageBox* InboxPreDraftView::consentDialog() const
{
    return m_consentDialog;
}

QMessageBox* InboxPreDraftView::clearDialog() const
{
    return m_clearDialog;
}

QDialog* InboxPreDraftView::detailSheet() const
{
    return m_detailSheet;
}

PreparedReplyDetailView* InboxPreDraftView::detailView() const
{
    return m_detailView;
}

QFrame* InboxPreDraftView::optionsPopover() const
{
    return m_optionsPopover;
}

// Looks the reply up by its id on each call and returns a copy, so callers get the store's present
// version. No value means that nothing is selected or that the selected reply is no longer
// visible.
std::optional<InboxPreDraft> InboxPreDraftView::selectedReply() const
{
    if (!m_state.selected)
        return std::nullopt;
    for (const InboxPreDraft& reply : m_store.visibleReplies())
        if (reply.id == *m_state.selected)
            return reply;
    return std::nullopt;
}

// An explicit choice by the user wins. Without one the section is open while no account is chosen
// and closed once there is one.
bool InboxPreDraftView::accountsExpanded() const
{
    if (m_state.showAccounts)
        return *m_state.showAccounts;
    const auto& saved = m_store.saved();
    return !saved || saved->accountIDs.isEmpty();
}

QString InboxPreDraftView::consentMessage() const
{
    const QString names = m_store.selectedAccountNames();
    const auto& saved = m_store.saved();
    const QString limit = QString::number(saved ? saved->dailyLimit : defaultLimit);
    // The two texts describe different handling of the emails: in private mode they are prepared
    // locally, otherwise they may be sent to OpenAI. The wording must stay in step with the mode,
    // because the user consents on the strength of it.
    if (m_ai.aiMode() == AIMode::privateAI)
        return u"New unread emails in "_s + names + u" will be prepared locally, up to "_s + limit +
               u" successful generations per UTC day."_s + u" You choose whether to insert and send."_s;
    return u"New unread emails in "_s + names +
           u" may be sent to OpenAI with your writing hints and relevant authorized reference excerpts. Up to "_s +
           limit + u" successful generations per UTC day."_s +
           u" Scrivla never sends or inserts these replies automatically."_s;
}

bool InboxPreDraftView::mailRunning() const
{
    // Without a workspace service the answer is no.
    return m_services.workspace && runningMailApplication(*m_services.workspace).has_value();
}

void InboxPreDraftView::setConsent(bool consent)
{
    // An unchanged value ends here, which spares a render and keeps a control that reports the
    // same value back from starting another round.
    if (m_state.consent == consent)
        return;
    m_state.consent = consent;
    render();
}

void InboxPreDraftView::setConfirmClear(bool confirm)
{
    if (m_state.confirmClear == confirm)
        return;
    m_state.confirmClear = confirm;
    render();
}

void InboxPreDraftView::setSearch(const QString& search)
{
    if (m_state.search == search)
        return;
    m_state.search = search;
    render();
}

// An empty value hands the decision back to accountsExpanded().
void InboxPreDraftView::setShowAccounts(std::optional<bool> show)
{
    m_state.showAccounts = show;
    render();
}

// Setting an account asks for its options popover and an empty value closes it; render() does both
// through presentOptions().
void InboxPreDraftView::setAccountOptions(std::optional<InboxAccount> account)
{
    if (m_state.accountOptions == account)
        return;
    m_state.accountOptions = std::move(account);
    render();
}

void InboxPreDraftView::setCustomLimit(bool custom)
{
    m_state.customLimit = custom;
    render();
}

void InboxPreDraftView::setLimitText(const QString& text)
{
    if (m_state.limitText == text)
        return;
    m_state.limitText = text;
    render();
}

void InboxPreDraftView::setExclusions(const QString& text)
{
    if (m_state.exclusions == text)
        return;
    // This holds only the text in the field. The store's rules for exclusions are not applied
    // here, so unfinished input is allowed.
    m_state.exclusions = text;
    render();
}

void InboxPreDraftView::setDefaultSignature(const QString& text)
{
    if (m_state.defaultSignature == text)
        return;
    m_state.defaultSignature = text;
    render();
}

void InboxPreDraftView::setShowAutomationSettings(bool show)
{
    if (m_state.showAutomationSettings == show)
        return;
    m_state.showAutomationSettings = show;
    render();
}

void InboxPreDraftView::setShowProcessingHistory(bool show)
{
    if (m_state.showProcessingHistory == show)
        return;
    m_state.showProcessingHistory = show;
    render();
}

void InboxPreDraftView::setInspectPreparedContext(bool inspect)
{
    if (m_state.inspectPreparedContext == inspect)
        return;
    m_state.inspectPreparedContext = inspect;
    if (inspect && m_detailSheet) {
        const std::optional<InboxPreDraft> reply = selectedReply();
        // With no context to show, the flag is taken back. If it stayed set, the next request
        // would count as unchanged and return at the top. No render is needed, since the flag is
        // where it started.
        if (!reply || !reply->replyContext) {
            m_state.inspectPreparedContext = false;
            return;
        }
        ReplyContextPreview::Content preview{.plan = *reply->replyContext,
                                             .message = u"The source email remains in Apple Mail."_s,
                                             .directions = u"Prepared automatically using your saved defaults."_s,
                                             .style = std::nullopt,
                                             .modelName = u"Automatic"_s,
                                             .moreCare = false,
                                             .alternative = true,
                                             .evidence = reply->contextEvidence.value_or(
                                                 QList<SmartReplyContext::Evidence>{}),
                                             .issues = reply->contextIssues.value_or(QList<SmartReplyContext::Issue>{}),
                                             .referenceOnly = true};
        // The preview belongs to the detail sheet, so it cannot outlive it, and it blocks only
        // that window.
        auto* sheet = new ReplyContextPreview(std::move(preview), &typography(), m_detailSheet);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        // Clearing the flag when the preview closes lets it be opened again.
        connect(sheet, &QDialog::finished, this, [this] { setInspectPreparedContext(false); });
        sheet->open();
    }
}

void InboxPreDraftView::openDetail(const InboxPreDraft& reply)
{
    // The three fields are set directly and rendered once. Going through the setters would render
    // in between, with the new selection beside the old text.
    m_state.choice = 0;
    m_state.selected = reply.id;
    m_state.editedText = reply.replyText(0).value_or(QString());
    render();
}

// Passing no value closes the detail sheet, because render() then finds no selected reply.
void InboxPreDraftView::setSelected(std::optional<QUuid> selected)
{
    if (m_state.selected == selected)
        return;
    m_state.selected = selected;
    render();
}

void InboxPreDraftView::setChoice(int choice)
{
    if (m_state.choice == choice)
        return;
    m_state.choice = choice;
    // The text always has to belong to the current choice, so it is fetched again from the reply.
    // A choice without text gives an empty field.
    const std::optional<InboxPreDraft> reply = selectedReply();
    m_state.editedText = reply ? reply->replyText(choice).value_or(QString()) : QString();
    render();
}

void InboxPreDraftView::editText(const QString& text)
{
    if (m_state.editedText == text)
        return;
    // The page takes the text before the store does. If saving makes the store report a change,
    // the render that follows already finds the new text here.
    m_state.editedText = text;
    // If the reply has disappeared, the text stays on the page but is not passed on.
    if (const std::optional<InboxPreDraft> reply = selectedReply())
        m_store.saveEdit(reply->id, m_state.choice, text);
    render();
}

void InboxPreDraftView::showEvent(QShowEvent* event)
{
    // The page can be shown many times, and appeared() runs on each of them.
    QWidget::showEvent(event);
    appeared();
}

void InboxPreDraftView::appeared()
{
    const auto& saved = m_store.saved();
    // The field is reset to the saved limit, so a number typed but not applied is gone when the
    // page is shown again.
    setLimitText(QString::number(saved ? saved->dailyLimit : defaultLimit));
    m_store.loadAccountsIfNeeded();
}

void InboxPreDraftView::storeChanged()
{
    // The selection and the limit text are brought up to date first, so the single render below
    // works from a state that matches the store.
    followVisibleReplies();
    followDailyLimit();
    render();
}

void InboxPreDraftView::accountChanged()
{
    const bool signedIn = m_ai.isSignedIn();
    // The account reports other changes too. Only a real change of sign-in counts as a new
    // appearance; resetting the limit field on the others would disturb typing.
    if (signedIn != m_signedIn) {
        m_signedIn = signedIn;
        appeared();
    }
    render();
}

void InboxPreDraftView::followVisibleReplies()
{
    if (!m_state.selected || selectedReply())
        return;
    // The selected reply is no longer visible. Dropping the selection makes the next render close
    // the sheet, and clearing the text keeps it from showing up with another reply.
    m_state.selected.reset();
    m_state.editedText.clear();
}

// Rewrites the limit field only when the saved limit itself has changed. With 5 saved and 12 being
// typed, a change for another reason still finds 5 in m_seenLimit and leaves the 12 alone.
void InboxPreDraftView::followDailyLimit()
{
    const auto& saved = m_store.saved();
    const std::optional<qint64> limit = saved ? std::optional(saved->dailyLimit) : std::nullopt;
    if (saved.has_value() == m_seenState && limit == m_seenLimit)
        return;
    m_seenState = saved.has_value();
    m_seenLimit = limit;
    m_state.limitText = QString::number(limit.value_or(defaultLimit));
}

// Brings the whole page in line with the present state. It can run at any change, because the
// windows below are opened only if they are wanted and not yet open.
void InboxPreDraftView::render()
{
    const bool signedIn = m_ai.isSignedIn();
    const bool loaded = m_store.saved().has_value();
    m_signedOut->setVisible(!signedIn);
    m_signedInContent->setVisible(signedIn);
    if (signedIn) {
        m_header->refresh();
        m_statusLines->refresh();
        m_errorFrame->setVisible(m_store.error().has_value());
        m_errorCard->refresh();
        m_queue->refresh();
        m_history->refresh();
        // Accounts and automation settings have nothing to act on until a state is loaded, so
        // their frames stay hidden.
        m_accountsFrame->setVisible(loaded);
        m_accounts->refresh();
        m_automationFrame->setVisible(loaded);
        if (m_automationDisclosure->isChecked() != m_state.showAutomationSettings) {
            // Without the blocker setChecked() would emit toggled and call the setter from inside
            // this render.
            const QSignalBlocker blocker(m_automationDisclosure);
            m_automationDisclosure->setChecked(m_state.showAutomationSettings);
        }
        m_automationBlock->setVisible(m_state.showAutomationSettings);
        // The settings cannot be changed while the store is working, but the disclosure button can
        // still open and close them.
        m_automationBlock->setEnabled(!m_store.busy());
        m_schedule->refresh();
        m_filtering->refresh();
        m_howItWorks->refresh();
    }
    // These run when signed out as well, because signing out has to close whatever is still open.
    presentConsent();
    presentClear();
    presentDetail();
    presentOptions();
}

void InboxPreDraftView::presentConsent()
{
    const bool wanted = m_state.consent && m_ai.isSignedIn();
    // Nothing is done when the question is already in the wanted state. From here on it is either
    // wanted and missing, or open and no longer wanted.
    if (wanted == bool(m_consentDialog))
        return;
    if (!wanted) {
        dismiss(m_consentDialog, this);
        return;
    }
    QMessageBox* box = question(u"Enable automatic Pre-Drafts?"_s, this);
    // The names, limit and mode are read once, when the question opens; an open box keeps its
    // text.
    box->setInformativeText(consentMessage());
    QPushButton* enable = box->addButton(u"Enable Pre-Drafts"_s, QMessageBox::AcceptRole);
    box->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    box->setDefaultButton(enable);
    connect(box, &QMessageBox::finished, this, [this, box, enable] {
        // The answer is read first, while the box and its buttons still exist. Closing it in any
        // way other than the enable button counts as no.
        const bool confirmed = box->clickedButton() == enable;
        m_consentDialog = nullptr;
        box->deleteLater();
        // Pointer and flag are both cleared before the action runs. If the action sets off a
        // render, that render must not find consent still wanted without a box, or it would ask
        // again.
        m_state.consent = false;
        if (confirmed)
            m_actions->enablePreDrafts();
        render();
    });
    // The pointer is set before open(), so a render in between sees the question as already
    // present.
    m_consentDialog = box;
    box->open();
}

void InboxPreDraftView::presentClear()
{
    const bool wanted = m_state.confirmClear && m_ai.isSignedIn();
    if (wanted == bool(m_clearDialog))
        return;
    if (!wanted) {
        dismiss(m_clearDialog, this);
        return;
    }
    const Confirmation confirmation{.title = u"Clear prepared replies, including saved edits?"_s,
                                    .message = {},
                                    .action = u"Clear replies"_s,
                                    .destructive = true};
    // One callback records the answer and the other acts on it when the question closes. Both run
    // after this method has returned, so they share ownership of the flag.
    auto confirmed = std::make_shared<bool>(false);
    m_clearDialog = openConfirmation(this, confirmation, [confirmed] { *confirmed = true; }, [this, confirmed] {
        // A question the state stopped asking was dismissed without an answer.
        if (!m_clearDialog)
            return;
        m_clearDialog = nullptr;
        // As with the consent question, the request is cleared before the replies are, so a render
        // caused by the clearing does not ask a second time.
        m_state.confirmClear = false;
        if (*confirmed)
            m_actions->clearReplies();
        render();
    });
}

void InboxPreDraftView::presentDetail()
{
    // Signing out or losing the selected reply both mean that the sheet has to go.
    const bool wanted = m_ai.isSignedIn() && selectedReply().has_value();
    if (!wanted) {
        if (m_detailSheet) {
            // The finished handler clears m_detailSheet during close(), so a local pointer is used
            // for the call.
            QDialog* sheet = m_detailSheet;
            // Closing below reports the dismissal once.
            sheet->close();
        }
        return;
    }
    if (m_detailSheet) {
        // An open sheet is refreshed, not rebuilt, so the detail view stays in place while the
        // user is working in it.
        m_detailView->refresh();
        return;
    }
    auto* sheet = new QDialog(this);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(u"Prepared reply"_s);
    sheet->setFixedSize(sheetWidth, sheetHeight);
    QPalette colours = VelmTheme::darkPalette();
    colours.setColor(QPalette::Window, VelmTheme::opaqueWindow());
    sheet->setPalette(colours);
    sheet->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(22, 22, 22, 22);
    m_detailView = new PreparedReplyDetailView(*this);
    layout->addWidget(m_detailView);
    // Runs whether the user or the branch above closes the sheet. The pointer and the selection
    // are cleared before editing ends and the page renders, so a nested render finds nothing
    // selected and opens no new sheet.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        m_detailSheet = nullptr;
        sheet->deleteLater();
        m_state.selected.reset();
        m_state.inspectPreparedContext = false;
        m_actions->finishEditing();
        render();
    });
    m_detailSheet = sheet;
    sheet->open();
}

void InboxPreDraftView::presentOptions()
{
    const bool wanted = m_ai.isSignedIn() && m_state.accountOptions.has_value();
    if (!wanted) {
        if (m_optionsPopover)
            m_optionsPopover->close();
        return;
    }
    // An open popover is left alone. It was built for one account and its starting options, and it
    // is not refreshed while it is up.
    if (m_optionsPopover)
        return;
    // A copy is taken because m_state.accountOptions may be cleared while the popover still
    // exists; its apply callback keeps a copy too.
    const InboxAccount account = *m_state.accountOptions;
    const auto& saved = m_store.saved();
    const PreDraftAutomationSettings settings = saved ? saved->automation() : PreDraftAutomationSettings{};
    const auto entry = settings.accountOptions.find(account.id);
    // An account without an entry starts from the defaults, which matches the store, where default
    // options are saved by removing the entry.
    const PreDraftAccountOptions initial = entry == settings.accountOptions.end() ? PreDraftAccountOptions{}
                                                                                   : entry->second;
    auto* popover = new QFrame(this, Qt::Popup);
    // A popup can be closed by a click outside it, without this class being asked. Deleting it on
    // close makes its destroyed signal the one place that clears the pointer.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setPalette(VelmTheme::darkPalette());
    popover->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PreDraftAccountOptionsView(
        account, initial,
        [this, account](const PreDraftAccountOptions& options) { m_actions->applyAccountOptions(account, options); },
        typography()));
    connect(popover, &QObject::destroyed, this, [this] {
        m_optionsPopover = nullptr;
        // If the state closed the popover, the account is already cleared and no further render is
        // needed. If the user closed it, the request is withdrawn here, or the next render would
        // open it again.
        if (m_state.accountOptions) {
            m_state.accountOptions.reset();
            render();
        }
    });
    m_optionsPopover = popover;
    // The size has to be settled before the position is worked out from it. A popover of 300 by
    // 200 is placed 150 left of and 100 above the centre of the page.
    popover->adjustSize();
    const QPoint centre = mapToGlobal(rect().center());
    popover->move(centre - QPoint(popover->width() / 2, popover->height() / 2));
    popover->show();
}

} // namespace scrivla
