/*
 * Draws the saved items as one list and turns clicks into requests to the store. The widgets are
 * built once; after that, refresh() rereads the store and the page's own search, category, order
 * and selection, and writes the result into them. Page setters change one field and then call
 * refresh(), while store and retention changes arrive through storeChanged(), which first drops
 * selected ids and a preview whose document is gone. Deletion runs from presentDeletion() through
 * a confirmation to deleteItems(), which hands the store a complete new list. Callbacks given to
 * the store hold a QPointer, since they may run after the page is gone.
 */
#include "DocumentLibraryView.h"

#include "DocumentLibraryStore.h"
#include "DocumentPreview.h"
#include "LibraryFilterBar.h"
#include "LibraryRetentionStore.h"
#include "LibraryRowList.h"
#include "LibrarySearchBox.h"

#include "Scrivla/Composer/ComposerStyle.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int columnSpacing = 12;
constexpr int savedColumn = 64;
constexpr int deletionColumn = 76;
// Width kept free at the right end of the headings; refresh() uses the compact value in
// reply-reference mode, where the rows also get compactDelete.
constexpr int trailingSlot = 38;
constexpr int compactTrailingSlot = 20;
// Used when the label is built and again in refresh(), which puts it back once a secret store is
// present.
const QString lockedTitleText = u"Your local library is locked."_s;

struct EmptyState {
    QString symbol;
    QString title;
    QString help;
};

// Picks the words for an empty list. The search is tested before the category, so searching "tax"
// under captures gives "No matching items" even if there are no captures at all.
EmptyState emptyState(const QString& search, LibraryCategory category)
{
    const QString addHelp = u"Add a document to keep useful reference text nearby."_s;
    // Any character typed counts, a space included.
    if (!search.isEmpty())
        return {u"magnifyingglass"_s, u"No matching items"_s, u"Try another name or a word from the saved text."_s};
    // There is no default label, so a compiler can warn when a category is added without a text
    // here. The case `all` leaves the switch for the final return.
    switch (category) {
    case LibraryCategory::captures:
        return {u"viewfinder"_s, u"No saved captures"_s, u"Capture screen text from the quick menu."_s};
    case LibraryCategory::documents:
        return {u"doc.text"_s, u"No documents yet"_s, addHelp};
    case LibraryCategory::all:
        break;
    }
    return {u"doc.text"_s, u"Your library starts here"_s, addHelp};
}

// Width 0 means a free column with the label's usual alignment, as for "Name". A positive width
// fixes the column and aligns the text right, as for "Added" at 64.
QLabel* heading(const QString& text, int width = 0)
{
    QLabel* label = makePlainLabel(text, AppTypography::systemFont(10, QFont::Medium), VelmTheme::secondaryText());
    if (width > 0) {
        label->setFixedWidth(width);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return label;
}

} // namespace

// Store, retention and clock are held by reference and must outlive the page; typography may be
// null. m_documents starts as the store's present list, so documents found at construction do not
// count as a change. The signals are connected after build() because storeChanged() ends in
// refresh(), which writes to the widgets.
DocumentLibraryView::DocumentLibraryView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_store(inputs.store), m_retention(inputs.retention), m_clock(inputs.clock),
      m_typography(inputs.typography), m_accounts(std::move(inputs.accounts)), m_accountID(std::move(inputs.accountID)),
      m_replyReferences(inputs.replyReferences), m_documents(m_store.documents())
{
    assertMainThread();
    build();
    connect(&m_store, &DocumentLibrarySource::changed, this, &DocumentLibraryView::storeChanged);
    connect(&m_retention, &LibraryRetentionStore::changed, this, &DocumentLibraryView::storeChanged);
    refresh();
}

// Child widgets are deleted by the base class, after this class's own members are destroyed. A
// finished handler running then would touch a dead m_preview. The pointers are QPointers, so a
// sheet that was already deleted reads as null here.
DocumentLibraryView::~DocumentLibraryView()
{
    // The sheets are children; their close reports must not reach a page
    // half torn down.
    if (m_previewSheet)
        m_previewSheet->disconnect(this);
    if (m_confirmation)
        m_confirmation->disconnect(this);
}

// Runs once, before the first refresh(). The order of the addWidget() calls is the order on the
// page, and texts left empty here are filled by refresh(). Outside reply-reference mode m_title
// stays null.
void DocumentLibraryView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(columnSpacing);

    // 1. Title, in reply-reference mode.
    if (m_replyReferences) {
        // Without a typography object the title falls back to the system font at the same size,
        // 21.
        const QFont font = m_typography ? m_typography->font(AppTypography::Weight::semibold, 21)
                                        : AppTypography::systemFont(21, QFont::DemiBold);
        m_title = makePlainLabel(u"Saved references"_s, font, VelmTheme::primaryText());
        column->addWidget(m_title);
    }

    // 2. Search and "Add document".
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    m_searchBox = new LibrarySearchBox;
    connect(m_searchBox, &LibrarySearchBox::edited, this, &DocumentLibraryView::setSearch);
    searchRow->addWidget(m_searchBox, 1);
    m_add = new VelmButton(u"Add document"_s);
    m_add->setSymbol(u"plus"_s);
    // Compact: the 11-point medium label.
    VelmControlSize::set(m_add, ControlSize::small);
    connect(m_add, &QAbstractButton::clicked, this, &DocumentLibraryView::addDocument);
    searchRow->addWidget(m_add, 0, Qt::AlignVCenter);
    column->addLayout(searchRow);

    // 3. Filter and order.
    m_filters = new LibraryFilterBar({
        .sort = [this] { return m_sort; },
        .chooseCategory = [this](LibraryCategory category) { setCategory(category); },
        .chooseSort = [this](LibrarySort sort) { setSort(sort); },
    });
    column->addWidget(m_filters);

    // 4. Progress.
    m_progress = new QWidget;
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    progress->addWidget(new ProgressSpinner, 0, Qt::AlignVCenter);
    m_progressText = makePlainLabel(QString(), AppTypography::systemFont(10), VelmTheme::primaryText());
    progress->addWidget(m_progressText, 0, Qt::AlignVCenter);
    progress->addStretch(1);
    m_cancelImport = new VelmButton(u"Cancel"_s);
    // Only asks the store to stop; the progress line is hidden by a later refresh(), once the
    // store no longer reports itself busy.
    connect(m_cancelImport, &QAbstractButton::clicked, this, [this] { m_store.cancelImport(); });
    progress->addWidget(m_cancelImport);
    column->addWidget(m_progress);

    // 5. The main area: one of these, or none.
    column->addWidget(makeLockedArea());
    column->addWidget(makeEmptyCard());
    column->addWidget(makeListCard());

    // 6. Footer; 7. notice; 8. error.
    column->addWidget(makeFooter());
    m_notice = new SymbolLabel(u"checkmark.circle"_s, QString(), AppTypography::systemFont(10), VelmTheme::teal(), true);
    column->addWidget(m_notice);
    m_error = new SymbolLabel(u"exclamationmark.circle"_s, QString(), AppTypography::systemFont(10), VelmTheme::coral(),
                              true);
    column->addWidget(m_error);
    // Takes up the spare height, so the parts stay at the top when the list is short or hidden.
    column->addStretch(1);
}

// Builds a card with the unlock button and a help text below it. Both the button and the help are
// hidden by refresh() when there is no secret store, leaving the card with its title alone.
QWidget* DocumentLibraryView::makeLockedArea()
{
    m_locked = new QWidget;
    auto* area = new QVBoxLayout(m_locked);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(8);
    auto* card = new VelmGlassCard(12, false);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(makeSymbolLabel(u"lock.doc"_s, 16, VelmTheme::teal()), 0, Qt::AlignVCenter);
    m_lockedTitle = makeWrappingLabel(lockedTitleText, AppTypography::systemFont(12), VelmTheme::primaryText());
    row->addWidget(m_lockedTitle, 1, Qt::AlignVCenter);
    m_unlock = new VelmButton(u"Unlock Library"_s);
    connect(m_unlock, &QAbstractButton::clicked, this, &DocumentLibraryView::unlock);
    row->addWidget(m_unlock, 0, Qt::AlignVCenter);
    area->addWidget(card);
    m_lockedHelp = makeWrappingLabel(LearningPrivacyError::keychainHelp(), AppTypography::systemFont(10),
                                     VelmTheme::secondaryText());
    area->addWidget(m_lockedHelp);
    return m_locked;
}

QWidget* DocumentLibraryView::makeEmptyCard()
{
    m_empty = new VelmGlassCard(12, false);
    auto* row = new QHBoxLayout(m_empty);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    // A first symbol only: refresh() replaces it together with both texts each time the card is to
    // be shown.
    m_emptySymbol = makeSymbolLabel(u"doc.text"_s, 24, VelmTheme::teal());
    row->addWidget(m_emptySymbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_emptyTitle = makePlainLabel(QString(), AppTypography::systemFont(13, QFont::Medium), VelmTheme::primaryText());
    m_emptyHelp = makeWrappingLabel(QString(), AppTypography::systemFont(11), VelmTheme::secondaryText());
    texts->addWidget(m_emptyTitle);
    texts->addWidget(m_emptyHelp);
    row->addLayout(texts, 1);
    return m_empty;
}

QWidget* DocumentLibraryView::makeListCard()
{
    m_listCard = new VelmGlassCard(12, false);
    auto* card = new QVBoxLayout(m_listCard);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);

    auto* headings = new QHBoxLayout;
    headings->setContentsMargins(12, 8, 12, 8);
    headings->setSpacing(10);
    headings->addWidget(heading(u"Name"_s), 1);
    headings->addWidget(heading(u"Added"_s, savedColumn));
    headings->addWidget(heading(u"Auto-delete"_s, deletionColumn));
    m_headingsSlot = new QWidget;
    // One pixel high, so the slot takes up width without making the heading row taller. Its width
    // is set in refresh().
    m_headingsSlot->setFixedHeight(1);
    headings->addWidget(m_headingsSlot);
    card->addLayout(headings);
    card->addWidget(new composer::Divider(1));

    m_model = new LibraryItemListModel(this);
    // The list gets two functions instead of fixed values: one gives a row's current state, the
    // other its actions. Selection, policy and time are thus read from the page when the list
    // asks, not stored with the documents.
    m_list = new LibraryRowList(
        *m_model,
        [this](const ReferenceDocument& document) {
            const bool chosen = m_selectedIDs.contains(document.id);
            return LibraryItemRow::State{.policy = m_retention.policy(),
                                         .now = m_clock.now(),
                                         .selected = chosen,
                                         .checkbox = m_selecting,
                                         .checked = chosen,
                                         .compactDelete = m_replyReferences};
        },
        [this](const ReferenceDocument& document) {
            // The actions keep the id, not the document, and `open` looks it up in the model when
            // clicked. The preview thus gets the item as listed at that moment, and a click on an
            // item no longer listed does nothing.
            const QUuid id = document.id;
            return LibraryItemRow::Actions{
                .open =
                    [this, id] {
                        const QList<ReferenceDocument>& listed = m_model->items();
                        const auto found = std::ranges::find(listed, id, &ReferenceDocument::id);
                        if (found != listed.end())
                            open(*found);
                    },
                .choose = [this, id] { choose(id); },
                .remove = [this, id] { remove(id); },
            };
        });
    card->addWidget(m_list);
    return m_listCard;
}

QWidget* DocumentLibraryView::makeFooter()
{
    m_footer = new QWidget;
    auto* row = new QHBoxLayout(m_footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // This form returns early, so m_deleteSelected and m_select stay null. Code that touches them
    // must first check that the page is not in reply-reference mode, as refresh() does.
    if (m_replyReferences) {
        m_count = makeWrappingLabel(QString(), AppTypography::systemFont(10), VelmTheme::secondaryText());
        row->addWidget(m_count, 1);
        return m_footer;
    }
    m_count = makePlainLabel(QString(), AppTypography::systemFont(11), VelmTheme::secondaryText());
    row->addWidget(m_count);
    row->addStretch(1);
    const QFont font = AppTypography::systemFont(11);
    m_deleteSelected = new PlainSymbolButton(u"trash"_s, u"Delete Selected"_s, font, VelmTheme::coral());
    connect(m_deleteSelected, &QAbstractButton::clicked, this, &DocumentLibraryView::deleteSelected);
    row->addWidget(m_deleteSelected);
    m_select = new PlainSymbolButton(QString(), u"Select"_s, font, VelmTheme::teal());
    connect(m_select, &QAbstractButton::clicked, this, &DocumentLibraryView::toggleSelecting);
    row->addWidget(m_select);
    return m_footer;
}

// Null while no sheet exists. Defined here because QPointer casts down from QObject, which needs
// the complete type, and the header only declares it. The same holds for deleteConfirmation().
DocumentPreview* DocumentLibraryView::previewSheet() const
{
    return m_previewSheet;
}

QMessageBox* DocumentLibraryView::deleteConfirmation() const
{
    return m_confirmation;
}

// --- State -------------------------------------------------------------------------------

QList<ReferenceDocument> DocumentLibraryView::availableDocuments() const
{
    // A local list, so removing entries the account may not use leaves the store's own list alone.
    QList<ReferenceDocument> documents = m_store.documents();
    if (m_replyReferences)
        documents.removeIf([this](const ReferenceDocument& document) { return !document.isAvailable(m_accountID); });
    return documents;
}

QList<ReferenceDocument> DocumentLibraryView::items() const
{
    // m_searchTexts is kept between calls and handed over by pointer, which is why it is mutable
    // in this const method. refresh() makes the same call with the same arguments; change both
    // together, or selection and display will disagree.
    return LibraryBrowser::items(availableDocuments(), m_category, m_search, m_sort, m_retention.policy(),
                                 m_clock.now(), &m_searchTexts);
}

void DocumentLibraryView::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    // Stored before the box is written: should setText() report an edit, the call comes back with
    // an equal text and ends at the check above.
    m_search = search;
    m_searchBox->setText(search);
    // Must follow the assignment, since items() reads m_search. Items the new search hides lose
    // their selection, so "Delete Selected" does not remove them unseen.
    narrowSelection(items());
    refresh();
}

void DocumentLibraryView::setCategory(LibraryCategory category)
{
    if (category == m_category)
        return;
    m_category = category;
    narrowSelection(items());
    refresh();
}

void DocumentLibraryView::setSort(LibrarySort sort)
{
    // Only the order changes: the selection stays.
    if (sort == m_sort)
        return;
    m_sort = sort;
    refresh();
}

// Builds the intersection of the selection and the given list; ids are never added. Callers choose
// the scope: the filtered list after a search or category change, the whole library after a store
// change.
void DocumentLibraryView::narrowSelection(const QList<ReferenceDocument>& listed)
{
    std::set<QUuid> kept;
    for (const ReferenceDocument& document : listed)
        if (m_selectedIDs.contains(document.id))
            kept.insert(document.id);
    m_selectedIDs = std::move(kept);
}

// Closes the open sheet first, then opens one for the new item, so at most one is up. The argument
// is a copy, so it stays valid if the caller's list changes meanwhile.
void DocumentLibraryView::setPreview(std::optional<ReferenceDocument> preview)
{
    if (DocumentPreview* shown = m_previewSheet) {
        // Cleared and disconnected before reject(), which emits finished. Otherwise the old
        // sheet's handler would run in the middle of the exchange.
        m_previewSheet = nullptr;
        shown->disconnect(this);
        shown->reject();
    }
    m_preview = std::move(preview);
    if (!m_preview)
        return;
    auto* sheet = new DocumentPreview(
        *m_preview, {.store = m_store, .retention = m_retention, .typography = m_typography, .accounts = m_accounts},
        this);
    // The sheet deletes itself once closed; the QPointer and the handler below keep the page from
    // using it afterwards.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_previewSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Only the sheet now on record may clear the preview, so a late report from an earlier one
        // cannot wipe its successor's item.
        if (m_previewSheet != sheet)
            return;
        m_previewSheet = nullptr;
        m_preview.reset();
    });
    sheet->open();
}

void DocumentLibraryView::storeChanged()
{
    // The retention store reports here too. With equal documents only the redraw is needed, for
    // instance to show new deletion times after the policy changed.
    QList<ReferenceDocument> documents = m_store.documents();
    if (documents != m_documents) {
        m_documents = std::move(documents);
        documentsChanged(m_documents);
    }
    refresh();
}

void DocumentLibraryView::documentsChanged(const QList<ReferenceDocument>& documents)
{
    narrowSelection(documents);
    // Compared by id, so an edited document keeps its sheet open and only a removed one closes it.
    // m_preview itself is not updated with the edit.
    if (m_preview && std::ranges::none_of(documents, [&](const ReferenceDocument& document) {
            return document.id == m_preview->id;
        }))
        setPreview(std::nullopt);
}

// --- Actions -----------------------------------------------------------------------------

void DocumentLibraryView::open(const ReferenceDocument& document)
{
    setPreview(document);
}

void DocumentLibraryView::choose(const QUuid& id)
{
    // erase() returns how many ids it removed: 1 means the item was selected and now is not, 0
    // means it was not and gets inserted.
    if (!m_selectedIDs.erase(id))
        m_selectedIDs.insert(id);
    refresh();
}

void DocumentLibraryView::remove(const QUuid& id)
{
    presentDeletion({id});
}

void DocumentLibraryView::toggleSelecting()
{
    m_selecting = !m_selecting;
    // Leaving selection mode forgets the choice, so the footer returns to the item count and
    // "Delete Selected" is hidden.
    if (!m_selecting)
        m_selectedIDs.clear();
    refresh();
}

void DocumentLibraryView::deleteSelected()
{
    presentDeletion(m_selectedIDs);
}

// Shared by the single and the multiple deletion. An empty set, a pending deletion or an open
// dialog makes it do nothing. One id asks "Delete this saved item?", three ask "Delete 3 saved
// items?".
void DocumentLibraryView::presentDeletion(std::set<QUuid> ids)
{
    // One confirmation at a time.
    if (ids.empty() || !m_deleting.empty() || m_confirmation)
        return;
    m_deleting = ids;
    const QString title = ids.size() == 1 ? u"Delete this saved item?"_s
                                          : u"Delete %1 saved items?"_s.arg(qsizetype(ids.size()));
    // Both callbacks must lead to m_deleting being cleared, because a non-empty set blocks further
    // deletions. The ids are captured by value, so a selection changed meanwhile does not alter
    // what was confirmed.
    m_confirmation = openConfirmation(
        this, Confirmation{.title = title, .message = deleteMessage, .action = u"Delete"_s, .destructive = true},
        [this, ids] { deleteItems(ids); },
        [this] {
            m_deleting.clear();
            refresh();
        });
}

void DocumentLibraryView::deleteItems(const std::set<QUuid>& ids)
{
    // Cleared before the early return below, so that a dropped deletion does not block the next
    // one.
    m_deleting.clear();
    // Confirmed too late: dropped without a word.
    if (m_store.isBusy() || !m_store.canSave()) {
        refresh();
        return;
    }
    const QPointer<DocumentLibraryView> self(this);
    // The new list is made from the store's documents at confirmation time, so items added while
    // the dialog was open are kept. If saving fails, the selection stays and the user can try
    // again.
    m_store.persist(LibraryBrowser::removing(ids, m_store.documents()), [self, ids](bool saved) {
        if (!self || !saved)
            return;
        for (const QUuid& id : ids)
            self->m_selectedIDs.erase(id);
        self->refresh();
    });
}

// The busy check repeats what the disabled button enforces, for calls that come in another way.
// After the import the item's preview opens, except for a reference the account may already use.
void DocumentLibraryView::addDocument()
{
    if (m_store.isBusy())
        return;
    const QPointer<DocumentLibraryView> self(this);
    m_store.importDocument(m_accountID, m_replyReferences, [self](const ReferenceDocument& item) {
        if (!self)
            return;
        // A reference the account may already use is listed; nothing to open.
        if (self->m_replyReferences && item.isAvailable(self->m_accountID))
            return;
        self->setPreview(item);
    });
}

void DocumentLibraryView::unlock()
{
    if (!m_store.isBusy())
        m_store.reload(true);
}

// --- Drawing -----------------------------------------------------------------------------

void DocumentLibraryView::refresh()
{
    // Fetched once for both the category counts and the list. The counts are taken from it before
    // the search applies, so typing a search does not change the numbers in the filter bar.
    const QList<ReferenceDocument> available = availableDocuments();
    const QList<ReferenceDocument> shown = LibraryBrowser::items(available, m_category, m_search, m_sort,
                                                                 m_retention.policy(), m_clock.now(), &m_searchTexts);
    const bool busy = m_store.isBusy();
    const bool locked = m_store.isLocked();
    const bool importing = m_store.isImporting();

    m_add->setEnabled(!busy);
    // One slot for each of the three categories, filled in the order of allCases(). A new category
    // needs a larger array, as the index is not checked.
    std::array<int, 3> counts{};
    size_t index = 0;
    for (const LibraryCategory category : allCases<LibraryCategory>())
        counts[index++] = int(std::ranges::count_if(
            available, [category](const ReferenceDocument& document) { return includes(category, document); }));
    m_filters->setContent(counts, m_category);

    m_progress->setVisible(busy);
    m_progressText->setText(importing ? u"Reading document…"_s : u"Updating library…"_s);
    m_cancelImport->setVisible(importing);

    m_model->setDocuments(shown);
    // Needed even when the documents are the same: selection, checkboxes and time come from the
    // row state function, not from the model.
    m_list->refreshRows();
    m_locked->setVisible(locked);
    // Without a secret store there is nothing to unlock: the card says why,
    // and the library opens by itself once one runs.
    const bool noSecretStore = m_store.secretStoreMissing();
    // Must be set before the error line is worked out below, which compares the store's error with
    // this label's text.
    m_lockedTitle->setText(noSecretStore ? userMessage(DocumentErrorCase::noSecretStore) : lockedTitleText);
    m_unlock->setVisible(!noSecretStore);
    m_unlock->setEnabled(!busy);
    m_lockedHelp->setVisible(!noSecretStore);
    // While busy the list stays visible but disabled, so it does not flicker away during a save.
    m_listCard->setVisible(!locked && !shown.isEmpty());
    m_listCard->setEnabled(!busy);
    // A busy store may still be loading, so an empty list is not called empty yet. Neither locked,
    // list nor empty area shows then, only the progress line.
    const bool empty = !locked && shown.isEmpty() && !busy;
    m_empty->setVisible(empty);
    if (empty) {
        const EmptyState state = emptyState(m_search, m_category);
        setSymbolLabel(m_emptySymbol, state.symbol, 24, VelmTheme::teal());
        m_emptySymbolName = state.symbol;
        m_emptyTitle->setText(state.title);
        m_emptyHelp->setText(state.help);
    }
    // Hidden in selection mode, when the rows show checkboxes; otherwise 38 wide, or 20 in the
    // reply form.
    m_headingsSlot->setVisible(!m_selecting);
    m_headingsSlot->setFixedWidth(m_replyReferences ? compactTrailingSlot : trailingSlot);

    m_footer->setEnabled(!busy);
    if (m_replyReferences) {
        m_count->setText(counted(available.size(), u"saved reference"_s, u"saved references"_s)
                         + u" · relevant permitted excerpts are matched automatically"_s);
    } else {
        // A selection replaces the totals: two chosen items read "2 selected". Otherwise the
        // library's size, not the number shown, picks singular or plural, so one match among
        // twelve reads "1 of 12 items".
        m_count->setText(m_selectedIDs.empty()
                             ? forCount(qsizetype(m_store.documents().size()), u"%1 of %2 item · %3 capacity"_s,
                                        u"%1 of %2 items · %3 capacity"_s)
                                   .arg(shown.size())
                                   .arg(m_store.documents().size())
                                   .arg(ReferenceDocument::maximumLibraryCount)
                             : u"%1 selected"_s.arg(qsizetype(m_selectedIDs.size())));
        m_deleteSelected->setVisible(!m_selectedIDs.empty());
        m_select->setText(m_selecting ? u"Done"_s : u"Select"_s);
        // Depends on the whole library, so "Select" stays enabled when a search matches nothing.
        m_select->setEnabled(!m_store.documents().isEmpty());
    }

    m_notice->setVisible(m_store.notice().has_value());
    m_notice->setText(m_store.notice().value_or(QString()));
    // Said once: not again under a card that says it.
    const bool saidInCard = locked && m_store.error() == m_lockedTitle->text();
    // An error equal to the locked title is hidden only while the card is visible; once unlocked,
    // the same error would appear here. Without an error the line is hidden and its text emptied.
    m_error->setVisible(m_store.error().has_value() && !saidInCard);
    m_error->setText(m_store.error().value_or(QString()));
}

} // namespace scrivla
