#pragma once
// The reply's saved references: the library page in its reply-references
// form, for the reply's account (its source account, else its learned-style
// account, possibly none), so the user sees what a reply of that account may
// draw on without leaving the reply. Coming on screen switches the drafting
// model to automatic document choice and prepares its context again; while
// shown, every change of the library's documents prepares it again. Leaving
// does not switch back. Main thread only.

#include <QList>
#include <QWidget>

namespace scrivla {

class AppTypography;
class DocumentLibraryStore;
class DocumentLibraryView;
class DraftComposerModel;
class LibraryRetentionStore;
struct ReferenceDocument;

class ReplyDocumentSelectionView final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        DraftComposerModel& model;
        DocumentLibraryStore& documents;
        LibraryRetentionStore& retention;
        // The display face; none: the system font.
        AppTypography* typography = nullptr;
    };

    explicit ReplyDocumentSelectionView(Inputs inputs, QWidget* parent = nullptr);
    ~ReplyDocumentSelectionView() override;

    DocumentLibraryView* library() const { return m_library; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void documentsChanged();

    DraftComposerModel& m_model;
    DocumentLibraryStore& m_documents;
    DocumentLibraryView* m_library;
    // The documents when last seen, so only changes count.
    QList<ReferenceDocument> m_seen;
    bool m_shown = false;
};

} // namespace scrivla
