/*
 * Hosts the library page for a reply and tells the drafting model when to prepare its context
 * again. Showing the view refreshes once and takes a snapshot of the documents; later change
 * signals are compared with it, so a signal without a real difference does nothing.
 */
#include "ReplyDocumentSelectionView.h"

#include "Scrivla/Drafting/DraftComposerModel.h"
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/Library/DocumentLibraryView.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace scrivla {

ReplyDocumentSelectionView::ReplyDocumentSelectionView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_model(inputs.model), m_documents(inputs.documents)
{
    assertMainThread();
    // There may be no learning source; the page then gets an empty list of accounts.
    const StyleLearningSource* learning = m_model.learning();
    m_library = new DocumentLibraryView(
        {.store = m_documents,
         .retention = inputs.retention,
         .clock = m_model.clock(),
         .typography = inputs.typography,
         .accounts = learning ? learning->accounts() : QList<StyleLearningSource::Account>(),
         .accountID = m_model.sourceAccountID().value_or(m_model.styleAccountID()),
         .replyReferences = true},
        this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_library);
    connect(&m_documents, &DocumentLibrarySource::changed, this, &ReplyDocumentSelectionView::documentsChanged);
}

// Defined here, where the document type held by m_seen is complete; the header only declares it.
ReplyDocumentSelectionView::~ReplyDocumentSelectionView() = default;

void ReplyDocumentSelectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring a minimized window shows the view again, but m_shown is still set, so the context
    // is not prepared twice.
    if (m_shown)
        return;
    m_shown = true;
    // What is on screen now is no change.
    m_seen = m_documents.documents();
    m_model.setAutomaticDocumentSelection(true);
    m_model.refreshContext();
}

void ReplyDocumentSelectionView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden window is no leaving of the view; only the view's own hiding.
    if (!event->spontaneous())
        m_shown = false;
}

void ReplyDocumentSelectionView::documentsChanged()
{
    QList<ReferenceDocument> documents = m_documents.documents();
    if (documents == m_seen)
        return;
    // Kept current even while hidden; the next showing refreshes the context anyway.
    m_seen = std::move(documents);
    if (m_shown)
        m_model.refreshContext();
}

} // namespace scrivla
