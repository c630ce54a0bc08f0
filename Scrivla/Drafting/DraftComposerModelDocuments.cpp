/*
 * Brings chosen files into the composer's temporary documents and tells whether documents are
 * being matched to the draft or are already part of it. An import runs from the chooser to
 * importDocuments, which checks the list and starts a task, then through runImport, which awaits
 * the importer and merges the result, to finishImport. m_importID joins these steps: a new choice
 * or import renews it, and a step holding an older id leaves the newer state alone. Changes to the
 * documents are refused while a draft is generating or an import is running.
 */
#include "DraftComposerModel.h"

#include "ScrivlaCore/Library/DocumentContext.h"
#include "ScrivlaCore/Library/DocumentError.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

QString tooManyFilesMessage()
{
    return u"Add up to %1 documents to this email. Each file may contain multiple pages."_s.arg(
        DraftComposerModel::documentLimit);
}

QString fullListMessage()
{
    return u"Add up to %1 documents to this email. Remove one before adding more."_s.arg(
        DraftComposerModel::documentLimit);
}

bool isImportable(const QUrl& location)
{
    if (!location.isLocalFile())
        return false;
    // Only the part after the last dot counts, in lowercase, so Notes.TXT is looked up as txt.
    const QString suffix = QFileInfo(location.toLocalFile()).suffix().toLower();
    return DocumentImporter::extensions().contains(suffix);
}

QString importFailure(const std::exception& error)
{
    if (const auto* document = dynamic_cast<const DocumentError*>(&error);
        document && document->code() == DocumentErrorCase::contextTooLong)
        return fullListMessage();
    return DraftComposerModel::describe(error);
}

} // namespace

void DraftComposerModel::chooseDocuments()
{
    assertMainThread();
    if (m_isGenerating || m_isImporting || !m_chooseFiles)
        return;
    // Renewed before the chooser opens: if two choosers are open, only the answer to the later one
    // still matches and is imported.
    m_importID = QUuid::createUuid();
    const QUuid token = m_importID;
    m_chooseFiles([model = QPointer(this), token](std::optional<QList<QUrl>> chosen) {
        // No value ends the choice silently, whereas an empty list goes on to importDocuments and
        // gets its limit message.
        if (!chosen)
            return;
        // A later turn, as from a task of its own: never inside the chooser.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, token, locations = std::move(*chosen)] {
                if (model && model->m_importID == token)
                    model->importDocuments(locations);
            },
            Qt::QueuedConnection);
    });
}

// Returns whether an import was started, not whether it added anything. When it returns false,
// completion is not called; otherwise runImport reports the outcome through it.
bool DraftComposerModel::importDocuments(const QList<QUrl>& locations, std::function<void(bool)> completion)
{
    assertMainThread();
    if (m_isGenerating || m_isImporting)
        return false;
    if (locations.isEmpty() || locations.size() > documentLimit) {
        setError(tooManyFilesMessage());
        return false;
    }
    // One unsupported file refuses the whole batch.
    if (!std::ranges::all_of(locations, isImportable)) {
        setError(userMessage(DocumentErrorCase::unsupported));
        return false;
    }
    m_importID = QUuid::createUuid();
    const QUuid token = m_importID;
    setIsImporting(true);
    setError(std::nullopt);
    DocumentImport import = m_import;
    m_importTask.start([this, import, locations, token,
                        completion = std::move(completion)](CancellationToken cancellation) {
        return runImport(import, locations, token, completion, std::move(cancellation));
    });
    return true;
}

QCoro::Task<void> DraftComposerModel::runImport(DocumentImport import, QList<QUrl> locations, QUuid token,
                                                std::function<void(bool)> completion, CancellationToken cancellation)
{
    const LinkedToken alive(m_lifetime, cancellation);
    QList<ReferenceDocument> imported;
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        // A missing importer is turned into an error so that it takes the same path as a failed
        // read.
        if (!import)
            throw DocumentError(DocumentErrorCase::unreadable);
        QCoro::Task<QList<ReferenceDocument>> extraction = import(locations, alive);
        imported = co_await std::move(extraction);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = importFailure(error);
    }
    // Must come before any use of a member, since the model may have been destroyed during the
    // await. completion lives in the coroutine's own frame and can still be called.
    if (alive.ownerGone()) {
        if (completion)
            completion(false);
        co_return;
    }
    // Tested before failure, so a cancelled or superseded import shows no error.
    if (cancelled || cancellation.isCancelled() || m_importID != token) {
        finishImport(token, completion, false);
        co_return;
    }
    if (failure) {
        setError(*failure);
        finishImport(token, completion, false);
        co_return;
    }

    for (ReferenceDocument& document : imported) {
        document.automaticUse = false;
        document.sharedAcrossAccounts = true;
    }
    QList<ReferenceDocument> merged;
    // The merge builds a separate list, so a failure leaves the held documents and their selection
    // as they were.
    try {
        merged = DocumentContext::mergeSessionDocuments(m_temporaryDocuments, imported);
    } catch (const std::exception& error) {
        setError(importFailure(error));
        finishImport(token, completion, false);
        co_return;
    }
    // A list that did not grow counts as nothing added: three held and three after the merge gives
    // false, without an error.
    if (merged.size() <= m_temporaryDocuments.size()) {
        finishImport(token, completion, false);
        co_return;
    }
    // Selects the whole merged list, including documents the user had deselected earlier.
    std::set<QUuid> selection;
    for (const ReferenceDocument& document : merged)
        selection.insert(document.id);
    setTemporaryDocuments(std::move(merged));
    setAutomaticDocumentSelection(false);
    refreshContext();
    setSelectedDocuments(std::move(selection));
    Q_EMIT temporaryDocumentsChanged();
    // A slot of the signal may have destroyed the model; the documents were added all the same,
    // hence true.
    if (alive.ownerGone()) {
        if (completion)
            completion(true);
        co_return;
    }
    // The refresh above ran before the new selection was set; this one sees it.
    refreshContext();
    finishImport(token, completion, true);
}

// With an outdated token the importing flag belongs to a newer import and stays set, but
// completion is still called.
void DraftComposerModel::finishImport(const QUuid& token, const std::function<void(bool)>& completion, bool added)
{
    if (m_importID == token) {
        setIsImporting(false);
        // The task is ending on its own; the handle forgets it.
    }
    if (completion)
        completion(added);
}

void DraftComposerModel::removeTemporaryDocument(const QUuid& id)
{
    assertMainThread();
    if (m_isGenerating || m_isImporting)
        return;
    QList<ReferenceDocument> kept = m_temporaryDocuments;
    // An unknown id removes nothing, yet the signal and the refresh still follow.
    kept.removeIf([&id](const ReferenceDocument& document) { return document.id == id; });
    setTemporaryDocuments(std::move(kept));
    std::set<QUuid> selection = m_selectedDocuments;
    selection.erase(id);
    setSelectedDocuments(std::move(selection));
    Q_EMIT temporaryDocumentsChanged();
    refreshContext();
}

// True as soon as one available, unexpired document could enter the context being prepared. With
// temporary documents only and automatic selection off, that document must also be selected.
bool DraftComposerModel::isMatchingDocuments() const
{
    if (!m_isPreparingContext)
        return false;
    const QList<ReferenceDocument> candidates = candidateDocuments();
    if (candidates.isEmpty())
        return false;
    const QString account = scopeAccountID();
    const LibraryRetentionPolicy policy = retentionPolicy();
    const QDateTime now = m_clock.now();
    for (const ReferenceDocument& document : candidates) {
        if (!document.isAvailable(account) || policy.isExpired(document.importedAt, now))
            continue;
        if (!m_usesTemporaryDocumentsOnly || m_automaticDocumentSelection || m_selectedDocuments.contains(document.id))
            return true;
    }
    return false;
}

// A plan that is still being prepared or no longer current does not count, even if it lists
// documents.
bool DraftComposerModel::includesDocuments() const
{
    return !m_isPreparingContext && contextIsCurrent() && !m_contextPlan.documents().isEmpty();
}

} // namespace scrivla
