/*
 * Turns the store's recent history into rows of text, colour and an optional button, and builds
 * the explanation of how the feature treats email. The store's change signal refills the list
 * model, the row stack calls back into makeRow() for its rows, and historyRowText() decides what
 * an entry says there. The summary, the open state and whether the row buttons can be pressed are
 * not part of the model, so refresh() reads them afresh from the store and the pane. The paragraph
 * on where email data goes depends on the AI mode and is likewise replaced on refresh().
 */
#include "PreDraftHistorySection.h"

#include "InboxPreDraftSource.h"
#include "InboxPreDraftView.h"

#include "Scrivla/Account/AccountSource.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/ModelRowStack.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// Hands over the whole history on each change and leaves it to the base class to match entries by
// message key. The store is held by reference, so it must outlive the model; the connection has
// the model as its context and ends with it.
PreDraftHistoryListModel::PreDraftHistoryListModel(InboxPreDraftSource& store, QObject* parent)
    : IdentifiedListModel([](const PreDraftHistoryEntry& entry) { return entry.messageKey; }, parent), m_store(store)
{
    connect(&store, &InboxPreDraftSource::changed, this, [this] { setItems(m_store.recentHistory()); });
    // The signal only reports later changes, so the history already in the store is loaded here.
    setItems(m_store.recentHistory());
}

QVariant PreDraftHistoryListModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the present count as well, since an index kept from before a
    // refill can point past the end.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return historyRowText(item(index.row())).title;
    return {};
}

// Pure mapping from one entry to its row, used both by the model's display text and by makeRow().
// Status picks the symbol, colour and button, while outcome and classification pick the
// explanation. For example, a failed entry without a classification gets a coral mark, a title
// starting with "Email · " and the mail button.
PreDraftHistoryRowText historyRowText(const PreDraftHistoryEntry& entry)
{
    PreDraftHistoryRowText text;
    // There is no default case: a status added later would leave the symbol empty and the colour
    // invalid until it gets a case here.
    switch (entry.status) {
    case PreDraftStatus::failed:
        text.symbol = u"exclamationmark.circle"_s;
        text.color = VelmTheme::coral();
        break;
    case PreDraftStatus::skipped:
        text.symbol = u"minus.circle"_s;
        text.color = VelmTheme::teal();
        break;
    case PreDraftStatus::needsInformation:
        text.symbol = u"checklist"_s;
        text.color = VelmTheme::coral();
        break;
    case PreDraftStatus::queued:
    case PreDraftStatus::generating:
    case PreDraftStatus::ready:
    case PreDraftStatus::outdated:
        text.symbol = u"checklist"_s;
        text.color = VelmTheme::teal();
        break;
    }
    text.title = (entry.classification ? title(entry.classification->category) : u"Email"_s) + u" · "_s +
                 title(entry.status);
    // An outcome other than `classified` says more than the classifier does, so it wins. With
    // `classified`, the classifier's own reason is shown, or the general text for that outcome if
    // the entry carries no classification to dereference.
    if (entry.outcome != PreDraftOutcome::classified)
        text.explanation = explanation(entry.outcome);
    else if (!entry.classification)
        text.explanation = explanation(PreDraftOutcome::classified);
    else
        text.explanation = explanation(entry.classification->reason);
    text.opensMail = entry.status == PreDraftStatus::failed || entry.status == PreDraftStatus::needsInformation;
    return text;
}

PreDraftHistorySection::PreDraftHistorySection(InboxPreDraftView& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    // Must exist before the row stack below, which is built on it.
    m_model = new PreDraftHistoryListModel(pane.store(), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* label = new QHBoxLayout;
    m_disclosure = new DisclosureButton(u"Recent processing"_s, AppTypography::systemFont(11, QFont::Medium),
                                        VelmTheme::primaryText(), VelmTheme::secondaryText());
    // The toggle only records the choice in the pane. The content is shown or hidden in refresh(),
    // which reads that state back.
    connect(m_disclosure, &QAbstractButton::toggled, this, [this](bool open) { m_pane.setShowProcessingHistory(open); });
    label->addWidget(m_disclosure);
    label->addStretch();
    m_summary = makePlainLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    label->addWidget(m_summary);
    column->addLayout(label);

    m_content = new QWidget;
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 10, 0, 0);
    content->setSpacing(8);
    m_empty = makeWrappingLabel(u"Classification and preparation outcomes appear here after an inbox check."_s,
                                AppTypography::systemFont(10), VelmTheme::secondaryText());
    content->addWidget(m_empty);
    // The stack gets a limit of 8, while the model keeps the full history.
    m_rows = new ModelRowStack(*m_model, 8, [this](int row) { return makeRow(row); });
    content->addWidget(m_rows);
    content->addWidget(makeWrappingLabel(u"Recent outcomes are kept for up to 7 days. Classification stays on this "
                                         u"computer; history contains IDs and outcomes, not email text."_s,
                                         AppTypography::systemFont(10), VelmTheme::secondaryText()));
    column->addWidget(m_content);
    // Comes last because it reads the labels, the model and the row stack created above.
    refresh();
}

// Counts the rows on display, which can be fewer than the entries in the model.
int PreDraftHistorySection::rowCount() const
{
    return m_rows->rowCount();
}

QWidget* PreDraftHistorySection::row(int row) const
{
    return m_rows->rowWidget(row);
}

// Finds the button by type among the row's children, so a row may hold at most one VelmButton; a
// second one would make the result ambiguous.
VelmButton* PreDraftHistorySection::openMailButton(int row) const
{
    QWidget* widget = m_rows->rowWidget(row);
    return widget ? widget->findChild<VelmButton*>() : nullptr;
}

QWidget* PreDraftHistorySection::makeRow(int index)
{
    // Copied, because the click handler below runs later, when the model may have been refilled
    // and this index may mean another entry.
    const PreDraftHistoryEntry entry = m_model->item(index);
    const PreDraftHistoryRowText text = historyRowText(entry);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(makeSymbolLabel(text.symbol, 12, text.color), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(makePlainLabel(text.title, AppTypography::systemFont(11, QFont::Medium), VelmTheme::primaryText()));
    texts->addWidget(makeWrappingLabel(text.explanation, AppTypography::systemFont(10), VelmTheme::secondaryText()));
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    layout->addWidget(makePlainLabel(localizedTime(entry.updatedAt, QLocale(), QTimeZone::systemTimeZone(),
                                                   LocalizedDateStyle::shortStyle),
                                     AppTypography::systemFont(10), VelmTheme::secondaryText()),
                      0, Qt::AlignTop);
    // Built for every row, even where it is not offered, because its width is needed to line up
    // the times. The font is set first since the size hint depends on it.
    auto* open = new VelmButton(u"Open Mail"_s);
    open->setFont(AppTypography::systemFont(10));
    if (text.opensMail) {
        // Sets the state for a row made while the store is already busy; refresh() keeps it
        // current afterwards.
        open->setEnabled(!m_pane.store().busy());
        connect(open, &QAbstractButton::clicked, this, [this, entry] { m_pane.store().openHistoryEntry(entry); });
        layout->addWidget(open, 0, Qt::AlignTop);
    } else {
        // The button's place stays, so every row's time stands in one column.
        layout->addSpacing(layout->spacing() + open->sizeHint().width());
        // Without a parent or a place in the layout, nothing else would free the button. The
        // layout puts no spacing of its own around a spacer, so the spacer includes it: with a
        // spacing of 10 and a button 80 wide, it takes 90, as the button would.
        delete open;
    }
    return row;
}

// Brings everything outside the rows' text up to date. The empty note and the buttons go by the
// model's present rows, so the model must have taken in a store change before this runs.
void PreDraftHistorySection::refresh()
{
    const InboxPreDraftSource& store = m_pane.store();
    QString summary = counted(store.skippedToday().size(), u"recent skip"_s, u"recent skips"_s);
    // The review part appears only above zero, and its verb follows the count: 1 adds " · 1 needs
    // review", 3 adds " · 3 need review".
    if (const qsizetype review = store.needsReview().size(); review > 0)
        summary += u" · "_s + QString::number(review) + forCount(review, u" needs review"_s, u" need review"_s);
    m_summary->setText(summary);
    const bool open = m_pane.state().showProcessingHistory;
    if (m_disclosure->isChecked() != open) {
        // Without the blocker, setChecked() would emit toggled and write the pane's own state back
        // into it in the middle of a refresh.
        const QSignalBlocker blocker(m_disclosure);
        m_disclosure->setChecked(open);
    }
    m_content->setVisible(open);
    m_empty->setVisible(m_model->rowCount() == 0);
    for (int index = 0; index < m_rows->rowCount(); ++index)
        if (VelmButton* button = openMailButton(index))
            button->setEnabled(!store.busy());
}

// Every mode other than privateAI gets the text about sending data out, so a mode added later is
// described that way until it has its own branch.
QString howItWorksDataParagraph(AIMode mode)
{
    if (mode == AIMode::privateAI)
        return u"Private AI prepares replies on this computer. Email content, writing hints and authorized references stay "
               u"on this computer."_s;
    return u"Eligible email text, subject, sender, writing hints and relevant authorized reference excerpts go through "
           u"Scrivla to OpenAI. Hashed message/conversation IDs and usage counts support the server queue. "
           u"Screenshots, the original mailbox and custom copy signatures are not uploaded."_s;
}

PreDraftHowItWorks::PreDraftHowItWorks(InboxPreDraftView& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(9);
    column->addWidget(new SymbolLabel(u"lock.shield"_s,
                                      u"Encrypted on this computer · suggestions expire after 24 hours · you review and send"_s,
                                      AppTypography::systemFont(10), VelmTheme::secondaryText(), true));
    m_disclosure = new DisclosureButton(u"How Pre-Drafts Works"_s, AppTypography::systemFont(11),
                                        VelmTheme::secondaryText(), VelmTheme::secondaryText());
    column->addWidget(m_disclosure, 0, Qt::AlignLeft);
    m_content = new QWidget;
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 5, 0, 0);
    content->setSpacing(7);
    // Order matters: the second entry is filled by refresh(), which addresses it by position. A
    // paragraph inserted before it means changing the index there.
    const QStringList texts{
        u"While Scrivla and Mail are running, selected inboxes are checked at your interval during operating hours. "
        u"Recent arrivals are queued locally, filtered on this computer and processed in small batches, one AI request at "
        u"a time. Important messages and customer questions go first."_s,
        QString(),
        u"Settings, queue metadata and prepared replies are encrypted locally. Original email bodies are not saved in "
        u"the cache. Unedited suggestions expire after 24 hours and are invalidated when their email or writing "
        u"context changes. Your edited text is kept and marked Outdated for review. Sleep, a locked computer, offline "
        u"periods and busy inboxes pause work; recent arrivals resume without reprocessing the same email."_s,
        u"Daily limits count successful generations, with two suggestions each. Smart Filtering combines mailing "
        u"headers, the current conversational request, quoted history and optional on-device semantic signals. "
        u"Nothing is sent or inserted into Mail without your action."_s};
    for (const QString& text : texts) {
        QLabel* paragraph = makeWrappingLabel(text, AppTypography::systemFont(11), VelmTheme::secondaryText());
        m_paragraphs.append(paragraph);
        content->addWidget(paragraph);
    }
    column->addWidget(m_content);
    // Starts closed. Unlike the history section, the open state lives in the button alone and
    // drives the content directly, so refresh() does not touch it.
    m_content->setVisible(false);
    connect(m_disclosure, &QAbstractButton::toggled, m_content, &QWidget::setVisible);
    refresh();
}

// Needs the paragraph list filled, so the constructor calls it last. Only the data paragraph
// varies; the others keep their text.
void PreDraftHowItWorks::refresh()
{
    m_paragraphs.at(1)->setText(howItWorksDataParagraph(m_pane.ai().aiMode()));
}

} // namespace scrivla
