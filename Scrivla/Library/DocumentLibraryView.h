#pragma once
// The library page: the user's saved captures and documents as one
// searchable, filterable and sortable list, with "Add document", the preview
// of one item, selection mode and deletion with confirmation, and the locked,
// empty and busy states. It keeps only presentation state (search, filter,
// order, open preview, selection, pending deletion); every change of the
// library goes through the store.
//
// Two forms: the settings window's, over the whole library, and the reply's
// references (`replyReferences`), listing only what a reply for `accountID`
// may use, with a title and without selection mode.
//
// The three change handlers (the store's documents, the search, the filter)
// run on changes only, never for the values found when the page is built.
// Main thread only.

#include "Scrivla/Drafting/StyleLearningSource.h"
#include "ScrivlaCore/Library/LibraryBrowser.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <set>

class QLabel;
class QMessageBox;

namespace scrivla {

class AppTypography;
class Clock;
class DocumentLibraryStore;
class DocumentPreview;
class LibraryFilterBar;
class LibraryItemListModel;
class LibraryRetentionStore;
class LibraryRowList;
class LibrarySearchBox;
class PlainSymbolButton;
class SymbolLabel;
class VelmButton;
class VelmGlassCard;

class DocumentLibraryView final : public QWidget {
    Q_OBJECT

public:
    using Account = StyleLearningSource::Account;

    struct Inputs {
        DocumentLibraryStore& store;
        LibraryRetentionStore& retention;
        const Clock& clock;
        // The display face; none: the system font.
        AppTypography* typography = nullptr;
        // Handed to the preview, where an item is assigned to accounts.
        QList<Account> accounts;
        // The account the page works for; "" on the settings page.
        QString accountID;
        bool replyReferences = false;
    };

    static inline const QString deleteMessage = QStringLiteral(
        "The saved text and its assignments will be removed from Scrivla. This cannot be undone. Original files stay "
        "untouched.");

    explicit DocumentLibraryView(Inputs inputs, QWidget* parent = nullptr);
    ~DocumentLibraryView() override;

    const QString& accountID() const { return m_accountID; }
    bool replyReferences() const { return m_replyReferences; }

    // --- Page state ---------------------------------------------------------------------
    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    LibraryCategory category() const { return m_category; }
    void setCategory(LibraryCategory category);
    LibrarySort sort() const { return m_sort; }
    void setSort(LibrarySort sort);
    // The item whose preview is open; setting it opens the sheet, none
    // closes it.
    const std::optional<ReferenceDocument>& preview() const { return m_preview; }
    void setPreview(std::optional<ReferenceDocument> preview);
    const std::set<QUuid>& selectedIDs() const { return m_selectedIDs; }
    bool selecting() const { return m_selecting; }
    const std::set<QUuid>& deleting() const { return m_deleting; }

    // The store's visible items, narrowed to the account in reply-reference
    // mode.
    QList<ReferenceDocument> availableDocuments() const;
    // What the page lists and counts.
    QList<ReferenceDocument> items() const;

    // --- Actions ------------------------------------------------------------------------
    void open(const ReferenceDocument& document);
    void choose(const QUuid& id);
    void remove(const QUuid& id);
    // "Select" / "Done".
    void toggleSelecting();
    void deleteSelected();

    // --- Parts, for tests ---------------------------------------------------------------
    QLabel* titleLabel() const { return m_title; }
    LibrarySearchBox* searchBox() const { return m_searchBox; }
    VelmButton* addButton() const { return m_add; }
    LibraryFilterBar* filterBar() const { return m_filters; }
    QWidget* progressLine() const { return m_progress; }
    QLabel* progressLabel() const { return m_progressText; }
    VelmButton* cancelImportButton() const { return m_cancelImport; }
    QWidget* lockedArea() const { return m_locked; }
    QLabel* lockedTitle() const { return m_lockedTitle; }
    VelmButton* unlockButton() const { return m_unlock; }
    QLabel* lockedHelp() const { return m_lockedHelp; }
    VelmGlassCard* emptyCard() const { return m_empty; }
    const QString& emptySymbol() const { return m_emptySymbolName; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    QLabel* emptyHelp() const { return m_emptyHelp; }
    VelmGlassCard* listCard() const { return m_listCard; }
    LibraryItemListModel* model() const { return m_model; }
    LibraryRowList* list() const { return m_list; }
    QWidget* headingsTrailingSlot() const { return m_headingsSlot; }
    QWidget* footer() const { return m_footer; }
    QLabel* countLabel() const { return m_count; }
    PlainSymbolButton* deleteSelectedButton() const { return m_deleteSelected; }
    PlainSymbolButton* selectButton() const { return m_select; }
    SymbolLabel* noticeLine() const { return m_notice; }
    SymbolLabel* errorLine() const { return m_error; }
    DocumentPreview* previewSheet() const;
    QMessageBox* deleteConfirmation() const;

private:
    void build();
    QWidget* makeLockedArea();
    QWidget* makeEmptyCard();
    QWidget* makeListCard();
    QWidget* makeFooter();

    // The store or the storage period changed.
    void storeChanged();
    void documentsChanged(const QList<ReferenceDocument>& documents);
    // Keeps the selected ids that are still listed.
    void narrowSelection(const QList<ReferenceDocument>& listed);
    void presentDeletion(std::set<QUuid> ids);
    void deleteItems(const std::set<QUuid>& ids);
    void addDocument();
    void unlock();
    void refresh();

    DocumentLibraryStore& m_store;
    LibraryRetentionStore& m_retention;
    const Clock& m_clock;
    AppTypography* m_typography;
    QList<Account> m_accounts;
    QString m_accountID;
    bool m_replyReferences;

    QString m_search;
    LibraryCategory m_category = LibraryCategory::all;
    LibrarySort m_sort = LibrarySort::newest;
    std::optional<ReferenceDocument> m_preview;
    std::set<QUuid> m_selectedIDs;
    bool m_selecting = false;
    std::set<QUuid> m_deleting;
    // The documents last seen, to run the handler on changes only.
    QList<ReferenceDocument> m_documents;
    mutable LibrarySearchTexts m_searchTexts;

    QLabel* m_title = nullptr;
    LibrarySearchBox* m_searchBox;
    VelmButton* m_add;
    LibraryFilterBar* m_filters;
    QWidget* m_progress;
    QLabel* m_progressText;
    VelmButton* m_cancelImport;
    QWidget* m_locked;
    QLabel* m_lockedTitle;
    VelmButton* m_unlock;
    QLabel* m_lockedHelp;
    VelmGlassCard* m_empty;
    QLabel* m_emptySymbol;
    QString m_emptySymbolName;
    QLabel* m_emptyTitle;
    QLabel* m_emptyHelp;
    VelmGlassCard* m_listCard;
    LibraryItemListModel* m_model;
    LibraryRowList* m_list;
    QWidget* m_headingsSlot;
    QWidget* m_footer;
    QLabel* m_count;
    PlainSymbolButton* m_deleteSelected = nullptr;
    PlainSymbolButton* m_select = nullptr;
    SymbolLabel* m_notice;
    SymbolLabel* m_error;
    QPointer<DocumentPreview> m_previewSheet;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace scrivla
