#pragma once
// The composer's documents card: the title row with the counter and "Add
// documents", the list of the e-mail's documents (or the drop zone while
// there are none), the reading row and the drop line. Files dropped anywhere
// on the card go to the composition while nothing is busy.

#include "ScrivlaCore/Library/ReferenceDocument.h"

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace scrivla {

class DocumentFileDropTarget;
class NewEmailComposerView;
class SymbolLabel;
class VelmButton;
class VelmGlassCard;

namespace composer {
class Divider;
class PlainSymbolButton;
} // namespace composer

class ComposerDocumentsSection final : public QWidget {
    Q_OBJECT

public:
    static inline const QString heading = QStringLiteral("Documents & scans");
    static inline const QString addTitle = QStringLiteral("Add documents");
    static inline const QString dropTitle = QStringLiteral("Drop documents here");
    static inline const QString dropDetail = QStringLiteral("PDFs, scans, images, Word or text · up to 4 files");
    static inline const QString readingText = QStringLiteral("Reading documents on your computer…");
    static inline const QString dropHint =
        QStringLiteral("Add your instructions first to draft automatically when you drop files.");
    static inline const QString cardDescription =
        QStringLiteral("Drop up to four documents. Text is extracted on this computer.");
    static inline const QString reviewToolTip = QStringLiteral("Review extracted text");
    static inline const QString removeToolTip = QStringLiteral("Remove from this email");
    static inline const QString scanKind = QStringLiteral("Scan · text recognized");
    static inline const QString documentKind = QStringLiteral("Document · text ready");

    // The list's height for `count` documents: three rows show, a fourth
    // scrolls.
    static int listHeight(qsizetype count);

    // One document's row, named by the document's id.
    class Row final : public QWidget {
    public:
        Row(NewEmailComposerView& view, const ReferenceDocument& document, bool last);

        const ReferenceDocument& document() const { return m_document; }
        SymbolLabel* symbol() const { return m_symbol; }
        QLabel* nameLabel() const { return m_name; }
        QLabel* kindLabel() const { return m_kind; }
        composer::PlainSymbolButton* reviewButton() const { return m_review; }
        composer::PlainSymbolButton* removeButton() const { return m_remove; }
        // Null under the last row.
        composer::Divider* divider() const { return m_divider; }

    private:
        ReferenceDocument m_document;
        SymbolLabel* m_symbol;
        QLabel* m_name;
        QLabel* m_kind;
        composer::PlainSymbolButton* m_review;
        composer::PlainSymbolButton* m_remove;
        composer::Divider* m_divider = nullptr;
    };

    explicit ComposerDocumentsSection(NewEmailComposerView& view);

    void refresh();

    VelmGlassCard* card() const { return m_card; }
    DocumentFileDropTarget* dropTarget() const { return m_dropTarget; }
    QLabel* counterLabel() const { return m_counter; }
    VelmButton* addButton() const;
    QScrollArea* list() const { return m_list; }
    QList<Row*> rows() const { return m_rows; }
    QWidget* dropZone() const { return m_dropZone; }
    QWidget* readingRow() const { return m_reading; }
    VelmButton* cancelButton() const { return m_cancel; }
    // The drop status, or the hint; neither while busy without a status.
    SymbolLabel* dropStatus() const { return m_status; }
    QLabel* hintLabel() const { return m_hint; }

private:
    void rebuildRows(const QList<ReferenceDocument>& documents);

    NewEmailComposerView& m_view;
    VelmGlassCard* m_card;
    DocumentFileDropTarget* m_dropTarget;
    QLabel* m_counter;
    VelmButton* m_add;
    QScrollArea* m_list;
    QVBoxLayout* m_rowsLayout;
    QList<Row*> m_rows;
    QList<ReferenceDocument> m_shown;
    QWidget* m_dropZone;
    QWidget* m_reading;
    VelmButton* m_cancel;
    SymbolLabel* m_status;
    QLabel* m_hint;
};

} // namespace scrivla
